// Command execution: one sentence of typed tokens becomes commands, each
// command becomes resolved objects, and each object gets its turn through the
// game's methods in the fixed order of a TADS turn (verbAction, actorAction,
// roomAction, the objects' checks and generic handlers, verification and
// action), then the after-action hook and the end of the turn.
//
// Every game call goes through call_property / call_function_with below:
// arguments are pushed last first (the first argument ends on top), and a
// method that returns nothing counts as nil.
#include "command.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "errors.h"
#include "formatter.h"
#include "interpreter.h"
#include "objects.h"
#include "parser.h"
#include "run_context.h"
#include "schedule.h"
#include "tads_encodings.h"
#include "undo.h"
#include "values.h"
#include "vocabulary.h"

namespace {

// --- Game calls ---

// One argument of a game call: an object (OBJ_NONE is nil), a number, or
// true/nil.
struct Arg {
    // One of TYPE_OBJECT, TYPE_NUMBER, TYPE_TRUE or TYPE_NIL; any other type is pushed by type
    // alone.
    std::uint8_t type;
    // Object id or number; unused for true and nil.
    std::int32_t value;
};
// OBJ_NONE becomes nil, so game code sees nil where no object applies instead of an object id.
Arg obj(std::uint16_t object)
{
    return object == OBJ_NONE ? Arg{TYPE_NIL, 0} : Arg{TYPE_OBJECT, object};
}
Arg num(std::int32_t n) { return Arg{TYPE_NUMBER, n}; }
Arg logical(bool b) { return Arg{b ? TYPE_TRUE : TYPE_NIL, 0}; }

// Objects and numbers carry a payload; true and nil are pushed as a bare type.
void push_arg(RunContext* run, const Arg& a)
{
    if (a.type == TYPE_OBJECT)
        push_id(run, TYPE_OBJECT, static_cast<std::uint16_t>(a.value));
    else if (a.type == TYPE_NUMBER)
        push_number(run, a.value);
    else
        push_type(run, a.type);
}

// Walks the list from its end, so {a, b, c} pushes c, then b, then a, and the first argument ends
// on top as game calls expect.
void push_args(RunContext* run, std::initializer_list<Arg> args)
{
    for (auto it = args.end(); it != args.begin();)
        push_arg(run, *--it);
}

// The value taken for a call that left nothing on the stack.
StackEntry nil_entry()
{
    StackEntry e;
    e.type = TYPE_NIL;
    e.number = 0;
    return e;
}

// The value a call left above `before`, popped (nil when it left none). A
// string or list stays readable in the heap until the next allocation.
StackEntry take_result(RunContext* run, StackEntry* before)
{
    // A call that left nothing above `before` counts as nil. The stack top is put back to `before`
    // in both branches, so no leftovers build up across calls.
    if (run->stack_top <= before) {
        run->stack_top = before;
        return nil_entry();
    }
    // Only the topmost value is kept. Anything else the call left above `before` is dropped when
    // the top is reset.
    StackEntry result = run->stack_top[-1];
    run->stack_top = before;
    return result;
}

// The object is passed both as the target and as self. The argument count is the size of the
// initializer list, so callers never count by hand.
StackEntry call_property(VocabularyContext* voc, std::uint16_t object, std::uint16_t property,
                         std::initializer_list<Arg> args = {})
{
    RunContext* run = voc->run;
    StackEntry* before = run->stack_top;
    push_args(run, args);
    evaluate_property(run, object, property, false, static_cast<int>(args.size()), object);
    return take_result(run, before);
}

// The same with `count` arguments already pushed above `before`.
StackEntry call_property_pushed(VocabularyContext* voc, std::uint16_t object, std::uint16_t property, int count,
                                StackEntry* before)
{
    // Used when the caller must push arguments itself, such as count_silent's actor-plus-extras.
    // `before` must be the stack top from before those pushes, so they are discarded with the
    // result.
    RunContext* run = voc->run;
    evaluate_property(run, object, property, false, count, object);
    return take_result(run, before);
}

// Pushes the arguments, calls the game function and returns its result, or nil when it left none.
StackEntry call_function_with(VocabularyContext* voc, std::uint16_t function, std::initializer_list<Arg> args = {})
{
    RunContext* run = voc->run;
    StackEntry* before = run->stack_top;
    push_args(run, args);
    call_function(run, function, static_cast<int>(args.size()));
    return take_result(run, before);
}

// True when a lookup of the property on the object finds a definition. OBJ_NONE and PROP_NONE
// answer false without any lookup.
bool defines(VocabularyContext* voc, std::uint16_t object, std::uint16_t property)
{
    if (object == OBJ_NONE || property == PROP_NONE)
        return false;
    std::uint16_t definer = OBJ_NONE;
    return lookup_property(voc->cache, object, property, &definer, false, nullptr) != 0;
}

// The object where the lookup found the property, or OBJ_NONE when it was not found.
std::uint16_t definer_of(VocabularyContext* voc, std::uint16_t object, std::uint16_t property)
{
    std::uint16_t definer = OBJ_NONE;
    if (lookup_property(voc->cache, object, property, &definer, false, nullptr) == 0)
        return OBJ_NONE;
    return definer;
}

// Non-object results, nil included, give OBJ_NONE.
std::uint16_t result_object(const StackEntry& e)
{
    return e.type == TYPE_OBJECT ? e.id : OBJ_NONE;
}

// Objects of a list value, copied out before the heap can move it.
int list_objects(const StackEntry& e, std::uint16_t* out, int max)
{
    // Anything that is not a list yields no objects.
    if (e.type != TYPE_LIST)
        return 0;
    const std::uint8_t* list = e.bytes;
    // The 16-bit total counts the length prefix too. Each element is a type byte followed by
    // value_size bytes of payload.
    std::size_t total = read_u16le(list);
    std::size_t pos = LENGTH_PREFIX_SIZE;
    int n = 0;
    while (pos < total) {
        std::uint8_t type = list[pos];
        std::size_t size = value_size(type, list + pos + 1);
        // An element that would run past the total ends the walk instead of reading beyond the
        // list.
        if (pos + 1 + size > total)
            break;
        // Non-object elements are skipped. Objects past `max` are not stored, but the walk still
        // goes to the end.
        if (type == TYPE_OBJECT && n < max)
            out[n++] = read_u16le(list + pos + 1);
        pos += 1 + size;
    }
    return n;
}

// Drops everything on the value stack. It is only for top-level work, where no game method's frame
// is live below.
void reset_stack(RunContext* run)
{
    run->stack_top = run->stack_base;
}

// Ends the current line of output so that a message or question appears before the next read.
void flush()
{
    out_flush(OUT_FLUSH_LINE_END);
}

// Clears the formatter's printed flag without changing whether output is
// hidden, so that a verification method's refusal shows while we learn that
// it printed.
void reset_printed()
{
    // Both flags are read first so that the hide/show pair below can restore the visibility that
    // was in effect.
    bool hidden = false;
    bool printed = false;
    out_hidden_status(&hidden, &printed);
    // Hiding and showing again is what clears the printed flag. If output was already hidden it
    // stays hidden.
    out_hide();
    if (!hidden)
        out_show();
}

// Whether anything was printed since the last reset_printed; the verification steps treat any
// output as a refusal.
bool printed_since_reset()
{
    bool hidden = false;
    bool printed = false;
    out_hidden_status(&hidden, &printed);
    return printed;
}

// Runs `body` with output hidden; true when it printed nothing.
template <class Body>
bool silently(Body&& body)
{
    // Records whether output was already hidden so that the outer state is restored on every exit.
    bool hidden = false;
    bool printed = false;
    out_hidden_status(&hidden, &printed);
    out_hide();
    bool quiet = false;
    try {
        body();
    } catch (...) {
        // On an error, output is shown again only if it was visible before, then the error
        // continues outward.
        if (!hidden)
            out_show();
        throw;
    }
    // out_show's return tells whether the body printed while hidden; nothing printed means the
    // check passed quietly.
    quiet = !out_show();
    // Output that was hidden before stays hidden afterwards, so nested silent checks do not reveal
    // an outer one.
    if (hidden)
        out_hide();
    return quiet;
}

// --- Tokens ---

bool is_token(const char* t, const char* text)
{
    // Quoted strings never match, so a typed string "." is not taken as punctuation.
    return t && !voc_is_quoted(t) && std::strcmp(t, text) == 0;
}

bool at_command_end(char** tokens, int i)
{
    // A null token, a full stop or a comma ends one command of a sentence.
    return !tokens[i] || is_token(tokens[i], ".") || is_token(tokens[i], ",");
}

// Looks up the first definition of the word pair under the given part of speech. A null second
// word searches with an empty one.
std::uint16_t word_object(VocabularyContext* voc, const char* word1, const char* word2, std::uint16_t part)
{
    VocCursor cursor{};
    WordDefinition* d = voc_find_first(voc, reinterpret_cast<const std::uint8_t*>(word1), std::strlen(word1),
                                       reinterpret_cast<const std::uint8_t*>(word2 ? word2 : ""),
                                       word2 ? std::strlen(word2) : 0, part, &cursor);
    return d ? d->object : OBJ_NONE;
}

// The verb the player typed. A word of six letters or more also matches
// longer words that begin with it, so "осмотреть" would find the verb
// "осмотреться" when that comes first; a verb spelt exactly as typed wins.
std::uint16_t verb_object(VocabularyContext* voc, const char* word1, const char* word2)
{
    // The lengths let exact spellings be told apart from longer words found by prefix.
    std::size_t length1 = std::strlen(word1);
    std::size_t length2 = word2 ? std::strlen(word2) : 0;
    VocCursor cursor{};
    WordDefinition* d = voc_find_first(voc, reinterpret_cast<const std::uint8_t*>(word1), length1,
                                       reinterpret_cast<const std::uint8_t*>(word2 ? word2 : ""), length2, PROP_VERB,
                                       &cursor);
    // The first match is the fallback when no definition has both lengths equal to what was typed.
    std::uint16_t first = d ? d->object : OBJ_NONE;
    // Scans every further match and returns the first whose stored lengths equal the typed ones.
    for (; d; d = voc_find_next(voc, &cursor))
        if (cursor.entry && cursor.entry->length1 == length1 && cursor.entry->length2 == length2)
            return d->object;
    return first;
}

bool two_word_verb(VocabularyContext* voc, const char* verb, const char* word)
{
    // True when the verb word plus this unquoted word form a two-word verb, as with "pick"
    // followed by "up".
    return word && !voc_is_quoted(word) && word_object(voc, verb, word, PROP_VERB) != OBJ_NONE;
}

// --- Templates ---

struct Template {
    // The raw template entry; the accessors below read 16-bit property numbers at fixed offsets.
    std::uint8_t bytes[TEMPLATE2_ENTRY_SIZE] = {};
    // Only new-style templates carry the flag that puts the direct object first.
    bool new_style = false;
    // Reads a little-endian property number from the template at `offset`.
    std::uint16_t field(std::size_t offset) const { return read_u16le(bytes + offset); }
    std::uint16_t verify_direct() const { return field(TPL_VERIFY_DIRECT_OFFSET); }
    std::uint16_t action_direct() const { return field(TPL_ACTION_DIRECT_OFFSET); }
    std::uint16_t verify_indirect() const { return field(TPL_VERIFY_INDIRECT_OFFSET); }
    std::uint16_t action_indirect() const { return field(TPL_ACTION_INDIRECT_OFFSET); }
};

// Old-style templates never resolve or verify the direct object first.
bool template_direct_first(const std::uint8_t* templ, bool new_style)
{
    return new_style && (templ[TPL_FLAGS_OFFSET] & TPL_FLAG_DOBJ_FIRST) != 0;
}

bool find_template(VocabularyContext* voc, std::uint16_t verb, std::uint16_t prep, Template* out)
{
    // The buffer and the style are cleared first, so a failed lookup leaves no bytes from an
    // earlier template.
    std::memset(out->bytes, 0, sizeof out->bytes);
    out->new_style = false;
    return voc_find_template(voc, verb, prep, out->bytes, &out->new_style);
}

// --- Object lists ---

int list_length(const ObjectListEntry* list)
{
    // A null list counts as empty.
    return list ? voc_list_length(list) : 0;
}

// A one-entry list for an object the parser chose itself (a default, a
// nested command): it has no words.
void single_entry_list(ObjectListEntry* list, std::uint16_t object)
{
    // The first entry has no words, so save_words later stores no text for it. The second entry is
    // the terminator, so the list needs room for two.
    list[0] = ObjectListEntry{};
    list[0].object = object;
    list[1] = ObjectListEntry{};
}

void copy_list(ObjectListEntry* to, const ObjectListEntry* from)
{
    // `to` must have room for n + 1 entries, because the terminator is copied as well.
    int n = list_length(from);
    for (int i = 0; i < n; ++i)
        to[i] = from[i];
    to[n] = ObjectListEntry{};
}

// --- Messages and pieces ---

void print_property(VocabularyContext* voc, std::uint16_t object, std::uint16_t property)
{
    // The property does its own printing; its value is discarded. OBJ_NONE prints nothing.
    if (object != OBJ_NONE)
        call_property(voc, object, property);
}

// The default-object notice: "(the lamp)", or "(in the box)" for an
// indirect object.
void announce_default(VocabularyContext* voc, std::uint16_t actor, std::uint16_t verb, std::uint16_t object,
                      std::uint16_t prep, bool indirect)
{
    // Only an indirect default names its preposition; a direct default passes nil to the hooks.
    std::uint16_t shown_prep = indirect ? prep : OBJ_NONE;
    // The four-argument hook wins over the two-argument one. The built-in messages 130, 132 and
    // 131 are used only when neither hook exists.
    if (voc->required[REQ_DEFAULT_NOTICE_EXT_HOOK] != OBJ_NONE) {
        call_function_with(voc, voc->required[REQ_DEFAULT_NOTICE_EXT_HOOK],
                           {obj(actor), obj(verb), obj(object), obj(shown_prep)});
    } else if (voc->required[REQ_DEFAULT_NOTICE_HOOK] != OBJ_NONE) {
        call_function_with(voc, voc->required[REQ_DEFAULT_NOTICE_HOOK], {obj(object), obj(shown_prep)});
    } else {
        voc_info(voc, 130, nullptr);
        if (indirect && prep != OBJ_NONE) {
            print_property(voc, prep, PROP_SHORT_DESC);
            voc_info(voc, 132, nullptr);
        }
        print_property(voc, object, PROP_DEFINITE_DESC);
        voc_info(voc, 131, nullptr);
    }
    flush();
}

// --- The repeatable command ---

// Copies the words first..last of a phrase into the again area at *fill;
// records their offsets. False when they do not fit (the words are then
// dropped, which only shortens messages).
void save_words(VocabularyContext* voc, const ObjectListEntry* entry, std::uint8_t* offsets, std::size_t* fill)
{
    // 0xFF in either offset means "no words". Offsets are single bytes, so 0xFF is never a real
    // position.
    offsets[0] = offsets[1] = 0xFF;
    if (!entry || !entry->first_word)
        return;
    const char* first = entry->first_word;
    const char* last = entry->last_word ? entry->last_word : first;
    // Words of one phrase lie end to end in the token buffer.
    std::size_t start = *fill;
    const char* p = first;
    // The guard limits the walk to 64 words, so a last_word that is never reached cannot loop
    // forever.
    for (int guard = 0; guard < 64; ++guard) {
        // A quoted token occupies a marker byte, its length prefix and its contents rather than a
        // NUL-terminated run.
        std::size_t length = voc_is_quoted(p) ? 1 + LENGTH_PREFIX_SIZE + voc_quoted_length(p) : std::strlen(p);
        // Stops once the area is full or the position would no longer fit below the 0xFF marker in
        // a byte offset.
        if (*fill + length + 1 > VOC_AGAIN_WORDS_SIZE || *fill > 0xFE)
            return;
        if (p == last)
            offsets[1] = static_cast<std::uint8_t>(*fill);
        std::memcpy(voc->again_words + *fill, p, length);
        voc->again_words[*fill + length] = '\0';
        *fill += length + 1;
        if (p == last)
            break;
        p += length + 1;
    }
    // The start is recorded only when the last word was stored. A phrase cut short keeps both
    // offsets at 0xFF and is replayed without words.
    if (offsets[1] != 0xFF)
        offsets[0] = static_cast<std::uint8_t>(start);
}

// Records everything an "again" command needs to replay this one. The direct phrase's words are
// stored first, then the indirect phrase's words in the same area.
void save_repeatable(VocabularyContext* voc, std::uint16_t actor, std::uint16_t verb, const ObjectListEntry* direct,
                     std::uint16_t prep, const ObjectListEntry* indirect, const std::uint8_t* templ,
                     bool new_style)
{
    voc->saved_verb = verb;
    voc->again_actor = actor;
    voc->again_prep = prep;
    voc->again_has_direct = direct != nullptr;
    voc->again_direct = direct ? direct->object : OBJ_NONE;
    voc->again_direct_flags = direct ? direct->flags : 0;
    voc->again_has_indirect = indirect != nullptr;
    voc->again_indirect = indirect ? indirect->object : OBJ_NONE;
    voc->again_indirect_flags = indirect ? indirect->flags : 0;
    std::size_t fill = 0;
    save_words(voc, direct, voc->again_direct_words, &fill);
    save_words(voc, indirect, voc->again_indirect_words, &fill);
    // The template is copied in full so "again" verifies and acts through the same properties;
    // without one, it is zeroed.
    if (templ)
        std::memcpy(voc->again_template, templ, TEMPLATE2_ENTRY_SIZE);
    else
        std::memset(voc->again_template, 0, TEMPLATE2_ENTRY_SIZE);
    voc->again_new_style = new_style;
    // A fresh repeatable command lifts any earlier ban on "again".
    voc->parser_flags &= static_cast<std::uint8_t>(~VOC_FLAG_NO_AGAIN);
}

// Rebuilds an object-list entry from the saved command. It gets words only when both offsets are
// valid, otherwise it behaves like a parser-chosen entry.
void saved_entry(VocabularyContext* voc, ObjectListEntry* entry, std::uint16_t object, std::uint32_t flags,
                 const std::uint8_t* offsets)
{
    *entry = ObjectListEntry{};
    entry->object = object;
    entry->flags = flags;
    if (offsets[0] != 0xFF && offsets[1] != 0xFF) {
        entry->first_word = voc->again_words + offsets[0];
        entry->last_word = voc->again_words + offsets[1];
    }
}

// --- The generic rule ---

// dobjGen / iobjGen run only when the object's own handlers for this verb
// (verification and action) come from strict ancestors of where the generic
// handler is defined: a class that handles the verb itself wins.
bool generic_allowed(VocabularyContext* voc, std::uint16_t object, std::uint16_t generic, std::uint16_t verify,
                     std::uint16_t action)
{
    // No generic handler anywhere means it cannot run.
    std::uint16_t generic_definer = definer_of(voc, object, generic);
    if (generic_definer == OBJ_NONE)
        return false;
    // Example: an object defines the generic handler itself and a class it inherits from defines
    // the verifier, so the generic handler runs. If the object also defined the verifier, the two
    // definers would match and it would not run.
    for (std::uint16_t property : {verify, action}) {
        // Handlers the template leaves empty, or that nothing defines, do not block the generic
        // handler.
        if (property == PROP_NONE)
            continue;
        std::uint16_t definer = definer_of(voc, object, property);
        if (definer == OBJ_NONE)
            continue;
        if (definer == generic_definer || !object_inherits_from(voc->cache, generic_definer, definer))
            return false;
    }
    return true;
}

// Restores the formatter's actor on every exit.
class FormatActor {
public:
    // Makes the actor the formatter's object for the turn; the destructor puts the old one back,
    // even when an error unwinds.
    explicit FormatActor(std::uint16_t actor) : saved_(out_format_object()) { out_set_format_object(actor); }
    ~FormatActor() { out_set_format_object(saved_); }
    FormatActor(const FormatActor&) = delete;
    FormatActor& operator=(const FormatActor&) = delete;

private:
    std::uint16_t saved_;
};

// The command the vocabulary context shows as current, saved so a nested or failing turn can put
// the outer one back.
struct CommandState {
    std::uint16_t actor, verb, prep;
    ObjectListEntry* direct;
    ObjectListEntry* indirect;
};

CommandState save_command(const VocabularyContext* voc)
{
    return {voc->cmd_actor, voc->cmd_verb, voc->cmd_prep, voc->cmd_direct, voc->cmd_indirect};
}

void restore_command(VocabularyContext* voc, const CommandState& s)
{
    voc->cmd_actor = s.actor;
    voc->cmd_verb = s.verb;
    voc->cmd_prep = s.prep;
    voc->cmd_direct = s.direct;
    voc->cmd_indirect = s.indirect;
}

bool is_signal(int number)
{
    // Exit, abort and exit-object are flow signals rather than failures; callers turn them into
    // statuses.
    return number == ERR_SIGNAL_EXIT || number == ERR_SIGNAL_ABORT || number == ERR_SIGNAL_EXIT_OBJECT;
}

} // namespace

