// Reading a command line and turning it into typed tokens: the prompt and the
// game's line hooks, the "$$ABEND" panic command, splitting the line into
// words, numbers, punctuation and quoted strings, compound and special words,
// word types from the dictionary, unknown words and the "oops" correction,
// and the tokenizer operations of the parser-access built-ins.
//
// Text is bytes: only A to Z are lowered; bytes 0x80 to 0xFF are letters that
// stay as typed. Every write into a token buffer is checked against its end;
// a line that does not fit is refused like one that cannot be tokenized.
#include "parser.h"

#include <cstring>

#include "errors.h"
#include "formatter.h"
#include "host_channel.h"
#include "parser_internal.h"
#include "run_context.h"
#include "values.h"
#include "vocabulary.h"

namespace {

// Space and the ASCII controls from tab through carriage return count as blanks; any byte from
// 0x80 up is never a blank.
inline bool is_space(std::uint8_t c)
{
    return c == ' ' || (c >= '\t' && c <= '\r');
}
inline bool is_upper(std::uint8_t c) { return c >= 'A' && c <= 'Z'; }
inline bool is_ascii_letter(std::uint8_t c) { return is_upper(c) || (c >= 'a' && c <= 'z'); }
inline bool is_digit(std::uint8_t c) { return c >= '0' && c <= '9'; }
inline bool is_high(std::uint8_t c) { return c >= 0x80; }
// A word may begin with a letter, a high byte or a hyphen, but not with a digit or an apostrophe;
// in_word also admits digits and apostrophes, so "don't" and "x-15" each stay one word while "15x"
// is read as a number.
inline bool starts_word(std::uint8_t c) { return is_ascii_letter(c) || is_high(c) || c == '-'; }
inline bool in_word(std::uint8_t c)
{
    return is_ascii_letter(c) || is_high(c) || is_digit(c) || c == '\'' || c == '-';
}
// Only A to Z are shifted by 32; every other byte, 0x80 to 0xFF included, comes back unchanged.
inline std::uint8_t lower(std::uint8_t c) { return is_upper(c) ? static_cast<std::uint8_t>(c + 32) : c; }

const std::uint8_t* bytes(const char* s) { return reinterpret_cast<const std::uint8_t*>(s); }

// The built-in special words; a word matches one when their first six
// characters agree.
struct BuiltinSpecial {
    char code;
    const char* word;
};
constexpr BuiltinSpecial BUILTIN_SPECIALS[] = {
    {SPECWORD_OF, "of"},    {SPECWORD_AND, "and"},    {SPECWORD_THEN, "then"}, {SPECWORD_ALL, "all"},
    {SPECWORD_ALL, "everyt"}, {SPECWORD_BOTH, "both"}, {SPECWORD_BUT, "but"},   {SPECWORD_BUT, "except"},
    {SPECWORD_ONE, "one"},  {SPECWORD_ONES, "ones"},  {SPECWORD_IT, "it"},     {SPECWORD_THEM, "them"},
    {SPECWORD_HIM, "him"},  {SPECWORD_HER, "her"},    {SPECWORD_ANY, "any"},   {SPECWORD_ANY, "either"},
};

// Both the word and the built-in are cut to VOC_SIGNIFICANT characters and must then be the same
// length, so a word shorter than the limit must match in full: with six significant characters
// "everything" matches "everyt" but "every" does not.
bool builtin_matches(const char* word, std::size_t length, const char* builtin)
{
    std::size_t a = length < VOC_SIGNIFICANT ? length : VOC_SIGNIFICANT;
    std::size_t b = std::strlen(builtin);
    if (b > VOC_SIGNIFICANT)
        b = VOC_SIGNIFICANT;
    return a == b && std::memcmp(word, builtin, a) == 0;
}

// When the game supplies a non-empty table of its own, special-word lookups use only that table
// and BUILTIN_SPECIALS is ignored.
bool has_game_specials(const VocabularyContext* voc)
{
    return voc->special_words && voc->special_words_size > 0;
}

// Walks the game's special-word table (code, length, text), stopping at an
// entry that would run past the table.
template <class Visit>
void each_game_special(const VocabularyContext* voc, Visit&& visit)
{
    const std::uint8_t* p = voc->special_words;
    const std::uint8_t* end = p + voc->special_words_size;
    // Each entry needs two header bytes, a code and a length, and then that many text bytes; the
    // walk also ends as soon as visit returns true.
    while (end - p >= 2) {
        char code = static_cast<char>(p[0]);
        std::size_t length = p[1];
        if (static_cast<std::size_t>(end - p - 2) < length)
            return;
        if (visit(code, reinterpret_cast<const char*>(p + 2), length))
            return;
        p += 2 + length;
    }
}

// The special code of a word, or 0.
char special_code(const VocabularyContext* voc, const char* word, std::size_t length)
{
    // Game words must match over their full length, unlike the cut-down comparison used for the
    // built-ins.
    char found = 0;
    if (has_game_specials(voc)) {
        each_game_special(voc, [&](char code, const char* text, std::size_t n) {
            if (n == length && std::memcmp(text, word, n) == 0) {
                found = code;
                return true;
            }
            return false;
        });
        return found;
    }
    for (const BuiltinSpecial& s : BUILTIN_SPECIALS)
        if (builtin_matches(word, length, s.word))
            return s.code;
    return 0;
}

// Reads one length-prefixed string of the compound-word table at *p; false
// when it would run past the end.
bool compound_string(const std::uint8_t** p, const std::uint8_t* end, const char** text, std::size_t* length)
{
    // Each string's 16-bit little-endian length counts its own prefix, so a value below
    // LENGTH_PREFIX_SIZE or above the bytes left ends the walk as if the table had run out.
    if (end - *p < 2)
        return false;
    std::size_t n = read_u16le(*p);
    if (n < LENGTH_PREFIX_SIZE || static_cast<std::size_t>(end - *p) < n)
        return false;
    *text = reinterpret_cast<const char*>(*p + LENGTH_PREFIX_SIZE);
    *length = n - LENGTH_PREFIX_SIZE;
    *p += n;
    return true;
}

// The replacement for the pair (first, second), or null.
const char* find_compound(const VocabularyContext* voc, const char* first, const char* second,
                          std::size_t* replacement_length)
{
    if (!voc->compound_words)
        return nullptr;
    std::size_t first_length = std::strlen(first);
    std::size_t second_length = std::strlen(second);
    // The table is a run of triples (first word, second word, replacement), searched in order; the
    // first triple whose two words equal the pair wins, and a triple that cannot be read in full
    // ends the search with null.
    const std::uint8_t* p = voc->compound_words;
    const std::uint8_t* end = p + voc->compound_words_size;
    for (;;) {
        const char *w1, *w2, *rep;
        std::size_t l1, l2, lr;
        if (!compound_string(&p, end, &w1, &l1) || !compound_string(&p, end, &w2, &l2) ||
            !compound_string(&p, end, &rep, &lr))
            return nullptr;
        if (l2 == second_length && l1 == first_length && std::memcmp(w2, second, l2) == 0 &&
            std::memcmp(w1, first, l1) == 0) {
            *replacement_length = lr;
            return rep;
        }
    }
}

// Looks up one word, with no second word, under the given part of speech; only whether a first
// match exists matters, and the cursor is thrown away.
bool dictionary_has(VocabularyContext* voc, const char* word, std::size_t length, std::uint16_t part)
{
    VocCursor cursor;
    return voc_find_first(voc, bytes(word), length, nullptr, 0, part, &cursor) != nullptr;
}

// Maps a stored part of speech to its word-type bit; plurals and any other part give 0 here, which
// is why voc_word_types handles PROP_PLURAL itself.
int part_bit(std::uint8_t part)
{
    switch (part) {
    case PROP_VERB: return WT_VERB;
    case PROP_NOUN: return WT_NOUN;
    case PROP_ADJECTIVE: return WT_ADJECTIVE;
    case PROP_PREPOSITION: return WT_PREP;
    case PROP_ARTICLE: return WT_ARTICLE;
    default: return 0;
    }
}

constexpr const char* TYPE_NAMES[] = {"article", "adj", "noun", "prep", "verb", "special", "plural", "unknown"};

// For each of the low eight bits set in types, prints the name at that bit's index in TYPE_NAMES,
// separated by commas; bits 0 and 2, for example, print "(article,noun)". Nothing is printed
// unless tracing is on.
void trace_types(VocabularyContext* voc, const char* token, int types)
{
    if (!voc_tracing(voc))
        return;
    char word[VOC_LINE_SIZE];
    voc_token_as_word(token, word, sizeof word);
    voc_trace(voc, "... %s (", word);
    bool first = true;
    for (int bit = 0; bit < 8; ++bit) {
        if (types & (1 << bit)) {
            voc_trace(voc, "%s%s", first ? "" : ",", TYPE_NAMES[bit]);
            first = false;
        }
    }
    voc_trace(voc, ")\n");
}

} // namespace

