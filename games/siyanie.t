/* «Северное сияние»: the bundled Russian demo game.
 *
 * A night on an old liner whose engine has stopped. The player finds a
 * torch, wins the trust of the lift operator (a chatbot conversation, or
 * the boarding card for players without one), gets the store key from
 * the captain, finds the spare valve in the dark store on deck 0 and
 * brings it to the chief engineer. The four characters are the chatbots
 * "lifter", "capitan", "engeneer" and "special"; each conversation starts
 * with its marker word, and the codes the bot sends back ("СПЕЦКОД" and
 * two digits) move the story on. Everything the bots do can also be done
 * with ordinary commands (показать, спросить о), so the game plays to the
 * end without them. */

#include <stdlib.t>

/* ------------------------------------------------------------------ */
/* Deck 3: the cabin and the corridor. */

cabin312: room
    title = 'Каюта 312'
    names = ['каюта' 'каюты' 'каюте' 'каюту' 'каютой' 'каюте']
    gender = GENDER_FEMALE
    ldesc = "Тесная одноместная каюта на третьей палубе. Под потолком тускло горит синяя аварийная лампочка. Вдоль стены привинчена койка, рядом с ней тумбочка, под иллюминатором откидной столик. Дверь ведёт на север, в коридор.\nСтранно тихо: привычного гула машины не слышно."
    north = cabinDoor
    out = cabinDoor
;

bunk: fixeditem
    location = cabin312
    names = ['койка' 'койки' 'койке' 'койку' 'койкой' 'койке']
    gender = GENDER_FEMALE
    noun = 'кровать' 'кровати' 'постель'
    ldesc = "Узкая койка со скомканным одеялом. Вы только что с неё встали."
    verDoEnter(actor) = {}
    doEnter(actor) = { "Спать сейчас не время: судно стоит посреди моря.\n"; }
;

porthole: fixeditem
    location = cabin312
    names = ['иллюминатор' 'иллюминатора' 'иллюминатору' 'иллюминатор' 'иллюминатором' 'иллюминаторе']
    noun = 'окно'
    ldesc = "За толстым стеклом — молочно-белый туман. Ни огонька, ни звезды."
    verDoOpen(actor) = { "Иллюминатор наглухо задраен.\n"; }
;

nightstand: fixeditem, openable
    location = cabin312
    names = ['тумбочка' 'тумбочки' 'тумбочке' 'тумбочку' 'тумбочкой' 'тумбочке']
    gender = GENDER_FEMALE
    isListed = nil
    ldesc = {
        "Казённая тумбочка с дверцей. ";
        if (self.isOpen) "Дверца открыта.\n"; else "Дверца закрыта.\n";
    }
;

torch: lightSource
    location = nightstand
    names = ['фонарик' 'фонарика' 'фонарику' 'фонарик' 'фонариком' 'фонарике']
    noun = 'фонарь' 'фонаря'
    ldesc = {
        "Карманный фонарик на батарейках. ";
        if (self.isOn) "Он включён.\n"; else "Он выключен.\n";
    }
    doTake(actor) = {
        inherited.doTake(actor);
        incscore(5, 'torch');
    }
;

foldTable: fixeditem, surface
    location = cabin312
    names = ['столик' 'столика' 'столику' 'столик' 'столиком' 'столике']
    noun = 'стол' 'стола' 'столе'
    isListed = nil
    ldesc = "Откидной столик под иллюминатором."
;

boardingCard: readable
    location = foldTable
    names = ['посадочный талон' 'посадочного талона' 'посадочному талону' 'посадочный талон' 'посадочным талоном' 'посадочном талоне']
    noun = 'билет' 'билета' 'билетом' 'карточка' 'карточку'
    ldesc = "Посадочный талон на лайнер «Северное сияние»: рейс Мурманск — Диксон, каюта 312."
    readdesc = {
        "«Северное сияние». Мурманск — Диксон. Каюта 312, третья палуба. Пассажир первого класса.\n";
        incscore(5, 'card');
    }
;

jacket: clothingItem
    location = cabin312
    names = ['пиджак' 'пиджака' 'пиджаку' 'пиджак' 'пиджаком' 'пиджаке']
    ldesc = "Ваш шерстяной пиджак. В нём теплее."
;

cabinDoor: doorway
    location = cabin312
    names = ['дверь' 'двери' 'двери' 'дверь' 'дверью' 'двери']
    gender = GENDER_FEMALE
    ldesc = { "Обычная дверь каюты. "; if (self.isOpen) "Она открыта.\n"; else "Она закрыта.\n"; }
    destination = corridor3
    otherSide = cabinDoorOut
;

