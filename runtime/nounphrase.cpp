// Noun phrases: reading "all", "all but", "both of", "any", pronouns, quoted
// strings, numbers, counts, articles, adjectives, nouns, plurals and
// of-phrases out of a typed token list, joined into lists by "and" and
// commas, and finding every object whose vocabulary matches all the words of
// a phrase. Choosing among the candidates is resolution's work (resolve.cpp).
//
// Candidate sets are fixed arrays of VOC_MAX_OBJECTS in the scratch area;
// every list written here is bounded by the same limit, so a phrase that
// matches too much ends in a message, never past an array.
#include "parser.h"

#include <cstring>

#include "errors.h"
#include "parser_internal.h"
#include "run_context.h"
#include "values.h"
#include "vocabulary.h"

namespace {

// A token counts as a number when its first character is a digit. Only that character is checked,
// so a token such as "3rd" also passes.
bool is_number(const char* token)
{
    return token[0] >= '0' && token[0] <= '9';
}

// True only for a one-character token equal to code. Special words reach this code as
// single-character codes.
bool is_code(const char* token, char code)
{
    return token[0] == code && token[1] == '\0';
}

// Commas are tested with the same code as "and", so voc_noun_list treats "a, b" and "a and b"
// alike as separators.
bool is_comma(const char* token)
{
    return is_code(token, SPECWORD_AND);
}

// Writes a value-initialised entry. That empty entry is the end marker that voc_list_end
// recognises.
void terminate(ObjectListEntry* e)
{
    *e = ObjectListEntry{};
}

// A set of candidate objects with their match flags.
struct Candidates {
    // objects and flags are parallel arrays of VOC_MAX_OBJECTS slots each. Index i of both
    // describes one candidate.
    std::uint16_t* objects;
    std::uint32_t* flags;
    int count = 0;
};

// Both arrays come from the scratch area, so they live only until the enclosing VocScratchMark
// releases them. count starts at zero.
Candidates new_candidates(VocabularyContext* voc)
{
    Candidates c;
    c.objects = static_cast<std::uint16_t*>(voc_scratch_alloc(voc, VOC_MAX_OBJECTS * sizeof(std::uint16_t)));
    c.flags = static_cast<std::uint32_t*>(voc_scratch_alloc(voc, VOC_MAX_OBJECTS * sizeof(std::uint32_t)));
    return c;
}

// Adds every object defining `word` as `part`; false when the set is full.
bool add_definitions(VocabularyContext* voc, const char* word, std::uint16_t part, std::uint32_t base_flags,
                     std::uint16_t* objects, std::uint32_t* flags, int* count)
{
    std::size_t length = std::strlen(word);
    VocCursor cursor;
    // Walks every definition of the word for the given part of speech, one cursor step at a time.
    for (WordDefinition* d = voc_find_first(voc, reinterpret_cast<const std::uint8_t*>(word), length, nullptr, 0,
                                            part, &cursor);
         d; d = voc_find_next(voc, &cursor)) {
        std::uint32_t f = base_flags;
        // A definition whose stored word is longer than the typed token matched by prefix, so the
        // candidate gets NP_TRUNC.
        if (cursor.entry && length < cursor.entry->length1)
            f |= NP_TRUNC;
        bool seen = false;
        // An object is skipped only when it is already present with the same flags. The same
        // object can appear twice, once with NP_TRUNC and once without.
        for (int i = 0; i < *count && !seen; ++i)
            seen = objects[i] == d->object && flags[i] == f;
        if (seen)
            continue;
        // The limit is checked before writing. A duplicate still passes when the set is full, but
        // the first new object past the limit ends the walk with false and leaves count at
        // VOC_MAX_OBJECTS.
        if (*count >= VOC_MAX_OBJECTS)
            return false;
        objects[*count] = d->object;
        flags[*count] = f;
        ++*count;
    }
    return true;
}

// Copies the entries of `from` (terminated) after the `n` entries of `out`;
// false when the list would pass VOC_MAX_OBJECTS.
bool append(ObjectListEntry* out, int* n, const ObjectListEntry* from, int count, std::uint32_t extra_flags)
{
    // The copy is refused whole rather than done in part. out needs room for VOC_MAX_OBJECTS
    // entries plus the terminator, as voc_new_object_list allocates.
    if (*n + count > VOC_MAX_OBJECTS)
        return false;
    for (int i = 0; i < count; ++i) {
        out[*n] = from[i];
        // extra_flags is ORed onto every copied entry, for example NP_EXCEPT for the objects after
        // "all but".
        out[*n].flags |= extra_flags;
        ++*n;
    }
    // Terminating after every append keeps out a valid list even if a later append is refused.
    terminate(&out[*n]);
    return true;
}

// What call_phrase_hook answers when the game lets the built-in reader run.
constexpr int NP_HOOK_BUILTIN = -100;

// The game's nounPhraseHook: the phrase result, or NP_HOOK_BUILTIN.

int call_phrase_hook(VocabularyContext* voc, std::uint16_t hook, char** tokens, int* types, int start, int* next,
                     bool complain, ObjectListEntry* out, bool actor_check, bool* no_match)
{
    // The five values pushed below are the arguments voc_call_function passes to the hook: actor
    // flag, complain flag, one-based start, word types and tokens.
    RunContext* run = voc->run;
    int count = voc_token_count(tokens);
    push_logical(run, actor_check);
    push_logical(run, complain);
    // The hook works with 1-based positions, so start 0 is passed as 1.
    push_number(run, start + 1);
    voc_push_numbers(voc, reinterpret_cast<const std::int32_t*>(types), static_cast<std::size_t>(count));
    voc_push_tokens(voc, tokens, count);
    StackEntry result = voc_call_function(voc, hook, 5);
    // A number answer means: 2 asks for the built-in reader, 3 means no phrase here (0), and any
    // other number is an error (-1).
    if (result.type == TYPE_NUMBER) {
        if (result.number == 2)
            return NP_HOOK_BUILTIN;
        if (result.number == 3)
            return 0;
        return -1;
    }
    // An answer that is neither a number nor a list also falls back to the built-in reader.
    if (result.type != TYPE_LIST)
        return NP_HOOK_BUILTIN;
    const std::uint8_t* list = result.bytes;
    // The first field of a list value holds its total length, prefix included, so end points one
    // past its last element.
    const std::uint8_t* end = list + read_u16le(list);
    const std::uint8_t* p = list + LENGTH_PREFIX_SIZE;
    // The list must begin with a number: the 1-based index of the first token after the phrase.
    if (p >= end || p[0] != TYPE_NUMBER)
        return NP_HOOK_BUILTIN;
    // That index is made 0-based and clamped into [start, count]. For example, a hook answering 5
    // for a phrase at index 2 gives stop 4, so tokens 2 and 3 are consumed.
    int stop = read_i32le(p + 1) - 1;
    if (stop < start)
        stop = start;
    if (stop > count)
        stop = count;
    p += 1 + NUMBER_PAYLOAD_SIZE;

    // The list is read completely before anything else touches the heap.
    char* first = tokens[start] ? tokens[start] : nullptr;
    // Every entry the hook returns gets the same word range: the first and last consumed tokens,
    // or the first token alone when nothing was consumed.
    char* last = stop > start ? tokens[stop - 1] : first;
    int n = 0;
    int unknown_added = 0;
    // Stops one short of VOC_MAX_OBJECTS to leave room for the terminator. Elements beyond that
    // are ignored.
    while (p < end && n < VOC_MAX_OBJECTS - 1) {
        std::uint8_t type = p[0];
        std::uint16_t object = OBJ_NONE;
        // Elements that are not objects, such as nil, become OBJ_NONE entries.
        if (type == TYPE_OBJECT)
            object = read_u16le(p + 1);
        // value_size gives the payload size, so p moves past the element whatever its type.
        p += 1 + value_size(type, p + 1);
        std::uint32_t flags = 0;
        // An element may be followed by a number holding its NP_ flags. Without one, its flags
        // stay 0.
        if (p < end && p[0] == TYPE_NUMBER) {
            flags = static_cast<std::uint32_t>(read_i32le(p + 1));
            p += 1 + NUMBER_PAYLOAD_SIZE;
        }
        if (flags & NP_UNKNOWN)
            ++unknown_added;
        out[n++] = ObjectListEntry{object, first, last, nullptr, flags};
    }
    terminate(&out[n]);
    // unknown_left drops by one for each unknown word the hook consumed, never going below zero.
    // It then rises by one for each entry the hook flagged NP_UNKNOWN.
    for (int i = start; i < stop; ++i)
        if ((types[i] & WT_UNKNOWN) && voc->unknown_left > 0)
            --voc->unknown_left;
    voc->unknown_left += unknown_added;
    // Consuming words while returning no objects is reported to the caller through no_match.
    if (stop > start && n == 0)
        *no_match = true;
    *next = stop;
    return n;
}

// Gives the name shown in trace lines. Any code other than ALL or BOTH is shown as ANY/EITHER.
const char* leading_name(char code)
{
    switch (code) {
    case SPECWORD_ALL: return "ALL";
    case SPECWORD_BOTH: return "BOTH";
    default: return "ANY/EITHER";
    }
}

} // namespace

