// Any bytes as a game file: the loader answers with a loader error or a game
// whose objects all read back; a game that loads runs its preinit and start
// functions under an instruction budget.
#include <cstddef>
#include <cstdint>

#include "fuzz_support.h"
#include "tads_encodings.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    fuzz::start_process();
    std::string path = fuzz::write_file("game.gam", data, size);
    {
        fuzz::Run preloaded;
        preloaded.load_game_file(path, LOAD_PRELOAD);
    }
    fuzz::Run run;
    if (run.load_game_file(path) != 0)
        return 0;
    run.touch_every_object();
    run.call(run.preinit);
    run.call(run.voc.required[REQ_START_FUNCTION]);
    return 0;
}
