// The formatter's core: printing, escapes and format codes, the line buffer
// with blank collapsing and word wrap, flushing and emitting pieces, hiding,
// capture, paging. Tags and entities live in formatter_html.cpp; the
// transcript, scripts and the line reader in formatter_input.cpp.
#include "formatter.h"

#include "charmap.h"
#include "console.h"
#include "cp1251.h"
#include "formatter_internal.h"
#include "host_channel.h"
#include "memcache.h"
#include "tads_encodings.h"

#include <cstdlib>
#include <cstring>

namespace {

constexpr int OUT_EVENT_END_PAGING = 5;

OutputFormatter formatter;

void display_to_host(OutputStream*, const char* text)
{
    host_display(text);
}

// The transcript stream is formatted like the display (so both see the same
// codes and tags), but host_display already writes every piece it keeps to the
// transcript; writing here too, even while paging is on, would double it.
void display_to_transcript(OutputStream*, const char*)
{
}

bool is_ascii_upper(std::uint8_t c)
{
    return c >= 'A' && c <= 'Z';
}

bool is_ascii_letter(std::uint8_t c)
{
    return is_ascii_upper(c) || (c >= 'a' && c <= 'z');
}

void reset_stream(OutputStream* s, OutputDisplayFunction display, bool counts_lines)
{
    // A capture object lived in the previous run's cache, which is gone with
    // that run: forget it, or the next capture would write into freed memory.
    *s = OutputStream{};
    s->display = display;
    s->counts_lines = counts_lines;
}

// Raises the formatting depth for one stream for the length of a call, and
// lowers it again however the call ends (an error in a format code included).
struct FormatDepth {
    explicit FormatDepth(OutputStream* s)
    {
        ++formatter.depth;
        formatter.current = s;
    }
    ~FormatDepth()
    {
        if (--formatter.depth == 0)
            formatter.current = nullptr;
    }
    FormatDepth(const FormatDepth&) = delete;
    FormatDepth& operator=(const FormatDepth&) = delete;
};

// Marks a filter call under way, so that what the filter itself prints is not
// filtered again (which would recurse without end).
struct FilterCall {
    FilterCall() { formatter.filtering = true; }
    ~FilterCall() { formatter.filtering = false; }
    FilterCall(const FilterCall&) = delete;
    FilterCall& operator=(const FilterCall&) = delete;
};

// Hands `length` bytes to the display function, one piece per run of equal
// attributes.
void emit(OutputStream* s, const char* text, const std::uint32_t* attributes, std::size_t length,
          bool counted)
{
    if (length == 0)
        return;
    if (s == &formatter.display && formatter.script && formatter.script_quiet)
        return;
    if (formatter.paging && s->counts_lines && !formatter.script && counted) {
        if (s->line_counter >= OUT_SCREEN_HEIGHT)
            out_more_prompt();
        ++s->line_counter;
    }
    if (!s->display)
        return;
    char piece[OUT_LINE_BUFFER_SIZE + 1];
    std::size_t start = 0;
    while (start < length) {
        std::uint32_t attribute = attributes ? attributes[start] : s->emitted_attribute;
        std::size_t end = start + 1;
        while (end < length && (!attributes || attributes[end] == attribute)
               && end - start < OUT_LINE_BUFFER_SIZE)
            ++end;
        // The hard blank has done its work in the line; the player sees a blank.
        for (std::size_t k = start; k < end; ++k)
            piece[k - start] = text[k] == static_cast<char>(OUT_HARD_BLANK) ? ' ' : text[k];
        piece[end - start] = '\0';
        if (attribute != s->emitted_attribute) {
            host_set_text_attributes(static_cast<int>(attribute));
            s->emitted_attribute = attribute;
        }
        s->display(s, piece);
        start = end;
    }
}

void store(OutputStream* s, std::uint8_t c, bool visible_column)
{
    // Bytes that take no column (an entity's escape bytes) could fill the
    // buffer before the width is reached: hand the line over early then, on
    // the same screen line.
    if (s->line_length >= OUT_LINE_BUFFER_SIZE)
        out_flush_line(s, OUT_FLUSH_NO_LINE_END);
    s->line[s->line_length] = static_cast<char>(c);
    s->attributes[s->line_length] = s->current_attribute;
    ++s->line_length;
    if (visible_column && c >= OUT_HARD_BLANK && s->column < 255)
        ++s->column;
}

void capture_byte(OutputStream* s, std::uint8_t c)
{
    if (s->capture_object == OBJ_NONE || !s->capture_cache)
        return;
    CacheContext* cache = s->capture_cache;
    std::uint8_t* data = mcm_lock(cache, s->capture_object);
    if (s->capture_length >= mcm_object_size(cache, s->capture_object))
        data = mcm_realloc(cache, s->capture_object,
                           s->capture_length + OUT_CAPTURE_GROWTH);
    data[s->capture_length++] = c;
    mcm_touch(cache, s->capture_object);
    mcm_unlock(cache, s->capture_object);
}

// The line is full and `c` does not fit: break at the last blank or hyphen.
void wrap(OutputStream* s, std::uint8_t c)
{
    int i = s->line_length;
    if (c == '-') {
        while (i > 0 && s->line[i - 1] == '-')
            --i;
        while (i > 0 && out_is_space(s->line[i - 1]))
            --i;
    }
    while (i > 0 && !out_is_space(s->line[i - 1]) && s->line[i - 1] != '-')
        --i;
    if (i == 0) {
        out_flush_line(s, s->wraps ? OUT_FLUSH_LINE_END : OUT_FLUSH_NO_LINE_END);
        s->column = 0;
        return;
    }
    // A hyphen stays on the first line; a blank is dropped, unless the front
    // end wraps: then the pieces join again and the blank must stay.
    int first_end = s->line[i - 1] == '-' || !s->wraps ? i : i - 1;
    int rest = s->line_length - i;
    char rest_bytes[OUT_LINE_BUFFER_SIZE];
    std::uint32_t rest_attributes[OUT_LINE_BUFFER_SIZE];
    std::memcpy(rest_bytes, s->line + i, rest);
    std::memcpy(rest_attributes, s->attributes + i, rest * sizeof(std::uint32_t));
    s->line_length = static_cast<std::uint8_t>(first_end);
    out_flush_line(s, s->wraps ? OUT_FLUSH_LINE_END : OUT_FLUSH_NO_LINE_END);
    std::memcpy(s->line, rest_bytes, rest);
    std::memcpy(s->attributes, rest_attributes, rest * sizeof(std::uint32_t));
    s->line_length = static_cast<std::uint8_t>(rest);
    int column = 0;
    for (int k = 0; k < rest; ++k)
        if (static_cast<std::uint8_t>(rest_bytes[k]) >= OUT_HARD_BLANK)
            ++column;
    s->column = static_cast<std::uint8_t>(column);
}

// Before a blank, a sentence end (stepping back over closing quotes and
// brackets) gets a second blank when double spacing is on.
bool ends_sentence(const OutputStream* s)
{
    int i = s->line_length - 1;
    while (i >= 0 && std::strchr("\"')]}", s->line[i]) && s->line[i] != '\0')
        --i;
    return i >= 0 && s->line[i] != '\0' && std::strchr(".?!:", s->line[i]);
}

void write_byte(OutputStream* s, std::uint8_t c)
{
    out_char(s, charmap_output(c));
}

void write_bytes(OutputStream* s, const char* text, std::size_t length)
{
    for (std::size_t i = 0; i < length; ++i)
        write_byte(s, static_cast<std::uint8_t>(text[i]));
}

// Looks a lower-cased code name up in the format-code table: records of a
// u16 property number, a u16 length (name length + 2) and the name.
std::uint16_t find_format_code(const char* name, std::size_t length)
{
    const std::uint8_t* table = formatter.format_table;
    std::size_t size = formatter.format_table_size;
    std::size_t pos = 0;
    while (pos + 4 <= size) {
        std::uint16_t property = static_cast<std::uint16_t>(table[pos] | (table[pos + 1] << 8));
        std::size_t record = table[pos + 2] | (table[pos + 3] << 8);
        if (record < 2 || pos + 2 + record > size)
            break;  // a damaged table ends here
        std::size_t name_length = record - 2;
        if (name_length == length && std::memcmp(table + pos + 4, name, length) == 0)
            return property;
        pos += 2 + record;
    }
    return PROP_NONE;
}

// A complete code "%name%": evaluate its property on the format object with
// the capitalisation the name asks for, or write it unchanged.
void format_code(OutputStream* s, const char* name, std::size_t length)
{
    char lower[OUT_FORMAT_NAME_MAX];
    for (std::size_t i = 0; i < length; ++i)
        lower[i] = static_cast<char>(cp1251_lower(static_cast<std::uint8_t>(name[i])));
    std::uint16_t property = find_format_code(lower, length);
    if (property == PROP_NONE) {
        write_byte(s, '%');
        write_bytes(s, name, length);
        write_byte(s, '%');
        return;
    }
    const OutputGameHooks& hooks = formatter.hooks;
    if (!hooks.evaluate_property || formatter.format_object == OBJ_NONE)
        return;
    bool all_capitals = s->all_capitals;
    bool capitalise_next = s->capitalise_next;
    bool lowercase_next = s->lowercase_next;
    auto first = static_cast<std::uint8_t>(name[0]);
    auto second = length > 1 ? static_cast<std::uint8_t>(name[1]) : 0;
    if (is_ascii_upper(first) && is_ascii_upper(second))
        s->all_capitals = true;
    else if (is_ascii_upper(first)) {
        s->capitalise_next = true;
        s->lowercase_next = false;
    }
    hooks.evaluate_property(hooks.context, formatter.format_object, property);
    s->all_capitals = all_capitals;
    s->capitalise_next = capitalise_next;
    s->lowercase_next = lowercase_next;
}

// Reads a percent-sign code starting at text[i] == '%'; returns where to go on.
std::size_t percent_code(OutputStream* s, const char* text, std::size_t length, std::size_t i)
{
    if (i + 1 < length && text[i + 1] == '%') {
        write_byte(s, '%');
        return i + 2;
    }
    std::size_t start = i + 1;
    std::size_t j = start;
    for (;;) {
        if (j == length) {
            write_byte(s, '%');
            write_bytes(s, text + start, j - start);
            return j;
        }
        char c = text[j];
        if (c == '%') {
            format_code(s, text + start, j - start);
            return j + 1;
        }
        if (c == '\\' || j - start == OUT_FORMAT_NAME_MAX
            || (s->html_mode && (c == '<' || c == '&'))) {
            write_byte(s, '%');
            write_bytes(s, text + start, j - start);
            return j;  // the current byte is processed normally
        }
        ++j;
    }
}

// A backslash escape at text[i] == '\\'; returns where to go on.
std::size_t escape(OutputStream* s, const char* text, std::size_t length, std::size_t i)
{
    if (i + 1 >= length)
        return length;  // a final backslash stops the text
    auto e = static_cast<std::uint8_t>(text[i + 1]);
    std::size_t next = i + 2;
    if (s->capturing && e != '^' && e != 'v') {
        // Captured text keeps its escapes, to be printed later.
        write_byte(s, '\\');
        write_byte(s, e);
        if (e == '-') {
            for (int k = 0; k < 2 && next < length; ++k)
                write_byte(s, static_cast<std::uint8_t>(text[next++]));
        }
        return next;
    }
    switch (e) {
    case 'n':
        out_flush_line(s, OUT_FLUSH_LINE_END);
        break;
    case 'b':
        out_stream_blank_line(s);
        break;
    case 't':
        out_stream_tab(s);
        break;
    case ' ':
        out_char(s, OUT_HARD_BLANK);
        break;
    case '(':
        s->current_attribute |= OUT_ATTR_BOLD;
        break;
    case ')':
        s->current_attribute &= ~OUT_ATTR_BOLD;
        break;
    case '^':
        s->capitalise_next = true;
        s->lowercase_next = false;
        break;
    case 'v':
        s->lowercase_next = true;
        s->capitalise_next = false;
        break;
    case '-':
        for (int k = 0; k < 2 && next < length; ++k)
            write_byte(s, static_cast<std::uint8_t>(text[next++]));
        break;
    case 'H':
        if (next < length && text[next] == '-') {
            s->html_mode = false;
            ++next;
        } else {
            s->html_mode = true;
            if (next < length) {
                if (text[next] != '+')
                    write_byte(s, static_cast<std::uint8_t>(text[next]));
                ++next;
            }
        }
        break;
    default:
        write_byte(s, e);
        break;
    }
    return next;
}

} // namespace

