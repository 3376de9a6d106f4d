/* The marker game with the game's own question for a missing indirect
 * object, which sees the direct-object phrases. */
#include "turns.t"

parseAskobjIndirect: function(actor, v, prep, phrases)
{
    "[ask "; v.sdesc; " "; prep.sdesc; ": ";
    say(length(phrases)); " phrase, words "; say(phrases[1][1][1]);
    ", object "; phrases[1][2][1].sdesc; ", flags "; say(phrases[1][3]); "]\n";
}
