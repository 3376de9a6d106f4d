// What a bot remembers about one user between turns, and its file.
//
// One file per user and bot, directly in the users folder (never in a
// sub-folder, so that deleting the folder's files forgets everything):
// "<user>.<bot>.state", where every byte of the names outside A-Z, a-z, 0-9,
// '_' and '-' is written as %XX, so that no name can reach another folder.
//
// The file is UTF-8 text, one fact per line:
//   quillon-chat-state 1
//   topic <name>
//   turns <count>
//   var <name> <value to the end of the line>
//   next <rule key> <counter>
// A file that does not start with the first line counts as no file; lines
// that make no sense are skipped.
#pragma once

#include <filesystem>
#include <map>
#include <string>
#include <string_view>

namespace chatbot {

struct UserState {
    std::string topic;
    long turns = 0;
    std::map<std::string, std::string> variables;
    std::map<std::string, long> counters;  // by rule key: where its replies go on
};

std::string state_file_name(std::string_view user, std::string_view bot);

// A missing or unreadable file gives a fresh state.
UserState load_user_state(const std::filesystem::path& file);

// Removes the state files (and their temporaries) from a users folder, and
// nothing else: not other files, not sub-folders, and nothing at all when
// the folder itself is a symbolic link, which may lead anywhere. A state file
// that is a link loses the link, never what it points to.
void clear_user_states(const std::filesystem::path& users_dir);

// Writes through a temporary file, so a failed write never leaves half a
// state behind. Returns false when the state could not be kept.
bool save_user_state(const std::filesystem::path& file, const UserState& state);

}  // namespace chatbot
