// The channel between the interpreter thread and the front end: display,
// the waits for the player, file requests, standard dialogs, the interpreter
// thread itself and the front end's side of every hand-over.
//
// Every flag change that someone may be waiting for happens under the
// channel's lock and wakes all waiters, so neither side ever polls. Buffers are
// written only by the side that owns them at that moment (see host_channel.h)
// and published by the flag.
#include "host_channel.h"

#include <cstring>
#include <strings.h>
#include <string>
#include <thread>
#include <vector>

#include "console.h"
#include "cp1251.h"
#include "entry.h"
#include "host_internal.h"

HostChannel host_channel;
HostRuntimeHooks host_runtime_hooks;

namespace {

constexpr auto acquire = std::memory_order_acquire;
constexpr auto release = std::memory_order_release;

// Whether a file name has been written to the channel since its last reset
// (under the channel's lock): the three name buffers are a page each, which a
// reset of a fresh channel then leaves untouched.
bool names_written = false;

// The running interpreter thread; only the front end's thread touches these.
std::thread interpreter_thread;
std::atomic<bool> thread_finished{true};
std::atomic<int> thread_exit_code{0};

HostChannel& ch = host_channel;

// Only the interpreter thread has a front end to hand output over to. Code
// that prints on another thread (a unit test of the formatter, say) must not
// wait for a hand-over that never comes: there, what does not fit is cut.
thread_local bool on_interpreter_thread = false;

// The front end's work when the interpreter runs on the front end's own
// thread (host_run_interpreter_here); none while it runs on a thread of its own.
thread_local void (*front_end_here)() = nullptr;

void publish(std::atomic<std::uint32_t>& flag, std::uint32_t value)
{
    {
        std::lock_guard<std::mutex> guard(ch.lock);
        flag.store(value, release);
    }
    ch.changed.notify_all();
}

void check_stop()
{
    if (ch.stop_requested.load(acquire))
        throw InterpreterExit{0};
}

// Blocks the interpreter until `ready` holds or a stop is requested.
template <class Ready>
void wait_until(Ready ready)
{
    if (front_end_here) {
        // Nobody else can answer: the front end does its part here.
        while (!ch.stop_requested.load(acquire) && !ready())
            front_end_here();
        check_stop();
        return;
    }
    std::unique_lock<std::mutex> guard(ch.lock);
    ch.changed.wait(guard, [&] { return ch.stop_requested.load(acquire) || ready(); });
    guard.unlock();
    check_stop();
}

// Phases 1 and 2 of every wait: the front end takes the whole pending output.
// `continues`: an early hand-over of a full buffer, with more of the same
// turn to come.
void hand_over_output(bool continues = false)
{
    {
        std::lock_guard<std::mutex> guard(ch.lock);
        ch.output_continues.store(continues ? 1 : 0, release);
        ch.output_taken.store(0, release);
        ch.accept_output.store(1, release);
    }
    ch.changed.notify_all();
    wait_until([] { return ch.output_taken.load(acquire) != 0; });
    ch.pending_output[0] = '\0';
}

// Phase 3: waits for a line. Returns false when the front end closed its input.
bool wait_for_line(HostWant want)
{
    {
        std::lock_guard<std::mutex> guard(ch.lock);
        // A line handed over before this point is discarded here.
        ch.line_ready.store(0, release);
        ch.line_wanted.store(want, release);
    }
    ch.changed.notify_all();
    wait_until([] { return ch.line_ready.load(acquire) != 0 || ch.input_closed.load(acquire) != 0; });
    bool got = ch.line_ready.load(acquire) != 0;
    publish(ch.line_wanted, HOST_WANT_NOTHING);
    return got;
}

// Room left in pending_output for `n` bytes of text, a line end and the NUL.
bool fits(std::size_t used, std::size_t n)
{
    return used + n + 2 < sizeof ch.pending_output;
}

void transcribe(const char* text)
{
    if (!transcript_is_open())
        return;
    // The transcript is cp1251 text to be read later: an entity escape
    // becomes the code page's own character where it has one.
    if (!std::strchr(text, '\x03')) {
        transcript_write(text, false);
        return;
    }
    std::string plain;
    for (const char* p = text; *p; ++p) {
        if (*p == '\x03' && p[1] && p[2]) {
            int byte = unicode_to_cp1251(host_entity_character(p[1], static_cast<unsigned char>(p[2])));
            plain += byte > 0 ? static_cast<char>(byte) : '*';
            p += 2;
        } else {
            plain += *p;
        }
    }
    transcript_write(plain.c_str(), false);
}

// Set while the game's status line prints: its text goes to status_line.
bool status_mode = false;

} // namespace

