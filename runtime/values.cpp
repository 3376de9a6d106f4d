// Run-time values: the value heap with its compaction, and the operations on
// values that work directly on the stored encodings (see values.h).
#include "values.h"

#include <algorithm>
#include <cstring>

#include "errors.h"
#include "mem_alloc.h"

// ---- set-up ----

void values_init(RunContext* run, std::size_t entries, std::size_t heap_size)
{
    // The stack is allocated first, so if the heap allocation then fails, the handler below can
    // free it before passing the error on; the context is left untouched in that case.
    auto* stack = static_cast<StackEntry*>(mem_alloc(run->errors, entries * sizeof(StackEntry), "runtime stack"));
    std::uint8_t* heap;
    err_try(
        run->errors, [&] { heap = static_cast<std::uint8_t*>(mem_alloc(run->errors, heap_size, "runtime heap")); },
        [&](ErrorFrame& frame) {
            mem_free(stack);
            err_rethrow(run->errors, &frame);
        });
    // Every stack pointer starts at the base: the stack is empty and no call frame is open yet.
    run->stack_base = run->stack_top = run->frame_base = stack;
    run->stack_limit = stack + entries;
    run->heap_base = run->heap_top = heap;
    run->heap_end = heap + heap_size;
    ++run->heap_epoch;
}

void values_free(RunContext* run)
{
    mem_free(run->stack_base);
    mem_free(run->heap_base);
    // The pointers are cleared after freeing so that later range checks such as in_heap see an
    // empty heap instead of freed memory.
    run->stack_base = run->stack_limit = run->stack_top = run->frame_base = nullptr;
    run->heap_base = run->heap_top = run->heap_end = nullptr;
}

// ---- sizes ----

std::size_t entry_payload_size(const StackEntry& value)
{
    // Returns the bytes a value takes inside a list element after its type byte; types without a
    // payload take none.
    switch (value.type) {
    case TYPE_NUMBER:
        return 4;
    case TYPE_OBJECT:
    case TYPE_FUNCTION:
    case TYPE_PROPERTY:
        return 2;
    case TYPE_STRING:
    case TYPE_LIST:
        // A string or list's stored length counts its own 2-byte field, so "abc" gives 5.
        return read_u16le(value.bytes);
    default:
        return 0;
    }
}

namespace {

// Length of a string or list, never below its own length field: a corrupt
// length from a game file must not create a heap block the walk cannot step.
std::size_t block_length(const std::uint8_t* value)
{
    std::size_t len = read_u16le(value);
    return len < 2 ? 2 : len;
}

bool in_heap(const RunContext* run, const std::uint8_t* p)
{
    // The range stops at heap_top, so a pointer into the unused space above the top does not count
    // as live heap data.
    return p >= run->heap_base && p < run->heap_top;
}

} // namespace

// ---- errors ----

void value_error(RunContext* run, int number)
{
    err_signal(run->errors, ERR_FACILITY_TADS, number);
}

void stack_overflow(RunContext* run)
{
    value_error(run, ERR_STACK_OVERFLOW);
}

void stack_underflow(RunContext* run)
{
    value_error(run, ERR_STACK_UNDERFLOW);
}

void pop_type_error(RunContext* run, std::uint8_t wanted)
{
    // The wanted type selects the error number; any type not listed reports ERR_LOGICAL_REQUIRED.
    switch (wanted) {
    case TYPE_NUMBER:
        value_error(run, ERR_NUMBER_REQUIRED);
    case TYPE_STRING:
        value_error(run, ERR_STRING_REQUIRED);
    case TYPE_LIST:
        value_error(run, ERR_LIST_REQUIRED);
    case TYPE_OBJECT:
        value_error(run, ERR_OBJECT_REQUIRED);
    case TYPE_PROPERTY:
        value_error(run, ERR_PROPERTY_REQUIRED);
    case TYPE_FUNCTION:
        value_error(run, ERR_FUNCTION_REQUIRED);
    default:
        value_error(run, ERR_LOGICAL_REQUIRED);
    }
}

// ---- the value heap ----

namespace {

void collect(std::uint8_t*** slots, std::size_t& n, std::uint8_t** slot, const RunContext* run)
{
    // Only slots that point into the used heap are recorded; values stored elsewhere never move
    // and need no update.
    if (in_heap(run, *slot))
        slots[n++] = slot;
}

} // namespace

