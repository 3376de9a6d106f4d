// Error signalling: every run-time error travels as a number with a facility
// ("TADS") and up to ten arguments to the innermost open error frame.
//
// Frames are C++ exceptions: a signal throws a TadsError; a frame is a `try`
// whose catch branch restores the previous frame, cleans up and, to pass the
// error outward, calls err_rethrow with the same number, facility and arguments.
// Use err_try (or ErrorFrameGuard, or err_begin/err_end/err_caught) so every
// catching function reads like the protocol: open, protected body, catch,
// clean up, rethrow.
//
// The message catalogue (catalogue.cpp) gives each number its text; log_error
// shows an error that ends the run as one bracketed line.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>

constexpr int ERR_MAX_ARGS = 10;
constexpr int ERR_FACILITY_MAX = 6;
constexpr std::size_t ERR_STRING_BUFFER_SIZE = 512;

// One argument slot: an integer or a string held in the context's string buffer.
struct ErrorArg {
    std::int32_t number = 0;
    const char* text = nullptr;
};

struct ErrorFrame {
    ErrorFrame* previous = nullptr;
    std::int32_t number = 0;
    char facility[ERR_FACILITY_MAX + 1] = {};
    ErrorArg args[ERR_MAX_ARGS];
    int arg_count = 0;
};

struct ErrorContext;
struct RunContext;
using ErrorLogCallback = void (*)(void* callback_context, const char* facility, int number,
                                  int arg_count, const ErrorArg* args);

struct CatalogueEntry {
    std::uint32_t number;
    std::uint32_t offset;
};

struct ErrorContext {
    ErrorFrame* current_frame = nullptr;
    ErrorLogCallback log_callback = nullptr;
    void* callback_context = nullptr;
    std::size_t string_fill = 0;
    char string_buffer[ERR_STRING_BUFFER_SIZE] = {};
    std::FILE* message_file = nullptr;
    CatalogueEntry* catalogue = nullptr;
    std::uint32_t catalogue_count = 0;
    std::uint32_t catalogue_base = 0;
    // Bytes the catalogue file really holds: texts are never read past it.
    std::uint64_t catalogue_file_size = 0;
    void* host_context = nullptr;
};

// The exception a signal throws; carries what the catching frame receives.
struct TadsError {
    std::int32_t number;
    char facility[ERR_FACILITY_MAX + 1];
    ErrorArg args[ERR_MAX_ARGS];
    int arg_count;
};

// Frame protocol. err_begin makes the frame current; err_end (normal completion)
// and err_caught (in the catch branch) make the previous frame current again,
// err_caught also copying the error into the frame.
void err_begin(ErrorContext* ec, ErrorFrame* frame);
void err_end(ErrorContext* ec, ErrorFrame* frame);
void err_caught(ErrorContext* ec, ErrorFrame* frame, const TadsError& error);

// Signals `number` with no arguments.
[[noreturn]] void err_signal(ErrorContext* ec, const char* facility, int number);
// Signals with the arguments already placed in the current frame.
[[noreturn]] void err_signal_args(ErrorContext* ec, int number, const char* facility);
// Copies a string argument into the string buffer; returns the stored copy.
const char* err_add_string(ErrorContext* ec, const char* text, std::size_t length);
// Passes a caught error outward unchanged.
[[noreturn]] void err_rethrow(ErrorContext* ec, ErrorFrame* caught);
// Reports without unwinding (warnings).
void err_log(ErrorContext* ec, int number, const char* facility);

// Argument slots of the current frame, for callers that signal with arguments.
// Without an open frame the arguments go to a context-wide spare frame.
ErrorFrame* err_arg_frame(ErrorContext* ec);
void err_set_arg_number(ErrorContext* ec, int slot, std::int32_t value);
void err_set_arg_string(ErrorContext* ec, int slot, const char* text, std::size_t length);
void err_set_arg_count(ErrorContext* ec, int count);

// Runs `body` inside a new frame. When an error reaches the frame, the frame is
// closed, receives the error, and `handler(frame)` runs: it cleans up and then
// either returns (the error is handled) or passes it on with err_rethrow.
// Anything that is not a run-time error (the host's stop request) closes the
// frame and passes through untouched.
template <class Body, class Handler>
void err_try(ErrorContext* ec, Body&& body, Handler&& handler)
{
    ErrorFrame frame;
    err_begin(ec, &frame);
    try {
        body();
    } catch (const TadsError& error) {
        err_caught(ec, &frame, error);
        handler(frame);
        return;
    } catch (...) {
        err_end(ec, &frame);
        throw;
    }
    err_end(ec, &frame);
}

// The same protocol for code that prefers its own try block:
//     ErrorFrameGuard guard(ec);
//     try { ...; guard.end(); }
//     catch (const TadsError& e) { ErrorFrame& f = guard.caught(e); ...; err_rethrow(ec, &f); }
// The destructor closes a frame that neither end() nor caught() closed.
class ErrorFrameGuard {
public:
    explicit ErrorFrameGuard(ErrorContext* ec) : ec_(ec) { err_begin(ec_, &frame_); }
    ~ErrorFrameGuard()
    {
        if (open_)
            err_end(ec_, &frame_);
    }
    ErrorFrameGuard(const ErrorFrameGuard&) = delete;
    ErrorFrameGuard& operator=(const ErrorFrameGuard&) = delete;

    void end()
    {
        err_end(ec_, &frame_);
        open_ = false;
    }
    ErrorFrame& caught(const TadsError& error)
    {
        err_caught(ec_, &frame_, error);
        open_ = false;
        return frame_;
    }

private:
    ErrorContext* ec_;
    ErrorFrame frame_;
    bool open_ = true;
};

// The run-time's shorthand: signals `number` with facility "TADS" and the
// arguments already placed in the current frame.
[[noreturn]] void runtime_signal(RunContext* run, int number);

// --- message catalogue (catalogue.cpp) ---

constexpr std::size_t ERR_MESSAGE_SIZE = 256;

// Reads a catalogue index from the file's current position and keeps the file
// as the context's message file; the context then owns the file (closed by
// err_close_catalogue). A context that already has a message file keeps its
// own and closes the one given. A file too short for its index is closed and
// leaves the catalogue absent. Returns whether the file became the catalogue.
bool err_load_catalogue(ErrorContext* ec, std::FILE* file);
// Frees the index and closes the message file.
void err_close_catalogue(ErrorContext* ec);
// The text of message `number`: "error not found" when missing, "unknown: no
// error message file" without a catalogue. Never reads past the file's end.
void err_message(ErrorContext* ec, char* buffer, std::size_t size, int number);
// Expands %d, %u, %s, %% and backslash escapes with the arguments. Writes at
// most size bytes (NUL included) and returns the length of the whole expansion.
std::size_t err_format(char* out, std::size_t size, const char* text, int arg_count,
                       const ErrorArg* args);
// The logging callback: shows "[FACILITY-NUMBER: text]" on its own line.
void log_error(void* callback_context, const char* facility, int number, int arg_count,
               const ErrorArg* args);
