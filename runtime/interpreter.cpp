// The bytecode interpreter: the execution loop (one switch on the opcode byte,
// operands read in place), property evaluation and function calls. The cold
// instructions (assignments other than the plainest, SWITCH, object creation
// and deletion) live in interpreter_ops.cpp.
//
// Each invocation is one C++ call of run_invocation. Its code object is locked
// on its behalf while it runs; around every call out (functions, built-ins,
// methods, demand loaders, property stores) the position becomes an offset,
// the lock is given up and taken again afterwards, so the cache may move the
// code meanwhile. `Invocation::locked` says whether the lock is held, so that
// an error passing through releases exactly what is held.
#include "interpreter.h"

#include <array>

#include "errors.h"
#include "formatter.h"
#include "interpreter_internal.h"
#include "memcache.h"
#include "objects.h"
#include "values.h"

namespace {

// Fixed operand bytes of each opcode, for the check near the end of the code
// (variable-length operands count their length field; each case checks the
// rest). Invalid opcodes count 0 and fail in the switch.
constexpr std::array<std::uint8_t, 256> make_operand_bytes()
{
    std::array<std::uint8_t, 256> t{};
    for (int op = 0; op < 256; ++op) {
        OpcodeInfo info{};
        if (op >= OP_ASSIGN_FIRST) {
            info = assign_operands(static_cast<std::uint8_t>(op));
        } else if (tads_encodings_detail::OPCODE_TABLE[op].name) {
            info = tads_encodings_detail::OPCODE_TABLE[op];
        } else {
            continue;
        }
        int bytes = 0;
        for (std::uint8_t kind : info.operands) {
            switch (kind) {
            case OPND_STRING:
            case OPND_LIST:
            case OPND_SKIP_WORD: bytes += 2; break;
            case OPND_SKIP_BYTE: bytes += 1; break;
            default: bytes += static_cast<int>(operand_size(kind)); break;
            }
        }
        t[op] = static_cast<std::uint8_t>(bytes);
    }
    return t;
}
constexpr std::array<std::uint8_t, 256> OPERAND_BYTES = make_operand_bytes();

constexpr std::uint8_t INCREMENT_OLD = assign_opcode(false, ASSIGN_OP_INCREMENT, ASSIGN_DEST_LOCAL);
constexpr std::uint8_t INCREMENT_NEW = assign_opcode(true, ASSIGN_OP_INCREMENT, ASSIGN_DEST_LOCAL);
constexpr std::uint8_t DECREMENT_OLD = assign_opcode(false, ASSIGN_OP_DECREMENT, ASSIGN_DEST_LOCAL);
constexpr std::uint8_t DECREMENT_NEW = assign_opcode(true, ASSIGN_OP_DECREMENT, ASSIGN_DEST_LOCAL);

// With this many bytes left, every fixed operand of any instruction fits.
constexpr std::ptrdiff_t LONGEST_FIXED_INSTRUCTION = 6;

inline bool is_logical(std::uint8_t type) { return type == TYPE_TRUE || type == TYPE_NIL; }

inline StackEntry* need(RunContext* run, int count) { return need_entries(run, count); }

// Orders the top two entries (below against top: -1, 0 or 1) and pops both;
// two numbers are compared in place, everything else by compare_magnitude.
inline int pop_ordering(RunContext* run)
{
    StackEntry* t = need(run, 2);
    if (t[-1].type == TYPE_NUMBER && t[-2].type == TYPE_NUMBER) {
        run->stack_top = t - 2;
        return t[-2].number < t[-1].number ? -1 : (t[-2].number > t[-1].number ? 1 : 0);
    }
    return compare_magnitude(run);
}

// Fills missing arguments: a call with `count` arguments finds at least that
// many entries above the frame base.
inline void pad_arguments(RunContext* run, int count)
{
    while (run->stack_top - run->frame_base < count)
        push_nil(run);
}

// Stores a value in the stack entry's type, keeping the entry otherwise as it is.
inline void set_logical(StackEntry* e, bool value) { e->type = value ? TYPE_TRUE : TYPE_NIL; }

inline std::int32_t wrap_add(std::int32_t a, std::int32_t b)
{
    return static_cast<std::int32_t>(static_cast<std::uint32_t>(a) + static_cast<std::uint32_t>(b));
}

} // namespace

// ---- errors ----

void interp_fail(RunContext* run, int number)
{
    err_signal(run->errors, ERR_FACILITY_TADS, number);
}

void interp_bad_code(RunContext* run)
{
    interp_fail(run, ERR_INVALID_OPCODE);
}

