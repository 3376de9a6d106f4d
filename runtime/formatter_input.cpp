// The formatter's files and the line reader: the transcript stream's file,
// the command log (-o), command scripts (-i and "@" at the prompt; lines that
// start with ">" are commands), read_command_line through which every line
// is read, the "[More]"-free status-line refresh before each read.
#include "formatter.h"

#include "charmap.h"
#include "console.h"
#include "formatter_internal.h"
#include "host_channel.h"
#include "tads_encodings.h"

#include <cstring>
#include <sys/stat.h>

namespace {

OutputFormatter* fmt()
{
    return out_state();
}

void write_command_log(const char* line)
{
    std::FILE* log = fmt()->command_log;
    if (!log)
        return;
    std::fputc('>', log);
    std::fputs(line, log);
    std::fputc('\n', log);
    std::fflush(log);
}

// A command line is at most a few hundred bytes; a script "line" longer than
// this is no command script (a device that never ends a line, say) and ends
// the script.
constexpr std::size_t SCRIPT_LINE_LIMIT = 64 * 1024;

// Reads the rest of a script line into `buffer` (cut to size - 1 bytes, the
// rest of a long line skipped), without its line end. False when the line
// runs past SCRIPT_LINE_LIMIT.
bool read_rest_of_line(std::FILE* file, char* buffer, std::size_t size)
{
    std::size_t n = 0;
    std::size_t length = 0;
    int c = std::fgetc(file);
    while (c != EOF && c != '\n') {
        if (++length > SCRIPT_LINE_LIMIT)
            return false;
        if (buffer && n + 1 < size)
            buffer[n++] = static_cast<char>(c);
        c = std::fgetc(file);
    }
    // Scripts written on another system end their lines in CR LF.
    if (n > 0 && buffer[n - 1] == '\r')
        --n;
    if (buffer)
        buffer[n] = '\0';
    return true;
}

} // namespace

// ---- transcript and command log ----

int out_open_transcript(const char* name)
{
    if (!transcript_open(name))
        return 1;
    OutputStream* t = out_transcript_stream();
    bool html = out_display_stream()->html_mode;
    OutputDisplayFunction display = t->display;
    *t = OutputStream{};
    t->display = display;
    t->html_mode = html;
    return 0;
}

int out_close_transcript()
{
    transcript_close();
    return 0;
}

void out_write_transcript(const char* text, bool with_line_end)
{
    if (transcript_is_open())
        transcript_write(text, with_line_end);
}

int out_open_command_log(const char* name)
{
    out_close_command_log();
    fmt()->command_log = host_open_file(name, "w", HOST_SHARE_READ);
    return fmt()->command_log ? 0 : 1;
}

void out_close_command_log()
{
    if (fmt()->command_log) {
        std::fclose(fmt()->command_log);
        fmt()->command_log = nullptr;
    }
}

// ---- scripts ----

int script_open(const char* name, bool quiet)
{
    if (fmt()->script)
        return 1;
    // Only a plain file: a device or a pipe may never end (or, opening, never
    // answer), which would stop the game for good.
    struct stat info {};
    if (::stat(host_system_file_name(name).c_str(), &info) != 0 || !S_ISREG(info.st_mode))
        return 1;
    std::FILE* file = host_open_file(name, "r", HOST_SHARE_READ);
    if (!file)
        return 1;
    if (::fstat(fileno(file), &info) != 0 || !S_ISREG(info.st_mode)) {
        std::fclose(file);
        return 1;
    }
    fmt()->script = file;
    fmt()->script_quiet = quiet;
    return 0;
}

void script_close()
{
    if (fmt()->script) {
        std::fclose(fmt()->script);
        fmt()->script = nullptr;
    }
    fmt()->script_quiet = false;
}

bool script_is_open()
{
    return fmt()->script != nullptr;
}

char* script_read_line(char* buffer, std::size_t size)
{
    out_refresh_status_line();
    std::FILE* file = fmt()->script;
    if (!file || size == 0)
        return nullptr;
    for (;;) {
        int first = std::fgetc(file);
        if (first == EOF) {
            script_close();
            return nullptr;
        }
        if (first == '\n')
            continue;
        bool whole = first == '>' ? read_rest_of_line(file, buffer, size) : read_rest_of_line(file, nullptr, 0);
        if (!whole) {
            script_close();
            return nullptr;
        }
        if (first != '>')
            continue;
        host_resume_output();
        if (!fmt()->script_quiet) {
            out_print(buffer);
            out_flush(OUT_FLUSH_LINE_END);
        }
        return buffer;
    }
}

// ---- reading a line ----

int read_command_line(const char* prompt, char* buffer, std::size_t size)
{
    if (size == 0)
        return 1;
    bool paging = out_set_paging(false);
    if (prompt) {
        out_print(prompt);
        out_write_transcript(prompt, false);
    }
    out_flush(OUT_FLUSH_NO_LINE_END);
    out_reset_line_count();

    bool have_line = false;
    if (fmt()->script) {
        bool quiet = fmt()->script_quiet;
        have_line = script_read_line(buffer, size) != nullptr;
        if (!have_line) {
            if (quiet && prompt)
                out_print(prompt);
            out_flush(OUT_FLUSH_NO_LINE_END);
            out_reset_line_count();
            paging = true;  // the end of a script turns paging on
        }
    }
    if (!have_line) {
        out_refresh_status_line();
        have_line = host_read_line(buffer, size) != nullptr;
    }
    out_set_paging(paging);
    if (!have_line)
        return 1;

    out_write_transcript(">", false);
    out_write_transcript(buffer, true);
    write_command_log(buffer);
    for (char* p = buffer; *p; ++p)
        *p = static_cast<char>(charmap_input(static_cast<std::uint8_t>(*p)));
    return 0;
}

// ---- status line ----

bool out_suspend_status_line(bool off)
{
    bool old = fmt()->status_line_off;
    fmt()->status_line_off = off;
    return old;
}

void out_refresh_status_line()
{
    const OutputGameHooks& hooks = fmt()->hooks;
    if (fmt()->status_line_off || !hooks.player_location || !hooks.evaluate_property)
        return;
    std::uint16_t location = hooks.player_location(hooks.context);
    if (location == OBJ_NONE)
        return;
    out_flush(OUT_FLUSH_NO_LINE_END);
    // The status line is shown apart from the game's text: the line the game
    // text stands on must not count its columns, or the next text would wrap
    // early. An error in the game's status code must not leave the host
    // taking every later text for the status line.
    struct StatusLineMode {
        OutputStream* display = out_display_stream();
        std::uint8_t column = display->column;
        bool after_newline = display->last_flush_was_newline;
        bool paging = out_set_paging(false);
        StatusLineMode() { host_status_line(1); }
        ~StatusLineMode()
        {
            out_set_paging(paging);
            host_status_line(0);
            display->column = column;
            display->last_flush_was_newline = after_newline;
        }
    } mode;
    hooks.evaluate_property(hooks.context, location, PROP_STATUS_LINE);
    if (host_status_mode() != 0)
        out_print("\\n");
    out_flush(OUT_FLUSH_NO_LINE_END);
}
