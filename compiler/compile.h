// The compiler as a library: runs the passes from source files to a
// GameImage. quillon-compile and the tests call this.
#pragma once

#include "diagnostics.h"
#include "gamefile.h"
#include "image_builder.h"
#include "preprocessor.h"

#include <string>

namespace compiler {

struct CompileOptions {
    PreprocessOptions preprocess;
    BuildOptions build;
};

// Compiles `main_file` (read through `files`) into `image`. Returns true when
// no error was reported; the messages are in `diagnostics` either way.
bool compile_program(const std::string& main_file, const CompileOptions& options, SourceFiles& files,
                     Diagnostics& diagnostics, GameImage& image);

} // namespace compiler
