// Any bytes as a saved game of a fixed game: a result code, and a restore that
// succeeds leaves a game whose objects all read back and that saves and
// restores again. Fresh run-time per input, so a finding replays alone.
//
// QUILLON_FUZZ_WRITE_SAVE=path writes a seed instead: the game after its
// preinit and start functions ran.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

#include "fuzz_support.h"
#include "savegame.h"
#include "tads_encodings.h"

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    fuzz::start_process();
    if (const char* seed = std::getenv("QUILLON_FUZZ_WRITE_SAVE")) {
        fuzz::Run run;
        if (run.load_game_file(QUILLON_FUZZ_GAME) != 0)
            std::exit(1);
        run.call(run.preinit);
        run.call(run.voc.required[REQ_START_FUNCTION]);
        std::exit(save_game(&run.voc, seed, std::getenv("QUILLON_FUZZ_SAVE_GAME_NAME")) == SAVE_OK ? 0 : 1);
    }
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    std::string path = fuzz::write_file("game.sav", data, size);
    char name[256];
    saved_game_name(path.c_str(), name, sizeof name);

    fuzz::Run run;
    if (run.load_game_file(QUILLON_FUZZ_GAME) != 0)
        __builtin_trap();
    undo_savepoint(run.undo);
    int result = RESTORE_CORRUPT;
    run.attempt([&] { result = restore_game(&run.voc, path.c_str()); });
    if (result != RESTORE_OK)
        return 0;
    run.touch_every_object();
    std::string again = fuzz::write_file("again.sav", nullptr, 0);
    int saved = SAVE_FAILED;
    run.attempt([&] { saved = save_game(&run.voc, again.c_str(), nullptr); });
    if (saved != SAVE_OK)
        __builtin_trap();
    int restored = RESTORE_CORRUPT;
    run.attempt([&] { restored = restore_game(&run.voc, again.c_str()); });
    if (restored != RESTORE_OK)
        __builtin_trap();
    return 0;
}