void host_copy_cut(char* out, std::size_t size, const char* text)
{
    if (size == 0)
        return;
    std::size_t n = std::strlen(text);
    if (n > size - 1)
        n = size - 1;
    std::memcpy(out, text, n);
    out[n] = '\0';
}

// --- interpreter side -------------------------------------------------------

namespace {

// Builds the shell's argument vector from game_argument and log_argument.
std::vector<std::string> shell_arguments()
{
    std::vector<std::string> args = {"Quillon", "-m700000", "-double-", "-t-", "-plain"};
    if (ch.log_argument[0])
        args.emplace_back(ch.log_argument);
    if (ch.game_argument[0]) {
        // A name whose extension is not ".gam" is a saved game to restore.
        // Only a dot in the last component makes an extension: a folder such
        // as ".local" does not turn a game without one into a saved game.
        std::string game = ch.game_argument;
        std::size_t dot = game.rfind('.');
        std::size_t separator = game.find_last_of("/\\");
        if (dot != std::string::npos && (separator == std::string::npos || dot > separator) &&
            strcasecmp(game.c_str() + dot, ".gam") != 0)
            game = "-r" + game;
        args.push_back(game);
    }
    return args;
}

// Runs one game and the end handshake; returns the runtime entry's status, or
// the code of host_end_thread. A stop request returns 0.
int run_interpreter(std::vector<std::string> args)
{
    std::vector<char*> argv;
    for (std::string& a : args)
        argv.push_back(a.data());
    argv.push_back(nullptr);

    int code = 0;
    on_interpreter_thread = true;
    publish(ch.interpreter_running, 1);
    try {
        code = runtime_entry(static_cast<int>(args.size()), argv.data(), nullptr, "");
        // The end handshake: the player sees the last text and presses Enter.
        hand_over_output();
        wait_for_line(HOST_WANT_END);
        ch.pending_output[0] = '\0';
    } catch (const InterpreterExit& exit) {
        code = exit.code;
    }
    publish(ch.interpreter_running, 0);
    return code;
}

} // namespace

std::vector<std::string> host_shell_arguments()
{
    return shell_arguments();
}

int interpreter_thread_main(void*)
{
    run_interpreter(shell_arguments());
    return 0;
}

void host_resume_output()
{
    ch.accept_output.store(1, release);
}

void host_display(const char* text)
{
    if (!text)
        return;
    if (status_mode) {
        // The status line stays out of the game's text and its transcript,
        // whatever prompt the game prints: pieces join with a blank, and
        // what does not fit is cut.
        std::size_t used = strnlen(ch.status_line, sizeof ch.status_line);
        for (const char* p = text; *p && used + 1 < sizeof ch.status_line; ++p)
            ch.status_line[used++] = (*p == '\n' || *p == '\x02') ? ' ' : *p;
        ch.status_line[used] = '\0';
        return;
    }
    if (std::strcmp(text, ">") == 0) {
        // The prompt: it and the status line refreshed before the read stay
        // out of the player's view until the next wait.
        ch.accept_output.store(0, release);
        return;
    }
    if (ch.accept_output.load(acquire) != 1 || text[0] == '\0')
        return;

    // pending_output never overruns: what does not fit is handed over early,
    // and a piece longer than the whole buffer goes in buffer-sized lines
    // (a 0x02 piece, a short marker for the front end, is cut instead).
    // Off the interpreter thread there is nobody to hand over to: cut.
    if (text[0] == '\x02') {
        const char* rest = text + 1;
        std::size_t n = std::strlen(rest);
        std::size_t used = std::strlen(ch.pending_output);
        if (!fits(used, n) && used > 0) {
            if (!on_interpreter_thread)
                return;
            hand_over_output(true);
            used = 0;
        }
        if (!fits(0, n))
            n = sizeof ch.pending_output - 3;
        std::memmove(ch.pending_output + n + 2, ch.pending_output, used + 1);
        std::memcpy(ch.pending_output, rest, n);
        ch.pending_output[n] = '\x0A';
        ch.pending_output[n + 1] = '\x0D';
        return;
    }

    std::string piece = text;
    for (char& c : piece)
        if (c == '\x02')
            c = ' ';
    transcribe(piece.c_str());

    std::size_t pos = 0;
    do {
        std::size_t used = std::strlen(ch.pending_output);
        std::size_t n = piece.size() - pos;
        if (!fits(used, n) && used > 0) {
            if (!on_interpreter_thread) {
                if (fits(used, 0))
                    n = sizeof ch.pending_output - used - 3;
                else
                    return;
            } else {
                hand_over_output(true);
                used = 0;
            }
        }
        if (!fits(used, n))
            n = sizeof ch.pending_output - used - 3;
        std::memcpy(ch.pending_output + used, piece.data() + pos, n);
        std::memcpy(ch.pending_output + used + n, "\x0A\x0D", 3);
        pos += n;
    } while (pos < piece.size());
}

