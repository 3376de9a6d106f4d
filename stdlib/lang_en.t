/* lang_en.t: the English half of the adventure library.
 *
 * Objects give `sdesc` ("brass key"), `noun` and `adjective` as usual;
 * `isPlural` or `gender = GENDER_PLURAL` makes the messages say "them"
 * and "are", and `isProperName` drops the article. */

#pragma C-

specialWords
    'of', 'and', 'then', 'all' = 'everything', 'both', 'but' = 'except',
    'one', 'ones', 'it', 'them', 'him', 'her', 'any' = 'either'
;

modify thing
    isProperName = nil
    isPlural = { return self.gender = GENDER_PLURAL; }
    thedesc = {
        if (not self.isProperName)
            "the ";
        self.sdesc;
    }
    adesc = {
        if (self.isProperName)
            ;
        else if (self.isPlural)
            "some ";
        else
            "a ";
        self.sdesc;
    }
    /* "The key is", "The boots are". */
    isDesc = { if (self.isPlural) "are"; else "is"; }
    itDesc = { if (self.isPlural) "them"; else if (self.isHim) "him"; else if (self.isHer) "her"; else "it"; }
    isHim = nil
    isHer = nil
;

The: function(o) { caps(); o.thedesc; }

Me: Player
    sdesc = "yourself"
    thedesc = "yourself"
    adesc = "yourself"
    isProperName = true
    noun = 'me' 'myself' 'self'
;

inPrep: object preposition = 'in' 'into' 'inside' sdesc = "in" ;
onPrep: object preposition = 'on' 'onto' 'upon' sdesc = "on" ;
outPrep: object preposition = 'out' 'from' sdesc = "from" ;
offPrep: object preposition = 'off' sdesc = "off" ;
withPrep: object preposition = 'with' 'using' sdesc = "with" ;
toPrep: object preposition = 'to' sdesc = "to" ;
aboutPrep: object preposition = 'about' sdesc = "about" ;
underPrep: object preposition = 'under' 'beneath' sdesc = "under" ;
atPrep: object preposition = 'at' sdesc = "at" ;

compoundWord 'out' 'of' 'outof';
outOfPrep: object preposition = 'outof' sdesc = "out of" ;

inspectVerb: sightVerb
    verb = 'examine' 'x' 'look at' 'l at' 'inspect' 'describe'
    sdesc = "examine"
    doAction = 'Inspect'
;
lookVerb: sysverb
    verb = 'look' 'l'
    sdesc = "look"
    action(actor) = { lookAction(actor); }
;
lookInVerb: sightVerb
    verb = 'look in' 'look inside' 'l in'
    sdesc = "look in"
    doAction = 'LookIn'
;
lookUnderVerb: sightVerb
    verb = 'look under' 'l under'
    sdesc = "look under"
    doAction = 'LookUnder'
;
searchVerb: deepverb
    verb = 'search'
    sdesc = "search"
    doAction = 'Search'
;
readVerb: sightVerb
    verb = 'read'
    sdesc = "read"
    doAction = 'Read'
;
listenVerb: deepverb
    verb = 'listen' 'listen to'
    sdesc = "listen to"
    doAction = 'Listen'
    action(actor) = { libMsg.hearNothingAround; }
;
smellVerb: deepverb
    verb = 'smell' 'sniff'
    sdesc = "smell"
    doAction = 'Smell'
    action(actor) = { libMsg.smellNothingAround; }
;
touchVerb: deepverb
    verb = 'touch' 'feel'
    sdesc = "touch"
    doAction = 'Touch'
;
inventoryVerb: sysverb
    verb = 'inventory' 'i' 'inv'
    sdesc = "take inventory"
    action(actor) = { inventoryAction(actor); }
;
takeVerb: deepverb
    verb = 'take' 'get' 'pick up' 'grab' 'remove'
    sdesc = "take"
    doAction = 'Take'
    ioAction(outPrep) = 'TakeFrom'
    ioAction(outOfPrep) = 'TakeFrom'
    ioAction(offPrep) = 'TakeFrom'
    ioAction(inPrep) = 'TakeFrom'
    ioAction(onPrep) = 'TakeFrom'
    doDefault(actor, prep, io) = { return takeDefault(actor); }
