/* lang_ru.t: the Russian half of the adventure library.
 *
 * Names. A Russian object gives its name in the six cases as a list:
 *     names = ['медный ключ' 'медного ключа' 'медному ключу'
 *              'медный ключ' 'медным ключом' 'медном ключе']
 * (именительный, родительный, дательный, винительный, творительный,
 * предложный) and its `gender`. At start every word of every form becomes
 * vocabulary (the last word a noun, the others adjectives), so the player
 * may name the object in any case; extra synonyms go into `noun` and
 * `adjective` as usual.
 *
 * Commands. The parser of the run-time knows the English word order
 * "verb object preposition object". Russian marks the instrument and the
 * receiver by case instead ("открыть дверь ключом", "дать ключ лифтёру"),
 * so preparseCmd moves an instrumental or dative phrase to the end behind
 * a hidden preposition ('чем', 'кому'). preparse lowers the line (the
 * parser folds only Latin letters), folds ё to е and turns the usual
 * Russian movement phrases into direction verbs. */

#pragma C-

/* ------------------------------------------------------------------ */
/* Special words, in slot order: of, and, then, all, both, but, one, ones,
   it, them, him, her, any. */

specialWords
    'среди', 'и', 'затем' = 'потом', 'все' = 'всех', 'оба' = 'обе',
    'кроме' = 'помимо', 'один', 'те',
    'его' = 'ее' = 'это' = 'него' = 'нее',
    'их' = 'них',
    'ему' = 'нему',
    'ей' = 'ней',
    'любой' = 'любую' = 'любое' = 'любого'
;

/* ------------------------------------------------------------------ */
/* Case forms. */

/* The name of an object in case n (1 именительный .. 6 предложный). */
caseName: function(o, n)
{
    local l := o.names;
    if (l = nil or datatype(l) <> 7 or length(l) = 0)
        return 'нечто';
    if (n > length(l))
        n := 1;
    return l[n];
}

/* Print one of four endings by the object's gender and number. */
ok: function(o, m, f, n, p)
{
    switch (o.gender) {
    case GENDER_FEMALE: say(f); break;
    case GENDER_NEUTER: say(n); break;
    case GENDER_PLURAL: say(p); break;
    default: say(m);
    }
}

/* Capitalised name in a case, for the start of a sentence. */
Cname: function(o, n) { say(libCap(caseName(o, n))); }

modify thing
    names = nil
    sdesc = { say(caseName(self, 1)); }
    rdesc = { say(caseName(self, 2)); }
    ddesc = { say(caseName(self, 3)); }
    vdesc = { say(caseName(self, 4)); }
    tdesc = { say(caseName(self, 5)); }
    pdesc = { say(caseName(self, 6)); }
    thedesc = { say(caseName(self, 1)); }
    adesc = { say(caseName(self, 1)); }
    /* "он", "она", "оно", "они" and the accusative "его", "её", "их". */
    heDesc = { ok(self, 'он', 'она', 'оно', 'они'); }
    himDesc = { ok(self, 'его', 'её', 'его', 'их'); }
;

/* ------------------------------------------------------------------ */
/* The player. */

Me: Player
    names = ['вы' 'вас' 'вам' 'себя' 'собой' 'себе']
    gender = GENDER_PLURAL
    noun = 'я' 'меня' 'себя' 'сам' 'сама'
;

/* ------------------------------------------------------------------ */
/* Prepositions. `caseNo` is the case of the noun after it; `askWord`
   begins the question for a missing object. */

class ruPrep: object
    caseNo = 4
    askWord = 'Что'
    word = ''
    sdesc = { say(self.word); }
;
inPrep: ruPrep
    preposition = 'в' 'во' 'внутрь'
    word = 'в'
    askWord = 'Куда'
;
onPrep: ruPrep
    preposition = 'на'
    word = 'на'
    askWord = 'Куда'
;
outPrep: ruPrep
    preposition = 'из' 'изо'
    word = 'из'
    caseNo = 2
    askWord = 'Откуда'
;
offPrep: ruPrep
    preposition = 'с' 'со'
    word = 'с'
    caseNo = 2
    askWord = 'Откуда'
;
aboutPrep: ruPrep
    preposition = 'о' 'об' 'обо' 'про'
    word = 'о'
    caseNo = 6
    askWord = 'О чём'
;
underPrep: ruPrep
    preposition = 'под'
    word = 'под'
    caseNo = 5
;
/* Hidden prepositions that preparseCmd inserts; never printed. */
withPrep: ruPrep
    preposition = 'чем'
    caseNo = 5
    askWord = 'Чем'
;
toPrep: ruPrep
    preposition = 'кому'
    caseNo = 3
    askWord = 'Кому'
;
/* Words that only join two-word verbs ("обратиться к", "узнать у"). */
towardPrep: ruPrep
    preposition = 'к' 'ко' 'у'
    word = 'к'
    caseNo = 3
;

ruPrepWords: object
    words = ['в' 'во' 'внутрь' 'на' 'из' 'изо' 'с' 'со' 'о' 'об' 'обо'
             'про' 'под' 'чем' 'кому' 'к' 'ко' 'у' 'за' 'от' 'до' 'по'
             'для' 'без' 'над' 'перед']
    /* "дай ключ ему": the pronouns him and her are dative, whether the
       parser hands them over as typed or as its code letters. */
    datPronouns = ['ему' 'нему' 'ей' 'ней' 'M' 'R']
    dativeVerbs = ['дать' 'дай' 'отдать' 'отдай' 'вручить' 'вручи' 'передать'
                   'передай' 'предложить' 'предложи' 'показать' 'покажи'
                   'предъявить' 'предъяви']
;

/* ------------------------------------------------------------------ */
/* Verbs. */