// ---------------------------------------------------------------------------
// Special words
// ---------------------------------------------------------------------------

bool voc_is_special(VocabularyContext* voc, const char* word, char code)
{
    std::size_t length = std::strlen(word);
    if (has_game_specials(voc)) {
        bool found = false;
        // found is overwritten for each entry, but the walk stops at the first entry matching both
        // code and text, so it ends true only in that case.
        each_game_special(voc, [&](char c, const char* text, std::size_t n) {
            found = c == code && n == length && std::memcmp(text, word, n) == 0;
            return found;
        });
        return found;
    }
    // Several built-ins share a code ("but" and "except" both carry SPECWORD_BUT), so every entry
    // is tried until one with the requested code matches.
    for (const BuiltinSpecial& s : BUILTIN_SPECIALS)
        if (s.code == code && builtin_matches(word, length, s.word))
            return true;
    return false;
}

void voc_special_text(VocabularyContext* voc, char code, char* buffer, std::size_t size, const char* default_text)
{
    if (size == 0)
        return;
    // The text is that of the first game entry carrying the code; with no game table, or no entry
    // for that code, default_text is used. It is cut to size - 1 bytes and always terminated.
    const char* text = default_text;
    std::size_t length = std::strlen(default_text);
    if (has_game_specials(voc)) {
        each_game_special(voc, [&](char c, const char* t, std::size_t n) {
            if (c != code)
                return false;
            text = t;
            length = n;
            return true;
        });
    }
    if (length > size - 1)
        length = size - 1;
    std::memcpy(buffer, text, length);
    buffer[length] = '\0';
}

