/* world.t: the world model of "Просто": things, fixtures, containers,
 * lamps, rooms, dark rooms and the player, the score and the end of the
 * game. Default operator mode: := assigns and = compares. Inside methods
 * a property is named bare; self. is written only where it reads better.
 *
 * Contents lists are kept by moveInto: the run-time computes a list once
 * from the locations and then leaves it to the library. */

/* The score, the turns and the points already given (by key). */
prostoScore: object
    points = 0
    maxPoints = 50
    turns = 0
    awarded = []
;

/* "очко", "очка" or "очков" after a number. */
pointWord: function(n)
{
    local last := n % 10, tens := n % 100;
    if (tens >= 11 and tens <= 14) return 'очков';
    return last = 1 ? 'очко' : (last >= 2 and last <= 4) ? 'очка' : 'очков';
}

/* Awards n points once for each key. */
addScore: function(n, key)
{
    if (find(prostoScore.awarded, key) <> nil) return;
    prostoScore.awarded += key;
    prostoScore.points := prostoScore.points + n;
    "\n[Ваш счёт увеличился на <<n>> <<pointWord(n)>>.]\n";
}

showScore: function
{
    "Ваш счёт: <<prostoScore.points>> из <<prostoScore.maxPoints>>, ходов: <<prostoScore.turns>>.\n";
}

/* The turn counter, a daemon started by prostoStart. */
prostoTurn: function(parm)
{
    prostoScore.turns++;
}

/* Names of a list of objects: "спички, свеча и ключик". */
listNames: function(l)
{
    local i, n;
    for (i := 1, n := length(l); i <= n; i++) {
        if (i > 1) "<<i = n ? " и " : ", ">>";
        l[i].sdesc;
    }
}

/* The game's init calls this after its opening text. */
prostoStart: function
{
    setdaemon(prostoTurn, nil);
    Me.location.lookAround(true);
}

/* The winning end: the score, a farewell, and the game is over. */
prostoWin: function
{
    "\n*** Вы победили ***\n";
    showScore();
    "Спасибо за игру!\n";
    quit();
}

/* Whether a burning lamp lights room r: standing in it or carried there. */
litHere: function(r)
{
    local o := firstobj(lamp);
    while (o <> nil) {
        if (o.isOn and (o.location = r or (o.location = Me and Me.location = r)))
            return true;
        o := nextobj(o, lamp);
    }
    return nil;
}

class thing: object
    location = nil
    sdesc = "предмет"
    vdesc = (self.sdesc)        // the accusative; many names keep their form
    ldesc = "Ничего особенного."
    isFixed = nil
    isOpen = true               // what is in or on it can be reached
    listed = (!isFixed)         // named in the room's list of things
    isLamp = nil
    isOn = nil

    moveInto(obj) = {
        if (location <> nil) location.contents := location.contents - self;
        location := obj;
        if (obj <> nil) obj.contents := obj.contents + self;
    }

    /* What the player carries is always at hand; the rest only in a lit
     * room, and not behind a closed lid. */
    isReachable(actor) = {
        local loc := location;
        if (loc = nil) return nil;
        if (loc = actor) return true;
        if (loc = actor.location) return loc.isLit;
        if (!loc.isOpen) return nil;
        return loc.isReachable(actor);
    }
    isVisible(actor) = (isReachable(actor))

    verDoExamine(actor) = { }
    doExamine(actor) = { ldesc; "\n"; }
    verDoTake(actor) = {
        if (location = actor) "Это уже у вас.";
        else if (isFixed) fixedMsg;
    }
    fixedMsg = "Это не унести."
    doTake(actor) = { moveInto(actor); "Взято."; }
    verDoDrop(actor) = { if (location <> actor) "У вас этого нет."; }
    doDrop(actor) = { moveInto(actor.location); "Брошено."; }
    verDoOpen(actor) = "Это не открывается."
    verDoClose(actor) = "Это не закрывается."
    verDoRead(actor) = "Здесь нечего читать."
    verDoLight(actor) = "Это не зажечь."
    verDoExtinguish(actor) = "Это не горит."
    verDoOil(actor) = "Смазывать это незачем."
    verDoWind(actor) = "Это не заводится."
;

class fixture: thing
    isFixed = true
;

/* Opens and closes; what is inside shows when it opens. */
class container: thing
    isOpen = nil
    verDoOpen(actor) = { if (isOpen) "Уже открыто."; }
    doOpen(actor) = {
        isOpen := true;
        "Вы открываете <<vdesc>>";
        if (length(contents) > 0) {
            ". Внутри: ";
            listNames(contents);
        }
        ".";
    }
    verDoClose(actor) = { if (!isOpen) "Уже закрыто."; }
    doClose(actor) = { isOpen := nil; "Вы закрываете <<vdesc>>."; }
;

/* Burns when lit; lightTool, when set, must be in the player's hands. */
class lamp: thing
    isLamp = true
    lightTool = nil
    verDoLight(actor) = {
        if (isOn) "Уже горит.";
        else if (lightTool <> nil and lightTool.location <> actor) "Нечем зажечь.";
    }
    doLight(actor) = { isOn := true; "Вы зажигаете <<vdesc>>."; }
    verDoExtinguish(actor) = { if (!isOn) "Оно и так не горит."; }
    doExtinguish(actor) = { isOn := nil; "Вы гасите <<vdesc>>."; }
;

/* Exits are rooms, or expressions that print why not and give nil. */
class room: object
    sdesc = "Комната"
    ldesc = ""
    isLit = true
    isSeen = nil
    noExit = "Туда не пройти."
    north = (noExit)
    south = (noExit)
    east = (noExit)
    west = (noExit)
    up = (noExit)
    down = (noExit)
    darkDesc = "Здесь темно, ничего не видно."

    /* The heading, the description on the first visit (or always when
     * looking), and the things lying about. */
    lookAround(verbose) = {
        sdesc; "\n";
        if (!isLit) {
            darkDesc; "\n";
            return;
        }
        if (verbose or !isSeen) { ldesc; "\n"; }
        isSeen := true;
        listContents;
    }
    listContents = {
        local i, l := [];
        for (i := 1; i <= length(contents); i++)
            if (contents[i].listed) l += contents[i];
        if (length(l) > 0) {
            "Здесь есть: ";
            listNames(l);
            ".\n";
        }
    }
;

class darkroom: room
    isLit = (litHere(self))
;

class player: thing
    sdesc = "вы"
    vdesc = "себя"
    ldesc = "Вы выглядите как обычно."
    isFixed = true
    listed = nil
    fixedMsg = "Себя не унести."
    roomCheck(v) = true
    actorAction(v, d, p, i) = { }
    travelTo(r) = {
        if (r = nil) return;
        moveInto(r);
        r.lookAround(nil);
    }
;
