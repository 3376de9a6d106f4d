// Compiles small sources in memory for the compiler tests.
#pragma once

#include "compile.h"

#include <map>
#include <string>
#include <unordered_map>

struct Compiled {
    bool ok = false;
    std::string messages;  // every diagnostic, one per line
    GameImage image;
    std::unordered_map<std::string, std::uint16_t> numbers;

    std::uint16_t number(const std::string& name) const;
    // The decoded object record of a named object.
    GameObjectData object(const std::string& name) const;
    // A property record of a named object; fails the test when missing.
    GameProperty property(const std::string& object, const std::string& prop) const;
    bool has_property(const std::string& object, const std::string& prop) const;
    // The bytecode of a named function.
    std::vector<std::uint8_t> function(const std::string& name) const;
};

// The required objects and functions every game needs, for sources that
// are about something else.
extern const char* const kPrelude;

// Compiles `main` (as "main.t") with optional further files; `options`
// default to include-once and the prelude not added.
Compiled compile_text(const std::string& main, const std::map<std::string, std::string>& files = {},
                      compiler::CompileOptions options = {});
// The same with the prelude prepended to `main`.
Compiled compile_game(const std::string& main);

// "4D 01 18 00 00" and the like.
std::string hex(const std::vector<std::uint8_t>& bytes);