bool voc_is_of(VocabularyContext* voc, const char* token)
{
    // Quoted tokens begin with a double quote and a binary length, so they are ruled out before
    // their text is compared.
    return !voc_is_quoted(token) && voc_is_special(voc, token, SPECWORD_OF);
}

// Writes the command back as text for the corrected tokenization: every
// token and a blank, the unknown word replaced by `correction`, quoted strings
// quoted again (with the backslashes the tokenizer doubled made single again,
// so that tokenizing doubles them only once).
std::size_t voc_rebuild_command(char* const* tokens, int count, int replaced, const char* correction,
                                std::size_t correction_length, char* out, std::size_t size)
{
    std::size_t n = 0;
    // put keeps one byte free for the terminator and drops any character past that, so an
    // over-long line is cut short instead of running past out.
    auto put = [&](char c) {
        if (n + 1 < size)
            out[n++] = c;
    };
    for (int i = 0; i < count; ++i) {
        const char* token = tokens[i];
        if (i == replaced) {
            for (std::size_t k = 0; k < correction_length; ++k)
                put(correction[k]);
        } else if (voc_is_quoted(token)) {
            const char* text = voc_quoted_text(token);
            std::size_t length = voc_quoted_length(token);
            // Text that contains a double quote is wrapped in single quotes, because the tokenizer
            // closes a string only at the quote character that opened it.
            char quote = std::memchr(text, '"', length) ? '\'' : '"';
            put(quote);
            for (std::size_t k = 0; k < length; ++k) {
                put(text[k]);
                // Skipping the second backslash of each pair undoes the doubling: stored a\\b is
                // written as a\b, which tokenizes back to a\\b and not a\\\\b.
                if (text[k] == '\\' && k + 1 < length && text[k + 1] == '\\')
                    ++k;
            }
            put(quote);
        } else {
            for (const char* p = token; *p; ++p)
                put(*p);
        }
        // A blank follows every token, the last included, so a non-empty rebuilt line ends in a
        // space.
        put(' ');
    }
    out[n] = '\0';
    return n;
}

// Whether a reply to "I don't know the word" is a correction ("oops word",
// "o word"); *correction then points at the corrected word.
bool voc_oops_reply(const char* reply, const char** correction)
{
    const char* r = reply;
    // Only ASCII blanks are skipped, and the prefixes are compared case-sensitively, so the caller
    // lowers the reply first.
    while (*r && !is_high(static_cast<std::uint8_t>(*r)) && is_space(static_cast<std::uint8_t>(*r)))
        ++r;
    std::size_t length = std::strlen(r);
    // The length checks need at least one byte after the prefix, so a bare "oops" or "o" is no
    // correction; "oops, lamp" and "o lamp" both give "lamp" once the following blanks are
    // skipped.
    if (length > 5 && (std::strncmp(r, "oops ", 5) == 0 || std::strncmp(r, "oops,", 5) == 0))
        r += 5;
    else if (length > 2 && (std::strncmp(r, "o ", 2) == 0 || std::strncmp(r, "o,", 2) == 0))
        r += 2;
    else
        return false;
    while (*r && !is_high(static_cast<std::uint8_t>(*r)) && is_space(static_cast<std::uint8_t>(*r)))
        ++r;
    *correction = r;
    return true;
}

// ---------------------------------------------------------------------------
// Reading a line
// ---------------------------------------------------------------------------

