// Object resolution: turning the object lists of noun phrases into the
// objects a command acts on. Applies the game's scope, reach, visibility and
// verification rules; expands all, all but, pronouns, strings, numbers,
// counts and numbered objects; lets the game's unknown-word and
// disambiguation hooks step in; asks "which one?" and reads the reply. Also
// keeps the pronoun memory and offers the resolve-objects operation.
//
// Entries made from a reply to a question point at fixed words ("all",
// "ones", ...) rather than at the reply's tokens, which live in scratch space
// that is given back when resolution returns.
#include "parser.h"

#include <cstdlib>
#include <cstring>

#include "command.h"
#include "errors.h"
#include "formatter.h"
#include "objects.h"
#include "parser_internal.h"
#include "run_context.h"
#include "values.h"
#include "vocabulary.h"

namespace {

// Fixed words for entries that have no tokens of their own. They are writable arrays rather than
// literals because entries store plain char pointers, and add takes char*.
char WORD_ALL[] = "all";
char WORD_BOTH[] = "both";
char WORD_ANY[] = "any";
char WORD_ONES[] = "ones";
char WORD_THEM[] = "them";
// Stands in for the words of an entry that has none (a game's list).
char WORD_NONE[] = "";

// CHOICE_FLAGS are the flags choose ANDs across every candidate to see what the phrase as a whole
// asks for. PHRASE_FLAGS are the only flags a noun-list entry keeps when phrase turns it into a
// candidate; any other bit is dropped at that point.
constexpr std::uint32_t CHOICE_FLAGS = NP_COUNT | NP_PLURAL | NP_ANY;
constexpr std::uint32_t PHRASE_FLAGS = NP_COUNT | NP_PLURAL | NP_ANY | NP_ENDADJ | NP_TRUNC;

// True only when the first byte is an ASCII digit, so a token such as "3rd" counts too. atoi later
// reads just its leading digits. A null token gives false.
bool is_number(const char* token)
{
    return token && token[0] >= '0' && token[0] <= '9';
}

// True only for a token of exactly one byte equal to code. This is how the special-word tests
// below recognise "all", "ones", "then" and the rest. A null token gives false.
bool is_code(const char* token, char code)
{
    return token && token[0] == code && token[1] == '\0';
}

// Two parallel arrays: objects[k] goes with flags[k], and count is how many pairs are in use. Both
// arrays live in the vocabulary scratch area.
struct Candidates {
    std::uint16_t* objects;
    std::uint32_t* flags;
    int count = 0;
};

// Both arrays are taken from scratch space. They stay valid until the innermost VocScratchMark is
// released: the one around each phrase in run, or the one in voc_resolve.
Candidates new_candidates(VocabularyContext* voc, int capacity = VOC_MAX_OBJECTS)
{
    Candidates c;
    c.objects = static_cast<std::uint16_t*>(voc_scratch_alloc(voc, capacity * sizeof(std::uint16_t)));
    c.flags = static_cast<std::uint32_t*>(voc_scratch_alloc(voc, capacity * sizeof(std::uint32_t)));
    return c;
}

// Stops at VOC_MAX_OBJECTS. A candidate beyond that is dropped without any message, so a caller
// that needs to know must compare count itself.
void push_candidate(Candidates& c, std::uint16_t object, std::uint32_t flags)
{
    if (c.count < VOC_MAX_OBJECTS) {
        c.objects[c.count] = object;
        c.flags[c.count] = flags;
        ++c.count;
    }
}

// Walks a stored list's elements.
template <class Visit>
void each_element(const std::uint8_t* list, Visit&& visit)
{
    // The length prefix counts the whole list, prefix included, so end is list plus that value.
    // Each element is one type byte followed by a payload of value_size bytes. The visitor returns
    // false to stop early.
    const std::uint8_t* end = list + read_u16le(list);
    for (const std::uint8_t* p = list + LENGTH_PREFIX_SIZE; p < end;) {
        if (!visit(p[0], p + 1))
            return;
        p += 1 + value_size(p[0], p + 1);
    }
}

// Writes PROP_VALUE through the undo record, so the change can be undone. Nothing is written when
// the game defines no such object (OBJ_NONE).
void set_value(VocabularyContext* voc, std::uint16_t object, std::uint8_t type, const std::uint8_t* payload)
{
    if (object != OBJ_NONE)
        set_property(voc->cache, object, PROP_VALUE, type, payload, voc->undo);
}

// The number is stored as a little-endian 32-bit payload in the number object's value property.
void set_number_value(VocabularyContext* voc, std::int32_t n)
{
    std::uint8_t payload[NUMBER_PAYLOAD_SIZE];
    write_i32le(payload, n);
    set_value(voc, voc->required[REQ_NUMBER_OBJECT], TYPE_NUMBER, payload);
}

// One resolution pass. It holds the verb context and appends resolved entries to out_, and out_
// always ends with an empty terminator entry after its n_ entries. run reads the input list one
// phrase at a time and hands each kind of entry to pronoun, them, all or phrase; phrase then calls
// numbered and choose.
class Resolver {
public:
    Resolver(VocabularyContext* voc, ObjectListEntry* out, std::uint16_t default_property,
             std::uint16_t valid_property, std::uint16_t verify_property, char** tokens, std::uint16_t other,
             std::uint16_t actor, std::uint16_t verb, std::uint16_t prep, char* line_buffer, bool silent)
        : voc_(voc), run_(voc->run), out_(out), default_(default_property), valid_(valid_property),
          verify_(verify_property), tokens_(tokens), other_(other), actor_(actor), verb_(verb), prep_(prep),
          line_(line_buffer), silent_(silent), for_actor_(verify_property == PROP_VERIFY_ACTOR)
    {
        // Terminating right away makes out_ an empty list, which is valid even when the first
        // input entry fails.
        terminate();
    }

    int run(const ObjectListEntry* in);

private:
    VocabularyContext* voc_;
    RunContext* run_;
    ObjectListEntry* out_;
    int n_ = 0;
    std::uint16_t default_;
    std::uint16_t valid_;
    std::uint16_t verify_;
    char** tokens_;
    std::uint16_t other_;
    std::uint16_t actor_;
    std::uint16_t verb_;
    std::uint16_t prep_;
    char* line_;
    bool silent_;
    // Set only when the verify property is the actor one. It skips the verb's scope and the
    // disambiguation hook, and it replaces verification with the preferred-actor test.
    bool for_actor_;
    // Set when a silent pass adds every candidate of an ambiguous phrase instead of asking. run
    // then reports VOC_RESOLVE_AMBIGUOUS instead of OK.
    bool left_ambiguous_ = false;

    void terminate() { out_[n_] = ObjectListEntry{}; }
    // The default property tells the two noun roles apart. It decides which unknown-word, scope
    // and disambiguation hooks are used and how many arguments they get.
    bool direct() const { return default_ == PROP_DEFAULT_DIRECT; }
    std::uint16_t string_object() const { return voc_->required[REQ_STRING_OBJECT]; }
    std::uint16_t number_object() const { return voc_->required[REQ_NUMBER_OBJECT]; }
    bool is_string_or_number(std::uint16_t o) const
    {
        // The OBJ_NONE test keeps an absent string or number object from matching an OBJ_NONE
        // candidate.
        return o != OBJ_NONE && (o == string_object() || o == number_object());
    }

    // Appends an entry; false (after message 11) when the list is full.
    bool add(std::uint16_t object, char* first, char* last, std::uint32_t flags, int* status)
    {
        // One slot is kept for the terminator, so out_ holds at most VOC_MAX_OBJECTS - 1 entries.
        // When it is full, the status becomes VOC_RESOLVE_TOO_MANY.
        if (n_ >= VOC_MAX_OBJECTS - 1) {
            if (!silent_)
                voc_message(voc_, 11, nullptr);
            *status = VOC_RESOLVE_TOO_MANY;
            return false;
        }
        out_[n_++] = ObjectListEntry{object, first, last, nullptr, flags};
        terminate();
        return true;
    }

    bool accessible(std::uint16_t object, int sequence)
    {
        // sequence is the candidate's index in the current pass. voc_is_accessible hands the game
        // sequence + 1, so the game sees positions counted from 1.
        return voc_is_accessible(voc_, object, valid_, sequence, actor_, verb_);
    }
    void unreachable(const std::uint16_t* objects, int count, bool prefix, std::uint32_t flags, int index, int total)
    {
        voc_report_unreachable(voc_, objects, count, actor_, verb_, prep_, default_, prefix, static_cast<int>(flags),
                               index, total);
    }
    // Puts the reply into the caller's line buffer, cut to VOC_LINE_SIZE - 1 bytes and terminated.
    // It sets redo, so the reply is parsed as a fresh command, and clears the count of unknown
    // words still pending.
    void new_command(const char* reply)
    {
        std::size_t n = std::strlen(reply);
        if (n > VOC_LINE_SIZE - 1)
            n = VOC_LINE_SIZE - 1;
        std::memcpy(line_, reply, n);
        line_[n] = '\0';
        voc_->redo = true;
        voc_->unknown_left = 0;
    }