char* host_read_line(char* buffer, std::size_t size)
{
    refresh_status_line();
    hand_over_output();
    if (!wait_for_line(HOST_WANT_LINE))
        return nullptr;
    host_copy_cut(buffer, size, ch.input_line);
    return buffer;
}

int host_read_key()
{
    hand_over_output();
    wait_for_line(HOST_WANT_KEY);
    return 0;
}

void host_game_saved()
{
    ch.games_saved.fetch_add(1, std::memory_order_acq_rel);
}

int host_ask_file(const char* prompt, char* buffer, std::size_t size, int prompt_type, int file_type)
{
    if (file_type == HOST_FILE_TYPE_LOG || file_type == HOST_FILE_TYPE_TEXT) {
        host_copy_cut(buffer, size, "logs/log.txt");
        return 0;
    }
    {
        std::lock_guard<std::mutex> guard(ch.lock);
        ch.file_for_saving.store(prompt_type == HOST_PROMPT_SAVE ? 1 : 0, release);
        ch.file_type.store(static_cast<std::uint32_t>(file_type), release);
        ch.file_chosen.store(0, release);
        ch.chosen_file[0] = '\0';
        ch.file_requested.store(1, release);
    }
    ch.changed.notify_all();
    wait_until([] { return ch.file_requested.load(acquire) == 0; });
    host_copy_cut(buffer, size, ch.chosen_file);
    if (ch.file_chosen.load(acquire) == 0)
        return 1;
    for (char* p = buffer; size > 0 && *p; ++p)
        if (*p == '\\')
            *p = '/';
    return 0;
}

// Standard button sets: the front end shows the dialog; the answer is mapped
// to the numbers the game expects.
int host_ask_front_end_dialog(int icon, const char* prompt, int standard_set, int default_button)
{
    {
        std::lock_guard<std::mutex> guard(ch.lock);
        ch.dialog.icon = (icon >= 1 && icon <= 4) ? icon : 0;
        ch.dialog.buttons = standard_set;
        ch.dialog.default_button = (default_button >= 2 && default_button <= 4) ? default_button : 1;
        host_copy_cut(ch.dialog.prompt, sizeof ch.dialog.prompt, prompt ? prompt : "");
        ch.dialog_answer.store(HOST_BUTTON_NONE, release);
        ch.dialog_requested.store(1, release);
    }
    ch.changed.notify_all();
    wait_until([] { return ch.dialog_requested.load(acquire) == 0; });
    auto answer = static_cast<HostButton>(ch.dialog_answer.load(acquire));
    switch (standard_set) {
    case 1:
        return answer == HOST_BUTTON_OK ? 1 : 0;
    case 2:
        return answer == HOST_BUTTON_CANCEL ? 2 : answer == HOST_BUTTON_OK ? 1 : 0;
    case 3:
        return answer == HOST_BUTTON_YES ? 1 : answer == HOST_BUTTON_NO ? 2 : 0;
    default:
        return answer == HOST_BUTTON_CANCEL ? 3
               : answer == HOST_BUTTON_YES  ? 1
               : answer == HOST_BUTTON_NO   ? 2
                                            : 0;
    }
}

void host_end_thread(int code)
{
    publish(ch.interpreter_running, 0);
    throw InterpreterExit{code};
}

int host_user_break()
{
    check_stop();
    return 0;
}

void host_sleep_ms(long milliseconds)
{
    if (milliseconds <= 0)
        return;
    std::unique_lock<std::mutex> guard(ch.lock);
    ch.changed.wait_for(guard, std::chrono::milliseconds(milliseconds),
                        [] { return ch.stop_requested.load(acquire) != 0; });
    guard.unlock();
    check_stop();
}

void host_status_line(int on)
{
    // Each refresh prints the whole status line anew.
    if (on)
        ch.status_line[0] = '\0';
    status_mode = on != 0;
}

void refresh_status_line()
{
    if (host_runtime_hooks.refresh_status_line)
        host_runtime_hooks.refresh_status_line();
}

