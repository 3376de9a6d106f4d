// The parser's front half, shared by every parser file: reading a command
// line, the token list and its word types, numbered parser messages, the
// scratch area all per-line memory comes from, noun phrases and object lists,
// and resolving object lists to the objects a command acts on (with the
// "which one?" question and its reply).
//
// Command execution and the play loop (command.h) consume these; the
// parser-access built-ins wrap the operations at the end of this header.
//
// Tokens are NUL-terminated byte strings in one token buffer:
//   - a word (letters, bytes 0x80-0xFF, digits, apostrophes, hyphens; A-Z
//     lowered on request), or a special word's one-character code ("A" for
//     all, "I" for it, ...);
//   - a number (starts with a digit);
//   - "." (end of sentence) and "," (and);
//   - a quoted string: '"', a 16-bit little-endian length that counts its own
//     two bytes plus the text, the text (backslashes doubled), then NUL. The
//     length bytes may hold a zero byte, so never walk a string token with
//     strlen: use voc_quoted_text / voc_quoted_length.
#pragma once

#include <cstdarg>
#include <cstddef>
#include <cstdint>

#include "tads_encodings.h"

struct VocabularyContext;

// --- Sizes and limits ---

// The parser scratch area: every per-line allocation comes from it. The
// classic limit is 64000 bytes for object lists of 16-byte entries; ours take
// 40 (64-bit pointers), so the area grows in proportion and a command never
// runs out where it would not have before.
inline constexpr std::size_t VOC_SCRATCH_SIZE = 64000 * 5 / 2;
// A command line: 127 bytes and a terminator. Every "line buffer" argument
// below is this size; a reply that becomes a new command is cut to fit.
inline constexpr std::size_t VOC_LINE_SIZE = 128;
// Entries of an object list (without its terminator), candidates of a word,
// the "them" list.
inline constexpr int VOC_MAX_OBJECTS = 200;
// A message text a game's hook returns is cut to this many bytes.
inline constexpr std::size_t VOC_MESSAGE_TEXT_MAX = 399;

// --- Read types, passed to the line hooks ---

enum VocReadType : int {
    READ_COMMAND = 0,       // a command
    READ_OOPS = 1,          // a reply to "I don't know the word"
    READ_WHICH = 2,         // a reply to a which-object question
    READ_ASK_DIRECT = 3,    // a reply to a question for a direct object
    READ_ASK_INDIRECT = 4,  // a reply to a question for an indirect object
};

// --- Special-word codes (the game's table, else the built-in words) ---

inline constexpr char VOC_SPECIAL_OF = 'O';
inline constexpr char VOC_SPECIAL_AND = ',';
inline constexpr char VOC_SPECIAL_THEN = '.';
inline constexpr char VOC_SPECIAL_ALL = 'A';
inline constexpr char VOC_SPECIAL_BOTH = 'B';
inline constexpr char VOC_SPECIAL_BUT = 'X';
inline constexpr char VOC_SPECIAL_ONE = 'N';
inline constexpr char VOC_SPECIAL_ONES = 'P';
inline constexpr char VOC_SPECIAL_IT = 'I';
inline constexpr char VOC_SPECIAL_THEM = 'T';
inline constexpr char VOC_SPECIAL_HIM = 'M';
inline constexpr char VOC_SPECIAL_HER = 'R';
inline constexpr char VOC_SPECIAL_ANY = 'Y';

// --- Token lists ---

// `count` token pointers followed by a null pointer, and one word-type mask
// (WT_* bits) per token.
struct TokenList {
    char** tokens = nullptr;
    int* types = nullptr;
    int count = 0;
};

inline bool voc_is_quoted(const char* token) { return token[0] == '"'; }
// Text bytes of a quoted-string token (its length field minus its own two
// bytes) and where they start.
inline std::size_t voc_quoted_length(const char* token)
{
    std::uint16_t n = read_u16le(reinterpret_cast<const std::uint8_t*>(token + 1));
    return n >= LENGTH_PREFIX_SIZE ? n - LENGTH_PREFIX_SIZE : 0;
}
inline const char* voc_quoted_text(const char* token) { return token + 1 + LENGTH_PREFIX_SIZE; }
// The position of `word` (a pointer into the token buffer) in `tokens`, or
// -1 when it is not one of them.
int voc_token_index(char* const* tokens, const char* word);
inline int voc_token_count(char* const* tokens)
{
    int n = 0;
    while (tokens[n])
        ++n;
    return n;
}