OutputFormatter* out_state()
{
    return &formatter;
}

OutputStream* out_display_stream()
{
    return &formatter.display;
}

OutputStream* out_transcript_stream()
{
    return &formatter.transcript;
}

void out_init()
{
    formatter.visible = true;
    formatter.printed = false;
    formatter.attempted = false;
    formatter.filter = OBJ_NONE;
    formatter.filtering = false;
    formatter.status_line_off = false;
    formatter.depth = 0;
    formatter.current = nullptr;
    reset_stream(&formatter.display, display_to_host, true);
    formatter.display.wraps = host_display_wraps();
    reset_stream(&formatter.transcript, display_to_transcript, false);
    host_runtime_hooks.refresh_status_line = out_refresh_status_line;
    host_runtime_hooks.print = [](const char* text) { out_print(text); };
    host_runtime_hooks.read_line = [](char* buffer, std::size_t size, const char* prompt) {
        return read_command_line(prompt, buffer, size);
    };
    host_runtime_hooks.html_mode = [] { return out_html_mode() ? 1 : 0; };
}

void out_set_game_hooks(const OutputGameHooks* hooks)
{
    formatter.hooks = hooks ? *hooks : OutputGameHooks{};
}

void out_set_double_space(bool on)
{
    formatter.double_space = on;
}