inspectVerb: sightVerb
    verb = 'осмотреть' 'осмотри' 'рассмотреть' 'рассмотри' 'изучить'
           'изучи' 'исследовать' 'исследуй' 'осм' 'х'
           'посмотреть на' 'смотреть на' 'взглянуть на' 'глянуть на'
    sdesc = "осмотреть"
    doAction = 'Inspect'
    action(actor) = { lookAction(actor); }
;
lookVerb: sysverb
    verb = 'осмотреться' 'оглядеться' 'оглядись' 'осмотрись' 'смотреть'
           'посмотреть' 'смотри' 'посмотри'
    sdesc = "осмотреться"
    action(actor) = { lookAction(actor); }
;
lookInVerb: sightVerb
    verb = 'заглянуть в' 'загляни в' 'посмотреть в' 'смотреть в'
           'заглянуть во' 'посмотреть во'
    sdesc = "заглянуть"
    doAction = 'LookIn'
;
lookUnderVerb: sightVerb
    verb = 'заглянуть под' 'загляни под' 'посмотреть под' 'смотреть под'
    sdesc = "заглянуть под"
    doAction = 'LookUnder'
;
searchVerb: deepverb
    verb = 'обыскать' 'обыщи' 'искать' 'ищи' 'порыться в'
    sdesc = "обыскать"
    doAction = 'Search'
;
readVerb: sightVerb
    verb = 'читать' 'прочитать' 'прочесть' 'прочти' 'прочитай' 'читай'
    sdesc = "прочитать"
    doAction = 'Read'
;
listenVerb: deepverb
    verb = 'слушать' 'послушать' 'прислушаться' 'слушай' 'послушай'
    sdesc = "послушать"
    doAction = 'Listen'
    action(actor) = { libMsg.hearNothingAround; }
;
smellVerb: deepverb
    verb = 'нюхать' 'понюхать' 'понюхай' 'нюхай'
    sdesc = "понюхать"
    doAction = 'Smell'
    action(actor) = { libMsg.smellNothingAround; }
;
touchVerb: deepverb
    verb = 'трогать' 'потрогать' 'потрогай' 'пощупать' 'пощупай'
    sdesc = "потрогать"
    doAction = 'Touch'
;
inventoryVerb: sysverb
    verb = 'инвентарь' 'инв' 'инвентарий'
    sdesc = "проверить инвентарь"
    action(actor) = { inventoryAction(actor); }
;
takeVerb: deepverb
    verb = 'взять' 'возьми' 'взять' 'брать' 'бери' 'подобрать' 'подбери'
           'поднять' 'подними' 'забрать' 'забери' 'достать' 'достань'
           'вынуть' 'выньте' 'вынь' 'снять' 'сними'
    sdesc = "взять"
    doAction = 'Take'
    ioAction(outPrep) = 'TakeFrom'
    ioAction(offPrep) = 'TakeFrom'
    doDefault(actor, prep, io) = { return takeDefault(actor); }
;
dropVerb: deepverb
    verb = 'бросить' 'брось' 'выбросить' 'выбрось' 'уронить' 'оставить'
           'оставь'
    sdesc = "бросить"
    doAction = 'Drop'
    doDefault(actor, prep, io) = { return carriedDefault(actor); }
;
putVerb: deepverb
    verb = 'положить' 'положи' 'поставить' 'поставь' 'вставить' 'вставь'
           'засунуть' 'засунь' 'сунуть' 'сунь' 'поместить' 'помести'
           'повесить' 'повесь' 'класть' 'клади'
    sdesc = "положить"
    doAction = 'Drop'
    ioAction(inPrep) = 'PutIn'
    ioAction(onPrep) = 'PutOn'
    doDefault(actor, prep, io) = { return carriedDefault(actor); }
;
openVerb: deepverb
    verb = 'открыть' 'открой' 'отворить' 'отвори' 'открывать'
    sdesc = "открыть"
    doAction = 'Open'
    ioAction(withPrep) = 'OpenWith'
;
closeVerb: deepverb
    verb = 'закрыть' 'закрой' 'затворить' 'затвори' 'захлопнуть'
           'захлопни'
    sdesc = "закрыть"
    doAction = 'Close'
    ioAction(withPrep) = 'LockWith'
;
lockVerb: deepverb
    verb = 'запереть' 'запри' 'замкнуть' 'замкни'
    sdesc = "запереть"
    doAction = 'Lock'
    ioAction(withPrep) = 'LockWith'
;
unlockVerb: deepverb
    verb = 'отпереть' 'отопри' 'отомкнуть' 'отомкни'
    sdesc = "отпереть"
    doAction = 'Unlock'
    ioAction(withPrep) = 'UnlockWith'
;
wearVerb: deepverb
    verb = 'надеть' 'надень' 'одеть' 'одень' 'натянуть'
    sdesc = "надеть"
    doAction = 'Wear'
;
unwearVerb: deepverb
    verb = 'стянуть' 'скинуть' 'скинь' 'раздеться'
    sdesc = "снять"
    doAction = 'Unwear'
;
eatVerb: deepverb
    verb = 'съесть' 'съешь' 'есть' 'ешь' 'скушать' 'скушай' 'кушать'
    sdesc = "съесть"
    doAction = 'Eat'
;
drinkVerb: deepverb
    verb = 'выпить' 'выпей' 'пить' 'пей' 'отпить'
    sdesc = "выпить"
    doAction = 'Drink'
;
turnOnVerb: deepverb
    verb = 'включить' 'включи' 'зажечь' 'зажги' 'засветить'
    sdesc = "включить"
    doAction = 'TurnOn'
;
turnOffVerb: deepverb
    verb = 'выключить' 'выключи' 'погасить' 'погаси' 'потушить' 'потуши'
    sdesc = "выключить"
    doAction = 'TurnOff'
