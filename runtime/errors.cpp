// Error frames and signals. The catalogue and message texts live in catalogue.cpp.
#include "errors.h"

#include <cstring>

namespace {

// Arguments prepared while no frame is open (the outermost handler then sees them).
thread_local ErrorFrame spare_frame;

// Copies at most ERR_FACILITY_MAX characters and always adds a terminator, so `out` needs
// ERR_FACILITY_MAX + 1 bytes; a null or empty facility gives an empty string.
void copy_facility(char* out, const char* facility)
{
    std::size_t n = 0;
    for (; facility && facility[n] && n < ERR_FACILITY_MAX; ++n)
        out[n] = facility[n];
    out[n] = '\0';
}

// Copies the numbered arguments into the thrown object, so the catching frame gets its own copy of
// each slot. Slots past ERR_MAX_ARGS are dropped even when arg_count claims more.
[[noreturn]] void throw_from(const ErrorFrame* args_from, int number, const char* facility)
{
    TadsError error{};
    error.number = number;
    copy_facility(error.facility, facility);
    error.arg_count = args_from->arg_count;
    for (int i = 0; i < args_from->arg_count && i < ERR_MAX_ARGS; ++i)
        error.args[i] = args_from->args[i];
    throw error;
}

} // namespace

// Links the new frame in front of the current one. Its argument count starts at zero, so arguments
// set for an outer frame never appear in this one.
void err_begin(ErrorContext* ec, ErrorFrame* frame)
{
    frame->previous = ec->current_frame;
    frame->arg_count = 0;
    ec->current_frame = frame;
}

void err_end(ErrorContext* ec, ErrorFrame* frame)
{
    ec->current_frame = frame->previous;
}

// The previous frame becomes current before the error is copied in. A signal raised by the handler
// therefore reaches the outer frame rather than this one.
void err_caught(ErrorContext* ec, ErrorFrame* frame, const TadsError& error)
{
    ec->current_frame = frame->previous;
    frame->number = error.number;
    copy_facility(frame->facility, error.facility);
    frame->arg_count = error.arg_count;
    for (int i = 0; i < error.arg_count && i < ERR_MAX_ARGS; ++i)
        frame->args[i] = error.args[i];
}

// The spare frame is per thread. It collects arguments set while no frame is open, and throw_from
// reads them from there.
ErrorFrame* err_arg_frame(ErrorContext* ec)
{
    return ec->current_frame ? ec->current_frame : &spare_frame;
}

void err_signal(ErrorContext* ec, const char* facility, int number)
{
    // Clears any arguments left in the frame, so an earlier partial set is not thrown with this
    // error.
    err_arg_frame(ec)->arg_count = 0;
    err_signal_args(ec, number, facility);
}

void err_signal_args(ErrorContext* ec, int number, const char* facility)
{
    ErrorFrame* frame = err_arg_frame(ec);
    copy_facility(frame->facility, facility);
    // The string arguments stay valid until the next error adds a string.
    ec->string_fill = 0;
    throw_from(frame, number, facility);
}

// Worked case: with fill at 500, room is 12, so a 20-byte text keeps 11 bytes plus the NUL and
// fill becomes 512. Every later call then returns "" until a signal or log resets the fill.
const char* err_add_string(ErrorContext* ec, const char* text, std::size_t length)
{
    // Cut a string that would not fit instead of writing past the buffer.
    std::size_t room = ERR_STRING_BUFFER_SIZE - ec->string_fill;
    if (room == 0)
        return "";
    if (length > room - 1)
        length = room - 1;
    char* copy = ec->string_buffer + ec->string_fill;
    std::memcpy(copy, text, length);
    copy[length] = '\0';
    ec->string_fill += length + 1;
    return copy;
}

void err_rethrow(ErrorContext* ec, ErrorFrame* caught)
{
    // The handler of a caught frame runs after err_caught, so the frame current at this point is
    // normally the outer one. The arguments are copied there so that the outer frame's argument
    // slots match the error being passed on.
    ErrorFrame* target = err_arg_frame(ec);
    if (target != caught) {
        target->arg_count = caught->arg_count;
        for (int i = 0; i < caught->arg_count && i < ERR_MAX_ARGS; ++i)
            target->args[i] = caught->args[i];
    }
    throw_from(caught, caught->number, caught->facility);
}

void err_log(ErrorContext* ec, int number, const char* facility)
{
    // The string area is reset before the callback runs. The frame's string arguments still point
    // at bytes that no later addition has overwritten yet.
    ec->string_fill = 0;
    ErrorFrame* frame = err_arg_frame(ec);
    if (ec->log_callback)
        ec->log_callback(ec->callback_context, facility, number, frame->arg_count, frame->args);
}

void err_set_arg_number(ErrorContext* ec, int slot, std::int32_t value)
{
    if (slot >= 0 && slot < ERR_MAX_ARGS)
        err_arg_frame(ec)->args[slot] = ErrorArg{value, nullptr};
}

void err_set_arg_string(ErrorContext* ec, int slot, const char* text, std::size_t length)
{
    if (slot >= 0 && slot < ERR_MAX_ARGS)
        err_arg_frame(ec)->args[slot] = ErrorArg{0, err_add_string(ec, text, length)};
}

void err_set_arg_count(ErrorContext* ec, int count)
{
    // Clamps the count to the range 0..ERR_MAX_ARGS; for example, 12 becomes 10 and -1 becomes 0.
    err_arg_frame(ec)->arg_count = count < 0 ? 0 : (count > ERR_MAX_ARGS ? ERR_MAX_ARGS : count);
}
