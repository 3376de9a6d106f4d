Me: object location = room sdesc = "me" noun = 'me' ;
room: object sdesc = "Room" ldesc = "A room." ;
lamp: object location = room noun = 'lamp' adjective = 'brass' sdesc = "lamp" weight = 3 ;
takeVerb: object verb = 'take' 'get' sdesc = "take" ;
strObj: object value = '' ;
numObj: object value = 0 ;
againVerb: object verb = 'again' 'g' ;
pardon: function { "Pardon? "; }
daemonA: function(x) { "tick "; }
init: function
{
    local i, l, s;
    l := [1 2 'three' lamp];
    for (i := 1; i <= length(l); i++) say(datatype(l[i]));
    s := 'abc' + 'def';
    say(substr(s, 2, 3));
    setdaemon(daemonA, nil);
    notify(lamp, &sdesc, 2);
    lamp.weight := lamp.weight + 1;
    say(rand(10));
    say(reSearch('b+', 'abbbc'));
    "\n<b>Hello</b> \"world\" \\n\n";
    i := 0;
    while (i < 100) i++;
}