corridor3: room
    title = 'Коридор третьей палубы'
    names = ['коридор' 'коридора' 'коридору' 'коридор' 'коридором' 'коридоре']
    ldesc = "Длинный коридор с ковровой дорожкой. Горят только аварийные лампы. На юге — дверь вашей каюты, на востоке — лифтовая площадка. Трап ведёт наверх, на четвёртую палубу; трап вниз перекрыт решёткой."
    south = cabinDoorOut
    in = cabinDoorOut
    east = liftHall3
    up = corridor4
    down = { "Трап вниз перекрыт решёткой с табличкой «Служебный проход». На нижние палубы пассажиров возит только лифт.\n"; return nil; }
;

cabinDoorOut: doorway
    location = corridor3
    names = ['дверь каюты' 'двери каюты' 'двери каюты' 'дверь каюты' 'дверью каюты' 'двери каюты']
    gender = GENDER_FEMALE
    adjective = 'каюты'
    ldesc = { "Дверь каюты 312. "; if (self.isOpen) "Она открыта.\n"; else "Она закрыта.\n"; }
    destination = cabin312
    otherSide = cabinDoor
;

grate3: decoration
    location = corridor3
    names = ['решётка' 'решётки' 'решётке' 'решётку' 'решёткой' 'решётке']
    gender = GENDER_FEMALE
    noun = 'табличка' 'табличку'
    ldesc = "Решётка заперта на висячий замок. На табличке: «Служебный проход. Посторонним вход воспрещён»."
;

/* ------------------------------------------------------------------ */
/* The lift "Маруся" and the lift operator. */

lift: object
    deck = 3
    landing = {
        if (self.deck = 9) return liftHall9;
        if (self.deck = 0) return liftHall0;
        return liftHall3;
    }
    /* The operator carries the player to another deck. */
    ride(deck, text) = {
        local me := parserGetMe();
        say(text);
        self.deck := deck;
        "\n";
        if (me.location = liftCabin) {
            "Решётка лифта со скрипом отъезжает в сторону, и вы выходите на площадку.\n";
            me.travelTo(self.landing);
        }
    }
;

class liftLanding: room
    deckNo = 3
    in = {
        if (lift.deck = self.deckNo)
            return liftCabin;
        "Кабины здесь нет: Маруся стоит на другой палубе, а без лифтёра её не вызвать.\n";
        return nil;
    }
;

/* The lift doors on each landing: "войти в лифт" is the way in. */
class liftEntrance: decoration
    names = ['лифт' 'лифта' 'лифту' 'лифт' 'лифтом' 'лифте']
    noun = 'шахта' 'шахту' 'шахты' 'решетка' 'решетку' 'маруся' 'марусю'
    ldesc = {
        if (lift.deck = self.location.deckNo)
            "Старый лифт с латунной решёткой. Кабина здесь.\n";
        else
            "Пустая шахта за латунной решёткой.\n";
    }
    verDoEnter(actor) = {}
    doEnter(actor) = { actor.travelTo(actor.location.in); }
;
liftDoor3: liftEntrance location = liftHall3 ;
liftDoor9: liftEntrance location = liftHall9 ;
liftDoor0: liftEntrance location = liftHall0 ;

liftHall3: liftLanding
    title = 'Лифтовая площадка третьей палубы'
    names = ['площадка' 'площадки' 'площадке' 'площадку' 'площадкой' 'площадке']
    gender = GENDER_FEMALE
    deckNo = 3
    ldesc = {
        "Небольшая площадка перед шахтой лифта. На стене табличка с номерами палуб. Коридор — на западе.";
        if (lift.deck = 3) " Кабина старого лифта стоит здесь, решётка открыта: можно войти."; else " Шахта пуста.";
    }
    west = corridor3
;

deckSign: decoration
    location = liftHall3
    names = ['табличка' 'таблички' 'табличке' 'табличку' 'табличкой' 'табличке']
    gender = GENDER_FEMALE
    ldesc = "0 — машинное отделение, склад. 3, 4, 5 — каюты. 6 — ресторан. 7 — прогулочная палуба. 9 — ходовой мостик (служебная)."
    verDoRead(actor) = {}
    doRead(actor) = { self.ldesc; "\n"; }
;

liftCabin: room
    title = 'Кабина лифта «Маруся»'
    names = ['кабина' 'кабины' 'кабине' 'кабину' 'кабиной' 'кабине']
    gender = GENDER_FEMALE
    noun = 'лифт' 'лифта' 'лифте' 'марусю' 'маруся'
    ldesc = "Тесная кабина, обшитая красным деревом, с латунной решёткой вместо двери. На откидном стульчике у пульта сидит лифтёр."
    out = { return lift.landing; }
;

