// The parser's numbered messages (which a game may replace through its
// message hooks), the scratch area every per-line allocation comes from, and
// the small helpers the parser files share for running game code.
//
// A game's replacement text is used as a format, so it is expanded here with
// our own routine that only ever reads the parameters the message really has:
// a hook that returns "%s%s%d" for a message without parameters prints
// nothing for them instead of reading past the argument list.
#include "parser.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "errors.h"
#include "formatter.h"
#include "interpreter.h"
#include "mem_alloc.h"
#include "objects.h"
#include "parser_internal.h"
#include "run_context.h"
#include "schedule.h"
#include "values.h"
#include "vocabulary.h"

namespace {

struct MessageText {
    int number;
    const char* text;
};

constexpr MessageText MESSAGES[] = {
    {1, "I don't understand the punctuation \"%c\"."},
    {2, "I don't know the word \"%s\"."},
    {3, "The word \"%s\" refers to too many objects."},
    {4, "I think you left something out after \"all of\"."},
    {5, "There's something missing after \"both of\"."},
    {6, "I expected a noun after \"of\"."},
    {7, "An article must be followed by a noun."},
    {9, "I don't see any %s here."},
    {10, "You're referring to too many objects with \"%s\"."},
    {11, "You're referring to too many objects."},
    {12, "You can only speak to one person at a time."},
    {13, "I don't know what you're referring to with '%s'."},
    {14, "I don't know what you're referring to."},
    {15, "I don't see what you're referring to."},
    {16, "You don't see any %s %s here."},
    {17, "There's no verb in that sentence!"},
    {18, "I don't understand that sentence."},
    {19, "There are words after your command I couldn't use."},
    {20, "I don't know how to use the word \"%s\" like that."},
    {21, "There appear to be extra words after your command."},
    {23, "internal error: verb has no action, doAction, or ioAction"},
    {24, "I don't recognize that sentence."},
    {25, "You can't use multiple indirect objects."},
    {26, "There's no command to repeat."},
    {27, "You can't repeat that command."},
    {28, "You can't use multiple objects with this command."},
    {29, "I think you left something out after \"any of\"."},
    {30, "I only see %d of those."},
    {31, "You can't talk to that."},
    {32, "Internal game error: preparseCmd returned an invalid list"},
    {33, "Internal game error: preparseCmd command too long"},
    {34, "Internal game error: preparseCmd loop"},
    {38, "You don't see that here any more."},
    {39, "You don't see that here."},
    {100, "Let's try it again: "},
    {101, "Which %s do you mean, "},
    {102, ", "},
    {103, "or "},
    {104, "?"},
    {110, "I don't know how to "},
    {111, " "},
    {112, " anything "},
    {113, "to"},
    {114, " "},
    {115, "."},
    {120, ": "},
    {130, "("},
    {131, ")"},
    {132, " "},
    {140, "What do you want to "},
    {141, " it "},
    {142, "to"},
    {143, "?"},
    {144, " them "},
    {145, " him "},
    {146, " her "},
    {147, " them "},
    {148, "What do you want "},
    {149, " to "},
    {160, "You'll have to be more specific about which %s you mean."},
};

// One message parameter, taken from the argument list in format order.
struct Parameter {
    char kind;  // 's', 'd' or 'c'
    const char* text;
    int number;
};
constexpr int MAX_PARAMETERS = 8;

// Reads one argument per %s, %d or %c in the format, in order, for at most MAX_PARAMETERS
// conversions, so `format` must be the message's own text and not a game's replacement. %s is read
// as a const char*; %d and %c are both read as int, since a char passed through varargs arrives
// promoted.
int collect_parameters(const char* format, std::va_list args, Parameter* out)
{
    int n = 0;
    for (const char* p = format; *p && n < MAX_PARAMETERS; ++p) {
        if (*p != '%')
            continue;
        // After the skip, `p` points at the conversion letter; for "%%" the letter is '%', which
        // matches no case and reads no argument, and the loop's ++p steps past it.
        ++p;
        if (*p == 's')
            out[n++] = Parameter{'s', va_arg(args, const char*), 0};
        else if (*p == 'd' || *p == 'c')
            out[n++] = Parameter{*p, nullptr, va_arg(args, int)};
        else if (*p == '\0')
            break;
    }
    // Conversions beyond the eighth read no argument, so a format with more conversions than that
    // leaves the extra arguments unread.
    return n;
}

// Expands %s, %d, %c and %% with the parameters in order; a conversion with
// no parameter left expands to nothing.
void expand(char* out, std::size_t size, const char* format, std::size_t format_length, const Parameter* params,
            int count)
{
    // `n` is the output length so far; put() stops at size - 1, which leaves room for the
    // terminator written at the end.
    std::size_t n = 0;
    int next = 0;
    auto put = [&](const char* text, std::size_t length) {
        for (std::size_t i = 0; i < length && n + 1 < size; ++i)
            out[n++] = text[i];
    };
    for (std::size_t i = 0; i < format_length; ++i) {
        char c = format[i];
        // A '%' as the last character of the text has no letter after it and is copied as a plain
        // character.
        if (c != '%' || i + 1 >= format_length) {
            put(&c, 1);
            continue;
        }
        char kind = format[++i];
        if (kind == '%') {
            put("%", 1);
            continue;
        }
        // An unknown conversion such as "%x" is copied as its two characters and uses no
        // parameter.
        if (kind != 's' && kind != 'd' && kind != 'c') {
            put(format + i - 1, 2);
            continue;
        }
        if (next >= count)
            continue;
        // Parameters are taken in order and printed by their own kind, not by the letter in the
        // text: a game text with "%d" where the message's parameter is a string prints that
        // string.
        const Parameter& p = params[next++];
        char number[16];
        if (p.kind == 's') {
            const char* text = p.text ? p.text : "";
            put(text, std::strlen(text));
        } else if (p.kind == 'c') {
            char ch = static_cast<char>(p.number);
            put(&ch, 1);
        } else {
            // Sixteen bytes hold any int in decimal; the longest is eleven characters with the
            // minus sign.
            int len = std::snprintf(number, sizeof number, "%d", p.number);
            put(number, static_cast<std::size_t>(len));
        }
    }
    out[n] = '\0';
}

void show_message(VocabularyContext* voc, int number, const char* format, std::va_list args, bool droppable)
{
    // Droppable messages stay quiet while unknown words are still counted in unknown_left, so the
    // pass that stops on them does not report a later error too; voc_info passes false and always
    // prints.
    if (droppable && voc->unknown_left > 0)
        return;
    if (!format)
        format = voc_message_text(number);
    Parameter params[MAX_PARAMETERS];
    int count = collect_parameters(format, args, params);

    char game_format[VOC_MESSAGE_TEXT_MAX + 1];
    const char* text = format;
    std::size_t text_length = std::strlen(format);
    std::uint16_t param_hook = voc_hook(voc, REQ_MESSAGE_PARAM_HOOK);
    std::uint16_t plain_hook = voc_hook(voc, REQ_MESSAGE_HOOK);
    // When both hooks are set, the parameter hook is the one called; a non-string result keeps the
    // built-in text.
    if (param_hook != OBJ_NONE || plain_hook != OBJ_NONE) {
        RunContext* run = voc->run;
        // Arguments are pushed last-to-first so the hook receives (number, built-in format,
        // parameters in format order); the plain hook receives only the first two. For message 9
        // with one %s, the parameter hook gets three arguments.
        int arg_count = 2;
        if (param_hook != OBJ_NONE) {
            for (int i = count - 1; i >= 0; --i) {
                const Parameter& p = params[i];
                if (p.kind == 's') {
                    const char* t = p.text ? p.text : "";
                    push_text(run, t, std::strlen(t));
                } else if (p.kind == 'c') {
                    char ch = static_cast<char>(p.number);
                    push_text(run, &ch, 1);
                } else {
                    push_number(run, p.number);
                }
            }
            arg_count += count;
        }
        push_text(run, format, std::strlen(format));
        push_number(run, number);
        StackEntry result =
            voc_call_function(voc, param_hook != OBJ_NONE ? param_hook : plain_hook, arg_count);
        if (result.type == TYPE_STRING) {
            // The string lives in the value heap, so it is copied out at once, cut to
            // VOC_MESSAGE_TEXT_MAX characters.
            text_length = voc_copy_string(result, game_format, sizeof game_format);
            text = game_format;
        }
    }

    bool hidden = false;
    bool printed = false;
    // Hidden output would swallow the message, so it is shown again before printing.
    out_hidden_status(&hidden, &printed);
    if (hidden)
        out_show();
    char expanded[1024];
    // The expanded text is cut to 1023 characters.
    expand(expanded, sizeof expanded, text, text_length, params, count);
    out_print(expanded);
}

} // namespace

