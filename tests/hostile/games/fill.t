/* A game that fills object memory on request: "fill" creates objects that
 * each hold a string until the run-time refuses ("pack" and "cram" then fill
 * what is left between them), so that tests can check that undo, restore,
 * restart, save and quit still run once memory is full. */
#pragma C-

global: object
    big = ''
    chain = nil
    count = 0
;
filler: object
    data = nil
    next = nil
;

roomClass: object
    sdesc = "Room"
    thedesc = "the room"
    statusLine = { "Room\n"; }
    roomAction(actor, v, d, p, i) = { }
;
startroom: roomClass ;

Me: object
    location = startroom
    sdesc = "you"
    thedesc = "you"
    isVisible(actor) = { return true; }
    roomCheck(v) = { return true; }
;

/* Objects holding strings of `size` bytes until the run-time refuses; a
 * smaller size then fills the gaps the larger ones left. */
class fillingVerb: object
    action(actor) = {
        local o, data := nil;
        "[filling]";
        if (self.size > 0)
            data := substr(global.big, 1, self.size);
        while (true) {
            o := new filler;
            o.data := data;
            o.next := global.chain;
            global.chain := o;
            global.count++;
        }
    }
;
fillVerb: fillingVerb
    verb = 'fill'
    sdesc = "fill"
    size = 2048
;
packVerb: fillingVerb
    verb = 'pack'
    sdesc = "pack"
    size = 100
;
cramVerb: fillingVerb
    verb = 'cram'
    sdesc = "cram"
    size = 0
;
countVerb: object
    verb = 'count'
    sdesc = "count"
    action(actor) = { "[count "; say(global.count); "]"; }
;
undoVerb: object
    verb = 'undo'
    sdesc = "undo"
    action(actor) = {
        /* one for this command, one for the command before */
        if (undo() && undo()) "[undone]";
        else "[no undo]";
    }
;
saveVerb: object
    verb = 'save'
    sdesc = "save"
    action(actor) = {
        local f := askfile('Save game as', 2, 1);
        if (f = nil) "[no file]";
        else if (save(f)) "[save failed]";
        else "[saved]";
    }
;
restoreVerb: object
    verb = 'restore'
    sdesc = "restore"
    action(actor) = {
        local f := askfile('Restore game', 1, 1);
        if (f = nil) "[no file]";
        else { "[restore "; say(restore(f)); "]"; }
    }
;
restartVerb: object
    verb = 'restart'
    sdesc = "restart"
    action(actor) = { "[restarting]"; restart(); }
;
quitVerb: object
    verb = 'quit'
    sdesc = "quit"
    action(actor) = { "[bye]"; quit(); }
;

takeVerb: object verb = 'take' sdesc = "take" ;
againVerb: object verb = 'again' ;
strObj: object value = '' ;
numObj: object value = 0 ;
commandPrompt: function(t) { "\b>"; }
pardon: function { "Pardon? "; }
init: function
{
    local i;
    global.big := 'x';
    for (i := 1; i <= 11; i++)
        global.big := global.big + global.big;
    "Start.\n";
}
