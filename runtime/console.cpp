// Console output and the shared transcript file. See console.h.
#include "console.h"

#include <cstdarg>
#include <cstring>
#include <string>

#include "host_channel.h"

namespace {

// The single transcript handle every writer shares; null while no transcript is open.
std::FILE* transcript = nullptr;
std::string transcript_file_name;

} // namespace

void console_printf(const char* format, ...)
{
    char text[256];
    va_list args;
    va_start(args, format);
    // vsnprintf stops at 255 characters plus the terminator, so longer output is cut short rather
    // than overflowing the buffer.
    std::vsnprintf(text, sizeof text, format, args);
    va_end(args);
    console_write(text);
}

void console_write(const char* text)
{
    host_display(text);
}

bool transcript_open(const char* name)
{
    transcript_close();
    transcript = host_open_file(name, "w", HOST_SHARE_READ);
    if (!transcript)
        return false;
    // The name is stored only after a successful open; on failure the close above has already
    // cleared it, so transcript_name returns "".
    transcript_file_name = name;
    return true;
}

void transcript_close()
{
    if (transcript)
        std::fclose(transcript);
    transcript = nullptr;
    transcript_file_name.clear();
}

bool transcript_is_open()
{
    return transcript != nullptr;
}

void transcript_write(const char* text, bool with_line_end)
{
    if (!transcript)
        return;
    std::fputs(text, transcript);
    if (with_line_end)
        std::fputc('\n', transcript);
    // Flushing after every write keeps the file complete on disk even if the run stops abruptly.
    std::fflush(transcript);
}

const char* transcript_name()
{
    return transcript_file_name.c_str();
}