// ---------------------------------------------------------------------------
// Messages
// ---------------------------------------------------------------------------

const char* voc_message_text(int number)
{
    // Linear scan; an unknown number yields "", so that message prints nothing unless a hook
    // returns text for it.
    for (const MessageText& m : MESSAGES)
        if (m.number == number)
            return m.text;
    return "";
}

void voc_vmessage(VocabularyContext* voc, int number, const char* format, std::va_list args)
{
    show_message(voc, number, format, args, true);
}

void voc_message(VocabularyContext* voc, int number, const char* format, ...)
{
    std::va_list args;
    va_start(args, format);
    show_message(voc, number, format, args, true);
    va_end(args);
}

void voc_info(VocabularyContext* voc, int number, const char* format, ...)
{
    std::va_list args;
    va_start(args, format);
    show_message(voc, number, format, args, false);
    va_end(args);
}

// ---------------------------------------------------------------------------
// Scratch area
// ---------------------------------------------------------------------------

void voc_scratch_reset(VocabularyContext* voc)
{
    // The area is allocated once, on first use; later resets only rewind the top, so blocks from
    // the previous line become invalid.
    if (!voc->scratch)
        voc->scratch = static_cast<std::uint8_t*>(mem_alloc(voc->errors, VOC_SCRATCH_SIZE, "voc_stk_ini"));
    voc->scratch_top = 0;
}