liftPanel: decoration
    location = liftCabin
    names = ['пульт' 'пульта' 'пульту' 'пульт' 'пультом' 'пульте']
    noun = 'кнопка' 'кнопку' 'кнопки' 'рычаг'
    ldesc = "Медный пульт с рычагом и рядом кнопок. Им распоряжается только Степан Ильич."
    verDoPush(actor) = { "Степан Ильич отводит вашу руку: «Не балуй. Куда надо — скажи, довезу»."; }
    verDoPull(actor) = { self.verDoPush(actor); }
;

lifter: Actor
    location = liftCabin
    names = ['Степан Ильич' 'Степана Ильича' 'Степану Ильичу' 'Степана Ильича' 'Степаном Ильичом' 'Степане Ильиче']
    altNames = [['лифтёр' 'лифтёра' 'лифтёру' 'лифтёра' 'лифтёром' 'лифтёре']
                ['старик' 'старика' 'старику' 'старика' 'стариком' 'старике']]
    noun = 'кузьмин' 'кузьмина' 'кузьмину' 'кузьминым'
    chatMarker = 'DIALOG_WITH_LIFTER'
    knowsPlayer = nil
    toldClue = nil
    offended = nil
    ldesc = "Пожилой лифтёр в форменной тужурке и фуражке. Тридцать лет при этом лифте, знает на судне каждого."
    actorDesc = "Лифтёр Степан Ильич сидит у пульта и смотрит на вас поверх очков.\n"
    chatIntro = "Степан Ильич откладывает газету: «Ну, чего тебе не спится?»"
    meet = {
        if (not self.knowsPlayer) {
            self.knowsPlayer := true;
            incscore(5, 'lifter');
        }
    }
    tellClue = {
        if (not self.toldClue) {
            self.toldClue := true;
            greyCoat.heard := true;
        }
    }
    goUp = {
        if (lift.deck = 9) {
            "«Так мы уже наверху», — удивляется Степан Ильич.\n";
            return;
        }
        incscore(5, 'bridge');
        lift.ride(9, 'Степан Ильич задвигает решётку и тянет рычаг. Маруся, вздыхая и поскрипывая, ползёт вверх мимо тёмных палуб и останавливается на девятой. «Приехали. Мостик прямо, на север».');
    }
    goDown = {
        if (lift.deck = 0) {
            "«Ниже нулевой палубы только рыбы», — ворчит Степан Ильич.\n";
            return;
        }
        lift.ride(0, 'Степан Ильич крякает, задвигает решётку и тянет рычаг вниз. Маруся долго опускается в темноту шахты и с толчком встаёт на нулевой палубе. «Машинное — на юг, мимо склада. Фонарь-то есть? Там свет не горит».');
    }
    chatCode(n) = {
        switch (n) {
        case 10:
            self.meet;
            break;
        case 20:
            self.tellClue;
            break;
        case 50:
            self.endChat;
            "Вы прощаетесь со Степаном Ильичом.\n";
            break;
        case 51:
            self.endChat;
            self.offended := true;
            "Степан Ильич демонстративно разворачивает газету.\n";
            break;
        case 60:
            self.endChat;
            self.meet;
            self.goUp;
            break;
        case 61:
            self.endChat;
            self.meet;
            self.goDown;
            break;
        default:
            inherited.chatCode(n);
        }
    }
    seeShown(actor, obj) = {
        if (obj = boardingCard) {
            "Степан Ильич внимательно читает талон. «Из триста двенадцатой, значит. Ну, будем знакомы. Куда везти?»\n";
            self.meet;
        } else
            inherited.seeShown(actor, obj);
    }
    receiveGift(actor, obj) = {
        if (obj = boardingCard)
            self.seeShown(actor, obj);
        else
            "«Оставь себе», — отмахивается Степан Ильич.\n";
    }
    askedAbout(actor, t) = {
        if (t = captain or t = bridge) {
            if (not self.knowsPlayer)
                "«А ты кто таков будешь? По ночам кого попало на мостик не вожу. Билет покажи».\n";
            else
                self.goUp;
        } else if (t = engineTopic or t = engineRoom or t = engineer) {
            if (not self.knowsPlayer)
                "«Вниз? Ночью? А ты кто таков? Покажи-ка талон».\n";
            else
                self.goDown;
        } else if (t = greyCoat or t = strangerTopic) {
            self.tellClue;
            "Степан Ильич понижает голос: «Был тут один. Около полуночи отвёз я на нулевую палубу человека в сером плаще. Сказал, проверяющий из пароходства. А назад он со мной не поднимался. Вот и думай».\n";
        } else if (t = lifter or t = liftCabin) {
            "«Маруся-то? Старушка, а ещё всех нас переживёт. Тридцать лет её вожу».\n";
        } else
            "«Про это не знаю, врать не буду», — говорит Степан Ильич.\n";
    }