void compact_heap(RunContext* run, int extra_entries, StackEntry* record1, StackEntry* record2,
                  std::uint8_t** list_ref)
{
    StackEntry* first = run->stack_base;
    // extra_entries extends the scan above the top to entries a caller has just popped but still
    // uses, clipped to the stack's end.
    StackEntry* last = run->stack_top + extra_entries;
    if (last > run->stack_limit)
        last = run->stack_limit;
    // The 3 extra slots are for record1, record2 and list_ref.
    std::size_t capacity = static_cast<std::size_t>(last - first) + 3;

    // Slots of the live references, sorted by the address they hold so that
    // one walk over the blocks meets them in order.
    std::uint8_t** local[256];
    std::uint8_t*** slots = local;
    // Up to 256 slots fit in the local array; a bigger stack needs a temporary allocation, freed
    // at the end.
    bool allocated = capacity > 256;
    if (allocated)
        slots = static_cast<std::uint8_t***>(mem_alloc(run->errors, capacity * sizeof(void*), "heap compaction"));
    std::size_t n = 0;
    for (StackEntry* e = first; e < last; ++e)
        if (is_heap_type(e->type))
            collect(slots, n, &e->bytes, run);
    if (record1 && is_heap_type(record1->type))
        collect(slots, n, &record1->bytes, run);
    if (record2 && is_heap_type(record2->type))
        collect(slots, n, &record2->bytes, run);
    if (list_ref && *list_ref)
        collect(slots, n, list_ref, run);
    // Equal addresses are ordered by slot address, so a slot collected twice (for instance a
    // record that is also a stack entry) ends up next to itself and is shifted only once.
    std::sort(slots, slots + n, [](std::uint8_t** a, std::uint8_t** b) {
        return *a != *b ? *a < *b : a < b;
    });

    // dest is where the next kept bytes go; it never passes p, so blocks only move down.
    std::uint8_t* dest = run->heap_base;
    std::uint8_t* p = run->heap_base;
    std::uint8_t* top = run->heap_top;
    std::size_t r = 0;
    // Most blocks are garbage: a block that ends at or before the next
    // reference is stepped over with one compare.
    std::uint8_t* next = n ? *slots[0] : top;
    // Each heap block starts with its own u16 length, which is how the walk steps from block to
    // block.
    while (p < top) {
        std::size_t len = read_u16le(p);
        if (len < 2 || len > static_cast<std::size_t>(top - p))
            break;  // cannot happen for blocks written here; never walk past the top
        std::uint8_t* end = p + len;
        // No reference falls inside this block, so it is garbage and is dropped by not copying it.
        if (next >= end) {
            p = end;
            continue;
        }
        // Skips any references below this block's start, since they cannot move with it.
        while (r < n && *slots[r] < p)
            ++r;
        if (r < n && *slots[r] < end) {
            // References only into the middle keep just the elements they
            // point at (strings and lists, length fields of their own; two
            // elements either nest or lie apart), unless one of them does not
            // fit: the whole block is kept then.
            bool pieces = *slots[r] != p;
            // Checks each outermost referenced element; references nested inside an element are
            // skipped, because that element's copy carries them along.
            for (std::size_t i = r; pieces && i < n && *slots[i] < end;) {
                std::uint8_t* element = *slots[i];
                std::size_t size = read_u16le(element);
                // An element whose length field runs past the block's end cannot be copied alone.
                if (size < 2 || size > static_cast<std::size_t>(end - element)) {
                    pieces = false;
                    break;
                }
                while (i < n && *slots[i] < element + size)
                    ++i;
            }
            while (r < n && *slots[r] < end) {
                // When pieces are kept, each piece starts at its outermost reference and uses that
                // element's own length; otherwise the whole block is one piece.
                std::uint8_t* from = pieces ? *slots[r] : p;
                std::size_t size = pieces ? read_u16le(from) : len;
                // Every reference into a kept piece moves with it.
                std::size_t shift = static_cast<std::size_t>(from - dest);
                // Slots are sorted, so a duplicate slot always comes right after its first copy;
                // remembering only the previous one is enough.
                std::uint8_t** previous = nullptr;
                for (; r < n && *slots[r] < from + size; ++r) {
                    if (slots[r] == previous)
                        continue;  // the same slot passed twice
                    previous = slots[r];
                    *slots[r] -= shift;
                }
                // A shift of zero means the piece is already in place; memmove is used because
                // source and destination may overlap.
                if (shift)
                    std::memmove(dest, from, size);
                dest += size;
            }
        }
        next = r < n ? *slots[r] : top;
        p = end;
    }
    // Everything from dest up to the old top is now free.
    run->heap_top = dest;
    // heap_epoch is bumped on every compaction, as it is when the heap is set up or trimmed.
    ++run->heap_epoch;
    if (allocated)
        mem_free(slots);
}

