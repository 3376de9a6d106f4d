// A run-time for testing built-ins: a TADS source is compiled in memory,
// written as a game file and loaded with the real loader into a cache,
// vocabulary, undo log, stack and heap, with the real built-in table.
// Printed text (say, print-strings) is collected in `output`.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <utility>
#include <unordered_map>
#include <vector>

#include "builtins.h"
#include "errors.h"
#include "loader.h"
#include "memcache.h"
#include "run_context.h"
#include "undo.h"
#include "values.h"
#include "vocabulary.h"

struct World {
    ErrorContext ec;
    McmGlobalContext* global = nullptr;
    CacheContext* cache = nullptr;
    UndoContext* undo = nullptr;
    VocabularyContext voc;
    std::vector<StackEntry> stack;
    std::vector<std::uint8_t> heap;
    RunContext run;
    LoadContext load;
    BuiltinContext builtins;
    BuiltinFunction table[RUN_BUILTIN_SLOTS] = {};
    std::unordered_map<std::string, std::uint16_t> numbers;
    // Names by kind ("object", "function", "property") and number, for show().
    std::map<std::pair<std::string, std::uint16_t>, std::string> names;
    std::string compile_messages;
    bool loaded = false;
    std::string output;
    std::size_t printed_length = 0;

    // Compiles `source` after a prelude with the required objects and
    // functions, and loads it. `heap_size` bytes of value heap; `files` are
    // further sources the main one may include, by name.
    explicit World(const std::string& source, std::size_t heap_size = 65535,
                   const std::map<std::string, std::string>& files = {});
    ~World();
    World(const World&) = delete;
    World& operator=(const World&) = delete;

    std::uint16_t operator[](const std::string& name) const;

    // Calls a function of the game with no arguments. Returns what it
    // printed, then its result as show() gives it when it returned one, or
    // "[E<number>]" when an error escaped. The stack is reset afterwards.
    std::string call(const std::string& function);
    // The same for a function called for what it does: only the printed
    // text (and "[E<number>]"), never its result.
    std::string run_only(const std::string& function);
    // The error number `function` ended with (0 for none).
    int error_of(const std::string& function);

    // Starts a turn in the undo log.
    void savepoint() { undo_savepoint(undo); }

    // 5, 'text', nil, true, [1 2 3]; objects, functions and properties by
    // their names in the source (#N, fn#N, &N when nameless).
    std::string show(const StackEntry& value) const;
    std::string show_list(const std::uint8_t* list) const;
};