;
dropVerb: deepverb
    verb = 'drop' 'put down'
    sdesc = "drop"
    doAction = 'Drop'
    doDefault(actor, prep, io) = { return carriedDefault(actor); }
;
putVerb: deepverb
    verb = 'put' 'place' 'insert' 'set'
    sdesc = "put"
    ioAction(inPrep) = 'PutIn'
    ioAction(onPrep) = 'PutOn'
    doDefault(actor, prep, io) = { return carriedDefault(actor); }
;
openVerb: deepverb
    verb = 'open'
    sdesc = "open"
    doAction = 'Open'
    ioAction(withPrep) = 'OpenWith'
;
closeVerb: deepverb
    verb = 'close' 'shut'
    sdesc = "close"
    doAction = 'Close'
;
lockVerb: deepverb
    verb = 'lock'
    sdesc = "lock"
    doAction = 'Lock'
    ioAction(withPrep) = 'LockWith'
;
unlockVerb: deepverb
    verb = 'unlock'
    sdesc = "unlock"
    doAction = 'Unlock'
    ioAction(withPrep) = 'UnlockWith'
;
wearVerb: deepverb
    verb = 'wear' 'put on'
    sdesc = "wear"
    doAction = 'Wear'
;
unwearVerb: deepverb
    verb = 'take off' 'doff'
    sdesc = "take off"
    doAction = 'Unwear'
;
eatVerb: deepverb
    verb = 'eat'
    sdesc = "eat"
    doAction = 'Eat'
;
drinkVerb: deepverb
    verb = 'drink'
    sdesc = "drink"
    doAction = 'Drink'
;
turnOnVerb: deepverb
    verb = 'turn on' 'switch on' 'light'
    sdesc = "turn on"
    doAction = 'TurnOn'
;
turnOffVerb: deepverb
    verb = 'turn off' 'switch off' 'extinguish'
    sdesc = "turn off"
    doAction = 'TurnOff'
;
pushVerb: deepverb
    verb = 'push' 'press'
    sdesc = "push"
    doAction = 'Push'
;
pullVerb: deepverb
    verb = 'pull'
    sdesc = "pull"
    doAction = 'Pull'
;
moveVerb: deepverb
    verb = 'move' 'shift'
    sdesc = "move"
    doAction = 'Move'
;
attackVerb: deepverb
    verb = 'attack' 'hit' 'kick' 'break'
    sdesc = "attack"
    doAction = 'Attack'
    ioAction(withPrep) = 'AttackWith'
;
enterVerb: deepverb
    verb = 'enter' 'go in' 'go into' 'go through'
    sdesc = "enter"
    doAction = 'Enter'
;
giveVerb: deepverb
    verb = 'give' 'offer' 'hand'
    sdesc = "give"
    prepDefault = toPrep
    ioAction(toPrep) = 'GiveTo'
    doDefault(actor, prep, io) = { return carriedDefault(actor); }
    ioDefault(actor, prep) = { return actorsHere(actor); }
;
showVerb: deepverb
    verb = 'show'
    sdesc = "show"
    prepDefault = toPrep
    ioAction(toPrep) = 'ShowTo'
    doDefault(actor, prep, io) = { return carriedDefault(actor); }
    ioDefault(actor, prep) = { return actorsHere(actor); }
;
askVerb: topicVerb
    verb = 'ask'
    sdesc = "ask"
    prepDefault = aboutPrep
    ioAction(aboutPrep) = 'AskAbout'
    doDefault(actor, prep, io) = { return actorsHere(actor); }
;
tellVerb: topicVerb
    verb = 'tell'
    sdesc = "tell"
    prepDefault = aboutPrep
    ioAction(aboutPrep) = 'TellAbout'
    doDefault(actor, prep, io) = { return actorsHere(actor); }
;
talkVerb: deepverb
    verb = 'talk to' 'speak to' 'talk with' 'greet' 'hello'
    sdesc = "talk to"
    doAction = 'TalkTo'
    doDefault(actor, prep, io) = { return actorsHere(actor); }
