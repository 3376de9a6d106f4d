/* core.t: the language-neutral half of the adventure library.
 *
 * World model (things, rooms, containers, doors, light), scope and reach,
 * movement, the default behaviour of every verb, score and the end of the
 * game. It never prints a word itself: every text goes through the
 * `libMsg` object of the language file (lang_ru.t or lang_en.t), which
 * also defines the verb objects with their vocabulary, the parser hooks
 * and the special words. Games include stdlib.t, not this file. */

#pragma C-

#define GENDER_MALE 1
#define GENDER_FEMALE 2
#define GENDER_NEUTER 3
#define GENDER_PLURAL 4

/* Directions, in the order the language files list their verbs. */
#define DIR_COUNT 12

/* ------------------------------------------------------------------ */
/* Game-wide state. */

global: object
    score = 0
    maxscore = 100
    turnsofar = 0
    verbose = nil          // full room descriptions on every visit
    dialogActor = nil      // the character a chatbot conversation runs with
    gameOver = nil
    awarded = []           // keys of points already given, so none is given twice
;

/* Award points once per key; the key is any value the game picks. */
incscore: function(amount, key)
{
    if (key <> nil) {
        if (find(global.awarded, key) <> nil)
            return;
        global.awarded += [key];
    }
    global.score += amount;
    setscore(global.score, global.turnsofar);
    libMsg.scoreRaised(amount);
}

turnDaemon: function(parm)
{
    global.turnsofar++;
    setscore(global.score, global.turnsofar);
}

/* Called by the game's init once the player is placed. */
startGame: function
{
    setdaemon(turnDaemon, nil);
    setscore(global.score, 0);
    parserGetMe().location.lookAround(true);
    parserGetMe().location.isVisited := true;
}

/* The ending: final words and score, then the usual choices. */
endGame: function(won)
{
    local answer;
    global.gameOver := true;
    libMsg.gameEnded(won);
    libMsg.showScore;
    for (;;) {
        libMsg.endOptions;
        answer := libLower(input());
        if (find(libMsg.restartWords, answer) <> nil) {
            libMsg.restarting;
            restart();
        } else if (find(libMsg.restoreWords, answer) <> nil) {
            if (libRestore())
                abort;
        } else if (find(libMsg.undoWords, answer) <> nil) {
            if (undo()) {
                global.gameOver := nil;
                libMsg.undone;
                parserGetMe().location.lookAround(true);
                abort;
            }
            libMsg.cantUndo;
        } else if (find(libMsg.quitWords, answer) <> nil) {
            libMsg.goodbye;
            quit();
            abort;
        }
    }
}

libRestore: function
{
    local name := askfile(libMsg.restorePrompt, 1, 1);
    local result;
    if (name = nil) {
        libMsg.cancelled;
        return nil;
    }
    result := restore(name);
    if (result = 0) {
        libMsg.restored;
        global.gameOver := nil;
        parserGetMe().location.lookAround(true);
        return true;
    }
    /* The run-time says why: the player can then pick another file. */
    if (result = 1)
        libMsg.restoreMissing;
    else if (result = 2)
        libMsg.restoreNotSaved;
    else if (result = 3)
        libMsg.restoreOtherVersion;
    else if (result = 4)
        libMsg.restoreOtherGame;
    else if (result = 5)
        libMsg.restoreDamaged;
    else
        libMsg.restoreFailed;
    return nil;
}

/* lower() with the letter yo folded too, so both spellings match. */
libLower: function(s)
{
    local i;
    if (s = nil)
        return '';
    s := lower(s);
    i := find(s, 'ё');
    while (i <> nil) {
        s := substr(s, 1, i - 1) + 'е' + substr(s, i + length('ё'), length(s));
        i := find(s, 'ё');
    }
    return s;
}

/* Capitalise the first letter of a string value; the formatter's \^ only
   knows Latin letters, so Cyrillic ones are handled here. */
libCap: function(s)
{
    if (s = nil or length(s) = 0)
        return s;
    return upper(substr(s, 1, 1)) + substr(s, 2, length(s));
}

/* Split a text at blanks into words; punctuation . , ; ! ? becomes its own
   word so that commands separated by them stay apart. */
