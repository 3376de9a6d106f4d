// Plays a compiled game in this process through the host channel, the way
// the shell does: the interpreter thread runs the game, this side takes each
// hand-over of output and types the next command.
//
// The transcript reads like a terminal session: the text before the first
// command, then "> command" and the text it produced, for every command.
// Commands are UTF-8 and typed in cp1251; the transcript comes back in UTF-8.
#pragma once

#include <string>
#include <vector>

namespace playtest {

struct Session {
    std::string transcript;
    int exit_code = 0;
    bool timed_out = false;
};

struct Options {
    // Runtime options before the game file (the console's fixed ones are
    // always there).
    std::vector<std::string> runtime_options;
    // Answers to file dialogs, in order; an empty one cancels.
    std::vector<std::string> files;
    int timeout_ms = 20000;
};

// `catalogue_dir` holds tadserr.msg.
Session play(const std::string& game, const std::vector<std::string>& commands, const std::string& catalogue_dir,
             const Options& options = {});

// The text after "> command" up to the next command (or the end), for the
// n-th command (0-based) of a transcript made by play().
std::string reply_to(const std::string& transcript, int n);

} // namespace playtest
