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
    if (name = nil) {
        libMsg.cancelled;
        return nil;
    }
    if (restore(name) = 0) {
        libMsg.restored;
        global.gameOver := nil;
        parserGetMe().location.lookAround(true);
        return true;
    }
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
    i := find(s, '¸');
    while (i <> nil) {
        s := substr(s, 1, i - 1) + 'å' + substr(s, i + length('¸'), length(s));
        i := find(s, '¸');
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