;
waitVerb: deepverb
    verb = 'wait' 'z'
    sdesc = "wait"
    action(actor) = { libMsg.timePasses; }
;
sleepVerb: deepverb
    verb = 'sleep'
    sdesc = "sleep"
    action(actor) = { libMsg.noSleep; }
;
jumpVerb: deepverb
    verb = 'jump'
    sdesc = "jump"
    action(actor) = { libMsg.jumped; }
;
yellVerb: deepverb
    verb = 'yell' 'shout' 'scream'
    sdesc = "yell"
    action(actor) = { libMsg.yelled; }
;

northVerb: travelVerb verb = 'north' 'n' 'go north' sdesc = "go north" dirProp = &north ;
southVerb: travelVerb verb = 'south' 's' 'go south' sdesc = "go south" dirProp = &south ;
eastVerb: travelVerb verb = 'east' 'e' 'go east' sdesc = "go east" dirProp = &east ;
westVerb: travelVerb verb = 'west' 'w' 'go west' sdesc = "go west" dirProp = &west ;
neVerb: travelVerb verb = 'northeast' 'ne' 'go northeast' sdesc = "go northeast" dirProp = &ne ;
nwVerb: travelVerb verb = 'northwest' 'nw' 'go northwest' sdesc = "go northwest" dirProp = &nw ;
seVerb: travelVerb verb = 'southeast' 'se' 'go southeast' sdesc = "go southeast" dirProp = &se ;
swVerb: travelVerb verb = 'southwest' 'sw' 'go southwest' sdesc = "go southwest" dirProp = &sw ;
upVerb: travelVerb verb = 'up' 'u' 'go up' 'climb' sdesc = "go up" dirProp = &up ;
downVerb: travelVerb verb = 'down' 'd' 'go down' sdesc = "go down" dirProp = &down ;
inVerb: travelVerb verb = 'in' 'inside' sdesc = "go in" dirProp = &in ;
outVerb: travelVerb verb = 'out' 'outside' 'exit' 'leave' 'go out' sdesc = "go out" dirProp = &out ;

againVerb: sysverb
    verb = 'again' 'g'
    sdesc = "repeat"
;
oopsVerb: sysverb
    verb = 'oops' 'o'
    sdesc = "correct"
    action(actor) = { libMsg.nothingToFix; abort; }
;
undoVerb: sysverb
    verb = 'undo'
    sdesc = "undo"
    action(actor) = { undoAction(); abort; }
;
saveVerb: sysverb
    verb = 'save'
    sdesc = "save"
    action(actor) = { saveAction(); abort; }
;
restoreVerb: sysverb
    verb = 'restore' 'load'
    sdesc = "restore"
    action(actor) = { libRestore(); abort; }
;
restartVerb: sysverb
    verb = 'restart'
    sdesc = "restart"
    action(actor) = {
        libMsg.askRestart;
        if (yorn() = 1) {
            libMsg.restarting;
            restart();
        }
        libMsg.cancelled;
        abort;
    }
;
quitVerb: sysverb
    verb = 'quit' 'q'
    sdesc = "quit"
    action(actor) = {
        libMsg.showScore;
        libMsg.askQuit;
        if (yorn() = 1) {
            libMsg.goodbye;
            quit();
        }
        libMsg.cancelled;
        abort;
    }
;
scoreVerb: sysverb
    verb = 'score'
    sdesc = "score"
    action(actor) = { libMsg.showScore; abort; }
;
verboseVerb: sysverb
    verb = 'verbose'
    sdesc = "verbose"
    action(actor) = { global.verbose := true; libMsg.verboseOn; abort; }
;
briefVerb: sysverb
    verb = 'brief' 'terse'
    sdesc = "brief"
    action(actor) = { global.verbose := nil; libMsg.verboseOff; abort; }
;
scriptVerb: sysverb
    verb = 'script' 'transcript'
    sdesc = "script"
    action(actor) = { scriptAction(); abort; }