;

/* ------------------------------------------------------------------ */
/* Decks 4 to 7. */

corridor4: room
    title = 'Коридор четвёртой палубы'
    names = ['коридор' 'коридора' 'коридору' 'коридор' 'коридором' 'коридоре']
    ldesc = "Такой же коридор, как внизу. На востоке — дверь каюты 410. Трап ведёт вверх и вниз."
    down = corridor3
    up = corridor5
    east = door410
;

door410: lockableDoorway
    location = corridor4
    names = ['дверь' 'двери' 'двери' 'дверь' 'дверью' 'двери']
    gender = GENDER_FEMALE
    ldesc = "Дверь каюты 410. Заперта. Изнутри ни звука."
    verDoOpen(actor) = { "Дверь заперта. Вы стучите — никто не отзывается.\n"; }
;

corridor5: room
    title = 'Коридор пятой палубы'
    names = ['коридор' 'коридора' 'коридору' 'коридор' 'коридором' 'коридоре']
    ldesc = "Коридор пятой палубы. На север открыт проход в музыкальный салон. Трап ведёт вверх, к ресторану, и вниз."
    down = corridor4
    up = restaurant
    north = salon
;

salon: room
    title = 'Музыкальный салон'
    names = ['салон' 'салона' 'салону' 'салон' 'салоном' 'салоне']
    ldesc = "Пустой салон с бархатными креслами. В углу стоит рояль под чехлом. На стене афиша. Выход — на юг."
    south = corridor5
    out = corridor5
;

piano: fixeditem
    location = salon
    names = ['рояль' 'рояля' 'роялю' 'рояль' 'роялем' 'рояле']
    noun = 'чехол' 'чехлом'
    ldesc = "Старый кабинетный рояль под тяжёлым чехлом."
    doLookUnder(actor) = { "Под роялем пыльно и пусто.\n"; }
;

poster: readable, fixeditem
    location = salon
    names = ['афиша' 'афиши' 'афише' 'афишу' 'афишей' 'афише']
    gender = GENDER_FEMALE
    isListed = nil
    ldesc = "«Сегодня в 21:00 — вечер романса. Исполняет ансамбль „Полярная звезда“»."
;

armchairs: decoration
    location = salon
    names = ['кресла' 'кресел' 'креслам' 'кресла' 'креслами' 'креслах']
    gender = GENDER_PLURAL
    noun = 'кресло'
;

restaurant: room
    title = 'Ресторан шестой палубы'
    names = ['ресторан' 'ресторана' 'ресторану' 'ресторан' 'рестораном' 'ресторане']
    ldesc = "Просторный ресторан с белыми скатертями. Столы пусты, только у буфетной стойки горит настольная лампа. На восток — камбуз, трап ведёт вверх, на прогулочную палубу, и вниз."
    down = corridor5
    up = promenade
    east = galley
;

buffet: fixeditem, surface
    location = restaurant
    names = ['буфетная стойка' 'буфетной стойки' 'буфетной стойке' 'буфетную стойку' 'буфетной стойкой' 'буфетной стойке']
    gender = GENDER_FEMALE
    noun = 'буфет' 'буфета' 'буфете'
    isListed = nil
    ldesc = "Полированная стойка буфета."
;

tea: drinkItem
    location = buffet
    names = ['стакан чая' 'стакана чая' 'стакану чая' 'стакан чая' 'стаканом чая' 'стакане чая']
    noun = 'чай' 'чаю'
    ldesc = "Стакан крепкого чая в мельхиоровом подстаканнике. Ещё тёплый."
    drinkDesc = "Вы выпиваете чай. Сразу становится теплее и спокойнее.\n"
;