// Counts entries up to the terminator, which is not counted, so an empty list gives 0.
int voc_list_length(const ObjectListEntry* list)
{
    int n = 0;
    while (!voc_list_end(list[n]))
        ++n;
    return n;
}

// Allocates VOC_MAX_OBJECTS slots plus one for the terminator. The list starts empty and is freed
// with the scratch mark.
ObjectListEntry* voc_new_object_list(VocabularyContext* voc)
{
    auto* list =
        static_cast<ObjectListEntry*>(voc_scratch_alloc(voc, (VOC_MAX_OBJECTS + 1) * sizeof(ObjectListEntry)));
    terminate(&list[0]);
    return list;
}

// Rebuilds the words of tokens[first, end) as readable text for messages, stopping early at a null
// token.
void voc_phrase_text(VocabularyContext* voc, char* buffer, std::size_t size, char** tokens, int first, int end)
{
    // With size 0 there is no room even for the terminating NUL.
    if (size == 0)
        return;
    std::size_t n = 0;
    // put copies at most size-1 characters in total and silently drops the rest, keeping one byte
    // for the closing NUL.
    auto put = [&](const char* text, std::size_t length) {
        for (std::size_t i = 0; i < length && n + 1 < size; ++i)
            buffer[n++] = text[i];
    };
    for (int i = first; i < end && tokens[i]; ++i) {
        const char* token = tokens[i];
        char word[VOC_LINE_SIZE];
        // The game may have its own word for "of", so the text comes from voc_special_text, with
        // "of" as the fallback.
        if (voc_is_of(voc, token)) {
            voc_special_text(voc, SPECWORD_OF, word, sizeof word, "of");
        } else if (token[1] == '\0' && token[0] >= 'A' && token[0] <= 'Z') {
            // A special word's code: the game's word for it.
            static constexpr struct {
                char code;
                const char* word;
            } DEFAULTS[] = {{SPECWORD_ALL, "all"}, {SPECWORD_BOTH, "both"}, {SPECWORD_BUT, "but"},
                            {SPECWORD_ONE, "one"}, {SPECWORD_ONES, "ones"}, {SPECWORD_IT, "it"},
                            {SPECWORD_THEM, "them"}, {SPECWORD_HIM, "him"}, {SPECWORD_HER, "her"},
                            {SPECWORD_ANY, "any"}};
            // A code missing from DEFAULTS uses the token itself as its fallback text.
            const char* fallback = token;
            for (const auto& d : DEFAULTS)
                if (d.code == token[0])
                    fallback = d.word;
            voc_special_text(voc, token[0], word, sizeof word, fallback);
        } else {
            voc_token_as_word(token, word, sizeof word);
        }
        std::size_t length = std::strlen(word);
        put(word, length);
        // A space goes between words but not after the last word. A word ending in '.' gets a
        // backslash before that space.
        if (i + 1 < end && tokens[i + 1]) {
            if (length > 0 && word[length - 1] == '.')
                put("\\", 1);
            put(" ", 1);
        }
    }
    // n never exceeds size-1, so the terminator always fits.
    buffer[n] = '\0';
}

