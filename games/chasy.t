/* "Старые часы": the small Russian game bundled with Quillon, written in
 * the older style of the Russian games (default operator mode, :=,
 * properties without self., one-line methods) on the "Просто" library.
 *
 * Grandfather's clock in the hall stopped a year ago. The player finds
 * the winding key in the study, lights a candle to search the dark
 * pantry for the oil can, oils and winds the clock, and reads the letter
 * it has kept. */

#include "prosto/prosto.t"

Me: player
    location = hall
;

hall: room
    sdesc = "Прихожая"
    ldesc = "Тесная прихожая дедушкиного дома. У стены стоят высокие часы в деревянном футляре. На север ведёт дверь в кабинет, на восток - в кухню."
    north = study
    east = kitchen
    south = ("Уходить рано: вы ещё не узнали дедушкин секрет.")
;

clock: fixture
    location = hall
    sdesc = "часы"
    vdesc = "часы"
    noun = 'часы' 'футляр' 'маятник'
    adjective = 'высокие' 'старые' 'деревянные' 'дедушкины'
    isOiled = nil
    isGoing = nil
    ldesc = "Высокие часы в футляре из потемневшего дуба. <<isGoing ? "Маятник мерно качается." : "Стрелки замерли на без пяти двенадцать.">><<isOiled ? "" : " Механизм покрыт пылью и ржавчиной.">>"
    verDoOil(actor) = {
        if (isOiled) "Часы уже смазаны.";
        else if (oilCan.location <> actor) "Нечем смазать.";
    }
    doOil(actor) = {
        isOiled := true;
        "Вы открываете футляр и капаете масло на шестерёнки. Механизм блестит как новый.";
        addScore(10, 'oil');
    }
    verDoWind(actor) = {
        if (isGoing) "Часы и так идут.";
        else if (windingKey.location <> actor) "Нужен ключ для завода.";
        else if (!isOiled) "Ключик подходит, но ржавый механизм не поддаётся. Его бы смазать.";
    }
    doWind(actor) = {
        isGoing := true;
        "Вы заводите часы ключиком. Маятник качнулся, стрелки дрогнули, и часы бьют двенадцать. С последним ударом в футляре открывается потайная дверца, и на пол падает конверт.";
        letter.moveInto(hall);
        addScore(10, 'wind');
    }
;

study: room
    sdesc = "Кабинет"
    ldesc = "Кабинет пахнет табаком и старыми книгами. У окна стоит письменный стол. Выход - на юг."
    south = hall
;

desk: fixture
    location = study
    sdesc = "стол"
    noun = 'стол'
    adjective = 'письменный'
    ldesc = "Тяжёлый письменный стол с выдвижным ящиком. Ящик <<drawer.isOpen ? "открыт" : "закрыт">>."
;

drawer: container
    location = desk
    isFixed = true
    sdesc = "ящик"
    noun = 'ящик'
    adjective = 'выдвижной'
    ldesc = (isOpen ? "Ящик выдвинут." : "Ящик задвинут.")
;

windingKey: thing
    location = drawer
    sdesc = "ключик"
    noun = 'ключик' 'ключ'
    adjective = 'медный' 'заводной'
    ldesc = "Медный ключик с квадратным отверстием: таким заводят часы."
    doTake(actor) = {
        inherited.doTake(actor);
        addScore(10, 'key');
    }
;

kitchen: room
    sdesc = "Кухня"
    ldesc = "Холодная кухня с большой печью. На север ведёт низкая дверь в чулан, на запад - в прихожую."
    west = hall
    north = pantry
;

matches: thing
    location = kitchen
    sdesc = "спички"
    noun = 'спички' 'спичку' 'спичка' 'коробок'
    ldesc = "Коробок спичек. Их ещё много."
    verDoLight(actor) = "Спички нужны, чтобы зажечь что-нибудь другое."
;

candle: lamp
    location = kitchen
    sdesc = "свеча"
    vdesc = "свечу"
    noun = 'свеча' 'свечу' 'свечка' 'свечку'
    adjective = 'восковая'
    lightTool = matches
    ldesc = "Восковая свеча<<isOn ? ", она горит" : "">>."
    doLight(actor) = {
        isOn := true;
        "Вы чиркаете спичкой и зажигаете свечу. Огонёк горит ровно.";
    }
;

pantry: darkroom
    sdesc = "Чулан"
    ldesc = "Тесный чулан, полки заставлены банками. Выход - на юг."
    south = kitchen
;

oilCan: thing
    location = pantry
    sdesc = "маслёнка"
    vdesc = "маслёнку"
    noun = 'масленка' 'масленку' 'масло'
    ldesc = "Маслёнка с длинным носиком, в ней ещё есть масло."
    doTake(actor) = {
        inherited.doTake(actor);
        addScore(10, 'can');
    }
;

letter: thing
    sdesc = "письмо"
    noun = 'письмо' 'конверт'
    adjective = 'дедушкино'
    ldesc = "Пожелтевший конверт, надписанный дедушкиной рукой: \"Внуку\"."
    verDoRead(actor) = { if (location <> actor) "Сначала возьмите письмо."; }
    doRead(actor) = {
        "\"Если ты читаешь это, значит, часы снова идут. Я хранил в них не деньги, а время: каждый вечер я заводил их и думал о тебе. Теперь твоя очередь. Твой дедушка.\"\n";
        addScore(10, 'letter');
        prostoWin();
    }
;

init: function
{
    "СТАРЫЕ ЧАСЫ\nМаленькая история для Quillon.\n\n";
    "Дедушка оставил вам свой дом и записку: \"Когда часы снова пойдут, они откроют тебе мой секрет\". Часы в прихожей молчат уже год.\n\n";
    prostoStart();
}