;
pushVerb: deepverb
    verb = 'нажать' 'нажми' 'нажать на' 'нажми на' 'надавить на'
           'толкнуть' 'толкни' 'давить'
    sdesc = "нажать"
    doAction = 'Push'
;
pullVerb: deepverb
    verb = 'тянуть' 'потянуть' 'потяни' 'дернуть' 'дерни'
           'тянуть за' 'потянуть за' 'дернуть за'
    sdesc = "потянуть"
    doAction = 'Pull'
;
moveVerb: deepverb
    verb = 'двигать' 'подвинуть' 'подвинь' 'сдвинуть' 'сдвинь'
           'отодвинуть' 'отодвинь'
    sdesc = "сдвинуть"
    doAction = 'Move'
;
attackVerb: deepverb
    verb = 'ударить' 'ударь' 'бить' 'бей' 'сломать' 'сломай' 'разбить'
           'разбей' 'атаковать' 'пнуть' 'пни'
    sdesc = "ударить"
    doAction = 'Attack'
    ioAction(withPrep) = 'AttackWith'
;
enterVerb: deepverb
    verb = 'войти в' 'войди в' 'зайти в' 'зайди в' 'залезть в' 'залезь в'
           'войти во' 'зайти во' 'сесть в'
    sdesc = "войти"
    doAction = 'Enter'
;
giveVerb: deepverb
    verb = 'дать' 'дай' 'отдать' 'отдай' 'вручить' 'вручи' 'передать'
           'передай' 'предложить' 'предложи'
    sdesc = "отдать"
    prepDefault = toPrep
    nilPrep = toPrep        // "дать ему ключ": the first object receives
    ioAction(toPrep) = 'GiveTo'
    doDefault(actor, prep, io) = { return carriedDefault(actor); }
    ioDefault(actor, prep) = { return actorsHere(actor); }
;
showVerb: deepverb
    verb = 'показать' 'покажи' 'предъявить' 'предъяви'
    sdesc = "показать"
    prepDefault = toPrep
    nilPrep = toPrep
    ioAction(toPrep) = 'ShowTo'
    doDefault(actor, prep, io) = { return carriedDefault(actor); }
    ioDefault(actor, prep) = { return actorsHere(actor); }
;
askVerb: topicVerb
    verb = 'спросить' 'спроси' 'расспросить' 'расспроси' 'узнать у'
    sdesc = "спросить"
    prepDefault = aboutPrep
    ioAction(aboutPrep) = 'AskAbout'
    doDefault(actor, prep, io) = { return actorsHere(actor); }
;
tellVerb: topicVerb
    verb = 'рассказать' 'расскажи' 'сообщить' 'сообщи'
    sdesc = "рассказать"
    prepDefault = aboutPrep
    ioAction(aboutPrep) = 'TellAbout'
    doDefault(actor, prep, io) = { return actorsHere(actor); }
;
talkVerb: deepverb
    verb = 'поговорить с' 'поговори с' 'говорить с' 'говори с'
           'побеседовать с' 'поболтать с' 'заговорить с' 'обратиться к'
           'поговорить со' 'говорить со' 'поговорить'
    sdesc = "поговорить"
    doAction = 'TalkTo'
    doDefault(actor, prep, io) = { return actorsHere(actor); }
;
endTalkVerb: sysverb
    verb = 'закончить' 'прекратить'
    sdesc = "закончить разговор"
    action(actor) = {
        if (global.dialogActor <> nil) {
            global.dialogActor.endChat;
            libMsg.talkEnded;
        } else
            libMsg.noTalkToEnd;
    }
;
waitVerb: deepverb
    verb = 'ждать' 'жди' 'подождать' 'подожди' 'ждите' 'ожидать'
    sdesc = "подождать"
    action(actor) = { libMsg.timePasses; }
;
sleepVerb: deepverb
    verb = 'спать' 'поспать' 'уснуть' 'заснуть'
    sdesc = "поспать"
    action(actor) = { libMsg.noSleep; }
;
jumpVerb: deepverb
    verb = 'прыгать' 'прыгнуть' 'прыгни' 'подпрыгнуть'
    sdesc = "прыгнуть"
    action(actor) = { libMsg.jumped; }
;
yellVerb: deepverb
    verb = 'кричать' 'крикнуть' 'закричать' 'кричи' 'покричать'
    sdesc = "крикнуть"
    action(actor) = { libMsg.yelled; }
;

/* Directions. */
northVerb: travelVerb
    verb = 'север' 'с' 'северу' 'норд'
    sdesc = "пойти на север"
    dirProp = &north
;
southVerb: travelVerb
    verb = 'юг' 'ю' 'югу' 'зюйд'
    sdesc = "пойти на юг"
    dirProp = &south
;
eastVerb: travelVerb
    verb = 'восток' 'в' 'востоку' 'ост'
    sdesc = "пойти на восток"
    dirProp = &east
;
westVerb: travelVerb
    verb = 'запад' 'з' 'западу' 'вест'
    sdesc = "пойти на запад"
    dirProp = &west
;
neVerb: travelVerb
    verb = 'северо-восток' 'св' 'северо-востоку'
    sdesc = "пойти на северо-восток"
    dirProp = &ne
;
nwVerb: travelVerb
    verb = 'северо-запад' 'сз' 'северо-западу'
    sdesc = "пойти на северо-запад"
    dirProp = &nw
;
seVerb: travelVerb
    verb = 'юго-восток' 'юв' 'юго-востоку'
    sdesc = "пойти на юго-восток"
    dirProp = &se
;
swVerb: travelVerb
    verb = 'юго-запад' 'юз' 'юго-западу'
    sdesc = "пойти на юго-запад"
    dirProp = &sw
