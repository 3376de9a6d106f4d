/* A game whose daemon, fuse, notifier and end-of-command hook print
 * markers, so that tests can read the end of each turn from the output. */
#pragma C-

startroom: object
    sdesc = "Room"
    thedesc = "the room"
;

Me: object
    location = startroom
    sdesc = "you"
    thedesc = "you"
    isVisible(actor) = { return true; }
    roomCheck(v) = { return true; }
;

bell: object
    ring = { "[ring]"; }
;

waitVerb: object
    verb = 'wait'
    sdesc = "wait"
    action(actor) = { "[wait]"; }
;
lightVerb: object
    verb = 'light'
    sdesc = "light"
    action(actor) = { setfuse(boom, 2, 7); "[lit]"; }
;
ringVerb: object
    verb = 'ring'
    sdesc = "ring"
    action(actor) = { notify(bell, &ring, 0); }
;
hushVerb: object
    verb = 'hush'
    sdesc = "hush"
    action(actor) = { unnotify(bell, &ring); }
;
leftVerb: object
    verb = 'left'
    sdesc = "left"
    action(actor) = { "[left "; say(getfuse(boom, 7)); "]"; }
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
againVerb: object
    verb = 'again' 'g'
    sdesc = "again"
;
takeVerb: object
    sdesc = "take"
    validDo(actor, obj, seq) = { return true; }
;
strObj: object
    value = ''
;
numObj: object
    value = 0
;

/* The clock: every turn passes one turn for the fuses. */
clock: function(parm)
{
    "[tick]";
    incturn();
}

boom: function(parm)
{
    "[boom "; say(parm); "]";
}

endCommand: function(actor, v, dlist, p, i, status)
{
    "[end "; say(status); "]\n";
}

pardon: function
{
    "[pardon]\n";
}

init: function
{
    "Start.\n";
    setdaemon(clock, nil);
}
