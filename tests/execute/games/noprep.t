/* A game without the preposition "to": "poke ball box" names two objects and
 * no preposition, and the verb has only its one-object form. */
#pragma C-

startroom: object sdesc = "Room" thedesc = "the room" ;
Me: object
    location = startroom
    sdesc = "you"
    thedesc = "you"
    isVisible(actor) = { return true; }
    roomCheck(v) = { return true; }
;
thing: object
    isVisible(actor) = { return true; }
    verDoPoke(actor) = { }
    doPoke(actor) = { "[do "; self.sdesc; "]"; }
;
ball: thing location = startroom noun = 'ball' sdesc = "ball" thedesc = "the ball" ;
box: thing location = startroom noun = 'box' sdesc = "box" thedesc = "the box" ;
pokeVerb: object
    verb = 'poke'
    sdesc = "poke"
    doAction = 'Poke'
    validDo(actor, obj, seq) = { return obj.location = actor.location; }
    validIo(actor, obj, seq) = { return obj.location = actor.location; }
;
takeVerb: object verb = 'take' sdesc = "take" ;
againVerb: object verb = 'again' ;
strObj: object value = '' ;
numObj: object value = 0 ;
pardon: function { "Pardon? "; }
init: function { "Start.\n"; }