;
upVerb: travelVerb
    verb = 'вверх' 'наверх' 'вв' 'подняться' 'поднимись' 'подниматься'
    sdesc = "подняться"
    dirProp = &up
;
downVerb: travelVerb
    verb = 'вниз' 'вн' 'спуститься' 'спустись' 'спускаться'
    sdesc = "спуститься"
    dirProp = &down
;
inVerb: travelVerb
    verb = 'внутрь' 'войти' 'войди' 'зайти' 'зайди' 'вход'
    sdesc = "войти"
    dirProp = &in
;
outVerb: travelVerb
    verb = 'наружу' 'выйти' 'выйди' 'выход' 'уйти' 'уйди' 'вон'
    sdesc = "выйти"
    dirProp = &out
;

/* The game itself. */
againVerb: sysverb
    verb = 'еще' 'снова' 'повторить' 'повтори' 'п'
    sdesc = "повторить"
;
oopsVerb: sysverb
    verb = 'ой' 'исправить' 'oops'
    sdesc = "исправить"
    action(actor) = { libMsg.nothingToFix; abort; }
;
undoVerb: sysverb
    verb = 'отменить' 'отмени' 'откат' 'назад' 'undo'
    sdesc = "отменить ход"
    action(actor) = { undoAction(); abort; }
;
saveVerb: sysverb
    verb = 'сохранить' 'сохрани' 'запомнить' 'save'
    sdesc = "сохранить игру"
    action(actor) = { saveAction(); abort; }
;
restoreVerb: sysverb
    verb = 'загрузить' 'загрузи' 'восстановить' 'восстанови' 'restore'
    sdesc = "загрузить игру"
    action(actor) = { libRestore(); abort; }
;
restartVerb: sysverb
    verb = 'заново' 'рестарт' 'перезапуск' 'restart'
    sdesc = "начать заново"
    action(actor) = {
        libMsg.askRestart;
        if (libYes()) {
            libMsg.restarting;
            restart();
        }
        libMsg.cancelled;
        abort;
    }
;
quitVerb: sysverb
    verb = 'конец' 'сдаться' 'сдаюсь' 'quit'
    sdesc = "выйти из игры"
    action(actor) = {
        libMsg.showScore;
        libMsg.askQuit;
        if (libYes()) {
            libMsg.goodbye;
            quit();
        }
        libMsg.cancelled;
        abort;
    }
;
scoreVerb: sysverb
    verb = 'счет' 'очки' 'score'
    sdesc = "узнать счёт"
    action(actor) = { libMsg.showScore; abort; }
;
verboseVerb: sysverb
    verb = 'подробно' 'verbose'
    sdesc = "подробно"
    action(actor) = { global.verbose := true; libMsg.verboseOn; abort; }
;
briefVerb: sysverb
    verb = 'кратко' 'brief'
    sdesc = "кратко"
    action(actor) = { global.verbose := nil; libMsg.verboseOff; abort; }
;
scriptVerb: sysverb
    verb = 'отчет' 'script'
    sdesc = "начать отчёт"
    action(actor) = { scriptAction(); abort; }
;
unscriptVerb: sysverb
    verb = 'остотчет' 'unscript'
    sdesc = "закончить отчёт"
    action(actor) = { unscriptAction(); abort; }
;
helpVerb: sysverb
    verb = 'помощь' 'справка' 'помоги' 'подсказка' 'help'
    sdesc = "помощь"
    action(actor) = { libMsg.help; abort; }
;

/* The answer to a question put as "(да или нет)": the run-time's yorn()
   knows only the Latin Y and N, so "да" is read here. */
libYes: function
{
    local words;
    words := libSplit(libLower(input()));
    return length(words) > 0 and find(libMsg.yesWords, words[1]) <> nil;
}

/* Characters present, for "поговорить" and "дать" without a person. */
actorsHere: function(actor)
{
    local l := scopeList(actor, nil), r := [], i;
    for (i := 1; i <= length(l); i++)
        if (l[i].isActor and l[i] <> actor)
            r += [l[i]];
    return r;
}

/* ------------------------------------------------------------------ */
/* Messages. */