// --- Pieces ---

void voc_cannot(VocabularyContext* voc, std::uint16_t verb, std::uint16_t direct, std::uint16_t prep,
                std::uint16_t indirect)
{
    // A game's cannot-hook takes over the whole message, getting nil for each missing object.
    if (voc->required[REQ_CANNOT_HOOK] != OBJ_NONE) {
        call_function_with(voc, voc->required[REQ_CANNOT_HOOK], {obj(verb), obj(direct), obj(prep), obj(indirect)});
        return;
    }
    // Without a hook, the message is built as 110, the verb, then either 111 and the direct
    // object, or 112, the preposition (or 113), 114 and the indirect object, and ends with 115.
    voc_message(voc, 110, nullptr);
    print_property(voc, verb, PROP_SHORT_DESC);
    if (direct != OBJ_NONE) {
        voc_message(voc, 111, nullptr);
        print_property(voc, direct, PROP_DEFINITE_DESC);
    } else if (indirect != OBJ_NONE) {
        voc_message(voc, 112, nullptr);
        if (prep != OBJ_NONE)
            print_property(voc, prep, PROP_SHORT_DESC);
        else
            voc_message(voc, 113, nullptr);
        voc_message(voc, 114, nullptr);
        print_property(voc, indirect, PROP_DEFINITE_DESC);
    }
    voc_message(voc, 115, nullptr);
}

void voc_multi_prefix(VocabularyContext* voc, std::uint16_t object, bool show, std::uint32_t flags, int position,
                      int count)
{
    // Only a real object gets a prefix.
    if (object == OBJ_NONE)
        return;
    // An object's own prefix method is called even when `show` is false. It receives the flag, the
    // 1-based position, the count and the flags; for example, the third of five objects is given 3
    // and 5.
    if (defines(voc, object, PROP_MULTI_PREFIX)) {
        call_property(voc, object, PROP_MULTI_PREFIX,
                      {logical(show), num(position + 1), num(count), num(static_cast<std::int32_t>(flags))});
        return;
    }
    // Without that method, nothing is printed unless a prefix was asked for.
    if (!show)
        return;
    // The list description is used when defined, otherwise the short one; message 120 follows.
    print_property(voc, object, defines(voc, object, PROP_LIST_DESC) ? PROP_LIST_DESC : PROP_SHORT_DESC);
    voc_info(voc, 120, nullptr);
}