// --- The scratch area ---

// Empties the scratch area (start of every command line); allocates its
// block on first use.
void voc_scratch_reset(VocabularyContext* voc);
// Takes `size` bytes (rounded up to 8), zeroed; error 1047 when they do not fit.
void* voc_scratch_alloc(VocabularyContext* voc, std::size_t size);
std::size_t voc_scratch_mark(const VocabularyContext* voc);
void voc_scratch_release(VocabularyContext* voc, std::size_t mark);

// Gives back everything taken after its construction, on every exit.
class VocScratchMark {
public:
    explicit VocScratchMark(VocabularyContext* voc) : voc_(voc), mark_(voc_scratch_mark(voc)) {}
    ~VocScratchMark() { voc_scratch_release(voc_, mark_); }
    VocScratchMark(const VocScratchMark&) = delete;
    VocScratchMark& operator=(const VocScratchMark&) = delete;

private:
    VocabularyContext* voc_;
    std::size_t mark_;
};

// --- Reading and tokenizing ---

// Reads a line with the game's prompt and line hooks into `buffer` (size
// bytes with the terminator). 0: use the buffer; 1: the game's hook took the
// line (treat it as empty). End of input signals 1017; "$$ABEND" ends the
// interpreter at once. Without `game_hooks` the prompt, status line and line
// hooks are left out: the play loop's way to read on after they failed.
int voc_read_line(VocabularyContext* voc, std::uint16_t actor, std::uint16_t verb, char* buffer,
                  std::size_t size, int read_type, bool game_hooks = true);

// Splits `line` into tokens written to `buffer` (buffer_size bytes) with at
// most `max_tokens` pointers (plus the terminating null) in `tokens`.
// Returns the number of tokens, or -1 for a character that cannot start a
// token (message 1 when `report`) or when the tokens do not fit (no message).
int voc_tokenize(VocabularyContext* voc, const char* line, char* buffer, std::size_t buffer_size, char** tokens,
                 std::size_t max_tokens, bool lower, bool one_ones, bool report);
// The same into buffers taken from the scratch area, large enough for any
// line; the types are allocated (all 0) but not filled. -1 as above, with
// `out` left empty.
int voc_tokenize_line(VocabularyContext* voc, const char* line, TokenList* out, bool lower, bool one_ones,
                      bool report);

// The WT_* bits of a word (no terminator needed). Tokens that are not
// words (numbers, punctuation, quoted strings, special codes) are WT_SPECIAL.
int voc_word_types(VocabularyContext* voc, const char* word, std::size_t length, bool of_is_special);
// Types every token of `list` (WT_UNKNOWN for words not in the dictionary)
// and handles unknown words ("I don't know the word", "oops"). 0: typed;
// 1: the command is abandoned, or replaced by a new line copied into
// `line_buffer` (VOC_LINE_SIZE bytes) with the redo flag set. After an
// "oops" correction `list` points at new arrays in the scratch area.
int voc_check_words(VocabularyContext* voc, TokenList* list, char* line_buffer);

// Whether the word is the game's (or the built-in) special word with `code`.
bool voc_is_special(VocabularyContext* voc, const char* word, char code);
// The game's text for a special code, cut to the buffer, else `default_text`.
void voc_special_text(VocabularyContext* voc, char code, char* buffer, std::size_t size,
                      const char* default_text);

// --- Messages ---

