// The bytecode interpreter: the execution loop (one indirect jump per opcode
// byte through a table of labels, or one switch where labels have no
// address; operands read in place), property evaluation and function calls.
// The cold instructions (assignments other than the plainest, SWITCH, object
// creation and deletion) live in interpreter_ops.cpp.
//
// Each invocation is one C++ call of run_invocation. Its code object is locked
// on its behalf while it runs; around every call out (functions, built-ins,
// methods, demand loaders, property stores) the position becomes an offset,
// the lock is given up and taken again afterwards, so the cache may move the
// code meanwhile. `Invocation::locked` says whether the lock is held, so that
// an error passing through releases exactly what is held. A call of the
// running code's own object (recursion, a method of the same object) lends
// the caller's lock to the callee instead, which gives it up and takes it
// back wherever it gives up its own: the object is locked exactly when it
// would be otherwise, and no number is mapped twice per call.
#include "interpreter.h"

#include <array>
#include <iterator>

#include "errors.h"
#include "formatter.h"
#include "interpreter_internal.h"
#include "memcache.h"
#include "objects.h"
#include "values.h"

// Threaded dispatch where the compiler takes the address of a label (GCC,
// Clang): every instruction ends in its own indirect jump through a table of
// labels, which the processor predicts by where it comes from; one shared
// jump mispredicts far more. Elsewhere, or built with
// QUILLON_PORTABLE_DISPATCH, the instructions go back to one switch.
#if (defined(__GNUC__) || defined(__clang__)) && !defined(QUILLON_PORTABLE_DISPATCH)
#define INTERP_THREADED 1
#else
#define INTERP_THREADED 0
#endif
// The usual way through a handler should fall straight on to its dispatch:
// each taken branch ends the processor's fetch there, and when the core is
// shared with another thread those breaks, more than the instruction count,
// set the loop's speed. Hence the hints on the number paths and on the checks
// that only fail for damaged code.
#if defined(__GNUC__) || defined(__clang__)
#define INTERP_EXPECT(condition, value) __builtin_expect(condition, value)
#else
#define INTERP_EXPECT(condition, value) (condition)
#endif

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

// Instructions that take a number pushed just before them as their right
// operand (arithmetic and comparisons); see NUMBER_OPERAND.
constexpr std::array<bool, 256> make_takes_number_operand()
{
    std::array<bool, 256> t{};
    for (std::uint8_t op : {OP_ADD, OP_SUBTRACT, OP_MULTIPLY, OP_DIVIDE, OP_MODULO, OP_EQUAL, OP_NOT_EQUAL,
                            OP_GREATER, OP_GREATER_EQUAL, OP_LESS, OP_LESS_EQUAL})
        t[op] = true;
    return t;
}
constexpr std::array<bool, 256> TAKES_NUMBER_OPERAND = make_takes_number_operand();

// With this many bytes left, every fixed operand of any instruction fits.
constexpr std::ptrdiff_t LONGEST_FIXED_INSTRUCTION = 6;

// A comparison instruction (EQUAL to LESS_EQUAL) of two numbers.
static_assert(OP_NOT_EQUAL == OP_EQUAL + 1 && OP_GREATER == OP_EQUAL + 2 && OP_GREATER_EQUAL == OP_EQUAL + 3 &&
                  OP_LESS == OP_EQUAL + 4 && OP_LESS_EQUAL == OP_EQUAL + 5,
              "the comparisons are numbered in a run");
inline bool compare_numbers(std::uint8_t op, std::int32_t left, std::int32_t right)
{
    switch (op) {
    case OP_EQUAL: return left == right;
    case OP_NOT_EQUAL: return left != right;
    case OP_GREATER: return left > right;
    case OP_GREATER_EQUAL: return left >= right;
    case OP_LESS: return left < right;
    default: return left <= right;
    }
}

inline bool is_logical(std::uint8_t type) { return type == TYPE_TRUE || type == TYPE_NIL; }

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
    inv->frees_at_release = inv->run->cache->frees;
    mcm_unlock_header(inv->run->cache->global, inv->header, inv->holds);
}

std::size_t release_code(Invocation* inv, const std::uint8_t* pc)
{
    std::size_t at = static_cast<std::size_t>(pc - inv->base);
    unlock_code(inv);
    return at;
}

