// The output formatter: every text the game prints passes through here on its
// way to the host. It interprets backslash escapes, percent-sign format codes,
// capitalisation requests and (in HTML mode) a small subset of tags and the
// named entities; collects bytes into an 80-column line, collapses blanks and
// wraps words; and hands finished pieces to the stream's display function
// (host_display for the display stream). It also owns hidden output, capture
// into a cache object, the game's output filter, the transcript stream, the
// command script and command log, and the line reader every command goes
// through.
//
// Like the host it talks to, the formatter is process-wide: one interpreter
// runs at a time, and the transcript and command log outlive a run.
//
// Game code it must run (format-code properties, the output filter, the
// status line) is reached through OutputGameHooks, which the interpreter fills.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>

struct CacheContext;

constexpr int OUT_LINE_BUFFER_SIZE = 135;
constexpr int OUT_LINE_WIDTH = 80;
constexpr int OUT_SCREEN_HEIGHT = 24;
constexpr int OUT_TITLE_SIZE = 256;
constexpr int OUT_FORMAT_NAME_MAX = 40;
constexpr int OUT_TAG_NAME_MAX = 49;
constexpr int OUT_ENTITY_NAME_MAX = 9;
constexpr int OUT_ENTITY_TEXT_MAX = 49;
constexpr int OUT_CAPTURE_GROWTH = 256;

constexpr std::uint8_t OUT_HARD_BLANK = 26;  // a blank that is never dropped or merged
constexpr std::uint8_t OUT_TAB_CODE = 25;    // becomes a tab byte

constexpr std::uint32_t OUT_ATTR_BOLD = 1;
constexpr std::uint32_t OUT_ATTR_ITALIC = 2;

// Flush kinds.
constexpr int OUT_FLUSH_NO_LINE_END = 0;
constexpr int OUT_FLUSH_LINE_END = 1;

struct OutputStream;
using OutputDisplayFunction = void (*)(OutputStream* stream, const char* text);

enum OutputTagState : int {
    OUT_TAG_NONE = 0,
    OUT_TAG_INSIDE = 1,
    OUT_TAG_SINGLE_QUOTED = 2,
    OUT_TAG_DOUBLE_QUOTED = 3,
};

struct OutputStream {
    OutputDisplayFunction display = nullptr;
    std::uint8_t line_length = 0;
    std::uint8_t column = 0;  // visible columns: bytes of code 26 and above
    std::int32_t line_counter = 0;
    char line[OUT_LINE_BUFFER_SIZE + 1] = {};
    std::uint32_t attributes[OUT_LINE_BUFFER_SIZE + 1] = {};
    std::uint32_t current_attribute = 0;
    std::uint32_t emitted_attribute = 0;
    bool capitalise_next = false;
    bool lowercase_next = false;
    bool all_capitals = false;
    CacheContext* capture_cache = nullptr;
    std::uint16_t capture_object = 0xFFFF;
    std::uint32_t capture_length = 0;
    bool capturing = false;
    bool last_flush_was_newline = false;
    bool counts_lines = false;
    // Off when the front end's field breaks lines itself: a full line then
    // goes over without a line end and the text flows on.
    bool wraps = true;
    bool html_mode = false;
    int tag_state = OUT_TAG_NONE;
    int pending_break = 0;  // 1 line end, 2 blank line, done when the tag closes
    std::int32_t hidden_depth = 0;
    std::int32_t title_depth = 0;
    char title[OUT_TITLE_SIZE] = {};
    int title_fill = 0;
    std::int32_t quote_depth = 0;
    bool in_image = false;
};

// Game code run on the formatter's behalf; the interpreter fills these in.
// Unset members make the matching feature do nothing.
struct OutputGameHooks {
    void* context = nullptr;  // the run context
    // Evaluates `property` of `object` for what it prints (format codes, the
    // status line); the printed text comes back through out_print.
    void (*evaluate_property)(void* context, std::uint16_t object, std::uint16_t property) = nullptr;
    // Pushes the text as a string and calls the filter function. When the
    // value left on top of the stack is a string, points *result at its text
    // and returns true. Either way the value stays on the stack until
    // filter_done, so that the text stays reachable while it is formatted.
    bool (*call_filter)(void* context, std::uint16_t function, const char* text, std::size_t length,
                        const char** result, std::size_t* result_length) = nullptr;
    // Pops the filter's result (an empty stack signals 1004).
    void (*filter_done)(void* context) = nullptr;
    // The location of the player's actor when it is an object, else 0xFFFF
    // (a value of the wrong kind signals 1010 there).
    std::uint16_t (*player_location)(void* context) = nullptr;
};

// ---- start-up and configuration ----
void out_init();
void out_set_game_hooks(const OutputGameHooks* hooks);
void out_set_double_space(bool on);
void out_set_filter(std::uint16_t function);
void out_set_format_table(const std::uint8_t* table, std::size_t size);
void out_set_format_object(std::uint16_t object);
std::uint16_t out_format_object();
bool out_html_mode();

// ---- printing ----
int out_print(const char* text, std::size_t length);
int out_print(const char* text);
void out_blank_line();
void out_caps();
void out_nocaps();
void out_flush(int kind);
void out_newline();

// ---- hiding and capture ----
void out_hide();
bool out_show();  // the printed flag
void out_hidden_status(bool* hidden, bool* printed);
void out_mark_printed();
void out_capture(CacheContext* cache, bool on);
std::uint16_t out_capture_object();
std::uint32_t out_capture_length();
void out_set_capture_length(std::uint32_t length);

// ---- paging ----
bool out_set_paging(bool on);  // returns the previous value
void out_more_prompt();
void out_reset_line_count();

// ---- transcript and command log ----
int out_open_transcript(const char* name);
int out_close_transcript();
void out_write_transcript(const char* text, bool with_line_end);
int out_open_command_log(const char* name);
void out_close_command_log();

// ---- line input ----
int read_command_line(const char* prompt, char* buffer, std::size_t size);
int script_open(const char* name, bool quiet);
void script_close();
bool script_is_open();
char* script_read_line(char* buffer, std::size_t size);
// The status line of the player's location, refreshed before every read.
void out_refresh_status_line();
// Switches that refresh off (true) or on; returns the old setting. The play
// loop reads without it after a read failed in the game's status code.
bool out_suspend_status_line(bool off);

// ---- entities ----
// Gives the first named entity with this code a copy of the text (from a
// character map file).
void out_set_entity_text(int code, const char* text, std::size_t length);
// Forgets every replacement text (a new map replaces the old one's).
void out_clear_entity_texts();

// ---- internals shared by the formatter's files and its tests ----
OutputStream* out_display_stream();
OutputStream* out_transcript_stream();
void out_format(OutputStream* stream, const char* text, std::size_t length);
void out_char(OutputStream* stream, std::uint8_t c);
void out_flush_line(OutputStream* stream, int kind);
void out_stream_blank_line(OutputStream* stream);
void out_stream_tab(OutputStream* stream);
// Writes the bytes for a character code (an entity's text, or the host's).
void out_write_code(OutputStream* stream, int code);
