// Any bytes given to the reader end in an image or a GameFileError; whatever
// reads can be dumped; any bytes can be disassembled.
#include <cstddef>
#include <cstdint>
#include <sstream>

#include "dump.h"
#include "gamefile.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    for (GameReadMode mode : {GameReadMode::strict, GameReadMode::lenient}) {
        try {
            GameFileLayout layout;
            GameImage image = read_game_image(data, size, &layout, mode);
            std::ostringstream out;
            dump_game(out, image, layout);
        } catch (const GameFileError&) {
        }
    }
    disassemble(data, size);
    return 0;
}