// --- front end side ---------------------------------------------------------

namespace {

void start_thread(std::vector<std::string> args, bool from_channel)
{
    {
        std::lock_guard<std::mutex> guard(ch.lock);
        ch.stop_requested.store(0, release);
        ch.input_closed.store(0, release);
        ch.line_wanted.store(HOST_WANT_NOTHING, release);
        ch.dialog_requested.store(0, release);
        ch.file_requested.store(0, release);
        thread_finished.store(false, release);
    }
    interpreter_thread = std::thread([args = std::move(args), from_channel] {
        // The arguments are read on this thread, as the shell's own start does.
        int code = run_interpreter(from_channel ? shell_arguments() : args);
        thread_exit_code.store(code, release);
        {
            std::lock_guard<std::mutex> guard(ch.lock);
            thread_finished.store(true, release);
        }
        ch.changed.notify_all();
    });
}

} // namespace

void host_start_interpreter(const char* game_argument, const char* log_argument)
{
    host_stop_interpreter();
    {
        std::lock_guard<std::mutex> guard(ch.lock);
        host_copy_cut(ch.game_argument, sizeof ch.game_argument, game_argument ? game_argument : "");
        host_copy_cut(ch.log_argument, sizeof ch.log_argument, log_argument ? log_argument : "");
        names_written = true;
    }
    start_thread({}, true);
}

void host_start_interpreter_with(const std::vector<std::string>& argv)
{
    host_stop_interpreter();
    start_thread(argv, false);
}

int host_run_interpreter_here(const std::vector<std::string>& argv, void (*front_end_work)())
{
    host_stop_interpreter();
    {
        std::lock_guard<std::mutex> guard(ch.lock);
        ch.stop_requested.store(0, release);
        ch.input_closed.store(0, release);
        ch.line_wanted.store(HOST_WANT_NOTHING, release);
        ch.dialog_requested.store(0, release);
        ch.file_requested.store(0, release);
    }
    struct Here {
        explicit Here(void (*work)()) { front_end_here = work; }
        ~Here()
        {
            front_end_here = nullptr;
            on_interpreter_thread = false;
        }
    } here(front_end_work);
    int code = run_interpreter(argv);
    thread_exit_code.store(code, release);
    return code;
}

void host_stop_interpreter()
{
    if (!interpreter_thread.joinable())
        return;
    publish(ch.stop_requested, 1);
    interpreter_thread.join();
}

bool host_interpreter_alive()
{
    return !thread_finished.load(acquire);
}

int host_interpreter_exit_code()
{
    return thread_exit_code.load(acquire);
}

bool host_take_output(HostOutput& out)
{
    {
        std::lock_guard<std::mutex> guard(ch.lock);
        if (ch.output_taken.load(acquire) != 0)
            return false;
        out.text.assign(ch.pending_output, strnlen(ch.pending_output, sizeof ch.pending_output));
        out.status_line.assign(ch.status_line, strnlen(ch.status_line, sizeof ch.status_line));
        out.continues = ch.output_continues.load(acquire) != 0;
        ch.output_taken.store(1, release);
    }
    ch.changed.notify_all();
    return true;
}

bool host_take_output(std::string& out)
{
    HostOutput taken;
    if (!host_take_output(taken))
        return false;
    out = std::move(taken.text);
    return true;
}

std::string host_output_text(const std::string& pending)
{
    std::string text;
    text.reserve(pending.size());
    for (std::size_t i = 0; i < pending.size(); ++i) {
        if (pending[i] == '\x0A' && i + 1 < pending.size() && pending[i + 1] == '\x0D') {
            ++i;
            continue;
        }
        if (pending[i] != '\x0D')
            text += pending[i];
    }
    return text;
}

std::string host_text_utf8(const std::string& text)
{
    std::string shown;
    std::string run;  // cp1251 bytes not yet converted
    for (std::size_t i = 0; i < text.size(); ++i) {
        unsigned char byte = static_cast<unsigned char>(text[i]);
        if (byte >= 0x20 || byte == '\n' || byte == '\t') {
            run += text[i];
            continue;
        }
        if (byte == 0x03 && i + 2 < text.size()) {
            char32_t code = host_entity_character(text[i + 1], static_cast<unsigned char>(text[i + 2]));
            if (code != 0) {
                shown += cp1251_to_utf8(run);
                run.clear();
                char utf8[4];
                std::size_t n = 0;
                if (code < 0x800) {
                    utf8[n++] = static_cast<char>(0xC0 | (code >> 6));
                } else {
                    utf8[n++] = static_cast<char>(0xE0 | (code >> 12));
                    utf8[n++] = static_cast<char>(0x80 | ((code >> 6) & 0x3F));
                }
                utf8[n++] = static_cast<char>(0x80 | (code & 0x3F));
                shown.append(utf8, n);
                i += 2;
            }
        }
    }
    return shown + cp1251_to_utf8(run);
}

