/*
 * Runs a compiled game in this process through the host channel. It points TADS at the message
 * catalogue and starts the interpreter with fixed console options, any extra options, then the
 * game. It then polls until the interpreter ends or the deadline passes. Each poll adds new output
 * to the transcript as UTF-8, answers file requests from `files` in order, dismisses any dialog,
 * and hands over the next command when a line or key is wanted. reply_to then splits that
 * transcript at the "> " markers that start a line.
 */
#include "play_session.h"

#include <chrono>
#include <cstdlib>

#include "cp1251.h"
#include "host_channel.h"

namespace playtest {

Session play(const std::string& game, const std::vector<std::string>& commands, const std::string& catalogue_dir,
             const Options& options)
{
    // This sets a process-wide variable, and it is overwritten for each session.
    setenv("TADS", catalogue_dir.c_str(), 1);
    std::vector<std::string> argv = {"Quillon", "-m700000", "-double-", "-t-", "-plain"};
    for (const std::string& o : options.runtime_options)
        argv.push_back(o);
    argv.push_back(game);

    Session s;
    // The channel is reset before each start, so a previous session's state cannot carry over.
    host_reset_channel();
    host_start_interpreter_with(argv);
    std::size_t next = 0;
    std::size_t next_file = 0;
    auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(options.timeout_ms);
    while (host_interpreter_alive()) {
        if (std::chrono::steady_clock::now() > deadline) {
            s.timed_out = true;
            break;
        }
        // The wait is capped at 200 ms, so the loop rechecks the deadline and whether the
        // interpreter is alive at least that often.
        host_wait_for_front_end_work(200);
        std::string output;
        if (host_take_output(output))
            s.transcript += cp1251_to_utf8(host_output_text(output));
        bool for_saving = false;
        if (host_file_request_pending(&for_saving)) {
            // Once the list runs out, or an entry is empty, the request gets nullptr, which
            // cancels it.
            std::string name = next_file < options.files.size() ? options.files[next_file++] : "";
            host_answer_file(name.empty() ? nullptr : name.c_str());
        }
        HostDialogRequest request;
        if (host_dialog_request_pending(&request))
            host_answer_dialog(HOST_BUTTON_NONE);
        switch (host_line_wanted()) {
        case HOST_WANT_END:
            // An ended game gets an empty line so that it can close.
            host_hand_over_line("");
            break;
        case HOST_WANT_LINE:
        case HOST_WANT_KEY:
            if (next < commands.size()) {
                // Starting "> " on a new line is what lets reply_to tell a command from text that
                // merely contains "> ".
                if (!s.transcript.empty() && s.transcript.back() != '\n')
                    s.transcript += '\n';
                s.transcript += "> " + commands[next] + "\n";
                host_hand_over_line(utf8_to_cp1251(commands[next]).c_str());
                ++next;
            } else {
                // When no commands are left, input is closed; otherwise the game would wait until
                // the deadline.
                host_close_input();
            }
            break;
        case HOST_WANT_NOTHING:
            break;
        }
    }
    host_stop_interpreter();
    s.exit_code = host_interpreter_exit_code();
    return s;
}

// Counts "> " markers only at the start of the transcript or after a newline; a marker elsewhere
// is skipped and the count is undone. The reply starts on the line after the command and stops
// before the next such marker. Example: "S\n> wait\n[wait]\n> look" with n=0 gives "[wait]\n". If
// there are fewer markers, or no newline follows the command, the result is "".
std::string reply_to(const std::string& transcript, int n)
{
    std::size_t pos = 0;
    for (int i = 0; i <= n; ++i) {
        pos = transcript.find("> ", pos);
        if (pos == std::string::npos)
            return "";
        if (pos != 0 && transcript[pos - 1] != '\n') {
            ++pos;
            --i;
            continue;
        }
        pos += 2;
    }
    std::size_t start = transcript.find('\n', pos);
    if (start == std::string::npos)
        return "";
    ++start;
    std::size_t end = start;
    for (;;) {
        end = transcript.find("> ", end);
        if (end == std::string::npos || transcript[end - 1] == '\n')
            break;
        ++end;
    }
    return transcript.substr(start, end == std::string::npos ? std::string::npos : end - start);
}

} // namespace playtest
