// Built-ins for files, keys and dialogs, output capture, system information,
// regular expressions, the vocabulary and the parser (see builtins_system.h).
//
// Files are the one place where a game reaches the player's disk, so fopen
// keeps games to their own folder at the security levels that ask for it.
// The parser built-ins only check their argument count and hand over to the
// parser's operations, which pop and type-check their own arguments.
#include "builtins_system.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <unistd.h>
#include <vector>

#include "builtins.h"
#include "command.h"
#include "errors.h"
#include "formatter.h"
#include "host_channel.h"
#include "memcache.h"
#include "parser.h"
#include "regex_engine.h"
#include "tads_encodings.h"
#include "values.h"
#include "vocabulary.h"

namespace {

// Each built-in reaches its run state through the context, and the vocabulary through that run, so
// both helpers assume ctx->run is set.
inline RunContext* run_of(BuiltinContext* ctx) { return ctx->run; }
inline VocabularyContext* voc_of(BuiltinContext* ctx) { return ctx->run->vocabulary; }

// Sends pending output without ending the line. Each wait, delay, dialog and screen call below
// does this first, so text printed before it is shown before the player is asked.
void flush_output() { out_flush(OUT_FLUSH_NO_LINE_END); }

// An object argument that may be nil (none).
std::uint16_t pop_object_or_nil(RunContext* run)
{
    // Nil is taken off the stack here and stands for OBJ_NONE; any other value is left for
    // pop_object to take and check.
    if (top_type(run) == TYPE_NIL) {
        pop_discard(run);
        return OBJ_NONE;
    }
    return pop_object(run);
}

std::size_t text_length(const std::uint8_t* string)
{
    // The 16-bit little-endian prefix counts its own bytes as well as the text. A prefix of 12
    // therefore holds 12 minus LENGTH_PREFIX_SIZE bytes of text, and a prefix smaller than the
    // prefix size gives 0 rather than wrapping around.
    std::size_t n = read_u16le(string);
    return n >= LENGTH_PREFIX_SIZE ? n - LENGTH_PREFIX_SIZE : 0;
}

const char* text_of(const std::uint8_t* string)
{
    // Points just past the length prefix; callers pair it with text_length instead of looking for
    // a terminator.
    return reinterpret_cast<const char*>(string + LENGTH_PREFIX_SIZE);
}

// Pushes [start, length, text] for a match found at `offset` of `subject`
// (start 1-based).
void push_match(RunContext* run, const char* subject, std::size_t offset, std::size_t length)
{
    // Where the stack and the heap have room for the way below without a
    // compaction (the text's block, then the list), the same list is written
    // in one piece: no text block is left behind as garbage.
    std::size_t text_block = length + LENGTH_PREFIX_SIZE;
    // The list holds its prefix, two numbers of one type byte and four data bytes each, one type
    // byte for the string, and then the prefixed text. A 5-byte match needs text_block = 5 +
    // prefix, and the list adds prefix + 10 + 1 to that.
    std::size_t list = LENGTH_PREFIX_SIZE + 2 * (1 + 4) + 1 + text_block;
    // The list's own 16-bit prefix must hold its size. There must also be three free stack slots
    // and more heap room than text_block + list; otherwise the general path below is taken.
    if (list <= 0xFFFF && run->stack_limit - run->stack_top >= 3 &&
        static_cast<std::size_t>(run->heap_end - run->heap_top) > text_block + list) {
        // The list is written straight at the heap top, which is moved past it before any byte is
        // filled in.
        std::uint8_t* p = run->heap_top;
        run->heap_top += list;
        // The layout is the list length, a number tag at 2 with the start at 3..6, a number tag at
        // 7 with the length at 8..11, the string tag at 12, the string prefix at 13 and the text
        // from 15.
        write_u16le(p, static_cast<std::uint16_t>(list));
        p[2] = TYPE_NUMBER;
        // offset + 1 makes the start 1-based, so a match at byte 0 of the subject reports 1.
        write_i32le(p + 3, static_cast<std::int32_t>(offset + 1));
        p[7] = TYPE_NUMBER;
        write_i32le(p + 8, static_cast<std::int32_t>(length));
        p[12] = TYPE_STRING;
        write_u16le(p + 13, static_cast<std::uint16_t>(text_block));
        std::memcpy(p + 15, subject + offset, length);
        // The stack entry points at the bytes just written, so nothing is copied again.
        StackEntry e;
        e.type = TYPE_LIST;
        e.bytes = p;
        push_raw(run, e);
        return;
    }
    // The subject may be a heap string that building the list moves: the
    // text is pushed first, from a copy.
    std::string text(subject + offset, length);
    // The values are pushed last to first so that build_list_from_stack yields [start, length,
    // text].
    push_text(run, text.data(), text.size());
    push_number(run, static_cast<std::int32_t>(length));
    push_number(run, static_cast<std::int32_t>(offset + 1));
    build_list_from_stack(run, 3);
}

// The captured text from offset `start` to the end ("" beyond the end).
std::string captured_text(CacheContext* cache, std::uint32_t start)
{
    // With no capture object, or with a start at or past the captured length, the result is empty
    // text.
    std::uint16_t object = out_capture_object();
    std::uint32_t length = out_capture_length();
    std::string text;
    if (object == OBJ_NONE || start >= length)
        return text;
    // The block is locked only while its bytes are copied into the string, and it is unlocked
    // before return, so no pointer into it outlives the call.
    const std::uint8_t* data = mcm_lock(cache, object);
    // The copy stops at the smaller of the recorded length and the object's real size, so a
    // recorded length larger than the block never reads past it.
    std::uint32_t end = std::min<std::uint32_t>(length, mcm_object_size(cache, object));
    if (start < end)
        text.assign(reinterpret_cast<const char*>(data) + start, end - start);
    mcm_unlock(cache, object);
    return text;
}

// ---------------------------------------------------------------------------
// Key names
// ---------------------------------------------------------------------------

constexpr int KEY_EXTENDED = 0;
// Keys 1..26 are named [ctrl-a]..[ctrl-z]. Backspace, tab, line feed and return fall in that
// range, but key_name gives them their own names first.
constexpr int KEY_CTRL_FIRST = 1;
constexpr int KEY_CTRL_LAST = 26;
constexpr int KEY_BACKSPACE = 8;
constexpr int KEY_TAB = 9;
constexpr int KEY_LINE_FEED = 10;
constexpr int KEY_RETURN = 13;
constexpr int KEY_ESCAPE = 27;
// These codes follow the extended marker 0. 1..14 index EXTENDED_NAMES, 15..24 are F1..F10, 26 is
// tab, 29..33 index WORD_KEY_NAMES and 128..153 are alt-a..alt-z.
constexpr int EXT_FIRST_NAMED = 1;
constexpr int EXT_LAST_NAMED = 14;
constexpr int EXT_F1 = 15;
constexpr int EXT_F10 = 24;
constexpr int EXT_TAB = 26;
constexpr int EXT_WORD_LEFT = 29;
constexpr int EXT_BREAK = 33;
constexpr int EXT_ALT_A = 128;
constexpr int EXT_ALT_Z = 153;

// Ordered by extended code starting at EXT_FIRST_NAMED: code 1 is [up] and code 14 is [bottom],
// which fills the 14 slots exactly.
const char* const EXTENDED_NAMES[] = {
    "[up]",  "[down]",   "[right]",  "[left]",      "[end]",      "[home]",  "[del-eol]",
    "[del-line]", "[del]", "[scroll]", "[page up]", "[page down]", "[top]",   "[bottom]",
};
// Indexed by second - EXT_WORD_LEFT, so 29 gives [word-left] and 33 gives [break]; the five names
// cover that range exactly.
const char* const WORD_KEY_NAMES[] = {"[word-left]", "[word-right]", "[del-word]", "[eof]", "[break]"};

// The name a game sees for a key: `key`, or `second` after the extended
// marker 0.
std::string key_name(int key, int second)
{
    // Traces through this branch: second 17 gives "[f" + (17 - 15 + 1) + "]" = [f3], and second
    // 130 gives 'a' + 2 = [alt-c].
    if (key == KEY_EXTENDED) {
        if (second >= EXT_FIRST_NAMED && second <= EXT_LAST_NAMED)
            return EXTENDED_NAMES[second - EXT_FIRST_NAMED];
        if (second >= EXT_F1 && second <= EXT_F10)
            return "[f" + std::to_string(second - EXT_F1 + 1) + "]";
        if (second == EXT_TAB)
            return "[tab]";
        if (second >= EXT_WORD_LEFT && second <= EXT_BREAK)
            return WORD_KEY_NAMES[second - EXT_WORD_LEFT];
        if (second >= EXT_ALT_A && second <= EXT_ALT_Z)
            return std::string("[alt-") + static_cast<char>('a' + (second - EXT_ALT_A)) + "]";
        // An extended code outside the named ranges, such as 25, 27 or 28, gives [?].
        return "[?]";
    }
    // The switch runs before the ctrl range check. Without it, 8, 9, 10 and 13 would come out as
    // [ctrl-h], [ctrl-i], [ctrl-j] and [ctrl-m].
    switch (key) {
    case KEY_BACKSPACE: return "[bksp]";
    // Tab and the two line ends are returned as the two-character escapes that game strings use,
    // not as raw control bytes.
    case KEY_TAB: return "\\t";
    case KEY_LINE_FEED:
    case KEY_RETURN: return "\\n";
    case KEY_ESCAPE: return "[esc]";
    default: break;
    }
    if (key >= KEY_CTRL_FIRST && key <= KEY_CTRL_LAST)
        return std::string("[ctrl-") + static_cast<char>('a' + (key - KEY_CTRL_FIRST)) + "]";
    // Any other key is returned as the single character it codes.
    return std::string(1, static_cast<char>(key));
}

// ---------------------------------------------------------------------------
// Files
// ---------------------------------------------------------------------------

constexpr int SECURITY_ANYWHERE_MAX = 1;    // reading: levels 0 and 1 read anywhere
// A read level of 4 or more refuses every read. Levels 2 and 3 read only inside the game folder.
constexpr int SECURITY_READ_REFUSED = 4;
constexpr int SECURITY_WRITE_ANYWHERE = 0;
// For writes, fopen allows level 0 anywhere, levels 1 and 2 only inside the game folder, and
// refuses level 3 and above.
constexpr int SECURITY_WRITE_REFUSED = 3;   // and above

// The mode of fopen: r or w, then +, then b or t.
struct FileMode {
    // The defaults stand for a read in binary without update when the mode gives no further
    // letters.
    bool write = false;
    bool update = false;
    bool binary = true;
};

// Worked cases: "r" is a binary read, "W+b" a binary update, "rt" a text read, "r+t" is refused,
// and "rb+" is refused because + must come before b or t.
bool parse_mode(const char* mode, FileMode* out)
{
    const char* p = mode;
    if (*p == 'r' || *p == 'R')
        out->write = false;
    else if (*p == 'w' || *p == 'W')
        out->write = true;
    else
        return false;
    ++p;
    if (*p == '+') {
        out->update = true;
        ++p;
    }
    if (*p == 'b' || *p == 'B') {
        ++p;
    } else if (*p == 't' || *p == 'T') {
        // Text files are read or written, never both.
        if (out->update)
            return false;
        out->binary = false;
        ++p;
    }
    // Any character left after the optional letters, as in "rbx", refuses the mode.
    return *p == '\0';
}

// The file the system will open for a name: absolute, with "." and ".."
// taken out and every symbolic link followed, the last one too even when it
// points at nothing yet (creating the file would follow it). A game folder
// may hold links to anywhere, so only the file they lead to can be compared
// with the folder. Empty when the links go round in a loop.
std::filesystem::path resolved_path(const std::string& cp1251_name)
{
    namespace fs = std::filesystem;
    // A relative name is anchored at the current directory. If that lookup fails, current_path
    // gives an empty path and the name stays relative.
    fs::path path(host_system_file_name(cp1251_name.c_str()));
    std::error_code error;
    if (path.is_relative())
        path = fs::current_path(error) / path;
    // At most 40 links are followed. A longer chain is treated like a loop and gives the empty
    // path.
    constexpr int LINK_HOPS = 40;
    for (int hop = 0; hop < LINK_HOPS; ++hop) {
        // weakly_canonical resolves the part of the path that exists and only normalizes the rest,
        // so a file that is not yet created still gets a full path.
        fs::path canonical = fs::weakly_canonical(path.lexically_normal(), error);
        if (error)
            return {};
        // symlink_status looks at the link itself rather than its target, so a final link that
        // points at nothing is still seen and followed.
        if (!fs::is_symlink(fs::symlink_status(canonical, error)))
            return canonical;
        fs::path target = fs::read_symlink(canonical, error);
        if (error)
            return {};
        // A relative target is read from the link's folder. A link /g/a to ../b becomes /g/../b,
        // and the next hop normalizes that to /b.
        path = target.is_absolute() ? target : canonical.parent_path() / target;
    }
    return {};
}

// Whether the file lies in the folder or below it. Compared as the file
// system compares names (exactly): a folder whose name differs only in case
// is another folder here.
bool inside_folder(const std::string& file, const std::string& folder)
{
    std::string f = resolved_path(file).string();
    // An empty folder name stands for the current directory.
    std::string d = resolved_path(folder.empty() ? std::string(".") : folder).string();
    if (f.empty() || d.empty())
        return false;
    // The trailing slash keeps /games/abc from counting as inside the folder /games/ab.
    if (d.back() != '/')
        d += '/';
    // Strictly longer: the folder itself is not inside itself, so only a file within it matches.
    return f.size() > d.size() && f.compare(0, d.size(), d) == 0;
}

BuiltinFile& file_argument(BuiltinContext* ctx)
{
    // Handles are slot indexes. A negative number, one too large, or a closed slot is reported
    // through builtin_error with ERR_BAD_FILE_HANDLE.
    std::int32_t handle = pop_number(run_of(ctx));
    if (handle < 0 || handle >= BUILTIN_FILE_SLOTS || !ctx->files[handle].file)
        builtin_error(ctx, ERR_BAD_FILE_HANDLE);
    return ctx->files[handle];
}

// Reading and writing may alternate on an update file; the C library asks
// for a positioning call between the two, and one before every transfer is
// always allowed.
void settle(std::FILE* file)
{
    // Seeking zero bytes from the current position moves nothing, but it is the positioning call
    // that permits the switch between reading and writing.
    std::fseek(file, 0, SEEK_CUR);
}

// A text line may be any length; the string the game gets holds at most this
// much (the rest comes with the next read).
constexpr std::size_t TEXT_LINE_MAX = 0xFFFF - LENGTH_PREFIX_SIZE - 2;

bool write_text(std::FILE* file, const std::uint8_t* string)
{
    std::size_t length = text_length(string);
    const char* in = text_of(string);
    std::string out;
    out.reserve(length);
    for (std::size_t i = 0; i < length; ++i) {
        if (in[i] != '\\') {
            out += in[i];
            continue;
        }
        if (++i == length)
            break;
        out += in[i] == 'n' ? '\n' : in[i] == 't' ? '\t' : in[i];
    }
    return std::fwrite(out.data(), 1, out.size(), file) == out.size();
}

// One line of a text file, escaped as a game string; false at the end of
// the file. A last line without a line end is still a line.
bool read_text_line(std::FILE* file, std::string& out)
{
    bool any = false;
    for (;;) {
        // Stops without a line end once the escaped text reaches TEXT_LINE_MAX, and the rest stays
        // in the file for the next read. An escape adds two bytes after the check, so the text can
        // end one byte past the limit.
        if (out.size() >= TEXT_LINE_MAX)
            return true;
        int c = std::getc(file);
        // any tells an empty remainder (false) apart from a last line that has no line end (true).
        if (c == EOF)
            return any;
        any = true;
        // \n, \r\n and a lone \r each end exactly one line. The \n after a \r is consumed, and any
        // other byte is put back.
        if (c == '\n' || c == '\r') {
            // A line written on Windows ends in both.
            if (c == '\r') {
                int next = std::getc(file);
                if (next != '\n' && next != EOF)
                    std::ungetc(next, file);
            }
            // The line end is kept as the game's \n escape, so a game sees where each line ended.
            out += "\\n";
            return true;
        }
        if (c == '\t')
            out += "\\t";
        else if (c == '\\')
            out += "\\\\";
        else
            out += static_cast<char>(c);
    }
}

// ---------------------------------------------------------------------------
// Vocabulary helpers
// ---------------------------------------------------------------------------

std::uint16_t pop_part_of_speech(BuiltinContext* ctx, const char* name)
{
    // Only properties in the part-of-speech range are accepted. Any other property is a value
    // error naming the calling built-in.
    std::uint16_t part = pop_property(run_of(ctx));
    if (part < PROP_FIRST_PART_OF_SPEECH || part > PROP_LAST_PART_OF_SPEECH)
        builtin_value_error(ctx, name);
    return part;
}

// Carried through voc_iterate's void pointer: the wanted part of speech goes in, and the matching
// words come out in the order they are visited.
struct WordCollector {
    std::uint16_t part;
    std::vector<std::string> words;
};

void collect_word(void* data, WordEntry* w, WordDefinition* d)
{
    auto* c = static_cast<WordCollector*>(data);
    // Definitions for another part of speech, and those flagged deleted, are skipped.
    if (d->part != c->part || (d->flags & VOCFLAG_DELETED))
        return;
    std::string text(reinterpret_cast<const char*>(word_text(w)), w->length1);
    // A two-word entry stores both words back to back. length1 5 and length2 3 give the first 5
    // bytes, a space, then the next 3.
    if (w->length2)
        text += ' ' + std::string(reinterpret_cast<const char*>(word_text(w)) + w->length1, w->length2);
    c->words.push_back(std::move(text));
}

// The pointer and length arrays point into the strings given, which must stay alive until
// voc_push_strings returns.
void push_string_list(VocabularyContext* voc, const std::vector<std::string>& strings)
{
    std::vector<const char*> texts;
    std::vector<std::size_t> lengths;
    for (const std::string& s : strings) {
        texts.push_back(s.data());
        lengths.push_back(s.size());
    }
    voc_push_strings(voc, texts.data(), lengths.data(), strings.size());
}

// The words of a noun phrase, its first to its last token.
void push_phrase_words(VocabularyContext* voc, const ObjectListEntry* entry)
{
    // A quoted token takes a marker byte, a length prefix, its text and one more byte. Any other
    // token is a null-terminated word, and the walk steps over either kind to reach the next.
    std::vector<char*> tokens;
    // With no entry, or a phrase without both ends, an empty token list is pushed.
    if (entry && entry->first_word && entry->last_word) {
        // Tokens lie end to end in one buffer: the walk never passes the
        // phrase's last word.
        for (char* t = entry->first_word; t <= entry->last_word;
             t += voc_is_quoted(t) ? 1 + LENGTH_PREFIX_SIZE + voc_quoted_length(t) + 1 : std::strlen(t) + 1)
            tokens.push_back(t);
    }
    // A null pointer ends the array; the count passed to voc_push_tokens leaves it out.
    tokens.push_back(nullptr);
    voc_push_tokens(voc, tokens.data(), static_cast<int>(tokens.size() - 1));
}

} // namespace