int voc_call_preparse_cmd(VocabularyContext* voc, char** words, int count, VocWordList* out)
{
    // Without a preparseCmd function the command simply goes on.
    std::uint16_t hook = voc->required[REQ_PREPARSE_CMD];
    if (hook == OBJ_NONE)
        return VOC_PREPARSE_CONTINUE;
    RunContext* run = voc->run;
    StackEntry* before = run->stack_top;
    int signal = 0;
    StackEntry result = nil_entry();
    err_try(
        voc->errors,
        [&] {
            // The words go to the hook as one list, its single argument.
            voc_push_tokens(voc, words, count);
            call_function(run, hook, 1);
            result = take_result(run, before);
        },
        [&](ErrorFrame& frame) {
            // The stack is put back before anything else, so either way the caller sees the level
            // it had.
            run->stack_top = before;
            // Exit, abort and exit-object end the command and are returned as statuses; any other
            // error goes on outward.
            if (!is_signal(frame.number))
                err_rethrow(voc->errors, &frame);
            signal = frame.number;
        });
    if (signal)
        return signal;
    // nil cancels the command; a value that is neither nil nor a list lets it continue as typed.
    if (result.type == TYPE_NIL)
        return VOC_PREPARSE_CANCELLED;
    if (result.type != TYPE_LIST)
        return VOC_PREPARSE_CONTINUE;
    // Copy the words out now: the list lives in the value heap.
    out->count = 0;
    const std::uint8_t* list = result.bytes;
    std::size_t total = read_u16le(list);
    std::size_t pos = LENGTH_PREFIX_SIZE;
    std::size_t fill = 0;
    while (pos < total) {
        std::uint8_t type = list[pos];
        std::size_t size = value_size(type, list + pos + 1);
        if (pos + 1 + size > total)
            break;
        // A non-string element gives count -1 and a full word area gives -2; type_replacement
        // turns these into messages 32 and 33.
        if (type != TYPE_STRING) {
            out->count = -1;
            return VOC_PREPARSE_REPLACED;
        }
        // A string's size includes its length prefix; only the text after it is copied.
        std::size_t length = size >= LENGTH_PREFIX_SIZE ? size - LENGTH_PREFIX_SIZE : 0;
        if (fill + length + 1 > VOC_WORD_LIST_SIZE) {
            out->count = -2;
            return VOC_PREPARSE_REPLACED;
        }
        std::memcpy(out->text + fill, list + pos + 1 + LENGTH_PREFIX_SIZE, length);
        out->text[fill + length] = '\0';
        fill += length + 1;
        ++out->count;
        pos += 1 + size;
    }
    return VOC_PREPARSE_REPLACED;
}

// --- One object's turn ---

int voc_run_one(VocabularyContext* voc, std::uint16_t actor, std::uint16_t verb, ObjectListEntry* direct,
                std::uint16_t* prep, ObjectListEntry* indirect, bool end_of_turn, const std::uint8_t* templ,
                bool new_style, bool nested, bool check_direct, bool check_indirect,
                ObjectListEntry* all_direct, int position, int count, bool show_prefix, std::uint32_t flags)
{
    // Runs one object's turn and returns 0, a STATUS_ code or a signal number. `prep` is in and
    // out: an ask-indirect signal may change it.
    RunContext* run = voc->run;
    ObjectListEntry again_direct;
    ObjectListEntry again_indirect;
    ObjectListEntry again_list[2];
    std::uint8_t again_template[TEMPLATE2_ENTRY_SIZE];
    std::uint16_t again_prep = OBJ_NONE;

    // The "again" verb replaces every argument with the saved command. Message 26 means nothing
    // has been saved; 27 means "again" is barred.
    if (verb != OBJ_NONE && verb == voc->required[REQ_REPEAT_VERB]) {
        if (voc->saved_verb == OBJ_NONE || (voc->parser_flags & VOC_FLAG_NO_AGAIN)) {
            voc_message(voc, (voc->parser_flags & VOC_FLAG_NO_AGAIN) ? 27 : 26, nullptr);
            flush();
            return 0;
        }
        actor = voc->again_actor;
        verb = voc->saved_verb;
        again_prep = voc->again_prep;
        prep = &again_prep;
        direct = nullptr;
        indirect = nullptr;
        if (voc->again_has_direct) {
            saved_entry(voc, &again_direct, voc->again_direct, voc->again_direct_flags, voc->again_direct_words);
            direct = &again_direct;
        }
        if (voc->again_has_indirect) {
            saved_entry(voc, &again_indirect, voc->again_indirect, voc->again_indirect_flags,
                        voc->again_indirect_words);
            indirect = &again_indirect;
        }
        std::memcpy(again_template, voc->again_template, sizeof again_template);
        templ = again_template;
        new_style = voc->again_new_style;
        bool usable = true;
        // Each saved object must still be accessible, and a non-player actor must be accessible to
        // the player; otherwise message 27 and nothing runs.
        if (direct && direct->object != OBJ_NONE
            && !voc_is_accessible(voc, direct->object, PROP_IS_VALID_DIRECT, 0, actor, verb))
            usable = false;
        if (usable && indirect && indirect->object != OBJ_NONE
            && !voc_is_accessible(voc, indirect->object, PROP_IS_VALID_INDIRECT, 0, actor, verb))
            usable = false;
        if (usable && actor != OBJ_NONE && actor != voc->player_actor
            && !voc_is_accessible(voc, actor, PROP_IS_VALID_ACTOR, 0, voc->player_actor, verb))
            usable = false;
        if (!usable) {
            voc_message(voc, 27, nullptr);
            flush();
            return 0;
        }
        // The rebuilt list holds at most the one saved direct object, so the hooks see only it.
        if (direct) {
            again_list[0] = again_direct;
            again_list[1] = ObjectListEntry{};
        } else {
            again_list[0] = ObjectListEntry{};
        }
        all_direct = again_list;
        position = 0;
        count = direct ? 1 : 0;
        show_prefix = false;
        flags = 0;
        // Access was just checked above, so the normal checks are turned off.
        check_direct = check_indirect = false;
    }
    if (actor == OBJ_NONE)
        actor = voc->player_actor;

    std::uint16_t direct_object = direct ? direct->object : OBJ_NONE;
    std::uint16_t indirect_object = indirect ? indirect->object : OBJ_NONE;

    // The checks are asked for by the caller. voc_run_objects asks for them only for objects after
    // the first.
    if (check_direct && direct_object != OBJ_NONE
        && !voc_is_accessible(voc, direct_object, PROP_IS_VALID_DIRECT, position, actor, verb)) {
        // A visible object is reported as out of reach through the unreachable hook. Anything else
        // gets message 38, or 39 in a nested command.
        if (voc_is_visible(voc, direct_object, actor))
            voc_report_unreachable(voc, &direct_object, 1, actor, verb, *prep, PROP_DEFAULT_DIRECT, show_prefix,
                                   static_cast<int>(flags), position, count);
        else
            voc_message(voc, nested ? 39 : 38, nullptr);
        return STATUS_DIRECT_INACCESSIBLE;
    }
    if (check_indirect && indirect_object != OBJ_NONE
        && !voc_is_accessible(voc, indirect_object, PROP_IS_VALID_INDIRECT, 0, actor, verb)) {
        if (voc_is_visible(voc, indirect_object, actor))
            voc_report_unreachable(voc, &indirect_object, 1, actor, verb, *prep, PROP_DEFAULT_INDIRECT, false, 0, 0,
                                   1);
        else
            voc_message(voc, nested ? 39 : 38, nullptr);
        return STATUS_INDIRECT_INACCESSIBLE;
    }

    // Only top-level commands become repeatable; a nested command leaves the saved one alone.
    if (!nested)
        save_repeatable(voc, actor, verb, direct, *prep, indirect, templ, new_style);

    // The hooks see the whole direct-object list.
    std::uint16_t all_objects[VOC_MAX_OBJECTS];
    int all_count = 0;
    // The whole direct list is copied out for the hooks, capped at VOC_MAX_OBJECTS.
    for (int i = 0; all_direct && !voc_list_end(all_direct[i]) && all_count < VOC_MAX_OBJECTS; ++i)
        all_objects[all_count++] = all_direct[i].object;

    // The current command is saved here and restored after the turn, or before an unhandled error
    // goes on.
    CommandState saved = save_command(voc);
    FormatActor format_actor(actor);
    voc->cmd_actor = actor;
    voc->cmd_verb = verb;
    voc->cmd_prep = *prep;
    voc->cmd_direct = direct;
    voc->cmd_indirect = indirect;

    int status = 0;
    bool run_daemons = true;
    bool after_hook = true;
    bool turn_ends = end_of_turn;
    Template tpl;
    if (templ)
        std::memcpy(tpl.bytes, templ, TEMPLATE2_ENTRY_SIZE);
    tpl.new_style = new_style;
    // Decides the argument shapes of the two-object verifiers below.
    bool direct_first = templ && template_direct_first(templ, new_style);

    // At top level the stack is emptied before each game call. A nested command runs inside a game
    // method whose frame must survive, so it keeps the stack.
    auto fresh = [&] {
        if (!nested)
            reset_stack(run);
    };

    err_try(
        voc->errors,
        [&] {
            std::uint16_t p = *prep;
            fresh();
            // The before-command hook runs once per command, on the first object only.
            if (position == 0 && voc->required[REQ_BEFORE_COMMAND_HOOK] != OBJ_NONE) {
                err_try(
                    voc->errors,
                    [&] {
                        StackEntry* before = run->stack_top;
                        // Pushed last to first, so the hook receives actor, verb, the
                        // direct-object list, preposition and indirect object, in that order.
                        push_object(run, indirect_object);
                        push_object(run, p);
                        voc_push_objects(voc, all_objects, static_cast<std::size_t>(all_count));
                        push_object(run, verb);
                        push_object(run, actor);
                        call_function(run, voc->required[REQ_BEFORE_COMMAND_HOOK], 5);
                        take_result(run, before);
                    },
                    [&](ErrorFrame& frame) {
                        // An exit inside the hook becomes ERR_EXIT_IN_BEFORE_COMMAND. That skips
                        // the after-action hook and, in voc_run_objects, stops the remaining
                        // objects.
                        if (frame.number == ERR_SIGNAL_EXIT)
                            err_signal(voc->errors, ERR_FACILITY_TADS, ERR_EXIT_IN_BEFORE_COMMAND);
                        err_rethrow(voc->errors, &frame);
                    });
            }
            fresh();
            voc_multi_prefix(voc, direct_object, show_prefix, flags, position, count);
            // The verb's preview runs only when the verb defines it; the actor's preview below
            // runs every time.
            if (defines(voc, verb, PROP_VERB_PREVIEW)) {
                fresh();
                call_property(voc, verb, PROP_VERB_PREVIEW, {obj(actor), obj(direct_object), obj(p), obj(indirect_object)});
            }
            fresh();
            call_property(voc, actor, PROP_ACTOR_PREVIEW, {obj(verb), obj(direct_object), obj(p), obj(indirect_object)});
            fresh();
            // The room is whatever the actor's location property returns; a non-object skips the
            // room step.
            std::uint16_t location = result_object(call_property(voc, actor, PROP_LOCATION));
            if (location != OBJ_NONE) {
                fresh();
                call_property(voc, location, PROP_ROOM_PREVIEW,
                              {obj(actor), obj(verb), obj(direct_object), obj(p), obj(indirect_object)});
            }
            // The indirect object's check and generic handler come before the direct object's.
            if (indirect_object != OBJ_NONE) {
                fresh();
                call_property(voc, indirect_object, PROP_INDIRECT_CHECK,
                              {obj(actor), obj(verb), obj(direct_object), obj(p)});
                if (generic_allowed(voc, indirect_object, PROP_INDIRECT_GENERIC, tpl.verify_indirect(),
                                    tpl.action_indirect())) {
                    fresh();
                    call_property(voc, indirect_object, PROP_INDIRECT_GENERIC,
                                  {obj(actor), obj(verb), obj(direct_object), obj(p)});
                }
            }
            if (direct_object != OBJ_NONE) {
                fresh();
                call_property(voc, direct_object, PROP_DIRECT_CHECK,
                              {obj(actor), obj(verb), obj(indirect_object), obj(p)});
                if (generic_allowed(voc, direct_object, PROP_DIRECT_GENERIC, tpl.verify_direct(),
                                    tpl.action_direct())) {
                    fresh();
                    call_property(voc, direct_object, PROP_DIRECT_GENERIC,
                                  {obj(actor), obj(verb), obj(indirect_object), obj(p)});
                }
            }
            // The printed flag is cleared just before verification, so only output from the
            // verifiers counts as a refusal.
            reset_printed();
            fresh();
            // A command with no objects goes straight to the verb's objectless action, with no
            // verification.
            if (direct_object == OBJ_NONE && indirect_object == OBJ_NONE) {
                call_property(voc, verb, PROP_OBJECTLESS_ACTION, {obj(actor)});
            } else if (indirect_object == OBJ_NONE) {
                // An object without the template's verifier cannot take the verb: the cannot
                // message is shown and the turn stops.
                if (!defines(voc, direct_object, tpl.verify_direct())) {
                    voc_cannot(voc, verb, direct_object, OBJ_NONE, OBJ_NONE);
                    status = STATUS_DIRECT_NO_VERIFIER;
                    return;
                }
                call_property(voc, direct_object, tpl.verify_direct(), {obj(actor)});
                // A verifier refuses by printing anything; silence lets the action run.
                if (printed_since_reset()) {
                    status = STATUS_DIRECT_VERIFY_FAILED;
                    return;
                }
                fresh();
                call_property(voc, direct_object, tpl.action_direct(), {obj(actor)});
            } else {
                if (!defines(voc, direct_object, tpl.verify_direct())) {
                    voc_cannot(voc, verb, direct_object, OBJ_NONE, OBJ_NONE);
                    status = STATUS_DIRECT_NO_VERIFIER;
                    return;
                }
                if (!defines(voc, indirect_object, tpl.verify_indirect())) {
                    voc_cannot(voc, verb, OBJ_NONE, p, indirect_object);
                    status = STATUS_INDIRECT_NO_VERIFIER;
                    return;
                }
                // With the direct object first, its verifier gets only the actor and the indirect
                // verifier also gets the direct object. Otherwise the direct verifier gets the
                // indirect object.
                if (direct_first)
                    call_property(voc, direct_object, tpl.verify_direct(), {obj(actor)});
                else
                    call_property(voc, direct_object, tpl.verify_direct(), {obj(actor), obj(indirect_object)});
                if (printed_since_reset()) {
                    status = STATUS_DIRECT_VERIFY_FAILED;
                    return;
                }
                fresh();
                if (direct_first)
                    call_property(voc, indirect_object, tpl.verify_indirect(), {obj(actor), obj(direct_object)});
                else
                    call_property(voc, indirect_object, tpl.verify_indirect(), {obj(actor)});
                if (printed_since_reset()) {
                    status = STATUS_INDIRECT_VERIFY_FAILED;
                    return;
                }
                fresh();
                // In a two-object command only the indirect object acts, with the direct object as
                // its argument.
                call_property(voc, indirect_object, tpl.action_indirect(), {obj(actor), obj(direct_object)});
            }
        },
        [&](ErrorFrame& frame) {
            switch (frame.number) {
            // An ask-indirect signal may carry the preposition to ask with. It is stored for
            // voc_execute. No after-hook runs and the turn does not end, because a question
            // follows.
            case ERR_SIGNAL_ASK_IO:
                if (frame.arg_count > 0)
                    *prep = static_cast<std::uint16_t>(frame.args[0].number);
                voc->cmd_asked_prep = *prep;
                status = frame.number;
                after_hook = false;
                turn_ends = false;
                break;
            case ERR_SIGNAL_ASK_DO:
                status = frame.number;
                after_hook = false;
                turn_ends = false;
                break;
            // Abort ends the turn but suppresses the daemons.
            case ERR_SIGNAL_ABORT:
                status = frame.number;
                run_daemons = false;
                turn_ends = true;
                break;
            case ERR_SIGNAL_EXIT:
                status = frame.number;
                turn_ends = true;
                break;
            // An exit in the before-command hook ends the turn without the after-action hook.
            case ERR_EXIT_IN_BEFORE_COMMAND:
                status = frame.number;
                after_hook = false;
                turn_ends = true;
                break;
            // Exit-object leaves the turn as it would have ended, so the next object of the list
            // can go on.
            case ERR_SIGNAL_EXIT_OBJECT:
                status = frame.number;
                break;
            default:
                // Any other error restores the outer command first, because the restore below is
                // never reached.
                restore_command(voc, saved);
                err_rethrow(voc->errors, &frame);
            }
        });

    // The after-action hook gets the status as its last argument. Any error in it is absorbed: its
    // number becomes the status, and an abort also suppresses the daemons.
    if (after_hook && voc->required[REQ_AFTER_ACTION_HOOK] != OBJ_NONE) {
        err_try(
            voc->errors,
            [&] {
                fresh();
                call_function_with(voc, voc->required[REQ_AFTER_ACTION_HOOK],
                                   {obj(actor), obj(verb), obj(direct_object), obj(*prep), obj(indirect_object),
                                    num(status)});
            },
            [&](ErrorFrame& frame) {
                status = frame.number;
                if (frame.number == ERR_SIGNAL_ABORT)
                    run_daemons = false;
            });
    }

    restore_command(voc, saved);
    // Only a top-level turn that ends runs the end of turn. For a list that is the last object,
    // unless abort or exit forced it earlier; voc_end_turn may change the status.
    if (!nested && turn_ends) {
        fresh();
        status = voc_end_turn(voc, status, run_daemons, actor, verb, all_objects, static_cast<std::size_t>(all_count),
                              *prep, indirect_object);
    }
    return status;
}