// The default text of a numbered parser message ("" for an unknown number).
const char* voc_message_text(int number);
// A numbered message with "%s", "%d" and "%c" parameters; the game's message
// hooks may replace the format. A null format means the default text.
// Dropped while unknown words are pending (unknown_left > 0).
void voc_message(VocabularyContext* voc, int number, const char* format, ...);
void voc_vmessage(VocabularyContext* voc, int number, const char* format, std::va_list args);
// The same, never dropped (question pieces, prompts).
void voc_info(VocabularyContext* voc, int number, const char* format, ...);
// A sentence that cannot be parsed: offered to the game's unknownVerbHook
// with (actor, words, types, number); actor OBJ_NONE means the player.
// `tokens` are the sentence's words up to a null pointer. Returns 1 when the
// hook took the sentence (*next_index: where parsing goes on), 0 when the
// message was shown (or dropped while unknown words are pending).
int voc_unknown_verb(VocabularyContext* voc, std::uint16_t actor, char** tokens, int* types, int* next_index,
                     int number, const char* format, ...);

// --- Object lists ---

// Entry flags.
inline constexpr std::uint32_t NP_ALL = 1;
inline constexpr std::uint32_t NP_EXCEPT = 2;
inline constexpr std::uint32_t NP_IT = 4;
inline constexpr std::uint32_t NP_THEM = 8;
inline constexpr std::uint32_t NP_NUMBER = 16;
inline constexpr std::uint32_t NP_COUNT = 32;
inline constexpr std::uint32_t NP_PLURAL = 64;
inline constexpr std::uint32_t NP_ANY = 128;
inline constexpr std::uint32_t NP_HIM = 256;
inline constexpr std::uint32_t NP_HER = 512;
inline constexpr std::uint32_t NP_STRING = 1024;
inline constexpr std::uint32_t NP_UNKNOWN = 2048;
inline constexpr std::uint32_t NP_ENDADJ = 4096;
inline constexpr std::uint32_t NP_TRUNC = 8192;
inline constexpr std::uint32_t NP_TRIMMED = 16384;

// One matched object (or a word standing for objects) with the first and
// last token of its phrase (pointers into the token buffer). Entries of one
// phrase share first_word. A list ends with an entry whose object is
// OBJ_NONE and whose flags are 0.
struct ObjectListEntry {
    std::uint16_t object = OBJ_NONE;
    char* first_word = nullptr;
    char* last_word = nullptr;
    char* trimmed_last_word = nullptr;  // with NP_TRIMMED: last word before trimming
    std::uint32_t flags = 0;
};

inline bool voc_list_end(const ObjectListEntry& e) { return e.object == OBJ_NONE && e.flags == 0; }
int voc_list_length(const ObjectListEntry* list);
// A terminated empty list with room for VOC_MAX_OBJECTS entries, from the
// scratch area.
ObjectListEntry* voc_new_object_list(VocabularyContext* voc);

// --- Noun phrases ---

// One noun phrase at `start`: number of entries (0: no phrase here), -1 after
// a reported error, -2 when it matched more than VOC_MAX_OBJECTS objects.
// `out` has room for VOC_MAX_OBJECTS entries and the terminator.
int voc_noun_phrase(VocabularyContext* voc, char** tokens, int* types, int start, int* next, bool complain,
                    ObjectListEntry* out, bool actor_check, bool* no_match);
// Phrases joined by "and" or commas (with `multiple`), read into `out`.
int voc_noun_list(VocabularyContext* voc, char** tokens, int* types, int start, int* next, bool complain,
                  ObjectListEntry* out, bool multiple, bool actor_check, bool* no_match);
// Candidate objects for the word at `word` of the phrase [phrase_start,
// phrase_end) whose "of" is at `of_index` (-1: none): count, or -1 after
// message 3. `candidates` and `flags` hold VOC_MAX_OBJECTS entries.
int voc_word_candidates(VocabularyContext* voc, std::uint16_t* candidates, std::uint32_t* flags, char** tokens,
                        int* types, int phrase_start, int word, int phrase_end, int of_index);
// The actor prefix ("bob, ..."): the actor, with *next after its comma; or
// OBJ_NONE with *next where parsing goes on without a prefix (the start, one
// token further when reading the phrase reported an error; back at the start
// when the would-be actor holds an unknown word), or -1 after an error was
// shown (the command fails).
std::uint16_t voc_find_actor(VocabularyContext* voc, char** tokens, int* types, int start, int* next,
                             char* line_buffer);
// The words first .. end-1 joined by blanks, for messages (cut to size).
void voc_phrase_text(VocabularyContext* voc, char* buffer, std::size_t size, char** tokens, int first, int end);

