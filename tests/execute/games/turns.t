/* A small game whose methods print markers, so that tests can read the
 * order of a turn from the output. */
#pragma C-

startroom: object
    sdesc = "Room"
    thedesc = "the room"
    roomAction(actor, v, d, p, i) = { "[room]"; }
;

Me: object
    location = startroom
    sdesc = "you"
    thedesc = "you"
    isVisible(actor) = { return true; }
    roomCheck(v) = { return true; }
    actorAction(v, d, p, i) = { "[actor]"; }
;

bob: object
    location = startroom
    noun = 'bob'
    sdesc = "Bob"
    thedesc = "Bob"
    isVisible(actor) = { return true; }
    validActor = { return true; }
    preferredActor = { return true; }
    roomCheck(v) = { return true; }
    actorAction(v, d, p, i) = { "[bob]"; }
    verIoShowTo(actor) = { }
    ioShowTo(actor, dobj) = { "[show "; dobj.sdesc; " to Bob]"; }
;

/* Handlers that live above the class with dobjGen, so that dobjGen runs. */
basething: object
    isVisible(actor) = { return true; }
    verDoPoke(actor) = { }
    doPoke(actor) = { "[do "; self.sdesc; "]"; }
    verDoTouch(actor) = { }
    doTouch(actor) = { "[touch "; self.sdesc; "]"; }
    verDoPutIn(actor, io) = { }
    verDoShowTo(actor, io) = { }
    verIoShowTo(actor) = { }
    ioShowTo(actor, dobj) = { "[show "; dobj.sdesc; " to "; self.sdesc; "]"; }
    verDoDigWith(actor, io) = { }
    verIoDigWith(actor) = { if (self <> spade) "That won't dig."; }
    ioDigWith(actor, dobj) = { "[dig "; dobj.sdesc; " with "; self.sdesc; "]"; }
    verIoPutIn(actor) = { }
    ioPutIn(actor, dobj) = { "[putin "; dobj.sdesc; " in "; self.sdesc; "]"; }
;
thing: basething
    thedesc = { "the "; self.sdesc; }
    dobjGen(a, v, i, p) = { "[dgen]"; }
    dobjCheck(a, v, i, p) = { "[dchk]"; }
;

box: thing
    location = startroom
    noun = 'box'
    sdesc = "box"
    verDoPoke(actor) = { }
    doPoke(actor) = { "[do box]"; }
;
ball: thing
    location = startroom
    noun = 'ball'
    sdesc = "ball"
;
rock: thing
    location = startroom
    noun = 'rock'
    sdesc = "rock"
    verDoPoke(actor) = { "The rock refuses."; }
    doPoke(actor) = { "[do rock]"; }
;
vase: thing
    location = startroom
    noun = 'vase'
    sdesc = "vase"
    verDoPoke(actor) = { }
    doPoke(actor) = { "[do vase]"; exit; }
;
cup: thing
    location = startroom
    noun = 'cup'
    sdesc = "cup"
    verDoPoke(actor) = { }
    doPoke(actor) = { "[do cup]"; abort; }
;
plate: thing
    location = startroom
    noun = 'plate'
    sdesc = "plate"
    verDoPoke(actor) = { }
    doPoke(actor) = { "[do plate]"; exitobj; }
;
bag: thing
    location = startroom
    noun = 'bag'
    sdesc = "bag"
;

toPrep: object
    preposition = 'to'
    sdesc = "to"
;
withPrep: object
    preposition = 'with'
    sdesc = "with"
;
spade: thing
    location = startroom
    noun = 'spade'
    sdesc = "spade"
;

/* Made and destroyed while the game runs. */
class widgetClass: thing
    noun = 'widget'
    sdesc = "widget"
    verDoSmash(actor) = { }
    doSmash(actor) = { "[smashed]"; delete self; }
;

inPrep: object
    preposition = 'in' 'into'
    sdesc = "in"
;

pokeVerb: object
    verb = 'poke'
    sdesc = "poke"
    doAction = 'Poke'
    validDo(actor, obj, seq) = { return obj.location = actor.location; }
    validIo(actor, obj, seq) = { return obj.location = actor.location; }
    doDefault(actor, prep, io) = { return []; }
    verbAction(actor, d, p, i) = { "[verb]"; }