// Fills candidates and flags with the objects that tokens[word] could mean, choosing parts of
// speech from its type bits and its position. Returns the count, or -1 after message 3 when the
// arrays would overflow.
int voc_word_candidates(VocabularyContext* voc, std::uint16_t* candidates, std::uint32_t* flags, char** tokens,
                        int* types, int phrase_start, int word, int phrase_end, int of_index)
{
    const char* token = tokens[word];
    int t = types[word];
    // A word is "last" when it ends the phrase or stands just before "of". In "box of red
    // matches", both "box" and "matches" are last.
    bool last = word + 1 == phrase_end || (of_index >= 0 && word + 1 == of_index);
    int count = 0;
    bool full = false;
    // look writes a trace line and adds definitions. Overflow only sets full, so every lookup
    // still runs before the message.
    auto look = [&](std::uint16_t part, std::uint32_t f, const char* as, const char* plural_note) {
        voc_trace(voc, "... %s (treating as %s%s)\n", token, as, plural_note);
        if (!add_definitions(voc, token, part, f, candidates, flags, &count))
            full = true;
    };
    const char* plural_note = (t & WT_PLURAL) ? " + plural" : "";

    // A word that can be a noun or an adjective is read as a noun only at the end of the phrase,
    // where it is also tried as an adjective with NP_ENDADJ. It is also read as a noun when just a
    // number follows, as in "door 3"; anywhere else it is an adjective.
    if ((t & (WT_NOUN | WT_PLURAL)) && (t & WT_ADJECTIVE)) {
        if (last) {
            look(PROP_NOUN, 0, "noun", plural_note);
            look(PROP_ADJECTIVE, NP_ENDADJ, "adjective", "");
        } else if (word + 2 == phrase_end && is_number(tokens[word + 1])) {
            look(PROP_ADJECTIVE, 0, "adjective", "");
            look(PROP_NOUN, 0, "noun", plural_note);
        } else {
            look(PROP_ADJECTIVE, 0, "adjective", "");
        }
    } else if (t & WT_NOUN) {
        look(PROP_NOUN, 0, "noun", plural_note);
    } else if (t & WT_UNKNOWN) {
        // Unknown words give no candidates and no message. voc_noun_phrase has already handled
        // phrases that contain them.
        return 0;
    } else {
        // A word that is only an adjective gets NP_ENDADJ when it ends the phrase, as in "take
        // red".
        look(PROP_ADJECTIVE, last ? NP_ENDADJ : 0, "adjective", "");
    }
    // A plural form is looked up as well as any noun or adjective reading, flagged NP_PLURAL.
    if (t & WT_PLURAL) {
        voc_trace(voc, "... %s (treating as %s%s)\n", token, "plural", "");
        if (!add_definitions(voc, token, PROP_PLURAL, NP_PLURAL, candidates, flags, &count))
            full = true;
    }
    // Numbered objects answer to any number through the adjective "#".
    if (is_number(token) && phrase_end - phrase_start > 1) {
        if (!add_definitions(voc, "#", PROP_ADJECTIVE, 0, candidates, flags, &count))
            full = true;
    }
    if (full) {
        voc_message(voc, 3, nullptr, token);
        return -1;
    }
    return count;
}

