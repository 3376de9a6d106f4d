// The disassembler and the game-file dumper behind `quillon-dump`.
//
// Everything here reads untrusted bytes: code that runs off its end, bad
// opcodes, damaged lists and switch tables show up as "??" lines in the
// output, never as a crash or an exception.
#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <set>
#include <ostream>
#include <string>
#include <string_view>

#include "gamefile.h"

struct DumpOptions {
    // Game text is cp1251; show it as UTF-8 (off: the bytes as they are).
    bool utf8 = true;
    // Show each instruction's bytes next to it.
    bool show_bytes = true;
    // Disassemble functions and methods.
    bool code = true;
    // When not empty, show only these objects and functions (with their
    // inheritance and words) and leave out the file-wide sections.
    std::set<std::uint16_t> only;
    // Names shown after object numbers in values and operands ("#8 \"Room\"");
    // dump_game fills it from short descriptions and nouns.
    const std::map<std::uint16_t, std::string>* object_names = nullptr;
    // Source names of user properties (from a symbol file); fixed properties
    // are named without it.
    const std::map<std::uint16_t, std::string>* property_names = nullptr;
};

// Source names for a dump, as a compiler can list them: one symbol per line,
// "object N name", "function N name" or "property N name"; blank lines and
// lines starting with '#' are skipped.
struct SymbolNames {
    std::map<std::uint16_t, std::string> objects;  // objects, classes and functions
    std::map<std::uint16_t, std::string> properties;
};
// Throws GameFileError naming the file and line of a malformed entry.
SymbolNames read_symbol_file(const std::string& path);
// Writes the file read_symbol_file reads; numbers in `functions` are written
// as "function" entries. For a compiler that lists its symbols.
void write_symbol_file(const std::string& path, const SymbolNames& names,
                       const std::set<std::uint16_t>& functions = {});

// Windows-1251 bytes to UTF-8; bytes below 0x80 pass unchanged. Not the
// run-time's cp1251_to_utf8: tools built on this library need no run-time.
std::string text_to_utf8(std::string_view text);

// "sdesc" for a property with a fixed source name, else its name from
// options.property_names, else "prop59".
std::string property_label(std::uint16_t number, const DumpOptions& options = {});

// A stored value as one line: 5, #12, 'text', "text", [1 'a' #3], &sdesc,
// fn#2, nil, true, demand. Templates and code are summarised.
std::string format_value(std::uint8_t type, const std::uint8_t* data, std::size_t size,
                         const DumpOptions& options = {});

// One instruction per line: "  0005  14 FF FF        GET_LOCAL -1". Jump
// targets are resolved to addresses and the lines they reach are marked with
// "=>"; switch tables are shown as tables.
std::string disassemble(const std::uint8_t* code, std::size_t size, const DumpOptions& options = {},
                        const std::string& indent = "  ");

// The whole file: header, sections, required objects, tables, inheritance,
// vocabulary, then every object and function with its properties and code.
// Symbol names, when given, are shown in place of bare numbers.
void dump_game(std::ostream& out, const GameImage& image, const GameFileLayout& layout,
               const DumpOptions& options = {}, const SymbolNames* symbols = nullptr);