    int pronoun(const ObjectListEntry& e);
    int them(const ObjectListEntry& e);
    int all(const ObjectListEntry* in, int* i);
    int phrase(const ObjectListEntry* in, int* i);
    int numbered(Candidates& c, const char* text, char** words, int word_count);
    int choose(Candidates& c, bool taken_whole, std::int32_t count, char** words, int word_count, const char* text);
};

// Resolves him, her or it from the remembered objects. "them" only arrives here when no list is
// remembered (see run), and it then falls back to the object kept for "it". A remembered object is
// accepted if it is accessible as the first of a sequence. An unset one gives message 13, naming
// the pronoun with voc_special_text. An unreachable one goes to the unreachable report.
int Resolver::pronoun(const ObjectListEntry& e)
{
    std::uint16_t object;
    char code;
    const char* word;
    if (e.flags & NP_HIM) {
        object = voc_->him;
        code = SPECWORD_HIM;
        word = "him";
    } else if (e.flags & NP_HER) {
        object = voc_->her;
        code = SPECWORD_HER;
        word = "her";
    } else {
        object = voc_->it;
        code = (e.flags & NP_THEM) ? SPECWORD_THEM : SPECWORD_IT;
        word = (e.flags & NP_THEM) ? "them" : "it";
    }
    int status = VOC_RESOLVE_OK;
    if (object != OBJ_NONE && accessible(object, 0)) {
        // The status from add is returned as it is, so a full list still comes back as TOO_MANY
        // here.
        add(object, e.first_word, e.first_word, 0, &status);
        return status;
    }
    if (!silent_) {
        if (object == OBJ_NONE) {
            char text[VOC_LINE_SIZE];
            voc_special_text(voc_, code, text, sizeof text, word);
            voc_message(voc_, 13, nullptr, text);
        } else {
            unreachable(&object, 1, false, 0, 0, 1);
        }
    }
    return VOC_RESOLVE_PRONOUN;
}

// Checks every remembered object on its own, with its index as the sequence. An unreachable object
// is reported with a prefix and skipped, and the pass fails only if none is accepted. Example: for
// them = {lamp, box} with box out of reach, lamp is added, box is reported, and the result is OK.
int Resolver::them(const ObjectListEntry& e)
{
    int accepted = 0;
    int status = VOC_RESOLVE_OK;
    int total = voc_->them_count;
    // Bounded both by the stored count and by the array size VOC_THEM_MAX.
    for (int k = 0; k < total && k < static_cast<int>(VOC_THEM_MAX); ++k) {
        std::uint16_t object = voc_->them[k];
        if (accessible(object, k)) {
            if (!add(object, WORD_THEM, WORD_THEM, NP_THEM, &status))
                return status;
            ++accepted;
        } else if (!silent_) {
            unreachable(&object, 1, true, NP_THEM, k, total);
            out_flush(OUT_FLUSH_NO_LINE_END);
        }
    }
    if (accepted == 0) {
        if (!silent_)
            voc_message(voc_, 14, nullptr);
        return VOC_RESOLVE_THEM;
    }
    return VOC_RESOLVE_OK;
}

// Expands "all" through the verb's default property. The direct role passes other, prep and actor
// (3 arguments); the indirect role passes prep and actor (2). Every object in the returned list is
// added under the "all" word. Any NP_EXCEPT entries that follow are resolved on their own and
// removed again.
int Resolver::all(const ObjectListEntry* in, int* i)
{
    // The input index moves past the "all" entry first, so the except scan below starts at the
    // entry right after it.
    char* word = in[*i].first_word ? in[*i].first_word : WORD_NONE;
    ++*i;
    int first = n_;
    int status = VOC_RESOLVE_OK;
    if (direct()) {
        push_object(run_, other_);
        push_object(run_, prep_);
        push_object(run_, actor_);
    } else {
        push_object(run_, prep_);
        push_object(run_, actor_);
    }
    StackEntry result = voc_call_property(voc_, verb_, default_, direct() ? 3 : 2);
    if (result.type == TYPE_LIST) {
        // Read the objects out before anything can move the list.
        Candidates found = new_candidates(voc_);
        each_element(result.bytes, [&](std::uint8_t type, const std::uint8_t* payload) {
            if (type == TYPE_OBJECT)
                push_candidate(found, read_u16le(payload), 0);
            return true;
        });
        for (int k = 0; k < found.count; ++k)
            if (!add(found.objects[k], word, word, 0, &status))
                return status;
    }
    // A non-list result, or a list with no objects, leaves nothing added and gives message 15.
    if (n_ == first) {
        if (!silent_)
            voc_message(voc_, 15, nullptr);
        return VOC_RESOLVE_ALL_NOTHING;
    }

    // The except entries have to come right after the "all" entry. The scan stops at the first
    // entry without NP_EXCEPT.
    int except_start = *i;
    while (!voc_list_end(in[*i]) && (in[*i].flags & NP_EXCEPT))
        ++*i;
    int except_count = *i - except_start;
    if (except_count == 0)
        return VOC_RESOLVE_OK;

    // The copies lose NP_EXCEPT, so the nested resolve treats them as ordinary phrases. The
    // terminator is rewritten after each copy so the list always ends properly.
    ObjectListEntry* except_in = voc_new_object_list(voc_);
    for (int k = 0; k < except_count && k < VOC_MAX_OBJECTS; ++k) {
        except_in[k] = in[except_start + k];
        except_in[k].flags &= ~NP_EXCEPT;
        except_in[k + 1] = ObjectListEntry{};
    }
    ObjectListEntry* except_out = voc_new_object_list(voc_);
    // A nested voc_resolve with the same verb context. It has its own scratch mark, and it prints
    // its own messages unless silent. AMBIGUOUS is accepted, because every object a silent except
    // phrase matched is then removed.
    status = voc_resolve(voc_, except_out, except_in, default_, valid_, verify_, tokens_, other_, actor_, verb_, prep_,
                         line_, silent_);
    if (status != VOC_RESOLVE_OK && status != VOC_RESOLVE_AMBIGUOUS)
        return status;
    int kept = first;
    // Compacts in place and keeps the order. Entries before first, from earlier phrases, are left
    // alone. Example: all gives A, B, C and the except list resolves to B, so out_ keeps A, C.
    for (int k = first; k < n_; ++k) {
        bool excepted = false;
        for (int x = 0; !voc_list_end(except_out[x]) && !excepted; ++x)
            excepted = except_out[x].object == out_[k].object;
        if (!excepted)
            out_[kept++] = out_[k];
    }
    n_ = kept;
    terminate();
    // If the except list removed everything "all" found, the result is the same message 15 as
    // finding nothing.
    if (n_ == first) {
        if (!silent_)
            voc_message(voc_, 15, nullptr);
        return VOC_RESOLVE_ALL_NOTHING;
    }
    return VOC_RESOLVE_OK;
}

// Replaces numbered objects (those with the adjective "#") by instances.
int Resolver::numbered(Candidates& c, const char* text, char** words, int word_count)
{
    // The new list is built separately and copied back, because one candidate can expand to
    // several instances. Both lists are capped at VOC_MAX_OBJECTS, which is c's capacity.
    Candidates result = new_candidates(voc_);
    for (int k = 0; k < c.count; ++k) {
        std::uint16_t object = c.objects[k];
        // A candidate counts as numbered when any definition of the adjective "#" names it. Each
        // candidate walks all of those definitions.
        static const std::uint8_t NUMBERED[] = "#";
        bool is_numbered = false;
        VocCursor cursor;
        WordDefinition* d = voc_find_first(voc_, NUMBERED, 1, nullptr, 0, PROP_ADJECTIVE, &cursor);
        for (; d && !is_numbered; d = voc_find_next(voc_, &cursor))
            is_numbered = d->object == object;
        if (!is_numbered) {
            push_candidate(result, object, c.flags[k]);
            continue;
        }
        // Asks the object's PROP_NUMBERED_INSTANCE property with three arguments: the number (or
        // nil), verb and actor. Only an object result counts; anything else fails the whole phrase
        // with NO_INSTANCE.
        auto instance = [&](bool with_number, std::int32_t number, std::uint16_t* out) {
            if (with_number)
                push_number(run_, number);
            else
                push_nil(run_);
            push_object(run_, verb_);
            push_object(run_, actor_);
            StackEntry r = voc_call_property(voc_, object, PROP_NUMBERED_INSTANCE, 3);
            if (r.type != TYPE_OBJECT)
                return false;
            *out = r.id;
            return true;
        };
        std::uint32_t flags = c.flags[k];
        // A counted phrase takes its count from the first word ("2 tickets" gives 2), and "any"
        // takes 1. For each n from 1, PROP_INSTANCE_NUMBER may map n to the number actually used;
        // without a number result, n itself is used.
        if (flags & (NP_COUNT | NP_ANY)) {
            std::int32_t wanted = (flags & NP_COUNT) ? std::atoi(words[0]) : 1;
            for (std::int32_t n = 1; n <= wanted && result.count < VOC_MAX_OBJECTS; ++n) {
                push_number(run_, n);
                StackEntry v = voc_call_property(voc_, object, PROP_INSTANCE_NUMBER, 1);
                std::uint16_t o;
                if (!instance(true, v.type == TYPE_NUMBER ? v.number : n, &o))
                    return VOC_RESOLVE_NO_INSTANCE;
                push_candidate(result, o, flags);
            }
        } else if (flags & NP_PLURAL) {
            std::uint16_t o;
            if (!instance(false, 0, &o))
                return VOC_RESOLVE_NO_INSTANCE;
            push_candidate(result, o, flags);
        } else {
            // Otherwise the first word of the phrase that starts with a digit picks the instance.
            // A phrase without such a word gives message 160 with the phrase text and NEED_NUMBER.
            int digit = -1;
            for (int w = 0; w < word_count && digit < 0; ++w)
                if (is_number(words[w]))
                    digit = w;
            if (digit < 0) {
                if (!silent_)
                    voc_message(voc_, 160, nullptr, text);
                return VOC_RESOLVE_NEED_NUMBER;
            }
            std::uint16_t o;
            if (!instance(true, std::atoi(words[digit]), &o))
                return VOC_RESOLVE_NO_INSTANCE;
            push_candidate(result, o, flags);
        }
    }
    std::memcpy(c.objects, result.objects, result.count * sizeof(std::uint16_t));
    std::memcpy(c.flags, result.flags, result.count * sizeof(std::uint32_t));
    c.count = result.count;
    return VOC_RESOLVE_OK;
}

// Resolves one noun phrase: every consecutive input entry with the same first word pointer is one
// of its matches. The candidates are filtered through the steps marked a to k, and choose then
// picks among what is left. *i ends past the phrase, except when the unknown-word hook answers
// true.
int Resolver::phrase(const ObjectListEntry* in, int* i)
{
    const ObjectListEntry& head = in[*i];
    char* first_word = head.first_word ? head.first_word : WORD_NONE;
    char* last_word = head.last_word ? head.last_word : first_word;
    // A fixed word such as WORD_NONE is not among tokens_. In that case the phrase is just that
    // word, with a count of 1.
    int first_index = voc_token_index(tokens_, first_word);
    int last_index = voc_token_index(tokens_, last_word);
    char** words = first_index >= 0 ? tokens_ + first_index : &first_word;
    // Example: with tokens "take", "red", "ball" and a phrase from "red" to "ball", first_index is
    // 1, last_index is 2, words is tokens_ + 1 and word_count is 2.
    int word_count = (first_index >= 0 && last_index >= first_index) ? last_index - first_index + 1 : 1;

    Candidates c = new_candidates(voc_);
    int unknown = 0;
    int j = *i;
    // Entries marked NP_UNKNOWN are counted. Only entries with an object become candidates, and
    // each keeps only its PHRASE_FLAGS bits.
    for (; !voc_list_end(in[j]) && (j == *i || in[j].first_word == head.first_word); ++j) {
        if (in[j].flags & NP_UNKNOWN)
            ++unknown;
        if (in[j].object != OBJ_NONE)
            push_candidate(c, in[j].object, in[j].flags & PHRASE_FLAGS);
    }
    // Only a counted phrase gets a count, read from its first word: "3 coins" gives 3.
    std::int32_t count = (head.flags & NP_COUNT) ? std::atoi(first_word) : 0;
    bool taken_whole = false;

    // a. Unknown words: the verb's hook may know what they mean.
    if (unknown > 0) {
        // Without a hook for this role, the command is parsed again from the start.
        std::uint16_t hook = direct() ? PROP_UNKNOWN_DIRECT : PROP_UNKNOWN_INDIRECT;
        if (!voc_defines(voc_, verb_, hook)) {
            voc_trace(voc_, "... unknown word: no parseUnknown%sobj - restarting parsing\n", direct() ? "D" : "I");
            return VOC_RESOLVE_RESTART;
        }
        voc_trace(voc_, "... unknown word: calling parseUnknown%sobj\n", direct() ? "D" : "I");
        voc_push_tokens(voc_, words, word_count);
        push_object(run_, other_);
        push_object(run_, prep_);
        push_object(run_, actor_);
        StackEntry r = voc_call_property(voc_, verb_, hook, 4);
        // An object result is added to the candidates. A list result adds its objects and marks
        // the phrase as taken whole, so choose keeps all of them and never asks. true ends the
        // phrase with nothing added, stepping *i past only its first entry. Any other result
        // restarts.
        if (r.type == TYPE_OBJECT) {
            push_candidate(c, r.id, 0);
        } else if (r.type == TYPE_LIST) {
            each_element(r.bytes, [&](std::uint8_t type, const std::uint8_t* payload) {
                if (type == TYPE_OBJECT)
                    push_candidate(c, read_u16le(payload), 0);
                return c.count < VOC_MAX_OBJECTS;
            });
            taken_whole = true;
        } else if (r.type == TYPE_TRUE) {
            ++*i;
            return VOC_RESOLVE_OK;
        } else {
            return VOC_RESOLVE_RESTART;
        }
        // The unknown words this phrase used up are taken off the pending count, which never goes
        // below zero.
        voc_->unknown_left -= unknown;
        if (voc_->unknown_left < 0)
            voc_->unknown_left = 0;
    }
    *i = j;

    // b. The verb's scope.
    if (c.count > 0 && !for_actor_) {
        push_object(run_, other_);
        push_object(run_, prep_);
        push_object(run_, actor_);
        StackEntry r = voc_call_property(voc_, verb_, direct() ? PROP_SCOPE_DIRECT : PROP_SCOPE_INDIRECT, 3);
        if (r.type == TYPE_LIST) {
            Candidates scoped = new_candidates(voc_);
            each_element(r.bytes, [&](std::uint8_t type, const std::uint8_t* payload) {
                if (type != TYPE_OBJECT)
                    return true;
                std::uint16_t o = read_u16le(payload);
                for (int k = 0; k < scoped.count; ++k)
                    if (scoped.objects[k] == o)
                        return true;
                for (int k = 0; k < c.count; ++k)
                    if (c.objects[k] == o) {
                        push_candidate(scoped, o, c.flags[k]);
                        break;
                    }
                return true;
            });
            // The number object stays a candidate even when the scope list leaves it out, so a
            // numeric phrase can still fall through to step h.
            for (int k = 0; k < c.count; ++k) {
                if (c.objects[k] != number_object() || number_object() == OBJ_NONE)
                    continue;
                bool kept = false;
                for (int s = 0; s < scoped.count && !kept; ++s)
                    kept = scoped.objects[s] == c.objects[k];
                if (!kept)
                    push_candidate(scoped, c.objects[k], c.flags[k]);
            }
            c = scoped;
        }
    }

    // c. Reach and sight.
    Candidates working = new_candidates(voc_);
    Candidates visible = new_candidates(voc_);
    // VOC_MAX_OBJECTS bools, one per possible entry in working. drop_weak keeps this array in step
    // with working as it compacts.
    bool* reach = static_cast<bool*>(voc_scratch_alloc(voc_, VOC_MAX_OBJECTS));
    for (int k = 0; k < c.count; ++k) {
        bool acc = accessible(c.objects[k], k);
        bool vis = voc_is_visible(voc_, c.objects[k], actor_);
        if (acc || vis) {
            reach[working.count] = acc;
            push_candidate(working, c.objects[k], c.flags[k]);
        }
        if (vis)
            push_candidate(visible, c.objects[k], c.flags[k]);
    }

    // d. A weaker match (ending in an adjective, truncated) gives way to a
    // stronger one.
    auto drop_weak = [&](Candidates& list, bool* paired) {
        for (std::uint32_t weak : {NP_ENDADJ, NP_TRUNC}) {
            int with = 0;
            int without = 0;
            for (int k = 0; k < list.count; ++k) {
                if (is_string_or_number(list.objects[k]))
                    continue;
                if (list.flags[k] & weak)
                    ++with;
                else
                    ++without;
            }
            if (with == 0 || without == 0)
                continue;
            int kept = 0;
            for (int k = 0; k < list.count; ++k) {
                if ((list.flags[k] & weak) && !is_string_or_number(list.objects[k]))
                    continue;
                if (paired)
                    paired[kept] = paired[k];
                list.objects[kept] = list.objects[k];
                list.flags[kept] = list.flags[k];
                ++kept;
            }
            list.count = kept;
        }
    };
    drop_weak(working, reach);
    drop_weak(visible, nullptr);

    // e. Only what can be reached.
    Candidates reachable = new_candidates(voc_);
    for (int k = 0; k < working.count; ++k)
        if (reach[k])
            push_candidate(reachable, working.objects[k], working.flags[k]);

    // f. Verification, with output hidden: a candidate that objects is out.
    Candidates verified = new_candidates(voc_);
    // An actor candidate passes the preferred-actor test. Any other candidate passes when its
    // verify property, called with actor and also other when that is set, leaves out_show
    // reporting nothing while output was hidden.
    for (int k = 0; k < reachable.count; ++k) {
        std::uint16_t o = reachable.objects[k];
        bool ok;
        if (for_actor_) {
            ok = voc_ask(voc_, o, PROP_IS_PREFERRED_ACTOR);
        } else {
            out_hide();
            int args = 1;
            if (other_ != OBJ_NONE) {
                push_object(run_, other_);
                ++args;
            }
            push_object(run_, actor_);
            // If the verify call raises an error, output is shown again before the error goes on,
            // so hidden output does not outlast this call.
            ErrorFrameGuard guard(voc_->errors);
            try {
                voc_call_property(voc_, o, verify_, args);
                guard.end();
            } catch (const TadsError& error) {
                ErrorFrame& frame = guard.caught(error);
                out_show();
                err_rethrow(voc_->errors, &frame);
            }
            ok = !out_show();
        }
        if (ok)
            push_candidate(verified, o, reachable.flags[k]);
    }

    // g. The phrase as the player typed it, for messages.
    char text[VOC_LINE_SIZE];
    // The text is the phrase's tokens when they are in tokens_, or else the fixed word alone. It
    // is used in messages and passed to hooks.
    if (first_index >= 0)
        voc_phrase_text(voc_, text, sizeof text, tokens_, first_index, first_index + word_count);
    else
        voc_token_as_word(first_word, text, sizeof text);

    // h. A lone number nothing else claims is the number object.
    int status = VOC_RESOLVE_OK;
    // A single numeric word that nothing else verified, or that only the number object verified,
    // becomes the number object with that value. Example: "5" with no verified candidates sets the
    // value to 5 and adds the number object flagged NP_NUMBER.
    if (word_count == 1 && is_number(first_word) &&
        (verified.count == 0 || (verified.count == 1 && verified.objects[0] == number_object()))) {
        set_number_value(voc_, std::atoi(first_word));
        add(number_object(), first_word, last_word, NP_NUMBER, &status);
        return status;
    }

    // i. Nothing reachable.
    if (reachable.count == 0) {
        if (visible.count > 0) {
            if (!silent_) {
                if (for_actor_)
                    voc_message(voc_, 31, nullptr);
                else
                    unreachable(visible.objects, visible.count, visible.count > 1, 0, 0, visible.count);
            }
            return VOC_RESOLVE_UNREACHABLE;
        }
        if (!silent_)
            voc_message(voc_, 9, nullptr, text);
        return VOC_RESOLVE_NOT_HERE;
    }

    // j. Prefer the verified; the same object once (its last mention).
    Candidates& chosen = verified.count > 0 ? verified : reachable;
    {
        // Removes duplicates and keeps the last mention with its flags. Example: A, B, A becomes
        // B, A.
        int kept = 0;
        for (int k = 0; k < chosen.count; ++k) {
            bool later = false;
            for (int m = k + 1; m < chosen.count && !later; ++m)
                later = chosen.objects[m] == chosen.objects[k];
            if (later)
                continue;
            chosen.objects[kept] = chosen.objects[k];
            chosen.flags[kept] = chosen.flags[k];
            ++kept;
        }
        chosen.count = kept;
        // Once there are several candidates, the number object is dropped, so a real object wins
        // over reading the word as a number.
        if (chosen.count > 1 && number_object() != OBJ_NONE) {
            kept = 0;
            for (int k = 0; k < chosen.count; ++k) {
                if (chosen.objects[k] == number_object())
                    continue;
                chosen.objects[kept] = chosen.objects[k];
                chosen.flags[kept] = chosen.flags[k];
                ++kept;
            }
            chosen.count = kept;
        }
    }

    // k. Numbered objects.
    status = numbered(chosen, text, words, word_count);
    if (status != VOC_RESOLVE_OK)
        return status;

    return choose(chosen, taken_whole, count, words, word_count, text);
}

// l and m: pick the wanted objects, asking the player when the phrase is
// ambiguous, and read the reply.
int Resolver::choose(Candidates& c, bool taken_whole, std::int32_t count, char** words, int word_count,
                     const char* text)
{
    // words always has at least one entry (see phrase), so first and last are valid. They tag
    // every entry choose adds.
    char* first_word = words[0];
    char* last_word = words[word_count - 1];
    bool repeated = false;
    char reply[VOC_LINE_SIZE];

    // Each turn of the loop asks at most once. A reply that narrows the candidates without
    // settling them sets repeated and goes round again. Every other path returns.
    for (;;) {
        int status = VOC_RESOLVE_OK;
        std::uint32_t common = 0;
        // A fresh array is taken from scratch on every turn, indexed like c. It is freed with the
        // phrase's scratch mark.
        bool* equivalent = static_cast<bool*>(voc_scratch_alloc(voc_, VOC_MAX_OBJECTS));
        int distinct = 0;
        int wanted = 1;
        bool ambiguous = false;
        // Common flags, interchangeable objects (one of a kind is as good as
        // another: later ones of the same class count once) and how many
        // objects the phrase wants.
        auto assess = [&] {
            // The bits of CHOICE_FLAGS that every candidate shares, or 0 when there are none. A
            // phrase is therefore treated as plural, counted or "any" only if all its candidates
            // agree.
            common = c.count > 0 ? CHOICE_FLAGS : 0;
            for (int k = 0; k < c.count; ++k)
                common &= c.flags[k];
            std::memset(equivalent, 0, VOC_MAX_OBJECTS);
            // For each interchangeable candidate not yet marked, every later candidate with the
            // same first superclass is marked equivalent, whether or not it is interchangeable
            // itself. Example: two coins of one class, the first interchangeable, give distinct =
            // 1.
            for (int k = 0; k < c.count; ++k) {
                if (equivalent[k] || c.objects[k] == OBJ_NONE ||
                    !voc_ask(voc_, c.objects[k], PROP_IS_INTERCHANGEABLE))
                    continue;
                std::uint16_t kind = first_superclass(voc_->cache, c.objects[k]);
                for (int m = k + 1; m < c.count; ++m)
                    if (!equivalent[m] && c.objects[m] != OBJ_NONE &&
                        first_superclass(voc_->cache, c.objects[m]) == kind)
                        equivalent[m] = true;
            }
            distinct = 0;
            for (int k = 0; k < c.count; ++k)
                if (!equivalent[k])
                    ++distinct;
            ambiguous = false;
            // How many are wanted: all of them when taken whole or plural without a count or
            // "any"; the typed count when counted; one for "any". Otherwise one, and the phrase is
            // ambiguous when more than one distinct kind is left.
            if (taken_whole || ((common & NP_PLURAL) && !(common & (NP_COUNT | NP_ANY)))) {
                wanted = c.count;
            } else if (common & NP_COUNT) {
                wanted = count;
            } else if (common & NP_ANY) {
                wanted = 1;
            } else {
                wanted = 1;
                ambiguous = distinct > 1;
            }
        };
        assess();

        // The game's disambiguation hook.
        bool hook_asked = false;
        bool reply_given = false;
        bool keep_equivalents = false;
        std::uint16_t hook = direct() ? PROP_DISAMBIGUATE_DIRECT : PROP_DISAMBIGUATE_INDIRECT;
        // The hook gets ten arguments: silent, ambiguous, wanted, the candidate flags, the
        // candidates, the phrase tokens, the verify property, other, prep and actor. A number
        // result is a status. A list result starts with a status; for 4 it may be followed by a
        // reply string, and for any other status by object and flags pairs that replace the
        // candidates.
        if (!for_actor_ && voc_defines(voc_, verb_, hook)) {
            push_logical(run_, silent_);
            push_logical(run_, ambiguous);
            push_number(run_, wanted);
            std::int32_t* flag_values =
                static_cast<std::int32_t*>(voc_scratch_alloc(voc_, (c.count + 1) * sizeof(std::int32_t)));
            for (int k = 0; k < c.count; ++k)
                flag_values[k] = static_cast<std::int32_t>(c.flags[k]);
            voc_push_numbers(voc_, flag_values, c.count);
            voc_push_objects(voc_, c.objects, c.count);
            voc_push_tokens(voc_, words, word_count);
            push_property(run_, verify_);
            push_object(run_, other_);
            push_object(run_, prep_);
            push_object(run_, actor_);
            StackEntry r = voc_call_property(voc_, verb_, hook, 10);
            int hook_status = 1;
            Candidates given = new_candidates(voc_);
            bool replaced = false;
            if (r.type == TYPE_NUMBER) {
                hook_status = r.number;
            } else if (r.type == TYPE_LIST) {
                const std::uint8_t* p = r.bytes + LENGTH_PREFIX_SIZE;
                const std::uint8_t* end = r.bytes + read_u16le(r.bytes);
                if (p < end && p[0] == TYPE_NUMBER) {
                    hook_status = read_i32le(p + 1);
                    p += 1 + NUMBER_PAYLOAD_SIZE;
                    if (hook_status == 4) {
                        if (p < end && p[0] == TYPE_STRING) {
                            StackEntry s;
                            s.type = TYPE_STRING;
                            s.bytes = const_cast<std::uint8_t*>(p + 1);
                            voc_copy_string(s, reply, sizeof reply);
                            reply_given = true;
                        }
                    } else {
                        replaced = true;
                        while (p < end && given.count < VOC_MAX_OBJECTS - 1) {
                            std::uint16_t o = p[0] == TYPE_OBJECT ? read_u16le(p + 1) : OBJ_NONE;
                            p += 1 + value_size(p[0], p + 1);
                            std::uint32_t f = 0;
                            if (p < end && p[0] == TYPE_NUMBER) {
                                f = static_cast<std::uint32_t>(read_i32le(p + 1));
                                p += 1 + NUMBER_PAYLOAD_SIZE;
                            }
                            push_candidate(given, o, f);
                        }
                    }
                }
            } else {
                hook_status = 1;
            }
            // Status 4 without a reply string is handled as status 1.
            if (hook_status == 4 && !reply_given)
                hook_status = 1;
            // Replaced candidates are assessed again, so the flags, equivalents and wanted count
            // match the new list.
            if (replaced) {
                c = given;
                assess();
            }
            // Status 2 takes the hook's candidates exactly as they stand. Status 1 goes on as
            // usual but keeps equivalent objects. Status 5 means the hook asked the question
            // itself, so only the reply is read. Status 4 supplies the reply. Any other value
            // fails with HOOK_ERROR.
            if (hook_status == 2) {
                for (int k = 0; k < c.count; ++k)
                    if (!add(c.objects[k], first_word, last_word, c.flags[k], &status))
                        return status;
                return VOC_RESOLVE_OK;
            }
            if (hook_status == 1)
                keep_equivalents = true;
            else if (hook_status == 5)
                hook_asked = true;
            else if (hook_status != 4)
                return VOC_RESOLVE_HOOK_ERROR;
        }
        // With no shared flags, not taken whole, and no status 1, each equivalent object is
        // removed so one of each kind remains. The flags are cleared because the positions shift.
        if (!(common || taken_whole || keep_equivalents)) {
            int kept = 0;
            for (int k = 0; k < c.count; ++k) {
                if (equivalent[k])
                    continue;
                c.objects[kept] = c.objects[k];
                c.flags[kept] = c.flags[k];
                equivalent[kept] = false;
                ++kept;
            }
            for (int k = kept; k < c.count; ++k)
                equivalent[k] = false;
            c.count = kept;
        }

        // Decides without asking when there is only one distinct kind, when the phrase carries
        // shared flags, or when it is taken whole. Example: "take 2 coins" with three coins adds
        // the first two, flagged NP_ALL. Asking for more than there are gives message 30 with the
        // number available.
        if (!hook_asked && !reply_given && (distinct <= 1 || common || taken_whole)) {
            if ((common & NP_COUNT) && count > c.count) {
                if (!silent_)
                    voc_message(voc_, 30, nullptr, c.count);
                return VOC_RESOLVE_TOO_FEW;
            }
            std::uint32_t flags = (common & (NP_COUNT | NP_ANY)) ? NP_ALL : 0;
            for (int k = 0; k < wanted && k < c.count; ++k)
                if (!add(c.objects[k], first_word, last_word, flags, &status))
                    return status;
            return VOC_RESOLVE_OK;
        }

        // A silent pass cannot ask, so every candidate goes out and the result is marked
        // ambiguous.
        if (silent_) {
            for (int k = 0; k < c.count; ++k)
                if (!add(c.objects[k], first_word, last_word, 0, &status))
                    return status;
            left_ambiguous_ = true;
            return VOC_RESOLVE_OK;
        }

        // Ask which one.
        out_capture(voc_->cache, false);
        if (!hook_asked && !reply_given) {
            // The game's ask-which function gets the candidates and the phrase text. Otherwise the
            // default question lists one object per distinct kind. With three kinds it reads: 101,
            // A, 102, B, 102, 103, C, 104. Message 100 comes first when the question is asked
            // again.
            std::uint16_t ask_hook = voc_hook(voc_, REQ_ASK_WHICH_HOOK);
            if (ask_hook != OBJ_NONE) {
                voc_push_objects(voc_, c.objects, c.count);
                push_text(run_, text, std::strlen(text));
                voc_call_function(voc_, ask_hook, 2);
            } else {
                if (repeated)
                    voc_info(voc_, 100, nullptr);
                voc_info(voc_, 101, nullptr, text);
                int shown = 0;
                for (int k = 0; k < c.count; ++k) {
                    if (equivalent[k])
                        continue;
                    // Uses the indefinite description when the next entry is one of this object's
                    // equivalents. That only happens when status 1 kept them.
                    bool has_equivalents = k + 1 < c.count && equivalent[k + 1];
                    if (shown > 0 && shown == distinct - 1)
                        voc_info(voc_, 103, nullptr);
                    voc_call_property(voc_, c.objects[k], has_equivalents ? PROP_INDEFINITE_DESC : PROP_DEFINITE_DESC,
                                      0);
                    ++shown;
                    if (shown < distinct)
                        voc_info(voc_, 102, nullptr);
                }
                voc_info(voc_, 104, nullptr);
            }
        }
        if (!reply_given) {
            // A non-zero result from reading the line makes the reply a new command rather than an
            // answer.
            if (voc_read_line(voc_, actor_, verb_, reply, sizeof reply, READ_WHICH) != 0) {
                new_command(reply);
                return VOC_RESOLVE_NEW_COMMAND;
            }
        }

        // m. The reply.
        const char* r = reply;
        // A reply of only blanks, or one that yields no tokens, runs the game's empty-command
        // function if it has one and returns EMPTY_REPLY.
        while (*r == ' ' || *r == '\t')
            ++r;
        if (*r == '\0') {
            std::uint16_t empty_hook = voc_hook(voc_, REQ_EMPTY_COMMAND_HOOK);
            if (empty_hook != OBJ_NONE)
                voc_call_function(voc_, empty_hook, 0);
            return VOC_RESOLVE_EMPTY_REPLY;
        }
        TokenList list;
        // Any token with no word type that is not "of" means the reply is not an answer. It is
        // stored as the next command and parsing restarts.
        if (voc_tokenize_line(voc_, reply, &list, true, true, true) < 0)
            return VOC_RESOLVE_BAD_REPLY;
        for (int k = 0; k < list.count; ++k) {
            int t = voc_word_types(voc_, list.tokens[k], voc_token_length(list.tokens[k]), false);
            if (t == 0 && !voc_is_of(voc_, list.tokens[k])) {
                new_command(reply);
                return VOC_RESOLVE_RESTART;
            }
            list.types[k] = t;
        }
        if (list.count == 0) {
            std::uint16_t empty_hook = voc_hook(voc_, REQ_EMPTY_COMMAND_HOOK);
            if (empty_hook != OBJ_NONE)
                voc_call_function(voc_, empty_hook, 0);
            return VOC_RESOLVE_EMPTY_REPLY;
        }
        // "all" or "both" at the start selects every candidate still left.
        if (is_code(list.tokens[0], SPECWORD_ALL) || is_code(list.tokens[0], SPECWORD_BOTH)) {
            char* word = is_code(list.tokens[0], SPECWORD_ALL) ? WORD_ALL : WORD_BOTH;
            for (int k = 0; k < c.count; ++k)
                if (!add(c.objects[k], word, word, 0, &status))
                    return status;
            return VOC_RESOLVE_OK;
        }
        // "ones" alone: all of them, as "both" would.
        if (list.count == 1 && is_code(list.tokens[0], SPECWORD_ONES)) {
            for (int k = 0; k < c.count; ++k)
                if (!add(c.objects[k], WORD_ONES, WORD_ONES, 0, &status))
                    return status;
            return VOC_RESOLVE_OK;
        }
        // "any" at the start picks the first candidate, flagged NP_ALL.
        if (is_code(list.tokens[0], SPECWORD_ANY)) {
            add(c.objects[0], WORD_ANY, WORD_ANY, NP_ALL, &status);
            return status;
        }

        // A word that is both adjective and noun before the first word that
        // is neither is read as an adjective first ("red one").
        int adjective_word = -1;
        {
            int f = 0;
            while (f < list.count && (list.types[f] & (WT_ARTICLE | WT_ADJECTIVE | WT_NOUN)))
                ++f;
            if (f > 0 && f < list.count && (list.types[f - 1] & WT_ADJECTIVE) && (list.types[f - 1] & WT_NOUN))
                adjective_word = f - 1;
        }
        int saved_type = adjective_word >= 0 ? list.types[adjective_word] : 0;
        bool adjective_only = adjective_word >= 0;
        for (;;) {
            if (adjective_word >= 0)
                list.types[adjective_word] = adjective_only ? (saved_type & ~(WT_NOUN | WT_PLURAL)) : saved_type;
            ObjectListEntry* read = voc_new_object_list(voc_);
            bool no_match = false;
            int after = 0;
            // Reads the reply as a noun list from its first token. The reply counts as an answer
            // only if at least one entry was read and the next token is the end, "one", "ones" or
            // "then".
            int rn = voc_noun_list(voc_, list.tokens, list.types, 0, &after, false, read, true, false, &no_match);
            if (rn < 0)
                return VOC_RESOLVE_REPLY_FAILED;
            const char* next = list.tokens[after];
            bool reading = rn > 0 && (!next || is_code(next, SPECWORD_ONE) || is_code(next, SPECWORD_ONES) ||
                                      is_code(next, SPECWORD_THEN));
            // A reply that doesn't read as an answer is first tried again with the
            // adjective-and-noun word taken as a noun too. Only then is it treated as a new
            // command.
            if (!reading) {
                if (adjective_only) {
                    adjective_only = false;
                    continue;
                }
                new_command(reply);
                return VOC_RESOLVE_NEW_COMMAND;
            }
            Candidates selection = new_candidates(voc_);
            int phrases = 0;
            // Keeps the objects the reply named that are also candidates, once each and with their
            // candidate flags. It also counts how many separate phrases the reply had.
            for (int k = 0; k < rn; ++k) {
                if (k == 0 || read[k].first_word != read[k - 1].first_word)
                    ++phrases;
                bool candidate = false;
                std::uint32_t f = 0;
                for (int m = 0; m < c.count && !candidate; ++m)
                    if (c.objects[m] == read[k].object) {
                        candidate = true;
                        f = c.flags[m];
                    }
                bool seen = false;
                for (int m = 0; m < selection.count && !seen; ++m)
                    seen = selection.objects[m] == read[k].object;
                if (candidate && !seen)
                    push_candidate(selection, read[k].object, f);
            }
            // Settled when each selected object had its own phrase, or when the reply ended with
            // "ones". Example: "the red and the blue" gives two phrases and two objects, so both
            // are added; "red" matching two candidates leaves one phrase and two objects.
            if (selection.count > 0 && (phrases >= selection.count || is_code(next, SPECWORD_ONES))) {
                for (int k = 0; k < selection.count; ++k)
                    if (!add(selection.objects[k], WORD_ONES, WORD_ONES, 0, &status))
                        return status;
                return VOC_RESOLVE_OK;
            }
            // Otherwise the selection becomes the new candidate list and the question is asked
            // again.
            if (selection.count > 0) {
                std::memcpy(c.objects, selection.objects, selection.count * sizeof(std::uint16_t));
                std::memcpy(c.flags, selection.flags, selection.count * sizeof(std::uint32_t));
                c.count = selection.count;
                repeated = true;
                break;
            }
            if (adjective_only) {
                adjective_only = false;
                continue;
            }
            // The reply's first phrase, unless it is not plain words.
            int phrase_first = voc_token_index(list.tokens, read[0].first_word);
            int phrase_last = voc_token_index(list.tokens, read[0].last_word);
            bool plain = phrase_first >= 0 && phrase_last >= phrase_first;
            for (int k = phrase_first; plain && k <= phrase_last; ++k) {
                unsigned char ch = static_cast<unsigned char>(list.tokens[k][0]);
                bool letter = (ch >= 'a' && ch <= 'z') || ch >= 0x80 || ch == '\'' || ch == '-';
                plain = letter;
            }
            char said[VOC_LINE_SIZE];
            if (plain)
                voc_phrase_text(voc_, said, sizeof said, list.tokens, phrase_first, phrase_last + 1);
            else
                std::strcpy(said, "such");
            voc_message(voc_, 16, nullptr, said, text);
            return VOC_RESOLVE_REPLY_NOTHING;
        }
    }
}

// Works through the input from the start. Each handler moves i past what it used; phrase and all
// can use several entries. The first status that is not OK stops the pass and is returned.
int Resolver::run(const ObjectListEntry* in)
{
    int i = 0;
    while (!voc_list_end(in[i])) {
        ObjectListEntry e = in[i];
        if (!e.first_word)
            e.first_word = WORD_NONE;
        if (!e.last_word)
            e.last_word = e.first_word;
        int status = VOC_RESOLVE_OK;
        // Only an entry whose flags are exactly NP_STRING or exactly NP_NUMBER counts as a string
        // or number here. Entries with other bits set go through the later branches.
        if (e.flags == NP_STRING) {
            std::uint16_t object = string_object();
            // The string value is set only when the token is quoted, taking its bytes from after
            // the first one. An unquoted token adds the string object without setting a value
            // here.
            if (voc_is_quoted(e.first_word))
                set_value(voc_, object, TYPE_STRING, reinterpret_cast<const std::uint8_t*>(e.first_word + 1));
            add(object, e.first_word, e.last_word, e.flags, &status);
            ++i;
        } else if (e.flags == NP_NUMBER) {
            set_number_value(voc_, std::atoi(e.first_word));
            add(number_object(), e.first_word, e.last_word, e.flags, &status);
            ++i;
        } else if ((e.flags & (NP_IT | NP_HIM | NP_HER)) || ((e.flags & NP_THEM) && voc_->them_count == 0)) {
            status = pronoun(e);
            ++i;
        } else if (e.flags & NP_THEM) {
            status = them(e);
            ++i;
        } else if (e.flags & NP_ALL) {
            status = all(in, &i);
        } else {
            // The mark gives back each phrase's candidate buffers once the phrase is done, so a
            // long list doesn't fill the scratch area.
            VocScratchMark mark(voc_);
            status = phrase(in, &i);
        }
        if (status != VOC_RESOLVE_OK)
            return status;
    }
    terminate();
    return left_ambiguous_ ? VOC_RESOLVE_AMBIGUOUS : VOC_RESOLVE_OK;
}

} // namespace