// --- Resolution ---

// Statuses of voc_resolve.
inline constexpr int VOC_RESOLVE_OK = 0;
inline constexpr int VOC_RESOLVE_BAD_REPLY = 1;
inline constexpr int VOC_RESOLVE_RESTART = 2;        // unknown word: report it, or line replaced
inline constexpr int VOC_RESOLVE_NOT_HERE = 9;
inline constexpr int VOC_RESOLVE_TOO_MANY = 11;
inline constexpr int VOC_RESOLVE_PRONOUN = 13;
inline constexpr int VOC_RESOLVE_THEM = 14;
inline constexpr int VOC_RESOLVE_ALL_NOTHING = 15;
inline constexpr int VOC_RESOLVE_REPLY_NOTHING = 16;
inline constexpr int VOC_RESOLVE_TOO_FEW = 30;
inline constexpr int VOC_RESOLVE_UNREACHABLE = 31;
inline constexpr int VOC_RESOLVE_NO_INSTANCE = 40;
inline constexpr int VOC_RESOLVE_HOOK_ERROR = 41;
inline constexpr int VOC_RESOLVE_EMPTY_REPLY = 42;
inline constexpr int VOC_RESOLVE_NEW_COMMAND = 43;
inline constexpr int VOC_RESOLVE_AMBIGUOUS = 44;     // silent mode left a phrase ambiguous
inline constexpr int VOC_RESOLVE_REPLY_FAILED = 45;
inline constexpr int VOC_RESOLVE_NEED_NUMBER = 160;

// Resolves `in` into `out` (room for VOC_MAX_OBJECTS entries and the
// terminator) for one role: default-list, validity and verification
// properties (direct: 10, 21, template's; indirect: 11, 22, template's;
// actor: 10, 41, 20). `tokens` are the command's words; `line_buffer`
// (VOC_LINE_SIZE bytes) receives a reply that turns out to be a new command.
int voc_resolve(VocabularyContext* voc, ObjectListEntry* out, const ObjectListEntry* in,
                std::uint16_t default_property, std::uint16_t valid_property, std::uint16_t verify_property,
                char** tokens, std::uint16_t other, std::uint16_t actor, std::uint16_t verb, std::uint16_t prep,
                char* line_buffer, bool silent);
bool voc_is_accessible(VocabularyContext* voc, std::uint16_t object, std::uint16_t valid_property, int sequence,
                       std::uint16_t actor, std::uint16_t verb);
bool voc_is_visible(VocabularyContext* voc, std::uint16_t object, std::uint16_t actor);
// Explains why the objects cannot be reached (the verb's cantReach, else
// each object's), with multiple-object prefixes when asked; `index` is the
// first object's position (from 0) among `total`.
void voc_report_unreachable(VocabularyContext* voc, const std::uint16_t* objects, int count, std::uint16_t actor,
                            std::uint16_t verb, std::uint16_t prep, std::uint16_t default_property,
                            bool show_prefix, int flags, int index, int total);
// Pronoun memory from the resolved direct objects.
void voc_set_pronouns(VocabularyContext* voc, const ObjectListEntry* list);

// --- Operations of the parser-access built-ins ---
// Each pops its arguments from the interpreter stack (first argument on top;
// the caller has checked the count) and pushes its result.

// Pushes a list of strings, one per token; a quoted string keeps its
// surrounding double quotes.
void voc_push_tokens(VocabularyContext* voc, char* const* tokens, int count);
// (string) -> list of token strings, or nil for a character that cannot
// start a token.
void voc_builtin_tokenize(VocabularyContext* voc);
// (list of token strings) -> list of type masks.
void voc_builtin_token_types(VocabularyContext* voc);
// (word list, type list) -> objects defining every word.
void voc_builtin_dict_lookup(VocabularyContext* voc);
// (tokens, types, start index, complain, multiple, actor check) -> nil, or
// [next index, [first, last, object, flags, ...], ...].
void voc_builtin_parse_noun_list(VocabularyContext* voc);
// (actor, verb, prep, other, usage, verification property, tokens, noun
// list, silent) -> [status, objects...] or [status, text].
void voc_builtin_resolve_objects(VocabularyContext* voc);
