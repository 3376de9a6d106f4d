// The chatbot engine as the shell sees it: one initialisation per run and one
// chat turn per line the player types during a conversation.
//
// Bots are text scripts, one folder per bot (`chatbot/<bot>/*.bot` next to the
// executable); the script format is described in script.h. What a bot remembers
// about a user (variables, current topic, which reply comes next) lives in one
// small file per user and bot directly in the `USERS` folder, so emptying that
// folder makes every bot start afresh.
//
// Plain C++, no Qt: the engine is spoken to in UTF-8 only.
#pragma once

#include <cstddef>

// Size of the reply buffer the shell hands to a chat turn (and of its input
// buffer): a reply is cut at a character boundary to fit, NUL included.
inline constexpr std::size_t kChatbotBufferSize = 1024;

// Optional hooks of the embedding program. `report` receives every problem
// found in the scripts as "file:line: message"; without it they go to stderr.
struct ChatbotCallbacks {
    void (*report)(const char* message, void* context) = nullptr;
    void* context = nullptr;
};

// Loads every bot. argv[0] is the program's own path: the default scripts
// folder is "chatbot" beside it, else "../share/quillon/chatbot" from there
// (an installed program), else "chatbot" in the current folder.
// `scripts_dir` and `users_dir` replace the defaults when not null (the
// users folder defaults to "USERS" in the current folder, the program home);
// `log_path`, when not null, receives the problems found too. Calling it again
// replaces everything loaded before.
// Returns the number of problems found, or -1 when no scripts folder exists.
// Malformed rules are left out and reported; they never stop the others.
int chatbot_init(int argc, const char* const* argv, const char* scripts_dir, const char* users_dir,
                 const char* log_path, const ChatbotCallbacks* callbacks);

// One turn: `input` is the user's line (NUL-terminated UTF-8; invalid bytes
// are tolerated, anything past kChatbotBufferSize - 1 bytes is ignored). The
// reply is written to `output` as NUL-terminated UTF-8 of at most
// `output_size` bytes including the NUL, cut at a character boundary.
// `client` is unused (kept for callers that name a network peer).
// Returns the reply's length in bytes.
std::size_t chatbot_turn(const char* user, const char* bot, const char* input, const char* client,
                         char* output, std::size_t output_size);