void host_hand_over_line(const char* line)
{
    {
        std::lock_guard<std::mutex> guard(ch.lock);
        // Lines longer than the buffer are cut.
        host_copy_cut(ch.input_line, sizeof ch.input_line, line ? line : "");
        ch.line_ready.store(1, release);
    }
    ch.changed.notify_all();
}

HostWant host_line_wanted()
{
    std::lock_guard<std::mutex> guard(ch.lock);
    if (ch.line_ready.load(acquire) != 0)
        return HOST_WANT_NOTHING;
    return static_cast<HostWant>(ch.line_wanted.load(acquire));
}

bool host_file_request_pending(bool* for_saving, int* file_type)
{
    std::lock_guard<std::mutex> guard(ch.lock);
    if (ch.file_requested.load(acquire) == 0)
        return false;
    if (for_saving)
        *for_saving = ch.file_for_saving.load(acquire) != 0;
    if (file_type)
        *file_type = static_cast<int>(ch.file_type.load(acquire));
    return true;
}

void host_answer_file(const char* path)
{
    {
        std::lock_guard<std::mutex> guard(ch.lock);
        if (ch.file_requested.load(acquire) == 0)
            return;
        if (path) {
            host_copy_cut(ch.chosen_file, sizeof ch.chosen_file, path);
            names_written = true;
            ch.file_chosen.store(1, release);
        }
        ch.file_requested.store(0, release);
    }
    ch.changed.notify_all();
}

std::uint32_t host_games_saved()
{
    return ch.games_saved.load(acquire);
}

bool host_dialog_request_pending(HostDialogRequest* request)
{
    std::lock_guard<std::mutex> guard(ch.lock);
    if (ch.dialog_requested.load(acquire) == 0)
        return false;
    if (request)
        *request = ch.dialog;
    return true;
}

void host_answer_dialog(HostButton button)
{
    {
        std::lock_guard<std::mutex> guard(ch.lock);
        if (ch.dialog_requested.load(acquire) == 0)
            return;
        ch.dialog_answer.store(button, release);
        ch.dialog_requested.store(0, release);
    }
    ch.changed.notify_all();
}

void host_close_input()
{
    publish(ch.input_closed, 1);
}

bool host_wait_for_front_end_work(int timeout_ms)
{
    auto work = [] {
        return ch.output_taken.load(acquire) == 0 || ch.file_requested.load(acquire) != 0 ||
               ch.dialog_requested.load(acquire) != 0 || thread_finished.load(acquire) ||
               (ch.line_wanted.load(acquire) != HOST_WANT_NOTHING && ch.line_ready.load(acquire) == 0 &&
                ch.input_closed.load(acquire) == 0);
    };
    std::unique_lock<std::mutex> guard(ch.lock);
    return ch.changed.wait_for(guard, std::chrono::milliseconds(timeout_ms), work);
}

void host_reset_channel()
{
    std::lock_guard<std::mutex> guard(ch.lock);
    // Every text ends at its first NUL: emptying one is writing that.
    ch.pending_output[0] = '\0';
    ch.status_line[0] = '\0';
    ch.output_continues.store(0);
    status_mode = false;
    ch.input_line[0] = '\0';
    if (names_written)
        ch.chosen_file[0] = ch.game_argument[0] = ch.log_argument[0] = '\0';
    names_written = false;
    ch.accept_output.store(1);
    ch.output_taken.store(1);
    ch.line_ready.store(0);
    ch.file_requested.store(0);
    ch.file_for_saving.store(0);
    ch.file_type.store(0);
    ch.file_chosen.store(0);
    ch.interpreter_running.store(0);
    ch.dialog_requested.store(0);
    ch.dialog_answer.store(HOST_BUTTON_NONE);
    ch.input_closed.store(0);
    ch.line_wanted.store(HOST_WANT_NOTHING);
    ch.stop_requested.store(0);
    ch.display_wraps.store(1);
    ch.games_saved.store(0);
}

void host_set_display_wraps(bool wraps)
{
    ch.display_wraps.store(wraps ? 1 : 0, release);
}

bool host_display_wraps()
{
    return ch.display_wraps.load(acquire) != 0;
}