// ---------------------------------------------------------------------------
// Keys, events, delays, dialogs and the screen
// ---------------------------------------------------------------------------

void bif_inputkey(BuiltinContext* ctx, int arg_count)
{
    builtin_check_count(ctx, arg_count, 0, 0);
    flush_output();
    int key = host_read_key();
    // An extended key arrives as 0 followed by a second code, which is read only in that case.
    int second = key == KEY_EXTENDED ? host_read_key() : 0;
    std::string name = key_name(key, second);
    push_text(run_of(ctx), name.data(), name.size());
}

void bif_inputevent(BuiltinContext* ctx, int arg_count)
{
    builtin_check_count(ctx, arg_count, 0, 1);
    RunContext* run = run_of(ctx);
    // Without an argument the timeout is 0, and host_wait_event is told that no timeout applies.
    long timeout = arg_count == 1 ? pop_number(run) : 0;
    flush_output();
    HostEvent event;
    int type = host_wait_event(timeout, arg_count == 1, &event);
    int elements = 1;
    // Only key events carry a value: the list is the type and the key name for keys, and the type
    // alone otherwise.
    if (type == HOST_EVENT_KEY) {
        std::string name = key_name(event.key, event.second_key);
        push_text(run, name.data(), name.size());
        ++elements;
    }
    push_number(run, type);
    build_list_from_stack(run, elements);
}