orlov: Actor
    location = restaurant
    names = ['Игорь Валентинович' 'Игоря Валентиновича' 'Игорю Валентиновичу' 'Игоря Валентиновича' 'Игорем Валентиновичем' 'Игоре Валентиновиче']
    altNames = [['Орлов' 'Орлова' 'Орлову' 'Орлова' 'Орловым' 'Орлове']
                ['пассажир в штатском' 'пассажира в штатском' 'пассажиру в штатском' 'пассажира в штатском' 'пассажиром в штатском' 'пассажире в штатском']]
    chatMarker = 'DIALOG_WITH_SPECIAL'
    trusts = nil
    ldesc = "Сухощавый человек в сером костюме, с цепким взглядом. Представляется пассажиром, но держится как человек служивый."
    actorDesc = "За дальним столиком, спиной к стене, сидит Игорь Валентинович Орлов и пьёт чай.\n"
    chatIntro = "Орлов поднимает на вас внимательный взгляд: «Не спится? Присаживайтесь»."
    chatCode(n) = {
        switch (n) {
        case 30:
            greyCoat.heard := true;
            break;
        case 50:
            self.endChat;
            "Вы прощаетесь с Орловым.\n";
            break;
        case 51:
            self.endChat;
            "Орлов отворачивается и больше не смотрит в вашу сторону.\n";
            break;
        case 52:
            self.endChat;
            "Орлов встаёт, берёт вас под локоть и ведёт в пустую каюту. Щёлкает замок. Шутка вышла неудачной: до утра вы будете объяснять, что никакой диверсии не устраивали, а судно тем временем несёт на льды.\n";
            endGame(nil);
            break;
        case 70:
            self.endChat;
            self.trust;
            break;
        default:
            inherited.chatCode(n);
        }
    }
    trust = {
        if (not self.trusts) {
            self.trusts := true;
            "Орлов кивает: «Спасибо. Человека в сером плаще я найду». Он быстро уходит к трапу.\n";
            incscore(5, 'orlov');
            self.moveInto(nil);
        }
    }
    askedAbout(actor, t) = {
        if (t = greyCoat or t = strangerTopic) {
            if (greyCoat.seen or greyCoat.heard)
                self.trust;
            else
                "«Серый плащ? Не понимаю, о чём вы», — Орлов пожимает плечами.\n";
        } else
            "«Я здесь просто пассажир», — сухо отвечает Орлов.\n";
    }
    toldAbout(actor, t) = { self.askedAbout(actor, t); }
;

galley: room
    title = 'Камбуз'
    names = ['камбуз' 'камбуза' 'камбузу' 'камбуз' 'камбузом' 'камбузе']
    ldesc = "Корабельная кухня: плиты остыли, на крюках висят половники. У стены — шкаф для провизии. Выход в ресторан — на западе."
    west = restaurant
    out = restaurant
;

pantry: fixeditem, openable
    location = galley
    names = ['шкаф' 'шкафа' 'шкафу' 'шкаф' 'шкафом' 'шкафу']
    isListed = nil
    ldesc = { "Высокий шкаф для провизии. "; if (self.isOpen) "Он открыт.\n"; else "Он закрыт.\n"; }
;

sandwich: foodItem
    location = pantry
    names = ['бутерброд' 'бутерброда' 'бутерброду' 'бутерброд' 'бутербродом' 'бутерброде']
    ldesc = "Бутерброд с докторской колбасой."
    eatDesc = "Вы съедаете бутерброд. Жить стало веселее.\n"
;

promenade: room
    title = 'Прогулочная палуба'
    names = ['прогулочная палуба' 'прогулочной палубы' 'прогулочной палубе' 'прогулочную палубу' 'прогулочной палубой' 'прогулочной палубе']
    gender = GENDER_FEMALE
    ldesc = "Открытая палуба, мокрая от тумана. Туман такой густой, что не видно даже шлюпок. Где-то впереди, в белой мгле, тихо шуршит лёд. Трап ведёт вниз, в ресторан; наверх, к мостику, ведёт служебный трап за запертой дверью."
    down = restaurant
    up = bridgeStairDoor
;

fog: floatingItem
    floatingIn = [promenade, bridge]
    names = ['туман' 'тумана' 'туману' 'туман' 'туманом' 'тумане']
    ldesc = "Плотный, белый, неподвижный туман."
;

bridgeStairDoor: lockableDoorway
    location = promenade
    names = ['служебная дверь' 'служебной двери' 'служебной двери' 'служебную дверь' 'служебной дверью' 'служебной двери']
    gender = GENDER_FEMALE
    noun = 'трап'
    ldesc = "Железная дверь с надписью «Только для экипажа». Заперта."
;

/* ------------------------------------------------------------------ */
/* Deck 9: the bridge. */

liftHall9: liftLanding
    title = 'Площадка девятой палубы'
    names = ['площадка' 'площадки' 'площадке' 'площадку' 'площадкой' 'площадке']
    gender = GENDER_FEMALE
    deckNo = 9
    ldesc = {
        "Служебная площадка у лифтовой шахты. На север — ходовой мостик.";
        if (lift.deck = 9) " Кабина лифта стоит здесь, решётка открыта."; else " Шахта пуста.";
    }
    north = bridge
;

bridge: room
    title = 'Ходовой мостик'
    names = ['мостик' 'мостика' 'мостику' 'мостик' 'мостиком' 'мостике']
    ldesc = "Полутёмный ходовой мостик. Приборы мертвы, светятся только аварийные лампы. За стёклами — сплошной туман. На запад — штурманская, на юг — выход к лифту."
    south = liftHall9
    west = chartRoom
;