// ---------------------------------------------------------------------------
// Reach, sight and the unreachable report
// ---------------------------------------------------------------------------

bool voc_is_accessible(VocabularyContext* voc, std::uint16_t object, std::uint16_t valid_property, int sequence,
                       std::uint16_t actor, std::uint16_t verb)
{
    // The string and number objects are always accessible, and OBJ_NONE never is. A missing actor
    // means the player.
    if (object == OBJ_NONE)
        return false;
    if (object == voc->required[REQ_STRING_OBJECT] || object == voc->required[REQ_NUMBER_OBJECT])
        return true;
    if (actor == OBJ_NONE)
        actor = voc->player_actor;
    RunContext* run = voc->run;
    StackEntry r;
    // An actor with its own actor-validity property decides for itself, with no arguments.
    // Otherwise the actor-validity role uses the direct validity property of the required access
    // verb. Every other role asks the verb with sequence + 1, the object and the actor.
    if (valid_property == PROP_IS_VALID_ACTOR && voc_defines(voc, object, PROP_IS_VALID_ACTOR)) {
        r = voc_call_property(voc, object, PROP_IS_VALID_ACTOR, 0);
    } else {
        std::uint16_t property = valid_property;
        if (property == PROP_IS_VALID_ACTOR) {
            property = PROP_IS_VALID_DIRECT;
            verb = voc->required[REQ_ACCESS_VERB];
        }
        push_number(run, sequence + 1);
        push_object(run, object);
        push_object(run, actor);
        r = voc_call_property(voc, verb, property, 3);
    }
    // Any result other than true or nil signals ERR_LOGICAL_REQUIRED. Only true counts as
    // accessible.
    if (r.type != TYPE_TRUE && r.type != TYPE_NIL)
        err_signal(voc->errors, ERR_FACILITY_TADS, ERR_LOGICAL_REQUIRED);
    return r.type == TYPE_TRUE;
}