// Reads one noun phrase at tokens[start], writes its entries to out and sets *next to the first
// unread token. Returns the entry count, or 0 when no phrase starts here (for actor checks, also
// whenever the phrase can't be an actor). Returns -1 after an error message and -2 when too many
// objects match.
int voc_noun_phrase(VocabularyContext* voc, char** tokens, int* types, int start, int* next, bool complain,
                    ObjectListEntry* out, bool actor_check, bool* no_match)
{
    // Scratch allocations made here, such as candidate arrays and "but" lists, are released when
    // the mark goes out of scope. out belongs to the caller.
    VocScratchMark mark(voc);
    terminate(&out[0]);
    *next = start;
    voc_trace(voc, actor_check ? ". Checking for actor\n" : ". Reading noun phrase\n");
    if (!tokens[start])
        return 0;

    std::uint16_t hook = voc_hook(voc, REQ_NOUN_PHRASE_HOOK);
    // A game hook gets the first chance. Only NP_HOOK_BUILTIN lets the built-in reader run, and
    // then *next and out are reset so the hook's partial output is discarded.
    if (hook != OBJ_NONE) {
        int result = call_phrase_hook(voc, hook, tokens, types, start, next, complain, out, actor_check, no_match);
        if (result != NP_HOOK_BUILTIN)
            return result;
        *next = start;
        terminate(&out[0]);
    }

    char* token = tokens[start];
    // A quoted string becomes a single NP_STRING entry with no object. It can never name an actor.
    if (voc_is_quoted(token)) {
        if (actor_check)
            return 0;
        voc_trace(voc, "... found quoted string\n");
        out[0] = ObjectListEntry{OBJ_NONE, token, token, nullptr, NP_STRING};
        terminate(&out[1]);
        *next = start + 1;
        return 1;
    }

    int p = start;  // first word of an ordinary phrase
    bool any_mark = false;
    bool dropped = false;
    // "all", "both" or "any" with more words after it may lead an ordinary phrase, as in "all red
    // books" or "both of the coins".
    if ((is_code(token, SPECWORD_ALL) || is_code(token, SPECWORD_BOTH) || is_code(token, SPECWORD_ANY)) &&
        tokens[start + 1]) {
        if (actor_check)
            return 0;
        char code = token[0];
        int cur = start + 1;
        bool has_of = false;
        // "of" must be followed by more words. "all of" alone fails with message 4; "any of" gets
        // 29 and "both of" gets 5.
        if (voc_is_of(voc, tokens[cur])) {
            if (!tokens[cur + 1]) {
                voc_message(voc, code == SPECWORD_ALL ? 4 : code == SPECWORD_ANY ? 29 : 5, nullptr);
                *next = cur + 1;
                return -1;
            }
            ++cur;
            has_of = true;
            voc_trace(voc, "... found %s OF\n", leading_name(code));
        }
        // Skips an optional article, then adjectives, nouns and further "of" parts, to find where
        // the following phrase ends.
        int i = cur;
        if (tokens[i] && (types[i] & WT_ARTICLE))
            ++i;
        while (tokens[i]) {
            if (voc_is_of(voc, tokens[i])) {
                if (!tokens[i + 1]) {
                    voc_message(voc, 6, nullptr);
                    *next = i + 1;
                    return -1;
                }
                ++i;
                if (types[i] & WT_ARTICLE)
                    ++i;
                continue;
            }
            if (!(types[i] & (WT_ADJECTIVE | WT_NOUN)))
                break;
            ++i;
        }
        // The leading word is dropped when the phrase ends in a plural, as in "all books". "any"
        // is always dropped unless "of" follows, and then marks the entries NP_ANY. Otherwise a
        // phrase such as "all red" falls through to the bare-ALL case.
        if ((i > cur && (types[i - 1] & WT_PLURAL)) || (code == SPECWORD_ANY && !has_of)) {
            p = cur;
            dropped = true;
            any_mark = code == SPECWORD_ANY;
            voc_trace(voc, "... found %s + noun phrase\n", leading_name(code));
        }
    }

    // Bare "all" becomes one NP_ALL entry. A following "but" list is added with NP_EXCEPT, read
    // with multiple true and actor_check false.
    if (!dropped && is_code(token, SPECWORD_ALL)) {
        if (actor_check)
            return 0;
        voc_trace(voc, "... found ALL\n");
        out[0] = ObjectListEntry{OBJ_NONE, token, token, nullptr, NP_ALL};
        terminate(&out[1]);
        int n = 1;
        int cur = start + 1;
        if (tokens[cur] && is_code(tokens[cur], SPECWORD_BUT)) {
            voc_trace(voc, "... found ALL EXCEPT\n");
            ObjectListEntry* except = voc_new_object_list(voc);
            int after = cur + 1;
            // The "but" list goes into its own scratch list, so append can check the combined size
            // against VOC_MAX_OBJECTS.
            int r = voc_noun_list(voc, tokens, types, cur + 1, &after, complain, except, true, false, no_match);
            if (r < 0) {
                *next = after;
                return r;
            }
            if (!append(out, &n, except, r, NP_EXCEPT)) {
                voc_message(voc, 11, nullptr);
                return -1;
            }
            cur = after;
        }
        *next = cur;
        return n;
    }

    if (!dropped) {
        // A pronoun becomes a single entry with the matching NP_ flag and no object.
        std::uint32_t pronoun = is_code(token, SPECWORD_IT)     ? NP_IT
                                : is_code(token, SPECWORD_HIM)  ? NP_HIM
                                : is_code(token, SPECWORD_HER)  ? NP_HER
                                : is_code(token, SPECWORD_THEM) ? NP_THEM
                                                                : 0;
        if (pronoun) {
            voc_trace(voc, "... found pronoun\n");
            out[0] = ObjectListEntry{OBJ_NONE, token, token, nullptr, pronoun};
            terminate(&out[1]);
            *next = start + 1;
            return 1;
        }
    }

    // Returns 0 without consuming anything when no phrase can start here. *next is start, not p,
    // so a dropped leading word is not consumed either.
    if (!tokens[p] || !((types[p] & (WT_ARTICLE | WT_ADJECTIVE | WT_NOUN | WT_UNKNOWN)) || is_number(tokens[p]))) {
        *next = start;
        return 0;
    }

    // a. An article must lead to a word of the phrase.
    if (types[p] & WT_ARTICLE) {
        int a = p + 1;
        // An article followed by nothing usable is an error (message 7), not a missing phrase.
        if (!tokens[a] || !((types[a] & (WT_ADJECTIVE | WT_NOUN | WT_UNKNOWN)) || is_number(tokens[a]))) {
            voc_message(voc, 7, nullptr);
            *next = a;
            return -1;
        }
        p = a;
    }

    // b. The extent of the phrase.
    int i = p;
    // unknown counts unknown words; of_index is the first "of", or -1 if there is none.
    int unknown = 0;
    int of_index = -1;
    bool plural_seen = false;
    // Extends the phrase while words fit. Only one "of" is taken, and a second "of" ends the
    // phrase.
    while (tokens[i]) {
        const char* w = tokens[i];
        int t = types[i];
        if (voc_is_of(voc, w)) {
            if (of_index >= 0)
                break;
            of_index = i++;
            if (tokens[i] && (types[i] & WT_ARTICLE))
                ++i;
            continue;
        }
        // Only plurals after the first word set plural_seen. This lets a leading number be tried
        // as an adjective, as in "3 coins".
        if (i > p && (t & WT_PLURAL))
            plural_seen = true;
        if (t & WT_ADJECTIVE) {
            ++i;
        } else if (t & WT_UNKNOWN) {
            ++unknown;
            ++i;
        } else if (t & WT_NOUN) {
            ++i;
            if (tokens[i] && is_number(tokens[i]))
                ++i;
            if (!(tokens[i] && of_index < 0 && voc_is_of(voc, tokens[i])))
                break;
        } else if (is_number(w)) {
            ++i;
        } else {
            break;
        }
    }
    const int end = i;

    // c. Unknown words: one entry each, for the game's hooks to handle.
    if (unknown > 0) {
        int n = 0;
        for (int k = p; k < end && n < VOC_MAX_OBJECTS; ++k)
            if (types[k] & WT_UNKNOWN)
                out[n++] = ObjectListEntry{OBJ_NONE, tokens[p], tokens[end - 1], nullptr, NP_UNKNOWN};
        terminate(&out[n]);
        *next = end;
        return n;
    }

    char text[VOC_LINE_SIZE];
    Candidates found = new_candidates(voc);
    Candidates other = new_candidates(voc);
    const bool number_first = is_number(tokens[p]);
    // A leading number is first tried as an adjective when a plural follows, or when it is "1" in
    // a longer phrase. counting means the number is a count instead, and matching starts at the
    // next word.
    bool number_as_adjective = number_first && (plural_seen || (std::strcmp(tokens[p], "1") == 0 && end - p > 1));
    bool counting = false;
    // phrase_end and phrase_of shrink as retries drop words. end keeps the full extent, and
    // trimmed records that words were dropped.
    int phrase_end = end;
    int phrase_of = of_index;
    bool trimmed = false;

    // Each pass matches the first word, narrows the result with each later word, and on failure
    // retries with a shorter or reinterpreted phrase.
    for (;;) {
        int first = counting ? p + 1 : p;
        found.count = first < phrase_end ? voc_word_candidates(voc, found.objects, found.flags, tokens, types, p,
                                                               first, phrase_end, phrase_of)
                                         : 0;
        if (found.count < 0)
            return -1;
        // If the first word matches nothing, message 9 follows, unless the phrase starts with a
        // number that is not yet a count.
        if (found.count == 0) {
            if (actor_check)
                return 0;
            if (!number_first || counting) {
                voc_phrase_text(voc, text, sizeof text, tokens, p, phrase_end);
                voc_message(voc, 9, nullptr, text);
                *next = phrase_end;
                return -1;
            }
            // A lone number that matches no object becomes a plain NP_NUMBER entry.
            if (phrase_end - p == 1) {
                out[0] = ObjectListEntry{OBJ_NONE, tokens[p], tokens[p], nullptr, NP_NUMBER};
                terminate(&out[1]);
                *next = p + 1;
                return 1;
            }
            // Otherwise the number becomes a count. In "2 coins", "2" matches nothing, so matching
            // restarts at "coins".
            counting = true;
            number_as_adjective = false;
            continue;
        }

        // f. Keep the objects that every further word matches too.
        for (int k = first + 1; k < phrase_end && found.count > 0; ++k) {
            // "of" and pure articles are skipped. Each other word intersects the set: only objects
            // also found for word k survive, with k's flags ORed in.
            if (voc_is_of(voc, tokens[k]) ||
                ((types[k] & WT_ARTICLE) && !(types[k] & (WT_ADJECTIVE | WT_NOUN))))
                continue;
            other.count =
                voc_word_candidates(voc, other.objects, other.flags, tokens, types, p, k, phrase_end, phrase_of);
            if (other.count < 0)
                return -1;
            int kept = 0;
            for (int a = 0; a < found.count; ++a) {
                std::uint32_t f = 0;
                bool matched = false;
                for (int b = 0; b < other.count; ++b)
                    if (other.objects[b] == found.objects[a]) {
                        f |= other.flags[b];
                        matched = true;
                    }
                if (!matched)
                    continue;
                std::uint32_t flags = found.flags[a] | f;
                // Entries that become identical once their flags are merged are collapsed into
                // one.
                bool seen = false;
                for (int c = 0; c < kept && !seen; ++c)
                    seen = found.objects[c] == found.objects[a] && found.flags[c] == flags;
                if (seen)
                    continue;
                found.objects[kept] = found.objects[a];
                found.flags[kept] = flags;
                ++kept;
            }
            found.count = kept;
        }

        if (found.count > 0) {
            // g. Every word matched.
            if (voc_tracing(voc)) {
                voc_trace(voc, "... found objects matching vocabulary:\n");
                for (int a = 0; a < found.count; ++a) {
                    voc_trace(voc, "..... ");
                    voc_print_short(voc, found.objects[a]);
                    voc_trace(voc, "\n");
                }
            }
            // A lone number that does match objects also gets an extra entry for the game's number
            // object, so "3" can mean either.
            bool single_number = number_first && phrase_end - p == 1;
            int wanted = found.count + (single_number ? 1 : 0);
            // -2 rather than -1 marks the too-many-objects case for callers.
            if (wanted > VOC_MAX_OBJECTS) {
                voc_phrase_text(voc, text, sizeof text, tokens, p, phrase_end);
                voc_message(voc, 10, nullptr, text);
                *next = phrase_end;
                return -2;
            }
            std::uint32_t extra = (counting ? NP_COUNT : 0) | (any_mark ? NP_ANY : 0) | (trimmed ? NP_TRIMMED : 0);
            for (int a = 0; a < found.count; ++a)
                out[a] = ObjectListEntry{found.objects[a], tokens[p], tokens[phrase_end - 1],
                                         trimmed ? tokens[end - 1] : nullptr, found.flags[a] | extra};
            int n = found.count;
            if (single_number)
                out[n++] = ObjectListEntry{voc->required[REQ_NUMBER_OBJECT], tokens[p], tokens[p], nullptr, NP_NUMBER};
            terminate(&out[n]);
            *next = phrase_end;
            return n;
        }

        // h. Some word matched nothing: try a shorter phrase.
        voc_trace(voc, "... can't find any objects matching these words\n");
        // Retries come in this order: drop the part after "of", then read a leading number as a
        // count, then cut at the last preposition inside the phrase.
        if (phrase_of >= 0) {
            voc_trace(voc, "... dropping the part after OF and retrying\n");
            phrase_end = phrase_of;
            phrase_of = -1;
            trimmed = true;
            continue;
        }
        if (number_as_adjective && !counting) {
            voc_trace(voc, "... treating the number as a count and retrying\n");
            number_as_adjective = false;
            counting = true;
            continue;
        }
        int prep = -1;
        // Searches back from the end but never reaches p, so the first word is never cut.
        for (int k = phrase_end - 1; k > p && prep < 0; --k)
            if (types[k] & WT_PREP)
                prep = k;
        if (prep > 0) {
            voc_trace(voc, "... changing word to prep and retrying\n");
            phrase_end = prep;
            trimmed = true;
            continue;
        }
        // Only a read that is not an actor check sets no_match and, with complain, shows message 9
        // over the full extent.
        if (!actor_check) {
            *no_match = true;
            if (complain) {
                voc_phrase_text(voc, text, sizeof text, tokens, p, end);
                voc_message(voc, 9, nullptr, text);
            }
        }
        *next = start;
        return 0;
    }
}