void out_set_filter(std::uint16_t function)
{
    formatter.filter = function;
}

void out_set_format_table(const std::uint8_t* table, std::size_t size)
{
    std::free(formatter.format_table);
    formatter.format_table = nullptr;
    formatter.format_table_size = 0;
    if (!table || size == 0)
        return;
    formatter.format_table = static_cast<std::uint8_t*>(std::malloc(size));
    if (!formatter.format_table)
        return;  // without the table every code prints as typed
    std::memcpy(formatter.format_table, table, size);
    formatter.format_table_size = size;
}

void out_set_format_object(std::uint16_t object)
{
    formatter.format_object = object;
}

std::uint16_t out_format_object()
{
    return formatter.format_object;
}

bool out_html_mode()
{
    return formatter.display.html_mode;
}

// ---- printing ----

int out_print(const char* text, std::size_t length)
{
    const OutputGameHooks& hooks = formatter.hooks;
    bool filtered = false;
    if (formatter.filter != OBJ_NONE && !formatter.filtering && hooks.call_filter) {
        const char* result = nullptr;
        std::size_t result_length = 0;
        bool is_string;
        {
            FilterCall call;
            is_string = hooks.call_filter(hooks.context, formatter.filter, text, length, &result,
                                          &result_length);
        }
        filtered = true;
        if (is_string) {
            text = result;
            length = result_length;
        }
    }
    if (length > 0 && text[0] != '\0')
        formatter.printed = true;
    if (!formatter.visible) {
        formatter.attempted = true;
    } else {
        out_format(&formatter.display, text, length);
        if (transcript_is_open())
            out_format(&formatter.transcript, text, length);  // each write is flushed

    }
    if (filtered && hooks.filter_done)
        hooks.filter_done(hooks.context);
    return 0;
}

