/*
 * Compiles source text held in memory and looks up pieces of the resulting image by name for the
 * compiler tests. compile_text loads a main file and any extra files into memory, runs the
 * compiler, and stores the outcome, the image, the name-to-number table and the formatted
 * diagnostics in a Compiled. The lookup methods of Compiled turn a name into its number through
 * that table, then scan the image records for it. A missing name records a gtest failure and
 * returns a default value rather than throwing, so the test keeps running and reports the rest.
 */
#include "compiler_test_support.h"

#include <gtest/gtest.h>

#include <cstdio>

// Declares the required objects and functions, one per line, so a test source about something else
// compiles without the missing-required errors.
const char* const kPrelude =
    "Me: object ;\n"
    "takeVerb: object ;\n"
    "strObj: object ;\n"
    "numObj: object ;\n"
    "againVerb: object ;\n"
    "pardon: function { }\n"
    "init: function { }\n";

std::uint16_t Compiled::number(const std::string& name) const
{
    auto it = numbers.find(name);
    // A missing name fails the test but still returns 0, so the caller carries on with number 0
    // instead of stopping.
    EXPECT_NE(it, numbers.end()) << "no symbol " << name;
    return it == numbers.end() ? 0 : it->second;
}

GameObjectData Compiled::object(const std::string& name) const
{
    std::uint16_t n = number(name);
    // Both the number and the record type must match, so a function record with this name is not
    // returned as an object.
    for (const GameRecord& r : image.records)
        if (r.number == n && r.type == OBJREC_OBJECT)
            return decode_object(r.data.data(), r.data.size());
    ADD_FAILURE() << "no object record for " << name;
    return {};
}

bool Compiled::has_property(const std::string& obj, const std::string& prop) const
{
    // Unlike property(), an unknown property name gives a plain false, not a test failure; the
    // object name must still exist, or object() fails the test.
    auto it = numbers.find(prop);
    if (it == numbers.end())
        return false;
    for (const GameProperty& p : object(obj).properties)
        if (p.number == it->second)
            return true;
    return false;
}

GameProperty Compiled::property(const std::string& obj, const std::string& prop) const
{
    std::uint16_t n = number(prop);
    for (const GameProperty& p : object(obj).properties)
        if (p.number == n)
            return p;
    ADD_FAILURE() << "no property " << prop << " in " << obj << "\n" << messages;
    return {};
}

std::vector<std::uint8_t> Compiled::function(const std::string& name) const
{
    std::uint16_t n = number(name);
    for (const GameRecord& r : image.records)
        if (r.number == n && r.type == OBJREC_FUNCTION)
            return r.data;
    ADD_FAILURE() << "no function record for " << name << "\n" << messages;
    return {};
}

Compiled compile_text(const std::string& main, const std::map<std::string, std::string>& files,
                      compiler::CompileOptions options)
{
    compiler::MemoryFiles memory;
    memory.add("main.t", main);
    for (const auto& [path, text] : files)
        memory.add(path, text);
    compiler::Diagnostics diagnostics;
    Compiled result;
    // When no timestamp is given, a fixed one is used so repeated runs produce the same image and
    // tests can compare bytes.
    if (options.build.timestamp.empty())
        options.build.timestamp = "Tue Dec 15 08:00:00 2026";
    result.ok = compiler::compile_program("main.t", options, memory, diagnostics, result.image,
                                          &result.numbers);
    // Diagnostics are formatted whatever the outcome, so messages also holds warnings from a build
    // that succeeded.
    result.messages = diagnostics.format_all();
    return result;
}

Compiled compile_game(const std::string& main)
{
    // The prelude goes last so that line numbers in `main` stay as written.
    return compile_text(main + "\n" + kPrelude);
}

std::string hex(const std::vector<std::uint8_t>& bytes)
{
    std::string out;
    char buffer[4];
    for (std::uint8_t b : bytes) {
        // Each byte becomes two uppercase hex digits plus the terminator, which fits the four-byte
        // buffer; {0x4D, 0x01} gives "4D 01".
        std::snprintf(buffer, sizeof buffer, "%02X", b);
        if (!out.empty())
            out += ' ';
        out += buffer;
    }
    return out;
}