// Reads phrases joined by "and" or commas into out, concatenating their entries, and returns the
// total. A failing phrase's negative result is returned as is. With multiple false, only the first
// phrase is read.
int voc_noun_list(VocabularyContext* voc, char** tokens, int* types, int start, int* next, bool complain,
                  ObjectListEntry* out, bool multiple, bool actor_check, bool* no_match)
{
    VocScratchMark mark(voc);
    // phrase is a scratch list reused for each phrase; append copies it into out.
    ObjectListEntry* phrase = voc_new_object_list(voc);
    terminate(&out[0]);
    int n = 0;
    int cur = start;
    *next = start;
    for (;;) {
        int after = cur;
        int r = voc_noun_phrase(voc, tokens, types, cur, &after, complain, phrase, actor_check, no_match);
        if (r < 0) {
            *next = after;
            return r;
        }
        // A phrase returning 0 ends the list. Any separator before it stays unconsumed, since
        // *next still points just after the previous phrase.
        if (r == 0)
            break;
        if (!append(out, &n, phrase, r, 0)) {
            voc_message(voc, 11, nullptr);
            return -1;
        }
        *next = cur = after;
        // An actor check reads a whole list too: "bob and jim, go north"
        // names two actors, which the caller refuses.
        if (!multiple)
            break;
        int c = cur;
        // Several separators in a row count as one, as in "a, and b".
        while (tokens[c] && is_comma(tokens[c]))
            ++c;
        // Separators with nothing after them are left unconsumed.
        if (c == cur || !tokens[c])
            break;
        cur = c;
    }
    return n;
}

