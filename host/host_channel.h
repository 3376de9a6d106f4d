// The host: everything the run-time asks of the outside world, and the
// hand-over between the interpreter thread and the front end (the Qt shell)
// that runs on another thread, or a front end (quillon-console) that does its
// part on the interpreter's own thread whenever the game waits for it.
//
// One process-wide record, HostChannel, carries text both ways. Each hand-over
// has one writer of the data and one flag that publishes it. The interpreter
// never spins: it blocks on the channel's condition variable (or, on the front
// end's thread, has the front end answer at once), and the front end answers
// only through the "front end side" functions below, which raise the flag and
// wake it. Every wait also honours a stop request, which unwinds the
// run-time with InterpreterExit and prints nothing more.
//
// All text crossing the channel is 8-bit cp1251; front ends convert with
// cp1251.h. File names too: game_argument, log_argument and chosen_file hold
// cp1251 names like every name inside the run-time, and the host converts
// them to the file system's UTF-8 when it opens a file (host_open_file).
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <mutex>
#include <string>
#include <vector>

constexpr std::size_t HOST_OUTPUT_SIZE = 5000;
constexpr std::size_t HOST_INPUT_SIZE = 1000;
// File names: a full path in the 8-bit code page.
constexpr std::size_t HOST_PATH_SIZE = 4096;
// The status line: one line of a window's width; more is cut.
constexpr std::size_t HOST_STATUS_SIZE = 1000;

// Choice dialog with a standard button set: the request the front end answers.
struct HostDialogRequest {
    int icon = 0;             // 1 warning, 2 information, 3 question, 4 error, else none
    int buttons = 0;          // 1 OK; 2 OK+Cancel; 3 Yes+No; 4 Yes+No+Cancel
    int default_button = 1;   // 1 to 4: position of the default button
    char prompt[HOST_INPUT_SIZE] = {};
};

// What the front end reports for a choice dialog.
enum HostButton : std::uint32_t {
    HOST_BUTTON_NONE = 0,     // closed without a button
    HOST_BUTTON_OK,
    HOST_BUTTON_CANCEL,
    HOST_BUTTON_YES,
    HOST_BUTTON_NO,
};

struct HostChannel {
    std::atomic<std::uint32_t> accept_output{1};
    // Starts at 1: nothing to take before the first hand-over.
    std::atomic<std::uint32_t> output_taken{1};
    // The output handed over is not the whole turn: pending_output filled up
    // and the rest follows in further hand-overs before the next wait.
    std::atomic<std::uint32_t> output_continues{0};
    std::atomic<std::uint32_t> line_ready{0};
    std::atomic<std::uint32_t> file_requested{0};
    std::atomic<std::uint32_t> file_for_saving{0};
    std::atomic<std::uint32_t> file_type{0};  // the host_ask_file type asked for
    std::atomic<std::uint32_t> file_chosen{0};
    std::atomic<std::uint32_t> interpreter_running{0};

    // Standard choice dialog (our addition: the front end shows it).
    HostDialogRequest dialog;
    std::atomic<std::uint32_t> dialog_requested{0};
    std::atomic<std::uint32_t> dialog_answer{HOST_BUTTON_NONE};

    // The front end has no more input (end of standard input): line waits
    // then fail, which the command reader turns into quit.
    std::atomic<std::uint32_t> input_closed{0};
    // Which wait the interpreter is in (HostWant), so that a scripted front end
    // hands a line over only when it will be taken, and answers the final
    // Enter of a finished game by itself.
    std::atomic<std::uint32_t> line_wanted{0};
    std::atomic<std::uint32_t> stop_requested{0};
    // 1: display text comes in lines of the formatter's width (a terminal);
    // 0: the front end's field wraps by itself (the window), so hard breaks
    // at 80 columns would only cut its lines short at large font sizes.
    std::atomic<std::uint32_t> display_wraps{1};
    // Saved games this run has written completely (host_game_saved): a front
    // end that compares it before and after a turn knows whether the turn
    // saved, whatever the game printed about it. Reset with the channel.
    std::atomic<std::uint32_t> games_saved{0};
    std::mutex lock;
    std::condition_variable changed;

    // The texts, each ending at its first NUL. They start empty as the one
    // static channel's storage does (no constructor writes them), so a start
    // touches only the pages of the texts it uses; the small ones come first.

    // What the game's status line printed at its last refresh. Written by the
    // interpreter while the status line is switched on; read by the front end
    // together with the output it takes.
    char status_line[HOST_STATUS_SIZE];
    char input_line[HOST_INPUT_SIZE];
    char pending_output[HOST_OUTPUT_SIZE];
    char chosen_file[HOST_PATH_SIZE];
    char game_argument[HOST_PATH_SIZE];
    char log_argument[HOST_PATH_SIZE];
};

extern HostChannel host_channel;

enum HostWant : std::uint32_t {
    HOST_WANT_NOTHING = 0,
    HOST_WANT_LINE,   // host_read_line or the text menu
    HOST_WANT_KEY,    // host_read_key: any line will do
    HOST_WANT_END,    // the game has ended: one more Enter closes it
};