libSplit: function(s)
{
    local words := [], cur := '', i, c, n := length(s);
    for (i := 1; i <= n; i++) {
        c := substr(s, i, 1);
        if (c = ' ' or c = '\t') {
            if (cur <> '') { words += [cur]; cur := ''; }
        } else if (c = '.' or c = ',' or c = ';' or c = '!' or c = '?') {
            if (cur <> '') { words += [cur]; cur := ''; }
            words += [c];
        } else
            cur += c;
    }
    if (cur <> '')
        words += [cur];
    return words;
}

libJoin: function(words)
{
    local s := '', i;
    for (i := 1; i <= length(words); i++) {
        if (i > 1 and words[i] <> '.' and words[i] <> ',' and words[i] <> ';'
            and words[i] <> '!' and words[i] <> '?')
            s += ' ';
        s += words[i];
    }
    return s;
}

/* ------------------------------------------------------------------ */
/* Scope, light and reach. */

/* Is the object inside the container, at any depth? */
isInside: function(obj, cont)
{
    local loc := obj.location;
    while (loc <> nil) {
        if (loc = cont)
            return true;
        loc := loc.location;
    }
    return nil;
}

/* The room the object is in at last (an object in a box in a room). */
topRoom: function(obj)
{
    local loc := obj;
    while (loc <> nil and not loc.isRoom)
        loc := loc.location;
    return loc;
}

/* Does something within `cont` give light (a lamp in an open box counts)? */
hasLight: function(cont)
{
    local l := cont.contents, i, o;
    for (i := 1; i <= length(l); i++) {
        o := l[i];
        if (o.isLightSource)
            return true;
        if (o.contentsVisible and hasLight(o))
            return true;
    }
    return nil;
}

/* Can the actor see the object, and (with reach) touch it? */
canSense: function(actor, obj, reach)
{
    local room, o, c;
    if (obj = nil)
        return nil;
    if (obj = actor)
        return true;
    room := actor.location;
    if (room = nil)
        return nil;
    if (obj = room)
        return true;
    if (obj.isFloating)
        return room.isLit(actor) and find(obj.floatingIn, room) <> nil;
    o := obj;
    for (;;) {
        c := o.location;
        if (c = nil)
            return nil;
        if (c = actor)
            return true;
        if (c = room)
            return room.isLit(actor) or obj.isLightSource;
        if (c.isRoom)
            return nil;
        if (reach) {
            if (not c.contentsReachable)
                return nil;
        } else if (not c.contentsVisible)
            return nil;
        o := c;
    }
}

/* Everything the actor can see: the room's and its own contents, and what
   open or transparent containers show. Used for "all" and defaults. */
scopeList: function(actor, reach)
{
    local result := [], room := actor.location;
    if (room = nil)
        return [];
    if (room.isLit(actor))
        result := addContents(result, room, reach);
    else
        result := addLitContents(result, room);
    result := addContents(result, actor, reach);
    return result;
}

addContents: function(result, cont, reach)
{
    local l := cont.contents, i, o;
    for (i := 1; i <= length(l); i++) {
        o := l[i];
        result += [o];
        if ((reach and o.contentsReachable) or (not reach and o.contentsVisible))
            result := addContents(result, o, reach);
    }
    return result;
}

addLitContents: function(result, cont)
{
    local l := cont.contents, i;
    for (i := 1; i <= length(l); i++)
        if (l[i].isLightSource)
            result += [l[i]];
    return result;
}

/* Print a list of objects by the given name property, joined as the
   language joins them ("a, b and c"). */
listObjects: function(l, prop)
{
    local i, n := length(l);
    for (i := 1; i <= n; i++) {
        l[i].(prop);
        if (i < n - 1)
            ", ";
        else if (i = n - 1)
            libMsg.listAnd;
    }
}

/* The objects of a contents list worth naming in a description. */
listable: function(l)
{
    local r := [], i;
    for (i := 1; i <= length(l); i++)
        if (l[i].isListed)
            r += [l[i]];
    return r;
}

/* ------------------------------------------------------------------ */
/* Things. */