// Looks for "actor, command" at start. On success it returns the actor and sets *next past the
// comma. Otherwise it returns OBJ_NONE, with *next at start (no actor phrase), start+1 (a parse
// error) or -1 (resolution failed or named several actors).
std::uint16_t voc_find_actor(VocabularyContext* voc, char** tokens, int* types, int start, int* next,
                             char* line_buffer)
{
    VocScratchMark mark(voc);
    ObjectListEntry* list = voc_new_object_list(voc);
    bool no_match = false;
    int after = start;
    // The list is read quietly (complain false), with multiple and actor_check true.
    int r = voc_noun_list(voc, tokens, types, start, &after, false, list, true, true, &no_match);
    // There is no actor unless the list is followed by a comma. Without one, the words are left
    // for the command reader.
    if (r <= 0 || !tokens[after] || !is_comma(tokens[after])) {
        *next = r < 0 ? start + 1 : start;
        return OBJ_NONE;
    }

    std::uint16_t valid = PROP_IS_VALID_DIRECT;
    // The first entry decides which property checks validity: PROP_IS_VALID_ACTOR when it has no
    // object or defines that property, otherwise PROP_IS_VALID_DIRECT.
    if (list[0].object == OBJ_NONE || voc_defines(voc, list[0].object, PROP_IS_VALID_ACTOR))
        valid = PROP_IS_VALID_ACTOR;
    ObjectListEntry* actors = voc_new_object_list(voc);
    int status = voc_resolve(voc, actors, list, PROP_DEFAULT_DIRECT, valid, PROP_VERIFY_ACTOR, tokens, OBJ_NONE,
                             voc->player_actor, voc->required[REQ_ACCESS_VERB], OBJ_NONE, line_buffer, false);
    // If resolution fails but some word was unknown, *next stays at start; otherwise it is -1.
    if (status != VOC_RESOLVE_OK) {
        bool unknown = false;
        for (int i = 0; i < r; ++i)
            unknown = unknown || (list[i].flags & NP_UNKNOWN);
        *next = unknown ? start : -1;
        return OBJ_NONE;
    }
    int count = voc_list_length(actors);
    // Naming more than one actor is refused with message 12.
    if (count > 1) {
        voc_message(voc, 12, nullptr);
        *next = -1;
        return OBJ_NONE;
    }
    if (count == 0) {
        *next = -1;
        return OBJ_NONE;
    }
    *next = after + 1;
    return actors[0].object;
}

