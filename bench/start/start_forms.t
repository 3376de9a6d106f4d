/* Declension at start: the case forms of every name are built from its
   nominative by a table of endings, as Russian libraries do it. Each row:
   a pattern whose first group is the stem, the gender it gives (0 for
   adjectives), then the six endings (именительный .. предложный). The
   first row that matches wins. */

benchForms: object
    nounRows = [
        ['^(.*)ая$' 2 'ая' 'ой' 'ой' 'ую' 'ой' 'ой']
        ['^(.*[гкхжшчщ])а$' 2 'а' 'и' 'е' 'у' 'ой' 'е']
        ['^(.*)а$' 2 'а' 'ы' 'е' 'у' 'ой' 'е']
        ['^(.*)я$' 2 'я' 'и' 'е' 'ю' 'ей' 'е']
        ['^(.*[дт])ь$' 2 'ь' 'и' 'и' 'ь' 'ью' 'и']
        ['^(.*)ь$' 1 'ь' 'я' 'ю' 'ь' 'ем' 'е']
        ['^(.*)й$' 1 'й' 'я' 'ю' 'й' 'ем' 'е']
        ['^(.*[жшчщ])$' 1 '' 'а' 'у' '' 'ом' 'е']
        ['^(.*)ок$' 1 'ок' 'ка' 'ку' 'ок' 'ком' 'ке']
        ['^(.*)ек$' 1 'ек' 'ька' 'ьку' 'ек' 'ьком' 'ьке']
        ['^(.*[бвгдзклмнпрстфх])$' 1 '' 'а' 'у' '' 'ом' 'е']
        ['^(.*ц)е$' 3 'е' 'а' 'у' 'е' 'ем' 'е']
        ['^(.*)о$' 3 'о' 'а' 'у' 'о' 'ом' 'е']
        ['^(.*)е$' 3 'е' 'я' 'ю' 'е' 'ем' 'е']
    ]
    adjectiveRows = [
        ['^(.*[жшчщ])ая$' 0 'ая' 'ей' 'ей' 'ую' 'ей' 'ей']
        ['^(.*)ая$' 0 'ая' 'ой' 'ой' 'ую' 'ой' 'ой']
        ['^(.*)яя$' 0 'яя' 'ей' 'ей' 'юю' 'ей' 'ей']
        ['^(.*[гкх])ий$' 0 'ий' 'ого' 'ому' 'ий' 'им' 'ом']
        ['^(.*[жшчщ])ий$' 0 'ий' 'его' 'ему' 'ий' 'им' 'ем']
        ['^(.*)ий$' 0 'ий' 'его' 'ему' 'ий' 'им' 'ем']
        ['^(.*)ый$' 0 'ый' 'ого' 'ому' 'ый' 'ым' 'ом']
        ['^(.*[гкхжшчщ])ой$' 0 'ой' 'ого' 'ому' 'ой' 'им' 'ом']
        ['^(.*)ой$' 0 'ой' 'ого' 'ому' 'ой' 'ым' 'ом']
        ['^(.*[жшчщ])ее$' 0 'ее' 'его' 'ему' 'ее' 'им' 'ем']
        ['^(.*)ее$' 0 'ее' 'его' 'ему' 'ее' 'им' 'ем']
        ['^(.*[гкхжшчщ])ое$' 0 'ое' 'ого' 'ому' 'ое' 'им' 'ом']
        ['^(.*)ое$' 0 'ое' 'ого' 'ому' 'ое' 'ым' 'ом']
    ]
    /* The nominative plural of a noun: pattern, then the ending. */
    pluralRows = [
        ['^(.*)ая$' 'ые']
        ['^(.*[гкхжшчщ])а$' 'и']
        ['^(.*)[ая]$' 'ы']
        ['^(.*)ь$' 'и']
        ['^(.*)ок$' 'ки']
        ['^(.*)ек$' 'ьки']
        ['^(.*)й$' 'и']
        ['^(.*[гкхжшчщ])$' 'и']
        ['^(.*)[ое]$' 'а']
        ['^(.*)$' 'ы']
    ]
;

/* The words of a text, by the pattern of a word. */
benchWords: function(s)
{
    local words := [], m;
    m := reSearch('[^ ]+', s);
    while (m <> nil) {
        words += [m[3]];
        s := substr(s, m[1] + m[2], length(s));
        m := reSearch('[^ ]+', s);
    }
    return words;
}

/* The first row of the table that matches the word: [row, stem], or nil. */
benchRow: function(rows, word)
{
    local i;
    for (i := 1; i <= length(rows); i++) {
        if (reSearch(rows[i][1], word) <> nil)
            return [rows[i] reGetGroup(1)[3]];
    }
    return nil;
}

/* Fills the object's names and gender from its nominative. */
benchDecline: function(o)
{
    local words := benchWords(o.nominative), n := length(words);
    local found, forms := [], i, c, row, stem, names := [], s, pl;
    found := benchRow(benchForms.nounRows, words[n]);
    if (found = nil)
        return;
    o.gender := found[1][2];
    for (i := 1; i <= n; i++) {
        if (i = n)
            found := benchRow(benchForms.nounRows, words[i]);
        else
            found := benchRow(benchForms.adjectiveRows, words[i]);
        if (found = nil)
            forms += [[words[i] words[i] words[i] words[i] words[i] words[i]]];
        else {
            row := found[1];
            stem := found[2];
            forms += [[stem + row[3] stem + row[4] stem + row[5]
                       stem + row[6] stem + row[7] stem + row[8]]];
        }
    }
    for (c := 1; c <= 6; c++) {
        s := '';
        for (i := 1; i <= n; i++) {
            if (i > 1)
                s += ' ';
            s += forms[i][c];
        }
        names += [s];
    }
    o.names := names;
    /* The plural, unless the object has it already. */
    for (i := 1; i <= length(benchForms.pluralRows); i++) {
        if (reSearch(benchForms.pluralRows[i][1], words[n]) <> nil) {
            pl := reGetGroup(1)[3] + benchForms.pluralRows[i][2];
            if (find(getwords(o, &plural), pl) = nil)
                addword(o, &plural, pl);
            break;
        }
    }
}

class benchItem: item
    nominative = ''
;

class benchRoom: room
    nominative = ''
    ldesc = "Комната старого дома.\n"
;

/* Every word of the names becomes vocabulary once: the last word of a
   name a noun, the others adjectives. */
benchAddWords: function(o, l)
{
    local nouns := getwords(o, &noun), adjectives := getwords(o, &adjective);
    local words, n, i, j;
    for (j := 1; j <= length(l); j++) {
        words := benchWords(l[j]);
        n := length(words);
        for (i := 1; i <= n; i++) {
            if (i = n) {
                if (find(nouns, words[i]) = nil) {
                    addword(o, &noun, words[i]);
                    nouns += [words[i]];
                }
            } else if (find(adjectives, words[i]) = nil) {
                addword(o, &adjective, words[i]);
                adjectives += [words[i]];
            }
        }
    }
}

replace preinit: function
{
    local o;
    ruVocab.instrWords := [];
    ruVocab.datWords := [];
    ruVocab.accWords := [];
    for (o := firstobj(); o <> nil; o := nextobj(o)) {
        if (proptype(o, &nominative) = 3 and o.nominative <> '')
            benchDecline(o);
        if (proptype(o, &names) <> 7 or o = Me)
            continue;
        benchAddWords(o, o.names);
    }
}