class thing: object
    gender = GENDER_MALE
    isListed = true          // named in the room description
    isTakeable = nil
    isFixed = nil
    isRoom = nil
    isActor = nil
    isFloating = nil
    isLightSource = nil
    isDoor = nil
    isSurface = nil
    isWorn = nil
    contentsVisible = nil    // its contents can be seen
    contentsReachable = nil  // its contents can be touched
    weight = 1

    isVisible(actor) = { return canSense(actor, self, nil); }
    isReachable(actor) = { return canSense(actor, self, true); }
    isCarriedBy(actor) = { return isInside(self, actor); }

    moveInto(dest) = {
        if (self.location <> nil)
            self.location.contents -= self;
        self.location := dest;
        if (dest <> nil)
            dest.contents += self;
    }

    ldesc = { libMsg.nothingSpecial(self); }

    /* What "look" adds for this object after the room text. */
    roomListing = nil

    /* Addressed as an actor: only characters obey. */
    roomCheck(v) = {
        if (parserGetMe() = self)
            return true;
        libMsg.cantTalkTo(self);
        return nil;
    }
    actorAction(v, d, p, i) = { libMsg.cantTalkTo(self); exit; }

    // Looking.
    verDoInspect(actor) = {}
    doInspect(actor) = {
        self.ldesc;
        self.showContents;
    }
    showContents = {
        local l;
        if (self.contentsVisible) {
            l := listable(self.contents);
            if (length(l) > 0)
                libMsg.contentsOf(self, l);
        }
    }
    verDoLookIn(actor) = { libMsg.nothingInside(self); }
    verDoLookUnder(actor) = {}
    doLookUnder(actor) = { libMsg.nothingUnder(self); }
    verDoSearch(actor) = {}
    doSearch(actor) = { self.doInspect(actor); }
    verDoRead(actor) = { libMsg.cantRead(self); }
    verDoListen(actor) = {}
    doListen(actor) = { libMsg.hearNothing(self); }
    verDoSmell(actor) = {}
    doSmell(actor) = { libMsg.smellNothing(self); }
    verDoTouch(actor) = {}
    doTouch(actor) = { libMsg.touchNothing(self); }

    // Taking and leaving.
    verDoTake(actor) = {
        if (self = actor)
            libMsg.cantTakeSelf;
        else if (self.location = actor)
            libMsg.alreadyHave(self);
        else if (self.isActor)
            libMsg.cantTakeActor(self);
        else if (not self.isTakeable)
            libMsg.cantTake(self);
        else if (isInside(actor, self))
            libMsg.cantTakeHolder(self);
    }
    doTake(actor) = {
        self.moveInto(actor);
        libMsg.taken(self);
    }
    verDoTakeFrom(actor, io) = {
        if (self.location = actor)
            libMsg.alreadyHave(self);
        else if (not isInside(self, io))
            libMsg.notInside(self, io);
        else
            self.verDoTake(actor);
    }
    verIoTakeFrom(actor) = {}
    ioTakeFrom(actor, dobj) = { dobj.doTake(actor); }

    verDoDrop(actor) = {
        if (not self.isCarriedBy(actor))
            libMsg.notCarrying(self);
    }
    doDrop(actor) = {
        if (self.isWorn)
            self.isWorn := nil;
        self.moveInto(actor.location);
        libMsg.dropped(self);
    }

    /* A command that needs the object in hand takes it first. */
    takeFirst(actor) = {
        if (self.location <> actor) {
            libMsg.implicitTake(self);
            self.moveInto(actor);
        }
    }
    verPut(actor, io) = {
        if (io = self)
            libMsg.cantPutInSelf(self);
        else if (isInside(io, self))
            libMsg.cantPutInSelf(self);
        else if (self.location = io)
            libMsg.alreadyIn(self, io);
        else if (not self.isCarriedBy(actor) and not self.isTakeable)
            libMsg.cantTake(self);
    }
    verDoPutIn(actor, io) = { self.verPut(actor, io); }
    verIoPutIn(actor) = { libMsg.cantPutIn(self); }
    verDoPutOn(actor, io) = { self.verPut(actor, io); }
    verIoPutOn(actor) = { libMsg.cantPutOn(self); }

    // Opening and locking.
    verDoOpen(actor) = { libMsg.cantOpen(self); }
    verDoClose(actor) = { libMsg.cantClose(self); }
    verDoLock(actor) = { libMsg.cantLock(self); }
    verDoUnlock(actor) = { libMsg.cantUnlock(self); }
    verDoLockWith(actor, io) = { libMsg.cantLock(self); }
    verDoUnlockWith(actor, io) = { libMsg.cantUnlock(self); }
    verDoOpenWith(actor, io) = { libMsg.cantOpen(self); }
    verIoLockWith(actor) = { libMsg.notAKey(self); }
    verIoUnlockWith(actor) = { libMsg.notAKey(self); }
    verIoOpenWith(actor) = { libMsg.notAKey(self); }

    // Using.
    verDoWear(actor) = { libMsg.cantWear(self); }
    verDoUnwear(actor) = { libMsg.notWearing(self); }
    verDoEat(actor) = { libMsg.cantEat(self); }
    verDoDrink(actor) = { libMsg.cantDrink(self); }
    verDoTurnOn(actor) = { libMsg.cantSwitch(self); }
    verDoTurnOff(actor) = { libMsg.cantSwitch(self); }
    verDoPush(actor) = {}
    doPush(actor) = { libMsg.nothingHappens; }
    verDoPull(actor) = {}
    doPull(actor) = { libMsg.nothingHappens; }
    verDoMove(actor) = {
        if (self.isFixed)
            libMsg.cantMove(self);
    }
    doMove(actor) = { libMsg.nothingHappens; }
    verDoAttack(actor) = {}
    doAttack(actor) = { libMsg.violence(self); }
    verDoEnter(actor) = { libMsg.cantEnter(self); }
    verDoBoard(actor) = { libMsg.cantEnter(self); }

    // Giving and showing.
    verDoGiveTo(actor, io) = {
        if (not self.isCarriedBy(actor))
            libMsg.notCarrying(self);
        else if (io = actor)
            libMsg.giveSelf;
    }
    verIoGiveTo(actor) = {
        if (not self.isActor)
            libMsg.cantGiveTo(self);
    }
    ioGiveTo(actor, dobj) = { self.receiveGift(actor, dobj); }
    verDoShowTo(actor, io) = {
        if (not self.isVisible(actor))
            libMsg.notCarrying(self);
    }
    verIoShowTo(actor) = {
        if (not self.isActor)
            libMsg.cantGiveTo(self);
    }
    ioShowTo(actor, dobj) = { self.seeShown(actor, dobj); }

    // Talking: the character is the direct object, the topic the indirect.
    verDoAskAbout(actor, io) = { libMsg.cantTalkTo(self); }
    verDoTellAbout(actor, io) = { libMsg.cantTalkTo(self); }
    verDoTalkTo(actor) = { libMsg.cantTalkTo(self); }
    verIoAskAbout(actor) = {}
    verIoTellAbout(actor) = {}
    ioAskAbout(actor, dobj) = { dobj.askedAbout(actor, self); }
    ioTellAbout(actor, dobj) = { dobj.toldAbout(actor, self); }