// ---------------------------------------------------------------------------
// The parse-noun-list built-in
// ---------------------------------------------------------------------------

namespace {

// Saves the unknown-word counters, clears them for the call and puts them
// back on every exit.
class UnknownCounters {
public:
    explicit UnknownCounters(VocabularyContext* voc)
        : voc_(voc), left_(voc->unknown_left), total_(voc->unknown_total)
    {
        voc->unknown_left = 0;
        voc->unknown_total = 0;
    }
    // Runs when the built-in returns, so counter changes made during the parse don't reach the
    // caller.
    ~UnknownCounters()
    {
        voc_->unknown_left = left_;
        voc_->unknown_total = total_;
    }

private:
    VocabularyContext* voc_;
    int left_;
    int total_;
};

// Only TYPE_TRUE reads as true; nil or any other value reads as false.
bool pop_switch(RunContext* run)
{
    StackEntry e = pop_value(run);
    return e.type == TYPE_TRUE;
}

// A list value built in the scratch area, element by element.
struct ListWriter {
    std::uint8_t* start;
    // used starts past the list's own length field, which is written last.
    std::size_t used = LENGTH_PREFIX_SIZE;
    std::size_t capacity;
    ErrorContext* errors;

    std::uint8_t* room(std::size_t n)
    {
        // Written as n > capacity - used so the sum cannot overflow. If there is too little room,
        // ERR_HEAP_OVERFLOW is signalled.
        if (n > capacity - used)
            err_signal(errors, ERR_FACILITY_TADS, ERR_HEAP_OVERFLOW);
        std::uint8_t* p = start + used;
        used += n;
        return p;
    }
    void number(std::int32_t v)
    {
        std::uint8_t* p = room(1 + NUMBER_PAYLOAD_SIZE);
        p[0] = TYPE_NUMBER;
        write_i32le(p + 1, v);
    }
    void object(std::uint16_t o)
    {
        // OBJ_NONE is written as nil.
        if (o == OBJ_NONE) {
            *room(1) = TYPE_NIL;
            return;
        }
        std::uint8_t* p = room(1 + NUMBER16_PAYLOAD_SIZE);
        p[0] = TYPE_OBJECT;
        write_u16le(p + 1, o);
    }
    // Opens a sublist: its type byte and length field; returns the position
    // of the length field for close().
    std::size_t open()
    {
        *room(1) = TYPE_LIST;
        std::size_t at = used;
        room(LENGTH_PREFIX_SIZE);
        return at;
    }
    // The stored length runs from the length field itself to the current end, so a sublist's
    // length includes its own prefix.
    void close(std::size_t at) { write_u16le(start + at, static_cast<std::uint16_t>(used - at)); }
};

} // namespace

