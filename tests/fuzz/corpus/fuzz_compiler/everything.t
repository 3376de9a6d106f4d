/* A game that uses every construct of the language once: the compiler's
 * widest fixture. Kept small enough to read; see the comments per part. */
#pragma C-
#define START_SCORE 0
#define GAME_NAME 'Everything'
#include "everything_lib.t"

#ifdef NOT_DEFINED
this text is skipped 'even with a stray quote
#else
#define HAVE_EXTRAS
#endif
#if defined(HAVE_EXTRAS) && START_SCORE = 0
#define EXTRA_WEIGHT 3
#elif 1
#define EXTRA_WEIGHT 4
#endif

compoundWord 'on' 'to' 'onto';
compoundWord 'in' 'to' 'into';
formatstring 'you' fmtYou;
specialWords
    'of', 'and', 'then', 'all' = 'everything', 'both', 'but' = 'except',
    'one', 'ones', 'it', 'them', 'him', 'her', 'any' = 'either'
;

later: function;
later: function(x) { return x; }
logAll: function(first, ...)
{
    local i;
    for (i := 1; i <= argcount; i++) say(getarg(i));
}

startroom: room
    sdesc = "Start Room"
    ldesc = "A bare room. You are <<Me.fmtYou>> here. \(Exits\) lead nowhere. "
    exits = [startroom 3 'x' [1 2] nil &ldesc logAll]
    counter = 0
    roomAction(actor, v, d, p, i) = { self.counter++; pass roomAction; }
;

class lightSource: item
    isLit = nil
    weight = EXTRA_WEIGHT
;

lantern: lightSource, container
    sdesc = "lantern"
    noun = 'lantern' 'lamp'
    adjective = 'brass' '#'
    plural = 'lamps'
    location = startroom
    isLit = true
    verDoTake(actor) = { inherited.verDoTake(actor); }
    doTake(actor) =
    {
        local l := [1 2 3], n := 0, s := 'x';
        l[2] := 5;
        self.contents := self.contents + [self];
        n += l[1]; n -= 1; n *= 2; n /= 2; n %= 3; n &= 7; n |= 8; n ^= 1; n <<= 1; n >>= 1;
        ++n; --n; n++; n--;
        s := s + 'y';
        if (n > 0 and not (n = 3) or n <> 4) "yes"; else "no";
        n := (n & 1) | (n ^ 2) + ~n - -n;
        n := n < 1 || n <= 2 && n >= 3;
        self.(&counter) := 1;
        startroom.counter += 1;
        do { n--; } while (n > 0);
        while (n < 10) { n++; if (n = 5) continue; if (n = 8) break; }
        switch (n) {
        case 1: "one"; break;
        case 'two': "two";
        case nil: case true: case startroom: case &sdesc: case logAll: case [1 2]:
            "many";
            break;
        default:
            "default";
        }
        if (n = 100) goto done;
        "<<self.sdesc>> has << n >> and <<s>>. ";
    done:
        n ? "true" : "false";
        inherited lightSource.doTake(actor);
        delegated item.doTake(actor);
        self.(&doTake)(actor);
        logAll(1, 2, 3);
        return datatype(n) = 1 ? n : nil;
    }
    ioAction(onPrep) = 'PutOn'
    doSynonym('Take') = 'Grab' 'Snatch'
    doRead -> startroom
;

modify lantern
    weight = 10
    noun = 'light'
    doTake(actor) = { "You take the light. "; inherited.doTake(actor); }
;

replace later: function(x) { return x * 2; }
later: function(x);

takeVerb: deepverb
    verb = 'take' 'pick up' 'get'
    sdesc = "take"
    doAction = 'Take'
    ioAction(onPrep) = [disambigDobjFirst] 'TakeOn'
;
againVerb: deepverb verb = 'again' 'g' action(actor) = { exit; } ;
quitVerb: deepverb verb = 'quit' action(actor) = { quit(); abort; } ;
askVerb: deepverb verb = 'ask' action(actor) = { askdo; } ;
putVerb: deepverb verb = 'put' action(actor) = { askio(onPrep); } ;
objVerb: deepverb verb = 'skip' action(actor) = { exitobj; } ;
onPrep: Prep preposition = 'on' 'onto' sdesc = "on" ;

Me: Actor
    sdesc = "yourself"
    location = startroom
    fmtYou = "you"
;

makeOne: function
{
    local o := new lightSource;
    o.moveInto(Me);
    delete o;
    return o;
}

init: function
{
    setdaemon(later, nil);
    "\b<<GAME_NAME>>\n";
    Me.location.lookAround(true);
}
preinit: function { }
commandPrompt: function(type) { "\n>"; }