void* voc_scratch_alloc(VocabularyContext* voc, std::size_t size)
{
    if (!voc->scratch)
        voc_scratch_reset(voc);
    // Rounded to 8 rather than 4 bytes: the area holds pointer arrays.
    std::size_t rounded = (size + 7) & ~static_cast<std::size_t>(7);
    // `rounded < size` catches the wrap-around when size is within 7 of the largest size_t; either
    // case signals ERR_SCRATCH_FULL through the error context.
    if (rounded < size || rounded > VOC_SCRATCH_SIZE - voc->scratch_top)
        err_signal(voc->errors, ERR_FACILITY_TADS, ERR_SCRATCH_FULL);
    void* block = voc->scratch + voc->scratch_top;
    voc->scratch_top += rounded;
    // Every block comes back zero-filled, so a pointer array taken from here starts out all null.
    std::memset(block, 0, rounded);
    return block;
}

std::size_t voc_scratch_mark(const VocabularyContext* voc)
{
    return voc->scratch_top;
}

void voc_scratch_release(VocabularyContext* voc, std::size_t mark)
{
    // A mark above the current top is ignored; releasing to a mark frees every block allocated
    // after it.
    if (mark <= voc->scratch_top)
        voc->scratch_top = mark;
}

// ---------------------------------------------------------------------------
// Game code and trace
// ---------------------------------------------------------------------------

namespace {

// The result is the entry on top of the stack when the call left anything above `base`, otherwise
// nil; the stack is then cut back to `base`, dropping the arguments and anything else the call
// left.
StackEntry take_result(RunContext* run, StackEntry* base)
{
    StackEntry result;
    result.type = TYPE_NIL;
    result.number = 0;
    if (run->stack_top > base)
        result = run->stack_top[-1];
    if (run->stack_top > base)
        run->stack_top = base;
    return result;
}

} // namespace

StackEntry voc_call_function(VocabularyContext* voc, std::uint16_t function, int arg_count)
{
    RunContext* run = voc->run;
    // `base` is where the first pushed argument sits, so cutting back to it removes the arguments
    // as well as the result.
    StackEntry* base = run->stack_top - arg_count;
    call_function(run, function, arg_count);
    return take_result(run, base);
}