// Copies the string elements of a list value into scratch tokens, skipping other types. Returns a
// null-terminated array and sets *count.
char** voc_tokens_from_list(VocabularyContext* voc, const std::uint8_t* list, int* count)
{
    const std::uint8_t* end = list + read_u16le(list);
    int n = 0;
    // A first pass counts the strings so the array can be sized exactly.
    for (const std::uint8_t* p = list + LENGTH_PREFIX_SIZE; p < end; p += 1 + value_size(p[0], p + 1))
        if (p[0] == TYPE_STRING)
            ++n;
    char** tokens = static_cast<char**>(voc_scratch_alloc(voc, (n + 1) * sizeof(char*)));
    int i = 0;
    for (const std::uint8_t* p = list + LENGTH_PREFIX_SIZE; p < end; p += 1 + value_size(p[0], p + 1)) {
        if (p[0] != TYPE_STRING)
            continue;
        // A string's length field includes its own prefix, so its text is that length minus the
        // prefix. A length below the prefix is taken as empty.
        std::size_t length = read_u16le(p + 1);
        length = length >= LENGTH_PREFIX_SIZE ? length - LENGTH_PREFIX_SIZE : 0;
        const char* text = reinterpret_cast<const char*>(p + 1 + LENGTH_PREFIX_SIZE);
        char* token;
        // A string wrapped in double quotes becomes a quoted token: '"', a length field of
        // inner+2, then the text without the quotes. For example, quoted text of length 4 has
        // inner 2 and a stored length of 4.
        if (length >= 2 && text[0] == '"' && text[length - 1] == '"') {
            std::size_t inner = length - 2;
            token = static_cast<char*>(voc_scratch_alloc(voc, 1 + LENGTH_PREFIX_SIZE + inner + 1));
            token[0] = '"';
            write_u16le(reinterpret_cast<std::uint8_t*>(token + 1), static_cast<std::uint16_t>(inner + 2));
            std::memcpy(token + 1 + LENGTH_PREFIX_SIZE, text + 1, inner);
        } else {
            token = static_cast<char*>(voc_scratch_alloc(voc, length + 1));
            std::memcpy(token, text, length);
            // Text that contains a NUL byte is cut off there.
            token[strnlen(token, length)] = '\0';
        }
        tokens[i++] = token;
    }
    tokens[n] = nullptr;
    *count = n;
    return tokens;
}

static int* types_from_list(VocabularyContext* voc, const std::uint8_t* list, int count)
{
    int* types = static_cast<int*>(voc_scratch_alloc(voc, (count + 1) * sizeof(int)));
    const std::uint8_t* end = list + read_u16le(list);
    int i = 0;
    // Reads at most count elements in order. A number element gives its value; any other element
    // type gives 0.
    for (const std::uint8_t* p = list + LENGTH_PREFIX_SIZE; p < end && i < count; p += 1 + value_size(p[0], p + 1))
        types[i++] = p[0] == TYPE_NUMBER ? read_i32le(p + 1) : 0;
    return types;
}

// Pops the tokens, types, a 1-based start and three switches, then parses. On error it pushes nil.
// Otherwise it pushes a list: the 1-based index after the phrases, then one sublist per phrase
// with its first and last word indices and its object and flag pairs.
void voc_builtin_parse_noun_list(VocabularyContext* voc)
{
    RunContext* run = voc->run;
    std::uint8_t* token_list = pop_list(run);
    std::uint8_t* type_list = pop_list(run);
    std::int32_t start = pop_number(run);
    bool complain = pop_switch(run);
    bool multiple = pop_switch(run);
    bool actor_check = pop_switch(run);

    VocScratchMark mark(voc);
    // The counters start at zero for this call and are restored afterwards.
    UnknownCounters counters(voc);
    int count = 0;
    char** tokens = voc_tokens_from_list(voc, token_list, &count);
    int* types = types_from_list(voc, type_list, count);
    // Clamps the 1-based start into the range of token positions.
    int first = start - 1;
    if (first < 0)
        first = 0;
    if (first > count)
        first = count;

    ObjectListEntry* list = voc_new_object_list(voc);
    bool no_match = false;
    int next = first;
    int r = voc_noun_list(voc, tokens, types, first, &next, complain, list, multiple, actor_check, &no_match);
    // Both -1 and -2 push nil.
    if (r < 0) {
        push_nil(run);
        return;
    }

    constexpr std::size_t RESULT_MAX = 0xFFFF;
    // The result is built in scratch first, then copied to the heap at its exact size.
    ListWriter w{static_cast<std::uint8_t*>(voc_scratch_alloc(voc, RESULT_MAX)), LENGTH_PREFIX_SIZE, RESULT_MAX,
                 voc->errors};
    w.number(next + 1);
    // Entries that share a first_word pointer come from one phrase and are grouped into one
    // sublist. For example, "red ball and box" matching two balls and one box gives two sublists.
    for (int i = 0; i < r;) {
        std::size_t at = w.open();
        w.number(voc_token_index(tokens, list[i].first_word) + 1);
        w.number(voc_token_index(tokens, list[i].last_word) + 1);
        char* phrase = list[i].first_word;
        for (; i < r && list[i].first_word == phrase; ++i) {
            w.object(list[i].object);
            w.number(static_cast<std::int32_t>(list[i].flags));
        }
        w.close(at);
    }
    // The top-level length is written last, once the size is known.
    write_u16le(w.start, static_cast<std::uint16_t>(w.used));
    std::uint8_t* value = heap_reserve(run, w.used);
    std::memcpy(value, w.start, w.used);
    StackEntry e;
    e.type = TYPE_LIST;
    e.bytes = value;
    push_raw(run, e);
}
