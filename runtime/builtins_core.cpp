// The core built-in functions (printing, strings and lists, random numbers,
// objects and properties, the schedule, game control, simple input, time)
// and the table of every built-in in number order.
//
// Strings and lists are worked on in their encoded bytes. A built-in that
// needs heap space after popping a string or list passes the popped entry to
// heap_reserve as a live record, so a compaction moves it along instead of
// dropping it, and reads it through that record afterwards.
#include "builtins.h"
#include "builtins_system.h"

#include <algorithm>
#include <cctype>
#include <cstring>
#include <ctime>

#include "cp1251.h"
#include "errors.h"
#include "formatter.h"
#include "host_channel.h"
#include "interpreter.h"
#include "objects.h"
#include "regex_engine.h"
#include "savegame.h"
#include "schedule.h"
#include "tads_encodings.h"
#include "undo.h"
#include "values.h"
#include "vocabulary.h"

namespace {

// ---------------------------------------------------------------------------
// Small helpers
// ---------------------------------------------------------------------------

RunContext* run_of(BuiltinContext* ctx) { return ctx->run; }
VocabularyContext* voc_of(BuiltinContext* ctx) { return ctx->run->vocabulary; }

// Size of the list element at p (type byte included), or 0 when it claims
// more bytes than remain before `end`: a corrupt list ends the walk.
[[gnu::always_inline]] inline std::size_t element_size(const std::uint8_t* p, const std::uint8_t* end)
{
    // At or past the end there is no element left, so the walk stops here.
    if (p >= end)
        return 0;
    // The number of bytes that remain after the type byte.
    std::size_t left = static_cast<std::size_t>(end - p) - 1;
    std::uint8_t type = p[0];
    // A non-zero table entry is the element's whole size, type byte included; that is why fixed -
    // 1 is compared with the bytes left.
    if (std::size_t fixed = FIXED_ELEMENT_SIZE[type])
        return fixed - 1 <= left ? fixed : 0;
    // The others (strings, lists, print strings, templates) read their size
    // from their payload: it must be there.
    if (left < LENGTH_PREFIX_SIZE)
        return 0;
    // Templates take their size from value_size; every other variable-sized type reads it from a
    // 16-bit length field that counts itself.
    bool text = type != TYPE_TEMPLATE && type != TYPE_TEMPLATE2;
    std::size_t size = text ? read_u16le(p + 1) : value_size(type, p + 1);
    // A length field smaller than the field itself cannot describe a valid payload.
    if (text && size < LENGTH_PREFIX_SIZE)
        return 0;
    // Adds the type byte back: a string whose length field reads 7 takes 8 bytes in the list.
    return size <= left ? size + 1 : 0;
}

// The length field counts itself, so this points one byte past the last element.
const std::uint8_t* list_end(const std::uint8_t* list) { return list + read_u16le(list); }

std::size_t text_length(const std::uint8_t* string)
{
    // A corrupt length under the prefix size gives 0 rather than wrapping to a huge count.
    std::size_t length = read_u16le(string);
    return length >= LENGTH_PREFIX_SIZE ? length - LENGTH_PREFIX_SIZE : 0;
}
const char* text_of(const std::uint8_t* string) { return reinterpret_cast<const char*>(string + LENGTH_PREFIX_SIZE); }

// A new heap block of `size` bytes (length field included) with its length
// written; `keep1` and `keep2` are popped values still read afterwards.
std::uint8_t* new_block(RunContext* run, std::size_t size, StackEntry* keep1 = nullptr, StackEntry* keep2 = nullptr)
{
    // The 16-bit length field could not record a larger block, so it is refused as a heap overflow
    // before anything is reserved.
    if (size > 0xFFFF)
        err_signal(run->errors, ERR_FACILITY_TADS, ERR_HEAP_OVERFLOW);
    // heap_reserve may move keep1 and keep2 during compaction. A caller must read a popped string
    // or list through the StackEntry it passed here, never through a pointer it copied before this
    // call.
    std::uint8_t* block = heap_reserve(run, size, 0, keep1, keep2);
    write_u16le(block, static_cast<std::uint16_t>(size));
    return block;
}

// Pushes the block itself; nothing is copied.
void push_block(RunContext* run, std::uint8_t type, std::uint8_t* block)
{
    StackEntry e;
    e.type = type;
    e.bytes = block;
    push_raw(run, e);
}

void push_c_text(RunContext* run, const char* text) { push_text(run, text, std::strlen(text)); }

// ---------------------------------------------------------------------------
// Printing and output control
// ---------------------------------------------------------------------------

void bif_say(BuiltinContext* ctx, int arg_count)
{
    // The value printed is the first argument, on top of the stack.
    builtin_check_count(ctx, arg_count, 1, 2);
    RunContext* run = run_of(ctx);
    // A second argument stays on the stack unread.
    StackEntry value = pop_value(run);
    switch (value.type) {
    case TYPE_NUMBER: {
        char digits[16];
        // A 32-bit number needs at most 11 characters plus the NUL, so 16 bytes always suffice.
        int n = std::snprintf(digits, sizeof digits, "%ld", static_cast<long>(value.number));
        interp_print(run, reinterpret_cast<const std::uint8_t*>(digits), static_cast<std::size_t>(n));
        break;
    }
    case TYPE_STRING:
        // The string's bytes are printed as stored; nil prints nothing and is not an error.
        interp_print(run, value.bytes + LENGTH_PREFIX_SIZE, text_length(value.bytes));
        break;
    case TYPE_NIL:
        break;
    default:
        builtin_type_error(ctx, "say");
    }
}

void bif_caps(BuiltinContext* ctx, int arg_count)
{
    builtin_check_count(ctx, arg_count, 0, 0);
    out_caps();
}

void bif_nocaps(BuiltinContext* ctx, int arg_count)
{
    builtin_check_count(ctx, arg_count, 0, 0);
    out_nocaps();
}

// With true, hiding starts and the previous state is answered as a number: 0 when not hiding, 1
// when hiding with nothing printed, 2 when hiding with output. With nil or 0, hiding stops and
// out_show's answer is returned. With 1, the answer is whether anything was printed and the state
// does not change.
void bif_outhide(BuiltinContext* ctx, int arg_count)
{
    builtin_check_count(ctx, arg_count, 1, 1);
    RunContext* run = run_of(ctx);
    StackEntry mode = pop_value(run);
    bool hidden = false;
    bool printed = false;
    out_hidden_status(&hidden, &printed);
    if (mode.type == TYPE_TRUE) {
        push_number(run, !hidden ? 0 : (printed ? 2 : 1));
        out_hide();
        return;
    }
    if (mode.type == TYPE_NIL) {
        push_logical(run, out_show());
        return;
    }
    // Types other than true, nil and number are refused as needing a number.
    if (mode.type != TYPE_NUMBER)
        builtin_error(ctx, ERR_NUMBER_REQUIRED);
    switch (mode.number) {
    case 0: push_logical(run, out_show()); break;
    case 1: push_logical(run, printed); break;
    case 2:
        // The outer hiding level learns that its inner level had output.
        push_logical(run, printed);
        out_mark_printed();
        break;
    default: builtin_value_error(ctx, "outhide");
    }
}

// ---------------------------------------------------------------------------
// Lists and strings
// ---------------------------------------------------------------------------

void bif_car(BuiltinContext* ctx, int arg_count)
{
    builtin_check_count(ctx, arg_count, 1, 1);
    RunContext* run = run_of(ctx);
    StackEntry list = pop_value(run);
    if (list.type != TYPE_LIST)
        builtin_type_error(ctx, "car");
    // A length field that covers only itself means an empty list, whose first element is nil.
    if (read_u16le(list.bytes) <= LENGTH_PREFIX_SIZE)
        push_nil(run);
    else
        push_list_element(run, list.bytes, 1);
}

// Builds a new list from every element after the first. Example: a list whose length field is 12
// and whose first element takes 3 bytes gives a 9-byte block holding the other 7 bytes.
void bif_cdr(BuiltinContext* ctx, int arg_count)
{
    builtin_check_count(ctx, arg_count, 1, 1);
    RunContext* run = run_of(ctx);
    StackEntry list = pop_value(run);
    if (list.type != TYPE_LIST)
        builtin_type_error(ctx, "cdr");
    std::size_t length = read_u16le(list.bytes);
    if (length <= LENGTH_PREFIX_SIZE) {
        push_nil(run);
        return;
    }
    std::size_t first = element_size(list.bytes + LENGTH_PREFIX_SIZE, list_end(list.bytes));
    if (first == 0)
        first = length - LENGTH_PREFIX_SIZE;  // a corrupt first element takes the rest with it
    std::size_t size = length - first;
    // list is passed along because the copy below still reads list.bytes after the reservation may
    // have moved it.
    std::uint8_t* block = new_block(run, size, &list);
    std::memcpy(block + LENGTH_PREFIX_SIZE, list.bytes + LENGTH_PREFIX_SIZE + first, size - LENGTH_PREFIX_SIZE);
    push_block(run, TYPE_LIST, block);
}

// The count stops at the first corrupt element, so only the elements before it are counted.
std::int32_t list_count(const std::uint8_t* list)
{
    std::int32_t count = 0;
    const std::uint8_t* end = list_end(list);
    for (const std::uint8_t* p = list + LENGTH_PREFIX_SIZE; p < end; ++count) {
        std::size_t size = element_size(p, end);
        if (size == 0)
            break;
        p += size;
    }
    return count;
}

// The length of a list; a heap list counted last or the one before is not
// walked again (a loop's test), nor is a new heap list with the same bytes as
// the one counted last while that still stands (a list property read afresh,
// hence copied afresh, at every turn of a loop); see RunContext::heap_epoch.
std::int32_t remembered_list_count(RunContext* run, const std::uint8_t* list)
{
    // Lists outside the heap, such as constants in the game file, are walked afresh on every call
    // and never cached.
    if (list < run->heap_base || list >= run->heap_top)
        return list_count(list);
    RunContext::CountedList* counted = run->counted;
    // A cached address counts only when it was recorded in the current heap_epoch.
    if (list == counted[0].list && counted[0].epoch == run->heap_epoch)
        return counted[0].length;
    if (list == counted[1].list && counted[1].epoch == run->heap_epoch) {
        // A hit in the second slot moves to the front, so a loop that alternates between two lists
        // keeps both cached.
        std::swap(counted[0], counted[1]);
        return counted[0].length;
    }
    const std::uint8_t* last = counted[0].list;
    std::size_t size = read_u16le(list);
    // The whole encoding is compared, length field included. The compare is bounded by a size both
    // lists share, so it never reads past either list.
    bool same = counted[0].epoch == run->heap_epoch && last && read_u16le(last) == size &&
                std::memcmp(last, list, size) == 0;
    std::int32_t length = same ? counted[0].length : list_count(list);
    // The new entry takes slot 0, the old slot 0 moves to slot 1, and the old slot 1 is dropped.
    counted[1] = counted[0];
    counted[0] = RunContext::CountedList{list, run->heap_epoch, length};
    return length;
}

// A string's length is its stored byte count, so a backslash escape counts as two. A list's length
// is its number of elements.
void bif_length(BuiltinContext* ctx, int arg_count)
{
    builtin_check_count(ctx, arg_count, 1, 1);
    RunContext* run = run_of(ctx);
    StackEntry value = pop_value(run);
    if (value.type == TYPE_STRING)
        push_number(run, static_cast<std::int32_t>(text_length(value.bytes)));
    else if (value.type == TYPE_LIST)
        push_number(run, remembered_list_count(run, value.bytes));
    else
        builtin_type_error(ctx, "length");
}

void bif_find(BuiltinContext* ctx, int arg_count)
{
    builtin_check_count(ctx, arg_count, 2, 2);
    RunContext* run = run_of(ctx);
    StackEntry haystack = pop_value(run);
    // The needle is popped only after the haystack is known to be a string. The answer is the
    // 1-based byte position of the first match. An empty needle answers 1, and a needle longer
    // than the haystack answers nil.
    if (haystack.type == TYPE_STRING) {
        const std::uint8_t* needle = pop_string(run);
        std::size_t hl = text_length(haystack.bytes), nl = text_length(needle);
        const char* h = text_of(haystack.bytes);
        const char* n = text_of(needle);
        // Testing nl <= hl first keeps hl - nl from wrapping around.
        for (std::size_t i = 0; nl <= hl && i <= hl - nl; ++i) {
            if (std::memcmp(h + i, n, nl) == 0) {
                push_number(run, static_cast<std::int32_t>(i + 1));
                return;
            }
        }
        push_nil(run);
        return;
    }
    if (haystack.type != TYPE_LIST)
        builtin_type_error(ctx, "find");
    StackEntry value = pop_value(run);
    // find_list_element gives the matching element's address; the loop below turns that address
    // into a 1-based position by walking the elements in front of it.
    const std::uint8_t* found = find_list_element(haystack.bytes, value);
    if (!found) {
        push_nil(run);
        return;
    }
    std::int32_t index = 1;
    const std::uint8_t* end = list_end(haystack.bytes);
    for (const std::uint8_t* p = haystack.bytes + LENGTH_PREFIX_SIZE; p < found; ++index) {
        std::size_t size = element_size(p, end);
        if (size == 0)
            break;
        p += size;
    }
    push_number(run, index);
}

// start is 1-based and length is clipped at the end of the string. A start past the end gives an
// empty string rather than an error. Example: "hello" with start 4 and length 10 gives from 3 and
// count min(10, 2) = 2, so the result is "lo".
void bif_substr(BuiltinContext* ctx, int arg_count)
{
    builtin_check_count(ctx, arg_count, 3, 3);
    RunContext* run = run_of(ctx);
    StackEntry string = pop_typed(run, TYPE_STRING);
    std::int32_t start = pop_number(run);
    if (start <= 0)
        builtin_value_error(ctx, "substr");
    std::int32_t length = pop_number(run);
    if (length < 0)
        builtin_value_error(ctx, "substr");
    std::size_t total = text_length(string.bytes);
    std::size_t from = static_cast<std::size_t>(start) - 1;
    std::size_t count = 0;
    if (from < total)
        count = std::min(static_cast<std::size_t>(length), total - from);
    std::uint8_t* block = new_block(run, count + LENGTH_PREFIX_SIZE, &string);
    if (count)
        std::memcpy(block + LENGTH_PREFIX_SIZE, string.bytes + LENGTH_PREFIX_SIZE + from, count);
    push_block(run, TYPE_STRING, block);
}

void bif_cvtstr(BuiltinContext* ctx, int arg_count)
{
    builtin_check_count(ctx, arg_count, 1, 1);
    RunContext* run = run_of(ctx);
    switch (top_type(run)) {
    case TYPE_STRING:
        // The string is left on the stack unpopped, and it serves as the result.
        return;  // already the answer
    case TYPE_NUMBER: {
        char digits[16];
        std::snprintf(digits, sizeof digits, "%ld", static_cast<long>(pop_number(run)));
        push_c_text(run, digits);
        return;
    }
    case TYPE_NIL:
        pop_discard(run);
        push_c_text(run, "nil");
        return;
    case TYPE_TRUE:
        pop_discard(run);
        push_c_text(run, "true");
        return;
    default:
        builtin_type_error(ctx, "cvtstr");
    }
}

// White space as the C locale counts it; bytes from 0x80 up never are.
bool is_blank(std::uint8_t c) { return c < 0x80 && std::isspace(c); }

// Only the exact texts "nil" and "true" give those values. Otherwise the function skips leading
// blanks, takes an optional minus sign possibly followed by blanks, then reads digits up to the
// first byte that is not a digit. Example: " - 42x" gives -42, and a text with no digits gives 0.
void bif_cvtnum(BuiltinContext* ctx, int arg_count)
{
    builtin_check_count(ctx, arg_count, 1, 1);
    RunContext* run = run_of(ctx);
    const std::uint8_t* string = pop_string(run);
    std::size_t length = text_length(string);
    const auto* p = reinterpret_cast<const std::uint8_t*>(text_of(string));
    if (length == 3 && std::memcmp(p, "nil", 3) == 0) {
        push_nil(run);
        return;
    }
    if (length == 4 && std::memcmp(p, "true", 4) == 0) {
        push_true(run);
        return;
    }
    const std::uint8_t* end = p + length;
    while (p < end && is_blank(*p))
        ++p;
    bool negative = false;
    if (p < end && *p == '-') {
        negative = true;
        for (++p; p < end && is_blank(*p); ++p) {
        }
    }
    // No overflow check: the sum wraps like the game's own arithmetic.
    std::uint32_t value = 0;
    for (; p < end && *p >= '0' && *p <= '9'; ++p)
        value = value * 10u + static_cast<std::uint32_t>(*p - '0');
    // The negation is done on the unsigned value, so wrapping stays defined.
    if (negative)
        value = 0u - value;
    push_number(run, static_cast<std::int32_t>(value));
}

// upper and lower: our own cp1251 case pairs; an escape (a backslash and the
// byte after it) is copied unchanged so that "\n" stays a line break.
void convert_case(BuiltinContext* ctx, int arg_count, const char* name, std::uint8_t (*convert)(std::uint8_t))
{
    // The copy has exactly the original's length, because each byte maps to one byte.
    builtin_check_count(ctx, arg_count, 1, 1);
    RunContext* run = run_of(ctx);
    StackEntry string = pop_value(run);
    if (string.type != TYPE_STRING)
        builtin_type_error(ctx, name);
    std::size_t length = text_length(string.bytes);
    std::uint8_t* block = new_block(run, length + LENGTH_PREFIX_SIZE, &string);
    const std::uint8_t* in = string.bytes + LENGTH_PREFIX_SIZE;
    std::uint8_t* out = block + LENGTH_PREFIX_SIZE;
    for (std::size_t i = 0; i < length; ++i) {
        // A backslash in the last position has no byte after it; it goes through convert like any
        // other byte.
        if (in[i] == '\\' && i + 1 < length) {
            out[i] = in[i];
            ++i;
            out[i] = in[i];
        } else {
            out[i] = convert(in[i]);
        }
    }
    push_block(run, TYPE_STRING, block);
}

void bif_upper(BuiltinContext* ctx, int arg_count) { convert_case(ctx, arg_count, "upper", cp1251_upper); }
void bif_lower(BuiltinContext* ctx, int arg_count) { convert_case(ctx, arg_count, "lower", cp1251_lower); }

void bif_datatype(BuiltinContext* ctx, int arg_count)
{
    builtin_check_count(ctx, arg_count, 1, 1);
    RunContext* run = run_of(ctx);
    // The result is the value's own type code, as stored in its type field.
    push_number(run, pop_value(run).type);
}

// Compares the raw encoding, type byte included, so an element matches only one of the same type
// and value. A corrupt element ends the search with false.
bool element_in_list(const std::uint8_t* element, std::size_t size, const std::uint8_t* list)
{
    const std::uint8_t* end = list_end(list);
    for (const std::uint8_t* p = list + LENGTH_PREFIX_SIZE; p < end;) {
        std::size_t s = element_size(p, end);
        if (s == 0)
            return false;
        if (s == size && std::memcmp(p, element, size) == 0)
            return true;
        p += s;
    }
    return false;
}

// Keeps, in their order, the elements of the shorter list by byte length that also occur in the
// longer list. On a tie, the first argument counts as shorter. Duplicates in the shorter list are
// kept each time they occur.
void bif_intersect(BuiltinContext* ctx, int arg_count)
{
    builtin_check_count(ctx, arg_count, 2, 2);
    RunContext* run = run_of(ctx);
    StackEntry first = pop_typed(run, TYPE_LIST);
    StackEntry second = pop_typed(run, TYPE_LIST);
    bool first_shorter = read_u16le(first.bytes) <= read_u16le(second.bytes);
    // Two passes: the heap walks blocks by their length field, so the block
    // must have exactly the result's size.
    auto walk = [&](std::uint8_t* out) {
        // These are chosen inside the lambda so that the second pass reads the addresses new_block
        // may have moved first and second to.
        const std::uint8_t* shorter = first_shorter ? first.bytes : second.bytes;
        const std::uint8_t* longer = first_shorter ? second.bytes : first.bytes;
        std::size_t size = LENGTH_PREFIX_SIZE;
        const std::uint8_t* end = list_end(shorter);
        for (const std::uint8_t* p = shorter + LENGTH_PREFIX_SIZE; p < end;) {
            std::size_t s = element_size(p, end);
            if (s == 0)
                break;
            if (element_in_list(p, s, longer)) {
                if (out)
                    std::memcpy(out + size, p, s);
                size += s;
            }
            p += s;
        }
        return size;
    };
    // The first pass, with no output, only measures; the second pass fills the block it sized.
    std::size_t size = walk(nullptr);
    std::uint8_t* block = new_block(run, size, &first, &second);
    walk(block);
    push_block(run, TYPE_LIST, block);
}

// ---------------------------------------------------------------------------
// Random numbers
// ---------------------------------------------------------------------------

void bif_randomize(BuiltinContext* ctx, int arg_count)
{
    builtin_check_count(ctx, arg_count, 0, 0);
    // Once randomize has been called, every later rand uses the time-seeded generator;
    // builtins_init is what resets this.
    ctx->random_seed = static_cast<std::uint32_t>(std::time(nullptr));
    ctx->randomized = true;
}

void bif_rand(BuiltinContext* ctx, int arg_count)
{
    builtin_check_count(ctx, arg_count, 1, 1);
    RunContext* run = run_of(ctx);
    StackEntry value = pop_value(run);
    if (value.type != TYPE_NUMBER)
        builtin_type_error(ctx, "rand");
    auto n = static_cast<std::uint32_t>(value.number);
    if (n == 0) {
        push_number(run, 0);
        return;
    }
    if (!ctx->randomized) {
        // The same sequence in every unrandomised run, from seed 0.
        ctx->random_seed = (ctx->random_seed * 1033u + 5u) & 0x3FFFu;
    } else {
        // Park and Miller's minimal standard generator, by Schrage's method
        // so that no product leaves 32 bits.
        auto seed = static_cast<std::int32_t>(ctx->random_seed);
        // 127773 is 2147483647 / 16807 and 2836 is 2147483647 % 16807, so t is 16807 * seed mod
        // 2147483647 computed without a 64-bit product.
        std::int32_t hi = seed / 127773;
        std::int32_t lo = seed % 127773;
        std::int32_t t = 16807 * lo - 2836 * hi;
        if (t <= 0)
            t += 2147483647;
        ctx->random_seed = static_cast<std::uint32_t>(t);
    }
    // The answer is always between 1 and n.
    push_number(run, static_cast<std::int32_t>(ctx->random_seed % n + 1));
}

// ---------------------------------------------------------------------------
// Objects and properties
// ---------------------------------------------------------------------------

void bif_getarg(BuiltinContext* ctx, int arg_count)
{
    builtin_check_count(ctx, arg_count, 1, 1);
    RunContext* run = run_of(ctx);
    StackEntry value = pop_value(run);
    if (value.type != TYPE_NUMBER)
        builtin_type_error(ctx, "getarg");
    // Beyond the caller's arguments lies its caller's data: refused.
    if (value.number <= 0 || value.number > run->arg_count)
        builtin_value_error(ctx, "getarg");
    // The caller's arguments lie below its frame link, the first nearest.
    push_raw(run, run->frame_base[-1 - value.number]);
}

// Whether `cls` is a superclass of `object` at any depth, through the
// parser's inheritance records. The records come from the game file, so a
// cycle must not loop: the walk visits a bounded number of records.
bool inherits(VocabularyContext* voc, std::uint16_t object, std::uint16_t cls, int* budget)
{
    // Searches depth first. One budget is shared by the whole recursion, so at most
    // INHERITANCE_WALK_BUDGET superclass links are followed in total; running out answers false.
    // An object with no record has no superclasses, and an object is never counted as its own
    // class.
    InheritanceRecord* r = voc_inheritance(voc, object);
    if (!r)
        return false;
    const std::uint16_t* supers = inh_superclasses(r);
    for (std::size_t i = 0; i < r->superclass_count; ++i) {
        if (--*budget < 0)
            return false;
        if (supers[i] == cls || inherits(voc, supers[i], cls, budget))
            return true;
    }
    return false;
}

constexpr int INHERITANCE_WALK_BUDGET = 10000;

// Each query gets a fresh budget.
bool is_class_of(VocabularyContext* voc, std::uint16_t object, std::uint16_t cls)
{
    int budget = INHERITANCE_WALK_BUDGET;
    return inherits(voc, object, cls, &budget);
}

void bif_isclass(BuiltinContext* ctx, int arg_count)
{
    builtin_check_count(ctx, arg_count, 2, 2);
    RunContext* run = run_of(ctx);
    // A nil first argument answers nil after both arguments are dropped.
    if (top_type(run) == TYPE_NIL) {
        pop_discard(run);
        pop_discard(run);
        push_nil(run);
        return;
    }
    std::uint16_t object = pop_object(run);
    std::uint16_t cls = pop_object(run);
    push_logical(run, is_class_of(voc_of(ctx), object, cls));
}

void bif_firstsc(BuiltinContext* ctx, int arg_count)
{
    builtin_check_count(ctx, arg_count, 1, 1);
    RunContext* run = run_of(ctx);
    std::uint16_t object = pop_object(run);
    push_object(run, first_superclass(run->cache, object));
}

// The first object numbered `from` or higher that is not a class and, with
// a class given, belongs to it.
void push_next_object(BuiltinContext* ctx, std::uint32_t from, std::uint16_t cls)
{
    VocabularyContext* voc = voc_of(ctx);
    constexpr std::uint32_t LAST_OBJECT = 32767;
    for (std::uint32_t n = from; n <= LAST_OBJECT; ++n) {
        // n jumps to the object returned, so that after ++n the next turn of the loop resumes just
        // past it.
        std::uint16_t object = voc_next_inheritance(voc, n);
        if (object == OBJ_NONE || object > LAST_OBJECT)
            break;
        n = object;
        InheritanceRecord* r = voc_inheritance(voc, object);
        // Classes and objects without a record are skipped, so only instances are returned.
        if (!r || (r->flags & INHFLAG_CLASS))
            continue;
        if (cls != OBJ_NONE && !is_class_of(voc, object, cls))
            continue;
        push_object(run_of(ctx), object);
        return;
    }
    push_nil(run_of(ctx));
}

void bif_firstobj(BuiltinContext* ctx, int arg_count)
{
    builtin_check_count(ctx, arg_count, 0, 1);
    std::uint16_t cls = arg_count == 1 ? pop_object(run_of(ctx)) : OBJ_NONE;
    push_next_object(ctx, 0, cls);
}

void bif_nextobj(BuiltinContext* ctx, int arg_count)
{
    builtin_check_count(ctx, arg_count, 1, 2);
    RunContext* run = run_of(ctx);
    std::uint16_t object = pop_object(run);
    std::uint16_t cls = arg_count == 2 ? pop_object(run) : OBJ_NONE;
    // The search starts just after the given object; the class argument, when present, filters the
    // same way as in firstobj.
    push_next_object(ctx, static_cast<std::uint32_t>(object) + 1, cls);
}

void bif_defined(BuiltinContext* ctx, int arg_count)
{
    RunContext* run = run_of(ctx);
    std::uint16_t object = pop_object(run);
    std::uint16_t property = pop_property(run);
    if (arg_count != 2 && arg_count != 3)
        builtin_error(ctx, ERR_BUILTIN_ARG_COUNT);
    std::int32_t which = arg_count == 3 ? pop_number(run) : 1;
    std::uint16_t definer = OBJ_NONE;
    bool found = lookup_property(run->cache, object, property, &definer, false, nullptr) != 0;
    // 1 asks whether the property is defined at all, 2 whether the object itself defines it, 3
    // whether it is only inherited, and 4 asks for the defining object, with OBJ_NONE pushed when
    // the property is not defined.
    switch (which) {
    case 1: push_logical(run, found); break;
    case 2: push_logical(run, found && definer == object); break;
    case 3: push_logical(run, found && definer != object); break;
    case 4: push_object(run, found ? definer : OBJ_NONE); break;
    default: builtin_value_error(ctx, "defined");
    }
}

void bif_proptype(BuiltinContext* ctx, int arg_count)
{
    builtin_check_count(ctx, arg_count, 2, 2);
    RunContext* run = run_of(ctx);
    std::uint16_t object = pop_object(run);
    std::uint16_t property = pop_property(run);
    std::uint8_t type = TYPE_NIL;
    if (lookup_property(run->cache, object, property, nullptr, false, &type) == 0)
        type = TYPE_NIL;
    // A list computed on demand is a list to the game.
    if (type == TYPE_DEMAND)
        type = TYPE_LIST;
    push_number(run, type);
}

// ---------------------------------------------------------------------------
// Fuses, daemons and notifiers
// ---------------------------------------------------------------------------

// The argument of a fuse or daemon lives in a 32-bit slot: no text or list.
StackEntry pop_schedule_argument(BuiltinContext* ctx)
{
    StackEntry argument = pop_value(run_of(ctx));
    if (is_heap_type(argument.type))
        builtin_error(ctx, ERR_SCHEDULE_ARGUMENT);
    return argument;
}

// The arguments come in the order function, turns, then the value passed to the function.
void bif_setfuse(BuiltinContext* ctx, int arg_count)
{
    builtin_check_count(ctx, arg_count, 3, 3);
    RunContext* run = run_of(ctx);
    std::uint16_t function = pop_function(run);
    std::int32_t turns = pop_number(run);
    StackEntry argument = pop_schedule_argument(ctx);
    sched_set(voc_of(ctx), SCHED_FUSES, function, 0, static_cast<std::uint32_t>(turns), &argument,
              ERR_TOO_MANY_FUSES);
}

void bif_setdaemon(BuiltinContext* ctx, int arg_count)
{
    builtin_check_count(ctx, arg_count, 2, 2);
    std::uint16_t function = pop_function(run_of(ctx));
    StackEntry argument = pop_schedule_argument(ctx);
    sched_set(voc_of(ctx), SCHED_DAEMONS, function, 0, 0, &argument, ERR_TOO_MANY_DAEMONS);
}

void bif_notify(BuiltinContext* ctx, int arg_count)
{
    builtin_check_count(ctx, arg_count, 3, 3);
    RunContext* run = run_of(ctx);
    std::uint16_t object = pop_object(run);
    std::uint16_t property = pop_property(run);
    auto turns = static_cast<std::uint32_t>(pop_number(run));
    // A turn count of 0 registers the notifier for every turn; any other count is the delay in
    // turns.
    sched_set(voc_of(ctx), SCHED_NOTIFIERS, object, property, turns == 0 ? SCHED_EVERY_TURN : turns, nullptr,
              ERR_TOO_MANY_NOTIFIERS);
}

void bif_unnotify(BuiltinContext* ctx, int arg_count)
{
    builtin_check_count(ctx, arg_count, 2, 2);
    RunContext* run = run_of(ctx);
    std::uint16_t object = pop_object(run);
    std::uint16_t property = pop_property(run);
    sched_remove(voc_of(ctx), SCHED_NOTIFIERS, object, property, nullptr);
}

// Removes the entry whose function and argument both match; remfuse and remdaemon differ only in
// the table they search.
void remove_timed(BuiltinContext* ctx, int arg_count, ScheduleTable table)
{
    builtin_check_count(ctx, arg_count, 2, 2);
    RunContext* run = run_of(ctx);
    std::uint16_t function = pop_function(run);
    StackEntry argument = pop_value(run);
    sched_remove(voc_of(ctx), table, function, 0, &argument);
}

void bif_remfuse(BuiltinContext* ctx, int arg_count) { remove_timed(ctx, arg_count, SCHED_FUSES); }
void bif_remdaemon(BuiltinContext* ctx, int arg_count) { remove_timed(ctx, arg_count, SCHED_DAEMONS); }

void bif_getfuse(BuiltinContext* ctx, int arg_count)
{
    builtin_check_count(ctx, arg_count, 2, 2);
    RunContext* run = run_of(ctx);
    std::uint32_t turns = 0;
    bool found;
    // The type of the first argument chooses the form: a function asks about a fuse with that
    // argument, and anything else is read as an object and property naming a notifier. The answer
    // is the turns left, or nil when no entry is found.
    if (top_type(run) == TYPE_FUNCTION) {
        std::uint16_t function = pop_function(run);
        StackEntry argument = pop_value(run);
        found = sched_fuse_turns(voc_of(ctx), function, argument, &turns);
    } else {
        std::uint16_t object = pop_object(run);
        std::uint16_t property = pop_property(run);
        found = sched_notifier_turns(voc_of(ctx), object, property, &turns);
    }
    if (found)
        push_number(run, static_cast<std::int32_t>(turns));
    else
        push_nil(run);
}

void bif_runfuses(BuiltinContext* ctx, int arg_count)
{
    builtin_check_count(ctx, arg_count, 0, 0);
    bool any = sched_run_fuses(voc_of(ctx), true);
    push_logical(run_of(ctx), any);
}

void bif_rundaemons(BuiltinContext* ctx, int arg_count)
{
    builtin_check_count(ctx, arg_count, 0, 0);
    sched_run_daemons(voc_of(ctx));
}

void bif_incturn(BuiltinContext* ctx, int arg_count)
{
    builtin_check_count(ctx, arg_count, 0, 1);
    // Without an argument the count is 1; zero or a negative count is refused. incturn and
    // skipturn differ only in the flag they pass to sched_advance.
    std::int32_t turns = arg_count == 1 ? pop_number(run_of(ctx)) : 1;
    if (turns <= 0)
        builtin_value_error(ctx, "incturn");
    sched_advance(voc_of(ctx), turns, true);
}

void bif_skipturn(BuiltinContext* ctx, int arg_count)
{
    builtin_check_count(ctx, arg_count, 1, 1);
    std::int32_t turns = pop_number(run_of(ctx));
    if (turns <= 0)
        builtin_value_error(ctx, "skipturn");
    sched_advance(voc_of(ctx), turns, false);
}

// ---------------------------------------------------------------------------
// Game control
// ---------------------------------------------------------------------------

void bif_quit(BuiltinContext* ctx, int arg_count)
{
    builtin_check_count(ctx, arg_count, 0, 0);
    // Output is flushed first so that pending text appears before the quit signal unwinds the run.
    out_flush(OUT_FLUSH_NO_LINE_END);
    builtin_error(ctx, ERR_SIGNAL_QUIT);
}

// The order matters. The function is popped, undo history is dropped, the vocabulary is reverted,
// and pronouns, the schedule and the player actor are reset. Then preinit runs, then the game's
// function runs with its argument, and only then is the restart signalled. The function never
// returns normally.
void bif_restart(BuiltinContext* ctx, int arg_count)
{
    if (arg_count != 0 && arg_count != 2)
        builtin_error(ctx, ERR_BUILTIN_ARG_COUNT);
    RunContext* run = run_of(ctx);
    VocabularyContext* voc = voc_of(ctx);
    // The function's argument stays on the stack for it, below whatever the
    // pre-initialisation leaves.
    std::uint16_t function = arg_count == 2 ? pop_function(run) : OBJ_NONE;
    if (run->undo)
        undo_discard_all(run->undo);
    {
        McmReserveOpen reserve(run->cache->global);
        voc_revert(voc);
    }
    objects_changed();
    voc->it = voc->him = voc->her = OBJ_NONE;
    voc->them_count = 0;
    sched_clear(voc);
    voc->player_actor = voc->initial_player_actor;
    StackEntry* top = run->stack_top;
    if (voc->preinit != OBJ_NONE) {
        call_function(run, voc->preinit, 0);
        // Whatever preinit leaves is dropped, so the function's argument is on top again for the
        // call below.
        run->stack_top = top;
    }
    if (function != OBJ_NONE)
        call_function(run, function, 1);
    // The signal is raised even when no function was given.
    builtin_error(ctx, ERR_SIGNAL_RESTART);
}

void bif_save(BuiltinContext* ctx, int arg_count)
{
    builtin_check_count(ctx, arg_count, 1, 1);
    RunContext* run = run_of(ctx);
    char name[BUILTIN_PATH_SIZE];
    string_to_text(ctx, pop_string(run), name, sizeof name);
    builtin_add_save_extension(ctx, name, sizeof name);
    // A write the rules refuse answers true, the same as a failed save; nil means the save
    // succeeded.
    if (!builtin_may_write(ctx, name)) {
        push_logical(run, true);
        return;
    }
    // The game file's name goes into the save, so that -r alone finds it.
    push_logical(run, save_game(voc_of(ctx), name, run->game_name) != SAVE_OK);
}

void bif_restore(BuiltinContext* ctx, int arg_count)
{
    builtin_check_count(ctx, arg_count, 1, 1);
    RunContext* run = run_of(ctx);
    if (top_type(run) == TYPE_NIL) {
        // A saved game named when the host started: this host never names one.
        constexpr std::int32_t NO_STARTUP_SAVE = 6;
        push_number(run, NO_STARTUP_SAVE);
        return;
    }
    char name[BUILTIN_PATH_SIZE];
    string_to_text(ctx, pop_string(run), name, sizeof name);
    builtin_add_save_extension(ctx, name, sizeof name);
    // The result code is pushed unchanged. Undo history is dropped and the rest of the line is
    // discarded whether or not the restore succeeded.
    int result = restore_game(voc_of(ctx), name);
    if (run->undo)
        undo_discard_all(run->undo);
    objects_changed();
    // The rest of the command line was typed for the state before.
    voc_of(ctx)->parser_flags |= VOC_FLAG_DISCARD_LINE;
    push_number(run, result);
}

void bif_undo(BuiltinContext* ctx, int arg_count)
{
    builtin_check_count(ctx, arg_count, 0, 0);
    RunContext* run = run_of(ctx);
    // Without an undo store the answer is nil.
    if (!run->undo) {
        push_nil(run);
        return;
    }
    bool done = true;
    err_try(
        run->errors, [&] { undo_to_savepoint(run->undo); },
        [&](ErrorFrame& frame) {
            // Only the two errors that mean there is nothing to undo become a nil answer; any
            // other error propagates. The objects are still marked changed and the rest of the
            // line is discarded either way.
            if (frame.number != ERR_UNDO_EMPTY && frame.number != ERR_UNDO_NO_SAVEPOINT)
                err_rethrow(run->errors, &frame);
            done = false;
        });
    objects_changed();
    // The rest of the command line was typed for the state before.
    voc_of(ctx)->parser_flags |= VOC_FLAG_DISCARD_LINE;
    push_logical(run, done);
}

void bif_logging(BuiltinContext* ctx, int arg_count)
{
    builtin_check_count(ctx, arg_count, 1, 1);
    RunContext* run = run_of(ctx);
    if (top_type(run) == TYPE_NIL) {
        pop_discard(run);
        out_close_transcript();
        return;
    }
    char name[BUILTIN_PATH_SIZE];
    string_to_text(ctx, pop_string(run), name, sizeof name);
    // A name the write rules refuse is dropped silently, and no transcript is opened.
    if (builtin_may_write(ctx, name))
        out_open_transcript(name);
}

void bif_setscore(BuiltinContext* ctx, int arg_count)
{
    RunContext* run = run_of(ctx);
    if (arg_count == 1 && top_type(run) == TYPE_STRING) {
        char text[BUILTIN_SCORE_TEXT_SIZE];
        string_to_text(ctx, pop_string(run), text, sizeof text);
        return;
    }
    // The two-argument form takes the score first and then the turn count, and hands both to the
    // host.
    if (arg_count != 2)
        builtin_error(ctx, ERR_BUILTIN_ARG_COUNT);
    std::int32_t score = pop_number(run);
    std::int32_t turns = pop_number(run);
    host_show_score(score, turns);
}

void bif_setversion(BuiltinContext* ctx, int arg_count)
{
    builtin_check_count(ctx, arg_count, 1, 1);
    // The version string is checked to be a string and then ignored.
    pop_string(run_of(ctx));
}

void bif_debug_trace(BuiltinContext* ctx, int arg_count)
{
    RunContext* run = run_of(ctx);
    // Without arguments the answer is true. With two arguments, the first must be 1 and the second
    // switches parser tracing on or off.
    if (arg_count == 0) {
        push_true(run);
        return;
    }
    if (arg_count != 2)
        builtin_error(ctx, ERR_BUILTIN_ARG_COUNT);
    if (pop_number(run) != 1)
        builtin_value_error(ctx, "debugTrace");
    VocabularyContext* voc = voc_of(ctx);
    if (pop_logical(run))
        voc->parser_flags |= VOC_FLAG_TRACE;
    else
        voc->parser_flags &= static_cast<std::uint8_t>(~VOC_FLAG_TRACE);
}

void bif_setit(BuiltinContext* ctx, int arg_count)
{
    builtin_check_count(ctx, arg_count, 1, 2);
    RunContext* run = run_of(ctx);
    VocabularyContext* voc = voc_of(ctx);
    StackEntry value = pop_value(run);
    // In the two-argument form, the first argument is the object or nil and the second chooses 0
    // for it, 1 for him or 2 for her. Any other number sets none of these but still empties them.
    if (arg_count == 2) {
        if (value.type != TYPE_OBJECT && value.type != TYPE_NIL)
            builtin_type_error(ctx, "setit");
        std::int32_t which = pop_number(run);
        std::uint16_t object = value.type == TYPE_OBJECT ? value.id : OBJ_NONE;
        if (which == 0)
            voc->it = object;
        else if (which == 1)
            voc->him = object;
        else if (which == 2)
            voc->her = object;
        voc->them_count = 0;
        return;
    }
    switch (value.type) {
    case TYPE_OBJECT:
        voc->it = value.id;
        voc->them_count = 0;
        break;
    case TYPE_NIL:
        voc->it = OBJ_NONE;
        voc->them_count = 0;
        break;
    case TYPE_LIST: {
        voc->it = OBJ_NONE;
        voc->them_count = 0;
        const std::uint8_t* end = list_end(value.bytes);
        for (const std::uint8_t* p = value.bytes + LENGTH_PREFIX_SIZE; p < end;) {
            std::size_t s = element_size(p, end);
            if (s == 0)
                break;
            // Non-object elements are skipped, and objects beyond VOC_THEM_MAX are dropped.
            if (p[0] == TYPE_OBJECT && voc->them_count < VOC_THEM_MAX)
                voc->them[voc->them_count++] = read_u16le(p + 1);
            p += s;
        }
        break;
    }
    default:
        builtin_type_error(ctx, "setit");
    }
}

// ---------------------------------------------------------------------------
// Input
// ---------------------------------------------------------------------------

// Reads a line for input and yorn; end of input quits the game.
void read_line(BuiltinContext* ctx, char* buffer, std::size_t size)
{
    // The flush without a line end shows any prompt on the same line before reading. A non-zero
    // answer from the read ends the game as a quit.
    out_flush(OUT_FLUSH_NO_LINE_END);
    if (read_command_line(nullptr, buffer, size) != 0)
        builtin_error(ctx, ERR_SIGNAL_QUIT);
}

void bif_input(BuiltinContext* ctx, int arg_count)
{
    builtin_check_count(ctx, arg_count, 0, 0);
    // One byte larger than BUILTIN_LINE_SIZE, so that a line of that many bytes still has room for
    // its terminator.
    char line[BUILTIN_LINE_SIZE + 1];
    read_line(ctx, line, sizeof line);
    push_escaped_text(run_of(ctx), line, std::strlen(line));
}

void bif_yorn(BuiltinContext* ctx, int arg_count)
{
    builtin_check_count(ctx, arg_count, 0, 0);
    constexpr int STRING_YES_PATTERN = 5;
    constexpr int STRING_NO_PATTERN = 6;
    char yes[64];
    char no[64];
    // Host strings 5 and 6 can replace the patterns; the ASCII patterns are used when the host has
    // none.
    if (host_load_string(STRING_YES_PATTERN, yes, sizeof yes) != 0)
        std::strcpy(yes, "[Yy].*");
    if (host_load_string(STRING_NO_PATTERN, no, sizeof no) != 0)
        std::strcpy(no, "[Nn].*");

    bool html = out_html_mode();
    // In HTML mode the player's reply is wrapped in the input font.
    if (html)
        out_print("<font face='TADS-Input'>");
    char line[BUILTIN_LINE_SIZE + 1];
    read_line(ctx, line, sizeof line);
    if (html)
        out_print("</font>");

    const char* rest = line;
    while (is_blank(static_cast<std::uint8_t>(*rest)))
        ++rest;
    // Leading blanks are skipped but trailing ones are kept. A pattern counts only when its match
    // covers all of rest. The yes pattern is tried first, so the answer is 1, then 0, and -1 when
    // neither pattern matches.
    auto length = static_cast<int>(std::strlen(rest));
    // A context of its own: the game's last reSearch keeps its groups.
    struct TemporaryRegex {
        RegexContext re;
        explicit TemporaryRegex(ErrorContext* ec) { regex_init(&re, ec); }
        ~TemporaryRegex() { regex_free(&re); }
    } temporary(ctx->errors);
    auto matches_all = [&](const char* pattern) {
        return regex_match_at_start(&temporary.re, pattern, std::strlen(pattern), rest,
                                    static_cast<std::size_t>(length)) == length;
    };
    int answer = matches_all(yes) ? 1 : matches_all(no) ? 0 : -1;
    push_number(run_of(ctx), answer);
}

// Case-insensitive search for an ASCII word in a prompt.
bool mentions(const char* text, const char* word)
{
    // `word` must already be in lower case, because only the prompt's bytes are folded.
    std::size_t n = std::strlen(word);
    for (const char* p = text; *p; ++p) {
        std::size_t i = 0;
        while (i < n && p[i] && std::tolower(static_cast<unsigned char>(p[i])) == word[i])
            ++i;
        if (i == n)
            return true;
    }
    return false;
}

void bif_askfile(BuiltinContext* ctx, int arg_count)
{
    if (arg_count != 1 && arg_count != 3 && arg_count != 4)
        builtin_error(ctx, ERR_BUILTIN_ARG_COUNT);
    RunContext* run = run_of(ctx);
    char prompt[BUILTIN_PROMPT_SIZE];
    string_to_text(ctx, pop_string(run), prompt, sizeof prompt);
    constexpr int PROMPT_OPEN = 1;
    constexpr int PROMPT_SAVE = 2;
    constexpr int FILE_SAVED_GAME = 1;
    constexpr int FILE_LOG = 2;
    constexpr int FILE_UNKNOWN = 11;
    int prompt_type;
    int file_type;
    std::int32_t flags = 0;
    if (arg_count == 1) {
        // With only a prompt, the kind of dialog is guessed from its words. Example: "Please save
        // game" gives a save prompt with an unknown file type, and "Restore which game?" gives an
        // open prompt for a saved game.
        prompt_type = mentions(prompt, "save") || mentions(prompt, "write") ? PROMPT_SAVE : PROMPT_OPEN;
        file_type = mentions(prompt, "restore") && mentions(prompt, "game") ? FILE_SAVED_GAME : FILE_UNKNOWN;
        if (file_type == FILE_UNKNOWN && prompt_type == PROMPT_SAVE && mentions(prompt, "script"))
            file_type = FILE_LOG;
    } else {
        prompt_type = pop_number(run);
        file_type = pop_number(run);
        if (arg_count == 4)
            flags = pop_number(run);
    }
    constexpr std::size_t FILE_NAME_SIZE = 262;
    char name[FILE_NAME_SIZE] = {};
    int result = host_ask_file(prompt, name, sizeof name, prompt_type, file_type);
    if (result == 0)
        ctx->player_file = name;
    constexpr std::int32_t ASKFILE_EXTENDED_RESULT = 1;
    if (!(flags & ASKFILE_EXTENDED_RESULT)) {
        if (result == 0)
            push_escaped_text(run, name, std::strlen(name));
        else
            push_nil(run);
        return;
    }
    // [code, name]: the list takes the top entry first.
    if (result == 0)
        push_escaped_text(run, name, std::strlen(name));
    else
        push_nil(run);
    // The code is pushed after the name, so it ends up as the list's first element.
    push_number(run, result);
    build_list_from_stack(run, 2);
}

// ---------------------------------------------------------------------------
// Time
// ---------------------------------------------------------------------------

void bif_gettime(BuiltinContext* ctx, int arg_count)
{
    builtin_check_count(ctx, arg_count, 0, 1);
    RunContext* run = run_of(ctx);
    std::int32_t which = arg_count == 1 ? pop_number(run) : 1;
    // Form 1 gives nine numbers: year, month, day, weekday with Sunday as 1, 1-based day of the
    // year, hour, minute, second, and the epoch seconds cut to 32 bits.
    if (which == 1) {
        std::time_t now = std::time(nullptr);
        std::tm local{};
        localtime_r(&now, &local);
        std::int32_t values[9] = {
            local.tm_year + 1900, local.tm_mon + 1, local.tm_mday, local.tm_wday + 1, local.tm_yday + 1,
            local.tm_hour,        local.tm_min,     local.tm_sec,  static_cast<std::int32_t>(now),
        };
        voc_push_numbers(voc_of(ctx), values, 9);
        return;
    }
    if (which != 2)
        builtin_value_error(ctx, "gettime");
    long now = host_elapsed_ms();
    // The context keeps its own origin, so the first gettime(2) answers 0 even when the host clock
    // was started earlier; builtins_init resets it for each run.
    if (!ctx->clock_started) {
        ctx->clock_started = true;
        ctx->clock_start_ms = now;
    }
    push_number(run, static_cast<std::int32_t>(now - ctx->clock_start_ms));
}

// ---------------------------------------------------------------------------
// The table
// ---------------------------------------------------------------------------

// Numbers 84 to 93 are reserved: calling one does nothing.
void bif_reserved(BuiltinContext*, int) {}

struct BuiltinEntry {
    const char* name;
    BuiltinFunction function;
};

// In number order: the position is the number game files call.
// Files, the parser and the system: builtins_system.cpp and the parser's files.
const BuiltinEntry BUILTIN_LIST[] = {
    {"say", bif_say},
    {"car", bif_car},
    {"cdr", bif_cdr},
    {"length", bif_length},
    {"randomize", bif_randomize},
    {"rand", bif_rand},
    {"substr", bif_substr},
    {"cvtstr", bif_cvtstr},
    {"cvtnum", bif_cvtnum},
    {"upper", bif_upper},
    {"lower", bif_lower},
    {"caps", bif_caps},
    {"find", bif_find},
    {"getarg", bif_getarg},
    {"datatype", bif_datatype},
    {"setdaemon", bif_setdaemon},
    {"setfuse", bif_setfuse},
    {"setversion", bif_setversion},
    {"notify", bif_notify},
    {"unnotify", bif_unnotify},
    {"yorn", bif_yorn},
    {"remfuse", bif_remfuse},
    {"remdaemon", bif_remdaemon},
    {"incturn", bif_incturn},
    {"quit", bif_quit},
    {"save", bif_save},
    {"restore", bif_restore},
    {"logging", bif_logging},
    {"input", bif_input},
    {"setit", bif_setit},
    {"askfile", bif_askfile},
    {"setscore", bif_setscore},
    {"firstobj", bif_firstobj},
    {"nextobj", bif_nextobj},
    {"isclass", bif_isclass},
    {"restart", bif_restart},
    {"debugTrace", bif_debug_trace},
    {"undo", bif_undo},
    {"defined", bif_defined},
    {"proptype", bif_proptype},
    {"outhide", bif_outhide},
    {"runfuses", bif_runfuses},
    {"rundaemons", bif_rundaemons},
    {"gettime", bif_gettime},
    {"getfuse", bif_getfuse},
    {"intersect", bif_intersect},
    {"inputkey", bif_inputkey},
    {"objwords", bif_objwords},
    {"addword", bif_addword},
    {"delword", bif_delword},
    {"getwords", bif_getwords},
    {"nocaps", bif_nocaps},
    {"skipturn", bif_skipturn},
    {"clearscreen", bif_clearscreen},
    {"firstsc", bif_firstsc},
    {"verbinfo", bif_verbinfo},
    {"fopen", bif_fopen},
    {"fclose", bif_fclose},
    {"fwrite", bif_fwrite},
    {"fread", bif_fread},
    {"fseek", bif_fseek},
    {"fseekeof", bif_fseekeof},
    {"ftell", bif_ftell},
    {"outcapture", bif_outcapture},
    {"systemInfo", bif_system_info},
    {"morePrompt", bif_more_prompt},
    {"parserSetMe", bif_parser_set_me},
    {"parserGetMe", bif_parser_get_me},
    {"reSearch", bif_re_search},
    {"reGetGroup", bif_re_get_group},
    {"inputevent", bif_inputevent},
    {"timeDelay", bif_time_delay},
    {"setOutputFilter", bif_set_output_filter},
    {"execCommand", bif_exec_command},
    {"parserGetObj", bif_parser_get_obj},
    {"parseNounList", bif_parse_noun_list},
    {"parserTokenize", bif_parser_tokenize},
    {"parserGetTokTypes", bif_parser_get_tok_types},
    {"parserDictLookup", bif_parser_dict_lookup},
    {"parserResolveObjects", bif_parser_resolve_objects},
    {"parserReplaceCommand", bif_parser_replace_command},
    {"exitobj", bif_exitobj},
    {"inputdialog", bif_inputdialog},
    {"resourceExists", bif_resource_exists},
    {"__reserved_func_10", bif_reserved},
    {"__reserved_func_11", bif_reserved},
    {"__reserved_func_12", bif_reserved},
    {"__reserved_func_13", bif_reserved},
    {"__reserved_func_14", bif_reserved},
    {"__reserved_func_15", bif_reserved},
    {"__reserved_func_16", bif_reserved},
    {"__reserved_func_17", bif_reserved},
    {"__reserved_func_18", bif_reserved},
    {"__reserved_func_19", bif_reserved},
};

constexpr std::size_t BUILTIN_LIST_SIZE = sizeof BUILTIN_LIST / sizeof BUILTIN_LIST[0];
// A game file calls a built-in by its position in the list, so adding, removing or reordering an
// entry breaks that numbering.
static_assert(BUILTIN_LIST_SIZE == BUILTIN_COUNT, "the list must keep the numbers game files use");

} // namespace