libMsg: object
    listAnd = " и "
    scoreRaised(n) = {
        "\n[Ваш счёт увеличился на <<n>>.]\n";
    }
    showScore = {
        "Ваш счёт: <<global.score>> из <<global.maxscore>>, ходов сделано: <<global.turnsofar>>.\n";
    }
    gameEnded(won) = {
        if (won)
            "\b*** Вы победили ***\b";
        else
            "\b*** Игра окончена ***\b";
    }
    endOptions = {
        "\bВы можете начать ЗАНОВО, ЗАГРУЗИТЬ сохранённую игру, ОТМЕНИТЬ последний ход или выйти (КОНЕЦ).\n";
    }
    restartWords = ['заново' 'рестарт' 'начать заново' 'restart']
    restoreWords = ['загрузить' 'восстановить' 'restore']
    undoWords = ['отменить' 'откат' 'undo']
    quitWords = ['конец' 'выход' 'выйти' 'quit' 'q']
    yesWords = ['да' 'д' 'ага' 'конечно' 'yes' 'y']
    restarting = "Начинаем заново.\b"
    goodbye = "Спасибо за игру!\n"
    askRestart = "Вы действительно хотите начать игру заново? (да или нет) > "
    askQuit = "Вы действительно хотите выйти? (да или нет) > "
    cancelled = "Отменено.\n"
    undone = "Последний ход отменён.\b"
    cantUndo = "Отменять больше нечего.\n"
    restorePrompt = 'Загрузить игру из файла'
    savePrompt = 'Сохранить игру в файл'
    scriptPrompt = 'Файл для отчёта'
    saved = "Игра сохранена.\n"
    saveFailed = "Не удалось сохранить игру.\n"
    restored = "Игра загружена.\b"
    restoreFailed = "Не удалось загрузить игру.\n"
    restoreMissing = "Не удалось загрузить игру: такого файла нет или его нельзя прочитать.\n"
    restoreNotSaved = "Не удалось загрузить игру: это не сохранённая игра.\n"
    restoreOtherVersion = "Не удалось загрузить игру: она сохранена несовместимой версией программы.\n"
    restoreOtherGame = "Не удалось загрузить игру: это сохранение другой игры или другой версии этой игры.\n"
    restoreDamaged = "Не удалось загрузить игру: файл сохранения повреждён.\n"
    scriptOn = "Отчёт об игре записывается. Чтобы остановить запись, наберите ОСТОТЧЕТ.\n"
    scriptOff = "Запись отчёта остановлена.\n"
    verboseOn = "Теперь места описываются подробно при каждом посещении.\n"
    verboseOff = "Теперь при повторном посещении места выводится только его название.\n"
    help = {
        "Вводите команды глаголом в неопределённой форме или в повелительном наклонении: ОСМОТРЕТЬ ШКАФ, ВЗЯТЬ КЛЮЧ, ОТКРЫТЬ ДВЕРЬ КЛЮЧОМ, ПОЛОЖИТЬ КНИГУ НА СТОЛ, ПОГОВОРИТЬ С ЛИФТЁРОМ, СПРОСИТЬ КАПИТАНА О КЛЮЧЕ. ";
        "Направления: С, Ю, В, З, СВ, СЗ, ЮВ, ЮЗ, ВВЕРХ, ВНИЗ, ВОЙТИ, ВЫЙТИ. ";
        "Полезные команды: О (осмотреться), И (инвентарь), Ж (ждать), ЕЩЕ (повторить), ОТМЕНИТЬ, СОХРАНИТЬ, ЗАГРУЗИТЬ, СЧЕТ, ОТЧЕТ и ОСТОТЧЕТ (запись отчёта), КОНЕЦ.\n";
    }

    nothingSpecial(o) = { "Ничего особенного в "; o.pdesc; " нет.\n"; }
    unimportant(o) = { Cname(o, 1); " не имеет значения.\n"; }
    nothingInside(o) = { "Внутрь "; o.rdesc; " заглянуть нельзя.\n"; }
    nothingUnder(o) = { "Под "; o.tdesc; " ничего нет.\n"; }
    cantRead(o) = { "На "; o.pdesc; " нечего читать.\n"; }
    hearNothing(o) = { "Вы не слышите ничего необычного.\n"; }
    hearNothingAround = "Вы не слышите ничего необычного.\n"
    smellNothing(o) = { "Никакого особенного запаха.\n"; }
    smellNothingAround = "Никаких особенных запахов.\n"
    touchNothing(o) = { "На ощупь "; o.sdesc; " как "; o.sdesc; ".\n"; }
    contentsOf(o, l) = {
        if (o.isSurface) "На "; else "В ";
        o.pdesc; ": "; listObjects(l, &sdesc); ".\n";
    }
    isEmpty(o) = { "В "; o.pdesc; " ничего нет.\n"; }
    seeHere(l) = { "Здесь есть: "; listObjects(l, &sdesc); ".\n"; }
    roomTitle(r) = {
        "\b";
        if (r.title <> nil) say(r.title); else Cname(r, 1);
        "\n";
    }
    darkDesc = "\bТемнота\nЗдесь темно, хоть глаз выколи.\n"
    darkNoExit = "В темноте вы не находите выхода в ту сторону.\n"
    noExit = "Туда пройти нельзя.\n"
    nowDark = "Становится совсем темно.\n"
    emptyHanded = "У вас ничего нет.\n"
    carrying(l) = { "У вас с собой: "; listObjects(l, &sdesc); ".\n"; }
    wearing(l) = { "На вас надето: "; listObjects(l, &sdesc); ".\n"; }
    selfDesc = "Вы выглядите как обычно.\n"
    cantReachObj(o) = { "Вы не можете дотянуться до "; o.rdesc; ".\n"; }

    cantTakeSelf = "Взять самого себя не получится.\n"
    alreadyHave(o) = { Cname(o, 1); " уже у вас.\n"; }
    cantTakeActor(o) = { Cname(o, 1); " вряд ли "; ok(o, 'позволит', 'позволит', 'позволит', 'позволят'); " себя унести.\n"; }
    cantTake(o) = { "Взять "; o.vdesc; " нельзя.\n"; }
    cantTakeFixed(o) = { Cname(o, 1); " прочно закреплен"; ok(o, '', 'а', 'о', 'ы'); " на своём месте.\n"; }
    cantTakeHolder(o) = { "Сначала выберитесь из "; o.rdesc; ".\n"; }
    taken(o) = { "Вы взяли "; o.vdesc; ".\n"; }
    notInside(o, c) = { Cname(o, 1); " не в "; c.pdesc; ".\n"; }
    notCarrying(o) = { "У вас нет "; o.rdesc; ".\n"; }
    dropped(o) = { "Вы положили "; o.vdesc; ".\n"; }
    implicitTake(o) = { "(сначала взяв "; o.vdesc; ")\n"; }
    cantPutInSelf(o) = { "Так не получится.\n"; }
    alreadyIn(o, c) = { Cname(o, 1); " уже там.\n"; }
    cantPutIn(o) = { "В "; o.vdesc; " ничего положить нельзя.\n"; }
    cantPutOn(o) = { "На "; o.vdesc; " ничего положить нельзя.\n"; }
    putIn(o, c) = { "Вы положили "; o.vdesc; " в "; c.vdesc; ".\n"; }
    putOn(o, c) = { "Вы положили "; o.vdesc; " на "; c.vdesc; ".\n"; }

    cantOpen(o) = { Cname(o, 4); " открыть нельзя.\n"; }
    cantClose(o) = { Cname(o, 4); " закрыть нельзя.\n"; }
    cantLock(o) = { Cname(o, 4); " запереть нельзя.\n"; }
    cantUnlock(o) = { Cname(o, 4); " отпереть нельзя.\n"; }
    notAKey(o) = { "Для этого "; o.sdesc; " не подходит.\n"; }
    isClosedMsg(o) = { Cname(o, 1); " закрыт"; ok(o, '', 'а', 'о', 'ы'); ".\n"; }
    isLockedMsg(o) = { Cname(o, 1); " заперт"; ok(o, '', 'а', 'о', 'ы'); ".\n"; }
    alreadyOpen(o) = { Cname(o, 1); " уже открыт"; ok(o, '', 'а', 'о', 'ы'); ".\n"; }
    alreadyClosed(o) = { Cname(o, 1); " уже закрыт"; ok(o, '', 'а', 'о', 'ы'); ".\n"; }
    alreadyLocked(o) = { Cname(o, 1); " уже заперт"; ok(o, '', 'а', 'о', 'ы'); ".\n"; }
    notLocked(o) = { Cname(o, 1); " не заперт"; ok(o, '', 'а', 'о', 'ы'); ".\n"; }
    closeFirst(o) = { "Сначала закройте "; o.vdesc; ".\n"; }
    needKey(o) = { "Для этого нужен ключ.\n"; }
    wrongKey(k, o) = { Cname(k, 1); " не подходит к "; o.ddesc; ".\n"; }
    opened(o) = { "Вы открыли "; o.vdesc; ".\n"; }
    openedShowing(o, l) = { "Вы открыли "; o.vdesc; ". Внутри: "; listObjects(l, &sdesc); ".\n"; }
    closed(o) = { "Вы закрыли "; o.vdesc; ".\n"; }
    locked(o, k) = { "Вы заперли "; o.vdesc; " "; k.tdesc; ".\n"; }
    unlocked(o, k) = { "Вы отперли "; o.vdesc; " "; k.tdesc; ".\n"; }
    openFirst(o) = { "(сначала открыв "; o.vdesc; ")\n"; }

    cantWear(o) = { Cname(o, 4); " надеть нельзя.\n"; }
    notWearing(o) = { "На вас нет "; o.rdesc; ".\n"; }
    alreadyWearing(o) = { Cname(o, 1); " уже на вас.\n"; }
    nowWearing(o) = { "Вы надели "; o.vdesc; ".\n"; }
    notWearingNow(o) = { "Вы сняли "; o.vdesc; ".\n"; }
    cantEat(o) = { Cname(o, 1); " не годится в пищу.\n"; }
    cantDrink(o) = { Cname(o, 4); " выпить нельзя.\n"; }
    eaten(o) = { "Вы съели "; o.vdesc; ". Вкусно.\n"; }
    drunk(o) = { "Вы выпили "; o.vdesc; ".\n"; }
    cantSwitch(o) = { Cname(o, 4); " нельзя ни включить, ни выключить.\n"; }
    alreadyOn(o) = { Cname(o, 1); " уже включен"; ok(o, '', 'а', 'о', 'ы'); ".\n"; }
    alreadyOff(o) = { Cname(o, 1); " уже выключен"; ok(o, '', 'а', 'о', 'ы'); ".\n"; }
    turnedOn(o) = { "Вы включили "; o.vdesc; ".\n"; }
    turnedOff(o) = { "Вы выключили "; o.vdesc; ".\n"; }
    nothingHappens = "Ничего не происходит.\n"
    cantMove(o) = { Cname(o, 4); " не сдвинуть с места.\n"; }
    violence(o) = { "Насилие здесь ничего не решит.\n"; }
    cantEnter(o) = { "В "; o.vdesc; " войти нельзя.\n"; }

    giveSelf = "Вы и так это держите.\n"
    cantGiveTo(o) = { Cname(o, 3); " ничего нельзя дать или показать.\n"; }
    cantTalkTo(o) = { "С "; o.tdesc; " разговаривать бесполезно.\n"; }
    noReply(o) = { Cname(o, 1); " не "; ok(o, 'настроен', 'настроена', 'настроено', 'настроены'); " разговаривать.\n"; }
    noIdea(o) = { Cname(o, 1); " только пожимает плечами.\n"; }
    notInterested(o) = { Cname(o, 1); " слушает без особого интереса.\n"; }
    refusesGift(o, g) = { Cname(o, 3); " не нужен "; g.sdesc; ".\n"; }
    notImpressed(o, g) = { Cname(o, 1); " без интереса смотрит на "; g.vdesc; ".\n"; }
    actorHere(o) = { Cname(o, 1); " здесь.\n"; }
    actorRefuses(o) = { Cname(o, 1); " не собирается выполнять ваши приказы.\n"; }
    talkEnded = "Вы заканчиваете разговор.\n"
    noTalkToEnd = "Вы ни с кем не разговариваете.\n"
    nothingToFix = "Исправлять нечего.\n"

    timePasses = "Проходит немного времени.\n"
    noSleep = "Сейчас не время спать.\n"
    jumped = "Вы подпрыгиваете на месте.\n"
    yelled = "Вы кричите. Никто не отзывается.\n"
