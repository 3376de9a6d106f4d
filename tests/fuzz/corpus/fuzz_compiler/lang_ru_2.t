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

