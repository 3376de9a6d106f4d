// The compiler as a library: runs the passes from source files to a
// GameImage. quillon-compile and the tests call this.
#pragma once

#include "diagnostics.h"
#include "gamefile.h"
#include "image_builder.h"
#include "preprocessor.h"

#include <cstdint>
#include <string>
#include <unordered_map>

namespace compiler {

struct CompileOptions {
    PreprocessOptions preprocess;
    BuildOptions build;
};

// Compiles `main_file` (read through `files`) into `image`. Returns true when
// no error was reported; the messages are in `diagnostics` either way.
// When `numbers` is given it receives the number of every named object,
// function and property (for tests and tools that show names).
bool compile_program(const std::string& main_file, const CompileOptions& options, SourceFiles& files,
                     Diagnostics& diagnostics, GameImage& image,
                     std::unordered_map<std::string, std::uint16_t>* numbers = nullptr,
                     std::string* symbol_listing = nullptr);

// A symbol listing fills `symbol_listing` with one line per name:
// "object N name", "function N name" or "property N name" (what quillon-dump
// reads with --symbols).

} // namespace compiler