void interp_fail_with_text(RunContext* run, int number, const char* text, std::size_t length)
{
    err_set_arg_string(run->errors, 0, text, length);
    err_set_arg_count(run->errors, 1);
    err_signal_args(run->errors, number, ERR_FACILITY_TADS);
}

// ---- printing ----

void interp_print(RunContext* run, const std::uint8_t* text, std::size_t length)
{
    if (run->print_text)
        run->print_text(reinterpret_cast<const char*>(text), length);
    else
        out_print(reinterpret_cast<const char*>(text), length);
}

// ---- the code lock around calls ----

void unlock_code(Invocation* inv)
{
    inv->locked = false;
    mcm_unlock(inv->run->cache, inv->object);
}

std::size_t release_code(Invocation* inv, const std::uint8_t* pc)
{
    std::size_t at = static_cast<std::size_t>(pc - inv->base);
    unlock_code(inv);
    return at;
}

void reacquire_code(Invocation* inv)
{
    inv->base = mcm_lock(inv->run->cache, inv->object);
    inv->locked = true;
}

// ---- property evaluation ----

namespace {

// Whether a stored value of `type` fits the `size` bytes of its record.
bool stored_value_fits(std::uint8_t type, const std::uint8_t* payload, std::size_t size)
{
    switch (type) {
    case TYPE_NUMBER: return size >= 4;
    case TYPE_OBJECT:
    case TYPE_FUNCTION:
    case TYPE_PROPERTY: return size >= 2;
    case TYPE_STRING:
    case TYPE_LIST:
    case TYPE_PRINT_STRING: return size >= 2 && read_u16le(payload) >= 2 && read_u16le(payload) <= size;
    default: return true;
    }
}

// Runs `body` with `object` locked by the caller; an error unlocks it and
// passes on.
template <typename Body>
void unlock_on_error(RunContext* run, std::uint16_t object, Body body)
{
    err_try(
        run->errors, body,
        [&](ErrorFrame& frame) {
            mcm_unlock(run->cache, object);
            err_rethrow(run->errors, &frame);
        });
}

} // namespace

void evaluate_in(RunContext* run, Invocation* caller, std::uint16_t object, std::uint16_t property,
                 bool inherited_only, int arg_count, std::uint16_t self, bool data_only)
{
    CacheContext* mcm = run->cache;
    bool demanded = false;
    for (int redirects = 0;; ++redirects) {
        if (object == OBJ_NONE)
            interp_fail(run, data_only ? ERR_OBJECT_REQUIRED : ERR_PROPERTY_OF_NOTHING);
        std::uint16_t definer = OBJ_NONE;
        std::uint8_t type = 0;
        std::uint16_t offset =
            lookup_property_cached(run->lookups, mcm, object, property, &definer, inherited_only, &type);
        if (data_only && offset && (type == TYPE_CODE || type == TYPE_PRINT_STRING))
            interp_fail(run, ERR_DATA_PROPERTY_IS_CODE);
        data_only = false;
        if (!offset) {
            push_nil(run);
            return;
        }

        std::uint8_t* rec = mcm_lock(mcm, definer);
        std::size_t size = read_u16le(rec + offset + PROP_SIZE_OFFSET);
        std::size_t payload = offset + PROP_HEADER_SIZE;
        const std::uint8_t* value = rec + payload;
        if (payload + size > read_u16le(rec + OBJ_FREE_OFFSET) || !stored_value_fits(type, value, size)) {
            mcm_unlock(mcm, definer);
            interp_fail(run, ERR_OBJECT_LOAD);
        }

        switch (type) {
        case TYPE_CODE:
            if (caller)
                unlock_code(caller);
            // The invocation takes over this lock.
            run_invocation(run, definer, rec, payload, payload + size, self, property, arg_count);
            if (caller)
                reacquire_code(caller);
            return;
        case TYPE_PRINT_STRING:
            unlock_on_error(run, definer, [&] { interp_print(run, value + 2, read_u16le(value) - 2u); });
            mcm_unlock(mcm, definer);
            return;
        case TYPE_DEMAND:
            mcm_unlock(mcm, definer);
            if (demanded)
                interp_fail(run, ERR_DEMAND_LOOP);
            demanded = true;
            if (caller)
                unlock_code(caller);
            if (run->demand_loader)
                run->demand_loader(run->demand_context, object, property);
            if (caller)
                reacquire_code(caller);
            --redirects;  // not a redirection
            continue;
        case TYPE_REDIRECT: {
            std::uint16_t target = read_u16le(value);
            mcm_unlock(mcm, definer);
            // A chain of redirections that never ends would hang the game.
            if (redirects >= INTERP_MAX_REDIRECTS)
                interp_fail(run, ERR_SYNONYM_LOOP);
            object = target;
            self = target;
            inherited_only = false;
            continue;
        }
        default:
            unlock_on_error(run, definer, [&] { push_stored(run, type, value); });
            mcm_unlock(mcm, definer);
            return;
        }
    }
}