void bif_time_delay(BuiltinContext* ctx, int arg_count)
{
    builtin_check_count(ctx, arg_count, 1, 1);
    std::int32_t milliseconds = pop_number(run_of(ctx));
    flush_output();
    // A delay of zero or less returns at once, after the flush.
    if (milliseconds > 0)
        host_sleep_ms(milliseconds);
}

void bif_inputdialog(BuiltinContext* ctx, int arg_count)
{
    builtin_check_count(ctx, arg_count, 5, 5);
    RunContext* run = run_of(ctx);
    constexpr std::size_t PROMPT_SIZE = 256;
    constexpr int MAX_BUTTONS = 10;
    constexpr std::size_t LABEL_BYTES = 256;  // 255 bytes of labels and a terminator
    constexpr std::int32_t FIRST_STANDARD_LABEL = 1;
    constexpr std::int32_t LAST_STANDARD_LABEL = 4;

    // Arguments come off in this order: icon, prompt, buttons, default button, cancel button.
    int icon = pop_number(run);
    char prompt[PROMPT_SIZE];
    string_to_text(ctx, pop_string(run), prompt, sizeof prompt);

    int standard_set = 0;
    char label_bytes[LABEL_BYTES];
    std::size_t used = 0;
    const char* labels[MAX_BUTTONS];
    int count = 0;
    StackEntry buttons = pop_value(run);
    // A number chooses one of the host's standard button sets and leaves the label list empty. A
    // list gives up to MAX_BUTTONS labels.
    if (buttons.type == TYPE_NUMBER) {
        standard_set = buttons.number;
    } else if (buttons.type == TYPE_LIST) {
        const std::uint8_t* end = buttons.bytes + read_u16le(buttons.bytes);
        for (const std::uint8_t* p = buttons.bytes + LENGTH_PREFIX_SIZE; p < end && count < MAX_BUTTONS;
             p += 1 + value_size(p[0], p + 1)) {
            char label[LABEL_BYTES];
            if (p[0] == TYPE_STRING) {
                std::size_t n = text_length(p + 1);
                // A long label is cut to 255 bytes before conversion, so the label buffer always
                // has room for its terminator.
                if (n >= sizeof label)
                    n = sizeof label - 1;
                // Converted as any text argument is, within the label room.
                std::string raw(text_of(p + 1), n);
                // The cut text is rebuilt as a prefixed string because string_to_text takes the
                // game's string form.
                std::vector<std::uint8_t> s(LENGTH_PREFIX_SIZE + raw.size());
                write_u16le(s.data(), static_cast<std::uint16_t>(s.size()));
                std::memcpy(s.data() + LENGTH_PREFIX_SIZE, raw.data(), raw.size());
                string_to_text(ctx, s.data(), label, sizeof label);
            } else if (p[0] == TYPE_NUMBER && read_i32le(p + 1) >= FIRST_STANDARD_LABEL &&
                       read_i32le(p + 1) <= LAST_STANDARD_LABEL) {
                // Numbers 1 to 4 ask the host for a label by number. One the host can't load is
                // skipped, as are elements of any other type.
                if (host_load_string(read_i32le(p + 1), label, sizeof label) != 0)
                    continue;
            } else {
                continue;
            }
            std::size_t n = std::strlen(label);
            // All labels share the 256-byte label_bytes store. The first label that does not fit
            // ends the list, so any labels after it are dropped too.
            if (used + n + 1 > sizeof label_bytes)
                break;
            std::memcpy(label_bytes + used, label, n + 1);
            labels[count++] = label_bytes + used;
            used += n + 1;
        }
    } else {
        builtin_type_error(ctx, "inputdialog");
    }
    int default_button = pop_number(run);
    pop_number(run);  // the cancel button: the host's dialogs know their own
    flush_output();
    // Whatever host_choice_dialog returns is pushed as a number.
    push_number(run, host_choice_dialog(icon, prompt, standard_set, labels, count, default_button));
}

