/* lang_ru.t: the Russian half of the adventure library.
 *
 * Names. A Russian object gives its name in the six cases as a list:
 *     names = ['медный ключ' 'медного ключа' 'медному ключу'
 *              'медный ключ' 'медным ключом' 'медном ключе']
 * (именительный, родительный, дательный, винительный, творительный,
 * предложный) and its `gender`. At start every word of every form becomes
 * vocabulary (the last word a noun, the others adjectives), so the player
 * may name the object in any case; extra synonyms go into `noun` and
 * `adjective` as usual.
 *
 * Commands. The parser of the run-time knows the English word order
 * "verb object preposition object". Russian marks the instrument and the
 * receiver by case instead ("открыть дверь ключом", "дать ключ лифтёру"),
 * so preparseCmd moves an instrumental or dative phrase to the end behind
 * a hidden preposition ('чем', 'кому'). preparse lowers the line (the
 * parser folds only Latin letters), folds ё to е and turns the usual
 * Russian movement phrases into direction verbs. */

#pragma C-

/* ------------------------------------------------------------------ */
/* Special words, in slot order: of, and, then, all, both, but, one, ones,
   it, them, him, her, any. */

specialWords
    'среди', 'и', 'затем' = 'потом', 'все' = 'всех', 'оба' = 'обе',
    'кроме' = 'помимо', 'один', 'те',
    'его' = 'ее' = 'это' = 'него' = 'нее',
    'их' = 'них',
    'ему' = 'нему',
    'ей' = 'ней',
    'любой' = 'любую' = 'любое' = 'любого'
;

/* ------------------------------------------------------------------ */
/* Case forms. */

/* The name of an object in case n (1 именительный .. 6 предложный). */
caseName: function(o, n)
{
    local l := o.names;
    if (l = nil or datatype(l) <> 7 or length(l) = 0)
        return 'нечто';
    if (n > length(l))
        n := 1;
    return l[n];
}

/* Print one of four endings by the object's gender and number. */
ok: function(o, m, f, n, p)
{
    switch (o.gender) {
    case GENDER_FEMALE: say(f); break;
    case GENDER_NEUTER: say(n); break;
    case GENDER_PLURAL: say(p); break;
    default: say(m);
    }
}

/* Capitalised name in a case, for the start of a sentence. */
Cname: function(o, n) { say(libCap(caseName(o, n))); }

modify thing
    names = nil
    sdesc = { say(caseName(self, 1)); }
    rdesc = { say(caseName(self, 2)); }
    ddesc = { say(caseName(self, 3)); }
    vdesc = { say(caseName(self, 4)); }
    tdesc = { say(caseName(self, 5)); }
    pdesc = { say(caseName(self, 6)); }
    thedesc = { say(caseName(self, 1)); }
    adesc = { say(caseName(self, 1)); }
    /* "он", "она", "оно", "они" and the accusative "его", "её", "их". */
    heDesc = { ok(self, 'он', 'она', 'оно', 'они'); }
    himDesc = { ok(self, 'его', 'её', 'его', 'их'); }
;

/* ------------------------------------------------------------------ */
/* The player. */

Me: Player
    names = ['вы' 'вас' 'вам' 'себя' 'собой' 'себе']
    gender = GENDER_PLURAL
    noun = 'я' 'меня' 'себя' 'сам' 'сама'
;

/* ------------------------------------------------------------------ */
/* Prepositions. `caseNo` is the case of the noun after it; `askWord`
   begins the question for a missing object. */