;

/* Things that can be picked up. */
class item: thing
    isTakeable = true
;

/* Things bolted down; usually named in the room's own text. */
class fixeditem: thing
    isFixed = true
    isTakeable = nil
    isListed = nil
    verDoTake(actor) = { libMsg.cantTakeFixed(self); }
;

/* Scenery mentioned only in passing. */
class decoration: fixeditem
    ldesc = { libMsg.unimportant(self); }
;

/* Topics of conversation: reachable from anywhere for ask and tell. */
class topic: thing
    isListed = nil
;

/* Something that is in several rooms at once (fog, the sea). */
class floatingItem: fixeditem
    isFloating = true
    floatingIn = []
;

/* ------------------------------------------------------------------ */
/* Containers and surfaces. */

class container: item
    isOpenable = nil
    isOpen = true
    isTransparent = nil
    contentsVisible = { return self.isOpen or self.isTransparent; }
    contentsReachable = { return self.isOpen; }
    verDoLookIn(actor) = {
        if (not self.contentsVisible)
            libMsg.isClosedMsg(self);
    }
    doLookIn(actor) = {
        local l := listable(self.contents);
        if (length(l) = 0)
            libMsg.isEmpty(self);
        else
            libMsg.contentsOf(self, l);
    }
    doSearch(actor) = { self.doLookIn(actor); }
    verIoPutIn(actor) = {
        if (not self.isOpen)
            libMsg.isClosedMsg(self);
    }
    ioPutIn(actor, dobj) = {
        dobj.takeFirst(actor);
        dobj.moveInto(self);
        libMsg.putIn(dobj, self);
    }