// ---------------------------------------------------------------------------
// Context, registration and helpers
// ---------------------------------------------------------------------------

void builtins_init(BuiltinContext* ctx, ErrorContext* ec, RunContext* run, HostAppContext* host_app,
                   int read_level, int write_level, const char* save_extension)
{
    *ctx = BuiltinContext{};
    ctx->errors = ec;
    ctx->run = run;
    ctx->host_app = host_app;
    ctx->read_level = read_level;
    ctx->write_level = write_level;
    ctx->save_extension = save_extension;
    // The context was reset first, so the regex context is prepared on zeroed fields and all file
    // slots start free.
    regex_init(&ctx->regex, ec);
}

void builtins_free(BuiltinContext* ctx)
{
    for (BuiltinFile& f : ctx->files) {
        if (f.file)
            std::fclose(f.file);
        // Each slot is reset after closing, so a second call closes nothing twice.
        f = BuiltinFile{};
    }
    regex_free(&ctx->regex);
}

void builtins_register(BuiltinContext* ctx, BuiltinFunction* table, std::size_t slots)
{
    // A list that does not fit signals before anything is written; table slots after the list are
    // set to null.
    if (BUILTIN_LIST_SIZE > slots)
        err_signal(ctx->errors, ERR_FACILITY_TADS, ERR_BUILTIN_TABLE_FULL);
    for (std::size_t i = 0; i < slots; ++i)
        table[i] = i < BUILTIN_LIST_SIZE ? BUILTIN_LIST[i].function : nullptr;
}