StackEntry voc_call_property(VocabularyContext* voc, std::uint16_t object, std::uint16_t property, int arg_count)
{
    RunContext* run = voc->run;
    StackEntry* base = run->stack_top - arg_count;
    // A print-string pushes nothing and leaves the arguments where they were:
    // nothing on top of the stack is its result then.
    std::uint8_t type = TYPE_NIL;
    std::uint16_t definer = OBJ_NONE;
    // The property's type is looked up before evaluating, because afterwards the stack cannot tell
    // a print-string from a call that left a value; an object of OBJ_NONE skips the lookup and is
    // treated as not printing.
    bool prints = object != OBJ_NONE && lookup_property(voc->cache, object, property, &definer, false, &type) != 0 &&
                  type == TYPE_PRINT_STRING;
    evaluate_property(run, object, property, false, arg_count, object);
    if (prints) {
        if (run->stack_top > base)
            run->stack_top = base;
        StackEntry nil;
        nil.type = TYPE_NIL;
        nil.number = 0;
        return nil;
    }
    return take_result(run, base);
}

bool voc_ask(VocabularyContext* voc, std::uint16_t object, std::uint16_t property)
{
    // Only TYPE_TRUE counts as yes; nil, a number or a string answer is false.
    return voc_call_property(voc, object, property, 0).type == TYPE_TRUE;
}

bool voc_defines(VocabularyContext* voc, std::uint16_t object, std::uint16_t property)
{
    if (object == OBJ_NONE)
        return false;
    std::uint16_t definer = OBJ_NONE;
    return lookup_property(voc->cache, object, property, &definer, false, nullptr) != 0;
}

std::uint16_t voc_hook(const VocabularyContext* voc, int slot)
{
    return voc->required[slot];
}

bool voc_tracing(const VocabularyContext* voc)
{
    return (voc->parser_flags & VOC_FLAG_TRACE) != 0;
}

void voc_trace(VocabularyContext* voc, const char* format, ...)
{
    if (!voc_tracing(voc))
        return;
    char text[512];
    std::va_list args;
    va_start(args, format);
    std::vsnprintf(text, sizeof text, format, args);
    va_end(args);
    // Line ends go to the formatter as its own escape.
    char escaped[2 * sizeof text];
    // `escaped` is twice the size of `text`, so even a text made entirely of line ends fits with
    // its terminator.
    std::size_t n = 0;
    for (const char* p = text; *p; ++p) {
        if (*p == '\n')
            escaped[n++] = '\\';
        escaped[n++] = *p == '\n' ? 'n' : *p;
    }
    escaped[n] = '\0';
    out_print(escaped);
}

void voc_print_short(VocabularyContext* voc, std::uint16_t object)
{
    // The short description prints itself; whatever value the property returns is discarded.
    if (object != OBJ_NONE)
        voc_call_property(voc, object, PROP_SHORT_DESC, 0);
}

std::size_t voc_copy_string(const StackEntry& value, char* buffer, std::size_t size)
{
    if (size == 0)
        return 0;
    std::size_t n = 0;
    if (value.type == TYPE_STRING) {
        // The first two bytes give the length including the prefix itself: a stored value of
        // LENGTH_PREFIX_SIZE + 5 copies five bytes, and a stored value below the prefix size
        // copies nothing.
        std::uint16_t stored = read_u16le(value.bytes);
        n = stored >= LENGTH_PREFIX_SIZE ? stored - LENGTH_PREFIX_SIZE : 0;
        if (n > size - 1)
            n = size - 1;
        std::memcpy(buffer, value.bytes + LENGTH_PREFIX_SIZE, n);
    }
    buffer[n] = '\0';
    return n;
}

std::size_t voc_token_length(const char* token)
{
    // A quoted token is counted as its whole stored form: one marker byte, the length prefix and
    // the text.
    if (voc_is_quoted(token))
        return 1 + LENGTH_PREFIX_SIZE + voc_quoted_length(token);
    return std::strlen(token);
}