;

/* ------------------------------------------------------------------ */
/* Vocabulary from the case forms, and the case word lists for preparseCmd. */

ruVocab: object
    instrWords = []
    datWords = []
    accWords = []
;

ruAddWords: function(o, phrase, n)
{
    local w := libSplit(libLower(phrase)), i, k := length(w);
    /* "ключ от склада": the noun is the word before the preposition. */
    for (i := 1; i <= k; i++)
        if (find(ruPrepWords.words, w[i]) <> nil) {
            k := i - 1;
            break;
        }
    for (i := 1; i <= k; i++) {
        if (i = k)
            addword(o, &noun, w[i]);
        else
            addword(o, &adjective, w[i]);
        if (n = 5 and find(ruVocab.instrWords, w[i]) = nil)
            ruVocab.instrWords += [w[i]];
        else if (n = 3 and find(ruVocab.datWords, w[i]) = nil)
            ruVocab.datWords += [w[i]];
        else if ((n = 4 or n = 1) and find(ruVocab.accWords, w[i]) = nil)
            ruVocab.accWords += [w[i]];
    }
}

preinit: function
{
    local o, l, i, j;
    ruVocab.instrWords := [];
    ruVocab.datWords := [];
    ruVocab.accWords := [];
    for (o := firstobj(); o <> nil; o := nextobj(o)) {
        if (proptype(o, &names) <> 7 or o = Me)
            continue;
        l := o.names;
        for (i := 1; i <= length(l); i++)
            ruAddWords(o, l[i], i);
        /* altNames: more sets of six case forms ("лифтёр" beside the name) */
        if (proptype(o, &altNames) = 7) {
            for (j := 1; j <= length(o.altNames); j++) {
                l := o.altNames[j];
                for (i := 1; i <= length(l); i++)
                    ruAddWords(o, l[i], i);
            }
        }
    }
    /* A word that can be accusative is never moved. */
    for (i := 1; i <= length(ruVocab.accWords); i++) {
        ruVocab.instrWords -= ruVocab.accWords[i];
        ruVocab.datWords -= ruVocab.accWords[i];
    }
}