void evaluate_property(RunContext* run, std::uint16_t object, std::uint16_t property, bool inherited_only,
                       int arg_count, std::uint16_t self)
{
    evaluate_in(run, nullptr, object, property, inherited_only, arg_count, self, false);
}

void check_data_property(RunContext* run, std::uint16_t object, std::uint16_t property)
{
    if (object == OBJ_NONE)
        interp_fail(run, ERR_OBJECT_REQUIRED);
    std::uint8_t type = 0;
    if (lookup_property(run->cache, object, property, nullptr, false, &type) &&
        (type == TYPE_CODE || type == TYPE_PRINT_STRING))
        interp_fail(run, ERR_DATA_PROPERTY_IS_CODE);
}

// ---- calls ----

void call_function(RunContext* run, std::uint16_t function, int arg_count)
{
    std::uint8_t* code = mcm_lock(run->cache, function);
    std::size_t size = mcm_object_size(run->cache, function);
    run_invocation(run, function, code, 0, size, OBJ_NONE, PROP_NONE, arg_count);
}

void execute(RunContext* run, std::uint16_t object, std::size_t offset, std::size_t length, std::uint16_t self,
             std::uint16_t property, int arg_count)
{
    std::uint8_t* base = mcm_lock(run->cache, object);
    if (offset + length > mcm_object_size(run->cache, object)) {
        mcm_unlock(run->cache, object);
        interp_bad_code(run);
    }
    run_invocation(run, object, base, offset, offset + length, self, property, arg_count);
}

// ---- frames ----

void interp_enter(Invocation* inv, int local_count)
{
    RunContext* run = inv->run;
    // A second ENTER would leave the first frame's link behind.
    if (inv->frame)
        interp_bad_code(run);
    if (run->stack_top < inv->statement_base || inv->statement_base - run->stack_base < inv->arg_count)
        stack_underflow(run);
    run->stack_top = inv->statement_base;
    if (run->stack_limit - run->stack_top <= local_count)
        stack_overflow(run);
    StackEntry link;
    link.type = TYPE_FRAME_LINK;
    link.frame = run->frame_base;
    *run->stack_top++ = link;
    inv->frame = run->stack_top;
    run->frame_base = inv->frame;
    StackEntry nil;
    nil.type = TYPE_NIL;
    nil.frame = nullptr;
    for (int i = 0; i < local_count; ++i)
        *run->stack_top++ = nil;
    inv->local_count = local_count;
    inv->statement_base = run->stack_top;
}

// Takes this invocation's frame off the stack: the stack top goes back to
// the frame base and the link is checked and popped. The arguments stay.
static void leave_frame(Invocation* inv)
{
    RunContext* run = inv->run;
    StackEntry* frame = inv->frame;
    if (!frame)
        interp_bad_code(run);
    if (run->stack_top < frame)
        stack_underflow(run);
    // Only the link this invocation pushed may be popped: anything else would
    // hand the caller a frame that is not its own.
    StackEntry* link = frame - 1;
    if (link->type != TYPE_FRAME_LINK || link->frame != inv->caller_frame)
        interp_bad_code(run);
    run->stack_top = link;
    run->frame_base = inv->caller_frame;
    inv->frame = nullptr;
}

void interp_return(Invocation* inv, bool with_value)
{
    RunContext* run = inv->run;
    StackEntry value;
    value.type = TYPE_NIL;
    value.frame = nullptr;
    if (with_value && inv->frame && run->stack_top > inv->frame)
        value = run->stack_top[-1];
    leave_frame(inv);
    run->stack_top -= inv->arg_count;
    if (with_value)
        push_raw(run, value);
}

void interp_pass(Invocation* inv, std::uint16_t property)
{
    if (inv->property == PROP_NONE)
        interp_bad_code(inv->run);
    leave_frame(inv);
    // The inherited code runs in this invocation's place and takes its
    // arguments; this code is finished with.
    unlock_code(inv);
    evaluate_in(inv->run, nullptr, inv->object, property, true, inv->arg_count, inv->self, false);
}

