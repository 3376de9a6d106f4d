// The interpreter's cold instructions: the assignment family (apart from the
// plain assignment to a variable, which the loop does itself), SWITCH,
// creating and deleting objects, and the errors that carry names.
#include <cstring>

#include "errors.h"
#include "formatter.h"
#include "interpreter_internal.h"
#include "memcache.h"
#include "objects.h"
#include "vocabulary.h"

namespace {

// Carries out the interpreter's compound assignments to locals, properties and list elements,
// SWITCH dispatch, object creation and deletion, and errors that carry names, and connects
// formatter and vocabulary callbacks. interp_assign decodes the operation, destination and result
// form from the opcode, reads the operands, and calls combine for the arithmetic. It stores the
// result through store_property or replace_element, and finish then either pushes the value or
// consumes a following DISCARD. Any step that may allocate or run game code is bracketed by
// unlock_code and reacquire_code, because the cache may then move the code block. Operands that
// are still needed stay on the stack, so a heap compaction relocates them.
void require_numbers(RunContext* run, const StackEntry* left, const StackEntry* right)
{
    if (left->type != TYPE_NUMBER || right->type != TYPE_NUMBER)
        interp_fail(run, ERR_NUMBER_REQUIRED);
}

// TRUE and NIL are the only two logical values. AND, OR and XOR on two of them act on truth values
// instead of bits.
bool is_logical(std::uint8_t type) { return type == TYPE_TRUE || type == TYPE_NIL; }

// left := left <operation> right. Returns false when a subtraction from a
// list removed nothing (the store is then skipped).
bool combine(RunContext* run, std::uint8_t operation, std::uint8_t kind, StackEntry* left, StackEntry* right)
{
    // The basic operations are decoded first. Any operation these cases do not handle falls to the
    // second switch, where `kind` chooses it.
    switch (operation) {
    case ASSIGN_OP_PLAIN:
        *left = *right;
        return true;
    case ASSIGN_OP_ADD:
        add_values(run, left, right, 0);
        return true;
    case ASSIGN_OP_SUBTRACT:
        return subtract_values(run, left, right, 0);
    case ASSIGN_OP_MULTIPLY:
        require_numbers(run, left, right);
        // The product is formed in unsigned 32-bit arithmetic, where overflow wraps, and is then
        // cast back. So 65536 * 65536 gives 0 instead of an overflow.
        left->number = static_cast<std::int32_t>(static_cast<std::uint32_t>(left->number) *
                                                 static_cast<std::uint32_t>(right->number));
        return true;
    case ASSIGN_OP_DIVIDE:
        require_numbers(run, left, right);
        // A zero divisor is reported before interp_divide is reached.
        if (right->number == 0)
            interp_fail(run, ERR_DIVIDE_BY_ZERO);
        left->number = interp_divide(left->number, right->number);
        return true;
    case ASSIGN_OP_INCREMENT:
    case ASSIGN_OP_DECREMENT:
        if (left->type != TYPE_NUMBER)
            interp_fail(run, ERR_NUMBER_REQUIRED);
        left->number = static_cast<std::int32_t>(static_cast<std::uint32_t>(left->number) +
                                                 (operation == ASSIGN_OP_INCREMENT ? 1u : 0xFFFFFFFFu));
        return true;
    default:
        break;
    }
    // Only operations not handled above reach this switch. interp_assign has already checked that
    // `kind` lies between ASSIGN_EXT_MODULO and ASSIGN_EXT_SHIFT_RIGHT.
    switch (kind) {
    case ASSIGN_EXT_MODULO:
        require_numbers(run, left, right);
        if (right->number == 0)
            interp_fail(run, ERR_DIVIDE_BY_ZERO);
        left->number = interp_remainder(left->number, right->number);
        return true;
    case ASSIGN_EXT_AND:
    case ASSIGN_EXT_OR:
    case ASSIGN_EXT_XOR:
        // Both sides must be logical for the boolean form. A mix such as TRUE AND 3 falls through
        // to require_numbers and fails.
        if (is_logical(left->type) && is_logical(right->type)) {
            bool a = left->type == TYPE_TRUE;
            bool b = right->type == TYPE_TRUE;
            // XOR is inequality of the two truth values: TRUE XOR NIL gives TRUE, and TRUE XOR
            // TRUE gives NIL.
            bool r = kind == ASSIGN_EXT_AND ? (a && b) : kind == ASSIGN_EXT_OR ? (a || b) : (a != b);
            left->type = r ? TYPE_TRUE : TYPE_NIL;
            return true;
        }
        require_numbers(run, left, right);
        if (kind == ASSIGN_EXT_AND)
            left->number &= right->number;
        else if (kind == ASSIGN_EXT_OR)
            left->number |= right->number;
        else
            left->number ^= right->number;
        return true;
    // Every remaining kind is treated as a shift. It shifts left only for ASSIGN_EXT_SHIFT_LEFT.
    default:  // the shifts
        require_numbers(run, left, right);
        left->number = interp_shift(left->number, right->number, kind == ASSIGN_EXT_SHIFT_LEFT);
        return true;
    }
}

// Sets a property from a stack value, with the code unlocked meanwhile (the
// object may have to grow, and the cache may then move anything unlocked).
void store_property(Invocation* inv, std::uint16_t object, std::uint16_t property, const StackEntry& value)
{
    RunContext* run = inv->run;
    if (object == OBJ_NONE)
        interp_fail(run, ERR_PROPERTY_OF_NOTHING);
    // This is scratch space for the little-endian encoding of number and id payloads. `payload`
    // may point into it until set_property has run, so it lives for the whole function.
    std::uint8_t number[4];
    const std::uint8_t* payload = nullptr;
    std::uint8_t type = value.type;
    switch (type) {
    case TYPE_NUMBER:
        // Numbers are stored as 4 little-endian bytes. Object, function and property ids are
        // stored as 2.
        write_i32le(number, value.number);
        payload = number;
        break;
    case TYPE_OBJECT:
    case TYPE_FUNCTION:
    case TYPE_PROPERTY:
        write_u16le(number, value.id);
        payload = number;
        break;
    case TYPE_STRING:
    case TYPE_LIST:
        // A string or list already lies in its length-prefixed encoding, so its bytes are passed
        // as they are.
        payload = value.bytes;
        break;
    // TRUE carries no payload, so `payload` stays null.
    case TYPE_TRUE:
        break;
    default:
        // Only values a program can hold are stored; a stray frame link
        // becomes nil.
        type = TYPE_NIL;
        break;
    }
    unlock_code(inv);
    set_property(run->cache, object, property, type, payload, run->undo);
    // The code is locked again before returning, because the caller goes on to read code bytes:
    // finish inspects the next opcode.
    reacquire_code(inv);
}

// Step 6 of every assignment: a DISCARD that follows is done at once, else
// the expression's value is pushed.
std::size_t finish(Invocation* inv, std::size_t at, const StackEntry& value)
{
    RunContext* run = inv->run;
    // When the next opcode is DISCARD, the value would only be pushed to be dropped. Instead the
    // stack is cut back to where the statement began, and the returned position skips the DISCARD.
    // The `at < end_offset` test keeps the peek inside the code.
    if (at < inv->end_offset && inv->base[at] == OP_DISCARD) {
        // A top already below the statement's base is reported as an underflow instead of being
        // raised to the base.
        if (run->stack_top < inv->statement_base)
            stack_underflow(run);
        run->stack_top = inv->statement_base;
        return at + 1;
    }
    // Otherwise the value becomes the expression's result, and the position is returned unchanged.
    push_raw(run, value);
    return at;
}

// A new list like `list` with element `index` replaced by `value`; `list`
// lives on the stack, so a compaction while the block is reserved moves it.
StackEntry replace_element(RunContext* run, StackEntry* list, std::uint32_t index, StackEntry* value)
{
    // `offset` locates the element's type byte within the encoding. old_size is that byte plus its
    // payload.
    std::size_t offset = list_element_offset(run, index, list->bytes);
    const std::uint8_t* element = list->bytes + offset;
    std::size_t old_size = 1 + value_size(element[0], element + 1);
    std::size_t length = read_u16le(list->bytes);
    // For example, take a 12-byte list whose element is 5 bytes: a type byte plus a 4-byte number.
    // Replacing it with a value of payload 6 gives 12 - 5 + 1 + 6 = 14 bytes.
    std::size_t new_length = length - old_size + 1 + entry_payload_size(*value);
    // The length prefix is 16 bits, so a list longer than 65535 bytes cannot be encoded.
    if (new_length > 0xFFFF)
        interp_fail(run, ERR_HEAP_OVERFLOW);
    // heap_reserve is given `value` so that a compaction can relocate it. `list` is a stack entry
    // and moves as well, which is why list->bytes is read again only after this call.
    std::uint8_t* block = heap_reserve(run, new_length, 0, value, nullptr, nullptr);
    const std::uint8_t* source = list->bytes;
    // The bytes before the element are copied, then the new element is written, then the tail
    // after the old element is copied. The copied length prefix is overwritten last.
    std::memcpy(block, source, offset);
    std::uint8_t* after = write_list_element(block + offset, *value);
    std::memcpy(after, source + offset + old_size, length - offset - old_size);
    write_u16le(block, static_cast<std::uint16_t>(new_length));
    StackEntry result;
    result.type = TYPE_LIST;
    result.bytes = block;
    return result;
}

// `bytes` is cleared so that a NIL operand never carries a stale pointer into combine or
// store_property.
StackEntry nil_entry()
{
    StackEntry e;
    e.type = TYPE_NIL;
    e.bytes = nullptr;
    return e;
}

} // namespace