std::uint8_t* heap_reserve(RunContext* run, std::size_t n, int extra_entries, StackEntry* record1,
                           StackEntry* record2, std::uint8_t** list_ref)
{
    // A compaction runs even when the free space exactly equals n; it is an error only if,
    // afterwards, less than n remains. With 10 bytes free and n = 10 it compacts, and then
    // succeeds if at least 10 bytes are free.
    if (static_cast<std::size_t>(run->heap_end - run->heap_top) <= n) {
        compact_heap(run, extra_entries, record1, record2, list_ref);
        if (static_cast<std::size_t>(run->heap_end - run->heap_top) < n)
            value_error(run, ERR_HEAP_OVERFLOW);
    }
    // The new block is always at the top, so it is the heap's last block.
    std::uint8_t* block = run->heap_top;
    run->heap_top += n;
    return block;
}

std::uint8_t* heap_reserve_string(RunContext* run, std::size_t length)
{
    // The limit keeps length plus its 2-byte field within u16: length 5 gives a 7-byte block whose
    // field reads 7.
    if (length > 0xFFFF - 2)
        value_error(run, ERR_HEAP_OVERFLOW);
    std::uint8_t* block = heap_reserve(run, length + 2);
    // The caller gets the area after the length field and fills in exactly length bytes.
    write_u16le(block, static_cast<std::uint16_t>(length + 2));
    return block + 2;
}

// ---- pushing ----

namespace {

// Copies a string or list into the heap and pushes it. A source inside the
// heap is passed along as a live reference so that a compaction keeps it.
void push_heap_copy(RunContext* run, std::uint8_t type, const std::uint8_t* source)
{
    // block_length never returns less than 2, so a damaged source still gets a block the
    // compaction walk can step over.
    std::size_t len = block_length(source);
    auto* src = const_cast<std::uint8_t*>(source);
    // src is passed by address, so if a compaction moves the source, src is updated before it is
    // copied below.
    std::uint8_t* block = heap_reserve(run, len, 0, nullptr, nullptr, in_heap(run, src) ? &src : nullptr);
    // A source whose length is below 2 is copied out as an empty value of length 2, not as its bad
    // bytes.
    if (read_u16le(src) < 2)
        write_u16le(block, 2);
    else
        std::memcpy(block, src, len);
    StackEntry e;
    e.type = type;
    e.bytes = block;
    push_raw(run, e);
}

} // namespace

void push_copy(RunContext* run, const StackEntry& value)
{
    if (is_heap_type(value.type))
        push_heap_copy(run, value.type, value.bytes);
    else
        push_raw(run, value);
}

void push_string(RunContext* run, const std::uint8_t* string)
{
    push_heap_copy(run, TYPE_STRING, string);
}

void push_stored(RunContext* run, std::uint8_t type, const std::uint8_t* payload)
{
    // Fixed-size values are pushed by value; strings and lists are copied into the heap.
    switch (type) {
    case TYPE_NUMBER:
        push_number(run, read_i32le(payload));
        break;
    case TYPE_OBJECT:
    case TYPE_FUNCTION:
    case TYPE_PROPERTY:
        push_id(run, type, read_u16le(payload));
        break;
    case TYPE_STRING:
    case TYPE_LIST:
        push_heap_copy(run, type, payload);
        break;
    default:
        push_type(run, type);
        break;
    }
}