captain: Actor
    location = bridge
    names = ['капитан Громов' 'капитана Громова' 'капитану Громову' 'капитана Громова' 'капитаном Громовым' 'капитане Громове']
    altNames = [['Андрей Петрович' 'Андрея Петровича' 'Андрею Петровичу' 'Андрея Петровича' 'Андреем Петровичем' 'Андрее Петровиче']]
    noun = 'капитан' 'капитана' 'капитану' 'капитаном' 'капитане'
    chatMarker = 'DIALOG_WITH_CAPITAN'
    ldesc = "Капитан Андрей Петрович Громов, седой и очень спокойный. Слишком спокойный для человека, чьё судно несёт на льды."
    actorDesc = "У штурвала, заложив руки за спину, стоит капитан Громов.\n"
    chatIntro = "Капитан Громов оборачивается: «Пассажир? На мостике? Ну, говорите, только коротко»."
    giveKey = {
        if (storeKey.location = nil) {
            "Громов снимает с кольца тяжёлый ключ и протягивает вам: «От склада запчастей, нулевая палуба. Отнесите Соколовой, что ей нужно. И быстрее — до льда мили три».\n";
            storeKey.moveInto(parserGetMe());
            incscore(10, 'key');
        } else
            "«Ключ я вам уже отдал», — напоминает Громов.\n";
    }
    chatCode(n) = {
        switch (n) {
        case 30:
            greyCoat.heard := true;
            break;
        case 50:
            self.endChat;
            "Вы прощаетесь с капитаном.\n";
            break;
        case 51:
            self.endChat;
            "Вахтенный выводит вас с мостика.\n";
            parserGetMe().travelTo(liftHall9);
            break;
        case 60:
            self.endChat;
            self.giveKey;
            break;
        default:
            inherited.chatCode(n);
        }
    }
    askedAbout(actor, t) = {
        if (t = storeKey or t = store or t = valve or t = engineTopic or t = engineer)
            self.giveKey;
        else if (t = iceTopic or t = fog)
            "«Дрейфуем к ледовому полю. Без хода через час будем во льду», — ровно говорит капитан.\n";
        else if (t = greyCoat or t = strangerTopic) {
            greyCoat.heard := true;
            "«Проверяющий из пароходства? Никого я не ждал», — хмурится Громов.\n";
        } else
            "«Не до того сейчас», — отвечает капитан.\n";
    }
    toldAbout(actor, t) = { self.askedAbout(actor, t); }
;

wheel: decoration
    location = bridge
    names = ['штурвал' 'штурвала' 'штурвалу' 'штурвал' 'штурвалом' 'штурвале']
    noun = 'приборы' 'прибор'
;

chartRoom: room
    title = 'Штурманская'
    names = ['штурманская' 'штурманской' 'штурманской' 'штурманскую' 'штурманской' 'штурманской']
    gender = GENDER_FEMALE
    ldesc = "Тесная рубка со столом для карт. Над столом лампа в сетке. Выход на мостик — на востоке."
    east = bridge
    out = bridge
;

chartTable: fixeditem, surface
    location = chartRoom
    names = ['стол для карт' 'стола для карт' 'столу для карт' 'стол для карт' 'столом для карт' 'столе для карт']
    noun = 'карта' 'карту' 'карты'
    isListed = nil
    ldesc = "На карте карандашом отмечено место судна. В трёх милях к северу начинается штриховка ледового поля."
;

logbook: readable
    location = chartTable
    names = ['вахтенный журнал' 'вахтенного журнала' 'вахтенному журналу' 'вахтенный журнал' 'вахтенным журналом' 'вахтенном журнале']
    ldesc = "Толстый вахтенный журнал в клеёнчатой обложке."
    readdesc = "Последняя запись: «00:00. Остановка главного двигателя. Причина выясняется. Ст. механик Соколова В. А. в машинном отделении»."
;

/* ------------------------------------------------------------------ */
/* Deck 0: the engine room and the store. */

liftHall0: liftLanding
    title = 'Площадка нулевой палубы'
    names = ['площадка' 'площадки' 'площадке' 'площадку' 'площадкой' 'площадке']
    gender = GENDER_FEMALE
    deckNo = 0
    ldesc = {
        "Железная площадка у шахты лифта, освещённая одной красной лампой. Пахнет мазутом. На юг уходит тёмный коридор.";
        if (lift.deck = 0) " Кабина лифта стоит здесь."; else " Шахта пуста.";
    }
    south = corridor0
;

corridor0: darkroom
    title = 'Коридор нулевой палубы'
    names = ['коридор' 'коридора' 'коридору' 'коридор' 'коридором' 'коридоре']
    ldesc = "Узкий железный коридор. Под ногами решётчатый настил, по стенам бегут трубы. На востоке железная дверь с табличкой «Склад запчастей», на юге — проход в машинное отделение, на севере — лифт."
    north = liftHall0
    east = storeDoor
    south = engineRoom
