// The bytecode interpreter: runs the code of functions and methods, and the
// two entry points through which the rest of the run-time runs game code,
// evaluating a property and calling a function.
//
// Everything the code works on lives on the evaluation stack and in the value
// heap (values.h); objects are read through objects.h. Code is read in place
// from its object, which stays locked while it runs, except around calls:
// there the position becomes an offset, the object is unlocked so that the
// memory cache may move or evict it, and the position is rebuilt afterwards.
//
// Game code is untrusted: every operand, jump, inline value and switch table
// is checked against the bounds of the code it belongs to, and every variable
// number against the frame, so that bad bytecode ends in a run-time error.
#pragma once

#include <cstddef>
#include <cstdint>

#include "run_context.h"

// One entry of the external-function table. Calling an external function is
// an error that names it, so only the name is kept (with its terminator).
constexpr std::size_t EXTERNAL_ENTRY_SIZE = 44;
struct ExternalFunction {
    char name[EXTERNAL_ENTRY_SIZE];
};

// Instructions between two questions to the host's break check.
constexpr int INTERP_BREAK_INTERVAL = 1000;
// Invocations nested deeper than this raise 1001 (stack overflow): the game's
// stack would usually overflow first, but a large stack option must not let
// recursion exhaust the machine's own stack.
constexpr int INTERP_MAX_CALL_DEPTH = 1000;
// Redirected properties followed by one evaluation before it counts as a
// cycle (1043).
constexpr int INTERP_MAX_REDIRECTS = 256;
// What the symbol lookup answers for every name: the system keeps no
// symbol table.
inline constexpr char INTERP_NO_SYMBOL[] = "<NO SYMBOL TABLE>";
// Spare bytes of an object that NEW_OBJECT creates.
constexpr std::size_t INTERP_NEW_OBJECT_SPARE = 64;

// Runs `length` bytes of code that start `offset` bytes into `object` until a
// return instruction; results are left on the stack.
void execute(RunContext* run, std::uint16_t object, std::size_t offset, std::size_t length, std::uint16_t self,
             std::uint16_t property, int arg_count);

// Calls a function with `arg_count` arguments already on the stack (first
// argument on top); its result, if any, is left on the stack.
void call_function(RunContext* run, std::uint16_t function, int arg_count);

// Evaluates `property` of `object` (searching superclasses; with
// inherited_only the object itself is skipped) with `self` as self: a method
// runs with the arguments on the stack, a print-string prints and pushes
// nothing, a missing property pushes nil, any other value is pushed.
void evaluate_property(RunContext* run, std::uint16_t object, std::uint16_t property, bool inherited_only,
                       int arg_count, std::uint16_t self);

// 1010 for object 0xFFFF; 2020 when the property, looked up through the
// class tree, holds code or a print-string.
void check_data_property(RunContext* run, std::uint16_t object, std::uint16_t property);

// Prints text: through the run context's print function when one is set,
// else through the output formatter.
void interp_print(RunContext* run, const std::uint8_t* text, std::size_t length);

// Points the run context's parser operations (run->parser_objects) at the
// vocabulary's inheritance table and its object creation and deletion.
void interp_use_vocabulary(RunContext* run);

// Marks the built-ins of builtins_register that never touch the memory
// cache nor run game code (list and string functions, regular expressions)
// in run->builtin_plain: the running code stays locked across their calls.
// The cache cannot tell the difference: it does nothing during such a call,
// and the code's place in its order of use is set by its last unlock.
void interp_mark_plain_builtins(RunContext* run);

// Fills the formatter's game hooks with the interpreter's services for this
// run: evaluating a property for what it prints, and calling the output
// filter. The player's location is the parser's to give.
struct OutputGameHooks;
void interp_output_hooks(RunContext* run, OutputGameHooks* hooks);