// Thrown on the interpreter thread by a stop request or by host_end_thread;
// interpreter_thread_main catches it. Error frames do not see it.
struct InterpreterExit {
    int code;
};

// ---------------------------------------------------------------------------
// Interpreter side: called by the run-time on the interpreter thread.

// Runs one game from game_argument and log_argument; returns 0, or the code
// given to host_end_thread.
int interpreter_thread_main(void* ignored);

// One finished piece of display text; it becomes one line of pending_output.
void host_display(const char* text);
// Whether display text is to be broken at the formatter's width (display_wraps).
bool host_display_wraps();
// A command taken from a script instead of the player: what follows the
// prompt is the answer to that command, so display text is kept again.
void host_resume_output();
// Hands the output over, waits for a line; copies at most size - 1 bytes.
// Returns null only when the front end has closed its input.
char* host_read_line(char* buffer, std::size_t size);
// Hands the output over, waits for a line and ignores it; returns 0.
int host_read_key();

struct HostEvent {
    int key = 0;
    int second_key = 0;
};
enum : int { HOST_EVENT_KEY = 1, HOST_EVENT_TIMEOUT = 2 };
// No event source: answers at once (a key event, or the time-out event).
int host_wait_event(long timeout_ms, int use_timeout, HostEvent* event);

// A saved game has reached the disk in full (counts games_saved).
void host_game_saved();

// File dialog. Prompt type 2 means saving. Returns 0 success, 1 failure.
int host_ask_file(const char* prompt, char* buffer, std::size_t size, int prompt_type,
                  int file_type);
constexpr int HOST_PROMPT_SAVE = 2;
constexpr int HOST_FILE_TYPE_SAVED_GAME = 1;
constexpr int HOST_FILE_TYPE_LOG = 2;
// A command script ("@" at the prompt): asked for like any file the player
// picks, never answered with the transcript's name.
constexpr int HOST_FILE_TYPE_COMMANDS = 5;
constexpr int HOST_FILE_TYPE_TEXT = 7;

// Buttons (standard_set 1-4) or a text menu of labels (standard_set 0).
// Returns the chosen answer from 1, or 0.
int host_choice_dialog(int icon, const char* prompt, int standard_set, const char* const* labels,
                       int label_count, int default_button);
// Strings 1-6 ("&Ok" ... "[Nn].*"); 0 when filled, non-zero otherwise.
int host_load_string(int number, char* buffer, std::size_t size);

long host_elapsed_ms();
void host_sleep_ms(long milliseconds);

// Opens a stream that child processes do not inherit. The mode is fopen's
// ("rb", "r+b", "w", ...). Sharing modes are advisory on this system and are
// accepted for the callers' sake only.
enum HostSharing { HOST_SHARE_NONE, HOST_SHARE_READ, HOST_SHARE_READ_WRITE };
std::FILE* host_open_file(const char* name, const char* mode, HostSharing sharing = HOST_SHARE_READ);
// The file system's spelling (UTF-8) of a run-time file name (cp1251).
std::string host_system_file_name(const char* name);
// The folder of the running program, in the file system's spelling, ending
// in a separator; empty when the system does not say.
std::string host_program_folder();

// Writing a file without risk to the one already there: the data goes to a
// new temporary file in the target's folder, which host_close_replacement
// renames over the target only when `commit` is set and everything reached
// the disk; otherwise the temporary file is removed and the target is left as
// it was. Close answers 0 when the target now holds the new data, else 1.
struct HostReplacement {
    std::FILE* file = nullptr;  // binary writing
    std::string temporary;      // both in the file system's spelling
    std::string target;
};
bool host_open_replacement(const char* name, HostReplacement* out);
int host_close_replacement(HostReplacement* replacement, bool commit);

int host_file_in_directory(const char* file, const char* directory, int include_subdirectories,
                           int match_self);
bool host_is_root_directory(const char* path);
int host_absolute_file_name(char* result, std::size_t size, const char* name);
void host_lowercase(char* text);
void host_charmap_file_name(char* buffer, std::size_t size, const char* identifier,
                            const char* program_path);

// Writes the bytes standing for a character code (NUL-terminated, at most
// size bytes with the NUL).
void host_translate_entity(int code, char* output, std::size_t size);
// 1 with result 0 for codes 4-18; 0 (not recognised) for others.
int host_system_info(int code, const void* ignored, long* result);

// Ends the interpreter thread at once, without the end handshake.
[[noreturn]] void host_end_thread(int code);

// Operations that always answer "nothing".
// The bytecode interpreter polls this every 1000 instructions: it never
// reports a break, but a stop request ends even a game stuck in a loop here.
int host_user_break();                       // 0: no break
int host_status_mode();                      // 0: normal text
int host_saved_game_at_startup(char* buffer, std::size_t size);  // 0: none
std::FILE* host_bound_game(const char* program, const char* marker);  // null: none
void* host_external_function(const char* name);  // null: none
int host_debugger_present();                 // 0