;

class openable: container
    isOpenable = true
    isOpen = nil
    verDoOpen(actor) = {
        if (self.isOpen)
            libMsg.alreadyOpen(self);
        else if (self.isLocked)
            libMsg.isLockedMsg(self);
    }
    doOpen(actor) = {
        self.isOpen := true;
        if (self.contentsVisible and length(listable(self.contents)) > 0)
            libMsg.openedShowing(self, listable(self.contents));
        else
            libMsg.opened(self);
    }
    verDoClose(actor) = {
        if (not self.isOpen)
            libMsg.alreadyClosed(self);
    }
    doClose(actor) = {
        self.isOpen := nil;
        libMsg.closed(self);
    }
    isLocked = nil
;

/* Mixed into openables and doors: a lock opened by one of its keys. */
class lockableMixin: object
    isLocked = true
    keyList = []
    isMyKey(k) = { return find(self.keyList, k) <> nil; }
    verDoLock(actor) = {
        if (self.isLocked)
            libMsg.alreadyLocked(self);
        else
            libMsg.needKey(self);
    }
    verDoUnlock(actor) = {
        if (not self.isLocked)
            libMsg.notLocked(self);
        else
            libMsg.needKey(self);
    }
    verDoLockWith(actor, io) = {
        if (self.isLocked)
            libMsg.alreadyLocked(self);
        else if (self.isOpen)
            libMsg.closeFirst(self);
    }
    verDoUnlockWith(actor, io) = {
        if (not self.isLocked)
            libMsg.notLocked(self);
    }
    verDoOpenWith(actor, io) = {
        if (self.isOpen)
            libMsg.alreadyOpen(self);
    }
    doLockWith(actor, io) = {
        if (not self.isMyKey(io)) {
            libMsg.wrongKey(io, self);
            return;
        }
        self.setLocked(true);
        libMsg.locked(self, io);
    }
    doUnlockWith(actor, io) = {
        if (not self.isMyKey(io)) {
            libMsg.wrongKey(io, self);
            return;
        }
        self.setLocked(nil);
        libMsg.unlocked(self, io);
    }
    /* "open the door with the key": unlock if need be, then open. */
    doOpenWith(actor, io) = {
        if (self.isLocked) {
            if (not self.isMyKey(io)) {
                libMsg.wrongKey(io, self);
                return;
            }
            self.setLocked(nil);
            libMsg.unlocked(self, io);
        }
        self.doOpen(actor);
    }
    setLocked(v) = { self.isLocked := v; }
;

class lockable: lockableMixin, openable
;

class surface: item
    isSurface = true
    contentsVisible = true
    contentsReachable = true
    verIoPutOn(actor) = {}
    ioPutOn(actor, dobj) = {
        dobj.takeFirst(actor);
        dobj.moveInto(self);
        libMsg.putOn(dobj, self);
    }
    doSearch(actor) = { self.doInspect(actor); }
;

/* ------------------------------------------------------------------ */
/* Keys, doors, readables, clothing, food, light. */

class keyItem: item
    verIoLockWith(actor) = {}
    verIoUnlockWith(actor) = {}
    verIoOpenWith(actor) = {}
    ioLockWith(actor, dobj) = { self.takeFirst(actor); dobj.doLockWith(actor, self); }
    ioUnlockWith(actor, dobj) = { self.takeFirst(actor); dobj.doUnlockWith(actor, self); }
    ioOpenWith(actor, dobj) = { self.takeFirst(actor); dobj.doOpenWith(actor, self); }
;

/* A door between two rooms is two objects, one on each side, tied by
   `otherSide`; opening or locking one changes both. */