bool voc_is_visible(VocabularyContext* voc, std::uint16_t object, std::uint16_t actor)
{
    if (object == OBJ_NONE)
        return false;
    push_object(voc->run, actor == OBJ_NONE ? voc->player_actor : actor);
    return voc_call_property(voc, object, PROP_VISIBLE_TO, 1).type == TYPE_TRUE;
}

void voc_report_unreachable(VocabularyContext* voc, const std::uint16_t* objects, int count, std::uint16_t actor,
                            std::uint16_t verb, std::uint16_t prep, std::uint16_t default_property, bool show_prefix,
                            int flags, int index, int total)
{
    RunContext* run = voc->run;
    if (actor == OBJ_NONE)
        actor = voc->player_actor;
    // A verb with its own cannot-reach property gets every object in one call: the objects go in
    // the indirect slot or the direct slot depending on the role, with nil in the other. Otherwise
    // each object reports for itself, after a prefix numbered index + k of total.
    if (voc_defines(voc, verb, PROP_CANNOT_REACH)) {
        push_object(run, prep);
        if (default_property == PROP_DEFAULT_INDIRECT) {
            voc_push_objects(voc, objects, static_cast<std::size_t>(count));
            push_nil(run);
        } else {
            push_nil(run);
            voc_push_objects(voc, objects, static_cast<std::size_t>(count));
        }
        push_object(run, actor);
        voc_call_property(voc, verb, PROP_CANNOT_REACH, 4);
        return;
    }
    for (int k = 0; k < count; ++k) {
        voc_multi_prefix(voc, objects[k], show_prefix, static_cast<std::uint32_t>(flags), index + k, total);
        push_object(run, actor);
        voc_call_property(voc, objects[k], PROP_CANNOT_REACH, 1);
        out_flush(OUT_FLUSH_NO_LINE_END);
    }
}