;
/* The verb with one default object. */
touchVerb: object
    verb = 'touch'
    sdesc = "touch"
    doAction = 'Touch'
    validDo(actor, obj, seq) = { return obj.location = actor.location; }
    doDefault(actor, prep, io) = { return [ball]; }
;
putVerb: object
    verb = 'put'
    sdesc = "put"
    ioAction(inPrep) = 'PutIn'
    validDo(actor, obj, seq) = { return obj.location = actor.location; }
    validIo(actor, obj, seq) = { return obj.location = actor.location; }
    doDefault(actor, prep, io) = { return []; }
    ioDefault(actor, prep) = { return []; }
    prepDefault = inPrep
;
/* "show bob the box": the indirect object first, "to" implied. */
showVerb: object
    verb = 'show'
    sdesc = "show"
    ioAction(toPrep) = 'ShowTo'
    validDo(actor, obj, seq) = { return obj.location = actor.location; }
    validIo(actor, obj, seq) = { return obj.location = actor.location; }
;
/* "dig box": the only thing that digs is taken as the tool. */
digVerb: object
    verb = 'dig'
    sdesc = "dig"
    ioAction(withPrep) = 'DigWith'
    prepDefault = withPrep
    validDo(actor, obj, seq) = { return obj.location = actor.location; }
    validIo(actor, obj, seq) = { return obj.location = actor.location; }
    ioDefault(actor, prep) = { return [box ball spade]; }
;
makeVerb: object
    verb = 'make'
    sdesc = "make"
    action(actor) = { local o := new widgetClass; o.location := actor.location; "[made]"; }
;
smashVerb: object
    verb = 'smash'
    sdesc = "smash"
    doAction = 'Smash'
    validDo(actor, obj, seq) = { return obj.location = actor.location; }
;
waitVerb: object
    verb = 'wait'
    sdesc = "wait"
    action(actor) = { "[wait]"; }
;
/* The turn's own signals. */
leaveVerb: object
    verb = 'leave'
    sdesc = "leave"
    action(actor) = { "[leave]"; exit; }
;
quitVerb: object
    verb = 'quit'
    sdesc = "quit"
    action(actor) = { quit(); }
;
jumpVerb: object
    verb = 'jump'
    sdesc = "jump"
    action(actor) = { "[jump]"; }
;
loopVerb: object
    verb = 'loop'
    sdesc = "loop"
    action(actor) = { "[loop]"; }
;
skipVerb: object
    verb = 'skip'
    sdesc = "skip"
    action(actor) = { "[skip]"; }
;
crashVerb: object
    verb = 'crash'
    sdesc = "crash"
    action(actor) = { local l := [1]; say(l[5]); }
;
restartVerb: object
    verb = 'restart'
    sdesc = "restart"
    action(actor) = { restart(); }
;
undoVerb: object
    verb = 'undo'
    sdesc = "undo"
    /* One undo for this command's own turn, one for the turn before. */
    action(actor) = {
        if (undo()) {
            if (undo())
                "[undone]";
        }
        abort;
    }
;
haltVerb: object
    verb = 'halt'
    sdesc = "halt"
    action(actor) = { "[not reached]"; }
;
countVerb: object
    verb = 'count'
    sdesc = "count"
    action(actor) = { "[turns "; say(turns.count); "]"; }
;
againVerb: object
    verb = 'again' 'g'
    sdesc = "again"
;
takeVerb: object
    sdesc = "take"
    validDo(actor, obj, seq) = { return true; }
;

turns: object
    count = 0
;

tick: function(parm)
{
    turns.count := turns.count + 1;
    "[daemon]";
}

preCommand: function(actor, v, dlist, p, i)
{
    "[pre]";
    if (v = haltVerb) {
        "[halt]";
        exit;
    }
}

postAction: function(actor, v, d, p, i, status)
{
    "[post "; say(status); "]";
}

endCommand: function(actor, v, dlist, p, i, status)
{
    "[end]\n";
}

/* "jump" is typed as "wait"; "skip" is dropped; "loop" keeps replacing
 * itself. */
preparseCmd: function(cmd)
{
    if (cmd[1] = 'jump')
        return ['wait'];
    if (cmd[1] = 'skip')
        return nil;
    if (cmd[1] = 'loop')
        return ['loop'];
    return true;
}

pardon: function
{
    "[pardon]\n";
}

init: function
{
    "Start.\n";
    setdaemon(tick, nil);
}

strObj: object
    value = ''
;
numObj: object
    value = 0
;
