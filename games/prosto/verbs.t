#pragma C+
/* verbs.t: the verbs of "Просто", the objects and functions the run-time's
 * parser asks for, and its messages in Russian. This file is written in C
 * mode: = assigns and == compares. The mode ends with the file, so the
 * game that includes it goes on in the default mode.
 *
 * Every verb takes one object at most; the player types the verb first
 * and the object in the accusative ("открыть ящик"). */

/* The parser's own words, slot by slot: of, and, then, all, both, but,
 * one, ones, it, them, him, her, any. */
specialWords
    'из', 'и', 'затем' = 'потом', 'все', 'оба' = 'обе', 'кроме',
    'один', 'те', 'его' = 'это', 'их', 'ему', 'ей', 'любой'
;

class deepverb: object
    validDo(actor, obj, seq) = (obj.isReachable(actor))
    doDefault(actor, prep, io) = ([])
;

lookVerb: deepverb
    verb = 'осмотреться' 'оглядеться' 'смотреть' 'о'
    sdesc = "осмотреться"
    action(actor) = { actor.location.lookAround(true); }
;
examineVerb: deepverb
    verb = 'осмотреть' 'рассмотреть' 'изучить'
    sdesc = "осмотреть"
    doAction = 'Examine'
;
takeVerb: deepverb
    verb = 'взять' 'возьми' 'брать' 'подобрать'
    sdesc = "взять"
    doAction = 'Take'
;
dropVerb: deepverb
    verb = 'бросить' 'положить' 'выбросить'
    sdesc = "бросить"
    doAction = 'Drop'
    validDo(actor, obj, seq) = (obj.location == actor)
;
inventoryVerb: deepverb
    verb = 'инвентарь' 'инв' 'вещи'
    sdesc = "инвентарь"
    action(actor) = {
        local l = [], i;
        for (i = 1; i <= length(actor.contents); i++)
            l = l + actor.contents[i];
        if (length(l) == 0)
            "У вас ничего нет.";
        else {
            "У вас с собой: ";
            listNames(l);
            ".";
        }
    }
;
openVerb: deepverb
    verb = 'открыть' 'открой'
    sdesc = "открыть"
    doAction = 'Open'
;
closeVerb: deepverb
    verb = 'закрыть' 'закрой'
    sdesc = "закрыть"
    doAction = 'Close'
;
readVerb: deepverb
    verb = 'читать' 'прочитать' 'прочесть'
    sdesc = "прочитать"
    doAction = 'Read'
;
lightVerb: deepverb
    verb = 'зажечь' 'зажги'
    sdesc = "зажечь"
    doAction = 'Light'
;
extinguishVerb: deepverb
    verb = 'погасить' 'потушить'
    sdesc = "погасить"
    doAction = 'Extinguish'
;
oilVerb: deepverb
    verb = 'смазать' 'смажь'
    sdesc = "смазать"
    doAction = 'Oil'
;
windVerb: deepverb
    verb = 'завести' 'заведи'
    sdesc = "завести"
    doAction = 'Wind'
;
waitVerb: deepverb
    verb = 'ждать' 'подождать' 'ж'
    sdesc = "ждать"
    action(actor) = "Время идёт."
;
scoreVerb: deepverb
    verb = 'счет' 'очки'
    sdesc = "счёт"
    action(actor) = { showScore(); }
;
quitVerb: deepverb
    verb = 'выход' 'конец'
    sdesc = "выход"
    action(actor) = { "До свидания!\n"; quit(); }
;
againVerb: deepverb
    verb = 'еще' 'повтор' 'г'
    sdesc = "повторить"
;

/* Going somewhere: the room's exit property named by travelDir. */
class travelVerb: deepverb
    action(actor) = { actor.travelTo(actor.location.(travelDir)); }
;
northVerb: travelVerb verb = 'с' 'север' sdesc = "идти на север" travelDir = &north ;
southVerb: travelVerb verb = 'ю' 'юг' sdesc = "идти на юг" travelDir = &south ;
eastVerb: travelVerb verb = 'в' 'восток' sdesc = "идти на восток" travelDir = &east ;
westVerb: travelVerb verb = 'з' 'запад' sdesc = "идти на запад" travelDir = &west ;
upVerb: travelVerb verb = 'вверх' 'наверх' sdesc = "идти наверх" travelDir = &up ;
downVerb: travelVerb verb = 'вниз' sdesc = "идти вниз" travelDir = &down ;

strObj: object value = '' ;
numObj: object value = 0 ;

pardon: function
{
    "Простите?\n";
}

/* The parser's messages; nil keeps the run-time's own text. */
parseError: function(num, str)
{
    switch (num) {
    case 1: return 'Я не понимаю знак "%c".';
    case 2: return 'Я не знаю слова "%s".';
    case 9: return 'Здесь нет ничего похожего на "%s".';
    case 13: case 14: case 15: return 'Непонятно, о чём речь.';
    case 16: return 'Здесь нет ничего похожего на "%s %s".';
    case 17: return 'В этой фразе нет глагола.';
    case 18: case 24: return 'Я не понимаю эту фразу.';
    case 19: case 21: return 'В конце команды есть лишние слова.';
    case 20: return 'Я не знаю, как здесь использовать слово "%s".';
    case 26: return 'Нечего повторять.';
    case 28: return 'Здесь можно назвать только один предмет.';
    case 38: return 'Этого здесь уже нет.';
    case 39: return 'Этого здесь не видно.';
    case 110: return 'Я не знаю, как ';
    case 140: return 'Что вы хотите ';
    case 143: return '?';
    default: return nil;
    }
}