// The value to assign lies below the destination's operands. Values that the
// operation still reads stay on the stack while it allocates, so that a heap
// compaction keeps and moves them.
std::size_t interp_assign(Invocation* inv, std::uint8_t op, std::size_t at)
{
    RunContext* run = inv->run;
    // The opcode packs the operation, the destination, and whether the expression yields the new
    // or the old value.
    std::uint8_t operation = assign_operation(op);
    std::uint8_t kind = 0;
    if (operation == ASSIGN_OP_EXTENDED) {
        // Extended operations take one more code byte naming the sub-kind. A value outside
        // MODULO..SHIFT_RIGHT is rejected as bad code, so combine only receives kinds in that
        // range.
        kind = inv->base[at++];
        if (kind < ASSIGN_EXT_MODULO || kind > ASSIGN_EXT_SHIFT_RIGHT)
            interp_bad_code(run);
    }
    bool plain = operation == ASSIGN_OP_PLAIN;
    // Increment and decrement have no right operand on the stack. Every other operation, plain
    // assignment included, has one.
    bool has_right = operation != ASSIGN_OP_INCREMENT && operation != ASSIGN_OP_DECREMENT;
    bool new_value = assign_value_is_new(op);
    // `right` starts as NIL, so combine is handed an initialised entry even when no operand
    // exists.
    StackEntry right = nil_entry();

    switch (assign_destination(op)) {
    case ASSIGN_DEST_LOCAL: {
        int n = read_i16le(inv->base + at);
        at += 2;
        if (has_right)
            right = pop_value(run);
        StackEntry* slot = interp_variable(inv, n);
        if (plain) {
            *slot = right;
            return finish(inv, at, right);
        }
        StackEntry result = *slot;
        // The variable keeps the old value alive while the result is made.
        bool store = combine(run, operation, kind, &result, &right);
        // `old` is read from the slot again after combine, because the slot's entry is the copy a
        // compaction updates.
        StackEntry old = *slot;
        // When a subtraction removed nothing, the variable is left untouched. The expression still
        // yields the result or the old value.
        if (store)
            *slot = result;
        return finish(inv, at, new_value ? result : old);
    }
    case ASSIGN_DEST_PROPERTY:
    case ASSIGN_DEST_POINTER: {
        std::uint16_t property;
        // PROPERTY carries the property number in the code. POINTER takes it from the stack, where
        // it lies above the object.
        if (assign_destination(op) == ASSIGN_DEST_PROPERTY) {
            property = read_u16le(inv->base + at);
            at += 2;
        } else {
            property = pop_property(run);
        }
        std::uint16_t object = pop_object(run);
        if (plain) {
            // For a plain assignment the value lies below the object and is therefore popped last.
            right = pop_value(run);
            store_property(inv, object, property, right);
            return finish(inv, at, right);
        }
        StackEntry* before = run->stack_top;
        // evaluate_in pushes the property's current value. That value stays on the stack as the
        // left operand for as long as combine may allocate.
        evaluate_in(run, inv, object, property, false, 0, object, false);
        // A print-string or a method that returns nothing gives no value.
        if (run->stack_top == before)
            push_nil(run);
        // The stack now holds [right] current, top last. need_entries checks that these entries
        // exist and returns the top.
        StackEntry* top = need_entries(run, has_right ? 2 : 1);
        StackEntry result = top[-1];
        if (has_right)
            right = top[-2];
        bool store = combine(run, operation, kind, &result, &right);
        // `old` comes from the stack entry, not from result's copy, because the stack entry is
        // what a compaction moves.
        StackEntry old = run->stack_top[-1];
        // Drops the current value and, when there is one, the right operand, before the store.
        run->stack_top -= has_right ? 2 : 1;
        if (store)
            store_property(inv, object, property, result);
        return finish(inv, at, new_value ? result : old);
    }
    default: {  // a list element: [value] list index on the stack
        // The stack holds [value] list index, top last. The value is present whenever the
        // operation takes a right operand, plain assignment included.
        StackEntry* top = need_entries(run, 2);
        if (top[-1].type != TYPE_NUMBER)
            interp_fail(run, ERR_NUMBER_REQUIRED);
        if (top[-2].type != TYPE_LIST)
            interp_fail(run, ERR_LIST_REQUIRED);
        // The number is reinterpreted as unsigned, so an index of -1 becomes 4294967295.
        auto index = static_cast<std::uint32_t>(top[-1].number);
        StackEntry* list = top - 2;
        StackEntry result;
        if (plain) {
            // A plain assignment takes its value from below the list and skips combine.
            result = need_entries(run, 3)[-3];
        } else {
            // The current element is pushed as well. For an operation with a right operand the
            // stack becomes value list index element, so the value lies four entries down.
            push_list_element(run, list->bytes, index);
            result = run->stack_top[-1];
            if (has_right)
                right = need_entries(run, 4)[-4];
            combine(run, operation, kind, &result, &right);
        }
        // The element is replaced even when a subtraction removed nothing:
        // the new list then equals the old one.
        StackEntry value = replace_element(run, list, index, &result);
        // Cuts the stack back to the list's slot, or one slot lower when a value sat below it.
        // This removes the list, the index, the pushed element and the value, and finish then
        // pushes the new list.
        run->stack_top = list - (has_right ? 1 : 0);
        return finish(inv, at, value);
    }
    }
}