const char* builtin_name(int number)
{
    // Numbers outside the list, negative ones included, give "?" rather than an index past the
    // array.
    if (number < 0 || static_cast<std::size_t>(number) >= BUILTIN_LIST_SIZE)
        return "?";
    return BUILTIN_LIST[number].name;
}

void builtin_check_count(BuiltinContext* ctx, int arg_count, int min, int max)
{
    if (arg_count < min || arg_count > max)
        builtin_error(ctx, ERR_BUILTIN_ARG_COUNT);
}

void builtin_error(BuiltinContext* ctx, int number)
{
    err_signal(ctx->errors, ERR_FACILITY_TADS, number);
}

namespace {
[[noreturn]] void named_error(BuiltinContext* ctx, int number, const char* name)
{
    // The built-in's name becomes argument 0 of the error, so the message can say which built-in
    // refused the value.
    err_set_arg_string(ctx->errors, 0, name, std::strlen(name));
    err_set_arg_count(ctx->errors, 1);
    err_signal_args(ctx->errors, number, ERR_FACILITY_TADS);
}
} // namespace

void builtin_type_error(BuiltinContext* ctx, const char* name) { named_error(ctx, ERR_BUILTIN_TYPE, name); }
void builtin_value_error(BuiltinContext* ctx, const char* name) { named_error(ctx, ERR_BUILTIN_VALUE, name); }

