// Shared between the interpreter's loop (interpreter.cpp) and its cold
// instructions (interpreter_ops.cpp), and the fast value paths objects.cpp
// provides for the loop; nothing outside the interpreter uses it.
#pragma once

#include <cstddef>
#include <cstdint>

#include "interpreter.h"
#include "objects_remembered.h"
#include "values.h"

// The state of one running invocation that calls and cold paths need. The
// loop keeps its code position in a local and hands offsets to the helpers.
struct Invocation {
    RunContext* run = nullptr;
    std::uint16_t object = 0;          // holds the code
    bool locked = false;               // whether this invocation holds its locks on `object`
    // The locks held while `locked`: this invocation's own and those its
    // callers lent it (see run_invocation), all given up and taken back
    // together; and the header of `object` they are held on.
    std::uint16_t holds = 1;
    std::uint16_t header = 0;
    // The memory cache's count of frees when the locks were given up: while
    // it stays the same, `object` still has `header` (see reacquire_code).
    std::uint64_t frees_at_release = 0;
    const std::uint8_t* base = nullptr;  // the object's data while locked
    std::size_t start_offset = 0;      // the code, as offsets into the object
    std::size_t end_offset = 0;
    std::uint16_t self = OBJ_NONE;
    std::uint16_t property = PROP_NONE;  // 0 for a function
    int arg_count = 0;
    StackEntry* caller_frame = nullptr;  // the frame base at entry, restored on every way out
    StackEntry* statement_base = nullptr;
    StackEntry* frame = nullptr;       // set by ENTER; variables exist only after it
    int local_count = 0;
    // Where a jump last landed on a loop test that the interpreter could run
    // at once, and what it checked there of the code: the variables' entries
    // (`loop_right` none for a constant), the comparison and the place of the
    // JUMP_FALSE's operand. Forgotten whenever the code moves; the rest is
    // set with `loop_at`.
    const std::uint8_t* loop_at = nullptr;
    const StackEntry* loop_left;
    const StackEntry* loop_right;
    const std::uint8_t* loop_jump;
    std::int32_t loop_constant;
    std::uint8_t loop_op;
};

// The stack top, after checking that at least `count` entries lie on the stack.
inline StackEntry* need_entries(RunContext* run, int count)
{
    if (run->stack_top - run->stack_base < count)
        stack_underflow(run);
    return run->stack_top;
}

// Runs code of `object`, which is locked once on the invocation's behalf; the
// invocation gives that lock back when it ends, by return or by error.
//
// A `lender` is a running invocation of the same object that would give up
// its locks around this call and take them back afterwards: it lends them to
// the new invocation instead, which gives them up and takes them back
// wherever it gives up its own (call-outs, errors), so that the object is
// locked exactly when it would be otherwise, and hands them back when it
// returns. Recursion then costs no unlocking and locking by number.
void run_invocation(RunContext* run, std::uint16_t object, const std::uint8_t* base, std::size_t start,
                    std::size_t end, std::uint16_t self, std::uint16_t property, int arg_count,
                    Invocation* lender = nullptr);

// A call of the function `inv` itself runs (recursion), its locks lent.
void call_same_function(Invocation* inv, int arg_count);

// Property evaluation on behalf of running code (`caller`, or none): the
// caller's code is unlocked only while a method or the demand loader runs.
// With data_only the property must not hold code or a print-string (2020).
void evaluate_in(RunContext* run, Invocation* caller, std::uint16_t object, std::uint16_t property,
                 bool inherited_only, int arg_count, std::uint16_t self, bool data_only);

// The code lock around calls.
// The code's data is now at `base`: where it moved, the loop test the
// invocation knew (Invocation::loop_at) is forgotten.
inline void set_code_base(Invocation* inv, const std::uint8_t* base)
{
    if (base != inv->base)
        inv->loop_at = nullptr;
    inv->base = base;
}
void unlock_code(Invocation* inv);
std::size_t release_code(Invocation* inv, const std::uint8_t* pc);
void reacquire_code(Invocation* inv);


void interp_enter(Invocation* inv, int local_count);
void interp_return(Invocation* inv, bool with_value);
void interp_pass(Invocation* inv, std::uint16_t property);

// Cold instructions; each takes and returns the code offset after its operands.
std::size_t interp_assign(Invocation* inv, std::uint8_t op, std::size_t at);
std::size_t interp_switch(Invocation* inv, std::size_t at);
void interp_new_object(Invocation* inv);
void interp_delete_object(Invocation* inv);
[[noreturn]] void interp_call_external(RunContext* run, std::uint16_t index);
[[noreturn]] void interp_wrong_arg_count(Invocation* inv);

[[noreturn]] void interp_fail(RunContext* run, int number);
// Malformed code: an operand, jump or length outside the code, a bad variable.
[[noreturn]] void interp_bad_code(RunContext* run);
[[noreturn]] void interp_fail_with_text(RunContext* run, int number, const char* text, std::size_t length);

// Variable n of the frame (n > 0 a local, n < 0 an argument). Variables exist
// only after ENTER, never include the frame link (n = 0), and must still lie
// on the stack.
inline StackEntry* interp_variable(Invocation* inv, int n)
{
    StackEntry* frame = inv->frame;
    if (!frame || n == 0 || n > inv->local_count || -n > inv->arg_count)
        interp_bad_code(inv->run);
    StackEntry* e = n > 0 ? frame + (n - 1) : frame - 1 + n;
    if (e >= inv->run->stack_top)
        stack_underflow(inv->run);
    return e;
}

// Arithmetic with the edge cases defined: wrapping, and the most negative
// number divided by -1 gives itself with remainder 0.
inline std::int32_t interp_divide(std::int32_t a, std::int32_t b)
{
    return b == -1 ? static_cast<std::int32_t>(0u - static_cast<std::uint32_t>(a)) : a / b;
}
inline std::int32_t interp_remainder(std::int32_t a, std::int32_t b)
{
    return b == -1 ? 0 : a % b;
}
// Shifts by the count modulo 32; right shifts copy the sign.
inline std::int32_t interp_shift(std::int32_t value, std::int32_t count, bool left)
{
    unsigned s = static_cast<std::uint32_t>(count) & 31u;
    return left ? static_cast<std::int32_t>(static_cast<std::uint32_t>(value) << s) : (value >> s);
}