;

pipes: decoration
    location = corridor0
    names = ['трубы' 'труб' 'трубам' 'трубы' 'трубами' 'трубах']
    gender = GENDER_PLURAL
    noun = 'труба'
;

storeDoor: lockableDoorway
    location = corridor0
    names = ['железная дверь' 'железной двери' 'железной двери' 'железную дверь' 'железной дверью' 'железной двери']
    gender = GENDER_FEMALE
    adjective = 'склада'
    ldesc = { "Железная дверь склада запчастей. "; if (self.isOpen) "Она открыта.\n"; else if (self.isLocked) "Она заперта.\n"; else "Она закрыта.\n"; }
    keyList = [storeKey]
    destination = store
    otherSide = storeDoorIn
    doUnlockWith(actor, io) = {
        inherited.doUnlockWith(actor, io);
        if (not self.isLocked)
            incscore(5, 'door');
    }
    doOpenWith(actor, io) = {
        inherited.doOpenWith(actor, io);
        if (not self.isLocked)
            incscore(5, 'door');
    }
;

store: darkroom
    title = 'Склад запчастей'
    names = ['склад' 'склада' 'складу' 'склад' 'складом' 'складе']
    ldesc = "Тесный склад, заставленный стеллажами. Пахнет машинным маслом. Выход — на западе."
    west = storeDoorIn
    out = storeDoorIn
;

storeDoorIn: lockableDoorway
    location = store
    names = ['железная дверь' 'железной двери' 'железной двери' 'железную дверь' 'железной дверью' 'железной двери']
    gender = GENDER_FEMALE
    ldesc = "Железная дверь склада."
    keyList = [storeKey]
    destination = corridor0
    otherSide = storeDoor
;

shelf: fixeditem, surface
    location = store
    names = ['стеллаж' 'стеллажа' 'стеллажу' 'стеллаж' 'стеллажом' 'стеллаже']
    noun = 'стеллажи' 'полка' 'полку' 'полки' 'полке'
    isListed = true
    ldesc = "Железный стеллаж с ящиками и коробками. Почти все полки подписаны."
;

partsBox: openable
    location = shelf
    names = ['деревянный ящик' 'деревянного ящика' 'деревянному ящику' 'деревянный ящик' 'деревянным ящиком' 'деревянном ящике']
    noun = 'надпись'
    isTakeable = nil
    ldesc = { "Деревянный ящик с надписью «Топливная аппаратура. ЗИП». "; if (self.isOpen) "Крышка открыта.\n"; else "Крышка закрыта.\n"; }
    verDoTake(actor) = { "Ящик слишком тяжёлый.\n"; }
;

valve: item
    location = partsBox
    names = ['запасной клапан' 'запасного клапана' 'запасному клапану' 'запасной клапан' 'запасным клапаном' 'запасном клапане']
    ldesc = "Новенький клапан топливного насоса в промасленной бумаге."
    doTake(actor) = {
        inherited.doTake(actor);
        incscore(5, 'valve');
    }
;

greyCoat: item
    location = store
    names = ['серый плащ' 'серого плаща' 'серому плащу' 'серый плащ' 'серым плащом' 'сером плаще']
    seen = nil
    heard = nil
    ldesc = {
        "Длинный серый плащ, брошенный за стеллаж. Карманы пусты, но на подоле свежие пятна мазута. Похоже, его хозяин спешил избавиться от приметной одежды.\n";
        if (not self.seen) {
            self.seen := true;
            incscore(5, 'coat');
        }
    }
;

engineRoom: room
    title = 'Машинное отделение'
    names = ['машинное отделение' 'машинного отделения' 'машинному отделению' 'машинное отделение' 'машинным отделением' 'машинном отделении']
    gender = GENDER_NEUTER
    noun = 'машинное'
    ldesc = "Огромный зал с остывшей машиной. Аварийные лампы бросают красные блики на поручни и манометры. У топливного насоса зияет пустое гнездо. Выход — на север."
    north = corridor0
    out = corridor0
;

engine: decoration
    location = engineRoom
    names = ['машина' 'машины' 'машине' 'машину' 'машиной' 'машине']
    gender = GENDER_FEMALE
    noun = 'двигатель' 'насос' 'гнездо'
    ldesc = "Главный двигатель молчит. В топливном насосе не хватает клапана: его аккуратно сняли, гнездо пустое."
;

