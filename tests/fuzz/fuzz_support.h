// What the fuzz targets share: a process set up for untrusted game data (a
// scratch folder as the current directory, a front end that takes every
// piece of output and answers every request with "nothing", input closed),
// and a run-time that loads one game and runs its code under a budget.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include "builtins.h"
#include "errors.h"
#include "loader.h"
#include "memcache.h"
#include "run_context.h"
#include "undo.h"
#include "vocabulary.h"
#include "charmap.h"

namespace fuzz {

// Once per process (from LLVMFuzzerInitialize or the first input): moves into
// a fresh scratch folder, so whatever a game writes lands there, and starts
// the front end thread.
void start_process();

// Writes `data` to `name` in the scratch folder; returns the path.
std::string write_file(const std::string& name, const std::uint8_t* data, std::size_t size);

// Interpreter instructions one call may run (counted in the interpreter's
// break-check intervals) before it is broken off as the player's break.
constexpr int BUDGET_INTERVALS = 200;

// A whole run-time around one game, built and torn down per input.
struct Run {
    ErrorContext ec;
    McmGlobalContext* global = nullptr;
    CacheContext* cache = nullptr;
    UndoContext* undo = nullptr;
    VocabularyContext voc;
    RunContext run;
    LoadContext load;
    BuiltinContext builtins;
    BuiltinFunction table[RUN_BUILTIN_SLOTS] = {};
    std::uint16_t preinit = OBJ_NONE;
    std::uint16_t flags = 0;
    int intervals_left = BUDGET_INTERVALS;

    Run();
    ~Run();
    Run(const Run&) = delete;
    Run& operator=(const Run&) = delete;

    // Loads a game file; the error number that ended it, 0 for none.
    int load_game_file(const std::string& path, int loader_flags = 0);
    // Locks every object the cache knows, which reads each one from the file.
    void touch_every_object();
    // Calls a function with no arguments under the budget; the error number.
    int call(std::uint16_t function);

    template <class Body>
    int attempt(Body&& body)
    {
        int error = 0;
        err_try(&ec, body, [&](ErrorFrame& frame) { error = frame.number; });
        return error;
    }
};

// A run-time with the fixed game `path` loaded, for targets that keep one
// game across inputs (a game that fails to load traps: the build is broken).
std::unique_ptr<Run> load_fixed_game(const char* path);

}  // namespace fuzz
