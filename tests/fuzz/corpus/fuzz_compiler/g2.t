Me: object sdesc = "me" ;
takeVerb: object verb = 'take' ;
strObj: object ;
numObj: object ;
againVerb: object verb = 'again' ;
pardon: function { }
class thing: object sdesc = "thing" isThing = true ;
box: thing noun = 'box' plural = 'boxes' contents = [] ;
ball: thing noun = 'ball' location = box ;
preinit: function { box.contents := [ball]; }
rec: function(n) { if (n > 0) return rec(n - 1) + 1; return 0; }
init: function
{
    local o;
    o := new thing;
    o.sdesc;
    delete o;
    say(rec(20));
    say(cvtstr(42) + cvtnum('17'));
    say(upper('abc') + lower('XYZ'));
    say(find([1 2 3], 2));
    say(car([5 6]) + length(cdr([5 6 7])));
    switch (rand(3)) { case 1: "one"; break; case 2: "two"; break; default: "other"; }
}
