// The run-time's central record: one per run of a game, built by the runtime
// entry (entry.cpp) and handed to every run-time operation as its first
// argument. The records it points to belong to their own files; they are only
// forward-declared here so that this header stays the one everybody includes.
//
// Member order follows the order in which the entry builds them. Owners of a
// pointed-to record may add members at the end of this struct as they need.
#pragma once

#include <cstddef>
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

// Where printed game text goes: the formatter's entry point (out_print).
using PrintText = int (*)(const char* text, std::size_t length);
// Asked every 1000 instructions whether the player wants to interrupt.
using BreakCheck = bool (*)(void* context);

// What the interpreter and the contents lists need of the parser's
// inheritance table (one record per object: flags INHFLAG_*, location,
// inherited location).
struct InheritanceView {
    std::uint8_t flags = 0;
    std::uint16_t location = 0xFFFF;
    std::uint16_t inherited_location = 0xFFFF;
};
// The parser's side of objects: filled in by the vocabulary. While a member
// is unset the interpreter acts as if the table were empty (no object counts
// as created while the game runs, contents lists come out empty).
struct ParserObjectOps {
    // The record of `object`; false when it has none.
    bool (*find)(VocabularyContext* voc, std::uint16_t object, InheritanceView* out) = nullptr;
    // The first object numbered `from` or higher that has a record, with its
    // record; 0xFFFF when there is none.
    std::uint16_t (*next)(VocabularyContext* voc, std::uint32_t from, InheritanceView* out) = nullptr;
    // NEW_OBJECT made `object` (superclass 0xFFFF: none): write the undo
    // record, give it an inheritance record flagged as created while the game
    // runs, and copy its inherited words.
    void (*created)(VocabularyContext* voc, std::uint16_t object, std::uint16_t superclass) = nullptr;
    // DELETE_OBJECT is about to free `object`: write the undo record, remove
    // its words and inheritance record, forget the parser's references to it.
    void (*deleting)(VocabularyContext* voc, std::uint16_t object) = nullptr;
};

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
    // Heap blocks never change in place, and their space is used again only
    // once the top has come down (a compaction, a block given back), which
    // this counts: until then a heap list's address stands for its contents.
    // So the last two lists counted are remembered: a loop's test does not
    // walk them again, even with another list counted in between.
    std::uint64_t heap_epoch = 0;
    struct CountedList {
        const std::uint8_t* list = nullptr;  // in the heap; `length` elements
        std::uint64_t epoch = 0;
        std::int32_t length = 0;
    };
    CountedList counted[2];  // the one counted last first

    UndoContext* undo = nullptr;          // none when undo is off
    OutputContext* output = nullptr;      // always none here
    BuiltinContext* builtins = nullptr;
    BuiltinFunction* builtin_table = nullptr;  // RUN_BUILTIN_SLOTS entries
    // By slot: the built-in there works only on the stack, the value heap and
    // its own state, never on the memory cache or game code, so the running
    // code keeps its lock across the call rather than giving it up and taking
    // it back (see interp_mark_plain_builtins). None marked: every call gives
    // it up.
    bool builtin_plain[RUN_BUILTIN_SLOTS] = {};
    TraceContext* trace = nullptr;
    VocabularyContext* vocabulary = nullptr;

    DemandLoader demand_loader = nullptr; // supcont
    void* demand_context = nullptr;       // its SetupContext

    ExternalFunction* external_functions = nullptr;  // none until "EXTCNT"
    int external_count = 0;

    const char* game_name = nullptr;
    const char* game_directory = nullptr; // "" when the name has no folder part

    // Printed text goes here; nothing is printed while it is unset.
    PrintText print_text = nullptr;
    // The host's break check; unset means the player never interrupts.
    BreakCheck break_check = nullptr;
    void* break_context = nullptr;
    // The innermost running function or method: its argument count (for
    // getarg) and how deeply invocations are nested.
    int arg_count = 0;
    int call_depth = 0;
    ParserObjectOps parser_objects;
    // Property lookups remembered for the interpreter (lookup_property_cached);
    // none: every lookup searches.
    LookupCache* lookups = nullptr;
};