void reacquire_code(Invocation* inv)
{
    CacheContext* cache = inv->run->cache;
    McmHeader* h = mcm_header(cache->global, inv->header);
    if (cache->frees == inv->frees_at_release && (h->flags & MCM_FLAG_PRESENT) &&
        h->lock_count <= 0xFFFF - inv->holds) {
        // Nothing was freed, so the number still has this header: the lock
        // mcm_lock would take, without mapping the number. The data may have
        // moved.
        h->flags |= MCM_FLAG_LOCKED;
        h->lock_count = static_cast<std::uint16_t>(h->lock_count + inv->holds);
        set_code_base(inv, h->data);
        inv->locked = true;
        return;
    }
    // By number: the object may have gone to the swap file, or been deleted
    // meanwhile (an error then, as for any lock).
    set_code_base(inv, mcm_lock(cache, inv->object));
    inv->header = mcm_header_of_locked(inv->base);
    if (inv->holds > 1)
        mcm_relock_header(cache->global, inv->header, static_cast<std::uint16_t>(inv->holds - 1));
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

// Runs `body` with `object` locked by the caller and unlocks it afterwards,
// also when an error passes through (a destructor: nothing is caught here).
template <typename Body>
void then_unlock(RunContext* run, std::uint16_t object, Body body)
{
    struct Unlock {
        CacheContext* cache;
        std::uint16_t object;
        ~Unlock() { mcm_unlock_if_mapped(cache, object); }
    } unlock{run->cache, object};
    body();
}

// Locks the definer a lookup found; through its header when the lookup knew
// it (no mapping of the number), as mcm_lock does for an object in memory.
inline std::uint8_t* lock_definer(CacheContext* mcm, std::uint16_t definer, McmHeaderNo header)
{
    if (header != MCM_NONE) {
        McmHeader* h = mcm_header(mcm->global, header);
        if ((h->flags & MCM_FLAG_PRESENT) && h->lock_count != 0xFFFF) {
            h->flags |= MCM_FLAG_LOCKED;
            ++h->lock_count;
            return h->data;
        }
    }
    return mcm_lock(mcm, definer);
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
        McmHeaderNo header = MCM_NONE;
        std::uint16_t offset =
            lookup_property_cached(run->lookups, mcm, object, property, &definer, inherited_only, &type, &header);
        if (data_only && offset && (type == TYPE_CODE || type == TYPE_PRINT_STRING))
            interp_fail(run, ERR_DATA_PROPERTY_IS_CODE);
        data_only = false;
        if (!offset) {
            push_nil(run);
            return;
        }

        std::uint8_t* rec = lock_definer(mcm, definer, header);
        std::size_t size = read_u16le(rec + offset + PROP_SIZE_OFFSET);
        std::size_t payload = offset + PROP_HEADER_SIZE;
        const std::uint8_t* value = rec + payload;
        if (payload + size > read_u16le(rec + OBJ_FREE_OFFSET) || !stored_value_fits(type, value, size)) {
            mcm_unlock(mcm, definer);
            interp_fail(run, ERR_OBJECT_LOAD);
        }

        switch (type) {
        case TYPE_CODE:
            // The invocation takes over this lock. A method of the caller's
            // own object borrows the caller's locks instead of their being
            // given up and taken back.
            if (caller && caller->locked && definer == caller->object) {
                run_invocation(run, definer, rec, payload, payload + size, self, property, arg_count, caller);
                return;
            }
            if (caller)
                unlock_code(caller);
            run_invocation(run, definer, rec, payload, payload + size, self, property, arg_count);
            if (caller)
                reacquire_code(caller);
            return;
        case TYPE_PRINT_STRING:
            then_unlock(run, definer, [&] { interp_print(run, value + 2, read_u16le(value) - 2u); });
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
            then_unlock(run, definer, [&] { push_stored(run, type, value); });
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

void interp_mark_plain_builtins(RunContext* run)
{
    for (BuiltinNumber number : {BI_CAR, BI_CDR, BI_LENGTH, BI_SUBSTR, BI_CVTSTR, BI_CVTNUM, BI_UPPER, BI_LOWER,
                                 BI_FIND, BI_GETARG, BI_DATATYPE, BI_INTERSECT, BI_RE_SEARCH, BI_RE_GET_GROUP})
        run->builtin_plain[number] = true;
}

void call_function(RunContext* run, std::uint16_t function, int arg_count)
{
    std::size_t size = 0;
    std::uint8_t* code = mcm_lock_sized(run->cache, function, &size);
    run_invocation(run, function, code, 0, size, OBJ_NONE, PROP_NONE, arg_count);
}

void call_same_function(Invocation* inv, int arg_count)
{
    // What call_function's lock would give: the object is this one, locked.
    McmGlobalContext* global = inv->run->cache->global;
    mcm_relock_header(global, inv->header, 1);
    run_invocation(inv->run, inv->object, inv->base, 0, mcm_header(global, inv->header)->size, OBJ_NONE,
                   PROP_NONE, arg_count, inv);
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

// Slow halves of the arithmetic and comparison instructions: anything but two
// numbers. They work on run->stack_top, which the loop has stored.
[[gnu::noinline]] void add_slow(RunContext* run, bool subtract)
{
    StackEntry right = pop_value(run);
    StackEntry left = pop_value(run);
    if (subtract)
        subtract_values(run, &left, &right, 0);
    else
        add_values(run, &left, &right, 0);
    push_raw(run, left);
}

// The handler of each opcode, in opcode order; the handlers themselves are
// labels in interpret.
#define INTERP_INVALID_10(X)                                                                                 \
    X(op_invalid) X(op_invalid) X(op_invalid) X(op_invalid) X(op_invalid) X(op_invalid) X(op_invalid)        \
    X(op_invalid) X(op_invalid) X(op_invalid)
#define INTERP_DISPATCH_TABLE(X)                                                                             \
    X(op_invalid) X(op_push_number) X(op_push_object) X(op_negate) X(op_not) X(op_add) X(op_subtract)        \
    X(op_multiply) X(op_divide) X(op_invalid) X(op_invalid) X(op_equal) X(op_not_equal) X(op_compare)        \
    X(op_compare) X(op_compare) X(op_compare) X(op_call) X(op_get_prop) X(op_get_prop_data) X(op_get_local)  \
    X(op_ptr_get_prop_data) X(op_return) X(op_return_value) X(op_enter) X(op_discard) X(op_jump)             \
    X(op_jump_false) X(op_push_self) X(op_say) X(op_call_builtin) X(op_push_stored) X(op_push_stored)        \
    X(op_push_nil) X(op_push_true) X(op_push_function) X(op_get_self_prop_data) X(op_invalid) X(op_ptr_call) \
    X(op_ptr_inherit) X(op_ptr_get_prop) X(op_pass) X(op_exit) X(op_abort) X(op_ask_do) X(op_ask_io)         \
    X(op_explicit_inherit) X(op_explicit_ptr_inherit) X(op_invalid) X(op_invalid) X(op_invalid)              \
    X(op_jump_equal) X(op_jump_equal) X(op_jump_compare) X(op_jump_compare) X(op_jump_compare)               \
    X(op_jump_compare) X(op_jump_nand) X(op_jump_nor) X(op_jump_true) X(op_get_self_prop) X(op_invalid)      \
    X(op_get_obj_prop) X(op_invalid) X(op_index) X(op_invalid) X(op_invalid) X(op_push_property)             \
    X(op_jump_save_true) X(op_jump_save_false) X(op_invalid) X(op_inherit) X(op_call_external)               \
    X(op_debug_return) X(op_build_list) X(op_switch) X(op_arg_count) X(op_check_arg_count)                   \
    X(op_skip_byte_length) X(op_frame_info) X(op_skip_byte_length) X(op_get_debug_local)                     \
    X(op_ptr_get_self_prop) X(op_divide) X(op_bit_and) X(op_bit_or) X(op_xor) X(op_bit_not) X(op_shift)      \
    X(op_shift) X(op_new_object) X(op_delete_object)                                                         \
    /* 92 to 191 */                                                                                          \
    INTERP_INVALID_10(X) INTERP_INVALID_10(X) INTERP_INVALID_10(X) INTERP_INVALID_10(X)                      \
    INTERP_INVALID_10(X) INTERP_INVALID_10(X) INTERP_INVALID_10(X) INTERP_INVALID_10(X)                      \
    INTERP_INVALID_10(X) INTERP_INVALID_10(X)                                                                \
    /* 192 to 255: the assignment family; the commonest in the loop */                                       \
    X(op_assign_local) X(op_assign) X(op_assign) X(op_assign) X(op_add_to_local) X(op_assign)                \
    X(op_assign) X(op_assign) X(op_assign) X(op_assign) X(op_assign) X(op_assign) X(op_assign)               \
    X(op_assign) X(op_assign) X(op_assign) X(op_assign) X(op_assign) X(op_assign) X(op_assign)               \
    X(op_increment_local) X(op_assign) X(op_assign) X(op_assign) X(op_decrement_local) X(op_assign)          \
    X(op_assign) X(op_assign) X(op_assign) X(op_assign) X(op_assign) X(op_assign) X(op_assign)               \
    X(op_assign) X(op_assign) X(op_assign) X(op_add_to_local) X(op_assign) X(op_assign)                      \
    X(op_assign) X(op_assign) X(op_assign) X(op_assign) X(op_assign) X(op_assign) X(op_assign)               \
    X(op_assign) X(op_assign) X(op_assign) X(op_assign) X(op_assign) X(op_assign)                            \
    X(op_increment_local) X(op_assign) X(op_assign) X(op_assign) X(op_decrement_local) X(op_assign)          \
    X(op_assign) X(op_assign) X(op_assign) X(op_assign) X(op_assign) X(op_assign)
#define INTERP_HANDLERS(X)                                                                                   \
    X(op_invalid) X(op_push_number) X(op_push_object) X(op_negate) X(op_not) X(op_add) X(op_subtract)        \
    X(op_multiply) X(op_divide) X(op_equal) X(op_not_equal) X(op_compare) X(op_call) X(op_get_prop)          \
    X(op_get_prop_data) X(op_get_local) X(op_ptr_get_prop_data) X(op_return) X(op_return_value) X(op_enter)  \
    X(op_discard) X(op_jump) X(op_jump_false) X(op_push_self) X(op_say) X(op_call_builtin) X(op_push_stored) \
    X(op_push_nil) X(op_push_true) X(op_push_function) X(op_get_self_prop_data) X(op_ptr_call)               \
    X(op_ptr_inherit) X(op_ptr_get_prop) X(op_pass) X(op_exit) X(op_abort) X(op_ask_do) X(op_ask_io)         \
    X(op_explicit_inherit) X(op_explicit_ptr_inherit) X(op_jump_equal) X(op_jump_compare) X(op_jump_nand)    \
    X(op_jump_nor) X(op_jump_true) X(op_get_self_prop) X(op_get_obj_prop) X(op_index) X(op_push_property)    \
    X(op_jump_save_true) X(op_jump_save_false) X(op_inherit) X(op_call_external) X(op_debug_return)          \
    X(op_build_list) X(op_switch) X(op_arg_count) X(op_check_arg_count) X(op_skip_byte_length)               \
    X(op_frame_info) X(op_get_debug_local) X(op_ptr_get_self_prop) X(op_bit_and) X(op_bit_or) X(op_xor)      \
    X(op_bit_not) X(op_shift) X(op_new_object) X(op_delete_object) X(op_assign_local) X(op_assign)           \
    X(op_increment_local) X(op_decrement_local) X(op_add_to_local)


// The execution loop of one invocation. Returns when the code returns.
//
// The stack top lives in a local (`sp`) while the loop runs: stores of type
// bytes could otherwise alias run->stack_top and force a reload after every
// one. It is written back (SYNC) before anything outside the loop reads the
// stack or an error may leave, and read again (RELOAD) after it.
void interpret(Invocation& inv)
{
    RunContext* const run = inv.run;
    StackEntry* const bottom = run->stack_base;
    StackEntry* const limit = run->stack_limit;
    StackEntry* sp = run->stack_top;
    // The code's start and end are read from `inv` where needed (jumps, the
    // last instructions), which leaves registers to the hot values.
    const std::uint8_t* pc = inv.base + inv.start_offset;
    // Variables: number n is the entry frame[n - 1] for -var_low <= n <= var_span - var_low,
    // n != 0; both are 0 until ENTER made the frame.
    StackEntry* frame = inv.frame;
    StackEntry* statement_base = inv.statement_base;
    int var_low = 0;
    unsigned var_span = 0;
    // Past this the fixed operands of an instruction may run beyond the end
    // (end less LONGEST_FIXED_INSTRUCTION, kept as a number: the code may be shorter).
    std::uintptr_t near_end_at = reinterpret_cast<std::uintptr_t>(inv.base + inv.end_offset) - LONGEST_FIXED_INSTRUCTION;
    int budget = INTERP_BREAK_INTERVAL;
    std::uint8_t op = 0;  // set by the instructions that read their own opcode
    const std::uint8_t* stored_payload = nullptr;  // a string or list READ_REMEMBERED found

#if INTERP_THREADED
#define INTERP_LABEL_ADDRESS(label) &&label,
    static const void* const dispatch[] = {INTERP_DISPATCH_TABLE(INTERP_LABEL_ADDRESS)};
    static_assert(std::size(dispatch) == 256, "one handler for each opcode");
#undef INTERP_LABEL_ADDRESS
#else
#define INTERP_HANDLER_ID(label) H_##label,
    enum Handler : std::uint8_t { INTERP_HANDLERS(INTERP_HANDLER_ID) };
    static constexpr std::uint8_t handler_of[] = {INTERP_DISPATCH_TABLE(INTERP_HANDLER_ID)};
    static_assert(std::size(handler_of) == 256, "one handler for each opcode");
#undef INTERP_HANDLER_ID
#endif
    static_assert(INCREMENT_OLD == 192 + 20 && DECREMENT_OLD == 192 + 24 && INCREMENT_NEW == 192 + 52 &&
                      DECREMENT_NEW == 192 + 56,
                  "the dispatch table places the variable steps by their codes");
    static_assert(assign_opcode(false, ASSIGN_OP_ADD, ASSIGN_DEST_LOCAL) == 192 + 4 &&
                      assign_opcode(true, ASSIGN_OP_ADD, ASSIGN_DEST_LOCAL) == 192 + 36,
                  "the dispatch table places the additions to a variable by their codes");
    static_assert(OP_ASSIGN_PROPERTY == assign_opcode(false, ASSIGN_OP_PLAIN, ASSIGN_DEST_PROPERTY),
                  "a plain store to a property is this code with or without ASSIGN_VALUE_IS_NEW");

#define SYNC() (run->stack_top = sp)
#define RELOAD() (sp = run->stack_top)
// The end of the code.
#define END() (inv.base + inv.end_offset)
// Whether the fixed operands of any instruction at pc lie inside the code:
// the instructions that look at the next one (to take its work on) do so
// only then, and otherwise leave it to run by itself.
#define AHEAD() (reinterpret_cast<std::uintptr_t>(pc) <= near_end_at)
#define FAIL(number)                                                                                         \
    do {                                                                                                     \
        SYNC();                                                                                              \
        interp_fail(run, number);                                                                            \
    } while (0)
#define BAD_CODE()                                                                                           \
    do {                                                                                                     \
        SYNC();                                                                                              \
        interp_bad_code(run);                                                                                \
    } while (0)
#define UNDERFLOW()                                                                                          \
    do {                                                                                                     \
        SYNC();                                                                                              \
        stack_underflow(run);                                                                                \
    } while (0)
// At least k entries on the stack.
#define NEED(k)                                                                                              \
    do {                                                                                                     \
        if (INTERP_EXPECT(sp < bottom + (k), 0))                                                             \
            UNDERFLOW();                                                                                     \
    } while (0)
// Room for one more entry.
#define ROOM()                                                                                               \
    do {                                                                                                     \
        if (INTERP_EXPECT(sp >= limit, 0)) {                                                                 \
            SYNC();                                                                                          \
            stack_overflow(run);                                                                             \
        }                                                                                                    \
    } while (0)
#define PUSH_TYPE(t)                                                                                         \
    do {                                                                                                     \
        ROOM();                                                                                              \
        sp->type = (t);                                                                                      \
        sp->number = 0;                                                                                      \
        ++sp;                                                                                                \
    } while (0)
#define PUSH_ID(t, value)                                                                                    \
    do {                                                                                                     \
        ROOM();                                                                                              \
        sp->type = (t);                                                                                      \
        sp->id = (value);                                                                                    \
        ++sp;                                                                                                \
    } while (0)
// Pops an entry that must have type t into `var` (its payload member `member`).
#define POP_TYPED(var, t, member)                                                                            \
    NEED(1);                                                                                                 \
    --sp;                                                                                                    \
    if (INTERP_EXPECT(sp->type != (t), 0)) {                                                                 \
        SYNC();                                                                                              \
        pop_type_error(run, t);                                                                              \
    }                                                                                                        \
    var = sp->member
// A logical pop: true or nil, else 1005.
#define POP_LOGICAL(var)                                                                                     \
    NEED(1);                                                                                                 \
    --sp;                                                                                                    \
    if (INTERP_EXPECT(!is_logical(sp->type), 0)) {                                                           \
        SYNC();                                                                                              \
        pop_type_error(run, TYPE_TRUE);                                                                      \
    }                                                                                                        \
    var = sp->type == TYPE_TRUE
// The top two entries must be numbers (1003).
#define NUMBER_OPERANDS()                                                                                    \
    NEED(2);                                                                                                 \
    if (INTERP_EXPECT(sp[-1].type != TYPE_NUMBER || sp[-2].type != TYPE_NUMBER, 0))                          \
        FAIL(ERR_NUMBER_REQUIRED)
// Variable n of the frame; see var_low and var_span. It must still lie on the stack.
#define VARIABLE(e, n)                                                                                       \
    StackEntry* e;                                                                                           \
    do {                                                                                                     \
        int n_ = (n);                                                                                        \
        if (INTERP_EXPECT(static_cast<unsigned>(n_ + var_low) > var_span ||                                  \
                                 n_ == 0,                                                                    \
                             0))                                                                             \
            BAD_CODE();                                                                                      \
        e = frame + (n_ - 1);                                                                                \
        if (INTERP_EXPECT(e >= sp, 0))                                                                       \
            UNDERFLOW();                                                                                     \
    } while (0)
// After anything that may have given up the code lock: rebuild the position
// from its offset.
#define SAVE_PC() std::size_t at_ = static_cast<std::size_t>(pc - inv.base)
#define RESTORE_PC()                                                                                         \
    do {                                                                                                     \
        pc = inv.base + at_;                                                                                 \
        near_end_at = reinterpret_cast<std::uintptr_t>(inv.base + inv.end_offset) - LONGEST_FIXED_INSTRUCTION; \
    } while (0)
// A call out with the code unlocked and the stack handed over.
#define CALL_OUT(call)                                                                                       \
    do {                                                                                                     \
        SYNC();                                                                                              \
        std::size_t at_ = release_code(&inv, pc);                                                            \
        call;                                                                                                \
        reacquire_code(&inv);                                                                                \
        RESTORE_PC();                                                                                        \
        RELOAD();                                                                                            \
    } while (0)
// A call of this very function: its locks are lent, not given up (see
// run_invocation); the code may still have moved when the callee gave them
// up for a call-out of its own.
#define CALL_SAME(count)                                                                                     \
    do {                                                                                                     \
        SYNC();                                                                                              \
        SAVE_PC();                                                                                           \
        call_same_function(&inv, count);                                                                     \
        RESTORE_PC();                                                                                        \
        RELOAD();                                                                                            \
    } while (0)
// Property evaluation: the evaluation gives up the lock only when it runs code.
#define EVALUATE(object, property, inherited, count, self, data_only)                                        \
    do {                                                                                                     \
        SYNC();                                                                                              \
        SAVE_PC();                                                                                           \
        evaluate_in(run, &inv, object, property, inherited, count, self, data_only);                         \
        RESTORE_PC();                                                                                        \
        RELOAD();                                                                                            \
    } while (0)
// A plain value, a string or a list read through a remembered lookup, pushed
// at once; anything else falls through to EVALUATE.
#define READ_REMEMBERED(object, property)                                                                    \
    do {                                                                                                     \
        std::uint8_t type_;                                                                                  \
        std::int32_t value_;                                                                                 \
        if (read_remembered_value(run->lookups, run->cache, object, property, &type_, &value_,               \
                                  &stored_payload)) {                                                        \
            if (type_ == TYPE_NUMBER)                                                                        \
                NUMBER_OPERAND(value_, 0);                                                                   \
            if (INTERP_EXPECT(type_ == TYPE_STRING || type_ == TYPE_LIST, 0)) {                              \
                op = type_;                                                                                  \
                goto push_remembered_stored;                                                                 \
            }                                                                                                \
            ROOM();                                                                                          \
            sp->type = type_;                                                                                \
            sp->number = value_;                                                                             \
            ++sp;                                                                                            \
            NEXT();                                                                                          \
        }                                                                                                    \
    } while (0)
// A cold helper that works on offsets and run->stack_top.
#define HELPER(call)                                                                                         \
    do {                                                                                                     \
        SYNC();                                                                                              \
        SAVE_PC();                                                                                           \
        at_ = call;                                                                                          \
        RESTORE_PC();                                                                                        \
        RELOAD();                                                                                            \
    } while (0)
// Jumps by the signed offset stored at `field`, relative to the field. Every
// endless run of code in one invocation passes through jumps, so the break
// check counts jumps taken; straight code between two is at most as long as
// the code itself.
#define JUMP_AT(field)                                                                                       \
    do {                                                                                                     \
        const std::uint8_t* start_ = inv.base + inv.start_offset;                                            \
        std::ptrdiff_t to_ = ((field) - start_) + read_i16le(field);                                         \
        if (INTERP_EXPECT(to_ < 0 || to_ > static_cast<std::ptrdiff_t>(inv.end_offset - inv.start_offset), 0)) \
            BAD_CODE();                                                                                      \
        pc = start_ + to_;                                                                                   \
        if (INTERP_EXPECT(--budget == 0, 0))                                                                 \
            CHECK_BREAK();                                                                                   \
    } while (0)
#define CHECK_BREAK()                                                                                        \
    do {                                                                                                     \
        budget = INTERP_BREAK_INTERVAL;                                                                      \
        if (run->break_check && run->break_check(run->break_context))                                        \
            FAIL(ERR_USER_BREAK);                                                                            \
    } while (0)
#define BRANCH(condition)                                                                                    \
    do {                                                                                                     \
        if (condition)                                                                                       \
            JUMP_AT(pc);                                                                                     \
        else                                                                                                 \
            pc += 2;                                                                                         \
    } while (0)
// The stack top goes back to the statement base.
#define TO_STATEMENT_BASE()                                                                                  \
    do {                                                                                                     \
        if (INTERP_EXPECT(sp < statement_base, 0))                                                           \
            UNDERFLOW();                                                                                     \
        sp = statement_base;                                                                                 \
    } while (0)
// Where a jump lands on a loop's test, GET_LOCAL a; GET_LOCAL b or
// PUSH_NUMBER k; a comparison; JUMP_FALSE, with numbers to compare, the test
// runs at once, with the same outcome as those instructions one by one (and
// as their number-operand fusion: no stack entry is left changed). Any other
// code, or anything that would go another way (another type, a variable
// outside the frame, a full stack), runs them one by one. What it checked of
// the code is kept in inv.loop_*, for the next time a jump lands there.
#define LOOP_TEST()                                                                                          \
    do {                                                                                                     \
        if (!AHEAD() || pc[0] != OP_GET_LOCAL)                                                               \
            break;                                                                                           \
        int left_n_ = read_i16le(pc + 1);                                                                    \
        if (static_cast<unsigned>(left_n_ + var_low) > var_span || left_n_ == 0)                             \
            break;                                                                                           \
        const StackEntry* left_ = frame + (left_n_ - 1);                                                     \
        if (left_ >= sp || sp >= limit || left_->type != TYPE_NUMBER)                                        \
            break;                                                                                           \
        /* room for the four: near_end_at lies LONGEST_FIXED_INSTRUCTION before the end */                   \
        std::uintptr_t here_ = reinterpret_cast<std::uintptr_t>(pc);                                         \
        std::int32_t right_;                                                                                 \
        const std::uint8_t* test_;                                                                           \
        if (pc[3] == OP_GET_LOCAL && here_ + (3 + 3 + 1 + 3 - LONGEST_FIXED_INSTRUCTION) <= near_end_at) {    \
            int right_n_ = read_i16le(pc + 4);                                                               \
            if (static_cast<unsigned>(right_n_ + var_low) > var_span || right_n_ == 0)                       \
                break;                                                                                       \
            const StackEntry* right_entry_ = frame + (right_n_ - 1);                                         \
            if (right_entry_ > sp || right_entry_->type != TYPE_NUMBER) /* sp + 1 once left is pushed */     \
                break;                                                                                       \
            right_ = right_entry_->number;                                                                   \
            test_ = pc + 6;                                                                                  \
        } else if (pc[3] == OP_PUSH_NUMBER && here_ + (3 + 5 + 1 + 3 - LONGEST_FIXED_INSTRUCTION) <= near_end_at) { \
            right_ = read_i32le(pc + 4);                                                                     \
            test_ = pc + 8;                                                                                  \
        } else {                                                                                             \
            break;                                                                                           \
        }                                                                                                    \
        if (test_[0] < OP_EQUAL || test_[0] > OP_LESS_EQUAL || test_[1] != OP_JUMP_FALSE)                    \
            break;                                                                                           \
        inv.loop_at = pc;                                                                                    \
        inv.loop_left = left_;                                                                               \
        inv.loop_right = pc[3] == OP_GET_LOCAL ? frame + (read_i16le(pc + 4) - 1) : nullptr;                 \
        inv.loop_constant = right_;                                                                          \
        inv.loop_op = test_[0];                                                                              \
        inv.loop_jump = test_ + 2;                                                                           \
        pc = test_ + 2;                                                                                      \
        BRANCH(!compare_numbers(test_[0], left_->number, right_));                                           \
    } while (0)
// LOOP_TEST where it ran before (pc is inv.loop_at): what it checked of the
// code stands (the code does not change, and the test is forgotten where it
// moves), what it checked of the stack is checked again. Anything else runs
// the four one by one, as LOOP_TEST's fall-back does.
#define LOOP_TEST_AGAIN()                                                                                    \
    do {                                                                                                     \
        const StackEntry* left_ = inv.loop_left;                                                             \
        if (INTERP_EXPECT(left_ >= sp || sp >= limit || left_->type != TYPE_NUMBER, 0))                      \
            break;                                                                                           \
        std::int32_t right_ = inv.loop_constant;                                                             \
        if (inv.loop_right) {                                                                                \
            if (INTERP_EXPECT(inv.loop_right > sp || inv.loop_right->type != TYPE_NUMBER, 0))                \
                break;                                                                                       \
            right_ = inv.loop_right->number;                                                                 \
        }                                                                                                    \
        pc = inv.loop_jump;                                                                                  \
        BRANCH(!compare_numbers(inv.loop_op, left_->number, right_));                                        \
    } while (0)
// A variable's increment or decrement by `delta` (its opcode passed), each
// with its own code so that the step is a constant.
#define STEP_LOCAL(delta)                                                                                    \
    do {                                                                                                     \
        VARIABLE(v_, read_i16le(pc));                                                                        \
        pc += 2;                                                                                             \
        if (INTERP_EXPECT(v_->type != TYPE_NUMBER, 0))                                                       \
            FAIL(ERR_NUMBER_REQUIRED);                                                                       \
        std::int32_t old_number_ = v_->number;                                                               \
        std::int32_t new_number_ = wrap_add(old_number_, (delta));                                           \
        v_->number = new_number_;                                                                            \
        /* the value as a fresh number entry (see op_assign_local) */                                        \
        if (INTERP_EXPECT(AHEAD() && *pc == OP_DISCARD, 1)) {                                                \
            ++pc;                                                                                            \
            TO_STATEMENT_BASE();                                                                             \
        } else {                                                                                             \
            ROOM();                                                                                          \
            sp->type = TYPE_NUMBER;                                                                          \
            sp->number = assign_value_is_new(pc[-3]) ? new_number_ : old_number_;                            \
            ++sp;                                                                                            \
        }                                                                                                    \
        NEXT();                                                                                              \
    } while (0)
// An assignment's value: a DISCARD that follows is done at once.
#define FINISH_ASSIGNMENT(value)                                                                             \
    do {                                                                                                     \
        if (AHEAD() && *pc == OP_DISCARD) {                                                                  \
            ++pc;                                                                                            \
            TO_STATEMENT_BASE();                                                                             \
        } else {                                                                                             \
            ROOM();                                                                                          \
            *sp++ = (value);                                                                                 \
        }                                                                                                    \
    } while (0)
// After a property store done in place with the value and the object on the
// stack (the object on top): the value stays where it lies as the
// assignment's value, or a DISCARD that follows is done at once.
#define FINISH_STORE_IN_PLACE()                                                                              \
    do {                                                                                                     \
        sp -= 2;                                                                                             \
        if (AHEAD() && *pc == OP_DISCARD) {                                                                  \
            ++pc;                                                                                            \
            TO_STATEMENT_BASE();                                                                             \
        } else {                                                                                             \
            ++sp;                                                                                            \
        }                                                                                                    \
    } while (0)
// Fills missing arguments up to `count` entries above the frame base.
#define PAD_ARGUMENTS(count)                                                                                 \
    do {                                                                                                     \
        while (sp - run->frame_base < (count))                                                               \
            PUSH_TYPE(TYPE_NIL);                                                                             \
    } while (0)
// A number about to be pushed (a constant or a variable's value), its
// instruction's operands `skip` bytes long: when the next instruction is
// arithmetic or a comparison with a number below it, the operand is used at
// once, without its trip through the stack, and a comparison that a
// JUMP_FALSE follows hands it the result directly. Anything else (a divisor 0
// included, which takes the long way to its error) is pushed as it is. A
// macro, so that each of its two users has its own branches to predict.
#define NUMBER_OPERAND(value, skip)                                                                          \
    do {                                                                                                     \
        std::int32_t k_ = (value);                                                                           \
        pc += (skip);                                                                                        \
        if (AHEAD() && TAKES_NUMBER_OPERAND[*pc] && sp > bottom && sp[-1].type == TYPE_NUMBER) {             \
            std::uint8_t next_ = *pc;                                                                        \
            std::int32_t& left_ = sp[-1].number;                                                             \
            bool result_;                                                                                    \
            switch (next_) {                                                                                 \
            case OP_ADD: left_ = wrap_add(left_, k_); ++pc; NEXT();                                          \
            case OP_SUBTRACT:                                                                                \
                left_ = wrap_add(left_, static_cast<std::int32_t>(0u - static_cast<std::uint32_t>(k_)));     \
                ++pc;                                                                                        \
                NEXT();                                                                                      \
            case OP_MULTIPLY:                                                                                \
                left_ = static_cast<std::int32_t>(static_cast<std::uint32_t>(left_) *                        \
                                                  static_cast<std::uint32_t>(k_));                           \
                ++pc;                                                                                        \
                NEXT();                                                                                      \
            case OP_DIVIDE:                                                                                  \
                if (k_ == 0)                                                                                 \
                    break;                                                                                   \
                left_ = interp_divide(left_, k_);                                                            \
                ++pc;                                                                                        \
                NEXT();                                                                                      \
            case OP_MODULO:                                                                                  \
                if (k_ == 0)                                                                                 \
                    break;                                                                                   \
                left_ = interp_remainder(left_, k_);                                                         \
                ++pc;                                                                                        \
                NEXT();                                                                                      \
            default: /* a comparison */                                                                      \
                result_ = next_ == OP_LESS_EQUAL      ? left_ <= k_                                          \
                          : next_ == OP_LESS          ? left_ < k_                                           \
                          : next_ == OP_GREATER       ? left_ > k_                                           \
                          : next_ == OP_GREATER_EQUAL ? left_ >= k_                                          \
                          : next_ == OP_EQUAL         ? left_ == k_                                          \
                                                      : left_ != k_;                                         \
                if (pc[1] == OP_JUMP_FALSE) { /* its operand lies AHEAD() too */                             \
                    --sp;                                                                                    \
                    pc += 2;                                                                                 \
                    BRANCH(!result_);                                                                        \
                    NEXT();                                                                                  \
                }                                                                                            \
                sp[-1].type = result_ ? TYPE_TRUE : TYPE_NIL;                                                \
                sp[-1].number = 0;                                                                           \
                ++pc;                                                                                        \
                NEXT();                                                                                      \
            }                                                                                                \
        }                                                                                                    \
        ROOM();                                                                                              \
        sp->type = TYPE_NUMBER;                                                                              \
        sp->number = k_;                                                                                     \
        ++sp;                                                                                                \
        NEXT();                                                                                              \
    } while (0)
// A variable's number about to be pushed, when a PUSH_NUMBER follows (at pc,
// AHEAD()) and the instruction after it takes a number operand
// (NUMBER_OPERAND): the three run here at once, with the outcome they have
// one by one (`x + 1`, `x < 10`; neither number takes a trip through the
// stack). Anything else, a divisor 0 or a full stack included, leaves them to
// run one by one.
#define CONSTANT_OPERAND(left_value)                                                                         \
    do {                                                                                                     \
        const std::uint8_t* at_ = pc + 5; /* the instruction that takes both */                              \
        if (INTERP_EXPECT(reinterpret_cast<std::uintptr_t>(at_) > near_end_at || !TAKES_NUMBER_OPERAND[*at_] || \
                              sp >= limit,                                                                   \
                          0))                                                                                \
            break;                                                                                           \
        std::uint8_t op_ = *at_;                                                                             \
        std::int32_t right_ = read_i32le(pc + 1);                                                            \
        std::int32_t left_ = (left_value);                                                                   \
        std::int32_t result_;                                                                                \
        switch (op_) {                                                                                       \
        case OP_ADD: result_ = wrap_add(left_, right_); break;                                               \
        case OP_SUBTRACT:                                                                                    \
            result_ = wrap_add(left_, static_cast<std::int32_t>(0u - static_cast<std::uint32_t>(right_)));   \
            break;                                                                                           \
        case OP_MULTIPLY:                                                                                    \
            result_ = static_cast<std::int32_t>(static_cast<std::uint32_t>(left_) *                          \
                                                static_cast<std::uint32_t>(right_));                         \
            break;                                                                                           \
        case OP_DIVIDE:                                                                                      \
            if (right_ == 0)                                                                                 \
                goto constant_operand_apart;                                                                 \
            result_ = interp_divide(left_, right_);                                                          \
            break;                                                                                           \
        case OP_MODULO:                                                                                      \
            if (right_ == 0)                                                                                 \
                goto constant_operand_apart;                                                                 \
            result_ = interp_remainder(left_, right_);                                                       \
            break;                                                                                           \
        default: { /* a comparison */                                                                        \
            bool truth_ = compare_numbers(op_, left_, right_);                                               \
            if (at_[1] == OP_JUMP_FALSE) {                                                                   \
                pc = at_ + 2;                                                                                \
                BRANCH(!truth_);                                                                             \
                NEXT();                                                                                      \
            }                                                                                                \
            sp->type = truth_ ? TYPE_TRUE : TYPE_NIL;                                                        \
            sp->number = 0;                                                                                  \
            ++sp;                                                                                            \
            pc = at_ + 1;                                                                                    \
            NEXT();                                                                                          \
        }                                                                                                    \
        }                                                                                                    \
        sp->type = TYPE_NUMBER;                                                                              \
        sp->number = result_;                                                                                \
        ++sp;                                                                                                \
        pc = at_ + 1;                                                                                        \
        NEXT();                                                                                              \
    } while (0);                                                                                             \
    constant_operand_apart:
// Jumps to the handler of the opcode at pc, past it.
#if INTERP_THREADED
#define DISPATCH() goto* dispatch[*pc++]
#else
#define DISPATCH() goto dispatch_switch
#endif
// Next instruction: the check that the fixed operands lie inside the code
// (only needed near its end), then the dispatch.
#define NEXT()                                                                                               \
    do {                                                                                                     \
        if (INTERP_EXPECT(reinterpret_cast<std::uintptr_t>(pc) > near_end_at, 0))                            \
            goto near_end;                                                                                   \
        DISPATCH();                                                                                          \
    } while (0)

    NEXT();

near_end:
    if (pc >= END() || END() - pc < 1 + OPERAND_BYTES[*pc])
        BAD_CODE();
    DISPATCH();

#if !INTERP_THREADED
dispatch_switch:
#define INTERP_HANDLER_CASE(label)                                                                           \
    case H_##label: goto label;
    switch (handler_of[*pc++]) {
        INTERP_HANDLERS(INTERP_HANDLER_CASE)
    }
#undef INTERP_HANDLER_CASE
    BAD_CODE();  // not reached: every opcode has its handler
#endif

op_invalid:
    BAD_CODE();

push_remembered_stored:  // from READ_REMEMBERED: copied as evaluate_in copies it
    SYNC();
    push_stored(run, op, stored_payload);
    RELOAD();
    NEXT();

op_push_number:
    NUMBER_OPERAND(read_i32le(pc), 4);

op_push_object:
    // `object.property := value`: the object goes straight to the store,
    // as if pushed and popped again.
    if (AHEAD() && (pc[2] & ~ASSIGN_VALUE_IS_NEW) == OP_ASSIGN_PROPERTY && sp > bottom && sp < limit &&
        store_remembered_value(run->lookups, run->cache, read_u16le(pc), read_u16le(pc + 3), sp[-1].type,
                               sp[-1].number, run->undo)) {
        pc += 5;
        ++sp;
        FINISH_STORE_IN_PLACE();
        NEXT();
    }
    PUSH_ID(TYPE_OBJECT, read_u16le(pc));
    pc += 2;
    NEXT();

op_negate:
    NEED(1);
    if (sp[-1].type != TYPE_NUMBER)
        FAIL(ERR_NUMBER_REQUIRED);
    sp[-1].number = static_cast<std::int32_t>(0u - static_cast<std::uint32_t>(sp[-1].number));
    NEXT();

op_not:
    NEED(1);
    if (is_logical(sp[-1].type))
        set_logical(&sp[-1], sp[-1].type == TYPE_NIL);
    else if (sp[-1].type == TYPE_NUMBER)
        set_logical(&sp[-1], sp[-1].number == 0);
    else
        FAIL(ERR_NUMBER_REQUIRED);
    NEXT();

op_add:
    NEED(2);
    if (INTERP_EXPECT(sp[-1].type == TYPE_NUMBER && sp[-2].type == TYPE_NUMBER, 1)) {
        sp[-2].number = wrap_add(sp[-2].number, sp[-1].number);
        --sp;
    } else {
        SYNC();
        add_slow(run, false);
        RELOAD();
    }
    NEXT();

op_subtract:
    NEED(2);
    if (INTERP_EXPECT(sp[-1].type == TYPE_NUMBER && sp[-2].type == TYPE_NUMBER, 1)) {
        sp[-2].number = wrap_add(sp[-2].number, static_cast<std::int32_t>(0u - static_cast<std::uint32_t>(sp[-1].number)));
        --sp;
    } else {
        SYNC();
        add_slow(run, true);
        RELOAD();
    }
    NEXT();

op_multiply:
    NUMBER_OPERANDS();
    sp[-2].number = static_cast<std::int32_t>(static_cast<std::uint32_t>(sp[-2].number) *
                                              static_cast<std::uint32_t>(sp[-1].number));
    --sp;
    NEXT();

op_divide: {  // and MODULO
    op = pc[-1];  // the opcode, just passed
    NEED(1);
    if (sp[-1].type != TYPE_NUMBER)
        FAIL(ERR_NUMBER_REQUIRED);
    std::int32_t divisor = sp[-1].number;
    if (divisor == 0)
        FAIL(ERR_DIVIDE_BY_ZERO);
    NUMBER_OPERANDS();
    std::int32_t dividend = sp[-2].number;
    sp[-2].number = op == OP_DIVIDE ? interp_divide(dividend, divisor) : interp_remainder(dividend, divisor);
    --sp;
    NEXT();
}

op_equal:
op_not_equal: {
    op = pc[-1];  // the opcode, just passed
    NEED(2);
    bool equal = sp[-1].type == TYPE_NUMBER && sp[-2].type == TYPE_NUMBER ? sp[-1].number == sp[-2].number
                                                                            : entries_equal(sp[-2], sp[-1]);
    if (AHEAD() && *pc == OP_JUMP_FALSE) {
        sp -= 2;
        ++pc;
        BRANCH(equal != (op == OP_EQUAL));
        NEXT();
    }
    set_logical(&sp[-2], equal == (op == OP_EQUAL));
    --sp;
    NEXT();
}

op_compare: {  // GREATER, GREATER_EQUAL, LESS, LESS_EQUAL
    op = pc[-1];  // the opcode, just passed
    int c;
    NEED(2);
    if (INTERP_EXPECT(sp[-1].type == TYPE_NUMBER && sp[-2].type == TYPE_NUMBER, 1)) {
        c = sp[-2].number < sp[-1].number ? -1 : (sp[-2].number > sp[-1].number ? 1 : 0);
        sp -= 2;
    } else {
        SYNC();
        c = compare_magnitude(run);
        RELOAD();
    }
    bool result = op == OP_GREATER ? c > 0 : op == OP_GREATER_EQUAL ? c >= 0 : op == OP_LESS ? c < 0 : c <= 0;
    // The usual test of an if or a loop: the JUMP_FALSE that follows takes
    // the result at once.
    if (AHEAD() && *pc == OP_JUMP_FALSE) {
        ++pc;
        BRANCH(!result);
        NEXT();
    }
    sp->type = result ? TYPE_TRUE : TYPE_NIL;  // two entries were popped: room for one
    sp->number = 0;
    ++sp;
    NEXT();
}

op_call: {
    int count = pc[0];
    std::uint16_t function = read_u16le(pc + 1);
    pc += 3;
    PAD_ARGUMENTS(count);
    if (function == inv.object) {
        CALL_SAME(count);
        NEXT();
    }
    CALL_OUT(call_function(run, function, count));
    NEXT();
}

op_get_prop: {
    int count = pc[0];
    std::uint16_t property = read_u16le(pc + 1);
    pc += 3;
    PAD_ARGUMENTS(count);
    std::uint16_t object;
    POP_TYPED(object, TYPE_OBJECT, id);
    if (count == 0)
        READ_REMEMBERED(object, property);
    EVALUATE(object, property, false, count, object, false);
    NEXT();
}

op_get_prop_data: {
    std::uint16_t property = read_u16le(pc);
    pc += 2;
    std::uint16_t object;
    POP_TYPED(object, TYPE_OBJECT, id);
    READ_REMEMBERED(object, property);
    EVALUATE(object, property, false, 0, object, true);
    NEXT();
}

op_get_local: {
    VARIABLE(v, read_i16le(pc));
    pc += 2;
    if (v->type == TYPE_NUMBER) {
        if (AHEAD() && *pc == OP_PUSH_NUMBER)
            CONSTANT_OPERAND(v->number);
        NUMBER_OPERAND(v->number, 0);
    }
    ROOM();
    *sp++ = *v;
    NEXT();
}

op_ptr_get_prop_data: {
    std::uint16_t property, object;
    POP_TYPED(property, TYPE_PROPERTY, id);
    POP_TYPED(object, TYPE_OBJECT, id);
    EVALUATE(object, property, false, 0, object, true);
    NEXT();
}

op_return:
op_return_value: {
    op = pc[-1];  // the opcode, just passed
    // The value is taken before the frame goes: nil when the top entry is
    // the frame link itself.
    StackEntry value;
    value.type = TYPE_NIL;
    value.frame = nullptr;
    if (op == OP_RETURN_VALUE && frame && sp > frame) {
        // A number by its fields (see op_assign_local).
        value.type = sp[-1].type;
        if (value.type == TYPE_NUMBER)
            value.number = sp[-1].number;
        else
            value = sp[-1];
    }
    if (!frame)
        BAD_CODE();
    if (sp < frame)
        UNDERFLOW();
    // Only the link this invocation pushed may be popped: anything else would
    // hand the caller a frame that is not its own.
    StackEntry* link = frame - 1;
    if (link->type != TYPE_FRAME_LINK || link->frame != inv.caller_frame)
        BAD_CODE();
    run->frame_base = inv.caller_frame;
    inv.frame = nullptr;
    sp = link - inv.arg_count;  // ENTER checked that the arguments lie on the stack
    if (op == OP_RETURN_VALUE)
        *sp++ = value;
    SYNC();
    return;
}

op_enter: {
    int local_count = read_u16le(pc);
    pc += 2;
    // A second ENTER would leave the first frame's link behind.
    if (frame)
        BAD_CODE();
    if (sp < statement_base || statement_base - bottom < inv.arg_count)
        UNDERFLOW();
    sp = statement_base;
    if (limit - sp <= local_count) {
        SYNC();
        stack_overflow(run);
    }
    sp->type = TYPE_FRAME_LINK;
    sp->frame = run->frame_base;
    ++sp;
    frame = sp;
    run->frame_base = frame;
    for (int i = 0; i < local_count; ++i) {
        sp->type = TYPE_NIL;
        sp->frame = nullptr;
        ++sp;
    }
    statement_base = sp;
    var_low = inv.arg_count;
    var_span = static_cast<unsigned>(inv.arg_count + local_count);
    inv.frame = frame;
    inv.local_count = local_count;
    inv.statement_base = statement_base;
    NEXT();
}

op_discard:
    TO_STATEMENT_BASE();
    NEXT();

op_jump:
    JUMP_AT(pc);
    if (INTERP_EXPECT(pc == inv.loop_at, 1))
        LOOP_TEST_AGAIN();
    else
        LOOP_TEST();
    NEXT();

op_jump_false:
    NEED(1);
    --sp;
    BRANCH(sp->type == TYPE_NIL || (sp->type == TYPE_NUMBER && sp->number == 0));
    NEXT();

op_push_self:
    PUSH_ID(TYPE_OBJECT, inv.self);
    NEXT();

op_say: {
    std::size_t length = read_u16le(pc);
    if (length < 2 || static_cast<std::ptrdiff_t>(length) > END() - pc)
        BAD_CODE();
    // The code stays locked while the formatter reads the text.
    SYNC();
    interp_print(run, pc + 2, length - 2);
    RELOAD();
    pc += length;
    NEXT();
}

op_call_builtin: {
    int count = pc[0];
    std::uint16_t number = read_u16le(pc + 1);
    pc += 3;
    PAD_ARGUMENTS(count);
    BuiltinFunction builtin = number < RUN_BUILTIN_SLOTS && run->builtin_table ? run->builtin_table[number] : nullptr;
    if (!builtin)
        BAD_CODE();
    if (run->builtin_plain[number]) {
        // The code stays locked, and where it is.
        SYNC();
        builtin(run->builtins, count);
        RELOAD();
        NEXT();
    }
    CALL_OUT(builtin(run->builtins, count));
    NEXT();
}

op_push_stored: {  // PUSH_STRING, PUSH_LIST
    op = pc[-1];  // the opcode, just passed
    std::size_t length = read_u16le(pc);
    if (length < 2 || static_cast<std::ptrdiff_t>(length) > END() - pc)
        BAD_CODE();
    SYNC();
    push_stored(run, op == OP_PUSH_STRING ? TYPE_STRING : TYPE_LIST, pc);
    RELOAD();
    pc += length;
    NEXT();
}

op_push_nil:
    // `x = nil`, `x <> nil`: the test is the type of the entry below, and a
    // JUMP_FALSE that follows takes its result at once (its operand lies
    // AHEAD() too). A full stack or an empty one runs them one by one.
    if (AHEAD() && (*pc == OP_EQUAL || *pc == OP_NOT_EQUAL) && sp > bottom && sp < limit) {
        bool truth = (sp[-1].type == TYPE_NIL) == (*pc == OP_EQUAL);
        if (pc[1] == OP_JUMP_FALSE) {
            --sp;
            pc += 2;
            BRANCH(!truth);
            NEXT();
        }
        set_logical(&sp[-1], truth);
        ++pc;
        NEXT();
    }
    PUSH_TYPE(TYPE_NIL);
    NEXT();

op_push_true:
    PUSH_TYPE(TYPE_TRUE);
    NEXT();

op_push_function:
    PUSH_ID(TYPE_FUNCTION, read_u16le(pc));
    pc += 2;
    NEXT();

op_get_self_prop_data: {
    std::uint16_t property = read_u16le(pc);
    pc += 2;
    READ_REMEMBERED(inv.self, property);
    EVALUATE(inv.self, property, false, 0, inv.self, true);
    NEXT();
}

op_ptr_call: {
    int count = pc[0];
    pc += 1;
    PAD_ARGUMENTS(count);
    std::uint16_t function;
    POP_TYPED(function, TYPE_FUNCTION, id);
    if (function == inv.object) {
        CALL_SAME(count);
        NEXT();
    }
    CALL_OUT(call_function(run, function, count));
    NEXT();
}

op_ptr_inherit: {
    int count = pc[0];
    pc += 1;
    PAD_ARGUMENTS(count);
    std::uint16_t property;
    POP_TYPED(property, TYPE_PROPERTY, id);
    if (inv.property == PROP_NONE)
        BAD_CODE();
    EVALUATE(inv.object, property, true, count, inv.self, false);
    NEXT();
}

op_ptr_get_prop: {
    int count = pc[0];
    pc += 1;
    PAD_ARGUMENTS(count);
    std::uint16_t property, object;
    POP_TYPED(property, TYPE_PROPERTY, id);
    POP_TYPED(object, TYPE_OBJECT, id);
    EVALUATE(object, property, false, count, object, false);
    NEXT();
}

op_pass:
    SYNC();
    interp_pass(&inv, read_u16le(pc));
    return;

op_exit:
    FAIL(ERR_SIGNAL_EXIT);
op_abort:
    FAIL(ERR_SIGNAL_ABORT);
op_ask_do:
    FAIL(ERR_SIGNAL_ASK_DO);
op_ask_io:
    SYNC();
    err_set_arg_number(run->errors, 0, read_u16le(pc));
    err_set_arg_count(run->errors, 1);
    err_signal_args(run->errors, ERR_SIGNAL_ASK_IO, ERR_FACILITY_TADS);

op_explicit_inherit: {
    int count = pc[0];
    std::uint16_t property = read_u16le(pc + 1);
    std::uint16_t object = read_u16le(pc + 3);
    pc += 5;
    PAD_ARGUMENTS(count);
    EVALUATE(object, property, false, count, inv.self, false);
    NEXT();
}

op_explicit_ptr_inherit: {
    int count = pc[0];
    std::uint16_t object = read_u16le(pc + 1);
    pc += 3;
    PAD_ARGUMENTS(count);
    std::uint16_t property;
    POP_TYPED(property, TYPE_PROPERTY, id);
    EVALUATE(object, property, false, count, inv.self, false);
    NEXT();
}

op_jump_equal: {  // and JUMP_NOT_EQUAL
    op = pc[-1];  // the opcode, just passed
    NEED(2);
    bool equal = sp[-1].type == TYPE_NUMBER && sp[-2].type == TYPE_NUMBER ? sp[-1].number == sp[-2].number
                                                                            : entries_equal(sp[-2], sp[-1]);
    sp -= 2;
    BRANCH(equal == (op == OP_JUMP_EQUAL));
    NEXT();
}

op_jump_compare: {  // JUMP_GREATER, JUMP_GREATER_EQUAL, JUMP_LESS, JUMP_LESS_EQUAL
    op = pc[-1];  // the opcode, just passed
    int c;
    NEED(2);
    if (INTERP_EXPECT(sp[-1].type == TYPE_NUMBER && sp[-2].type == TYPE_NUMBER, 1)) {
        c = sp[-2].number < sp[-1].number ? -1 : (sp[-2].number > sp[-1].number ? 1 : 0);
        sp -= 2;
    } else {
        SYNC();
        c = compare_magnitude(run);
        RELOAD();
    }
    BRANCH(op == OP_JUMP_GREATER ? c > 0 : op == OP_JUMP_GREATER_EQUAL ? c >= 0 : op == OP_JUMP_LESS ? c < 0 : c <= 0);
    NEXT();
}

op_jump_nand: {
    bool first, second = true;
    POP_LOGICAL(first);
    if (first) {
        POP_LOGICAL(second);
    }
    BRANCH(!first || !second);
    NEXT();
}

op_jump_nor: {
    bool first, second = false;
    POP_LOGICAL(first);
    if (!first) {
        POP_LOGICAL(second);
    }
    BRANCH(!first && !second);
    NEXT();
}

op_jump_true: {
    NEED(1);
    --sp;
    bool jump = false;
    if (sp->type == TYPE_NUMBER)
        jump = sp->number != 0;
    else if (is_logical(sp->type))
        jump = sp->type == TYPE_TRUE;
    else
        FAIL(ERR_NUMBER_REQUIRED);
    BRANCH(jump);
    NEXT();
}

op_get_self_prop: {
    int count = pc[0];
    std::uint16_t property = read_u16le(pc + 1);
    pc += 3;
    if (count == 0 && sp >= run->frame_base)  // nothing to pad
        READ_REMEMBERED(inv.self, property);
    PAD_ARGUMENTS(count);
    EVALUATE(inv.self, property, false, count, inv.self, false);
    NEXT();
}

op_get_obj_prop: {
    int count = pc[0];
    std::uint16_t object = read_u16le(pc + 1);
    std::uint16_t property = read_u16le(pc + 3);
    pc += 5;
    if (count == 0 && sp >= run->frame_base)  // nothing to pad
        READ_REMEMBERED(object, property);
    PAD_ARGUMENTS(count);
    EVALUATE(object, property, false, count, object, false);
    NEXT();
}

op_index: {
    std::int32_t index;
    std::uint8_t* list;
    POP_TYPED(index, TYPE_NUMBER, number);
    POP_TYPED(list, TYPE_LIST, bytes);
    // An element of a heap list is pushed here as push_list_element would
    // push it; anything else (errors included) takes its full way.
    if (const std::uint8_t* e = heap_list_element(run, list, static_cast<std::uint32_t>(index))) {
        std::uint8_t type = e[0];
        sp->type = type;  // two entries were popped: room for one
        switch (type) {
        case TYPE_NUMBER: sp->number = read_i32le(e + 1); break;
        case TYPE_OBJECT:
        case TYPE_FUNCTION:
        case TYPE_PROPERTY: sp->id = read_u16le(e + 1); break;
        case TYPE_STRING:
        case TYPE_LIST: sp->bytes = const_cast<std::uint8_t*>(e + 1); break;
        default: sp->number = 0; break;
        }
        ++sp;
        NEXT();
    }
    SYNC();
    push_list_element(run, list, static_cast<std::uint32_t>(index));
    RELOAD();
    NEXT();
}

op_push_property:
    PUSH_ID(TYPE_PROPERTY, read_u16le(pc));
    pc += 2;
    NEXT();

op_jump_save_true:
    NEED(1);
    if (sp[-1].type == TYPE_TRUE) {
        JUMP_AT(pc);
    } else {
        bool ignored;
        POP_LOGICAL(ignored);
        (void)ignored;
        pc += 2;
    }
    NEXT();

op_jump_save_false:
    NEED(1);
    if (sp[-1].type == TYPE_NIL || (sp[-1].type == TYPE_NUMBER && sp[-1].number == 0)) {
        JUMP_AT(pc);
    } else {
        --sp;
        pc += 2;
    }
    NEXT();

op_inherit: {
    int count = pc[0];
    std::uint16_t property = read_u16le(pc + 1);
    pc += 3;
    PAD_ARGUMENTS(count);
    // A function has no superclasses: its record is code, not an object.
    if (inv.property == PROP_NONE)
        BAD_CODE();
    EVALUATE(inv.object, property, true, count, inv.self, false);
    NEXT();
}

op_call_external:
    SYNC();
    interp_call_external(run, read_u16le(pc + 1));

op_debug_return:
    SYNC();
    return;

op_build_list:
    SYNC();
    build_list_from_stack(run, read_u16le(pc));
    RELOAD();
    pc += 2;
    NEXT();

op_switch:
    HELPER(interp_switch(&inv, at_));
    NEXT();

op_arg_count:
    ROOM();
    sp->type = TYPE_NUMBER;
    sp->number = inv.arg_count;
    ++sp;
    NEXT();

op_check_arg_count: {
    int wanted = pc[0];
    pc += 1;
    bool ok = (wanted & ARGC_VARIADIC_FLAG) ? inv.arg_count >= (wanted & ARGC_COUNT_MASK) : inv.arg_count == wanted;
    if (!ok) {
        SYNC();
        interp_wrong_arg_count(&inv);
    }
    NEXT();
}

op_skip_byte_length: {  // LINE, BREAKPOINT
    std::size_t length = pc[0];
    if (length < 1 || static_cast<std::ptrdiff_t>(length) > END() - pc)
        BAD_CODE();
    pc += length;
    NEXT();
}

op_frame_info: {
    std::size_t length = read_u16le(pc);
    if (length < 2 || static_cast<std::ptrdiff_t>(length) > END() - pc)
        BAD_CODE();
    pc += length;
    NEXT();
}

op_get_debug_local:
    FAIL(ERR_DEBUGGER_INSTRUCTION);

op_ptr_get_self_prop: {
    int count = pc[0];
    pc += 1;
    PAD_ARGUMENTS(count);
    std::uint16_t property;
    POP_TYPED(property, TYPE_PROPERTY, id);
    EVALUATE(inv.self, property, false, count, inv.self, false);
    NEXT();
}

op_bit_and:
    NUMBER_OPERANDS();
    sp[-2].number &= sp[-1].number;
    --sp;
    NEXT();

op_bit_or:
    NUMBER_OPERANDS();
    sp[-2].number |= sp[-1].number;
    --sp;
    NEXT();

op_xor:
    NEED(1);
    if (is_logical(sp[-1].type)) {
        bool right, left;
        POP_LOGICAL(right);
        POP_LOGICAL(left);
        sp->type = left != right ? TYPE_TRUE : TYPE_NIL;
        sp->number = 0;
        ++sp;
    } else {
        NUMBER_OPERANDS();
        sp[-2].number ^= sp[-1].number;
        --sp;
    }
    NEXT();

op_bit_not:
    NEED(1);
    if (sp[-1].type != TYPE_NUMBER)
        FAIL(ERR_NUMBER_REQUIRED);
    sp[-1].number = ~sp[-1].number;
    NEXT();

op_shift:  // SHIFT_LEFT, SHIFT_RIGHT
    op = pc[-1];  // the opcode, just passed
    NUMBER_OPERANDS();
    sp[-2].number = interp_shift(sp[-2].number, sp[-1].number, op == OP_SHIFT_LEFT);
    --sp;
    NEXT();

op_new_object: {
    SYNC();
    SAVE_PC();
    interp_new_object(&inv);
    RESTORE_PC();
    RELOAD();
    NEXT();
}

op_delete_object: {
    SYNC();
    SAVE_PC();
    interp_delete_object(&inv);
    RESTORE_PC();
    RELOAD();
    NEXT();
}

// The commonest assignments are kept in the loop: variable := value, and a
// variable's increment and decrement.
op_assign_local: {
    int n = read_i16le(pc);
    pc += 2;
    NEED(1);
    --sp;
    VARIABLE(v, n);
    // A number is copied by its fields: the entry was written a field at a
    // time, and a whole-entry load of it would wait for those stores to land.
    if (INTERP_EXPECT(sp->type == TYPE_NUMBER, 1)) {
        std::int32_t number = sp->number;
        v->type = TYPE_NUMBER;
        v->number = number;
        if (INTERP_EXPECT(AHEAD() && *pc == OP_DISCARD, 1)) {
            ++pc;
            TO_STATEMENT_BASE();
        } else {
            ++sp;  // the value is still there
        }
        NEXT();
    }
    StackEntry value = *sp;
    *v = value;
    FINISH_ASSIGNMENT(value);
    NEXT();
}

op_increment_local:
    STEP_LOCAL(1);

// `x += value`: as the assignment helper does it, without its decoding; two
// numbers are added here.
op_add_to_local: {
    op = pc[-1];  // the opcode, just passed
    int n = read_i16le(pc);
    pc += 2;
    NEED(1);
    --sp;
    VARIABLE(v, n);
    if (v->type == TYPE_NUMBER && sp->type == TYPE_NUMBER) {
        std::int32_t old_number = v->number;
        std::int32_t new_number = wrap_add(old_number, sp->number);
        v->number = new_number;
        if (AHEAD() && *pc == OP_DISCARD) {
            ++pc;
            TO_STATEMENT_BASE();
        } else {
            sp->type = TYPE_NUMBER;  // in the place of the value popped
            sp->number = assign_value_is_new(op) ? new_number : old_number;
            ++sp;
        }
        NEXT();
    }
    StackEntry right = *sp;
    StackEntry result = *v;
    SYNC();
    // The variable keeps the old value alive while the result is made.
    add_values(run, &result, &right, 0);
    RELOAD();
    StackEntry old = *v;
    *v = result;
    FINISH_ASSIGNMENT(assign_value_is_new(op) ? result : old);
    NEXT();
}

op_decrement_local:
    STEP_LOCAL(-1);

op_assign:
    op = pc[-1];  // the opcode, just passed
    // The commonest store, `obj.prop := value` with a plain value over the
    // object's own record, is done here; the rest in the helper.
    if ((op & ~ASSIGN_VALUE_IS_NEW) == OP_ASSIGN_PROPERTY && sp - bottom >= 2 && sp[-1].type == TYPE_OBJECT &&
        store_remembered_value(run->lookups, run->cache, sp[-1].id, read_u16le(pc), sp[-2].type, sp[-2].number,
                               run->undo)) {
        pc += 2;
        FINISH_STORE_IN_PLACE();
        NEXT();
    }
    HELPER(interp_assign(&inv, op, at_));
    NEXT();

#undef SYNC
#undef RELOAD
#undef FAIL
#undef BAD_CODE
#undef UNDERFLOW
#undef NEED
#undef ROOM
#undef PUSH_TYPE
#undef PUSH_ID
#undef POP_TYPED
#undef POP_LOGICAL
#undef NUMBER_OPERANDS
#undef VARIABLE
#undef SAVE_PC
#undef RESTORE_PC
#undef CALL_OUT
#undef CALL_SAME
#undef EVALUATE
#undef HELPER
#undef READ_REMEMBERED
#undef JUMP_AT
#undef CHECK_BREAK
#undef BRANCH
#undef TO_STATEMENT_BASE
#undef FINISH_ASSIGNMENT
#undef STEP_LOCAL
#undef LOOP_TEST
#undef LOOP_TEST_AGAIN
#undef FINISH_STORE_IN_PLACE
#undef PAD_ARGUMENTS
#undef NEXT
#undef END
#undef AHEAD
#undef DISPATCH
#undef NUMBER_OPERAND
#undef CONSTANT_OPERAND
}

} // namespace

void run_invocation(RunContext* run, std::uint16_t object, const std::uint8_t* base, std::size_t start,
                    std::size_t end, std::uint16_t self, std::uint16_t property, int arg_count, Invocation* lender)
{
    Invocation inv;
    inv.run = run;
    inv.object = object;
    inv.locked = true;
    inv.header = mcm_header_of_locked(base);
    if (lender) {
        // The lender's locks are this invocation's until it returns.
        inv.holds = static_cast<std::uint16_t>(1 + lender->holds);
        lender->locked = false;
    }
    if (run->call_depth >= INTERP_MAX_CALL_DEPTH) {
        mcm_unlock_header(run->cache->global, inv.header, inv.holds);
        stack_overflow(run);
    }
    inv.base = base;
    inv.start_offset = start;
    inv.end_offset = end;
    inv.self = self;
    inv.property = property;
    inv.arg_count = arg_count;
    inv.caller_frame = run->frame_base;
    inv.statement_base = run->stack_top;

    // On every way out, errors and the host's stop request included: the
    // stack stays as it is, but the caller's frame is its own again and this
    // invocation's locks are given back. This invocation catches nothing, so
    // it opens no error frame of its own: an error passes through to the
    // caller's frame with the chain as it was.
    struct Restore {
        Invocation& inv;
        int caller_arg_count;
        ~Restore()
        {
            RunContext* r = inv.run;
            r->frame_base = inv.caller_frame;
            r->arg_count = caller_arg_count;
            --r->call_depth;
            // A locked object is neither freed nor evicted: its header is
            // still its own.
            if (inv.locked)
                mcm_unlock_header(r->cache->global, inv.header, inv.holds);
        }
    } restore{inv, run->arg_count};
    run->arg_count = arg_count;
    ++run->call_depth;
    interpret(inv);
    if (lender) {
        // Returned: the lent locks go back to the lender, held as they were
        // before the call (taken back here if a PASS gave them up).
        if (!inv.locked)
            reacquire_code(&inv);
        mcm_unlock_header(run->cache->global, inv.header, 1);
        inv.locked = false;
        lender->locked = true;
        set_code_base(lender, inv.base);
        lender->header = inv.header;
    }
}
