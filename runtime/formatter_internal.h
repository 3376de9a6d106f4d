// State shared by the formatter's files (formatter.cpp, formatter_html.cpp,
// formatter_input.cpp); nothing outside the formatter includes this.
#pragma once

#include "formatter.h"

#include <cstddef>
#include <cstdint>
#include <cstdio>

struct OutputFormatter {
    OutputStream display;
    OutputStream transcript;
    bool paging = false;
    bool double_space = true;
    // Hiding: text is shown only while visible; printed and attempted tell
    // the parser whether hidden code printed anything.
    bool visible = true;
    bool printed = false;
    bool attempted = false;
    std::uint16_t filter = 0xFFFF;
    bool filtering = false;  // a filter call is under way: its own output is not filtered again
    std::uint8_t* format_table = nullptr;  // our copy of the loader's table
    std::size_t format_table_size = 0;
    std::uint16_t format_object = 0xFFFF;
    std::FILE* script = nullptr;
    bool script_quiet = false;
    std::FILE* command_log = nullptr;
    int depth = 0;
    OutputStream* current = nullptr;
    OutputGameHooks hooks;
    bool status_line_off = false;  // a read after a failed one runs no game code
};

OutputFormatter* out_state();

inline bool out_is_space(std::uint8_t c)
{
    return c == ' ' || (c >= '\t' && c <= '\r');
}

// One attempt at an entity starting at text[*pos] == '&'. On success the
// bytes go to `out` (NUL-terminated), *pos moves past the entity and true is
// returned; otherwise nothing changes.
bool out_decode_entity(const char* text, std::size_t length, std::size_t* pos, char* out,
                       std::size_t out_size);
// Handles one tag opening at text[*pos] == '<'; *pos moves past its name.
void out_start_tag(OutputStream* stream, const char* text, std::size_t length, std::size_t* pos);
// Handles bytes inside a tag from text[*pos]; *pos moves on.
void out_tag_byte(OutputStream* stream, const char* text, std::size_t length, std::size_t* pos);
// Adds bytes to the title text being collected.
void out_add_title(OutputStream* stream, const char* bytes, std::size_t length);