int voc_read_line(VocabularyContext* voc, std::uint16_t actor, std::uint16_t verb, char* buffer, std::size_t size,
                  int read_type, bool game_hooks)
{
    // With no room even for a terminator, the read is refused at once with 1, the same result as a
    // line the pre-parse hook rejects.
    if (size == 0)
        return 1;
    RunContext* run = voc->run;
    out_capture(voc->cache, false);
    out_set_capture_length(0);
    buffer[0] = '\0';

    // Restored on every way out, the stop request's included.
    struct StatusLine {
        bool old;
        ~StatusLine() { out_suspend_status_line(old); }
    } status{out_suspend_status_line(!game_hooks)};

    const char* prompt = ">";
    // Without game hooks the prompt hook is never consulted, so such reads always show ">" after a
    // blank line.
    std::uint16_t prompt_hook = game_hooks ? voc_hook(voc, REQ_PROMPT_HOOK) : OBJ_NONE;
    // The hook receives read_type and prints its own prompt; its output is flushed without ending
    // the line, and the built-in prompt becomes empty so that only one prompt is shown.
    if (prompt_hook != OBJ_NONE) {
        push_number(run, read_type);
        voc_call_function(voc, prompt_hook, 1);
        out_flush(OUT_FLUSH_NO_LINE_END);
        prompt = "";
    } else {
        out_blank_line();
    }

    if (read_command_line(prompt, buffer, size) != 0)
        err_signal(voc->errors, ERR_FACILITY_TADS, ERR_SIGNAL_QUIT);

    // Only the exact line "$$ABEND" does this: the script is closed and the host thread ends with
    // status 1.
    if (std::strcmp(buffer, "$$ABEND") == 0) {
        script_close();
        host_end_thread(1);
    }
    // Reads without game hooks return the raw line here and skip both the after-read and the
    // pre-parse hooks.
    if (!game_hooks)
        return 0;

    std::uint16_t after_read = voc_hook(voc, REQ_AFTER_READ_HOOK);
    if (after_read != OBJ_NONE) {
        push_number(run, read_type);
        voc_call_function(voc, after_read, 1);
    }

    std::uint16_t preparse_ext = voc_hook(voc, REQ_PREPARSE_EXT_HOOK);
    // Runs only for reads other than commands. It gets read_type, the line, the verb and the
    // actor, pushed in that order, and may return a string that replaces buffer (copied within
    // size), nil to refuse the line with 1, or anything else to keep the line as typed.
    if (read_type != READ_COMMAND && preparse_ext != OBJ_NONE) {
        push_number(run, read_type);
        push_text(run, buffer, std::strlen(buffer));
        push_object(run, verb);
        push_object(run, actor);
        StackEntry result = voc_call_function(voc, preparse_ext, 4);
        if (result.type == TYPE_STRING)
            voc_copy_string(result, buffer, size);
        else if (result.type == TYPE_NIL)
            return 1;
    }
    return 0;
}

// ---------------------------------------------------------------------------
// Tokenizing
// ---------------------------------------------------------------------------