// Switches the status line on (1) and off (0): what is displayed while it is
// on is the status line (HostChannel::status_line), never game text.
void host_status_line(int on);

// Operations with no effect in this host.
void host_show_score(int score, int turns);
void host_clear_screen();
void host_pause_at_exit();
void host_set_title(const char* title);
void host_flush();
void host_set_text_attributes(int attributes);
void host_set_file_type(const char* name, int type);

// The formatter and the status line are run-time services the host needs but
// does not own: their owners register them here (the formatter from out_init,
// the runtime entry for the status line). Unset hooks do nothing.
struct HostRuntimeHooks {
    void (*refresh_status_line)() = nullptr;
    // Text menu of host_choice_dialog: print through the formatter, read a line
    // through its line reader, ask whether HTML mode is on.
    void (*print)(const char* text) = nullptr;
    // Returns 0 when a line was read, non-zero at end of input.
    int (*read_line)(char* buffer, std::size_t size, const char* prompt) = nullptr;
    int (*html_mode)() = nullptr;
};
extern HostRuntimeHooks host_runtime_hooks;

void refresh_status_line();

// ---------------------------------------------------------------------------
// Front end side: called by the shell or the console, never by the run-time.

// Fills game_argument and log_argument (cut to fit) and starts the interpreter
// thread. A running one is stopped first.
void host_start_interpreter(const char* game_argument, const char* log_argument);
// The same with an argument vector of the front end's own (the console passes
// the player's runtime options); the thread runs it exactly like a game
// started from game_argument, end handshake included.
void host_start_interpreter_with(const std::vector<std::string>& argv);
// The same on the calling thread, for a front end with no work of its own
// between hand-overs (the console): whenever the game waits for the front
// end, `front_end_work` is called here to do what the front end's loop would
// (take output, answer a request, hand over a line or close the input) until
// the wait is over. A start then spends nothing on a thread of its own or on
// waking one. Returns the runtime entry's status, as host_interpreter_exit_code
// would.
int host_run_interpreter_here(const std::vector<std::string>& argv, void (*front_end_work)());
// Stops the running interpreter thread (if any) and waits for it to end.
void host_stop_interpreter();
// True while the interpreter thread exists and has not finished.
bool host_interpreter_alive();
// How the last interpreter thread ended: the runtime entry's status (0 normal
// end, 1 an error ended the run), or the code given to host_end_thread.
int host_interpreter_exit_code();

// When the interpreter waits for its output to be taken: copies pending_output
// into `out`, marks it taken and returns true. Otherwise returns false.
bool host_take_output(std::string& out);
// The same with what a front end needs to put a turn together: a turn that
// printed more than pending_output holds arrives in several hand-overs, all
// but the last marked `continues`; the status line comes with each.
struct HostOutput {
    std::string text;
    std::string status_line;
    bool continues = false;
};
bool host_take_output(HostOutput& out);
// The text of taken output as a front end shows it. Every piece ends in the
// two bytes LF CR in pending_output; those only separate pieces. Pieces join,
// and line breaks are the newlines the game's text itself holds (the
// formatter sends each line end as a piece "\n"). Stray CRs are dropped.
std::string host_output_text(const std::string& pending);
// Game text (cp1251) in UTF-8 as a front end shows and speaks it: the escape
// of host_translate_entity (0x03, set + 1, byte) becomes the character it
// stands for, and other control characters than line ends and tabs are
// dropped, so that none reaches the screen or a voice.
std::string host_text_utf8(const std::string& text);
// The character an entity escape stands for (set 1 to 4 as written after
// 0x03), or 0 when it stands for none.
char32_t host_entity_character(int set, unsigned char byte);
// Hands a line over as Enter does (cut to HOST_INPUT_SIZE - 1 bytes).
void host_hand_over_line(const char* line);
// The wait the interpreter is in when it still needs a line, else nothing.
HostWant host_line_wanted();
// A file request is pending: for saving or reading, and of which file type
// (HOST_FILE_TYPE_COMMANDS for a command script, else a saved game or a
// file the game names its own way).
bool host_file_request_pending(bool* for_saving, int* file_type = nullptr);
// Answers the file request: a path, or null when the player cancelled.
void host_answer_file(const char* path);
// How many saved games this run has written (games_saved).
std::uint32_t host_games_saved();
// A standard choice dialog is pending; copies the request.
bool host_dialog_request_pending(HostDialogRequest* request);
void host_answer_dialog(HostButton button);
// No more input will come: pending and later line waits fail (the game quits).
void host_close_input();
// Blocks until the interpreter wants something of the front end (output to
// take, a file, a dialog, or it ended) or the time-out passes. Returns true
// when there is something to do.
bool host_wait_for_front_end_work(int timeout_ms);

// Resets the channel's buffers and flags (tests; and the console at start).
void host_reset_channel();
// Whether the next run breaks display text at the formatter's width; the
// reset turns it on.
void host_set_display_wraps(bool wraps);