// --- Objects of a command ---

int voc_run_objects(VocabularyContext* voc, std::uint16_t actor, std::uint16_t verb, ObjectListEntry* direct,
                    std::uint16_t prep, ObjectListEntry* indirect, std::uint32_t flags, const std::uint8_t* templ,
                    bool new_style)
{
    RunContext* run = voc->run;
    int count = list_length(direct);
    // For "all" or several objects, the verb may refuse multiple objects. A true answer ends the
    // command with 0 before any object runs.
    if (count > 0 && ((flags & NP_ALL) || count > 1) && direct[0].object != OBJ_NONE) {
        reset_stack(run);
        int signal = 0;
        bool reject = false;
        err_try(
            voc->errors,
            [&] { reject = call_property(voc, verb, PROP_REJECT_MULTIPLE, {obj(prep)}).type == TYPE_TRUE; },
            [&](ErrorFrame& frame) {
                // Flow signals end the command as a status; other errors continue outward.
                if (!is_signal(frame.number))
                    err_rethrow(voc->errors, &frame);
                signal = frame.number;
            });
        if (signal)
            return signal;
        if (reject)
            return 0;
    }
    ObjectListEntry* indirect_entry = list_length(indirect) > 0 ? &indirect[0] : nullptr;
    // Runs at least once, so a command without direct objects still gets its turn.
    int runs = count > 0 ? count : 1;
    for (int i = 0; i < runs; ++i) {
        ObjectListEntry* entry = count > 0 ? &direct[i] : nullptr;
        // A typed string or number gets its value set on the special string or number object
        // before that entry's turn.
        if (entry && entry->first_word) {
            // Each string or number of a list gets its own value.
            if (entry->object == voc->required[REQ_STRING_OBJECT] && (entry->flags & NP_STRING)
                && voc_is_quoted(entry->first_word)) {
                // The value starts after the quoted token's marker byte, at its length-prefixed
                // text.
                set_property(voc->cache, entry->object, PROP_VALUE, TYPE_STRING,
                             reinterpret_cast<const std::uint8_t*>(entry->first_word + 1), voc->undo);
            } else if (entry->object == voc->required[REQ_NUMBER_OBJECT] && (entry->flags & NP_NUMBER)) {
                std::uint8_t payload[NUMBER_PAYLOAD_SIZE];
                // The number word is read in base 10 and stored as a 32-bit little-endian payload.
                write_i32le(payload, static_cast<std::int32_t>(std::strtol(entry->first_word, nullptr, 10)));
                set_property(voc->cache, entry->object, PROP_VALUE, TYPE_NUMBER, payload, voc->undo);
            }
        }
        std::uint16_t p = prep;
        // Only the last object ends the turn. Access is rechecked for every object after the
        // first. The prefix shows when there are several objects or any multiple flag.
        int status = voc_run_one(voc, actor, verb, entry, &p, indirect_entry, i == runs - 1, templ, new_style, false,
                                 i > 0, i > 0, direct, i, count, count > 1 || flags != 0, flags);
        flush();
        // An exit in the before-command hook stops the rest of the list and counts as success.
        if (status == ERR_EXIT_IN_BEFORE_COMMAND)
            return 0;
        // A failed or missing verification, exit or exit-object moves on to the next object. Any
        // other nonzero status ends the command.
        if ((status >= STATUS_DIRECT_VERIFY_FAILED && status <= STATUS_INDIRECT_NO_VERIFIER)
            || status == ERR_SIGNAL_EXIT_OBJECT || status == ERR_SIGNAL_EXIT)
            continue;
        if (status != 0)
            return status;
    }
    return 0;
}

// --- Executing a command ---

