/* The marker game with commands that run other commands: execCommand from
 * inside an action, and parserReplaceCommand. */
#include "turns.t"

twiceVerb: object
    verb = 'twice'
    sdesc = "twice"
    action(actor) = {
        "[twice ";
        say(execCommand(actor, pokeVerb, box));
        " ";
        say(execCommand(actor, pokeVerb, rock));
        " ";
        say(execCommand(actor, pokeVerb, nil));
        "]";
    }
;
insteadVerb: object
    verb = 'instead'
    sdesc = "instead"
    action(actor) = { "[instead]"; parserReplaceCommand('wait'); "[not reached]"; }
;