engineer: Actor
    location = engineRoom
    names = ['Вера Андреевна' 'Веры Андреевны' 'Вере Андреевне' 'Веру Андреевну' 'Верой Андреевной' 'Вере Андреевне']
    altNames = [['Соколова' 'Соколовой' 'Соколовой' 'Соколову' 'Соколовой' 'Соколовой']
                ['механик' 'механика' 'механику' 'механика' 'механиком' 'механике']]
    gender = GENDER_FEMALE
    noun = 'стармех'
    chatMarker = 'DIALOG_WITH_ENGENEER'
    ldesc = "Старший механик Вера Андреевна Соколова, в промасленном комбинезоне, с фонарём на лбу."
    actorDesc = "У насоса, склонившись над манометром, работает старший механик Соколова.\n"
    chatIntro = "Соколова выпрямляется: «Вы кто? Пассажирам здесь нельзя. Хотя... лишние руки не помешают»."
    chatCode(n) = {
        switch (n) {
        case 50:
            self.endChat;
            "Вы прощаетесь с Верой Андреевной.\n";
            break;
        case 51:
            self.endChat;
            "Соколова отворачивается к манометру.\n";
            break;
        case 60:
            self.endChat;
            "Соколова кивает: «Ключ от склада у капитана. Жду вас с клапаном».\n";
            break;
        case 70:
            self.endChat;
            if (valve.isCarriedBy(parserGetMe()))
                self.fixEngine;
            else if (storeKey.isCarriedBy(parserGetMe()))
                "«Ключ — это хорошо. Теперь откройте склад и найдите запасной клапан: деревянный ящик на стеллаже», — говорит Соколова.\n";
            else
                "«Так где же он?» — Соколова разводит руками.\n";
            break;
        default:
            inherited.chatCode(n);
        }
    }
    fixEngine = {
        valve.moveInto(nil);
        "Вера Андреевна выхватывает у вас клапан, за две минуты ставит его в гнездо и кричит в переговорную трубу: «Мостик! Машина готова!» Где-то наверху звякает телеграф. Машина вздрагивает, кашляет и ровно, мощно гудит. Палуба оживает под ногами, судно медленно разворачивается прочь от льдов.\n";
        incscore(10, 'engine');
        "\b«Северное сияние» идёт на Диксон. Утром в кают-компании капитан Громов благодарит вас при всех, а Степан Ильич говорит, что теперь будет возить вас на любую палубу без всякого талона.\n";
        endGame(true);
    }
    receiveGift(actor, obj) = {
        if (obj = valve)
            self.fixEngine;
        else if (obj = storeKey)
            "«Ключ оставьте себе. Мне нужен клапан со склада», — говорит Соколова.\n";
        else
            inherited.receiveGift(actor, obj);
    }
    seeShown(actor, obj) = { self.receiveGift(actor, obj); }
    askedAbout(actor, t) = {
        if (t = engine or t = engineTopic or t = valve)
            "«Кто-то снял клапан топливного насоса. Чисто снял, со знанием дела. Запасной лежит на складе, а ключ от склада у капитана».\n";
        else if (t = greyCoat or t = strangerTopic)
            "«Человек в сером плаще? Сюда он не заходил. А вот дверь склада я слышала около полуночи», — задумывается Соколова.\n";
        else
            "«Не сейчас», — отмахивается Соколова.\n";
    }
    toldAbout(actor, t) = { self.askedAbout(actor, t); }
;

storeKey: keyItem
    names = ['складской ключ' 'складского ключа' 'складскому ключу' 'складской ключ' 'складским ключом' 'складском ключе']
    ldesc = "Тяжёлый ключ с биркой «Склад ЗИП»."
;

/* Topics that are not objects of the world. */
engineTopic: topic
    names = ['поломка' 'поломки' 'поломке' 'поломку' 'поломкой' 'поломке']
    noun = 'авария' 'аварию' 'аварии' 'низ' 'диверсия' 'диверсию' 'диверсии'
;
iceTopic: topic
    names = ['лёд' 'льда' 'льду' 'лёд' 'льдом' 'льде']
    noun = 'льды' 'льдах' 'льдов'
;
strangerTopic: topic
    names = ['человек' 'человека' 'человеку' 'человека' 'человеком' 'человеке']
    noun = 'проверяющий' 'проверяющего' 'проверяющем' 'незнакомец' 'незнакомце'
;

/* ------------------------------------------------------------------ */
/* Start. */

init: function
{
    global.maxscore := 60;
    "\bСЕВЕРНОЕ СИЯНИЕ\nНочная история в тумане. Демонстрационная игра Quillon.\n";
    "Наберите ПОМОЩЬ, если не знаете, что делать.\b";
    "Вы просыпаетесь от тишины. Лайнер «Северное сияние», который третьи сутки гудел машиной у вас под ногами, молчит. Часы показывают начало первого ночи.\n";
    Me.moveInto(cabin312);
    startGame();
}