namespace {

// Everything voc_execute's loop works on; the lists are refilled when the
// player answers a question or a default is found.
struct Command {
    // The context every step reads and writes.
    VocabularyContext* voc;
    std::uint16_t actor;
    std::uint16_t verb;
    // Replaced by a default preposition or the preposition an ask signal carries.
    std::uint16_t prep;
    ObjectListEntry* direct;       // phrases as typed (or answered)
    ObjectListEntry* indirect;
    // Replaced together with the phrase when the player's answer supplies it.
    char** direct_tokens;          // the words the phrases point into
    char** indirect_tokens;
    char** tokens;                 // the command as typed
    int* types;
    // A defaulted list is copied instead of resolved, since the parser picked the object itself.
    bool direct_defaulted = false; // chosen by the parser: nothing to resolve
    bool indirect_defaulted = false;
    // Allocated on first resolution and reused by later passes of the loop.
    ObjectListEntry* direct_resolved = nullptr;
    ObjectListEntry* indirect_resolved = nullptr;
    // Receives a reply that turns out to be a new command.
    char* line_buffer = nullptr;
};

// A two-entry list for a phrase that was not typed: room for a default
// object and the terminator, where a full list would take 8 KB of scratch.
ObjectListEntry* empty_list(VocabularyContext* voc)
{
    // Both entries start empty, so the list reads as no phrase until a default is put in the
    // first.
    auto* list = static_cast<ObjectListEntry*>(voc_scratch_alloc(voc, 2 * sizeof(ObjectListEntry)));
    list[0] = ObjectListEntry{};
    list[1] = ObjectListEntry{};
    return list;
}

// `other` is the object of the other phrase when that was resolved first, or OBJ_NONE.
int resolve_direct(Command& c, const Template& tpl, std::uint16_t other)
{
    if (!c.direct_resolved)
        c.direct_resolved = voc_new_object_list(c.voc);
    if (c.direct_defaulted) {
        copy_list(c.direct_resolved, c.direct);
        return 0;
    }
    // voc_resolve's result is the status: 0 means resolved, anything else fails the pass.
    return voc_resolve(c.voc, c.direct_resolved, c.direct, PROP_DEFAULT_DIRECT, PROP_IS_VALID_DIRECT,
                       tpl.verify_direct(), c.direct_tokens, other, c.actor, c.verb, c.prep, c.line_buffer, false);
}

int resolve_indirect(Command& c, const Template& tpl, std::uint16_t other)
{
    if (!c.indirect_resolved)
        c.indirect_resolved = voc_new_object_list(c.voc);
    if (c.indirect_defaulted) {
        copy_list(c.indirect_resolved, c.indirect);
        return 0;
    }
    return voc_resolve(c.voc, c.indirect_resolved, c.indirect, PROP_DEFAULT_INDIRECT, PROP_IS_VALID_INDIRECT,
                       tpl.verify_indirect(), c.indirect_tokens, other, c.actor, c.verb, c.prep, c.line_buffer,
                       false);
}

std::uint16_t first_object(const ObjectListEntry* list)
{
    // OBJ_NONE for an empty or null list.
    return list_length(list) > 0 ? list[0].object : OBJ_NONE;
}

// Counts the listed objects that pass `verify` silently, stopping after
// two; *chosen is the first that passed.
int count_silent(VocabularyContext* voc, const std::uint16_t* objects, int n, std::uint16_t verify,
                 std::initializer_list<Arg> extra_after_actor, std::uint16_t actor, std::uint16_t* chosen)
{
    // Stops after two passes, because only "exactly one candidate" leads to a default.
    int passed = 0;
    for (int i = 0; i < n && passed < 2; ++i) {
        // Candidates that lack the verifier are skipped, not counted as refusals.
        if (!defines(voc, objects[i], verify))
            continue;
        bool quiet = silently([&] {
            RunContext* run = voc->run;
            StackEntry* before = run->stack_top;
            // The extras are pushed last first and the actor last, so the verifier receives the
            // actor followed by the extras.
            for (auto it = extra_after_actor.end(); it != extra_after_actor.begin();)
                push_arg(run, *--it);
            push_object(run, actor);
            call_property_pushed(voc, objects[i], verify, 1 + static_cast<int>(extra_after_actor.size()), before);
        });
        // A candidate passes when its verifier printed nothing while hidden.
        if (quiet) {
            if (passed == 0)
                *chosen = objects[i];
            ++passed;
        }
    }
    return passed;
}

enum class Next { Run, Ask, Restart, Fail };

// The question for a missing object, and its answer. Returns Restart when the
// reply filled the list, Fail otherwise.
Next ask_for_object(Command& c, bool indirect)
{
    VocabularyContext* voc = c.voc;
    RunContext* run = voc->run;
    // While unknown words are still pending, no question is asked and the command fails.
    if (voc->unknown_left > 0)
        return Next::Fail;
    Template tpl;
    bool have_template = find_template(voc, c.verb, c.prep, &tpl);
    // Decides which other object each verifier below receives, matching voc_run_one.
    bool direct_first = have_template && template_direct_first(tpl.bytes, tpl.new_style);

    // A default first.
    reset_stack(run);
    std::uint16_t candidates[VOC_MAX_OBJECTS];
    int n = 0;
    // The resolved objects are preferred; the unresolved phrase is the fallback when resolution
    // has not yet happened.
    std::uint16_t iobj = first_object(c.indirect_resolved);
    if (iobj == OBJ_NONE)
        iobj = first_object(c.indirect);
    std::uint16_t dobj = first_object(c.direct_resolved);
    if (dobj == OBJ_NONE)
        dobj = first_object(c.direct);
    // The verb's default list gives the candidates. For a direct default a nil third argument
    // fills the indirect slot.
    if (indirect)
        n = list_objects(call_property(voc, c.verb, PROP_DEFAULT_INDIRECT, {obj(c.actor), obj(c.prep)}), candidates,
                         VOC_MAX_OBJECTS);
    else
        n = list_objects(call_property(voc, c.verb, PROP_DEFAULT_DIRECT, {obj(c.actor), obj(c.prep), obj(OBJ_NONE)}),
                         candidates, VOC_MAX_OBJECTS);
    if (n > 0 && have_template) {
        std::uint16_t chosen = OBJ_NONE;
        int passed;
        if (indirect)
            passed = direct_first && dobj != OBJ_NONE
                         ? count_silent(voc, candidates, n, tpl.verify_indirect(), {obj(dobj)}, c.actor, &chosen)
                         : count_silent(voc, candidates, n, tpl.verify_indirect(), {}, c.actor, &chosen);
        else
            passed = iobj != OBJ_NONE && !direct_first
                         ? count_silent(voc, candidates, n, tpl.verify_direct(), {obj(iobj)}, c.actor, &chosen)
                         : count_silent(voc, candidates, n, tpl.verify_direct(), {}, c.actor, &chosen);
        // Exactly one quiet candidate becomes the default, is announced, and the pass restarts.
        // Zero or several lead to the question.
        if (passed == 1) {
            if (indirect) {
                single_entry_list(c.indirect, chosen);
                c.indirect_defaulted = true;
            } else {
                single_entry_list(c.direct, chosen);
                c.direct_defaulted = true;
            }
            announce_default(voc, c.actor, c.verb, chosen, c.prep, indirect);
            return Next::Restart;
        }
    }

    // The question.
    out_capture(voc->cache, false);
    int direct_phrases = 0;
    bool direct_all = false;
    // Consecutive entries that share a first word come from one typed phrase. For example, entries
    // A, A, B count two phrases.
    for (int i = 0; c.direct && !voc_list_end(c.direct[i]); ++i) {
        if (i == 0 || c.direct[i].first_word != c.direct[i - 1].first_word)
            ++direct_phrases;
        if (c.direct[i].flags & NP_ALL)
            direct_all = true;
    }
    // The indirect-object question hook gets the direct phrases themselves, one sublist per
    // phrase.
    if (indirect && list_length(c.direct) > 0 && voc->required[REQ_ASK_INDIRECT_HOOK] != OBJ_NONE) {
        // (actor, verb, prep, [[words, objects, flags] per direct phrase])
        StackEntry* before = run->stack_top;
        int phrases = 0;
        for (int i = 0; !voc_list_end(c.direct[i]);) {
            int j = i;
            std::uint16_t objects[VOC_MAX_OBJECTS];
            int count = 0;
            std::uint32_t phrase_flags = 0;
            // Gathers each phrase's objects and merges its flags; an entry without an object adds
            // only flags.
            while (!voc_list_end(c.direct[j]) && c.direct[j].first_word == c.direct[i].first_word) {
                if (c.direct[j].object != OBJ_NONE && count < VOC_MAX_OBJECTS)
                    objects[count++] = c.direct[j].object;
                phrase_flags |= c.direct[j].flags;
                ++j;
            }
            // A sublist takes its first element from the top of the stack:
            // flags, objects and words are pushed in that order.
            push_number(run, static_cast<std::int32_t>(phrase_flags));
            if (count > 0)
                voc_push_objects(voc, objects, static_cast<std::size_t>(count));
            else
                push_nil(run);
            const ObjectListEntry& e = c.direct[i];
            // The phrase's typed words are found by position in the token array. A phrase without
            // words, or with bad positions, gives an empty word list.
            int first = e.first_word ? voc_token_index(c.direct_tokens, e.first_word) : -1;
            int last = e.first_word ? voc_token_index(c.direct_tokens, e.last_word ? e.last_word : e.first_word) : -1;
            if (first >= 0 && last >= first)
                voc_push_tokens(voc, c.direct_tokens + first, last - first + 1);
            else
                voc_push_tokens(voc, c.direct_tokens, 0);
            build_list_from_stack(run, 3);
            ++phrases;
            i = j;
        }
        // The phrases lie first to last; the list wants the first on top.
        for (int a = 0, b = phrases - 1; a < b; ++a, --b) {
            StackEntry t = before[a];
            before[a] = before[b];
            before[b] = t;
        }
        build_list_from_stack(run, phrases);
        push_object(run, c.prep);
        push_object(run, c.verb);
        push_object(run, c.actor);
        call_function(run, voc->required[REQ_ASK_INDIRECT_HOOK], 4);
        take_result(run, before);
    } else if (voc->required[REQ_ASK_OBJECT_ACTOR_HOOK] != OBJ_NONE) {
        if (indirect)
            call_function_with(voc, voc->required[REQ_ASK_OBJECT_ACTOR_HOOK], {obj(c.actor), obj(c.verb), obj(c.prep)});
        else
            call_function_with(voc, voc->required[REQ_ASK_OBJECT_ACTOR_HOOK], {obj(c.actor), obj(c.verb)});
    } else if (voc->required[REQ_ASK_OBJECT_HOOK] != OBJ_NONE) {
        if (indirect)
            call_function_with(voc, voc->required[REQ_ASK_OBJECT_HOOK], {obj(c.verb), obj(c.prep)});
        else
            call_function_with(voc, voc->required[REQ_ASK_OBJECT_HOOK], {obj(c.verb)});
    } else {
        // The built-in question names the actor only when it is not the player: 140, or 148, the
        // actor and 149, then the verb.
        if (c.actor == voc->player_actor) {
            voc_info(voc, 140, nullptr);
        } else {
            voc_info(voc, 148, nullptr);
            print_property(voc, c.actor, PROP_DEFINITE_DESC);
            voc_info(voc, 149, nullptr);
        }
        print_property(voc, c.verb, PROP_SHORT_DESC);
        if (indirect) {
            // Several phrases, or "all", give message 144. Otherwise the pronoun depends on every
            // object: 147 when all take both "him" and "her" or all take "them", else 145 for
            // "him", 146 for "her", 141 for none.
            if (direct_phrases >= 2 || direct_all) {
                voc_info(voc, 144, nullptr);
            } else {
                bool all_him = true, all_her = true, all_them = true;
                // The resolved list is used when there is one, otherwise the typed phrase.
                int count = list_length(c.direct_resolved) > 0 ? list_length(c.direct_resolved) : list_length(c.direct);
                const ObjectListEntry* list = list_length(c.direct_resolved) > 0 ? c.direct_resolved : c.direct;
                for (int i = 0; i < count; ++i) {
                    std::uint16_t o = list[i].object;
                    if (o == OBJ_NONE)
                        continue;
                    all_him = all_him && call_property(voc, o, PROP_TAKES_HIM).type == TYPE_TRUE;
                    all_her = all_her && call_property(voc, o, PROP_TAKES_HER).type == TYPE_TRUE;
                    all_them = all_them && call_property(voc, o, PROP_TAKES_THEM).type == TYPE_TRUE;
                }
                if ((all_him && all_her) || all_them)
                    voc_info(voc, 147, nullptr);
                else if (all_him)
                    voc_info(voc, 145, nullptr);
                else if (all_her)
                    voc_info(voc, 146, nullptr);
                else
                    voc_info(voc, 141, nullptr);
            }
            // The question ends with the preposition, or 142 when there is none, and then message
            // 143.
            if (c.prep != OBJ_NONE)
                print_property(voc, c.prep, PROP_SHORT_DESC);
            else
                voc_info(voc, 142, nullptr);
        }
        voc_info(voc, 143, nullptr);
    }
    flush();

    // The reply.
    char reply[VOC_LINE_SIZE];
    // Any nonzero result from the read gives up on the command.
    if (voc_read_line(voc, c.actor, c.verb, reply, sizeof reply, indirect ? READ_ASK_INDIRECT : READ_ASK_DIRECT) != 0)
        return Next::Fail;
    TokenList tokens;
    int count = voc_tokenize_line(voc, reply, &tokens, true, false, true);
    if (count < 0)
        return Next::Fail;
    // An empty reply calls the empty-command hook and fails.
    if (count == 0) {
        if (voc->required[REQ_EMPTY_COMMAND_HOOK] != OBJ_NONE)
            call_function_with(voc, voc->required[REQ_EMPTY_COMMAND_HOOK]);
        return Next::Fail;
    }
    for (int i = 0; i < count; ++i) {
        const char* t = tokens.tokens[i];
        tokens.types[i] = voc_word_types(voc, t, voc_is_quoted(t) ? 1 : std::strlen(t), false);
        // A word with no part of speech fails with message 2, unless it is the special word "of".
        if (tokens.types[i] == 0 && !voc_is_special(voc, t, VOC_SPECIAL_OF)) {
            voc_message(voc, 2, nullptr, t);
            return Next::Fail;
        }
    }
    // A reply may repeat the asked preposition: with "in" asked, "in the box" starts reading at
    // "the".
    int start = 0;
    if (indirect && c.prep != OBJ_NONE && (tokens.types[0] & WT_PREP)
        && word_object(voc, tokens.tokens[0], nullptr, PROP_PREPOSITION) == c.prep)
        start = 1;
    ObjectListEntry* answer = voc_new_object_list(voc);
    int next = start;
    bool no_match = false;
    int found = voc_noun_list(voc, tokens.tokens, tokens.types, start, &next, false, answer, true, false, &no_match);
    // The reply counts as an answer only if a noun list uses it up, apart from a closing full
    // stop. It then replaces the phrase, no longer as a default, and the pass restarts.
    if (found > 0 && (!tokens.tokens[next] || is_token(tokens.tokens[next], "."))) {
        if (indirect) {
            c.indirect = answer;
            c.indirect_tokens = tokens.tokens;
            c.indirect_defaulted = false;
        } else {
            c.direct = answer;
            c.direct_tokens = tokens.tokens;
            c.direct_defaulted = false;
        }
        return Next::Restart;
    }
    // Not an answer: a new command.
    std::snprintf(c.line_buffer, VOC_LINE_SIZE, "%s", reply);
    voc->redo = true;
    return Next::Fail;
}

// A default indirect object for a verb used with a direct object only.
Next default_indirect(Command& c)
{
    VocabularyContext* voc = c.voc;
    reset_stack(voc->run);
    // A verb without a default preposition cannot have a default indirect object, so the player is
    // asked.
    std::uint16_t prep = result_object(call_property(voc, c.verb, PROP_DEFAULT_PREP));
    if (prep == OBJ_NONE)
        return Next::Ask;
    // The preposition stays even when the pass goes on to ask, so the question names it.
    c.prep = prep;
    std::uint16_t candidates[VOC_MAX_OBJECTS];
    int n = list_objects(call_property(voc, c.verb, PROP_DEFAULT_INDIRECT, {obj(c.actor), obj(prep)}), candidates,
                         VOC_MAX_OBJECTS);
    Template tpl;
    std::uint16_t chosen = OBJ_NONE;
    int passed = 0;
    if (find_template(voc, c.verb, prep, &tpl)) {
        // When the direct object comes first, it must be resolved before the defaults are judged,
        // and several direct objects give message 28.
        if (template_direct_first(tpl.bytes, tpl.new_style)) {
            int status = resolve_direct(c, tpl, OBJ_NONE);
            if (status != 0)
                return Next::Fail;
            if (list_length(c.direct_resolved) > 1) {
                voc_message(voc, 28, nullptr);
                return Next::Fail;
            }
            passed = count_silent(voc, candidates, n, tpl.verify_indirect(), {obj(first_object(c.direct_resolved))},
                                  c.actor, &chosen);
        } else {
            passed = count_silent(voc, candidates, n, tpl.verify_indirect(), {}, c.actor, &chosen);
        }
    } else {
        // Without a template, nothing is verified: a single listed candidate is taken as it is.
        passed = n;
        if (n > 0)
            chosen = candidates[0];
    }
    if (passed != 1)
        return Next::Ask;
    single_entry_list(c.indirect, chosen);
    c.indirect_defaulted = true;
    announce_default(voc, c.actor, c.verb, chosen, prep, true);
    return Next::Restart;
}

// A default direct object for a verb typed alone.
Next default_direct(Command& c)
{
    VocabularyContext* voc = c.voc;
    reset_stack(voc->run);
    std::uint16_t candidates[VOC_MAX_OBJECTS];
    StackEntry listed = call_property(voc, c.verb, PROP_DEFAULT_DIRECT, {obj(c.actor), obj(c.prep), obj(OBJ_NONE)});
    // A verb whose default property gives no list leads straight to a question.
    if (listed.type != TYPE_LIST)
        return Next::Ask;
    int n = list_objects(listed, candidates, VOC_MAX_OBJECTS);
    // The verb's default preposition picks the template whose verifier judges the candidates.
    std::uint16_t prep = result_object(call_property(voc, c.verb, PROP_DEFAULT_PREP));
    Template tpl;
    if (!find_template(voc, c.verb, prep, &tpl))
        return Next::Ask;
    std::uint16_t chosen = OBJ_NONE;
    // A prepositional template that is not direct-first verifies the direct object with an
    // indirect argument, here nil.
    int passed = prep != OBJ_NONE && !template_direct_first(tpl.bytes, tpl.new_style)
                     ? count_silent(voc, candidates, n, tpl.verify_direct(), {obj(OBJ_NONE)}, c.actor, &chosen)
                     : count_silent(voc, candidates, n, tpl.verify_direct(), {}, c.actor, &chosen);
    // default_direct gives only Restart or Ask; a failed default always becomes a question.
    if (passed != 1)
        return Next::Ask;
    single_entry_list(c.direct, chosen);
    c.direct_defaulted = true;
    announce_default(voc, c.actor, c.verb, chosen, c.prep, false);
    return Next::Restart;
}

std::uint32_t multiple_flags(const ObjectListEntry* list)
{
    std::uint32_t flags = 0;
    // Merges the flags of every entry that mark "all", "them" or "any", so the turn knows whether
    // to show prefixes.
    for (int i = 0; list && !voc_list_end(list[i]); ++i)
        flags |= list[i].flags & (NP_ALL | NP_THEM | NP_ANY);
    return flags;
}

// One pass of the command loop: resolve what is there and run it, or say
// what is missing.
int run_pass(Command& c, bool* ask, bool* ask_indirect)
{
    VocabularyContext* voc = c.voc;
    std::uint32_t flags = multiple_flags(c.direct);
    voc->cmd_direct = c.direct;
    Template tpl;
    if (list_length(c.indirect) > 0) {
        // A command without a preposition finds the verb's one-object
        // template, which cannot take an indirect object: no template fits.
        if (!find_template(voc, c.verb, c.prep, &tpl) || tpl.verify_indirect() == PROP_NONE) {
            // Blame the phrase typed first.
            const ObjectListEntry* first = c.indirect;
            char** tokens = c.indirect_tokens;
            if (list_length(c.direct) > 0 && c.direct[0].first_word && c.indirect[0].first_word
                && c.direct_tokens == c.indirect_tokens
                && voc_token_index(c.direct_tokens, c.direct[0].first_word)
                       < voc_token_index(c.indirect_tokens, c.indirect[0].first_word)) {
                first = c.direct;
                tokens = c.direct_tokens;
            }
            // A phrase the noun reader shortened is reported by its text through message 9.
            if ((first[0].flags & NP_TRIMMED) && first[0].first_word && first[0].trimmed_last_word) {
                char text[VOC_LINE_SIZE * 2];
                int a = voc_token_index(tokens, first[0].first_word);
                int b = voc_token_index(tokens, first[0].trimmed_last_word);
                if (a >= 0 && b >= a) {
                    voc_phrase_text(voc, text, sizeof text, tokens, a, b + 1);
                    voc_message(voc, 9, nullptr, text);
                    return 1;
                }
            }
            int next = 0;
            // Without a trimmed phrase, the unknown-verb hook reports message 24 for the whole
            // command.
            voc_unknown_verb(voc, c.actor, c.tokens, c.types, &next, 24, nullptr);
            return 1;
        }
        // An indirect object without a direct one means the direct object must be asked for.
        if (list_length(c.direct) == 0) {
            *ask = true;
            *ask_indirect = false;
            return 0;
        }
        int status;
        // The resolution order follows the template, and the first resolved object goes to the
        // second resolution. Several objects in a phrase that must hold one give message 28
        // (direct) or 25 (indirect).
        if (template_direct_first(tpl.bytes, tpl.new_style)) {
            if ((status = resolve_direct(c, tpl, OBJ_NONE)) != 0)
                return 1;
            if (list_length(c.direct_resolved) > 1) {
                voc_message(voc, 28, nullptr);
                return 1;
            }
            if ((status = resolve_indirect(c, tpl, first_object(c.direct_resolved))) != 0)
                return 1;
            if (list_length(c.indirect_resolved) > 1) {
                voc_message(voc, 25, nullptr);
                return 1;
            }
        } else {
            if ((status = resolve_indirect(c, tpl, OBJ_NONE)) != 0)
                return 1;
            if (list_length(c.indirect_resolved) > 1) {
                voc_message(voc, 25, nullptr);
                return 1;
            }
            if ((status = resolve_direct(c, tpl, first_object(c.indirect_resolved))) != 0)
                return 1;
        }
        // The pronouns follow the resolved direct objects before any of them acts.
        voc_set_pronouns(voc, c.direct_resolved);
        return voc_run_objects(voc, c.actor, c.verb, c.direct_resolved, c.prep, c.indirect_resolved, flags, tpl.bytes,
                               tpl.new_style);
    }
    if (list_length(c.direct) > 0) {
        // The one-object template is tried before looking for a default indirect object; the
        // preposition is dropped.
        if (find_template(voc, c.verb, OBJ_NONE, &tpl)) {
            c.prep = OBJ_NONE;
            if (resolve_direct(c, tpl, OBJ_NONE) != 0)
                return 1;
            voc_set_pronouns(voc, c.direct_resolved);
            return voc_run_objects(voc, c.actor, c.verb, c.direct_resolved, OBJ_NONE, nullptr, flags, tpl.bytes,
                                   tpl.new_style);
        }
        // A found default restarts the pass; a failure ends it; otherwise the indirect object is
        // asked for.
        Next next = default_indirect(c);
        if (next == Next::Restart)
            return -1;
        if (next == Next::Fail)
            return 1;
        *ask = true;
        *ask_indirect = true;
        return 0;
    }
    // An objectless action, or the "again" verb, runs at once without objects.
    if (defines(voc, c.verb, PROP_OBJECTLESS_ACTION) || c.verb == voc->required[REQ_REPEAT_VERB])
        return voc_run_objects(voc, c.actor, c.verb, nullptr, c.prep, nullptr, 0, nullptr, false);
    Next next = default_direct(c);
    if (next == Next::Restart)
        return -1;
    *ask = true;
    *ask_indirect = false;
    return 0;
}

} // namespace

