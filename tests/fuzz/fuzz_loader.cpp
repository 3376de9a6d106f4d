// Any bytes as a game file: the loader answers with a loader error or a game
// whose objects all read back; a game that loads is played under an
// instruction budget: its preinit and start functions, then the play loop up
// to the first command, which finds the input closed and quits. A game whose
// prompt or status line fails must not keep the loop from getting there.
#include <cstddef>
#include <cstdint>

#include "command.h"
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
    run.attempt([&] { voc_play(&run.run, &run.voc, run.preinit, nullptr); });
    return 0;
}