// ---------------------------------------------------------------------------
// Resolution and pronouns
// ---------------------------------------------------------------------------

int voc_resolve(VocabularyContext* voc, ObjectListEntry* out, const ObjectListEntry* in,
                std::uint16_t default_property, std::uint16_t valid_property, std::uint16_t verify_property,
                char** tokens, std::uint16_t other, std::uint16_t actor, std::uint16_t verb, std::uint16_t prep,
                char* line_buffer, bool silent)
{
    // The mark gives back all of the resolution's scratch buffers when this returns. out belongs
    // to the caller and lives on.
    VocScratchMark mark(voc);
    if (actor == OBJ_NONE)
        actor = voc->player_actor;
    Resolver resolver(voc, out, default_property, valid_property, verify_property, tokens, other, actor, verb, prep,
                      line_buffer, silent);
    return resolver.run(in);
}

// A single object becomes "it", clears "them", and also becomes "him" or "her" if it says it takes
// that pronoun. String and number results and OBJ_NONE change nothing. Two or more objects become
// "them", without OBJ_NONE and capped at VOC_THEM_MAX, and "it" is cleared. An empty list changes
// nothing.
void voc_set_pronouns(VocabularyContext* voc, const ObjectListEntry* list)
{
    int count = voc_list_length(list);
    std::uint16_t string_object = voc->required[REQ_STRING_OBJECT];
    std::uint16_t number_object = voc->required[REQ_NUMBER_OBJECT];
    if (count == 1) {
        std::uint16_t o = list[0].object;
        if (o == OBJ_NONE || (o == string_object && string_object != OBJ_NONE) ||
            (o == number_object && number_object != OBJ_NONE) || (list[0].flags & (NP_STRING | NP_NUMBER)))
            return;
        voc->it = o;
        voc->them_count = 0;
        if (voc_tracing(voc)) {
            voc_trace(voc, ".. setting it: ");
            voc_print_short(voc, o);
            voc_trace(voc, "\n");
        }
        if (voc_ask(voc, o, PROP_TAKES_HIM)) {
            voc->him = o;
            voc_trace(voc, "... [setting \"him\" to same object]\n");
        }
        if (voc_ask(voc, o, PROP_TAKES_HER)) {
            voc->her = o;
            voc_trace(voc, "... [setting \"her\" to same object]\n");
        }
    } else if (count >= 2) {
        voc->them_count = 0;
        for (int k = 0; k < count && voc->them_count < VOC_THEM_MAX; ++k)
            if (list[k].object != OBJ_NONE)
                voc->them[voc->them_count++] = list[k].object;
        voc->it = OBJ_NONE;
        if (voc_tracing(voc)) {
            voc_trace(voc, ".. setting \"them\": [");
            for (int k = 0; k < voc->them_count; ++k) {
                if (k > 0)
                    voc_trace(voc, ", ");
                voc_print_short(voc, voc->them[k]);
            }
            voc_trace(voc, "]\n");
        }
    }
}