int voc_tokenize(VocabularyContext* voc, const char* line, char* buffer, std::size_t buffer_size, char** tokens,
                 std::size_t max_tokens, bool lower_case, bool one_ones, bool report)
{
    const std::uint8_t* p = bytes(line);
    std::size_t out = 0;
    std::size_t n = 0;
    // fits(k) tells whether k more bytes fit; writing it as out <= buffer_size - k after checking
    // k keeps the sum from wrapping around.
    auto fits = [&](std::size_t k) { return k <= buffer_size && out <= buffer_size - k; };

    for (;;) {
        while (*p && !is_high(*p) && is_space(*p))
            ++p;
        if (!*p)
            break;
        // The limit is checked before a token is started, which keeps tokens[n] within the
        // max_tokens + 1 slots needed for the closing null.
        if (n >= max_tokens)
            return -1;
        std::uint8_t c = *p;
        char* token = buffer + out;

        if (starts_word(c)) {
            while (in_word(*p)) {
                if (!fits(1))
                    return -1;
                buffer[out++] = static_cast<char>(lower_case ? lower(*p) : *p);
                ++p;
            }
            std::size_t length = static_cast<std::size_t>(buffer + out - token);
            // "Mr." keeps its period when the game knows the word with it.
            if (*p == '.' && fits(1)) {
                // The period is written tentatively so that the lookup sees the word with it; when
                // neither a noun nor an adjective is found, out is not advanced, the terminator
                // below overwrites it, and the period is read next as punctuation.
                buffer[out] = '.';
                if (dictionary_has(voc, token, length + 1, PROP_NOUN) ||
                    dictionary_has(voc, token, length + 1, PROP_ADJECTIVE)) {
                    ++out;
                    ++p;
                }
            }
            if (!fits(1))
                return -1;
            buffer[out++] = '\0';

            // A compound needs an unquoted previous token. On a match that token is reused: n
            // steps back one and out rewinds to its start, so the two words become the single
            // replacement text, which is then checked for a special code like any word.
            if (n > 0 && !voc_is_quoted(tokens[n - 1])) {
                std::size_t replacement_length = 0;
                const char* replacement = find_compound(voc, tokens[n - 1], token, &replacement_length);
                if (replacement) {
                    token = tokens[--n];
                    out = static_cast<std::size_t>(token - buffer);
                    if (!fits(replacement_length + 1))
                        return -1;
                    std::memcpy(token, replacement, replacement_length);
                    out += replacement_length;
                    buffer[out++] = '\0';
                }
            }

            // A special word collapses to its one-byte code, and out is reset to just past the
            // code's terminator, freeing the rest of the word's bytes. "of" always keeps its text,
            // since voc_is_of finds it later, and "one" and "ones" collapse only when one_ones is
            // set.
            char code = special_code(voc, token, std::strlen(token));
            if (code && code != SPECWORD_OF &&
                ((code != SPECWORD_ONE && code != SPECWORD_ONES) || one_ones)) {
                token[0] = code;
                token[1] = '\0';
                out = static_cast<std::size_t>(token - buffer) + 2;
            }
            tokens[n++] = token;
            continue;
        }

        if (is_digit(c)) {
            // A number may go on with letters, high bytes, apostrophes and hyphens, as in "3rd" or
            // "1-2", and it is copied byte for byte, never lowered.
            while (is_digit(*p) || is_ascii_letter(*p) || is_high(*p) || *p == '\'' || *p == '-') {
                if (!fits(1))
                    return -1;
                buffer[out++] = static_cast<char>(*p++);
            }
            if (!fits(1))
                return -1;
            buffer[out++] = '\0';
            tokens[n++] = token;
            continue;
        }

        if (c == '!' || c == '.' || c == ';' || c == '?' || c == ',' || c == ':') {
            if (!fits(2))
                return -1;
            // The six marks give just two tokens: comma and colon become ",", while period,
            // semicolon, question mark and exclamation mark all become ".".
            buffer[out++] = (c == ',' || c == ':') ? ',' : '.';
            buffer[out++] = '\0';
            ++p;
            tokens[n++] = token;
            continue;
        }

        // A quoted token is a double quote, a 16-bit length, the text and a terminator. Either
        // quote character opens a string, only the same one closes it, and a string left open runs
        // to the end of the line.
        if (c == '"' || c == '\'') {
            ++p;
            if (!fits(1 + LENGTH_PREFIX_SIZE))
                return -1;
            buffer[out++] = '"';
            std::size_t length_at = out;
            out += LENGTH_PREFIX_SIZE;
            while (*p && *p != c) {
                // Each backslash is stored twice, so it needs two bytes of room, which is why k
                // bytes are checked before copying.
                std::size_t k = *p == '\\' ? 2 : 1;
                if (!fits(k))
                    return -1;
                buffer[out++] = static_cast<char>(*p);
                if (k == 2)
                    buffer[out++] = '\\';
                ++p;
            }
            if (*p == c)
                ++p;
            // The stored length counts the prefix plus the stored text: for 'a\b' the text is
            // a\\b, so the value is LENGTH_PREFIX_SIZE + 4.
            std::size_t stored = out - length_at;
            if (stored > 0xFFFF || !fits(1))
                return -1;
            write_u16le(reinterpret_cast<std::uint8_t*>(buffer + length_at), static_cast<std::uint16_t>(stored));
            buffer[out++] = '\0';
            tokens[n++] = token;
            continue;
        }

        // Any other character ends tokenizing with -1. When report is set, message 1 is shown with
        // that character as its argument, wrapped in \H- and \H+ while output is in HTML mode.
        if (report) {
            bool html = out_html_mode();
            if (html)
                out_print("\\H-");
            voc_message(voc, 1, nullptr, static_cast<int>(c));
            if (html)
                out_print("\\H+");
        }
        return -1;
    }
    // A null ends the array after the last token; the count is returned, 0 for a blank line.
    tokens[n] = nullptr;
    return static_cast<int>(n);
}

int voc_tokenize_line(VocabularyContext* voc, const char* line, TokenList* out, bool lower_case, bool one_ones,
                      bool report)
{
    *out = TokenList{};
    std::size_t length = std::strlen(line);
    // Every token consumes at least one byte of the line and stores at most
    // twice what it consumed plus a few bytes (a lone quote makes the widest
    // token); a compound replacement may be longer than its two words.
    std::size_t buffer_size = 2 * length + 16 + 256;
    // A 10-byte line gets a 292-byte buffer and up to 11 tokens; since every token consumes at
    // least one byte, length + 1 tokens is never exceeded.
    std::size_t max_tokens = length + 1;
    char* buffer = static_cast<char*>(voc_scratch_alloc(voc, buffer_size));
    char** tokens = static_cast<char**>(voc_scratch_alloc(voc, (max_tokens + 1) * sizeof(char*)));
    // The types array gets a slot for each possible token but is not filled here; voc_check_words
    // writes it.
    int* types = static_cast<int*>(voc_scratch_alloc(voc, (max_tokens + 1) * sizeof(int)));
    int count = voc_tokenize(voc, line, buffer, buffer_size, tokens, max_tokens, lower_case, one_ones, report);
    // On failure *out stays the empty list set above.
    if (count < 0)
        return -1;
    out->tokens = tokens;
    out->types = types;
    out->count = count;
    return count;
}

// ---------------------------------------------------------------------------
// Word types
// ---------------------------------------------------------------------------