int out_print(const char* text)
{
    return out_print(text, std::strlen(text));
}

void out_blank_line()
{
    formatter.printed = true;
    if (!formatter.visible)
        return;
    out_stream_blank_line(&formatter.display);
    if (transcript_is_open())
        out_stream_blank_line(&formatter.transcript);
}

void out_caps()
{
    for (OutputStream* s : {&formatter.display, &formatter.transcript}) {
        s->capitalise_next = true;
        s->lowercase_next = false;
    }
}

void out_nocaps()
{
    for (OutputStream* s : {&formatter.display, &formatter.transcript}) {
        s->lowercase_next = true;
        s->capitalise_next = false;
    }
}

void out_flush(int kind)
{
    out_flush_line(&formatter.display, kind);
    if (transcript_is_open())
        out_flush_line(&formatter.transcript, kind);
}

void out_newline()
{
    out_flush(OUT_FLUSH_LINE_END);
}

void out_format(OutputStream* s, const char* text, std::size_t length)
{
    // Text printed by a format code while another stream is being formatted
    // belongs to that stream only.
    if (formatter.depth > 0 && formatter.current != s)
        return;
    FormatDepth depth(s);
    std::size_t i = 0;
    while (i < length) {
        auto c = static_cast<std::uint8_t>(text[i]);
        if (s->tag_state != OUT_TAG_NONE) {
            out_tag_byte(s, text, length, &i);
            continue;
        }
        if (c == '<' && s->html_mode) {
            out_start_tag(s, text, length, &i);
            continue;
        }
        if (s->hidden_depth > 0) {
            // Hidden text shows nothing; entities still decode (for the title).
            char bytes[OUT_ENTITY_TEXT_MAX + 1];
            if (c == '&' && s->html_mode && out_decode_entity(text, length, &i, bytes, sizeof bytes)) {
                if (s->title_depth > 0)
                    out_add_title(s, bytes, std::strlen(bytes));
                continue;
            }
            if (s->title_depth > 0)
                out_add_title(s, text + i, 1);
            ++i;
            continue;
        }
        if (c == '%') {
            i = percent_code(s, text, length, i);
            continue;
        }
        if (c == '\\') {
            i = escape(s, text, length, i);
            continue;
        }
        if (c == '&' && s->html_mode) {
            char bytes[OUT_ENTITY_TEXT_MAX + 1];
            if (out_decode_entity(text, length, &i, bytes, sizeof bytes)) {
                // Entity results bypass the character map.
                for (const char* b = bytes; *b; ++b)
                    out_char(s, static_cast<std::uint8_t>(*b));
                continue;
            }
        }
        write_byte(s, c);
        ++i;
    }
}