// SWITCH: the case table lies at the operand's position plus the operand;
// labels are push instructions, each followed by a jump offset relative to
// itself, and a default offset ends the table.
std::size_t interp_switch(Invocation* inv, std::size_t at)
{
    RunContext* run = inv->run;
    // All positions are taken relative to the invocation's code start, so `need` can check every
    // read against `length`.
    const std::uint8_t* code = inv->base + inv->start_offset;
    std::size_t length = inv->end_offset - inv->start_offset;
    std::size_t p = at - inv->start_offset;  // within the code
    // `wanted` is the push opcode that a case label of the same type uses. A value of any other
    // type gets 0 and matches no typed label.
    StackEntry value = pop_value(run);
    std::uint8_t wanted;
    switch (value.type) {
    case TYPE_NUMBER: wanted = OP_PUSH_NUMBER; break;
    case TYPE_OBJECT: wanted = OP_PUSH_OBJECT; break;
    case TYPE_STRING: wanted = OP_PUSH_STRING; break;
    case TYPE_LIST: wanted = OP_PUSH_LIST; break;
    case TYPE_NIL: wanted = OP_PUSH_NIL; break;
    case TYPE_TRUE: wanted = OP_PUSH_TRUE; break;
    case TYPE_FUNCTION: wanted = OP_PUSH_FUNCTION; break;
    case TYPE_PROPERTY: wanted = OP_PUSH_PROPERTY; break;
    default: wanted = 0; break;
    }
    // `need` rejects a read of `bytes` bytes at `position` that would pass the end of the code. It
    // is written as two comparisons so that position + bytes cannot overflow.
    auto need = [&](std::size_t position, std::size_t bytes) {
        if (position > length || bytes > length - position)
            interp_bad_code(run);
    };
    need(p, 2);
    // The operand is an offset from its own position. An operand of 40 at code position 10 places
    // the table at 50.
    p += read_u16le(code + p);
    need(p, 2);
    // The table is a u16 case count followed, for each case, by a label opcode, its operand and a
    // u16 relative jump. The default's offset follows the last case.
    std::size_t count = read_u16le(code + p);
    p += 2;
    for (std::size_t i = 0; i < count; ++i) {
        need(p, 1);
        std::uint8_t label = code[p++];
        const std::uint8_t* operand = code + p;
        bool match = false;
        switch (label) {
        case OP_PUSH_NUMBER:
            need(p, 4);
            match = wanted == label && read_i32le(operand) == value.number;
            p += 4;
            break;
        case OP_PUSH_OBJECT:
        case OP_PUSH_FUNCTION:
        case OP_PUSH_PROPERTY:
            need(p, 2);
            match = wanted == label && read_u16le(operand) == value.id;
            p += 2;
            break;
        case OP_PUSH_STRING:
        case OP_PUSH_LIST: {
            need(p, 2);
            std::size_t bytes = read_u16le(operand);
            // A string or list operand counts its own 2-byte length prefix, so a length below 2 is
            // malformed.
            if (bytes < 2)
                interp_bad_code(run);
            need(p, bytes);
            // The length prefixes are compared first, so memcmp never reads past a shorter value.
            // The whole encoding, prefix included, must be equal.
            match = wanted == label && read_u16le(value.bytes) == bytes && std::memcmp(value.bytes, operand, bytes) == 0;
            p += bytes;
            break;
        }
        case OP_PUSH_NIL:
        case OP_PUSH_TRUE:
            match = wanted == label;
            break;
        case OP_PUSH_SELF:
            // SELF matches only an object value equal to the invoking object.
            match = value.type == TYPE_OBJECT && value.id == inv->self;
            break;
        default:
            interp_bad_code(run);
        }
        // The jump field must exist whether or not this case matched. On a match `p` is left
        // pointing at it.
        need(p, 2);
        if (match)
            break;
        p += 2;
    }
    // p: the offset field of the matching case, or the default's.
    need(p, 2);
    // The jump is relative to its own field. A field at 120 holding -20 leads to 100, which must
    // lie within [0, length].
    std::ptrdiff_t to = static_cast<std::ptrdiff_t>(p) + read_i16le(code + p);
    if (to < 0 || to > static_cast<std::ptrdiff_t>(length))
        interp_bad_code(run);
    return inv->start_offset + static_cast<std::size_t>(to);
}

