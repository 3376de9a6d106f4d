// The last pass: the resolved program and its generated code become a
// GameImage (object records, inheritance and vocabulary records, required
// objects and the small tables), ready for the game-file writer.
#pragma once

#include "codegen.h"
#include "diagnostics.h"
#include "gamefile.h"
#include "program.h"

#include <string>

namespace compiler {

struct BuildOptions {
    // Missing required objects and functions (Me, init, ...) become warnings.
    bool allow_missing_required = false;
    // The 24-character compile time stamp; empty: the current time.
    std::string timestamp;
};

// Fills `image`. Problems go to `diagnostics`; the image is complete only
// when no error was reported.
void build_image(ResolvedProgram& program, Diagnostics& diagnostics, const BuildOptions& options,
                 GameImage& image);

} // namespace compiler
