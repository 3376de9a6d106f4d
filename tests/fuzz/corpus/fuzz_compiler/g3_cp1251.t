Me: object sdesc = "я" noun = 'я' ;
takeVerb: object verb = 'взять' 'возьми' ;
strObj: object ;
numObj: object ;
againVerb: object verb = 'снова' ;
pardon: function { "Простите?"; }
init: function { "Сияние. "; say('\t\bтекст'); }