// ---------------------------------------------------------------------------
// The resolve-objects built-in
// ---------------------------------------------------------------------------

namespace {

// nil becomes OBJ_NONE. Any value that is neither nil nor an object raises a type error through
// pop_type_error.
std::uint16_t pop_object_or_nil(RunContext* run)
{
    StackEntry e = pop_value(run);
    if (e.type == TYPE_NIL)
        return OBJ_NONE;
    if (e.type != TYPE_OBJECT)
        pop_type_error(run, TYPE_OBJECT);
    return e.id;
}

// The parser state a resolution may change: pronouns, unknown-word
// counters, the redo line and the current command.
struct ParserState {
    // Copies of every parser field that a resolution, its hooks or a reply may change.
    std::uint16_t it, him, her;
    std::uint16_t them[VOC_THEM_MAX];
    std::uint16_t them_count;
    int unknown_left, unknown_total;
    bool redo;
    char redo_buffer[VOC_REDO_SIZE];

    explicit ParserState(const VocabularyContext* voc)
        : it(voc->it), him(voc->him), her(voc->her), them_count(voc->them_count), unknown_left(voc->unknown_left),
          unknown_total(voc->unknown_total), redo(voc->redo)
    {
        std::memcpy(them, voc->them, sizeof them);
        std::memcpy(redo_buffer, voc->redo_buffer, sizeof redo_buffer);
    }
    // Writes back every saved field. It is used both after a normal return and before an error is
    // rethrown.
    void restore(VocabularyContext* voc) const
    {
        voc->it = it;
        voc->him = him;
        voc->her = her;
        voc->them_count = them_count;
        std::memcpy(voc->them, them, sizeof them);
        voc->unknown_left = unknown_left;
        voc->unknown_total = unknown_total;
        voc->redo = redo;
        std::memcpy(voc->redo_buffer, redo_buffer, sizeof redo_buffer);
    }
};

// The noun list in the parse-noun-list form: [next, [first, last, object,
// flags, ...], ...].
ObjectListEntry* game_object_list(VocabularyContext* voc, const std::uint8_t* list, char** tokens, int count)
{
    // Each element that is a list is one noun phrase. Its first two numbers are the 1-based first
    // and last token indices, 1 when missing, clamped to 1..count. The object and flags pairs that
    // follow all share those words. Example: with count 3, index 0 gives token 1 and index 7 gives
    // token 3. With no tokens, the words are null.
    ObjectListEntry* out = voc_new_object_list(voc);
    int n = 0;
    auto token_at = [&](std::int32_t index) -> char* {
        if (count == 0)
            return nullptr;
        if (index < 1)
            index = 1;
        if (index > count)
            index = count;
        return tokens[index - 1];
    };
    each_element(list, [&](std::uint8_t type, const std::uint8_t* payload) {
        if (type != TYPE_LIST)
            return true;
        const std::uint8_t* p = payload + LENGTH_PREFIX_SIZE;
        const std::uint8_t* end = payload + read_u16le(payload);
        std::int32_t numbers[2] = {1, 1};
        for (int k = 0; k < 2 && p < end; ++k) {
            if (p[0] == TYPE_NUMBER)
                numbers[k] = read_i32le(p + 1);
            p += 1 + value_size(p[0], p + 1);
        }
        char* first = token_at(numbers[0]);
        char* last = token_at(numbers[1]);
        while (p < end && n < VOC_MAX_OBJECTS) {
            std::uint16_t object = p[0] == TYPE_OBJECT ? read_u16le(p + 1) : OBJ_NONE;
            p += 1 + value_size(p[0], p + 1);
            std::uint32_t flags = 0;
            if (p < end && p[0] == TYPE_NUMBER) {
                flags = static_cast<std::uint32_t>(read_i32le(p + 1));
                p += 1 + NUMBER_PAYLOAD_SIZE;
            }
            out[n++] = ObjectListEntry{object, first, last, nullptr, flags};
        }
        out[n] = ObjectListEntry{};
        // Stops reading once VOC_MAX_OBJECTS entries are filled. out[n] is the terminator, so one
        // slot past that count must exist.
        return n < VOC_MAX_OBJECTS;
    });
    return out;
}

// Pushes [status, text].
void push_status_text(VocabularyContext* voc, int status, const char* text)
{
    std::size_t length = std::strlen(text);
    // The size is the outer prefix, plus a number element (type byte and payload), plus a string
    // element (type byte, its own length prefix and the text). The string's length field counts
    // its own prefix.
    std::size_t size = LENGTH_PREFIX_SIZE + 1 + NUMBER_PAYLOAD_SIZE + 1 + LENGTH_PREFIX_SIZE + length;
    std::uint8_t* list = heap_reserve(voc->run, size);
    write_u16le(list, static_cast<std::uint16_t>(size));
    std::uint8_t* p = list + LENGTH_PREFIX_SIZE;
    p[0] = TYPE_NUMBER;
    write_i32le(p + 1, status);
    p += 1 + NUMBER_PAYLOAD_SIZE;
    p[0] = TYPE_STRING;
    write_u16le(p + 1, static_cast<std::uint16_t>(length + LENGTH_PREFIX_SIZE));
    std::memcpy(p + 1 + LENGTH_PREFIX_SIZE, text, length);
    StackEntry e;
    e.type = TYPE_LIST;
    e.bytes = list;
    push_raw(voc->run, e);
}

} // namespace

