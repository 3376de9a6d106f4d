// Run-time values: the evaluation stack, the value heap and the operations on
// values (typed push and pop, equality, ordering, + and -, list indexing,
// searching and building).
//
// A stack entry is fixed-size so that push and pop are one store and one
// pointer step; those and the typed pops are inline here, their error paths
// are out of line. Strings and lists on the stack point at their 2-byte length
// field, either in the value heap or in memory that stays valid while it is
// used (a locked object, a caller's buffer).
//
// The value heap is a bump allocator without per-block frees: when a request
// finds it full, compact_heap slides every block that a live reference points
// at down to the base and drops the rest. Any request may therefore move a
// heap string or list; a caller that holds a heap pointer across a request
// passes it as one of the live references and re-reads it afterwards.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

#include "run_context.h"
#include "tads_encodings.h"

struct StackEntry {
    std::uint8_t type;
    union {
        std::int32_t number;  // TYPE_NUMBER
        std::uint16_t id;     // TYPE_OBJECT, TYPE_FUNCTION, TYPE_PROPERTY
        std::uint8_t* bytes;  // TYPE_STRING, TYPE_LIST: the length field
        StackEntry* frame;    // TYPE_FRAME_LINK: the caller's frame base
    };
};

inline bool is_heap_type(std::uint8_t type)
{
    return type == TYPE_STRING || type == TYPE_LIST;
}

// Gives the run its stack of `entries` entries and a value heap of
// `heap_size` bytes (error 1 when the system has no memory for them);
// values_free returns both.
void values_init(RunContext* run, std::size_t entries, std::size_t heap_size);
void values_free(RunContext* run);

// Size of a stored payload after its type byte (strings, lists and print
// strings count their own length field). Inline: list walks call it for
// every element.
inline std::size_t value_size(std::uint8_t type, const std::uint8_t* payload)
{
    switch (type) {
    case TYPE_NUMBER:
        return 4;
    case TYPE_OBJECT:
    case TYPE_FUNCTION:
    case TYPE_PROPERTY:
    case TYPE_SYNONYM:
    case TYPE_REDIRECT:
        return 2;
    case TYPE_STRING:
    case TYPE_LIST:
    case TYPE_PRINT_STRING:
        return static_cast<std::size_t>(payload[0] | (payload[1] << 8));
    case TYPE_TEMPLATE:
        return payload[0] * 10u + 1;
    case TYPE_TEMPLATE2:
        return payload[0] * 16u + 1;
    default:
        return 0;
    }
}
// 1 + the payload size of a list element of a type whose size is fixed; 0
// for the types that give it in their payload (strings, lists, print strings,
// templates).
constexpr std::array<std::uint8_t, 256> make_fixed_element_sizes()
{
    std::array<std::uint8_t, 256> t{};
    for (int type = 0; type < 256; ++type) {
        switch (type) {
        case TYPE_NUMBER: t[type] = 5; break;
        case TYPE_OBJECT:
        case TYPE_FUNCTION:
        case TYPE_PROPERTY:
        case TYPE_SYNONYM:
        case TYPE_REDIRECT: t[type] = 3; break;
        case TYPE_STRING:
        case TYPE_LIST:
        case TYPE_PRINT_STRING:
        case TYPE_TEMPLATE:
        case TYPE_TEMPLATE2: t[type] = 0; break;
        default: t[type] = 1; break;
        }
    }
    return t;
}
inline constexpr std::array<std::uint8_t, 256> FIXED_ELEMENT_SIZE = make_fixed_element_sizes();

// Size of a stack entry's payload once written as a list element.
std::size_t entry_payload_size(const StackEntry& value);

// ---- error paths (cold) ----
[[noreturn]] void value_error(RunContext* run, int number);
[[noreturn]] void stack_overflow(RunContext* run);
[[noreturn]] void stack_underflow(RunContext* run);
[[noreturn]] void pop_type_error(RunContext* run, std::uint8_t wanted);