void bif_clearscreen(BuiltinContext* ctx, int arg_count)
{
    builtin_check_count(ctx, arg_count, 0, 0);
    flush_output();
    host_clear_screen();
}

void bif_more_prompt(BuiltinContext* ctx, int arg_count)
{
    builtin_check_count(ctx, arg_count, 0, 0);
    flush_output();
    out_more_prompt();
}

void bif_resource_exists(BuiltinContext* ctx, int arg_count)
{
    builtin_check_count(ctx, arg_count, 1, 1);
    char name[BUILTIN_PATH_SIZE];
    // The name is still popped so the stack stays balanced, although the answer does not depend on
    // it.
    string_to_text(ctx, pop_string(run_of(ctx)), name, sizeof name);
    // No host application context here offers a resource lookup.
    push_nil(run_of(ctx));
}

void bif_system_info(BuiltinContext* ctx, int arg_count)
{
    constexpr std::int32_t INFO_FIRST = 1;
    constexpr std::int32_t INFO_LAST = 34;
    constexpr std::int32_t INFO_PRESENT = 1;
    constexpr std::int32_t INFO_VERSION = 2;
    constexpr std::int32_t INFO_SYSTEM = 3;
    constexpr std::int32_t INFO_HTML_MODE = 19;
    constexpr std::int32_t INFO_ZERO_A = 32;
    constexpr std::int32_t INFO_ZERO_B = 33;
    static const char SYSTEM[] = "WIN32";

    // Up to 0x7FFF arguments pass the count check. A code outside 1..34 discards the extras and
    // answers nil, while a known code needs exactly one argument.
    builtin_check_count(ctx, arg_count, 1, 0x7FFF);
    RunContext* run = run_of(ctx);
    std::int32_t code = pop_number(run);
    if (code < INFO_FIRST || code > INFO_LAST) {
        builtin_discard(ctx, arg_count - 1);
        push_nil(run);
        return;
    }
    if (arg_count != 1)
        builtin_error(ctx, ERR_BUILTIN_ARG_COUNT);
    long answer = 0;
    switch (code) {
    case INFO_PRESENT: push_true(run); break;
    // sizeof minus 1 leaves the string literal's terminator out of the pushed text.
    case INFO_VERSION: push_escaped_text(run, TADS_VERSION_TEXT, sizeof TADS_VERSION_TEXT - 1); break;
    case INFO_SYSTEM: push_escaped_text(run, SYSTEM, sizeof SYSTEM - 1); break;
    case INFO_HTML_MODE: push_logical(run, out_html_mode()); break;
    case INFO_ZERO_A:
    case INFO_ZERO_B: push_number(run, 0); break;
    default:
        // Codes without a fixed answer go to the host, giving a number when it knows the code and
        // nil when it does not.
        if (host_system_info(code, nullptr, &answer))
            push_number(run, static_cast<std::int32_t>(answer));
        else
            push_nil(run);
        break;
    }
}

