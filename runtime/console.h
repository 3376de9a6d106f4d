// The run-time's console: usage and error lines go to the host's display, and
// the transcript file that the formatter, the display and the error lines share.
//
// The formatter owns when the transcript opens and closes (runtime option -l,
// the logging built-in) and what goes in it; this file only holds the one
// process-wide file, so that every writer meets the same handle.
#pragma once

#include <cstdio>

// Where the compiler can, it checks the arguments against the format.
#if defined(__GNUC__) || defined(__clang__)
#define CONSOLE_PRINTF_FORMAT __attribute__((format(printf, 1, 2)))
#else
#define CONSOLE_PRINTF_FORMAT
#endif

// Formats at most 255 characters and hands them to host_display as one piece.
void console_printf(const char* format, ...) CONSOLE_PRINTF_FORMAT;
// The same without formatting and without the 255-character limit.
void console_write(const char* text);

// Opens `name` for text writing (created or emptied). Returns false when the
// file cannot be created; an open transcript is closed first in any case.
bool transcript_open(const char* name);
void transcript_close();
bool transcript_is_open();
// Writes the text, and "\n" when asked, then flushes.
void transcript_write(const char* text, bool with_line_end);
// The open transcript's name, or "" when none.
const char* transcript_name();