namespace {

// The execution loop of one invocation. Returns when the code returns.
void interpret(Invocation& inv)
{
    RunContext* run = inv.run;
    const std::uint8_t* start = inv.base + inv.start_offset;
    const std::uint8_t* end = inv.base + inv.end_offset;
    const std::uint8_t* pc = start;
    int budget = INTERP_BREAK_INTERVAL;

// After anything that may have given up the code lock: rebuild the position
// from its offset.
#define SAVE_PC() std::size_t at_ = static_cast<std::size_t>(pc - inv.base)
#define RESTORE_PC()                                                                                         \
    do {                                                                                                     \
        pc = inv.base + at_;                                                                                 \
        start = inv.base + inv.start_offset;                                                                 \
        end = inv.base + inv.end_offset;                                                                     \
    } while (0)
// A call out with the code unlocked.
#define CALL_OUT(call)                                                                                       \
    do {                                                                                                     \
        std::size_t at_ = release_code(&inv, pc);                                                            \
        call;                                                                                                \
        reacquire_code(&inv);                                                                                \
        RESTORE_PC();                                                                                        \
    } while (0)
// Property evaluation: the evaluation gives up the lock only when it runs code.
#define EVALUATE(object, property, inherited, count, self, data_only)                                        \
    do {                                                                                                     \
        SAVE_PC();                                                                                           \
        evaluate_in(run, &inv, object, property, inherited, count, self, data_only);                        \
        RESTORE_PC();                                                                                        \
    } while (0)
// Jumps by the signed offset stored at `field`, relative to the field.
#define JUMP_AT(field)                                                                                       \
    do {                                                                                                     \
        std::ptrdiff_t to_ = ((field) - start) + read_i16le(field);                                          \
        if (to_ < 0 || to_ > end - start)                                                                    \
            interp_bad_code(run);                                                                            \
        pc = start + to_;                                                                                    \
    } while (0)
// An assignment's value: a DISCARD that follows is done at once.
#define FINISH_ASSIGNMENT(value)                                                                             \
    do {                                                                                                     \
        if (pc < end && *pc == OP_DISCARD) {                                                                 \
            ++pc;                                                                                            \
            if (run->stack_top < inv.statement_base)                                                         \
                stack_underflow(run);                                                                        \
            run->stack_top = inv.statement_base;                                                             \
        } else {                                                                                             \
            push_raw(run, value);                                                                            \
        }                                                                                                    \
    } while (0)
#define NUMBER_OPERANDS(t)                                                                                   \
    StackEntry* t = need(run, 2);                                                                            \
    if (t[-1].type != TYPE_NUMBER || t[-2].type != TYPE_NUMBER)                                              \
        interp_fail(run, ERR_NUMBER_REQUIRED)

    for (;;) {
        if (--budget == 0) {
            budget = INTERP_BREAK_INTERVAL;
            if (run->break_check && run->break_check(run->break_context))
                interp_fail(run, ERR_USER_BREAK);
        }
        if (end - pc < LONGEST_FIXED_INSTRUCTION) {
            if (pc >= end || end - pc < 1 + OPERAND_BYTES[*pc])
                interp_bad_code(run);
        }
        std::uint8_t op = *pc++;
        switch (op) {
        case OP_PUSH_NUMBER:
            push_number(run, read_i32le(pc));
            pc += 4;
            break;
        case OP_PUSH_OBJECT:
            push_id(run, TYPE_OBJECT, read_u16le(pc));
            pc += 2;
            break;
        case OP_NEGATE: {
            StackEntry* t = need(run, 1);
            if (t[-1].type != TYPE_NUMBER)
                interp_fail(run, ERR_NUMBER_REQUIRED);
            t[-1].number = static_cast<std::int32_t>(0u - static_cast<std::uint32_t>(t[-1].number));
            break;
        }
        case OP_NOT: {
            StackEntry* t = need(run, 1);
            if (is_logical(t[-1].type))
                set_logical(&t[-1], t[-1].type == TYPE_NIL);
            else if (t[-1].type == TYPE_NUMBER)
                set_logical(&t[-1], t[-1].number == 0);
            else
                interp_fail(run, ERR_NUMBER_REQUIRED);
            break;
        }
        case OP_ADD: {
            StackEntry* t = need(run, 2);
            if (t[-1].type == TYPE_NUMBER && t[-2].type == TYPE_NUMBER) {
                t[-2].number = wrap_add(t[-2].number, t[-1].number);
                run->stack_top = t - 1;
            } else {
                StackEntry right = pop_value(run);
                StackEntry left = pop_value(run);
                add_values(run, &left, &right, 0);
                push_raw(run, left);
            }
            break;
        }
        case OP_SUBTRACT: {
            StackEntry* t = need(run, 2);
            if (t[-1].type == TYPE_NUMBER && t[-2].type == TYPE_NUMBER) {
                t[-2].number = wrap_add(t[-2].number, static_cast<std::int32_t>(0u - static_cast<std::uint32_t>(t[-1].number)));
                run->stack_top = t - 1;
            } else {
                StackEntry right = pop_value(run);
                StackEntry left = pop_value(run);
                subtract_values(run, &left, &right, 0);
                push_raw(run, left);
            }
            break;
        }
        case OP_MULTIPLY: {
            NUMBER_OPERANDS(t);
            t[-2].number = static_cast<std::int32_t>(static_cast<std::uint32_t>(t[-2].number) *
                                                     static_cast<std::uint32_t>(t[-1].number));
            run->stack_top = t - 1;
            break;
        }
        case OP_DIVIDE:
        case OP_MODULO: {
            StackEntry* t = need(run, 1);
            if (t[-1].type != TYPE_NUMBER)
                interp_fail(run, ERR_NUMBER_REQUIRED);
            std::int32_t divisor = t[-1].number;
            if (divisor == 0)
                interp_fail(run, ERR_DIVIDE_BY_ZERO);
            NUMBER_OPERANDS(u);
            std::int32_t dividend = u[-2].number;
            u[-2].number = op == OP_DIVIDE ? interp_divide(dividend, divisor) : interp_remainder(dividend, divisor);
            run->stack_top = u - 1;
            break;
        }
        case OP_EQUAL:
        case OP_NOT_EQUAL: {
            StackEntry* t = need(run, 2);
            bool equal = t[-1].type == TYPE_NUMBER && t[-2].type == TYPE_NUMBER ? t[-1].number == t[-2].number
                                                                                  : entries_equal(t[-2], t[-1]);
            set_logical(&t[-2], equal == (op == OP_EQUAL));
            run->stack_top = t - 1;
            break;
        }
        case OP_GREATER:
        case OP_GREATER_EQUAL:
        case OP_LESS:
        case OP_LESS_EQUAL: {
            int c = pop_ordering(run);
            bool result = op == OP_GREATER ? c > 0 : op == OP_GREATER_EQUAL ? c >= 0 : op == OP_LESS ? c < 0 : c <= 0;
            push_logical(run, result);
            break;
        }
        case OP_CALL: {
            int count = pc[0];
            std::uint16_t function = read_u16le(pc + 1);
            pc += 3;
            pad_arguments(run, count);
            CALL_OUT(call_function(run, function, count));
            break;
        }
        case OP_GET_PROP: {
            int count = pc[0];
            std::uint16_t property = read_u16le(pc + 1);
            pc += 3;
            pad_arguments(run, count);
            std::uint16_t object = pop_object(run);
            EVALUATE(object, property, false, count, object, false);
            break;
        }
        case OP_GET_PROP_DATA: {
            std::uint16_t property = read_u16le(pc);
            pc += 2;
            std::uint16_t object = pop_object(run);
            EVALUATE(object, property, false, 0, object, true);
            break;
        }
        case OP_GET_LOCAL: {
            StackEntry* v = interp_variable(&inv, read_i16le(pc));
            pc += 2;
            push_raw(run, *v);
            break;
        }
        case OP_PTR_GET_PROP_DATA: {
            std::uint16_t property = pop_property(run);
            std::uint16_t object = pop_object(run);
            EVALUATE(object, property, false, 0, object, true);
            break;
        }
        case OP_RETURN:
            interp_return(&inv, false);
            return;
        case OP_RETURN_VALUE:
            interp_return(&inv, true);
            return;
        case OP_ENTER:
            interp_enter(&inv, read_u16le(pc));
            pc += 2;
            break;
        case OP_DISCARD:
            if (run->stack_top < inv.statement_base)
                stack_underflow(run);
            run->stack_top = inv.statement_base;
            break;
        case OP_JUMP:
            JUMP_AT(pc);
            break;
        case OP_JUMP_FALSE: {
            StackEntry v = pop_value(run);
            if (v.type == TYPE_NIL || (v.type == TYPE_NUMBER && v.number == 0))
                JUMP_AT(pc);
            else
                pc += 2;
            break;
        }
        case OP_PUSH_SELF:
            push_id(run, TYPE_OBJECT, inv.self);
            break;
        case OP_SAY: {
            std::size_t length = read_u16le(pc);
            if (length < 2 || static_cast<std::ptrdiff_t>(length) > end - pc)
                interp_bad_code(run);
            // The code stays locked while the formatter reads the text.
            interp_print(run, pc + 2, length - 2);
            pc += length;
            break;
        }
        case OP_CALL_BUILTIN: {
            int count = pc[0];
            std::uint16_t number = read_u16le(pc + 1);
            pc += 3;
            pad_arguments(run, count);
            BuiltinFunction builtin = number < RUN_BUILTIN_SLOTS && run->builtin_table ? run->builtin_table[number] : nullptr;
            if (!builtin)
                interp_bad_code(run);
            CALL_OUT(builtin(run->builtins, count));
            break;
        }
        case OP_PUSH_STRING:
        case OP_PUSH_LIST: {
            std::size_t length = read_u16le(pc);
            if (length < 2 || static_cast<std::ptrdiff_t>(length) > end - pc)
                interp_bad_code(run);
            push_stored(run, op == OP_PUSH_STRING ? TYPE_STRING : TYPE_LIST, pc);
            pc += length;
            break;
        }
        case OP_PUSH_NIL:
            push_nil(run);
            break;
        case OP_PUSH_TRUE:
            push_true(run);
            break;
        case OP_PUSH_FUNCTION:
            push_function(run, read_u16le(pc));
            pc += 2;
            break;
        case OP_GET_SELF_PROP_DATA: {
            std::uint16_t property = read_u16le(pc);
            pc += 2;
            EVALUATE(inv.self, property, false, 0, inv.self, true);
            break;
        }
        case OP_PTR_CALL: {
            int count = pc[0];
            pc += 1;
            pad_arguments(run, count);
            std::uint16_t function = pop_function(run);
            CALL_OUT(call_function(run, function, count));
            break;
        }
        case OP_PTR_INHERIT: {
            int count = pc[0];
            pc += 1;
            pad_arguments(run, count);
            std::uint16_t property = pop_property(run);
            if (inv.property == PROP_NONE)
                interp_bad_code(run);
            EVALUATE(inv.object, property, true, count, inv.self, false);
            break;
        }
        case OP_PTR_GET_PROP: {
            int count = pc[0];
            pc += 1;
            pad_arguments(run, count);
            std::uint16_t property = pop_property(run);
            std::uint16_t object = pop_object(run);
            EVALUATE(object, property, false, count, object, false);
            break;
        }
        case OP_PASS:
            interp_pass(&inv, read_u16le(pc));
            return;
        case OP_EXIT:
            interp_fail(run, ERR_SIGNAL_EXIT);
        case OP_ABORT:
            interp_fail(run, ERR_SIGNAL_ABORT);
        case OP_ASK_DO:
            interp_fail(run, ERR_SIGNAL_ASK_DO);
        case OP_ASK_IO:
            err_set_arg_number(run->errors, 0, read_u16le(pc));
            err_set_arg_count(run->errors, 1);
            err_signal_args(run->errors, ERR_SIGNAL_ASK_IO, ERR_FACILITY_TADS);
        case OP_EXPLICIT_INHERIT: {
            int count = pc[0];
            std::uint16_t property = read_u16le(pc + 1);
            std::uint16_t object = read_u16le(pc + 3);
            pc += 5;
            pad_arguments(run, count);
            EVALUATE(object, property, false, count, inv.self, false);
            break;
        }
        case OP_EXPLICIT_PTR_INHERIT: {
            int count = pc[0];
            std::uint16_t object = read_u16le(pc + 1);
            pc += 3;
            pad_arguments(run, count);
            std::uint16_t property = pop_property(run);
            EVALUATE(object, property, false, count, inv.self, false);
            break;
        }
        case OP_JUMP_EQUAL:
        case OP_JUMP_NOT_EQUAL: {
            StackEntry* t = need(run, 2);
            bool equal = t[-1].type == TYPE_NUMBER && t[-2].type == TYPE_NUMBER ? t[-1].number == t[-2].number
                                                                                  : entries_equal(t[-2], t[-1]);
            run->stack_top = t - 2;
            if (equal == (op == OP_JUMP_EQUAL))
                JUMP_AT(pc);
            else
                pc += 2;
            break;
        }
        case OP_JUMP_GREATER:
        case OP_JUMP_GREATER_EQUAL:
        case OP_JUMP_LESS:
        case OP_JUMP_LESS_EQUAL: {
            int c = pop_ordering(run);
            bool jump = op == OP_JUMP_GREATER ? c > 0 : op == OP_JUMP_GREATER_EQUAL ? c >= 0 : op == OP_JUMP_LESS ? c < 0 : c <= 0;
            if (jump)
                JUMP_AT(pc);
            else
                pc += 2;
            break;
        }
        case OP_JUMP_NAND:
            if (!pop_logical(run) || !pop_logical(run))
                JUMP_AT(pc);
            else
                pc += 2;
            break;
        case OP_JUMP_NOR:
            if (pop_logical(run) || pop_logical(run))
                pc += 2;
            else
                JUMP_AT(pc);
            break;
        case OP_JUMP_TRUE: {
            StackEntry v = pop_value(run);
            bool jump = false;
            if (v.type == TYPE_NUMBER)
                jump = v.number != 0;
            else if (is_logical(v.type))
                jump = v.type == TYPE_TRUE;
            else
                interp_fail(run, ERR_NUMBER_REQUIRED);
            if (jump)
                JUMP_AT(pc);
            else
                pc += 2;
            break;
        }
        case OP_GET_SELF_PROP: {
            int count = pc[0];
            std::uint16_t property = read_u16le(pc + 1);
            pc += 3;
            pad_arguments(run, count);
            EVALUATE(inv.self, property, false, count, inv.self, false);
            break;
        }
        case OP_GET_OBJ_PROP: {
            int count = pc[0];
            std::uint16_t object = read_u16le(pc + 1);
            std::uint16_t property = read_u16le(pc + 3);
            pc += 5;
            pad_arguments(run, count);
            EVALUATE(object, property, false, count, object, false);
            break;
        }
        case OP_INDEX: {
            std::int32_t index = pop_number(run);
            std::uint8_t* list = pop_list(run);
            push_list_element(run, list, static_cast<std::uint32_t>(index));
            break;
        }
        case OP_PUSH_PROPERTY:
            push_property(run, read_u16le(pc));
            pc += 2;
            break;
        case OP_JUMP_SAVE_TRUE: {
            StackEntry* t = need(run, 1);
            if (t[-1].type == TYPE_TRUE) {
                JUMP_AT(pc);
            } else {
                pop_logical(run);
                pc += 2;
            }
            break;
        }
        case OP_JUMP_SAVE_FALSE: {
            StackEntry* t = need(run, 1);
            if (t[-1].type == TYPE_NIL || (t[-1].type == TYPE_NUMBER && t[-1].number == 0)) {
                JUMP_AT(pc);
            } else {
                run->stack_top = t - 1;
                pc += 2;
            }
            break;
        }
        case OP_INHERIT: {
            int count = pc[0];
            std::uint16_t property = read_u16le(pc + 1);
            pc += 3;
            pad_arguments(run, count);
            // A function has no superclasses: its record is code, not an object.
            if (inv.property == PROP_NONE)
                interp_bad_code(run);
            EVALUATE(inv.object, property, true, count, inv.self, false);
            break;
        }
        case OP_CALL_EXTERNAL:
            interp_call_external(run, read_u16le(pc + 1));
        case OP_DEBUG_RETURN:
            return;
        case OP_BUILD_LIST:
            build_list_from_stack(run, read_u16le(pc));
            pc += 2;
            break;
        case OP_SWITCH: {
            SAVE_PC();
            at_ = interp_switch(&inv, at_);
            RESTORE_PC();
            break;
        }
        case OP_ARG_COUNT:
            push_number(run, inv.arg_count);
            break;
        case OP_CHECK_ARG_COUNT: {
            int wanted = pc[0];
            pc += 1;
            bool ok = (wanted & ARGC_VARIADIC_FLAG) ? inv.arg_count >= (wanted & ARGC_COUNT_MASK)
                                                    : inv.arg_count == wanted;
            if (!ok)
                interp_wrong_arg_count(&inv);
            break;
        }
        case OP_LINE:
        case OP_BREAKPOINT: {
            std::size_t length = pc[0];
            if (length < 1 || static_cast<std::ptrdiff_t>(length) > end - pc)
                interp_bad_code(run);
            pc += length;
            break;
        }
        case OP_FRAME_INFO: {
            std::size_t length = read_u16le(pc);
            if (length < 2 || static_cast<std::ptrdiff_t>(length) > end - pc)
                interp_bad_code(run);
            pc += length;
            break;
        }
        case OP_GET_DEBUG_LOCAL:
            interp_fail(run, ERR_DEBUGGER_INSTRUCTION);
        case OP_PTR_GET_SELF_PROP: {
            int count = pc[0];
            pc += 1;
            pad_arguments(run, count);
            std::uint16_t property = pop_property(run);
            EVALUATE(inv.self, property, false, count, inv.self, false);
            break;
        }
        case OP_BIT_AND: {
            NUMBER_OPERANDS(t);
            t[-2].number &= t[-1].number;
            run->stack_top = t - 1;
            break;
        }
        case OP_BIT_OR: {
            NUMBER_OPERANDS(t);
            t[-2].number |= t[-1].number;
            run->stack_top = t - 1;
            break;
        }
        case OP_XOR: {
            StackEntry* t = need(run, 1);
            if (is_logical(t[-1].type)) {
                bool right = pop_logical(run);
                bool left = pop_logical(run);
                push_logical(run, left != right);
            } else {
                NUMBER_OPERANDS(u);
                u[-2].number ^= u[-1].number;
                run->stack_top = u - 1;
            }
            break;
        }
        case OP_BIT_NOT: {
            StackEntry* t = need(run, 1);
            if (t[-1].type != TYPE_NUMBER)
                interp_fail(run, ERR_NUMBER_REQUIRED);
            t[-1].number = ~t[-1].number;
            break;
        }
        case OP_SHIFT_LEFT:
        case OP_SHIFT_RIGHT: {
            NUMBER_OPERANDS(t);
            t[-2].number = interp_shift(t[-2].number, t[-1].number, op == OP_SHIFT_LEFT);
            run->stack_top = t - 1;
            break;
        }
        case OP_NEW_OBJECT: {
            SAVE_PC();
            interp_new_object(&inv);
            RESTORE_PC();
            break;
        }
        case OP_DELETE_OBJECT: {
            SAVE_PC();
            interp_delete_object(&inv);
            RESTORE_PC();
            break;
        }
        // The commonest assignments are kept in the loop: variable := value,
        // and a variable's increment and decrement.
        case OP_ASSIGN_LOCAL: {
            int n = read_i16le(pc);
            pc += 2;
            StackEntry value = pop_value(run);
            *interp_variable(&inv, n) = value;
            FINISH_ASSIGNMENT(value);
            break;
        }
        case INCREMENT_OLD:
        case INCREMENT_NEW:
        case DECREMENT_OLD:
        case DECREMENT_NEW: {
            StackEntry* v = interp_variable(&inv, read_i16le(pc));
            pc += 2;
            if (v->type != TYPE_NUMBER)
                interp_fail(run, ERR_NUMBER_REQUIRED);
            StackEntry value = *v;
            v->number = wrap_add(v->number, op == INCREMENT_OLD || op == INCREMENT_NEW ? 1 : -1);
            if (assign_value_is_new(op))
                value = *v;
            FINISH_ASSIGNMENT(value);
            break;
        }
        default:
            if (op > OP_ASSIGN_LOCAL) {
                SAVE_PC();
                at_ = interp_assign(&inv, op, at_);
                RESTORE_PC();
                break;
            }
            interp_bad_code(run);
        }
    }
#undef SAVE_PC
#undef RESTORE_PC
#undef CALL_OUT
#undef EVALUATE
#undef JUMP_AT
#undef NUMBER_OPERANDS
#undef FINISH_ASSIGNMENT
}

} // namespace