void out_char(OutputStream* s, std::uint8_t c)
{
    bool hard_blank = c == OUT_HARD_BLANK;
    if (c == OUT_TAB_CODE)
        c = '\t';
    else if (out_is_space(c))
        c = ' ';
    if ((s->capitalise_next || s->all_capitals) && is_ascii_letter(c)) {
        if (c >= 'a')
            c = static_cast<std::uint8_t>(c - 'a' + 'A');
        s->capitalise_next = false;
    } else if (s->lowercase_next && is_ascii_letter(c)) {
        if (c <= 'Z')
            c = static_cast<std::uint8_t>(c - 'A' + 'a');
        s->lowercase_next = false;
    }
    if (s->capturing) {
        capture_byte(s, c);
        return;
    }
    // A NUL would end the piece handed to the host and hide the rest of it.
    if (c == '\0')
        return;
    bool blank = c == ' ' && !hard_blank;
    if (s->column + 1 < OUT_LINE_WIDTH) {
        if (blank && s->column == 0)
            return;
        if (blank && s->line_length > 0
            && out_is_space(static_cast<std::uint8_t>(s->line[s->line_length - 1])))
            return;
        if (blank && formatter.double_space && ends_sentence(s))
            store(s, ' ', true);
        store(s, c, true);
        return;
    }
    if (blank) {
        if (s->line_length == 0 || s->line[s->line_length - 1] != ' ')
            store(s, ' ', false);
        return;
    }
    wrap(s, c);
    store(s, c, true);
}

