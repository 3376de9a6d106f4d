/* The smallest library the fixture game needs. */
#pragma C+
class thing: object
    weight = 0
    contents = []
    moveInto(dest) = { self.location = dest; }
    lookAround(verbose) = { self.sdesc; "\n"; }
;
class item: thing
    verDoTake(actor) = { if (self.location == actor) "You have it already. "; }
    doTake(actor) = { self.moveInto(actor); }
;
class container: item ;
class room: thing ;
class Actor: thing isHim = true ;
class deepverb: object ;
class Prep: object ;
strObj: thing value = '' ;
numObj: thing value = 0 ;
pardon: function { "Pardon?"; }
#pragma C-
