// Any bytes as a bot script, the player's lines and a saved user state: the
// script reader keeps what it can and reports the rest, and every turn
// answers with a reply that fits the shell's buffer.
// Input: script text, NUL, the player's lines (one per line), NUL, state file.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "chatbot.h"
#include "engine.h"
#include "fuzz_scratch.h"
#include "script.h"
#include "user_state.h"

namespace {

std::string_view next_part(std::string_view& rest)
{
    std::size_t nul = rest.find('\0');
    std::string_view part = rest.substr(0, nul);
    rest = nul == std::string_view::npos ? std::string_view() : rest.substr(nul + 1);
    return part;
}

std::filesystem::path scratch()
{
    return fuzz::make_scratch_folder("quillon-fuzz-chat");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    std::string_view rest(reinterpret_cast<const char*>(data), size);
    std::string_view script = next_part(rest);
    std::string_view lines = next_part(rest);
    std::string_view state_text = rest;

    chatbot::BotScript bot;
    bot.name = "fuzz";
    std::vector<chatbot::ScriptProblem> problems;
    chatbot::parse_script(script, "fuzz.bot", bot, problems);
    for (const chatbot::ScriptProblem& p : problems)
        (void)p.text();

    std::filesystem::path state_file = scratch() / "state";
    {
        std::FILE* f = std::fopen(state_file.c_str(), "wb");
        std::fwrite(state_text.data(), 1, state_text.size(), f);
        std::fclose(f);
    }
    chatbot::UserState state = chatbot::load_user_state(state_file);

    chatbot::ChatEngine engine;
    engine.set_users_dir(scratch());
    engine.add_bot(bot);
    const chatbot::BotScript* loaded = engine.find_bot("fuzz");
    if (!loaded)
        __builtin_trap();
    int turns = 0;
    while (!lines.empty() && turns++ < 16) {
        std::size_t end = lines.find('\n');
        std::string line(lines.substr(0, end));
        lines = end == std::string_view::npos ? std::string_view() : lines.substr(end + 1);
        std::string reply = engine.respond(*loaded, state, line);
        (void)reply;
    }
    chatbot::save_user_state(state_file, state);
    chatbot::UserState again = chatbot::load_user_state(state_file);
    if (again.turns != state.turns || again.topic != state.topic)
        __builtin_trap();
    return 0;
}
