// Any few lines as the player's commands to a fixed game, each run through
// the whole command path: the game's preparse hook, sentences, actors, verb
// templates, object resolution and questions, the game's verb and object
// methods, and the daemons and fuses at the end of the turn. Each input is
// taken back through the undo log afterwards, so inputs start from nearly
// the same game. Input: up to eight lines, separated by line feeds.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>

#include "command.h"
#include "fuzz_support.h"
#include "parser.h"
#include "tads_encodings.h"

namespace {

fuzz::Run* world()
{
    static std::unique_ptr<fuzz::Run> run = [] {
        auto r = fuzz::load_fixed_game(QUILLON_FUZZ_GAME);
        r->call(r->preinit);
        r->call(r->voc.required[REQ_START_FUNCTION]);
        return r;
    }();
    return run.get();
}

constexpr int MAX_LINES = 8;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    fuzz::Run* w = world();
    std::string input(reinterpret_cast<const char*>(data), size);
    undo_savepoint(w->undo);
    std::uint32_t savepoints = w->undo->savepoints;

    std::size_t start = 0;
    for (int n = 0; n < MAX_LINES && start <= input.size(); ++n) {
        std::size_t end = input.find('\n', start);
        if (end == std::string::npos)
            end = input.size();
        std::string text = input.substr(start, end - start);
        start = end + 1;
        text = text.substr(0, std::min(text.find('\0'), VOC_LINE_SIZE - 1));
        char line[VOC_LINE_SIZE];
        std::memcpy(line, text.c_str(), text.size() + 1);
        w->intervals_left = fuzz::BUDGET_INTERVALS;
        w->run.stack_top = w->run.stack_base;
        w->run.frame_base = w->run.stack_base;
        w->run.call_depth = 0;
        w->voc.redo = false;
        // Quit, restart, the budget's break and game errors all end the line.
        w->attempt([&] { voc_command_line(&w->voc, line, sizeof line); });
    }

    // Back to before this input, as far as the log reaches.
    for (int turns = 0; turns <= MAX_LINES * 4 && w->undo->savepoints >= savepoints; ++turns)
        if (w->attempt([&] { undo_to_savepoint(w->undo); }) != 0)
            break;
    w->run.stack_top = w->run.stack_base;
    return 0;
}