int voc_word_types(VocabularyContext* voc, const char* word, std::size_t length, bool of_is_special)
{
    const std::uint8_t* w = bytes(word);
    // Any token whose first byte is not a lower-case ASCII letter, a high byte, a hyphen or an
    // apostrophe, such as punctuation, a number, a quoted string or a word starting with a
    // capital, is WT_SPECIAL with no lookup.
    if (length == 0 || !(starts_word(w[0]) || w[0] == '\'') || is_upper(w[0]))
        return WT_SPECIAL;
    int types = 0;
    // Every matching entry in the word's hash bucket contributes, and all live definitions of each
    // are merged, so a word defined as both noun and adjective gets both bits.
    for (WordEntry* e = voc->buckets[voc_hash(w, length)]; e; e = e->next) {
        if (!voc_word_matches(w, length, word_text(e), e->length1))
            continue;
        for (std::uint32_t i = e->definitions; i != VOC_NO_DEFINITION;) {
            WordDefinition* d = voc_definition(voc, i);
            i = d->next;
            if (d->flags & VOCFLAG_DELETED)
                continue;
            // A plural counts only when the given length equals the entry's length1, and when it
            // counts it sets the noun bit as well; a match at any other length adds nothing.
            if (d->part == PROP_PLURAL) {
                if (length == e->length1)
                    types |= WT_PLURAL | WT_NOUN;
            } else {
                types |= part_bit(d->part);
            }
        }
    }
    // Only a word with no dictionary types falls back to the "of" test, and only when asked and
    // when the word plus terminator fits a VOC_LINE_SIZE buffer.
    if (types == 0 && of_is_special && length < VOC_LINE_SIZE) {
        char text[VOC_LINE_SIZE];
        std::memcpy(text, word, length);
        text[length] = '\0';
        if (voc_is_special(voc, text, SPECWORD_OF))
            types = WT_SPECIAL;
    }
    return types;
}

int voc_check_words(VocabularyContext* voc, TokenList* list, char* line_buffer)
{
    for (;;) {
        voc_trace(voc, ". Checking words:\n");
        // reported holds the index of the unknown word to ask about, or -1. A word is asked about
        // only while unknown_left is positive, and it is the one whose place among the unknown
        // words equals unknown_total - unknown_left: with a total of 3 and 2 left, the second
        // unknown word (place 1) is reported.
        int reported = -1;
        int unknown = 0;
        for (int i = 0; i < list->count; ++i) {
            const char* token = list->tokens[i];
            int types = voc_word_types(voc, token, voc_token_length(token), false);
            // "of" is not in the dictionary yet is not unknown either, so its types stay 0.
            if (types == 0 && !voc_is_of(voc, token))
                types = WT_UNKNOWN;
            list->types[i] = types;
            trace_types(voc, token, types);
            if (types & WT_UNKNOWN) {
                if (voc->unknown_left > 0 && unknown == voc->unknown_total - voc->unknown_left) {
                    reported = i;
                    break;
                }
                ++unknown;
            }
        }
        // With nothing to report, both counters are set to the number of unknown words found and
        // the check succeeds with 0.
        if (reported < 0) {
            voc->unknown_left = unknown;
            voc->unknown_total = unknown;
            return 0;
        }

        // Clearing unknown_left first means the next pass over the corrected list reports nothing
        // and only recounts.
        voc->unknown_left = 0;
        voc_message(voc, 2, nullptr, list->tokens[reported]);
        char reply[VOC_LINE_SIZE];
        // The reply is read as READ_OOPS, and a failed read ends the check with 1; the reply is
        // then lowered so that "OOPS" is recognized as well.
        if (voc_read_line(voc, OBJ_NONE, OBJ_NONE, reply, sizeof reply, READ_OOPS) != 0)
            return 1;
        for (char* c = reply; *c; ++c)
            *c = static_cast<char>(lower(static_cast<std::uint8_t>(*c)));
        const char* r = nullptr;
        // A reply that is not a correction is taken as a new command: without its leading blanks
        // and cut to VOC_LINE_SIZE - 1 bytes, it goes into line_buffer, redo is set and 1 is
        // returned.
        if (!voc_oops_reply(reply, &r)) {
            const char* c = reply;
            while (*c && !is_high(static_cast<std::uint8_t>(*c)) && is_space(static_cast<std::uint8_t>(*c)))
                ++c;
            std::size_t n = std::strlen(c);
            if (n > VOC_LINE_SIZE - 1)
                n = VOC_LINE_SIZE - 1;
            std::memcpy(line_buffer, c, n);
            line_buffer[n] = '\0';
            voc->unknown_left = 0;
            voc->redo = true;
            return 1;
        }
        // The correction stops at the first period, comma, question mark or exclamation mark, so
        // "oops lamp." puts "lamp" in place of the unknown word.
        std::size_t correction = std::strcspn(r, ".,?!");

        std::size_t size = 0;
        for (int i = 0; i < list->count; ++i)
            size += voc_token_length(list->tokens[i]) + 3;
        size += correction + 1;
        char* text = static_cast<char*>(voc_scratch_alloc(voc, size));
        voc_rebuild_command(list->tokens, list->count, reported, r, correction, text, size);
        TokenList fresh;
        // The rebuilt line is tokenized again without lowering, without one/ones codes and with
        // errors reported; a failure or an empty result ends with 1, otherwise the loop checks the
        // new list.
        if (voc_tokenize_line(voc, text, &fresh, false, false, true) <= 0)
            return 1;
        *list = fresh;
    }
}