void push_text(RunContext* run, const char* text, std::size_t length)
{
    // Same u16 cap as heap_reserve_string: the text plus its 2-byte length field must fit.
    if (length > 0xFFFF - 2)
        value_error(run, ERR_HEAP_OVERFLOW);
    auto* src = reinterpret_cast<std::uint8_t*>(const_cast<char*>(text));
    // The copy below reads src, not text, because a compaction may move text if it lies in the
    // heap.
    std::uint8_t* block = heap_reserve(run, length + 2, 0, nullptr, nullptr, in_heap(run, src) ? &src : nullptr);
    write_u16le(block, static_cast<std::uint16_t>(length + 2));
    std::memcpy(block + 2, src, length);
    StackEntry e;
    e.type = TYPE_STRING;
    e.bytes = block;
    push_raw(run, e);
}

void push_escaped_text(RunContext* run, const char* text, std::size_t length)
{
    // Each backslash, newline, return or tab takes one extra byte: "a\tb" (3 bytes) needs 4, so
    // the block is 6.
    std::size_t escaped = length;
    for (std::size_t i = 0; i < length; ++i) {
        char c = text[i];
        if (c == '\\' || c == '\n' || c == '\r' || c == '\t')
            ++escaped;
    }
    // The check uses the escaped length, since that is what is stored.
    if (escaped > 0xFFFF - 2)
        value_error(run, ERR_HEAP_OVERFLOW);
    auto* src = reinterpret_cast<std::uint8_t*>(const_cast<char*>(text));
    std::uint8_t* block = heap_reserve(run, escaped + 2, 0, nullptr, nullptr, in_heap(run, src) ? &src : nullptr);
    write_u16le(block, static_cast<std::uint16_t>(escaped + 2));
    std::uint8_t* out = block + 2;
    for (std::size_t i = 0; i < length; ++i) {
        // The bytes are read through src, which a compaction may have moved, not through text.
        std::uint8_t c = src[i];
        switch (c) {
        case '\\':
            *out++ = '\\';
            *out++ = '\\';
            break;
        case '\n':
        case '\r':
            *out++ = '\\';
            *out++ = 'n';
            break;
        case '\t':
            *out++ = '\\';
            *out++ = '\t';
            break;
        default:
            *out++ = c;
        }
    }
    StackEntry e;
    e.type = TYPE_STRING;
    e.bytes = block;
    push_raw(run, e);
}

// ---- comparing ----

namespace {

bool same_bytes(const std::uint8_t* a, const std::uint8_t* b)
{
    // The length fields are compared first, and memcmp then covers the whole block, length field
    // included.
    std::size_t len = read_u16le(a);
    return len == read_u16le(b) && std::memcmp(a, b, len) == 0;
}

// Whether the stored element at p (its type byte) equals a stack value.
bool element_equals(const std::uint8_t* p, const StackEntry& value)
{
    // p points at the element's type byte; its payload starts at p + 1.
    if (p[0] != value.type)
        return false;
    switch (value.type) {
    case TYPE_NUMBER:
        return read_i32le(p + 1) == value.number;
    case TYPE_OBJECT:
    case TYPE_FUNCTION:
    case TYPE_PROPERTY:
        return read_u16le(p + 1) == value.id;
    case TYPE_STRING:
    case TYPE_LIST:
        return same_bytes(p + 1, value.bytes);
    default:
        // Types without a payload are equal whenever their types match.
        return true;
    }
}

} // namespace

bool entries_equal(const StackEntry& a, const StackEntry& b)
{
    // Values of different types are never equal, even a number and a logical.
    if (a.type != b.type)
        return false;
    switch (a.type) {
    case TYPE_NUMBER:
        return a.number == b.number;
    case TYPE_OBJECT:
    case TYPE_FUNCTION:
    case TYPE_PROPERTY:
        return a.id == b.id;
    case TYPE_STRING:
    case TYPE_LIST:
        return same_bytes(a.bytes, b.bytes);
    default:
        return true;
    }
}

bool values_equal(RunContext* run)
{
    // The right operand is on top, so it is popped first.
    StackEntry right = pop_value(run);
    StackEntry left = pop_value(run);
    return entries_equal(left, right);
}