// ---------------------------------------------------------------------------
// Files
// ---------------------------------------------------------------------------

bool builtin_may_write(BuiltinContext* ctx, const char* name)
{
    // Level 0 allows any file. Otherwise the resolved file is compared with, in order: the
    // player's chosen file, that name with the save extension, the saves and logs folders, and,
    // below level 3, the game folder.
    if (ctx->write_level == SECURITY_WRITE_ANYWHERE)
        return true;
    std::filesystem::path file = resolved_path(name);
    // A name whose links loop, or that can't be resolved, is refused.
    if (file.empty())
        return false;
    if (!ctx->player_file.empty()) {
        char chosen[BUILTIN_PATH_SIZE];
        // The name is copied into a fixed buffer because builtin_add_save_extension extends it in
        // place.
        std::snprintf(chosen, sizeof chosen, "%s", ctx->player_file.c_str());
        if (file == resolved_path(chosen))
            return true;
        builtin_add_save_extension(ctx, chosen, sizeof chosen);
        if (file == resolved_path(chosen))
            return true;
    }
    // These folder names are relative and are resolved against the current directory.
    constexpr const char* PLAYER_FOLDERS[] = {"saves", "logs"};
    for (const char* folder : PLAYER_FOLDERS)
        if (inside_folder(name, folder))
            return true;
    const RunContext* run = ctx->run;
    return ctx->write_level < SECURITY_WRITE_REFUSED &&
           inside_folder(name, run && run->game_directory ? run->game_directory : "");
}

void bif_fopen(BuiltinContext* ctx, int arg_count)
{
    builtin_check_count(ctx, arg_count, 2, 2);
    RunContext* run = run_of(ctx);
    char name[BUILTIN_PATH_SIZE];
    // The name is popped before the mode; an unparsable mode is a value error.
    string_to_text(ctx, pop_string(run), name, sizeof name);
    char mode_text[BUILTIN_PATH_SIZE];
    string_to_text(ctx, pop_string(run), mode_text, sizeof mode_text);
    FileMode mode;
    if (!parse_mode(mode_text, &mode))
        builtin_value_error(ctx, "fopen");

    int slot = 0;
    // The first free slot is used. When all BUILTIN_FILE_SLOTS are open, fopen answers nil.
    while (slot < BUILTIN_FILE_SLOTS && ctx->files[slot].file)
        ++slot;
    if (slot == BUILTIN_FILE_SLOTS) {
        push_nil(run);
        return;
    }

    const char* folder = run->game_directory ? run->game_directory : "";
    std::string path = name;
    // A name not starting with \, / or : is taken from the game folder. data.txt in folder games/x
    // opens games/x/data.txt, and with no game folder the name is used as given.
    if (name[0] != '\\' && name[0] != '/' && name[0] != ':' && folder[0])
        path = std::string(folder) + "/" + name;
    bool allowed;
    // For example, at write level 2 a path outside the game folder is refused and answers nil,
    // while at level 0 it is opened.
    if (mode.write)
        allowed = ctx->write_level < SECURITY_WRITE_REFUSED &&
                  (ctx->write_level == SECURITY_WRITE_ANYWHERE || inside_folder(path, folder));
    else
        allowed = ctx->read_level < SECURITY_READ_REFUSED &&
                  (ctx->read_level <= SECURITY_ANYWHERE_MAX || inside_folder(path, folder));
    if (!allowed) {
        push_nil(run);
        return;
    }

    // Update modes always open in binary; a text mode opens without b.
    const char* open_mode = mode.write ? (mode.update ? "w+b" : mode.binary ? "wb" : "w")
                                       : (mode.update ? "r+b" : mode.binary ? "rb" : "r");
    std::FILE* file = host_open_file(path.c_str(), open_mode, HOST_SHARE_READ);
    if (!file) {
        push_nil(run);
        return;
    }
    // The slot is claimed only after the open succeeds, so a failed open leaves it free.
    ctx->files[slot].file = file;
    ctx->files[slot].binary = mode.binary;
    // The handle a game gets is the slot index, which file_argument checks on every later call.
    push_number(run, slot);
}