int voc_execute(VocabularyContext* voc, std::uint16_t actor, std::uint16_t prep, const char* verb_word,
                const char* verb_particle, ObjectListEntry* direct, ObjectListEntry* indirect, char** tokens,
                int* types, char* line_buffer, int length, VocWordList* replacement)
{
    RunContext* run = voc->run;
    // A replacement goes back to voc_sentence, which runs the new words. A cancel, or an exit,
    // abort or exit-object inside the hook, ends the command with 0.
    int pre = voc_call_preparse_cmd(voc, tokens, length, replacement);
    if (pre == VOC_PREPARSE_REPLACED)
        return pre;
    if (pre != VOC_PREPARSE_CONTINUE)
        return 0;

    std::uint16_t verb = verb_object(voc, verb_word, verb_particle);
    if (verb == OBJ_NONE) {
        int next = 0;
        // An unknown verb goes to the unknown-verb hook with message 18. It gives 0 when that call
        // returns nonzero, otherwise 1.
        return voc_unknown_verb(voc, actor, tokens, types, &next, 18, nullptr) ? 0 : 1;
    }
    if (actor == OBJ_NONE)
        actor = voc->player_actor;
    // The undo savepoint is set before anything in the game changes, so undoing returns to before
    // this command.
    if (voc->undo)
        undo_savepoint(voc->undo);
    reset_stack(run);

    // An actor that refuses the verb ends the command with 0.
    if (call_property(voc, actor, PROP_ALLOWS_VERB, {obj(verb)}).type != TYPE_TRUE)
        return 0;

    // A verb with no template, no objectless action and not "again" cannot be run: message 23
    // through the unknown-verb hook.
    if (!defines(voc, verb, PROP_TEMPLATE2) && !defines(voc, verb, PROP_TEMPLATE)
        && !defines(voc, verb, PROP_OBJECTLESS_ACTION) && verb != voc->required[REQ_REPEAT_VERB]) {
        int next = 0;
        return voc_unknown_verb(voc, actor, tokens, types, &next, 23, nullptr) ? 0 : 1;
    }

    // The typed tokens serve for the whole command and for both phrases until an answer replaces
    // one.
    Command c{voc, actor, verb, prep, direct, indirect, tokens, tokens, tokens, types};
    c.line_buffer = line_buffer;
    // Missing phrases get small empty lists so that a default object has somewhere to go.
    if (!c.direct)
        c.direct = empty_list(voc);
    if (!c.indirect)
        c.indirect = empty_list(voc);

    for (;;) {
        int status = 0;
        bool ask = false;
        bool ask_indirect = false;
        // Cleared on each pass so that only this pass's ask signal can supply a preposition.
        voc->cmd_asked_prep = OBJ_NONE;
        err_try(
            voc->errors,
            [&] { status = run_pass(c, &ask, &ask_indirect); },
            [&](ErrorFrame& frame) {
                // Ask signals raised outside voc_run_one's own frame, for example while resolving,
                // arrive here.
                if (frame.number == ERR_SIGNAL_ASK_DO) {
                    ask = true;
                    ask_indirect = false;
                } else if (frame.number == ERR_SIGNAL_ASK_IO) {
                    ask = true;
                    ask_indirect = true;
                    if (frame.arg_count > 0)
                        c.prep = static_cast<std::uint16_t>(frame.args[0].number);
                } else {
                    err_rethrow(voc->errors, &frame);
                }
            });
        // voc_run_one turns ask signals into statuses, and its chosen preposition comes from
        // cmd_asked_prep.
        if (status == ERR_SIGNAL_ASK_DO) {
            ask = true;
            ask_indirect = false;
        } else if (status == ERR_SIGNAL_ASK_IO) {
            ask = true;
            ask_indirect = true;
            if (voc->cmd_asked_prep != OBJ_NONE)
                c.prep = voc->cmd_asked_prep;
        }
        // An answered question restarts the pass; an unanswered one ends the command with 1.
        if (ask) {
            Next next = ask_for_object(c, ask_indirect);
            if (next == Next::Restart)
                continue;
            return 1;
        }
        if (status == -1)
            continue;
        if (status == ERR_SIGNAL_ABORT)
            return ERR_SIGNAL_ABORT;
        // Success, exit and exit-object all end the command normally with 0.
        if (status == 0 || status == ERR_SIGNAL_EXIT || status == ERR_SIGNAL_EXIT_OBJECT)
            return 0;
        return 1;
    }
}