// `name` has room for the placeholder twice plus the '.', because sizeof counts a terminator for
// each copy. No terminator is written, since the text goes out with an explicit length.
void interp_wrong_arg_count(Invocation* inv)
{
    // Without a symbol table every name is the same placeholder.
    char name[2 * sizeof INTERP_NO_SYMBOL];
    std::size_t length = std::strlen(INTERP_NO_SYMBOL);
    std::memcpy(name, INTERP_NO_SYMBOL, length);
    // A call with a property reads as placeholder.placeholder. A plain function reads as a single
    // placeholder.
    if (inv->property != PROP_NONE) {
        name[length++] = '.';
        std::memcpy(name + length, INTERP_NO_SYMBOL, std::strlen(INTERP_NO_SYMBOL));
        length += std::strlen(INTERP_NO_SYMBOL);
    }
    interp_fail_with_text(inv->run, ERR_ARG_COUNT, name, length);
}

// Fails with the external function's name when the table has an entry at `index`, otherwise with
// empty text. strnlen stops within one entry even if the terminator is missing.
void interp_call_external(RunContext* run, std::uint16_t index)
{
    const char* name = "";
    std::size_t length = 0;
    if (run->external_functions && index < run->external_count) {
        name = run->external_functions[index].name;
        length = strnlen(name, EXTERNAL_ENTRY_SIZE);
    }
    interp_fail_with_text(run, ERR_EXTERNAL_CALL, name, length);
}