void bif_fclose(BuiltinContext* ctx, int arg_count)
{
    builtin_check_count(ctx, arg_count, 1, 1);
    BuiltinFile& f = file_argument(ctx);
    std::fclose(f.file);
    // Resetting the slot clears its file pointer, so fopen can hand it out again.
    f = BuiltinFile{};
}

void bif_fwrite(BuiltinContext* ctx, int arg_count)
{
    builtin_check_count(ctx, arg_count, 2, 2);
    RunContext* run = run_of(ctx);
    BuiltinFile& f = file_argument(ctx);
    StackEntry value = pop_value(run);
    // The stream is settled before writing in case the last transfer was a read.
    settle(f.file);
    bool ok = true;
    // A text file accepts only strings, written with their escapes undone.
    if (!f.binary) {
        if (value.type != TYPE_STRING)
            builtin_type_error(ctx, "fwrite");
        ok = write_text(f.file, value.bytes);
    } else {
        // A binary record starts with the value's type byte. A number adds NUMBER_PAYLOAD_SIZE
        // little-endian bytes, a string its whole prefixed bytes, and true nothing more.
        ok = std::fputc(value.type, f.file) != EOF;
        std::uint8_t number[NUMBER_PAYLOAD_SIZE];
        switch (value.type) {
        case TYPE_NUMBER:
            write_i32le(number, value.number);
            ok = ok && std::fwrite(number, 1, sizeof number, f.file) == sizeof number;
            break;
        case TYPE_STRING: {
            std::size_t size = read_u16le(value.bytes);
            ok = ok && std::fwrite(value.bytes, 1, size, f.file) == size;
            break;
        }
        case TYPE_TRUE:
            break;
        default:
            builtin_type_error(ctx, "fwrite");
        }
    }
    // Pushes true when any write failed and false when all of them succeeded.
    push_logical(run, !ok);
}

void bif_fread(BuiltinContext* ctx, int arg_count)
{
    builtin_check_count(ctx, arg_count, 1, 1);
    RunContext* run = run_of(ctx);
    BuiltinFile& f = file_argument(ctx);
    settle(f.file);
    if (!f.binary) {
        std::string line;
        if (read_text_line(f.file, line))
            push_text(run, line.data(), line.size());
        else
            push_nil(run);
        return;
    }
    // Reads back the records that fwrite makes: the type byte decides how many bytes follow.
    int type = std::fgetc(f.file);
    std::uint8_t bytes[NUMBER_PAYLOAD_SIZE];
    switch (type) {
    case TYPE_NUMBER:
        if (std::fread(bytes, 1, sizeof bytes, f.file) != sizeof bytes)
            break;
        push_number(run, read_i32le(bytes));
        return;
    case TYPE_STRING: {
        if (std::fread(bytes, 1, LENGTH_PREFIX_SIZE, f.file) != LENGTH_PREFIX_SIZE)
            break;
        std::size_t size = read_u16le(bytes);
        // A stored length smaller than its own prefix is treated like a short read.
        if (size < LENGTH_PREFIX_SIZE)
            break;
        std::string text(size - LENGTH_PREFIX_SIZE, '\0');
        if (std::fread(text.data(), 1, text.size(), f.file) != text.size())
            break;
        push_text(run, text.data(), text.size());
        return;
    }
    case TYPE_TRUE:
        push_true(run);
        return;
    default:
        break;
    }
    // The end of the file, an unknown type byte, or a record cut short all give nil.
    push_nil(run);
}

void bif_fseek(BuiltinContext* ctx, int arg_count)
{
    builtin_check_count(ctx, arg_count, 2, 2);
    BuiltinFile& f = file_argument(ctx);
    std::int32_t position = pop_number(run_of(ctx));
    // Positions are absolute byte offsets from the start of the file.
    std::fseek(f.file, position, SEEK_SET);
}

void bif_fseekeof(BuiltinContext* ctx, int arg_count)
{
    builtin_check_count(ctx, arg_count, 1, 1);
    BuiltinFile& f = file_argument(ctx);
    std::fseek(f.file, 0, SEEK_END);
}

void bif_ftell(BuiltinContext* ctx, int arg_count)
{
    builtin_check_count(ctx, arg_count, 1, 1);
    BuiltinFile& f = file_argument(ctx);
    // The position is narrowed to 32 bits for the game's number type.
    push_number(run_of(ctx), static_cast<std::int32_t>(std::ftell(f.file)));
}

// ---------------------------------------------------------------------------
// Output
// ---------------------------------------------------------------------------

void bif_outcapture(BuiltinContext* ctx, int arg_count)
{
    builtin_check_count(ctx, arg_count, 1, 1);
    RunContext* run = run_of(ctx);
    StackEntry value = pop_value(run);
    // true starts a capture and answers the captured length so far, which serves as the marker for
    // a later call.
    if (value.type == TYPE_TRUE) {
        out_capture(run->cache, true);
        push_number(run, static_cast<std::int32_t>(out_capture_length()));
        return;
    }
    if (value.type != TYPE_NUMBER)
        builtin_type_error(ctx, "outcapture");
    std::uint16_t object = out_capture_object();
    if (object == OBJ_NONE) {
        push_nil(run);
        return;
    }
    // A number is a marker from an earlier call, and the text from that offset to the end is
    // returned. A marker of 0 also ends the capture before the text is read.
    std::uint32_t start = static_cast<std::uint32_t>(value.number);
    if (start == 0)
        out_capture(run->cache, false);
    std::string text = captured_text(run->cache, start);
    // Back to the start: the buffer is emptied once its text is taken.
    if (start == 0)
        out_set_capture_length(0);
    push_text(run, text.data(), text.size());
}

void bif_set_output_filter(BuiltinContext* ctx, int arg_count)
{
    builtin_check_count(ctx, arg_count, 1, 1);
    StackEntry value = pop_value(run_of(ctx));
    // nil removes the filter. A function value installs its id; any other type is a type error.
    if (value.type == TYPE_NIL)
        out_set_filter(OBJ_NONE);
    else if (value.type == TYPE_FUNCTION)
        out_set_filter(value.id);
    else
        builtin_type_error(ctx, "setOutputFilter");
}

// ---------------------------------------------------------------------------
// Regular expressions
// ---------------------------------------------------------------------------

