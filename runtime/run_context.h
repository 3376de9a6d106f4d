// The run-time's central record: one per run of a game, built by the runtime
// entry (entry.cpp) and handed to every run-time operation as its first
// argument. The records it points to belong to their own files; they are only
// forward-declared here so that this header stays the one everybody includes.
//
// Member order follows the order in which the entry builds them. Owners of a
// pointed-to record may add members at the end of this struct as they need.
#pragma once

#include <cstdint>

struct ErrorContext;       // errors.h
struct CacheContext;       // memcache: the client cache context
struct StackEntry;         // values: one evaluation-stack slot
struct UndoContext;        // undo
struct OutputContext;      // formatter (none in this system)
struct BuiltinContext;     // builtins_core
struct TraceContext;       // no debugger: an empty record
struct VocabularyContext;  // vocabulary
struct SetupContext;       // contents: context of the demand loader
struct ExternalFunction;   // interpreter: one external-function entry
struct LookupCache;        // objects: remembered property lookups

// A built-in receives its context and the number of arguments on the stack.
using BuiltinFunction = void (*)(BuiltinContext* ctx, int arg_count);
// Computes a property on demand (contents lists) the first time it is read.
using DemandLoader = void (*)(void* context, std::uint16_t object, std::uint16_t property);

constexpr int RUN_BUILTIN_SLOTS = 100;

struct RunContext {
    ErrorContext* errors = nullptr;
    CacheContext* cache = nullptr;

    // Evaluation stack: limit is base plus the stack size in entries.
    StackEntry* stack_base = nullptr;
    StackEntry* stack_limit = nullptr;
    StackEntry* stack_top = nullptr;
    StackEntry* frame_base = nullptr;

    // Value heap: strings and lists laid end to end from base to top.
    std::uint8_t* heap_base = nullptr;
    std::uint8_t* heap_top = nullptr;
    std::uint8_t* heap_end = nullptr;

    UndoContext* undo = nullptr;          // none when undo is off
    OutputContext* output = nullptr;      // always none here
    BuiltinContext* builtins = nullptr;
    BuiltinFunction* builtin_table = nullptr;  // RUN_BUILTIN_SLOTS entries
    TraceContext* trace = nullptr;
    VocabularyContext* vocabulary = nullptr;

    DemandLoader demand_loader = nullptr; // supcont
    void* demand_context = nullptr;       // its SetupContext

    ExternalFunction* external_functions = nullptr;  // none until "EXTCNT"
    int external_count = 0;

    const char* game_name = nullptr;
    const char* game_directory = nullptr; // "" when the name has no folder part

    // Property lookups remembered for the interpreter (lookup_property_cached);
    // none: every lookup searches.
    LookupCache* lookups = nullptr;
};