namespace {

// Returns true only when the parser's records know the object and flag it INHFLAG_CREATED. With no
// find callback installed, every object counts as not created.
bool created_while_running(RunContext* run, std::uint16_t object)
{
    InheritanceView view;
    return run->parser_objects.find && run->parser_objects.find(run->vocabulary, object, &view) &&
           (view.flags & INHFLAG_CREATED);
}

} // namespace

void interp_new_object(Invocation* inv)
{
    RunContext* run = inv->run;
    std::uint16_t superclass = OBJ_NONE;
    // NIL on top means no superclass. Otherwise the superclass must not be an object created at
    // run time.
    if (top_type(run) != TYPE_NIL) {
        superclass = pop_object(run);
        if (created_while_running(run, superclass))
            interp_fail(run, ERR_NEW_FROM_DYNAMIC);
    }
    // Allocating may move anything unlocked, the code included.
    unlock_code(inv);
    std::uint16_t object = OBJ_NONE;
    // One superclass slot is requested only when there is a superclass, plus
    // INTERP_NEW_OBJECT_SPARE spare bytes. The new number comes back in `object`.
    std::uint8_t* record = new_object(run->cache, superclass == OBJ_NONE ? 0 : 1, INTERP_NEW_OBJECT_SPARE, &object, false);
    if (superclass != OBJ_NONE)
        write_u16le(record + OBJ_HEADER_SIZE, superclass);
    // The record is held only while its superclass is written after the header.
    mcm_unlock(run->cache, object);
    // The number may have belonged to a deleted object.
    objects_changed();
    // The parser is told about the new object and its superclass before the constructor runs.
    if (run->parser_objects.created)
        run->parser_objects.created(run->vocabulary, object, superclass);
    evaluate_in(run, nullptr, object, PROP_CONSTRUCT, false, 0, object, false);
    // The new object is the instruction's result and is pushed after its constructor returns.
    push_id(run, TYPE_OBJECT, object);
    reacquire_code(inv);
}

