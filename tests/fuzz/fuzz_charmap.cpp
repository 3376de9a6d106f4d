// Any bytes as a character map file: a result code, never a crash; a map that
// loads maps every byte.
#include <cstddef>
#include <cstdint>

#include "charmap.h"
#include "fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    fuzz::start_process();
    std::string path = fuzz::write_file("map.tcp", data, size);
    charmap_reset();
    for (int fixed = 0; fixed < 2; ++fixed) {
        int result = fixed ? charmap_load_fixed(path.c_str()) : charmap_load(path.c_str());
        if (result == CHARMAP_OK) {
            unsigned sum = 0;
            for (int c = 0; c < 256; ++c)
                sum += charmap_input(static_cast<std::uint8_t>(c)) + charmap_output(static_cast<std::uint8_t>(c));
            const CharMap* map = charmap_state();
            if (map->name[CHARMAP_NAME_MAX] != '\0' || sum == 0xFFFFFFFFu)
                __builtin_trap();
        }
        charmap_reset();
    }
    return 0;
}
