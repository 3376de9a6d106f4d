// The built-in functions: the context they share, the helpers every built-in
// uses for its arguments and errors, and the table that CALL_BUILTIN indexes.
//
// A built-in receives its context and the number of arguments on the stack,
// first argument on top. It pops exactly what it reads, in order, checks each
// type as it goes and pushes at most one result. The core built-ins live in
// builtins_core.cpp, those for files, the parser and the system in
// builtins_system.cpp; the table itself (builtins_register) is in
// builtins_core.cpp, one line per built-in in number order.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>

#include "regex_engine.h"
#include "run_context.h"

struct ErrorContext;
struct HostAppContext;

// Files a game may hold open at once; a handle is the slot number.
constexpr int BUILTIN_FILE_SLOTS = 10;
// Saved games get this extension when the host names none.
inline constexpr char BUILTIN_DEFAULT_SAVE_EXTENSION[] = "sav";

// Buffer sizes for converted string arguments (text and terminator).
constexpr std::size_t BUILTIN_PATH_SIZE = 260;
constexpr std::size_t BUILTIN_PROMPT_SIZE = 128;
constexpr std::size_t BUILTIN_SCORE_TEXT_SIZE = 80;
constexpr std::size_t BUILTIN_LINE_SIZE = 128;

struct BuiltinFile {
    std::FILE* file = nullptr;  // none: the slot is free
    bool binary = false;
};

struct BuiltinContext {
    ErrorContext* errors = nullptr;
    RunContext* run = nullptr;

    // rand: the seed, and whether randomize has switched to the randomised
    // generator.
    std::uint32_t random_seed = 0;
    bool randomized = false;

    BuiltinFile files[BUILTIN_FILE_SLOTS];
    // File security: 0 to 4 each (see fopen).
    int read_level = 2;
    int write_level = 2;

    // Without a leading dot; none means BUILTIN_DEFAULT_SAVE_EXTENSION.
    const char* save_extension = nullptr;

    // reSearch and reGetGroup: the groups of the last search stay here.
    RegexContext regex;

    HostAppContext* host_app = nullptr;  // may be none

    // gettime(2): milliseconds counted from the first such call.
    bool clock_started = false;
    long clock_start_ms = 0;

    // The file the player last chose in a file dialog (askfile): a game may
    // always write the file the player picked, wherever it is.
    std::string player_file;
};

// Gives a zero-filled context its links, levels and extension and prepares
// its regex context. The entry calls this once per run.
void builtins_init(BuiltinContext* ctx, ErrorContext* ec, RunContext* run, HostAppContext* host_app,
                   int read_level, int write_level, const char* save_extension);
// Closes the game's open files and frees the regex context.
void builtins_free(BuiltinContext* ctx);

// Fills `table` (`slots` entries, normally RUN_BUILTIN_SLOTS) from the list of
// built-ins in number order; the slots after the list stay empty. A list
// longer than the table raises 505.
void builtins_register(BuiltinContext* ctx, BuiltinFunction* table, std::size_t slots);

// The name of built-in `number` as errors show it ("?" outside the list).
const char* builtin_name(int number);

// ---- helpers for built-ins ----

inline RunContext* builtin_run(BuiltinContext* ctx) { return ctx->run; }

// 1025 unless min <= arg_count <= max.
void builtin_check_count(BuiltinContext* ctx, int arg_count, int min, int max);
// 1023 (invalid type) naming the built-in.
[[noreturn]] void builtin_type_error(BuiltinContext* ctx, const char* name);
// 1024 (invalid value) naming the built-in.
[[noreturn]] void builtin_value_error(BuiltinContext* ctx, const char* name);
// Signals `number` with no arguments.
[[noreturn]] void builtin_error(BuiltinContext* ctx, int number);
// Pops and drops `count` entries.
void builtin_discard(BuiltinContext* ctx, int count);

// Copies a string value (length-prefixed) into `buffer` as NUL-terminated
// text, decoding backslash sequences: \( and \) are dropped with the
// parenthesis, \n gives a newline, \t a tab, a backslash before any other
// byte gives that byte, a final lone backslash stays. 1038 when the text and
// its terminator do not fit `size`. Returns the text's length.
std::size_t string_to_text(BuiltinContext* ctx, const std::uint8_t* string, char* buffer, std::size_t size);

// Appends the saved-game extension (the host's, else "sav") to a file name
// whose last path component has no dot; 1038 when it does not fit.
void builtin_add_save_extension(BuiltinContext* ctx, char* name, std::size_t size);
// Whether the game may create or overwrite `name` (the run-time's 8-bit
// spelling, relative to the current folder), a file it named itself for
// save or logging: the write level's folder rule (symbolic links followed
// before the game folder is compared), while the file the player chose and
// the player's own "saves" and "logs" folders stay open at every level.
bool builtin_may_write(BuiltinContext* ctx, const char* name);