void bif_re_search(BuiltinContext* ctx, int arg_count)
{
    builtin_check_count(ctx, arg_count, 2, 2);
    RunContext* run = run_of(ctx);
    // The pattern is popped first and the subject second.
    const std::uint8_t* pattern = pop_string(run);
    const std::uint8_t* subject = pop_string(run);
    int length = 0;
    // length receives the match length, and a negative result means there is no match.
    int at = regex_search(&ctx->regex, text_of(pattern), text_length(pattern), text_of(subject),
                          text_length(subject), &length);
    if (at < 0) {
        push_nil(run);
        return;
    }
    // The match text is taken from ctx->regex.subject at the offset regex_search returned.
    push_match(run, ctx->regex.subject, static_cast<std::size_t>(at), static_cast<std::size_t>(length));
}

void bif_re_get_group(BuiltinContext* ctx, int arg_count)
{
    builtin_check_count(ctx, arg_count, 1, 1);
    RunContext* run = run_of(ctx);
    std::int32_t n = pop_number(run);
    // Groups are numbered from 1. A number outside 1..RE_GROUP_RECORDS is a value error, while a
    // valid number beyond the last search's group count gives nil.
    if (n < 1 || n > RE_GROUP_RECORDS)
        builtin_value_error(ctx, "reGetGroup");
    const char* text = nullptr;
    std::size_t length = 0;
    if (n > ctx->regex.group_count || !regex_group_text(&ctx->regex, n - 1, &text, &length)) {
        push_nil(run);
        return;
    }
    // The group's offset is its distance from the subject's start, so its start is 1-based like
    // that of a whole match.
    push_match(run, ctx->regex.subject, static_cast<std::size_t>(text - ctx->regex.subject), length);
}

// ---------------------------------------------------------------------------
// Vocabulary
// ---------------------------------------------------------------------------

void bif_addword(BuiltinContext* ctx, int arg_count)
{
    builtin_check_count(ctx, arg_count, 3, 3);
    RunContext* run = run_of(ctx);
    // Arguments come off as object, part of speech, then the word string.
    std::uint16_t object = pop_object(run);
    std::uint16_t part = pop_part_of_speech(ctx, "addword");
    const std::uint8_t* word = pop_string(run);
    voc_add_word_at_runtime(voc_of(ctx), object, part, word);
}

void bif_delword(BuiltinContext* ctx, int arg_count)
{
    builtin_check_count(ctx, arg_count, 3, 3);
    RunContext* run = run_of(ctx);
    std::uint16_t object = pop_object(run);
    std::uint16_t part = pop_part_of_speech(ctx, "delword");
    const std::uint8_t* word = pop_string(run);
    voc_delete_words(voc_of(ctx), object, word, part, false, false, true);
}

void bif_getwords(BuiltinContext* ctx, int arg_count)
{
    builtin_check_count(ctx, arg_count, 2, 2);
    RunContext* run = run_of(ctx);
    std::uint16_t object = pop_object(run);
    // The part of speech is checked before the vocabulary is walked.
    WordCollector collector{pop_part_of_speech(ctx, "getwords"), {}};
    voc_iterate(voc_of(ctx), object, collect_word, &collector);
    push_string_list(voc_of(ctx), collector.words);
}

void bif_objwords(BuiltinContext* ctx, int arg_count)
{
    constexpr std::int32_t DIRECT_WORDS = 1;
    constexpr std::int32_t INDIRECT_WORDS = 2;
    builtin_check_count(ctx, arg_count, 1, 1);
    RunContext* run = run_of(ctx);
    VocabularyContext* voc = voc_of(ctx);
    std::int32_t which = pop_number(run);
    // 1 gives the words of the direct object's phrase, 2 those of the indirect object's phrase,
    // and any other number gives nil.
    if (which == DIRECT_WORDS)
        push_phrase_words(voc, voc->cmd_direct);
    else if (which == INDIRECT_WORDS)
        push_phrase_words(voc, voc->cmd_indirect);
    else
        push_nil(run);
}

void bif_verbinfo(BuiltinContext* ctx, int arg_count)
{
    builtin_check_count(ctx, arg_count, 1, 2);
    RunContext* run = run_of(ctx);
    std::uint16_t verb = pop_object(run);
    // With a preposition the template for that verb and preposition is looked up; without one, the
    // verb's plain template is used.
    std::uint16_t prep = arg_count == 2 ? pop_object(run) : OBJ_NONE;
    std::uint8_t entry[TEMPLATE2_ENTRY_SIZE];
    bool new_style = false;
    if (!voc_find_template(voc_of(ctx), verb, prep, entry, &new_style)) {
        push_nil(run);
        return;
    }
    // Without a preposition the answer is a two-element list of the direct-object action and
    // verify properties.
    if (prep == OBJ_NONE) {
        push_property(run, read_u16le(entry + TPL_ACTION_DIRECT_OFFSET));
        push_property(run, read_u16le(entry + TPL_VERIFY_DIRECT_OFFSET));
        build_list_from_stack(run, 2);
        return;
    }
    // This element reports the TPL_FLAG_DOBJ_FIRST bit, and it is always false for a template that
    // is not new style.
    push_logical(run, new_style && (entry[TPL_FLAGS_OFFSET] & TPL_FLAG_DOBJ_FIRST));
    push_property(run, read_u16le(entry + TPL_ACTION_INDIRECT_OFFSET));
    push_property(run, read_u16le(entry + TPL_VERIFY_INDIRECT_OFFSET));
    push_property(run, read_u16le(entry + TPL_VERIFY_DIRECT_OFFSET));
    build_list_from_stack(run, 4);
}

// ---------------------------------------------------------------------------
// The parser
// ---------------------------------------------------------------------------

void bif_parser_set_me(BuiltinContext* ctx, int arg_count)
{
    builtin_check_count(ctx, arg_count, 1, 1);
    std::uint16_t object = pop_object(run_of(ctx));
    // OBJ_NONE is refused as the player actor.
    if (object == OBJ_NONE)
        builtin_value_error(ctx, "parserSetMe");
    voc_set_player_actor(voc_of(ctx), object);
}

void bif_parser_get_me(BuiltinContext* ctx, int arg_count)
{
    builtin_check_count(ctx, arg_count, 0, 0);
    push_object(run_of(ctx), voc_of(ctx)->player_actor);
}