// --- Nested commands and command replacement ---

int voc_exec_command(VocabularyContext* voc, std::uint16_t actor, std::uint16_t verb, std::uint16_t direct,
                     std::uint16_t prep, std::uint16_t indirect, bool check_direct, bool check_indirect)
{
    RunContext* run = voc->run;
    Template tpl;
    bool have = false;
    // The template is chosen by which objects are given. Without one, the nested command does not
    // run and STATUS_NO_NESTED_TEMPLATE is returned.
    if (direct == OBJ_NONE)
        have = defines(voc, verb, PROP_OBJECTLESS_ACTION);
    else if (indirect == OBJ_NONE)
        have = find_template(voc, verb, OBJ_NONE, &tpl);
    else
        have = find_template(voc, verb, prep, &tpl);
    if (!have)
        return STATUS_NO_NESTED_TEMPLATE;
    if (actor == OBJ_NONE)
        actor = voc->player_actor;

    ObjectListEntry direct_list[2];
    ObjectListEntry indirect_list[2];
    single_entry_list(direct_list, direct);
    single_entry_list(indirect_list, indirect);
    // With no direct object the list is emptied too, so the hooks get an empty list.
    if (direct == OBJ_NONE)
        direct_list[0] = ObjectListEntry{};

    // The outer command's counters and stack survive the nested one.
    int unknown_left = voc->unknown_left;
    voc->unknown_left = 0;
    StackEntry* stack_top = run->stack_top;
    StackEntry* frame_base = run->frame_base;
    std::uint16_t p = prep;
    int status = 0;
    err_try(
        voc->errors,
        [&] {
            // The nested turn never ends the turn, never becomes the saved "again" command, and
            // keeps the stack.
            status = voc_run_one(voc, actor, verb, direct != OBJ_NONE ? direct_list : nullptr, &p,
                                 indirect != OBJ_NONE ? indirect_list : nullptr, false, tpl.bytes, tpl.new_style, true,
                                 check_direct, check_indirect, direct_list, 0, direct != OBJ_NONE ? 1 : 0, false, 0);
        },
        [&](ErrorFrame& frame) {
            // On an error, the counter and the stack are restored before the error goes on, just
            // as after a normal return.
            voc->unknown_left = unknown_left;
            run->stack_top = stack_top;
            run->frame_base = frame_base;
            err_rethrow(voc->errors, &frame);
        });
    voc->unknown_left = unknown_left;
    run->stack_top = stack_top;
    run->frame_base = frame_base;
    // A before-command exit is reported to the caller as a plain exit.
    return status == ERR_EXIT_IN_BEFORE_COMMAND ? ERR_SIGNAL_EXIT : status;
}

void voc_replace_command(VocabularyContext* voc, const char* text, std::size_t length)
{
    // The text is cut to VOC_REDO_SIZE - 1 bytes to leave room for the terminator.
    if (length > VOC_REDO_SIZE - 1)
        length = VOC_REDO_SIZE - 1;
    std::memcpy(voc->redo_buffer, text, length);
    voc->redo_buffer[length] = '\0';
    voc->redo = true;
    // Abort stops the current command; the redo flag makes the stored text run next.
    err_signal(voc->errors, ERR_FACILITY_TADS, ERR_SIGNAL_ABORT);
}

// --- A sentence ---

namespace {

// A terminated copy of tokens [first, end) with their types, from the
// scratch area: commands and hooks take token arrays that end in null.
TokenList slice(VocabularyContext* voc, char** tokens, int* types, int first, int end)
{
    TokenList out;
    int n = end > first ? end - first : 0;
    // One extra slot holds the terminating null that commands and hooks look for.
    out.tokens = static_cast<char**>(voc_scratch_alloc(voc, sizeof(char*) * static_cast<std::size_t>(n + 1)));
    out.types = static_cast<int*>(voc_scratch_alloc(voc, sizeof(int) * static_cast<std::size_t>(n + 1)));
    for (int i = 0; i < n; ++i) {
        out.tokens[i] = tokens[first + i];
        out.types[i] = types[first + i];
    }
    out.tokens[n] = nullptr;
    out.count = n;
    return out;
}

int token_end(char** tokens)
{
    // The number of tokens before the null terminator.
    int n = 0;
    while (tokens[n])
        ++n;
    return n;
}

// The words preparseCmd returned, as a typed token list.
// Room for a replacement's tokens: its words are at most a command line.
struct ReplacementTokens {
    // Room for the tokenizer's copies of the words.
    char text[VOC_WORD_LIST_SIZE * 2];
    char* tokens[VOC_WORD_LIST_SIZE / 2 + 1];
    int types[VOC_WORD_LIST_SIZE / 2 + 1];
};

bool type_replacement(VocabularyContext* voc, const VocWordList& words, ReplacementTokens* out)
{
    // -1 came from a non-string element (message 32); any other negative count from an overflowing
    // list (message 33).
    if (words.count == -1) {
        voc_message(voc, 32, nullptr);
        return false;
    }
    if (words.count < 0) {
        voc_message(voc, 33, nullptr);
        return false;
    }
    // Joined by blanks, the words tokenize as the player would have typed
    // them (special words become their codes).
    char line[VOC_WORD_LIST_SIZE + 1] = {};
    std::size_t fill = 0;
    const char* p = words.text;
    for (int i = 0; i < words.count; ++i) {
        std::size_t length = std::strlen(p);
        // Checks that the word, its blank and the terminator all fit.
        if (fill + length + 1 >= sizeof line) {
            voc_message(voc, 33, nullptr);
            return false;
        }
        std::memcpy(line + fill, p, length);
        fill += length;
        line[fill++] = ' ';
        p += length + 1;
    }
    line[fill] = '\0';
    int count = voc_tokenize(voc, line, out->text, sizeof out->text, out->tokens, VOC_WORD_LIST_SIZE / 2, true, false,
                             true);
    if (count < 0)
        return false;
    out->tokens[count] = nullptr;
    for (int i = 0; i < count; ++i) {
        const char* t = out->tokens[i];
        // Quoted strings are typed as special. An unknown word gets WT_UNKNOWN rather than
        // stopping the replacement.
        int types = voc_is_quoted(t) ? WT_SPECIAL : voc_word_types(voc, t, std::strlen(t), false);
        if (types == 0 && !voc_is_special(voc, t, VOC_SPECIAL_OF))
            types = WT_UNKNOWN;
        out->types[i] = types;
    }
    return true;
}

} // namespace

