// A small world for running game code without a loader or a parser: the
// records of a compiled (or hand-built) game image go straight into a memory
// cache, a fake inheritance table stands in for the parser, two fake
// built-ins print values, and printed text is collected in a string.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <unordered_map>
#include <vector>

#include "contents.h"
#include "errors.h"
#include "gamefile.h"
#include "interpreter.h"
#include "memcache.h"
#include "objects.h"
#include "run_context.h"
#include "undo.h"
#include "values.h"

struct Vm {
    ErrorContext ec{};
    McmGlobalContext* global = nullptr;
    CacheContext* cache = nullptr;
    UndoContext* undo = nullptr;
    std::vector<StackEntry> stack;
    std::vector<std::uint8_t> heap;
    RunContext run;
    BuiltinFunction builtins[RUN_BUILTIN_SLOTS] = {};
    SetupContext setup;
    std::string output;
    // The fake parser's inheritance table.
    std::map<std::uint16_t, InheritanceView> inheritance;
    std::vector<std::uint16_t> deleted;

    explicit Vm(std::size_t stack_entries = 512, std::size_t heap_size = 65535);
    ~Vm();
    Vm(const Vm&) = delete;
    Vm& operator=(const Vm&) = delete;

    // Puts every record of the image into the cache under its number and its
    // inheritance records into the fake table.
    void load(const GameImage& image);
    // Calls a function; returns what it printed, followed by "[E<number>]"
    // when an error escaped.
    std::string call(std::uint16_t function, int arg_count = 0);
    // Evaluates a property of an object the same way.
    std::string eval(std::uint16_t object, std::uint16_t property, int arg_count = 0);
    // A value as the fake say built-in prints it: 5, 'text', nil, true,
    // #obj, &prop, fn#n, [1 2 3].
    static std::string show(const StackEntry& value);
    // Objects whose lock count is not zero.
    std::vector<std::uint16_t> locked_objects() const;
    std::size_t depth() const { return static_cast<std::size_t>(run.stack_top - run.stack_base); }
    const StackEntry& top() const { return run.stack_top[-1]; }
};

// Built-in 0 ("say"): prints its first argument with Vm::show and drops any
// second one. Built-in 13 ("getarg"): pushes argument n of the caller.
constexpr std::uint16_t FAKE_SAY = BI_SAY;
constexpr std::uint16_t FAKE_GETARG = BI_GETARG;

// A compiled program with its symbol numbers.
struct Program {
    bool ok = false;
    std::string messages;
    GameImage image;
    std::unordered_map<std::string, std::uint16_t> numbers;
    std::uint16_t operator[](const std::string& name) const;
};
// Compiles `source` after a prelude that defines the required objects.
Program compile(const std::string& source);

// Compiles `source` with a function `test` and returns what calling it prints.
std::string run_program(const std::string& source);
