// The engine proper: the loaded bots and one turn of conversation.
#pragma once

#include "script.h"
#include "user_state.h"

#include <filesystem>
#include <map>
#include <random>
#include <string>
#include <string_view>
#include <vector>

namespace chatbot {

// Said when the bot does not exist or none of its rules fits the line. They
// tell the player the way back to the game, since a silent bot would leave a
// screen-reader user with nothing to go on.
extern const char* const kNoBotReply;
extern const char* const kNoRuleReply;

// Captured words kept in a variable are cut to this many bytes, so that a
// reply quoting them still fits the shell's buffer with its code.
inline constexpr std::size_t kMaxValueBytes = 200;

class ChatEngine {
public:
    ChatEngine();

    // Loads every bot folder under `scripts_dir`; returns false when there is
    // no such folder.
    bool load(const std::filesystem::path& scripts_dir, std::vector<ScriptProblem>& problems);
    void add_bot(BotScript bot);
    void set_users_dir(std::filesystem::path users_dir) { users_dir_ = std::move(users_dir); }
    const std::filesystem::path& users_dir() const { return users_dir_; }
    const BotScript* find_bot(std::string_view name) const;

    // One turn: the state is read from and written back to the users folder.
    std::string turn(std::string_view user, std::string_view bot, std::string_view input);

    // The turn itself, on a state the caller keeps.
    std::string respond(const BotScript& bot, UserState& state, std::string_view input);

private:
    std::map<std::string, BotScript, std::less<>> bots_;
    std::filesystem::path users_dir_ = "USERS";
    std::mt19937 random_;
};

}  // namespace chatbot