int voc_sentence(VocabularyContext* voc, TokenList* sentence, char* line_buffer, std::uint16_t* actor)
{
    // A sentence with an unknown word fails before any command runs.
    if (voc_check_words(voc, sentence, line_buffer) != 0)
        return 1;
    char** tokens = sentence->tokens;
    int* types = sentence->types;
    int cur = 0;
    bool first_command = true;

    // While a preparseCmd word list runs, the sentence waits here.
    bool replacing = false;
    char** saved_tokens = nullptr;
    int* saved_types = nullptr;
    int saved_next = 0;
    VocWordList replacement;
    ReplacementTokens words_typed;
    // preparseCmd gave a new word list: the sentence waits at `resume` while
    // the list runs. False (message shown) when the list cannot run.
    auto switch_to_replacement = [&](int resume) {
        if (replacing) {
            voc_message(voc, 34, nullptr);
            return false;
        }
        if (!type_replacement(voc, replacement, &words_typed))
            return false;
        saved_tokens = tokens;
        saved_types = types;
        saved_next = resume;
        replacing = true;
        tokens = words_typed.tokens;
        types = words_typed.types;
        cur = 0;
        first_command = true;
        return true;
    };

    for (;;) {
        // Commas and full stops between commands are skipped.
        while (is_token(tokens[cur], ",") || is_token(tokens[cur], "."))
            ++cur;
        // At the end of a replacement the original sentence resumes where it stopped.
        if (!tokens[cur]) {
            if (!replacing)
                return 0;
            tokens = saved_tokens;
            types = saved_types;
            cur = saved_next;
            replacing = false;
            // The words are typed again: the command may have changed the
            // dictionary.
            for (int i = cur; tokens[i]; ++i)
                if (!voc_is_quoted(tokens[i]) && (types[i] & WT_SPECIAL) == 0)
                    types[i] = voc_word_types(voc, tokens[i], std::strlen(tokens[i]), false);
            continue;
        }
        // Commands after the first are separated in the output by the formatter's "\b" sequence.
        if (!first_command)
            out_print("\\b");
        first_command = false;
        // What one command takes from the scratch area goes back after it.
        VocScratchMark command_mark(voc);

        int next = cur;
        // A leading actor phrase names who is commanded. The actor stays for the rest of the
        // sentence. A negative `next` means the actor phrase failed.
        std::uint16_t found = voc_find_actor(voc, tokens, types, cur, &next, line_buffer);
        if (next < 0)
            return 1;
        if (found != OBJ_NONE) {
            *actor = found;
            voc->cmd_actor = found;
        }
        cur = next;
        int command_start = cur;

        // The parsed command.
        const char* verb_word = nullptr;
        const char* particle = nullptr;
        std::uint16_t prep = OBJ_NONE;
        int prep_index = -1;
        ObjectListEntry* list1 = voc_new_object_list(voc);
        ObjectListEntry* list2 = nullptr;  // taken only when a second phrase may follow
        ObjectListEntry* direct = nullptr;
        ObjectListEntry* indirect = nullptr;
        bool parsed = false;        // ready to execute
        bool unparseable = false;   // step to preparseCmd and "I don't understand"

        // Runs the unknown-verb hook over the rest of the sentence. When the hook takes it,
        // parsing goes on where the hook stopped, clamped into the slice.
        auto unknown = [&](int number, const char* arg) -> bool {
            TokenList rest = slice(voc, tokens, types, command_start, token_end(tokens));
            int hook_next = 0;
            int taken = arg ? voc_unknown_verb(voc, *actor, rest.tokens, rest.types, &hook_next, number, nullptr, arg)
                            : voc_unknown_verb(voc, *actor, rest.tokens, rest.types, &hook_next, number, nullptr);
            if (!taken)
                return false;
            if (hook_next < 0)
                hook_next = 0;
            if (hook_next > rest.count)
                hook_next = rest.count;
            // A hook that consumed nothing would be asked about the same
            // words forever: the sentence ends instead.
            if (hook_next == 0)
                hook_next = rest.count;
            cur = command_start + hook_next;
            return true;
        };

        // A command must begin with a verb; otherwise message 17 goes to the hook.
        if (!(types[cur] & WT_VERB)) {
            if (!unknown(17, nullptr))
                return 1;
            continue;
        }
        verb_word = tokens[cur++];
        if (at_command_end(tokens, cur)) {
            parsed = true;
        } else {
            // A preposition after the verb first tries to be a verb particle, as in "pick up".
            // Otherwise it is taken as a preposition unless the word is also a noun or begins an
            // adjective run that ends in a noun.
            if (types[cur] & WT_PREP) {
                if (two_word_verb(voc, verb_word, tokens[cur])) {
                    particle = tokens[cur++];
                    if (at_command_end(tokens, cur))
                        parsed = true;
                } else {
                    std::uint16_t p = word_object(voc, tokens[cur], nullptr, PROP_PREPOSITION);
                    bool as_prep = p != OBJ_NONE && !(types[cur] & WT_NOUN);
                    if (as_prep && (types[cur] & WT_ADJECTIVE)) {
                        int k = cur;
                        while (tokens[k] && (types[k] & WT_ADJECTIVE))
                            ++k;
                        if (tokens[k] && (types[k] & (WT_NOUN | WT_PLURAL)))
                            as_prep = false;
                    }
                    if (as_prep) {
                        prep = p;
                        prep_index = cur++;
                    }
                }
            }
        }

        int list1_count = 0;
        if (!parsed) {
            bool no_match = false;
            int after = cur;
            list1_count = voc_noun_list(voc, tokens, types, cur, &after, false, list1, true, false, &no_match);
            // A phrase that matched nothing is read a second time with the sixth argument set,
            // then the sentence fails.
            if (no_match) {
                voc_noun_list(voc, tokens, types, cur, &after, true, list1, true, false, &no_match);
                return 1;
            }
            // When nothing followed the preposition, a word that is also a noun or adjective is
            // read again as the start of a noun phrase.
            if (list1_count == 0 && prep_index >= 0 && (types[prep_index] & (WT_NOUN | WT_ADJECTIVE))) {
                cur = prep_index;
                prep = OBJ_NONE;
                prep_index = -1;
                list1_count = voc_noun_list(voc, tokens, types, cur, &after, false, list1, true, false, &no_match);
            }
            if (list1_count < 0)
                return 1;
            if (list1_count == 0) {
                unparseable = true;
            } else {
                cur = after;
                // A phrase after a preposition is the indirect object ("look at the lamp");
                // otherwise it is the direct object.
                if (prep_index >= 0)
                    indirect = list1;
                else
                    direct = list1;
                if (at_command_end(tokens, cur))
                    parsed = true;
            }
        }

        if (!parsed && !unparseable) {
            // The form "verb direct preposition indirect".
            if (prep_index < 0 && (types[cur] & WT_PREP)) {
                const char* prep_word = tokens[cur];
                prep_index = cur++;
                if (at_command_end(tokens, cur)) {
                    // A trailing preposition can only be the verb's particle, as in "turn the lamp
                    // on". Anything else is message 19.
                    if (!particle && two_word_verb(voc, verb_word, prep_word)) {
                        particle = prep_word;
                        parsed = true;
                    } else {
                        if (!unknown(19, nullptr))
                            return 1;
                        continue;
                    }
                } else {
                    // A particle followed by the real preposition, where the next word can be
                    // nothing but a preposition.
                    if ((types[cur] & WT_PREP) && !particle && two_word_verb(voc, verb_word, prep_word)
                        && !(types[cur] & (WT_NOUN | WT_ADJECTIVE | WT_ARTICLE | WT_PLURAL | WT_UNKNOWN))) {
                        particle = prep_word;
                        prep_word = tokens[cur];
                        prep_index = cur++;
                    }
                    bool no_match = false;
                    int after = cur;
                    list2 = voc_new_object_list(voc);
                    int n = voc_noun_list(voc, tokens, types, cur, &after, true, list2, true, false, &no_match);
                    if (n < 0 || no_match)
                        return 1;
                    if (n == 0) {
                        unparseable = true;
                    } else {
                        // The preposition's object is needed for the template; a word without one
                        // gives message 20.
                        prep = word_object(voc, prep_word, nullptr, PROP_PREPOSITION);
                        if (prep == OBJ_NONE) {
                            voc_message(voc, 20, nullptr, prep_word);
                            return 1;
                        }
                        indirect = list2;
                        cur = after;
                        if (at_command_end(tokens, cur)) {
                            parsed = true;
                        } else if (!particle && two_word_verb(voc, verb_word, tokens[cur])
                                   && at_command_end(tokens, cur + 1)) {
                            particle = tokens[cur++];
                            parsed = true;
                        } else {
                            // Leftover words after the indirect object are blamed on a shortened
                            // phrase first, through message 9, else on message 19.
                            const ObjectListEntry* trimmed = nullptr;
                            if (list1[0].flags & NP_TRIMMED)
                                trimmed = list1;
                            else if (list2 && (list2[0].flags & NP_TRIMMED))
                                trimmed = list2;
                            if (trimmed && trimmed->first_word && trimmed->trimmed_last_word) {
                                char text[VOC_LINE_SIZE * 2];
                                int a = voc_token_index(tokens, trimmed->first_word);
                                int b = voc_token_index(tokens, trimmed->trimmed_last_word);
                                if (a >= 0 && b >= a) {
                                    voc_phrase_text(voc, text, sizeof text, tokens, a, b + 1);
                                    voc_message(voc, 9, nullptr, text);
                                    return 1;
                                }
                            }
                            if (!unknown(19, nullptr))
                                return 1;
                            continue;
                        }
                    }
                }
            } else if (prep_index < 0) {
                // verb indirect-object direct-object: "give bob the box".
                bool no_match = false;
                int after = cur;
                list2 = voc_new_object_list(voc);
                int n = voc_noun_list(voc, tokens, types, cur, &after, false, list2, true, false, &no_match);
                if (n < 0)
                    return 1;
                if (n == 0) {
                    unparseable = true;
                } else {
                    cur = after;
                    if (!particle && tokens[cur] && two_word_verb(voc, verb_word, tokens[cur])
                        && at_command_end(tokens, cur + 1))
                        particle = tokens[cur++];
                    if (at_command_end(tokens, cur)) {
                        // The verb's implied preposition is used when there is one, otherwise
                        // "to".
                        if (prep == OBJ_NONE) {
                            std::uint16_t verb = verb_object(voc, verb_word, particle);
                            if (verb != OBJ_NONE) {
                                reset_stack(voc->run);
                                prep = result_object(call_property(voc, verb, PROP_IMPLIED_PREP));
                            }
                            if (prep == OBJ_NONE)
                                prep = word_object(voc, "to", nullptr, PROP_PREPOSITION);
                        }
                        // In "give bob the box" the second phrase is the direct object and the
                        // first is the indirect one.
                        direct = list2;
                        indirect = list1;
                        parsed = true;
                    } else {
                        if (!unknown(21, nullptr))
                            return 1;
                        continue;
                    }
                }
            } else {
                unparseable = true;
            }
        }

        int command_end = cur;
        // An unparseable command is offered to preparseCmd with every word to the end of the
        // sentence.
        if (unparseable) {
            int end = token_end(tokens);
            TokenList words = slice(voc, tokens, types, command_start, end);
            int result = voc_call_preparse_cmd(voc, words.tokens, words.count, &replacement);
            // Unchanged words go to the unknown-verb hook as message 18.
            if (result == VOC_PREPARSE_CONTINUE) {
                cur = end;
                if (!unknown(18, nullptr))
                    return 1;
                continue;
            }
            // nil from preparseCmd ends the whole sentence quietly.
            if (result == VOC_PREPARSE_CANCELLED)
                return 0;
            if (result == VOC_PREPARSE_REPLACED) {
                command_end = end;
            } else {
                // An exit inside preparseCmd: the command runs as far as it
                // was read, and preparseCmd has its say once more there.
                command_end = end;
                result = 0;
            }
            // A replacement runs its words and then resumes after the sentence's end.
            if (result == VOC_PREPARSE_REPLACED) {
                if (!switch_to_replacement(command_end))
                    return 1;
                continue;
            }
        }

        // With tracing on, the verb about to run is printed.
        if (voc->parser_flags & VOC_FLAG_TRACE) {
            char trace[VOC_LINE_SIZE * 2];
            std::snprintf(trace, sizeof trace, ". executing verb:  %s %s\\n", verb_word, particle ? particle : "");
            out_print(trace);
        }
        // The command gets its own null-terminated copy of its tokens.
        TokenList command = slice(voc, tokens, types, command_start, command_end);
        int result = voc_execute(voc, *actor, prep, verb_word, particle, direct, indirect, command.tokens,
                                 command.types, line_buffer, command.count, &replacement);
        cur = command_end;
        // A replacement returned by voc_execute runs next; the sentence resumes after this
        // command.
        if (result == VOC_PREPARSE_REPLACED) {
            if (!switch_to_replacement(command_end))
                return 1;
            continue;
        }
        // Any nonzero result ends the sentence with that result.
        if (result != 0)
            return result;
    }
}