/* ------------------------------------------------------------------ */
/* Parser hooks. */

commandPrompt: function(type)
{
    "\b>";
}

pardon: function
{
    "Простите, что вы сказали?\n";
}

/* Russian movement phrases and one-letter commands, word by word over a
   command line (sentences separated by punctuation stay apart). */
ruRewrite: function(words)
{
    local out := [], seg := [], i, w;
    for (i := 1; i <= length(words); i++) {
        w := words[i];
        if (w = '.' or w = ',' or w = ';' or w = '!' or w = '?') {
            out += ruRewriteSentence(seg);
            out += [w];
            seg := [];
        } else
            seg += [w];
    }
    out += ruRewriteSentence(seg);
    return out;
}

ruGoWords: object
    go = ['иди' 'идти' 'пойти' 'пойди' 'ступай' 'беги' 'бежать' 'двигаться'
          'двигайся' 'отправиться' 'отправляйся' 'шагать' 'шагай' 'ползти'
          'ползи' 'плыть' 'плыви' 'пройти' 'пройди' 'идем' 'пошли']
    dirs = ['север' 'с' 'юг' 'ю' 'восток' 'в' 'запад' 'з' 'северо-восток'
            'св' 'северо-запад' 'сз' 'юго-восток' 'юв' 'юго-запад' 'юз'
            'вверх' 'наверх' 'вниз' 'внутрь' 'наружу' 'северу' 'югу'
            'востоку' 'западу']
    dirFull = ['север' 'юг' 'восток' 'запад' 'северо-восток' 'северо-запад'
               'юго-восток' 'юго-запад']
    dirDat = ['северу' 'югу' 'востоку' 'западу']
;

ruRewriteSentence: function(seg)
{
    local n := length(seg), w;
    if (n = 0)
        return seg;
    w := seg[1];
    if (n = 1) {
        if (w = 'и') return ['инвентарь'];
        if (w = 'о') return ['осмотреться'];
        if (w = 'ж') return ['ждать'];
        if (w = 'к') return ['кратко'];
    }
    /* "иди на север", "иди север", "на север", "по коридору на север" */
    if (find(ruGoWords.go, w) <> nil and n >= 2) {
        /* "иди в" is east, but "иди в каюту" is not a direction */
        if (find(ruGoWords.dirs, seg[2]) <> nil
            and (n = 2 or find(ruGoWords.dirFull, seg[2]) <> nil))
            return cdr(seg);
        if (n >= 3 and (seg[2] = 'на' or seg[2] = 'в' or seg[2] = 'к' or seg[2] = 'по')
            and find(ruGoWords.dirs, seg[3]) <> nil)
            return cdr(cdr(seg));
    }
    if (n >= 2 and (w = 'на' or w = 'к' or w = 'по') and find(ruGoWords.dirs, seg[2]) <> nil)
        return cdr(seg);
    /* "подняться по трапу", "спуститься на палубу": the direction alone */
    if (n >= 2 and (w = 'подняться' or w = 'поднимись' or w = 'подниматься'))
        return ['вверх'];
    if (n >= 2 and (w = 'спуститься' or w = 'спустись' or w = 'спускаться'))
        return ['вниз'];
    /* "выйти из каюты" is just "out" */
    if (n >= 2 and (w = 'выйти' or w = 'выйди' or w = 'уйти') and (seg[2] = 'из' or seg[2] = 'изо'))
        return ['выйти'];
    /* "закончить диалог" ends a conversation */
    if (n = 2 and (w = 'закончить' or w = 'прекратить')
        and (seg[2] = 'диалог' or seg[2] = 'разговор' or seg[2] = 'беседу'))
        return [w];
    /* "открыть дверь ключом": the instrument moves behind its hidden
       preposition here, before the parser reads "дверь ключом" as one
       phrase (a word like "дверь" is also an adjective of "дверь каюты")
       and gives up on it before preparseCmd is asked. */
    w := preparseCmd(seg);
    if (datatype(w) = 7)
        return w;
    return seg;
}

