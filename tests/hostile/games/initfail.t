/* A game whose start prints half a line and then fails: the error ends the
 * game, and the half line must still be shown before it. */
#pragma C-

startroom: object sdesc = "Room" ;
Me: object location = startroom ;
takeVerb: object verb = 'take' ;
againVerb: object verb = 'again' ;
strObj: object value = '' ;
numObj: object value = 0 ;
pardon: function { }
init: function
{
    "Last words before the end";
    return 1/0;
}