void interp_delete_object(Invocation* inv)
{
    RunContext* run = inv->run;
    std::uint16_t object = pop_object(run);
    // Deleting an object that no longer exists, or one not created at run time, is refused before
    // any game code runs.
    if (!mcm_object_exists(run->cache, object))
        interp_fail(run, ERR_DELETE_DELETED_OBJECT);
    if (!created_while_running(run, object))
        interp_fail(run, ERR_DELETE_STATIC_OBJECT);
    unlock_code(inv);
    // The destructor runs while the object still exists. Next the parser's record is dropped, and
    // only then is the cache block freed.
    evaluate_in(run, nullptr, object, PROP_DESTRUCT, false, 0, object, false);
    if (run->parser_objects.deleting)
        run->parser_objects.deleting(run->vocabulary, object);
    mcm_free(run->cache, object);
    objects_changed();
    reacquire_code(inv);
}

// ---- the formatter's hooks ----

namespace {

void hook_evaluate(void* context, std::uint16_t object, std::uint16_t property)
{
    auto* run = static_cast<RunContext*>(context);
    // `before` marks the stack top. A value pushed by the evaluation is cut off, while a stack
    // that became shorter is left alone.
    StackEntry* before = run->stack_top;
    evaluate_property(run, object, property, false, 0, object);
    // Only what it printed counts.
    if (run->stack_top > before)
        run->stack_top = before;
}

// Calls filter `function` with the text as its only argument and lends the result to the
// formatter. The result points into the top stack entry, past its 2-byte length. That entry stays
// on the stack whether the hook returns true or false, and filter_done pops it.
bool hook_call_filter(void* context, std::uint16_t function, const char* text, std::size_t length,
                      const char** result, std::size_t* result_length)
{
    auto* run = static_cast<RunContext*>(context);
    StackEntry* before = run->stack_top;
    push_text(run, text, length);
    call_function(run, function, 1);
    // filter_done pops one value: a filter that returned nothing leaves nil.
    if (run->stack_top <= before)
        push_nil(run);
    const StackEntry& top = run->stack_top[-1];
    if (top.type != TYPE_STRING)
        return false;
    *result = reinterpret_cast<const char*>(top.bytes + 2);
    *result_length = read_u16le(top.bytes) - 2u;
    return true;
}

// Pops the value left by hook_call_filter, which ends the formatter's use of the returned text.
void hook_filter_done(void* context)
{
    pop_discard(static_cast<RunContext*>(context));
}

} // namespace