/* Hands the raw line over lowered; a chatbot code line is answered here
   and dropped, so it costs no turn. */
preparse: function(cmd)
{
    local s := libLower(cmd);
    if (chatCodeLine(s, 'спецкод'))
        return nil;
    return libJoin(ruRewrite(libSplit(s)));
}

/* Replies to the parser's questions are lowered too; "ой слово" corrects
   an unknown word as "oops" does. */
preparseExt: function(actor, verb, line, type)
{
    local s := libLower(line);
    if (type = 1) {
        if (find(s, 'ой ') = 1)
            return 'oops ' + substr(s, 4, length(s));
        if (find(s, 'исправить ') = 1)
            return 'oops ' + substr(s, 11, length(s));
    }
    return s;
}

/* Instrumental and dative phrases move behind a hidden preposition. */
preparseCmd: function(words)
{
    local i, w, other := [], instr := [], dat := [], rest, dative;
    if (length(words) < 3)
        return true;
    for (i := 1; i <= length(words); i++)
        if (find(ruPrepWords.words, words[i]) <> nil)
            return true;
    rest := cdr(words);
    dative := (find(ruPrepWords.dativeVerbs, words[1]) <> nil);
    for (i := 1; i <= length(rest); i++) {
        w := rest[i];
        if (not dative and find(ruVocab.instrWords, w) <> nil)
            instr += [w];
        else if (dative and (find(ruVocab.datWords, w) <> nil
                             or find(ruPrepWords.datPronouns, w) <> nil))
            dat += [w];
        else
            other += [w];
    }
    if (length(other) = 0)
        return true;
    /* Giving and showing name a receiver (dative); the others an
       instrument. Feminine forms like "Соколовой" are both. */
    if (find(ruPrepWords.dativeVerbs, words[1]) <> nil) {
        if (length(dat) > 0)
            return [words[1]] + other + ['кому'] + dat;
    } else if (length(instr) > 0)
        return [words[1]] + other + ['чем'] + instr;
    return true;
}

parseError: function(num, str)
{
    switch (num) {
    case 1: return 'Я не понимаю знак "%c".';
    case 2: return 'Я не знаю слова "%s".';
    case 3: return 'Слово "%s" подходит к слишком многим предметам.';
    case 4: return 'После слова "все" чего-то не хватает.';
    case 5: return 'После слова "оба" чего-то не хватает.';
    case 6: return 'Здесь ожидалось существительное.';
    case 7: return 'Здесь ожидалось существительное.';
    case 9: return 'Здесь нет ничего похожего на "%s".';
    case 10: return 'Слишком много предметов подходит к "%s".';
    case 11: return 'Слишком много предметов.';
    case 12: return 'Обращаться можно только к одному персонажу.';
    case 13: return 'Непонятно, что означает "%s".';
    case 14: return 'Непонятно, о чём речь.';
    case 15: return 'Непонятно, что вы имеете в виду.';
    case 16: return 'Здесь нет ничего похожего на "%s %s".';
    case 17: return 'В этой фразе нет глагола.';
    case 18: return 'Я не понимаю эту фразу.';
    case 19: return 'В конце команды есть слова, которые я не понял.';
    case 20: return 'Я не знаю, как использовать слово "%s" в таком смысле.';
    case 21: return 'После команды есть лишние слова.';
    case 23: return 'Внутренняя ошибка игры: у глагола нет действия.';
    case 24: return 'Я не понимаю эту команду.';
    case 25: return 'Здесь можно назвать только один второй предмет.';
    case 26: return 'Нечего повторять.';
    case 27: return 'Эту команду повторить нельзя.';
    case 28: return 'С этой командой нельзя называть несколько предметов.';
    case 29: return 'После слова "любой" чего-то не хватает.';
    case 30: return 'Я вижу только %d.';
    case 31: return 'С этим нельзя разговаривать.';
    case 38: return 'Этого здесь больше нет.';
    case 39: return 'Этого здесь нет.';
    case 100: return 'Попробуем ещё раз: ';
    case 101: return 'Что именно вы имеете в виду под "%s": ';
    case 103: return 'или ';
    case 110: return 'Непонятно, как ';
    case 112: return ' что-либо ';
    case 113: return '';
    case 115: return '.';
    case 140: return 'Что вы хотите ';
    case 141: return ' ';
    case 142: return '';
    case 144: return ' ';
    case 145: return ' ';
    case 146: return ' ';
    case 147: return ' ';
    case 148: return 'Что должен ';
    case 149: return ' ';
    case 160: return 'Уточните, что именно вы имеете в виду под "%s".';
    }
    return nil;
}

parseDisambig: function(nameText, objList)
{
    local i, n := length(objList);
    "Что именно вы имеете в виду: ";
    for (i := 1; i <= n; i++) {
        objList[i].sdesc;
        if (i < n - 1)
            ", ";
        else if (i = n - 1)
            " или ";
    }
    "?\n";
}

parseError2: function(v, d, p, i)
{
    if (d <> nil and i = nil) {
        "Нельзя "; v.sdesc; " "; d.vdesc; ".\n";
    } else if (d <> nil) {
        "Так "; v.sdesc; " "; d.vdesc; " не получится.\n";
    } else
        "Так не получится.\n";
}

parseDefault: function(obj, prep)
{
    "(";
    if (prep <> nil) {
        if (prep.word <> '') {
            say(prep.word);
            " ";
        }
        say(caseName(obj, prep.caseNo));
    } else
        obj.vdesc;
    ")\n";
}

parseAskobjActor: function(actor, v, ...)
{
    if (argcount >= 3 and getarg(3) <> nil) {
        say(getarg(3).askWord); " вы хотите "; v.sdesc; "?\n";
    } else {
        "Что вы хотите "; v.sdesc; "?\n";
    }
}