int compare_magnitude(RunContext* run)
{
    // The top value's type decides whether numbers or strings are compared.
    switch (top_type(run)) {
    case TYPE_NUMBER: {
        std::int32_t right = pop_number(run);
        std::int32_t left = pop_number(run);
        return left < right ? -1 : (left > right ? 1 : 0);
    }
    case TYPE_STRING: {
        const std::uint8_t* right = pop_string(run);
        const std::uint8_t* left = pop_string(run);
        // Lengths exclude the 2-byte field; block_length makes a damaged length count as empty.
        std::size_t lr = block_length(right) - 2;
        std::size_t ll = block_length(left) - 2;
        int c = std::memcmp(left + 2, right + 2, std::min(ll, lr));
        if (c != 0)
            return c < 0 ? -1 : 1;
        // With the common prefix equal, the shorter string sorts first: "ab" against "abc" gives
        // -1.
        return ll < lr ? -1 : (ll > lr ? 1 : 0);
    }
    default:
        value_error(run, ERR_INVALID_COMPARISON);
    }
}

// ---- arithmetic ----

namespace {

std::uint8_t* new_block(RunContext* run, std::size_t length, int extra_entries, StackEntry* left, StackEntry* right)
{
    // A heap block's length must fit in its u16 field.
    if (length > 0xFFFF)
        value_error(run, ERR_HEAP_OVERFLOW);
    // Both operands are passed as live records, so a compaction updates their bytes pointers.
    return heap_reserve(run, length, extra_entries, left, right, nullptr);
}

} // namespace

void add_values(RunContext* run, StackEntry* left, StackEntry* right, int extra_entries)
{
    if (left->type == TYPE_LIST) {
        std::size_t ll = block_length(left->bytes);
        if (right->type == TYPE_LIST) {
            std::size_t lr = block_length(right->bytes);
            // Concatenation keeps only one length field: lists of 7 and 5 bytes give 7 + 5 - 2 =
            // 10.
            std::uint8_t* block = new_block(run, ll + lr - 2, extra_entries, left, right);
            // Both operands may have moved during the reservation.
            std::memcpy(block + 2, left->bytes + 2, ll - 2);
            // The left body fills block + 2 up to block + ll, so the right body starts at block +
            // ll.
            std::memcpy(block + ll, right->bytes + 2, lr - 2);
            write_u16le(block, static_cast<std::uint16_t>(ll + lr - 2));
            left->bytes = block;
        } else {
            // A non-list value is appended as one element: its type byte plus its payload.
            std::size_t size = ll + 1 + entry_payload_size(*right);
            std::uint8_t* block = new_block(run, size, extra_entries, left, right);
            std::memcpy(block + 2, left->bytes + 2, ll - 2);
            write_list_element(block + ll, *right);
            write_u16le(block, static_cast<std::uint16_t>(size));
            left->bytes = block;
        }
        return;
    }
    if (left->type == TYPE_STRING && right->type == TYPE_STRING) {
        std::size_t ll = block_length(left->bytes);
        std::size_t lr = block_length(right->bytes);
        std::uint8_t* block = new_block(run, ll + lr - 2, extra_entries, left, right);
        std::memcpy(block + 2, left->bytes + 2, ll - 2);
        std::memcpy(block + ll, right->bytes + 2, lr - 2);
        write_u16le(block, static_cast<std::uint16_t>(ll + lr - 2));
        left->bytes = block;
        return;
    }
    if (left->type == TYPE_NUMBER && right->type == TYPE_NUMBER) {
        // The sum is computed in unsigned arithmetic, so overflow wraps modulo 2^32 instead of
        // being undefined behaviour.
        left->number = static_cast<std::int32_t>(static_cast<std::uint32_t>(left->number) +
                                                 static_cast<std::uint32_t>(right->number));
        return;
    }
    value_error(run, ERR_INVALID_ADD);
}