class doorway: fixeditem
    isDoor = true
    isOpenable = true
    isOpen = nil
    isLocked = nil
    isListed = nil
    destination = nil
    otherSide = nil
    verDoOpen(actor) = {
        if (self.isOpen)
            libMsg.alreadyOpen(self);
        else if (self.isLocked)
            libMsg.isLockedMsg(self);
    }
    doOpen(actor) = {
        self.setOpen(true);
        libMsg.opened(self);
    }
    verDoClose(actor) = {
        if (not self.isOpen)
            libMsg.alreadyClosed(self);
    }
    doClose(actor) = {
        self.setOpen(nil);
        libMsg.closed(self);
    }
    setOpen(v) = {
        self.isOpen := v;
        if (self.otherSide <> nil)
            self.otherSide.isOpen := v;
    }
    setLocked(v) = {
        self.isLocked := v;
        if (self.otherSide <> nil)
            self.otherSide.isLocked := v;
    }
    verDoEnter(actor) = {}
    doEnter(actor) = { actor.travelTo(self); }
    /* Walking into the door: open it on the way when it is not locked. */
    passThrough(actor) = {
        if (not self.isOpen) {
            if (self.isLocked) {
                libMsg.isLockedMsg(self);
                return nil;
            }
            self.setOpen(true);
            libMsg.openFirst(self);
        }
        return self.destination;
    }
;

class lockableDoorway: lockableMixin, doorway
    isLocked = true
;

class readable: item
    readdesc = { self.ldesc; }
    verDoRead(actor) = {}
    doRead(actor) = { self.readdesc; }
;

class clothingItem: item
    /* "снять пиджак" reaches take: taking off what one wears. */
    verDoTake(actor) = {
        if (not (self.isWorn and self.location = actor))
            inherited.verDoTake(actor);
    }
    doTake(actor) = {
        if (self.isWorn and self.location = actor)
            self.doUnwear(actor);
        else
            inherited.doTake(actor);
    }
    verDoWear(actor) = {
        if (self.isWorn and self.location = actor)
            libMsg.alreadyWearing(self);
    }
    doWear(actor) = {
        self.takeFirst(actor);
        self.isWorn := true;
        libMsg.nowWearing(self);
    }
    verDoUnwear(actor) = {
        if (not (self.isWorn and self.location = actor))
            libMsg.notWearing(self);
    }
    doUnwear(actor) = {
        self.isWorn := nil;
        libMsg.notWearingNow(self);
    }
    verDoDrop(actor) = {
        if (not self.isCarriedBy(actor))
            libMsg.notCarrying(self);
    }
;

class foodItem: item
    verDoEat(actor) = {}
    doEat(actor) = {
        self.takeFirst(actor);
        self.moveInto(nil);
        self.eatDesc;
    }
    eatDesc = { libMsg.eaten(self); }
;

class drinkItem: item
    verDoDrink(actor) = {}
    doDrink(actor) = {
        self.moveInto(nil);
        self.drinkDesc;
    }
    drinkDesc = { libMsg.drunk(self); }
;

/* Lamps, torches: light while switched on. */
class lightSource: item
    isOn = nil
    isLightSource = { return self.isOn; }
    verDoTurnOn(actor) = {
        if (self.isOn)
            libMsg.alreadyOn(self);
    }
    doTurnOn(actor) = {
        local wasDark := not actor.location.isLit(actor);
        self.isOn := true;
        libMsg.turnedOn(self);
        if (wasDark)
            actor.location.lookAround(true);
    }
    verDoTurnOff(actor) = {
        if (not self.isOn)
            libMsg.alreadyOff(self);
    }
    doTurnOff(actor) = {
        self.isOn := nil;
        libMsg.turnedOff(self);
        if (not actor.location.isLit(actor))
            libMsg.nowDark;
    }
;

class switchItem: fixeditem
    isOn = nil
    verDoTurnOn(actor) = {
        if (self.isOn)
            libMsg.alreadyOn(self);
    }
    doTurnOn(actor) = {
        self.isOn := true;
        libMsg.turnedOn(self);
    }
    verDoTurnOff(actor) = {
        if (not self.isOn)
            libMsg.alreadyOff(self);
    }
    doTurnOff(actor) = {
        self.isOn := nil;
        libMsg.turnedOff(self);
    }
;

/* ------------------------------------------------------------------ */
/* Actors. */

