// The engine's two entry points over one engine for the whole process.
#include "chatbot.h"

#include "engine.h"
#include "text.h"

#include <cstdio>
#include <cstring>
#include <fstream>
#include <mutex>

namespace {

// Serialises chatbot_init and the engine call in chatbot_turn, because the single engine, its
// random generator and the user files it writes are shared by every caller.
std::mutex g_lock;
chatbot::ChatEngine& engine() {
    // Built on first use and kept for the whole process; later chatbot_init calls reload this same
    // instance.
    static chatbot::ChatEngine instance;
    return instance;
}

}  // namespace

int chatbot_init(int argc, const char* const* argv, const char* scripts_dir, const char* users_dir,
                 const char* log_path, const ChatbotCallbacks* callbacks) {
    namespace fs = std::filesystem;
    std::lock_guard guard(g_lock);
    std::vector<fs::path> candidates;
    if (scripts_dir) {
        candidates.emplace_back(scripts_dir);
    } else {
        // Beside the program in a build tree, in share/quillon once installed,
        // or in the program home (the current folder).
        fs::path program = argc > 0 && argv && argv[0] ? fs::path(argv[0]) : fs::path();
        // Without a usable argv[0] the parent path is empty, so the first candidate becomes plain
        // "chatbot" in the current folder.
        candidates.push_back(program.parent_path() / "chatbot");
        candidates.push_back(program.parent_path() / ".." / "share" / "quillon" / "chatbot");
        candidates.emplace_back("chatbot");
    }
    engine().set_users_dir(users_dir ? fs::path(users_dir) : fs::path("USERS"));

    std::vector<chatbot::ScriptProblem> problems;
    bool loaded = false;
    // Candidates are tried in order, and the first one that is a directory wins even if it holds
    // no bot; once one loads, the rest are not tried.
    for (const fs::path& dir : candidates)
        if (!loaded) loaded = engine().load(dir, problems);
    // The problem names the first candidate, which is `scripts_dir` itself when one was given.
    if (!loaded) problems.push_back({candidates.front().string(), 0, "no chatbot scripts folder"});

    std::ofstream log;
    // A log that cannot be opened tests false below, so its lines are dropped while the report
    // still goes to the callback or stderr.
    if (log_path) log.open(log_path, std::ios::binary | std::ios::trunc);
    for (const chatbot::ScriptProblem& problem : problems) {
        std::string text = problem.text();
        if (callbacks && callbacks->report) callbacks->report(text.c_str(), callbacks->context);
        else std::fprintf(stderr, "chatbot: %s\n", text.c_str());
        if (log) log << text << '\n';
    }
    // Problems are reported even when the result is -1; the CLI turns any nonzero result into exit
    // code 1.
    return loaded ? static_cast<int>(problems.size()) : -1;
}

std::size_t chatbot_turn(const char* user, const char* bot, const char* input, const char* client,
                         char* output, std::size_t output_size) {
    if (!output || output_size == 0) return 0;
    std::string reply;
    {
        std::lock_guard guard(g_lock);
        reply = engine().turn(user ? user : "", bot ? bot : "", input ? std::string_view(input) : std::string_view());
    }
    // One byte is kept for the NUL; with output_size 1 the reply shrinks to nothing and only the
    // NUL is written.
    std::string_view fitted = chatbot::cut_utf8(reply, output_size - 1);
    std::memcpy(output, fitted.data(), fitted.size());
    output[fitted.size()] = '\0';
    return fitted.size();
}