// ---------------------------------------------------------------------------
// Built-in operations
// ---------------------------------------------------------------------------

void voc_push_tokens(VocabularyContext* voc, char* const* tokens, int count)
{
    // The total counts the list's own prefix; each element adds a type byte, a length prefix and
    // the text, and a quoted token's text gets back its two enclosing quotes.
    std::size_t size = LENGTH_PREFIX_SIZE;
    for (int i = 0; i < count; ++i) {
        const char* t = tokens[i];
        std::size_t length = voc_is_quoted(t) ? voc_quoted_length(t) + 2 : std::strlen(t);
        size += 1 + LENGTH_PREFIX_SIZE + length;
    }
    // A list too large for the 16-bit size field raises a heap-overflow error and is not built.
    if (size > 0xFFFF)
        err_signal(voc->errors, ERR_FACILITY_TADS, ERR_HEAP_OVERFLOW);
    std::uint8_t* list = heap_reserve(voc->run, size);
    write_u16le(list, static_cast<std::uint16_t>(size));
    std::uint8_t* p = list + LENGTH_PREFIX_SIZE;
    for (int i = 0; i < count; ++i) {
        const char* t = tokens[i];
        bool quoted = voc_is_quoted(t);
        std::size_t length = quoted ? voc_quoted_length(t) : std::strlen(t);
        *p++ = TYPE_STRING;
        // The element length counts its own prefix and, for a quoted token, the two added quotes;
        // quoted text is copied as stored, so its backslashes stay doubled.
        write_u16le(p, static_cast<std::uint16_t>(length + (quoted ? 2 : 0) + LENGTH_PREFIX_SIZE));
        p += LENGTH_PREFIX_SIZE;
        if (quoted)
            *p++ = '"';
        std::memcpy(p, quoted ? voc_quoted_text(t) : t, length);
        p += length;
        if (quoted)
            *p++ = '"';
    }
    StackEntry e;
    e.type = TYPE_LIST;
    e.bytes = list;
    push_raw(voc->run, e);
}

void voc_builtin_tokenize(VocabularyContext* voc)
{
    std::uint8_t* string = pop_string(voc->run);
    VocScratchMark mark(voc);
    std::size_t length = read_u16le(string);
    // The string's length prefix counts itself; a value below the prefix size is read as an empty
    // string.
    length = length >= LENGTH_PREFIX_SIZE ? length - LENGTH_PREFIX_SIZE : 0;
    char* text = static_cast<char*>(voc_scratch_alloc(voc, length + 1));
    std::memcpy(text, string + LENGTH_PREFIX_SIZE, length);
    text[length] = '\0';
    TokenList list;
    // Tokens are lowered, "one" and "ones" keep their text, and a line with an unknown character
    // reports nothing and pushes nil.
    if (voc_tokenize_line(voc, text, &list, true, false, false) < 0)
        push_nil(voc->run);
    else
        voc_push_tokens(voc, list.tokens, list.count);
}

namespace {

// Walks the elements of a stored list: type byte and payload.
template <class Visit>
void each_element(const std::uint8_t* list, Visit&& visit)
{
    // The list's first 16-bit value is its full size including that prefix; each payload's size
    // comes from value_size for its type byte.
    const std::uint8_t* end = list + read_u16le(list);
    for (const std::uint8_t* p = list + LENGTH_PREFIX_SIZE; p < end;) {
        visit(p[0], p + 1);
        p += 1 + value_size(p[0], p + 1);
    }
}

std::size_t element_count(const std::uint8_t* list)
{
    std::size_t n = 0;
    each_element(list, [&](std::uint8_t, const std::uint8_t*) { ++n; });
    return n;
}

std::size_t string_length(const std::uint8_t* payload)
{
    std::uint16_t n = read_u16le(payload);
    return n >= LENGTH_PREFIX_SIZE ? n - LENGTH_PREFIX_SIZE : 0;
}

} // namespace