void bif_parser_get_obj(BuiltinContext* ctx, int arg_count)
{
    enum : std::int32_t { ACTOR = 1, VERB, DIRECT, PREP, INDIRECT, IT, HIM, HER, THEM };
    builtin_check_count(ctx, arg_count, 1, 1);
    RunContext* run = run_of(ctx);
    VocabularyContext* voc = voc_of(ctx);
    std::int32_t which = pop_number(run);
    switch (which) {
    // When the current command names no actor, the player actor is reported.
    case ACTOR: push_object(run, voc->cmd_actor != OBJ_NONE ? voc->cmd_actor : voc->player_actor); break;
    case VERB: push_object(run, voc->cmd_verb); break;
    case DIRECT: push_object(run, voc->cmd_direct ? voc->cmd_direct->object : OBJ_NONE); break;
    case PREP: push_object(run, voc->cmd_prep); break;
    case INDIRECT: push_object(run, voc->cmd_indirect ? voc->cmd_indirect->object : OBJ_NONE); break;
    case IT: push_object(run, voc->it); break;
    case HIM: push_object(run, voc->him); break;
    case HER: push_object(run, voc->her); break;
    // them is a list, so it is pushed with its count rather than as one object.
    case THEM: voc_push_objects(voc, voc->them, voc->them_count); break;
    default: builtin_value_error(ctx, "parserGetObj");
    }
}

void bif_parser_tokenize(BuiltinContext* ctx, int arg_count)
{
    builtin_check_count(ctx, arg_count, 1, 1);
    voc_builtin_tokenize(voc_of(ctx));
}

void bif_parser_get_tok_types(BuiltinContext* ctx, int arg_count)
{
    builtin_check_count(ctx, arg_count, 1, 1);
    voc_builtin_token_types(voc_of(ctx));
}

void bif_parser_dict_lookup(BuiltinContext* ctx, int arg_count)
{
    builtin_check_count(ctx, arg_count, 2, 2);
    voc_builtin_dict_lookup(voc_of(ctx));
}

void bif_parse_noun_list(BuiltinContext* ctx, int arg_count)
{
    builtin_check_count(ctx, arg_count, 6, 6);
    voc_builtin_parse_noun_list(voc_of(ctx));
}

void bif_parser_resolve_objects(BuiltinContext* ctx, int arg_count)
{
    builtin_check_count(ctx, arg_count, 9, 9);
    voc_builtin_resolve_objects(voc_of(ctx));
}

void bif_exec_command(BuiltinContext* ctx, int arg_count)
{
    constexpr std::int32_t HIDE_SUCCESS = 1;
    constexpr std::int32_t HIDE_FAILURE = 2;
    constexpr std::int32_t SKIP_DIRECT_CHECK = 4;
    constexpr std::int32_t SKIP_INDIRECT_CHECK = 8;
    constexpr int MAX_OBJECTS = 3;
    builtin_check_count(ctx, arg_count, 2, 6);
    RunContext* run = run_of(ctx);
    // The actor and the verb come off first; either may be nil.
    std::uint16_t actor = pop_object_or_nil(run);
    std::uint16_t verb = pop_object_or_nil(run);
    int remaining = arg_count - 2;
    // Up to three object-or-nil arguments follow, and the first argument that is not an object or
    // nil ends them. execCommand(actor, verb, dobj, 3) takes one object and then flags 3.
    std::uint16_t objects[MAX_OBJECTS] = {OBJ_NONE, OBJ_NONE, OBJ_NONE};
    for (int taken = 0; remaining > 0 && taken < MAX_OBJECTS &&
                        (top_type(run) == TYPE_OBJECT || top_type(run) == TYPE_NIL);
         ++taken, --remaining)
        objects[taken] = pop_object_or_nil(run);
    std::int32_t flags = 0;
    if (remaining > 0) {
        flags = pop_number(run);
        --remaining;
    }
    // Anything left over is a type error, such as a string where an object or the flags belong.
    if (remaining > 0)
        builtin_type_error(ctx, "execCommand");

    bool capture = (flags & (HIDE_SUCCESS | HIDE_FAILURE)) != 0;
    // A command run while a capture is already active is nested inside it.
    bool outermost = !out_display_stream()->capturing;
    // start marks where this command's text begins in the shared capture buffer.
    std::uint32_t start = out_capture_length();
    if (capture)
        out_capture(run->cache, true);
    // Ends the capture of this command: an outermost one shows what it kept,
    // a nested one leaves it in the capture of the command around it.
    auto finish = [&](bool hide) {
        if (!capture)
            return;
        if (!outermost) {
            // Hiding a nested command cuts the buffer back to start, dropping only this command's
            // text.
            if (hide)
                out_set_capture_length(start);
            return;
        }
        // The outermost command copies its text, ends the capture and trims the buffer before
        // printing, so the printed text is not captured a second time.
        std::string text = captured_text(run->cache, start);
        out_capture(run->cache, false);
        out_set_capture_length(start);
        if (!hide && !text.empty())
            out_print(text.data(), text.size());
    };
    int status = 0;
    err_try(
        ctx->errors,
        [&] {
            status = voc_exec_command(voc_of(ctx), actor, verb, objects[0], objects[1], objects[2],
                                      !(flags & SKIP_DIRECT_CHECK), !(flags & SKIP_INDIRECT_CHECK));
        },
        [&](ErrorFrame& frame) {
            // On an error the captured text is shown rather than hidden, and the error is passed
            // on only after the capture has ended.
            finish(false);
            err_rethrow(ctx->errors, &frame);
        });
    // Status 0 counts as success and HIDE_SUCCESS decides; any other status is decided by
    // HIDE_FAILURE. With flags 2 and status 1, the output is hidden.
    finish(status == 0 ? (flags & HIDE_SUCCESS) != 0 : (flags & HIDE_FAILURE) != 0);
    push_number(run, status);
}

void bif_parser_replace_command(BuiltinContext* ctx, int arg_count)
{
    builtin_check_count(ctx, arg_count, 1, 1);
    const std::uint8_t* string = pop_string(run_of(ctx));
    // The replacement command is handed over as its raw text and length.
    voc_replace_command(voc_of(ctx), text_of(string), text_length(string));
}

void bif_exitobj(BuiltinContext* ctx, int arg_count)
{
    builtin_check_count(ctx, arg_count, 0, 0);
    // The built-in pushes no result and signals ERR_SIGNAL_EXIT_OBJECT through builtin_error.
    builtin_error(ctx, ERR_SIGNAL_EXIT_OBJECT);
}