bool subtract_values(RunContext* run, StackEntry* left, StackEntry* right, int extra_entries)
{
    if (left->type == TYPE_NUMBER && right->type == TYPE_NUMBER) {
        left->number = static_cast<std::int32_t>(static_cast<std::uint32_t>(left->number) -
                                                 static_cast<std::uint32_t>(right->number));
        return true;
    }
    // A non-number left operand must be a list; a number minus a non-number also ends here.
    if (left->type != TYPE_LIST)
        value_error(run, ERR_INVALID_SUBTRACT);

    std::size_t ll = block_length(left->bytes);
    if (right->type == TYPE_LIST) {
        // Room for the worst case (nothing removed); the unused tail is given
        // back below, which is safe because the new block is the heap's last.
        std::uint8_t* block = new_block(run, ll, extra_entries, left, right);
        // The operands are read only after new_block, since the reservation may have moved them.
        const std::uint8_t* l = left->bytes;
        const std::uint8_t* lend = l + ll;
        const std::uint8_t* r = right->bytes;
        const std::uint8_t* rend = r + block_length(r);
        std::uint8_t* out = block + 2;
        for (const std::uint8_t* p = l + 2; p < lend;) {
            // A size of 0 from list_element_size stops the walk; the rest of the list is left out.
            std::size_t size = list_element_size(p, lend);
            if (size == 0)
                break;
            bool found = false;
            for (const std::uint8_t* q = r + 2; q < rend && !found;) {
                std::size_t qsize = list_element_size(q, rend);
                if (qsize == 0)
                    break;
                // Elements match by their stored bytes, so type and payload must both agree.
                found = qsize == size && std::memcmp(p, q, size) == 0;
                q += qsize;
            }
            if (!found) {
                std::memcpy(out, p, size);
                out += size;
            }
            p += size;
        }
        // Every left element equal to any right element is removed; the others keep their order.
        std::size_t len = static_cast<std::size_t>(out - block);
        write_u16le(block, static_cast<std::uint16_t>(len));
        // Moving the top down gives back the unused part of the worst-case reservation.
        run->heap_top = block + len;
        ++run->heap_epoch;
        left->bytes = block;
        return true;
    }

    // Only the first matching element is removed; with no match, the function returns false and
    // left is unchanged.
    const std::uint8_t* match = find_list_element(left->bytes, *right);
    if (!match)
        return false;
    std::size_t at = static_cast<std::size_t>(match - left->bytes);
    std::size_t size = list_element_size(match, left->bytes + ll);
    // With a 12-byte list and a 3-byte element at offset 5, the new block takes 9 bytes.
    std::uint8_t* block = new_block(run, ll - size, extra_entries, left, right);
    const std::uint8_t* l = left->bytes;
    // This copy includes the old length field, which is overwritten with the new length below.
    std::memcpy(block, l, at);
    std::memcpy(block + at, l + at + size, ll - at - size);
    write_u16le(block, static_cast<std::uint16_t>(ll - size));
    left->bytes = block;
    return true;
}

// ---- lists ----

std::size_t list_element_offset(RunContext* run, std::uint32_t n, const std::uint8_t* list)
{
    // Indexes start at 1; 0 is too low.
    if (n == 0)
        value_error(run, ERR_INDEX_TOO_LOW);
    const std::uint8_t* end = list + block_length(list);
    const std::uint8_t* p = list + 2;
    while (p < end) {
        std::size_t size = list_element_size(p, end);
        if (size == 0)
            break;
        if (--n == 0)
            return static_cast<std::size_t>(p - list);
        p += size;
    }
    value_error(run, ERR_INDEX_TOO_HIGH);
}

const std::uint8_t* find_list_element(const std::uint8_t* list, const StackEntry& value)
{
    // Returns a pointer to the first equal element's type byte, or nullptr when none matches or
    // the walk stops at a zero size.
    const std::uint8_t* end = list + block_length(list);
    for (const std::uint8_t* p = list + 2; p < end;) {
        std::size_t size = list_element_size(p, end);
        if (size == 0)
            break;
        if (element_equals(p, value))
            return p;
        p += size;
    }
    return nullptr;
}

namespace {

// write_list_element's body, inline where lists are built.
[[gnu::always_inline]] inline std::uint8_t* put_list_element(std::uint8_t* dest, const StackEntry& value)
{
    *dest++ = value.type;
    // Returns the address just past the element, so calls can be chained to write a list.
    switch (value.type) {
    case TYPE_NUMBER:
        write_i32le(dest, value.number);
        return dest + 4;
    case TYPE_OBJECT:
    case TYPE_FUNCTION:
    case TYPE_PROPERTY:
        write_u16le(dest, value.id);
        return dest + 2;
    case TYPE_STRING:
    case TYPE_LIST: {
        // A string or list element is its whole stored block, length field included.
        std::size_t len = read_u16le(value.bytes);
        std::memcpy(dest, value.bytes, len);
        return dest + len;
    }
    default:
        return dest;
    }
}

} // namespace

std::uint8_t* write_list_element(std::uint8_t* dest, const StackEntry& value)
{
    return put_list_element(dest, value);
}