void run_invocation(RunContext* run, std::uint16_t object, const std::uint8_t* base, std::size_t start,
                    std::size_t end, std::uint16_t self, std::uint16_t property, int arg_count)
{
    if (run->call_depth >= INTERP_MAX_CALL_DEPTH) {
        mcm_unlock(run->cache, object);
        stack_overflow(run);
    }
    Invocation inv;
    inv.run = run;
    inv.object = object;
    inv.locked = true;
    inv.base = base;
    inv.start_offset = start;
    inv.end_offset = end;
    inv.self = self;
    inv.property = property;
    inv.arg_count = arg_count;
    inv.caller_frame = run->frame_base;
    inv.statement_base = run->stack_top;
    int caller_arg_count = run->arg_count;
    run->arg_count = arg_count;
    ++run->call_depth;

    ErrorFrameGuard guard(run->errors);
    try {
        interpret(inv);
        guard.end();
    } catch (const TadsError& error) {
        ErrorFrame& frame = guard.caught(error);
        // The stack stays as the error left it, but the caller's frame is
        // its own again, and this invocation's lock is given back.
        run->frame_base = inv.caller_frame;
        run->arg_count = caller_arg_count;
        --run->call_depth;
        if (inv.locked)
            mcm_unlock(run->cache, object);
        err_rethrow(run->errors, &frame);
    }
    run->frame_base = inv.caller_frame;
    run->arg_count = caller_arg_count;
    --run->call_depth;
    if (inv.locked)
        mcm_unlock(run->cache, object);
}