class Actor: thing
    isActor = true
    isListed = nil          // characters describe themselves (actorDesc)
    isHim = { return self.gender = GENDER_MALE; }
    isHer = { return self.gender = GENDER_FEMALE; }
    contentsVisible = true
    contentsReachable = nil
    validActor = { return self.isReachable(parserGetMe()); }
    preferredActor = true
    chatMarker = nil        // the word that hands the talk to a chatbot

    actorDesc = { libMsg.actorHere(self); }
    roomCheck(v) = { return true; }
    actorAction(v, d, p, i) = {
        if (self <> parserGetMe()) {
            libMsg.actorRefuses(self);
            exit;
        }
    }

    travelTo(dest) = {
        if (dest = nil)
            return;
        if (dest.isDoor) {
            dest := dest.passThrough(self);
            if (dest = nil)
                return;
        }
        if (not dest.isRoom)
            return;
        if (self = parserGetMe()) {
            if (not self.location.leaveRoom(self))
                return;
            self.moveInto(dest);
            dest.enterRoom(self);
        } else
            self.moveInto(dest);
    }

    verDoTalkTo(actor) = {}
    doTalkTo(actor) = {
        if (self.chatMarker <> nil)
            self.startChat(actor);
        else
            libMsg.noReply(self);
    }
    startChat(actor) = {
        global.dialogActor := self;
        self.chatIntro;
        "\n";
        say(self.chatMarker);
        "\n";
    }
    chatIntro = {}
    /* A code the chatbot sends back: "СПЕЦКОД" and two digits. */
    chatCode(n) = {
        if (n >= 50)
            self.endChat;
    }
    endChat = {
        if (global.dialogActor = self)
            global.dialogActor := nil;
    }

    verDoAskAbout(actor, io) = {}
    verDoTellAbout(actor, io) = {}
    askedAbout(actor, topic) = { libMsg.noIdea(self); }
    toldAbout(actor, topic) = { libMsg.notInterested(self); }
    receiveGift(actor, obj) = { libMsg.refusesGift(self, obj); }
    seeShown(actor, obj) = { libMsg.notImpressed(self, obj); }
    verDoAttack(actor) = { libMsg.violence(self); }
;

/* The player's own actor. */
class Player: Actor
    isListed = nil
    ldesc = { libMsg.selfDesc; }
    actorAction(v, d, p, i) = {}
;

/* ------------------------------------------------------------------ */
/* Rooms. */

class room: thing
    isRoom = true
    title = nil              // the heading of its description, if not its name
    isFixed = true
    lit = true
    isVisited = nil
    contentsVisible = true
    contentsReachable = true
    statusLine = {}
    isLit(actor) = {
        if (self.lit)
            return true;
        return hasLight(self) or hasLight(actor);
    }

    north = nil  south = nil  east = nil  west = nil
    ne = nil  nw = nil  se = nil  sw = nil
    up = nil  down = nil  in = nil  out = nil

    /* Where a direction leads; nil refuses (the direction's text). */
    noExit = { libMsg.noExit; return nil; }

    leaveRoom(actor) = { return true; }
    enterRoom(actor) = {
        self.lookAround(global.verbose or not self.isVisited);
        if (self.isLit(actor))
            self.isVisited := true;
        self.firstVisit;
    }
    firstVisit = {}

    lookAround(full) = {
        local actor := parserGetMe(), l, i;
        if (not self.isLit(actor)) {
            libMsg.darkDesc;
            l := addLitContents([], self);
            if (length(l) > 0)
                libMsg.seeHere(l);
            return;
        }
        libMsg.roomTitle(self);
        if (full) {
            self.ldesc;
            /* What is here starts on a line of its own. */
            "\n";
        }
        l := self.contents;
        for (i := 1; i <= length(l); i++)
            if (l[i].isActor and l[i] <> actor)
                l[i].actorDesc;
        l := listable(self.contents);
        if (length(l) > 0)
            libMsg.seeHere(l);
        /* What lies on tables and in open boxes, named or not. */
        l := self.contents;
        for (i := 1; i <= length(l); i++)
            if (l[i].contentsVisible and not l[i].isActor)
                l[i].showContents;
    }
    verDoInspect(actor) = {}
    doInspect(actor) = { self.lookAround(true); }
;

class darkroom: room
    lit = nil
;

