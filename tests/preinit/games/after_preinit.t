/* A game whose preinit changes everything a preinit can change: values of
 * every kind, words added and deleted, objects made with new (with words
 * of their class and their own), contents lists, the player. Compiled both
 * with preinit run while compiling and with preinit kept for the run-time,
 * it must play the same. */
#pragma C-

startroom: object
    sdesc = "Room"
    thedesc = "the room"
;

Me: object
    location = startroom
    sdesc = "me"
    thedesc = "me"
    isVisible(actor) = { return true; }
    roomCheck(v) = { return true; }
;
hero: object
    location = startroom
    sdesc = "the hero"
    thedesc = "the hero"
    isVisible(actor) = { return true; }
    roomCheck(v) = { return true; }
;

thing: object
    isVisible(actor) = { return true; }
    thedesc = { "the "; self.sdesc; }
    verDoTake(actor) = { }
    doTake(actor) = { "[taken "; self.sdesc; "]"; }
;

box: thing
    location = startroom
    noun = 'box'
    adjective = 'wooden'
    sdesc = "box"
;

/* Preinit makes three; "bump" makes more while the game runs. */
class gem: thing
    noun = 'gem'
    sdesc = { say(self.colour); " gem"; }
    colour = 'plain'
    construct = {
        global.made := global.made + 1;
        self.serial := global.made;
        self.location := startroom;
        startroom.contents += self;
    }
;

global: object
    counter = 1
    made = 0
    gems = []
    text = 'as written'
    flag = nil
    pointer = &counter
    nothing = 5
;

preinit: function
{
    local g, i, colours := ['red' 'green' 'blue'];
    global.counter := 10;
    /* A long value replaced in place by a shorter one. */
    global.text := 'a much longer text than the one it replaces';
    global.text := 'set';
    global.flag := true;
    global.pointer := &text;
    global.nothing := nil;
    for (i := 1; i <= 3; i++) {
        g := new gem;
        g.colour := colours[i];
        addword(g, &adjective, colours[i]);
        global.gems += g;
    }
    addword(box, &noun, 'crate');
    delword(box, &adjective, 'wooden');
    parserSetMe(hero);
}

showVerb: object
    verb = 'show'
    sdesc = "show"
    action(actor) = {
        local i, l := global.gems;
        "[counter "; say(global.counter); "][text "; say(global.text); "]";
        "[flag "; if (global.flag = true) "true"; "][pointer "; if (global.pointer = &text) "text"; "]";
        "[nothing "; if (global.nothing = nil) "nil"; "][me "; parserGetMe().sdesc; "]";
        "[gems";
        for (i := 1; i <= length(l); i++) {
            " "; l[i].sdesc; " "; say(l[i].serial);
        }
        "][room "; say(length(startroom.contents)); "]";
        "[nouns"; l := getwords(box, &noun);
        for (i := 1; i <= length(l); i++) { " "; say(l[i]); }
        "][adjectives "; say(length(getwords(box, &adjective))); "]";
    }
;
bumpVerb: object
    verb = 'bump'
    sdesc = "bump"
    action(actor) = {
        local g := new gem;
        g.colour := 'new';
        addword(g, &adjective, 'new');
        global.gems += g;
        global.counter := global.counter + 1;
        global.text := 'bumped';
        "[bumped]";
    }
;
takeVerb: object
    verb = 'take'
    sdesc = "take"
    doAction = 'Take'
    validDo(actor, obj, seq) = { return true; }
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
            else
                "[nothing before]";
        }
        abort;
    }
;
againVerb: object
    verb = 'again' 'g'
    sdesc = "again"
;
strObj: object
    value = ''
;
numObj: object
    value = 0
;

pardon: function
{
    "[pardon]\n";
}

init: function
{
    "Start.\n";
}
