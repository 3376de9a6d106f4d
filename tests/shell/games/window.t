/* A small Russian game for the window's own tests: the room's status line
 * names the room twice, as real games do; the game prints its own prompt;
 * "длинно" prints four hundred lines in one turn; "тире" prints a dash and
 * quotation marks through HTML entities; "скрипт" is there for "@". */
#pragma C-

каюта: object
    sdesc = "Каюта 312"
    statusLine = { self.sdesc; " "; self.sdesc; }
;

Me: object
    location = каюта
    sdesc = "вы"
    thedesc = "вы"
    isVisible(actor) = { return true; }
    roomCheck(v) = { return true; }
    actorAction(v, d, p, i) = { }
;

longVerb: object
    verb = 'длинно'
    sdesc = "длинно"
    action(actor) = {
        local i := 1;
        while (i <= 400) {
            "Строка "; say(i); " из четырёхсот длинного рассказа.\n";
            i := i + 1;
        }
        "Конец рассказа.\n";
    }
;

dashVerb: object
    verb = 'тире'
    sdesc = "тире"
    action(actor) = {
        "\H+Он сказал &mdash; <q>Привет</q>, и ушёл&hellip;\H-\n";
    }
;

echoVerb: object
    verb = 'эхо'
    sdesc = "эхо"
    action(actor) = { "Эхо.\n"; }
;

takeVerb: object
    sdesc = "взять"
    validDo(actor, obj, seq) = { return true; }
;

againVerb: object
    verb = 'again' 'g'
    sdesc = "again"
;

commandPrompt: function(type)
{
    "\bЖИЗНЬ: 100, ОРУЖИЕ: нет>";
}

pardon: function
{
    "Что?\n";
}

init: function
{
    "Вы в каюте.\n";
}

strObj: object
    value = ''
;
numObj: object
    value = 0
;