std::size_t voc_token_as_word(const char* token, char* buffer, std::size_t size)
{
    if (size == 0)
        return 0;
    std::size_t n = 0;
    auto put = [&](const char* text, std::size_t length) {
        for (std::size_t i = 0; i < length && n + 1 < size; ++i)
            buffer[n++] = text[i];
    };
    if (voc_is_quoted(token)) {
        put("\"", 1);
        put(voc_quoted_text(token), voc_quoted_length(token));
        put("\"", 1);
    } else {
        put(token, std::strlen(token));
    }
    buffer[n] = '\0';
    return n;
}

// Compares pointers, not text: finds the slot holding this very string in a null-terminated token
// array, or -1.
int voc_token_index(char* const* tokens, const char* word)
{
    for (int i = 0; tokens[i]; ++i)
        if (tokens[i] == word)
            return i;
    return -1;
}

// ---------------------------------------------------------------------------
// Sentences the parser cannot use
// ---------------------------------------------------------------------------

int voc_unknown_verb(VocabularyContext* voc, std::uint16_t actor, char** tokens, int* types, int* next_index,
                     int number, const char* format, ...)
{
    int count = voc_token_count(tokens);
    std::uint16_t hook = voc_hook(voc, REQ_UNKNOWN_VERB_HOOK);
    // With no hook, the default message is shown unless unknown words remain, and 0 tells the
    // caller nothing was handled.
    if (hook == OBJ_NONE) {
        if (voc->unknown_left <= 0) {
            std::va_list args;
            va_start(args, format);
            show_message(voc, number, format, args, true);
            va_end(args);
        }
        return 0;
    }

    if (actor == OBJ_NONE)
        actor = voc->player_actor;
    RunContext* run = voc->run;
    bool declined = false;
    bool run_daemons = true;
    int status = 0;
    err_try(
        voc->errors,
        [&] {
            push_number(run, number);
            // The word types are pushed as a list of numbers, read through the int array as 32-bit
            // values.
            voc_push_numbers(voc, reinterpret_cast<const std::int32_t*>(types), static_cast<std::size_t>(count));
            voc_push_tokens(voc, tokens, count);
            push_object(run, actor);
            // Pushed in reverse, the hook receives (actor, tokens, types, message number).
            StackEntry result = voc_call_function(voc, hook, 4);
            if (result.type == TYPE_NUMBER) {
                // A number result is one more than the tokens the hook used: a result of 3 sets
                // next_index to 2, 0 or less uses none, and anything past count + 1 uses them all;
                // each unknown word used lowers unknown_left.
                int consumed = result.number - 1;
                if (consumed < 0)
                    consumed = 0;
                if (consumed > count)
                    consumed = count;
                for (int i = 0; i < consumed; ++i)
                    if ((types[i] & WT_UNKNOWN) && voc->unknown_left > 0)
                        --voc->unknown_left;
                *next_index = consumed;
            } else if (result.type == TYPE_TRUE) {
                *next_index = count;
                // True means the hook took the whole sentence, so no unknown words are left to
                // report.
                voc->unknown_left = 0;
            } else {
                // Nil or any other result is a refusal: the parser's own message follows, and
                // nothing is consumed.
                declined = true;
            }
        },
        [&](ErrorFrame& frame) {
            // Only exit, abort and exit-object are handled here; any other error goes on to the
            // caller's handler.
            if (frame.number != ERR_SIGNAL_EXIT && frame.number != ERR_SIGNAL_ABORT &&
                frame.number != ERR_SIGNAL_EXIT_OBJECT)
                err_rethrow(voc->errors, &frame);
            voc->unknown_left = 0;
            // An abort skips the daemons for this turn, while exit and exit-object still run them;
            // every one of the three counts as taking the whole sentence.
            run_daemons = frame.number != ERR_SIGNAL_ABORT;
            status = frame.number;
            *next_index = count;
        });
    if (declined) {
        if (voc->unknown_left <= 0) {
            std::va_list args;
            va_start(args, format);
            show_message(voc, number, format, args, true);
            va_end(args);
        }
        return 0;
    }
    // The turn is ended with whatever signal stopped the hook; the function returns 1 only when
    // that end-of-turn status is 0.
    status = voc_end_turn(voc, status, run_daemons, actor, OBJ_NONE, nullptr, 0, OBJ_NONE, OBJ_NONE);
    return status == 0 ? 1 : 0;
}