// ---- pushing ----
inline void push_raw(RunContext* run, const StackEntry& value)
{
    if (run->stack_top >= run->stack_limit)
        stack_overflow(run);
    *run->stack_top++ = value;
}
inline void push_number(RunContext* run, std::int32_t n)
{
    StackEntry e;
    e.type = TYPE_NUMBER;
    e.number = n;
    push_raw(run, e);
}
inline void push_type(RunContext* run, std::uint8_t type)
{
    StackEntry e;
    e.type = type;
    e.number = 0;
    push_raw(run, e);
}
inline void push_nil(RunContext* run) { push_type(run, TYPE_NIL); }
inline void push_true(RunContext* run) { push_type(run, TYPE_TRUE); }
inline void push_logical(RunContext* run, bool value) { push_type(run, value ? TYPE_TRUE : TYPE_NIL); }
inline void push_id(RunContext* run, std::uint8_t type, std::uint16_t id)
{
    StackEntry e;
    e.type = type;
    e.id = id;
    push_raw(run, e);
}
// The convenience push for objects: "no object" becomes nil.
inline void push_object(RunContext* run, std::uint16_t object)
{
    if (object == OBJ_NONE)
        push_nil(run);
    else
        push_id(run, TYPE_OBJECT, object);
}
inline void push_property(RunContext* run, std::uint16_t property) { push_id(run, TYPE_PROPERTY, property); }
inline void push_function(RunContext* run, std::uint16_t function) { push_id(run, TYPE_FUNCTION, function); }

// Pushes a value; a string or list is first copied into the value heap.
// A source inside the heap must be reachable from the stack, or be a block or
// a list element inside one (it is then kept alive through a compaction).
void push_copy(RunContext* run, const StackEntry& value);
// Pushes a copy of a length-prefixed string.
void push_string(RunContext* run, const std::uint8_t* string);
// Pushes a value given by type and stored payload (a property's data, a list
// element): numbers and numbers of objects, functions and properties are
// read, strings and lists copied into the heap, other types pushed bare.
void push_stored(RunContext* run, std::uint8_t type, const std::uint8_t* payload);
// Pushes text as a new heap string.
void push_text(RunContext* run, const char* text, std::size_t length);
// As push_text, with backslash, newline, return and tab escaped so that the
// text prints as it was typed.
void push_escaped_text(RunContext* run, const char* text, std::size_t length);

// ---- the value heap ----
// Takes n bytes at the heap top, compacting first when the free space is not
// larger than n; 1002 when it still cannot hold them. The live references
// beyond the stack are passed along to the compaction.
std::uint8_t* heap_reserve(RunContext* run, std::size_t n, int extra_entries = 0, StackEntry* record1 = nullptr,
                           StackEntry* record2 = nullptr, std::uint8_t** list_ref = nullptr);
// Reserves a string block of length text bytes, writes its length field and
// returns the text area; the caller fills it and pushes it with push_raw.
std::uint8_t* heap_reserve_string(RunContext* run, std::size_t length);
// Slides every live block down to the heap base and drops the others. Live:
// string and list entries from the stack base to the top plus extra_entries
// (just popped, still read), the two records and the list reference. A
// reference to a block's start keeps the block; references only to elements
// inside it keep just those elements, each becoming a block of its own.
void compact_heap(RunContext* run, int extra_entries, StackEntry* record1, StackEntry* record2,
                  std::uint8_t** list_ref);

// ---- popping ----
inline StackEntry pop_value(RunContext* run)
{
    if (run->stack_top == run->stack_base)
        stack_underflow(run);
    return *--run->stack_top;
}
inline void pop_discard(RunContext* run)
{
    if (run->stack_top == run->stack_base)
        stack_underflow(run);
    --run->stack_top;
}
// Type of the top entry without popping it (1004 on an empty stack).
inline std::uint8_t top_type(RunContext* run)
{
    if (run->stack_top == run->stack_base)
        stack_underflow(run);
    return run->stack_top[-1].type;
}
// Pops an entry of the given type; another type raises that type's error.
inline StackEntry pop_typed(RunContext* run, std::uint8_t type)
{
    StackEntry e = pop_value(run);
    if (e.type != type)
        pop_type_error(run, type);
    return e;
}
inline std::int32_t pop_number(RunContext* run) { return pop_typed(run, TYPE_NUMBER).number; }
inline std::uint16_t pop_object(RunContext* run) { return pop_typed(run, TYPE_OBJECT).id; }
inline std::uint16_t pop_property(RunContext* run) { return pop_typed(run, TYPE_PROPERTY).id; }
inline std::uint16_t pop_function(RunContext* run) { return pop_typed(run, TYPE_FUNCTION).id; }
inline std::uint8_t* pop_string(RunContext* run) { return pop_typed(run, TYPE_STRING).bytes; }
inline std::uint8_t* pop_list(RunContext* run) { return pop_typed(run, TYPE_LIST).bytes; }
// True for true, false for nil; anything else raises 1005.
inline bool pop_logical(RunContext* run)
{
    StackEntry e = pop_value(run);
    if (e.type != TYPE_TRUE && e.type != TYPE_NIL)
        pop_type_error(run, TYPE_TRUE);
    return e.type == TYPE_TRUE;
}

