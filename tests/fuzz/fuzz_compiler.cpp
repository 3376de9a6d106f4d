// Any bytes as a source file: the preprocessor, parser and later passes end
// in diagnostics or a game image, and an image they accept reads back.
#include <cstddef>
#include <cstdint>
#include <string>

#include "compile.h"
#include "gamefile.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    compiler::MemoryFiles files;
    files.add("main.t", std::string(reinterpret_cast<const char*>(data), size));
    files.add("lib.t", "#define LIB 1\nlibObject: object sdesc = \"lib\" ;\n");
    compiler::CompileOptions options;
    options.build.timestamp = "Tue Dec 15 09:00:00 2026";
    compiler::Diagnostics diagnostics;
    GameImage image;
    if (!compiler::compile_program("main.t", options, files, diagnostics, image))
        return 0;
    std::vector<std::uint8_t> bytes = write_game_image(image);
    try {
        read_game_image(bytes.data(), bytes.size());
    } catch (const GameFileError&) {
        __builtin_trap();
    }
    return 0;
}