/* ------------------------------------------------------------------ */
/* Verbs: the shared part. Language files give each verb its words,
   short name and templates. */

class deepverb: object
    validDo(actor, obj, seq) = { return obj.isReachable(actor); }
    validIo(actor, obj, seq) = { return obj.isReachable(actor); }
    cantReach(actor, dolist, iolist, prep) = {
        local l := (dolist <> nil ? dolist : iolist), i;
        for (i := 1; i <= length(l); i++)
            libMsg.cantReachObj(l[i]);
    }
    doDefault(actor, prep, io) = { return scopeList(actor, true); }
    ioDefault(actor, prep) = { return scopeList(actor, true); }
;

/* What "all" means for taking: loose things not yet carried. */
takeDefault: function(actor)
{
    local l := scopeList(actor, true), r := [], i;
    for (i := 1; i <= length(l); i++)
        if (l[i].isTakeable and l[i].isListed and not l[i].isCarriedBy(actor))
            r += [l[i]];
    return r;
}

/* What "all" means for dropping and putting: what the actor holds. */
carriedDefault: function(actor)
{
    local l := actor.contents, r := [], i;
    for (i := 1; i <= length(l); i++)
        if (not l[i].isWorn)
            r += [l[i]];
    return r;
}

/* Verbs whose objects need only be seen. */
class sightVerb: deepverb
    validDo(actor, obj, seq) = { return obj.isVisible(actor); }
;

/* Verbs about topics: any object with the words will do. */
class topicVerb: deepverb
    validIo(actor, obj, seq) = { return true; }
    ioDefault(actor, prep) = { return []; }
;

/* Verbs that only touch the game, not the world: no turn passes. */
class sysverb: deepverb
;

class travelVerb: deepverb
    dirProp = nil
    action(actor) = {
        local loc := actor.location, dest;
        /* No exit at all gets the room's refusal; an exit method that
           returns nil has printed its own reason. */
        if (proptype(loc, self.dirProp) = 5) {
            if (not loc.isLit(actor))
                libMsg.darkNoExit;
            else
                loc.noExit;
            return;
        }
        dest := loc.(self.dirProp);
        if (dest <> nil)
            actor.travelTo(dest);
    }
;

lookAction: function(actor)
{
    actor.location.lookAround(true);
}

inventoryAction: function(actor)
{
    local l := actor.contents, worn := [], carried := [], i;
    for (i := 1; i <= length(l); i++) {
        if (l[i].isWorn)
            worn += [l[i]];
        else
            carried += [l[i]];
    }
    if (length(carried) = 0 and length(worn) = 0) {
        libMsg.emptyHanded;
        return;
    }
    if (length(carried) > 0)
        libMsg.carrying(carried);
    if (length(worn) > 0)
        libMsg.wearing(worn);
}

saveAction: function
{
    local name := askfile(libMsg.savePrompt, 2, 1);
    if (name = nil)
        libMsg.cancelled;
    else if (save(name))
        libMsg.saveFailed;
    else
        libMsg.saved;
}

undoAction: function
{
    /* The first undo takes back this very command (its savepoint is the
       newest), the second the turn before it. */
    undo();
    if (undo()) {
        libMsg.undone;
        parserGetMe().location.lookAround(true);
    } else
        libMsg.cantUndo;
}

scriptAction: function
{
    local name := askfile(libMsg.scriptPrompt, 2, 2);
    if (name = nil)
        libMsg.cancelled;
    else {
        logging(name);
        libMsg.scriptOn;
    }
}

unscriptAction: function
{
    logging(nil);
    libMsg.scriptOff;
}

/* A code line from the chatbot ("СПЕЦКОД07"): hand the number to the
   character in conversation. Returns true when the line was such a code. */
chatCodeLine: function(line, codeWord)
{
    local n;
    if (find(line, codeWord) <> 1)
        return nil;
    n := cvtnum(substr(line, length(codeWord) + 1, 2));
    if (global.dialogActor <> nil)
        global.dialogActor.chatCode(n);
    return true;
}

/* Strings and numbers typed as objects. */
strObj: thing
    value = ''
    isListed = nil
    sdesc = "\"<<self.value>>\""
;
numObj: thing
    value = 0
    isListed = nil
    sdesc = { say(self.value); }
;