void push_list_element(RunContext* run, std::uint8_t* list, std::uint32_t n)
{
    // The heap never changes a block in place, so an element of a heap list
    // can be used where it lies; a compaction keeps it.
    if (const std::uint8_t* element = heap_list_element(run, list, n)) {
        // A value without a heap payload is pushed as a plain value taken from the list.
        if (!is_heap_type(element[0])) {
            push_stored(run, element[0], element + 1);
            return;
        }
        // A string or list element is pushed as a reference to its bytes inside the list, without
        // copying.
        StackEntry e;
        e.type = element[0];
        e.bytes = const_cast<std::uint8_t*>(element + 1);
        push_raw(run, e);
        return;
    }
    // Signals an error when n is 0 or past the list's end.
    std::size_t offset = list_element_offset(run, n, list);
    std::uint8_t type = list[offset];
    if (!is_heap_type(type)) {
        push_stored(run, type, list + offset + 1);
        return;
    }
    // Outside the heap, or with a damaged length (copied out mended). The list itself is protected while the heap makes room; the element
    // is then found again in the (possibly moved) list.
    std::size_t len = block_length(list + offset + 1);
    std::uint8_t* block = heap_reserve(run, len, 0, nullptr, nullptr, in_heap(run, list) ? &list : nullptr);
    // The length is read again here, from the list as it stands after the reservation.
    if (read_u16le(list + offset + 1) < 2)
        write_u16le(block, 2);
    else
        std::memcpy(block, list + offset + 1, len);
    StackEntry e;
    e.type = type;
    e.bytes = block;
    push_raw(run, e);
}

void build_list_from_stack(RunContext* run, int count)
{
    // With room for the whole list in the heap as it is (no compaction, no
    // error on the way), it is written in one piece: the same list as the
    // element by element way below.
    if (count >= 0 && run->stack_top - run->stack_base >= count) {
        std::size_t len = 2;
        // The summing stops as soon as the length passes 0xFFFF, so a long stack is not scanned in
        // vain.
        for (int i = 1; i <= count && len <= 0xFFFF; ++i)
            len += 1 + entry_payload_size(run->stack_top[-i]);
        // The strict compare matches heap_reserve, which would compact when the free space only
        // equals len, so this path runs only where no compaction could happen.
        if (len <= 0xFFFF && static_cast<std::size_t>(run->heap_end - run->heap_top) > len) {
            std::uint8_t* list = run->heap_top;
            run->heap_top += len;
            write_u16le(list, static_cast<std::uint16_t>(len));
            std::uint8_t* out = list + 2;
            // Entries are read from the top down, so the value on top of the stack becomes the
            // list's first element.
            for (int i = 1; i <= count; ++i)
                out = put_list_element(out, run->stack_top[-i]);
            // The entries are popped only after their bytes are copied, so each heap reference
            // stays live until then.
            run->stack_top -= count;
            StackEntry e;
            e.type = TYPE_LIST;
            e.bytes = list;
            push_raw(run, e);
            return;
        }
    }
    // Starts as an empty list, two bytes holding the length 2.
    std::uint8_t* list = heap_reserve(run, 2);
    std::size_t len = 2;
    write_u16le(list, 2);
    for (int i = 0; i < count; ++i) {
        StackEntry value = pop_value(run);
        std::size_t size = 1 + entry_payload_size(value);
        // Each element must keep the list length within u16.
        if (len + size > 0xFFFF)
            value_error(run, ERR_HEAP_OVERFLOW);
        // The partial list is the heap's last block, so the space reserved
        // next to it extends it, even after a compaction moved both. The
        // popped entry stays live above the top while it is copied.
        write_u16le(list, static_cast<std::uint16_t>(len));
        // extra_entries of 1 keeps the popped entry just above the top in the compaction's scan,
        // and &list keeps the partial list's pointer current.
        heap_reserve(run, size, 1, nullptr, nullptr, &list);
        // The element is written from stack_top[0], not from value, because a compaction updates
        // only the stack slot.
        write_list_element(list + len, run->stack_top[0]);
        len += size;
    }
    write_u16le(list, static_cast<std::uint16_t>(len));
    StackEntry e;
    e.type = TYPE_LIST;
    e.bytes = list;
    push_raw(run, e);
}