void builtin_discard(BuiltinContext* ctx, int count)
{
    for (int i = 0; i < count; ++i)
        pop_discard(ctx->run);
}

std::size_t string_to_text(BuiltinContext* ctx, const std::uint8_t* string, char* buffer, std::size_t size)
{
    std::size_t length = text_length(string);
    const char* in = text_of(string);
    std::size_t out = 0;
    auto put = [&](char c) {
        // Room for c and the terminator.
        if (out + 1 >= size)
            builtin_error(ctx, ERR_TEXT_TOO_LONG);
        buffer[out++] = c;
    };
    for (std::size_t i = 0; i < length; ++i) {
        char c = in[i];
        if (c != '\\' || i + 1 == length) {
            put(c);
            continue;
        }
        char next = in[++i];
        switch (next) {
        case '(':
        case ')': break;
        case 'n': put('\n'); break;
        case 't': put('\t'); break;
        default: put(next); break;
        }
    }
    // An empty text never calls put, so a size of 0 is caught here before the terminator is
    // written.
    if (size == 0)
        builtin_error(ctx, ERR_TEXT_TOO_LONG);
    buffer[out] = '\0';
    return out;
}

void builtin_add_save_extension(BuiltinContext* ctx, char* name, std::size_t size)
{
    std::size_t length = std::strlen(name);
    std::size_t component = 0;
    // component ends up just after the last '/', '\\' or ':', so only the last part of the path is
    // checked for a dot. Example: "my.dir/game" still gets an extension.
    for (std::size_t i = 0; i < length; ++i)
        if (name[i] == '/' || name[i] == '\\' || name[i] == ':')
            component = i + 1;
    if (std::strchr(name + component, '.'))
        return;
    const char* extension =
        ctx->save_extension && *ctx->save_extension ? ctx->save_extension : BUILTIN_DEFAULT_SAVE_EXTENSION;
    // A leading dot on the host's extension is dropped, so one is never doubled.
    if (*extension == '.')
        ++extension;
    // The sum counts the dot, the extension and the terminator. Example: "saves/game1" becomes
    // "saves/game1.sav", which needs 16 bytes.
    if (length + 1 + std::strlen(extension) + 1 > size)
        builtin_error(ctx, ERR_TEXT_TOO_LONG);
    name[length] = '.';
    std::strcpy(name + length + 1, extension);
}