// ---- comparing ----
bool entries_equal(const StackEntry& a, const StackEntry& b);
// Pops two values and answers whether they are equal.
bool values_equal(RunContext* run);
// Pops the right and then the left operand: negative, zero or positive as
// left is less than, equal to or greater than right (numbers or strings).
int compare_magnitude(RunContext* run);

// ---- arithmetic on values ----
// left + right into left; extra_entries counts just-popped entries the
// caller still reads.
void add_values(RunContext* run, StackEntry* left, StackEntry* right, int extra_entries);
// left - right into left; false when right named no element of the left list
// (the left list then stays as it was).
bool subtract_values(RunContext* run, StackEntry* left, StackEntry* right, int extra_entries);

// ---- lists ----
// Byte offset from the list's start of its n-th element (1-based); 1021 for
// 0, 1022 past the end (so negative indexes too).
std::size_t list_element_offset(RunContext* run, std::uint32_t n, const std::uint8_t* list);
// The first element equal to value (its type byte), or nullptr.
const std::uint8_t* find_list_element(const std::uint8_t* list, const StackEntry& value);
// Writes value as a list element (type byte and payload); returns the end.
std::uint8_t* write_list_element(std::uint8_t* dest, const StackEntry& value);
// Size of the element at p inside a list ending at end (type byte included),
// or 0 when the element claims more bytes than the list holds: a corrupt list
// from a game file then simply ends there.
inline std::size_t list_element_size(const std::uint8_t* p, const std::uint8_t* end)
{
    std::size_t left = static_cast<std::size_t>(end - p);
    if (left < 1)
        return 0;
    std::uint8_t type = p[0];
    std::size_t size = FIXED_ELEMENT_SIZE[type];
    if (size == 0) {
        // Sized by its payload: the size field must be there.
        if (left < 3)
            return 0;
        size = 1 + (is_heap_type(type) ? read_u16le(p + 1) : value_size(type, p + 1));
    }
    return size <= left ? size : 0;
}
// The n-th element (1-based) of a list in the value heap, as push_list_element
// pushes it without copying: its type byte; none when the list is not in the
// heap, n names no element, or the element is a string or list with a
// damaged length (push_list_element then takes its full way, errors included).
inline const std::uint8_t* heap_list_element(const RunContext* run, const std::uint8_t* list, std::uint32_t n)
{
    if (n == 0 || list < run->heap_base || list >= run->heap_top)
        return nullptr;
    std::size_t length = read_u16le(list);
    const std::uint8_t* end = list + (length < 2 ? 2 : length);
    for (const std::uint8_t* p = list + 2; p < end;) {
        std::size_t size = list_element_size(p, end);
        if (size == 0)
            return nullptr;
        if (--n == 0)
            return is_heap_type(p[0]) && read_u16le(p + 1) < 2 ? nullptr : p;
        p += size;
    }
    return nullptr;
}
// Pushes the n-th element of a list (1-based); the list may be a heap block
// that only this call still refers to. A string or list element of a heap
// list is not copied: the entry points at it inside the list.
void push_list_element(RunContext* run, std::uint8_t* list, std::uint32_t n);
// Pops count values into a new list, the top entry becoming the first element,
// and pushes the list.
void build_list_from_stack(RunContext* run, int count);