void out_flush_line(OutputStream* s, int kind)
{
    std::size_t length = s->line_length;
    if (kind == OUT_FLUSH_LINE_END)
        while (length > 0 && out_is_space(static_cast<std::uint8_t>(s->line[length - 1])))
            --length;
    s->line[length] = '\0';
    bool line_end = kind == OUT_FLUSH_LINE_END && (s->column != 0 || !s->last_flush_was_newline);
    if (length > 0 || (s->column != 0 && !s->last_flush_was_newline)) {
        emit(s, s->line, s->attributes, length, line_end);
        if (line_end)
            emit(s, "\n", nullptr, 1, false);
    }
    if (kind == OUT_FLUSH_LINE_END) {
        s->column = 0;
        s->last_flush_was_newline = true;
    } else if (s->line_length > 0) {
        s->last_flush_was_newline = false;
    }
    s->line_length = 0;
}

void out_stream_blank_line(OutputStream* s)
{
    out_flush_line(s, OUT_FLUSH_LINE_END);
    emit(s, "\n", nullptr, 1, true);
}

void out_stream_tab(OutputStream* s)
{
    // Tab blanks go straight into the line: none of them is dropped.
    do {
        if (s->column + 1 >= OUT_LINE_WIDTH)
            break;
        store(s, ' ', true);
    } while ((s->column + 1) % 4 != 0);
}

// ---- hiding and capture ----

void out_hide()
{
    formatter.visible = false;
    formatter.printed = false;
    formatter.attempted = false;
}

bool out_show()
{
    formatter.visible = true;
    return formatter.printed;
}

void out_hidden_status(bool* hidden, bool* printed)
{
    *hidden = !formatter.visible;
    *printed = formatter.printed;
}

void out_mark_printed()
{
    formatter.printed = true;
    formatter.attempted = true;
}

void out_capture(CacheContext* cache, bool on)
{
    formatter.display.capturing = on;
    formatter.transcript.capturing = on;
    OutputStream* s = &formatter.display;
    if (on && s->capture_object == OBJ_NONE && cache) {
        McmObject number = OBJ_NONE;
        mcm_alloc(cache, OUT_CAPTURE_GROWTH, MCM_NONE, &number);
        mcm_unlock(cache, number);
        s->capture_cache = cache;
        s->capture_object = number;
        s->capture_length = 0;
    }
}

std::uint16_t out_capture_object()
{
    return formatter.display.capture_object;
}

std::uint32_t out_capture_length()
{
    return formatter.display.capture_length;
}

void out_set_capture_length(std::uint32_t length)
{
    // Only ever shortened: the bytes past the length are not ours to expose.
    if (length <= formatter.display.capture_length)
        formatter.display.capture_length = length;
}

// ---- paging ----

bool out_set_paging(bool on)
{
    bool previous = formatter.paging;
    formatter.paging = on;
    return previous;
}

void out_reset_line_count()
{
    formatter.display.line_counter = 0;
}

void out_more_prompt()
{
    host_display("[More]");
    HostEvent event;
    int type = host_wait_event(0, 0, &event);
    if (type == HOST_EVENT_KEY && (event.key == 10 || event.key == 13)) {
        // Enter: one more screen line.
    } else if (type == HOST_EVENT_KEY && event.key == ' ') {
        out_reset_line_count();
    } else if (type == OUT_EVENT_END_PAGING) {
        formatter.paging = false;
    } else {
        // This host has no key source: the next line the player hands over
        // ends the pause (so it always ends) and starts a new screenful.
        host_read_key();
        out_reset_line_count();
    }
    host_display("\r      \r");
}