// The nine arguments are popped as actor, verb, prep, other, usage, verify property, token list,
// noun list and silent flag. Success pushes [status, objects...], where nil stands for OBJ_NONE. A
// restart caused by unknown words may push [status, text]. Anything else pushes [status].
void voc_builtin_resolve_objects(VocabularyContext* voc)
{
    RunContext* run = voc->run;
    std::uint16_t actor = pop_object_or_nil(run);
    std::uint16_t verb = pop_object_or_nil(run);
    std::uint16_t prep = pop_object_or_nil(run);
    std::uint16_t other = pop_object_or_nil(run);
    std::int32_t usage = pop_number(run);
    std::uint16_t verify = pop_property(run);
    std::uint8_t* token_list = pop_list(run);
    std::uint8_t* noun_list = pop_list(run);
    bool silent = pop_value(run).type == TYPE_TRUE;

    std::uint16_t default_property = PROP_DEFAULT_DIRECT;
    std::uint16_t valid_property = PROP_IS_VALID_DIRECT;
    // Usage 1 is the direct role, 2 the indirect role and 3 the actor role. Any other value
    // signals ERR_BUILTIN_VALUE.
    if (usage == 2) {
        default_property = PROP_DEFAULT_INDIRECT;
        valid_property = PROP_IS_VALID_INDIRECT;
    } else if (usage == 3) {
        valid_property = PROP_IS_VALID_ACTOR;
    } else if (usage != 1) {
        err_signal(voc->errors, ERR_FACILITY_TADS, ERR_BUILTIN_VALUE);
    }

    VocScratchMark mark(voc);
    int count = 0;
    char** tokens = voc_tokens_from_list(voc, token_list, &count);
    ObjectListEntry* in = game_object_list(voc, noun_list, tokens, count);
    int unknown = 0;
    // Counts the unknown-word entries so the call's own pending counters start from its own list.
    for (int k = 0; !voc_list_end(in[k]); ++k)
        unknown += (in[k].flags & NP_UNKNOWN) != 0;

    // Nothing the game's hooks or a reply change in the parser's state
    // outlives the call. Resolution runs on the context itself, with that
    // state put back afterwards: game code called meanwhile reaches the
    // context through the run context and shares its scratch area.
    ParserState saved(voc);
    voc->unknown_left = unknown;
    voc->unknown_total = unknown;
    // The local line that new_command writes a reply into. It is discarded when the call returns.
    char line[VOC_LINE_SIZE] = "";
    ObjectListEntry* out = voc_new_object_list(voc);
    int status = VOC_RESOLVE_OK;
    {
        ErrorFrameGuard guard(voc->errors);
        try {
            status = voc_resolve(voc, out, in, default_property, valid_property, verify, tokens, other, actor, verb,
                                 prep, line, silent);
            guard.end();
        } catch (const TadsError& error) {
            ErrorFrame& frame = guard.caught(error);
            saved.restore(voc);
            err_rethrow(voc->errors, &frame);
        }
    }
    saved.restore(voc);

    // An ambiguous silent result comes back in the same form as OK, with its status first.
    if (status == VOC_RESOLVE_OK || status == VOC_RESOLVE_AMBIGUOUS) {
        int n = voc_list_length(out);
        std::uint16_t* objects = static_cast<std::uint16_t*>(voc_scratch_alloc(voc, (n + 1) * sizeof(std::uint16_t)));
        for (int k = 0; k < n; ++k)
            objects[k] = out[k].object;
        // [status, objects...]
        std::size_t size = LENGTH_PREFIX_SIZE + 1 + NUMBER_PAYLOAD_SIZE;
        for (int k = 0; k < n; ++k)
            size += objects[k] == OBJ_NONE ? 1 : 1 + NUMBER16_PAYLOAD_SIZE;
        std::uint8_t* list = heap_reserve(run, size);
        write_u16le(list, static_cast<std::uint16_t>(size));
        std::uint8_t* p = list + LENGTH_PREFIX_SIZE;
        p[0] = TYPE_NUMBER;
        write_i32le(p + 1, status);
        p += 1 + NUMBER_PAYLOAD_SIZE;
        for (int k = 0; k < n; ++k) {
            if (objects[k] == OBJ_NONE) {
                *p++ = TYPE_NIL;
            } else {
                p[0] = TYPE_OBJECT;
                write_u16le(p + 1, objects[k]);
                p += 1 + NUMBER16_PAYLOAD_SIZE;
            }
        }
        StackEntry e;
        e.type = TYPE_LIST;
        e.bytes = list;
        push_raw(run, e);
        return;
    }

    // A restart caused by unknown words, outside silent mode, reports the first token that is
    // neither a known word nor "of", or token 0 if there is none. It then reads an oops reply.
    if (status == VOC_RESOLVE_RESTART && unknown > 0 && !silent && count > 0) {
        int reported = 0;
        for (int k = 0; k < count; ++k) {
            const char* t = tokens[k];
            if (voc_word_types(voc, t, voc_token_length(t), false) == 0 && !voc_is_of(voc, t)) {
                reported = k;
                break;
            }
        }
        voc_info(voc, 2, nullptr, tokens[reported]);
        char reply[VOC_LINE_SIZE];
        if (voc_read_line(voc, actor, verb, reply, sizeof reply, READ_OOPS) == 0) {
            // Lowercases ASCII letters only, before the reply is tested as an oops correction.
            for (char* c = reply; *c; ++c)
                if (*c >= 'A' && *c <= 'Z')
                    *c = static_cast<char>(*c + 32);
            const char* correction = nullptr;
            if (voc_oops_reply(reply, &correction)) {
                char text[VOC_LINE_SIZE];
                // Rebuilds the command with the correction, cut at its first . , ? or !, in place
                // of the reported token. Trailing blanks are trimmed, and the text is returned as
                // [REPLY_FAILED, text]. A reply that is not a correction comes back as
                // [NEW_COMMAND, reply].
                std::size_t n = voc_rebuild_command(tokens, count, reported, correction,
                                                    std::strcspn(correction, ".,?!"), text, sizeof text);
                while (n > 0 && text[n - 1] == ' ')
                    text[--n] = '\0';
                push_status_text(voc, VOC_RESOLVE_REPLY_FAILED, text);
            } else {
                push_status_text(voc, VOC_RESOLVE_NEW_COMMAND, reply);
            }
            return;
        }
    }
    // Every other outcome, including an oops read that returned non-zero, is a one-element list
    // holding the status.
    push_number(run, status);
    build_list_from_stack(run, 1);
}
