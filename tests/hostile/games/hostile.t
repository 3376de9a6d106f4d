/* A game that turns on itself when asked: verbs that break its own prompt,
 * strand the player in a deleted room, and save and restore through the
 * file dialog, so that tests can watch the run-time survive each. */
#pragma C-

global: object
    promptBroken = nil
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

breakVerb: object
    verb = 'break'
    sdesc = "break"
    action(actor) = { global.promptBroken := true; "[broken]"; }
;
mendVerb: object
    verb = 'mend'
    sdesc = "mend"
    action(actor) = { global.promptBroken := nil; "[mended]"; }
;
/* The room the player stands in disappears. */
vanishVerb: object
    verb = 'vanish'
    sdesc = "vanish"
    action(actor) = {
        local r := new roomClass;
        Me.location := r;
        delete r;
        "[vanished]";
    }
;
/* The same, saved at once: the save holds a player in no room. */
vanishSaveVerb: object
    verb = 'strand'
    sdesc = "strand"
    action(actor) = {
        local f := askfile('Save game as', 2, 1);
        vanishVerb.action(actor);
        if (save(f)) "[save failed]";
        else "[saved]";
    }
;
homeVerb: object
    verb = 'home'
    sdesc = "home"
    action(actor) = { Me.location := startroom; "[home]"; }
;
sayVerb: object
    verb = 'say'
    sdesc = "say"
    action(actor) = { "[said]"; }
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
/* Files the game names itself: through links in its folder, and out of it. */
peekVerb: object
    verb = 'peek'
    sdesc = "peek"
    action(actor) = {
        local f := fopen('link', 'rt');
        if (f = nil) "[peek refused]";
        else { "[peek: "; say(fread(f)); "]"; fclose(f); }
    }
;
plantVerb: object
    verb = 'plant'
    sdesc = "plant"
    action(actor) = {
        local f := fopen('dangling', 'wt');
        if (f = nil) "[plant refused]";
        else { fwrite(f, 'planted'); fclose(f); "[planted]"; }
    }
;
escapeVerb: object
    verb = 'escape'
    sdesc = "escape"
    action(actor) = {
        if (save('../outside.sav')) "[escape refused]";
        else "[escaped]";
        logging('../outside.log');
        "[logging asked]";
        logging(nil);
    }
;
/* An object deleted twice. */
purgeVerb: object
    verb = 'purge'
    sdesc = "purge"
    action(actor) = {
        local o := new roomClass;
        delete o;
        "[deleted once]";
        delete o;
        "[deleted twice]";
    }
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
commandPrompt: function(t)
{
    "\b>";
    if (global.promptBroken)
        return 1/0;
}
pardon: function { "Pardon? "; }
init: function { "Start.\n"; }