// Gives the formatter the run context as the callback context, together with the three hooks
// above.
void interp_output_hooks(RunContext* run, OutputGameHooks* hooks)
{
    hooks->context = run;
    hooks->evaluate_property = hook_evaluate;
    hooks->call_filter = hook_call_filter;
    hooks->filter_done = hook_filter_done;
}

// ---- the parser's records of objects ----

namespace {

// Copies only the flags and the two locations. The superclass list is not part of the view.
void view_of(const InheritanceRecord* record, InheritanceView* out)
{
    out->flags = record->flags;
    out->location = record->location;
    out->inherited_location = record->inherited_location;
}

// Looks the object up in the vocabulary's inheritance records. It returns false when there is no
// record, and then `*out` is left as it was.
bool vocabulary_find(VocabularyContext* voc, std::uint16_t object, InheritanceView* out)
{
    const InheritanceRecord* record = voc_inheritance(voc, object);
    if (!record)
        return false;
    view_of(record, out);
    return true;
}

// Returns the object that voc_next_inheritance gives for `from`, together with its view, or
// OBJ_NONE when there is none.
std::uint16_t vocabulary_next(VocabularyContext* voc, std::uint32_t from, InheritanceView* out)
{
    std::uint16_t object = voc_next_inheritance(voc, from);
    if (object == OBJ_NONE)
        return OBJ_NONE;
    view_of(voc_inheritance(voc, object), out);
    return object;
}

} // namespace

// Points the run's parser-object callbacks at the vocabulary. created_while_running,
// interp_new_object and interp_delete_object then go through them.
void interp_use_vocabulary(RunContext* run)
{
    run->parser_objects.find = vocabulary_find;
    run->parser_objects.next = vocabulary_next;
    run->parser_objects.created = voc_object_created;
    run->parser_objects.deleting = voc_object_deleting;
}