;
unscriptVerb: sysverb
    verb = 'unscript'
    sdesc = "unscript"
    action(actor) = { unscriptAction(); abort; }
;
endTalkVerb: sysverb
    verb = 'bye' 'goodbye'
    sdesc = "say goodbye"
    action(actor) = {
        if (global.dialogActor <> nil) {
            global.dialogActor.endChat;
            libMsg.talkEnded;
        } else
            libMsg.noTalkToEnd;
    }
;
helpVerb: sysverb
    verb = 'help' 'hint' 'hints'
    sdesc = "help"
    action(actor) = { libMsg.help; abort; }
;

actorsHere: function(actor)
{
    local l := scopeList(actor, nil), r := [], i;
    for (i := 1; i <= length(l); i++)
        if (l[i].isActor and l[i] <> actor)
            r += [l[i]];
    return r;
}

libMsg: object
    listAnd = " and "
    scoreRaised(n) = { "\n[Your score has just gone up by <<n>> point<<n = 1 ? '' : 's'>>.]\n"; }
    showScore = {
        "You have scored <<global.score>> out of a possible <<global.maxscore>>, in <<global.turnsofar>> turns.\n";
    }
    gameEnded(won) = {
        if (won)
            "\b*** You have won ***\b";
        else
            "\b*** The game is over ***\b";
    }
    endOptions = "\bYou may RESTART, RESTORE a saved game, UNDO the last move or QUIT.\n"
    restartWords = ['restart']
    restoreWords = ['restore' 'load']
    undoWords = ['undo']
    quitWords = ['quit' 'q']
    restarting = "Starting over.\b"
    goodbye = "Thank you for playing!\n"
    askRestart = "Do you really want to start over? (yes or no) > "
    askQuit = "Do you really want to quit? (yes or no) > "
    cancelled = "Cancelled.\n"
    undone = "The last move has been undone.\b"
    cantUndo = "There is nothing more to undo.\n"
    restorePrompt = 'File to restore the game from'
    savePrompt = 'File to save the game to'
    scriptPrompt = 'File for the transcript'
    saved = "Saved.\n"
    saveFailed = "The game could not be saved.\n"
    restored = "Restored.\b"
    restoreFailed = "The game could not be restored.\n"
    restoreMissing = "The game could not be restored: the file does not exist or cannot be read.\n"
    restoreNotSaved = "The game could not be restored: the file is not a saved game.\n"
    restoreOtherVersion = "The game could not be restored: it was saved by an incompatible version of the program.\n"
    restoreOtherGame = "The game could not be restored: it is a save of another game or another version of this game.\n"
    restoreDamaged = "The game could not be restored: the saved game is damaged.\n"
    scriptOn = "A transcript is being written. Type UNSCRIPT to stop it.\n"
    scriptOff = "The transcript has been stopped.\n"
    verboseOn = "Full descriptions of every place, every time.\n"
    verboseOff = "Short descriptions of places already seen.\n"
    help = "Type commands such as EXAMINE DESK, TAKE KEY, UNLOCK DOOR WITH KEY, PUT BOOK ON TABLE, ASK GUARD ABOUT TRAIN. Directions: N, S, E, W, NE, NW, SE, SW, UP, DOWN, IN, OUT. Also: LOOK, INVENTORY, WAIT, AGAIN, UNDO, SAVE, RESTORE, SCORE, SCRIPT, UNSCRIPT, QUIT.\n"

    nothingSpecial(o) = { "You see nothing special about "; o.thedesc; ".\n"; }
    unimportant(o) = { The(o); " <<o.isDesc>> not important.\n"; }
    nothingInside(o) = { "You can't look inside "; o.thedesc; ".\n"; }
    nothingUnder(o) = { "There is nothing under "; o.thedesc; ".\n"; }
    cantRead(o) = { "There is nothing to read on "; o.thedesc; ".\n"; }
    hearNothing(o) = { "You hear nothing unusual.\n"; }
    hearNothingAround = "You hear nothing unusual.\n"
    smellNothing(o) = { "You smell nothing unusual.\n"; }
    smellNothingAround = "You smell nothing unusual.\n"
    touchNothing(o) = { "It feels like "; o.adesc; ".\n"; }
    contentsOf(o, l) = {
        if (o.isSurface) "On "; else "In ";
        o.thedesc; " you see "; listObjects(l, &adesc); ".\n";
    }
    isEmpty(o) = { The(o); " <<o.isDesc>> empty.\n"; }
    seeHere(l) = { "You see "; listObjects(l, &adesc); " here.\n"; }
    roomTitle(r) = { "\b"; r.sdesc; "\n"; }
    darkDesc = "\bDarkness\nIt is pitch dark.\n"
    darkNoExit = "You can't find a way in that direction in the dark.\n"
    noExit = "You can't go that way.\n"
    nowDark = "It is now pitch dark.\n"
    emptyHanded = "You are empty-handed.\n"
    carrying(l) = { "You are carrying "; listObjects(l, &adesc); ".\n"; }
    wearing(l) = { "You are wearing "; listObjects(l, &adesc); ".\n"; }
    selfDesc = "You look the same as ever.\n"
    cantReachObj(o) = { "You can't reach "; o.thedesc; ".\n"; }

    cantTakeSelf = "You can't take yourself.\n"
    alreadyHave(o) = { "You already have "; o.thedesc; ".\n"; }
    cantTakeActor(o) = { The(o); " would hardly let you.\n"; }
    cantTake(o) = { "You can't take "; o.thedesc; ".\n"; }
    cantTakeFixed(o) = { The(o); " <<o.isDesc>> firmly fixed in place.\n"; }
    cantTakeHolder(o) = { "You'll have to get out of "; o.thedesc; " first.\n"; }
    taken(o) = { "Taken.\n"; }
    notInside(o, c) = { The(o); " <<o.isDesc>> not in "; c.thedesc; ".\n"; }
    notCarrying(o) = { "You don't have "; o.thedesc; ".\n"; }
    dropped(o) = { "Dropped.\n"; }
    implicitTake(o) = { "(first taking "; o.thedesc; ")\n"; }
    cantPutInSelf(o) = { "That won't work.\n"; }
    alreadyIn(o, c) = { The(o); " <<o.isDesc>> already there.\n"; }
    cantPutIn(o) = { "You can't put anything in "; o.thedesc; ".\n"; }
    cantPutOn(o) = { "You can't put anything on "; o.thedesc; ".\n"; }
    putIn(o, c) = { "You put "; o.thedesc; " in "; c.thedesc; ".\n"; }
    putOn(o, c) = { "You put "; o.thedesc; " on "; c.thedesc; ".\n"; }

    cantOpen(o) = { "You can't open "; o.thedesc; ".\n"; }
    cantClose(o) = { "You can't close "; o.thedesc; ".\n"; }
    cantLock(o) = { "You can't lock "; o.thedesc; ".\n"; }
    cantUnlock(o) = { "You can't unlock "; o.thedesc; ".\n"; }
    notAKey(o) = { "You can't do that with "; o.thedesc; ".\n"; }
    isClosedMsg(o) = { The(o); " <<o.isDesc>> closed.\n"; }
    isLockedMsg(o) = { The(o); " <<o.isDesc>> locked.\n"; }
    alreadyOpen(o) = { The(o); " <<o.isDesc>> already open.\n"; }
    alreadyClosed(o) = { The(o); " <<o.isDesc>> already closed.\n"; }
    alreadyLocked(o) = { The(o); " <<o.isDesc>> already locked.\n"; }
    notLocked(o) = { The(o); " <<o.isDesc>> not locked.\n"; }
    closeFirst(o) = { "You'll have to close "; o.thedesc; " first.\n"; }
    needKey(o) = { "You need a key for that.\n"; }
    wrongKey(k, o) = { The(k); " doesn't fit "; o.thedesc; ".\n"; }
    opened(o) = { "You open "; o.thedesc; ".\n"; }
    openedShowing(o, l) = { "Opening "; o.thedesc; " reveals "; listObjects(l, &adesc); ".\n"; }
    closed(o) = { "You close "; o.thedesc; ".\n"; }
    locked(o, k) = { "You lock "; o.thedesc; " with "; k.thedesc; ".\n"; }
    unlocked(o, k) = { "You unlock "; o.thedesc; " with "; k.thedesc; ".\n"; }
    openFirst(o) = { "(first opening "; o.thedesc; ")\n"; }

    cantWear(o) = { "You can't wear "; o.thedesc; ".\n"; }
    notWearing(o) = { "You're not wearing "; o.thedesc; ".\n"; }
    alreadyWearing(o) = { "You're already wearing "; o.thedesc; ".\n"; }
    nowWearing(o) = { "You put on "; o.thedesc; ".\n"; }
    notWearingNow(o) = { "You take off "; o.thedesc; ".\n"; }
    cantEat(o) = { The(o); " <<o.isDesc>> not edible.\n"; }
    cantDrink(o) = { "You can't drink "; o.thedesc; ".\n"; }
    eaten(o) = { "You eat "; o.thedesc; ". Not bad.\n"; }
    drunk(o) = { "You drink "; o.thedesc; ".\n"; }
    cantSwitch(o) = { The(o); " can't be switched on or off.\n"; }
    alreadyOn(o) = { The(o); " <<o.isDesc>> already on.\n"; }
    alreadyOff(o) = { The(o); " <<o.isDesc>> already off.\n"; }
    turnedOn(o) = { "You switch on "; o.thedesc; ".\n"; }
    turnedOff(o) = { "You switch off "; o.thedesc; ".\n"; }
    nothingHappens = "Nothing happens.\n"
    cantMove(o) = { The(o); " won't budge.\n"; }
    violence(o) = { "Violence isn't the answer to this one.\n"; }
    cantEnter(o) = { "You can't enter "; o.thedesc; ".\n"; }

    giveSelf = "You already have it.\n"
    cantGiveTo(o) = { "You can't give or show anything to "; o.thedesc; ".\n"; }
    cantTalkTo(o) = { "Talking to "; o.thedesc; " gets you nowhere.\n"; }
    noReply(o) = { The(o); " doesn't seem talkative.\n"; }
    noIdea(o) = { The(o); " just shrugs.\n"; }
    notInterested(o) = { The(o); " listens without much interest.\n"; }
    refusesGift(o, g) = { The(o); " doesn't want "; g.thedesc; ".\n"; }
    notImpressed(o, g) = { The(o); " glances at "; g.thedesc; " without interest.\n"; }
    actorHere(o) = { caps(); o.adesc; " is here.\n"; }
    actorRefuses(o) = { The(o); " has no intention of obeying you.\n"; }
    talkEnded = "You end the conversation.\n"
    noTalkToEnd = "You aren't talking to anyone.\n"
    nothingToFix = "There is nothing to correct.\n"

    timePasses = "Time passes.\n"
    noSleep = "This is no time for sleeping.\n"
    jumped = "You jump on the spot.\n"
    yelled = "You shout. Nobody answers.\n"
;

preinit: function
{
}

commandPrompt: function(type)
{
    "\b>";
}

pardon: function
{
    "I beg your pardon?\n";
}

preparse: function(cmd)
{
    if (chatCodeLine(cmd, 'СПЕЦКОД'))
        return nil;
    return true;
}

parseDisambig: function(nameText, objList)
{
    local i, n := length(objList);
    "Which <<nameText>> do you mean, ";
    for (i := 1; i <= n; i++) {
        objList[i].thedesc;
        if (i < n - 1)
            ", ";
        else if (i = n - 1)
            ", or ";
    }
    "?\n";
}

parseError2: function(v, d, p, i)
{
    "I don't know how to "; v.sdesc;
    if (d <> nil) {
        " "; d.thedesc;
    }
    if (i <> nil) {
        if (d = nil) " anything";
        " "; if (p <> nil) p.sdesc; else "to";
        " "; i.thedesc;
    }
    ".\n";
}

parseDefault: function(obj, prep)
{
    "(";
    if (prep <> nil) {
        prep.sdesc;
        " ";
    }
    obj.thedesc;
    ")\n";
}