void voc_builtin_token_types(VocabularyContext* voc)
{
    std::uint8_t* list = pop_list(voc->run);
    VocScratchMark mark(voc);
    std::int32_t* types =
        static_cast<std::int32_t*>(voc_scratch_alloc(voc, (element_count(list) + 1) * sizeof(std::int32_t)));
    std::size_t n = 0;
    // Only string elements produce a type, so a list that holds other values gives fewer numbers
    // than it has elements.
    each_element(list, [&](std::uint8_t type, const std::uint8_t* payload) {
        if (type != TYPE_STRING)
            return;
        std::size_t length = string_length(payload);
        int t = 0;
        // Strings over 255 bytes are not looked up and, like words with no types, come out
        // WT_UNKNOWN; with of_is_special set, "of" comes out WT_SPECIAL.
        if (length <= 255)
            t = voc_word_types(voc, reinterpret_cast<const char*>(payload + LENGTH_PREFIX_SIZE), length, true);
        types[n++] = t ? t : WT_UNKNOWN;
    });
    voc_push_numbers(voc, types, n);
}

void voc_builtin_dict_lookup(VocabularyContext* voc)
{
    RunContext* run = voc->run;
    // The word list is popped first, then the list of type masks that pairs with it element by
    // element.
    std::uint8_t* words = pop_list(run);
    std::uint8_t* types = pop_list(run);
    VocScratchMark mark(voc);
    constexpr std::size_t MAX_FOUND = 199;
    std::uint16_t* found = static_cast<std::uint16_t*>(voc_scratch_alloc(voc, MAX_FOUND * sizeof(std::uint16_t)));
    std::uint16_t* word_objects =
        static_cast<std::uint16_t*>(voc_scratch_alloc(voc, MAX_FOUND * sizeof(std::uint16_t)));
    std::size_t found_count = 0;
    bool first = true;
    bool empty = false;

    const std::uint8_t* t = types + LENGTH_PREFIX_SIZE;
    const std::uint8_t* types_end = types + read_u16le(types);
    each_element(words, [&](std::uint8_t type, const std::uint8_t* payload) {
        // The type list is walked in step with the word list.
        std::uint8_t type_type = TYPE_NIL;
        std::int32_t mask = 0;
        // The mask is consumed before the word is checked, so the two lists stay aligned even for
        // skipped words; a missing or non-number mask leaves part 0 and finds nothing.
        if (t < types_end) {
            type_type = t[0];
            if (type_type == TYPE_NUMBER)
                mask = read_i32le(t + 1);
            t += 1 + value_size(t[0], t + 1);
        }
        if (type != TYPE_STRING || empty)
            return;
        static constexpr struct {
            int bit;
            std::uint16_t part;
        } ORDER[] = {{WT_ARTICLE, PROP_ARTICLE}, {WT_ADJECTIVE, PROP_ADJECTIVE}, {WT_NOUN, PROP_NOUN},
                     {WT_PREP, PROP_PREPOSITION}, {WT_VERB, PROP_VERB},       {WT_PLURAL, PROP_PLURAL}};
        std::uint16_t part = 0;
        // Only the first bit met in ORDER picks the part of speech: a mask with both noun and
        // adjective bits searches adjectives.
        if (type_type == TYPE_NUMBER)
            for (const auto& o : ORDER)
                if (mask & o.bit) {
                    part = o.part;
                    break;
                }
        std::size_t count = 0;
        if (part != 0) {
            const std::uint8_t* text = payload + LENGTH_PREFIX_SIZE;
            std::size_t length = string_length(payload);
            std::size_t split = 0;
            // The string splits at its first ASCII blank into two words, as in "pool table"; any
            // further blanks are skipped and the rest goes in as the second word, or null when
            // there is no blank.
            while (split < length && !(text[split] < 0x80 && is_space(text[split])))
                ++split;
            std::size_t second = split;
            while (second < length && text[second] < 0x80 && is_space(text[second]))
                ++second;
            VocCursor cursor;
            for (WordDefinition* d = voc_find_first(voc, text, split, split < length ? text + second : nullptr,
                                                    length - second, part, &cursor);
                 d && count < MAX_FOUND; d = voc_find_next(voc, &cursor)) {
                // Each object is kept once, and at most MAX_FOUND objects are gathered for a word.
                bool seen = false;
                for (std::size_t k = 0; k < count; ++k)
                    seen = seen || word_objects[k] == d->object;
                if (!seen)
                    word_objects[count++] = d->object;
            }
        }
        // The first string word sets the candidates and each later one narrows them to the objects
        // both share; a non-string element changes nothing. With "red" as an adjective and "ball"
        // as a noun, only objects defining both remain.
        if (first) {
            std::memcpy(found, word_objects, count * sizeof(std::uint16_t));
            found_count = count;
            first = false;
        } else {
            std::size_t kept = 0;
            for (std::size_t i = 0; i < found_count; ++i) {
                bool in_word = false;
                for (std::size_t k = 0; k < count; ++k)
                    in_word = in_word || word_objects[k] == found[i];
                if (in_word)
                    found[kept++] = found[i];
            }
            found_count = kept;
        }
        // Once the candidates are empty, later words are skipped, their masks still consumed, and
        // an empty list is pushed.
        if (found_count == 0)
            empty = true;
    });
    // A word list with no string elements leaves found_count 0, so an empty list is pushed then
    // too.
    voc_push_objects(voc, found, empty ? 0 : found_count);
}
