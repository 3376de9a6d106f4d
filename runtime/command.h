// Command execution and the play loop: the back half of the parser.
//
// The play loop (playloop.cpp) reads command lines and splits them into
// sentences; execution (execute.cpp) finds each command's actor, verb,
// preposition and object phrases, lets the game's preparseCmd see it, has
// the objects resolved (parser.h), asks for missing objects or supplies
// defaults, and runs the fixed sequence of game methods of a turn, object by
// object, ending with the daemons and fuses (schedule.h).
//
// The control signals of game code (exit 1013, abort 1014, askdo 1015,
// askio 1016, quit 1017, restart 1018, exitobj 1019) are caught here at fixed
// points; everything else a game raises reaches the play loop, which reports
// it and reads the next line.
//
// Built-ins reach in through three doors: the current command (the
// VocabularyContext's command state, for parserGetObj), nested execution
// (execCommand) and the replacement of the next command line
// (parserReplaceCommand).
#pragma once

#include <cstddef>
#include <cstdint>

struct RunContext;
struct VocabularyContext;
struct TokenList;
struct ObjectListEntry;

// preparseCmd's results besides the control signals.
inline constexpr int VOC_PREPARSE_CONTINUE = 0;
inline constexpr int VOC_PREPARSE_REPLACED = 30000;   // a new word list replaces the command
inline constexpr int VOC_PREPARSE_CANCELLED = 30001;  // nil: the command is dropped

// The words of a list preparseCmd returned, NUL-terminated end to end; the
// whole list fits a command line with its terminators.
inline constexpr std::size_t VOC_WORD_LIST_SIZE = 128;
struct VocWordList {
    char text[VOC_WORD_LIST_SIZE] = {};
    int count = 0;
};

// --- One sentence and one command ---

// Runs one sentence (its tokens up to a terminating null, types filled in
// by voc_check_words). `actor` is the line's actor so far (OBJ_NONE: the
// player); an actor prefix changes it for the rest of the line. Returns 0 to
// go on with the line, nonzero to abandon its rest.
int voc_sentence(VocabularyContext* voc, TokenList* sentence, char* line_buffer, std::uint16_t* actor);

// Executes one parsed command: preparseCmd, the verb's lookup, the undo
// savepoint, resolution of the object lists, missing objects, defaults, and
// the objects' turns. 0 done, 1 failed, VOC_PREPARSE_REPLACED (with the new
// words in *replacement), or a status. `tokens`/`types` are the command's
// words (`length` of them); `line_buffer` receives a reply that turns out to
// be a new command.
int voc_execute(VocabularyContext* voc, std::uint16_t actor, std::uint16_t prep, const char* verb_word,
                const char* verb_particle, ObjectListEntry* direct, ObjectListEntry* indirect, char** tokens,
                int* types, char* line_buffer, int length, VocWordList* replacement);

// Runs every resolved direct object (once with none when `direct` is empty or
// none) through voc_run_one. `templ` is the verb template (16 bytes, old
// style padded), `flags` the union of NP_ALL, NP_THEM and NP_ANY.
int voc_run_objects(VocabularyContext* voc, std::uint16_t actor, std::uint16_t verb, ObjectListEntry* direct,
                    std::uint16_t prep, ObjectListEntry* indirect, std::uint32_t flags, const std::uint8_t* templ,
                    bool new_style);

// The turn of one object: the game methods in their fixed order, the
// after-action hook and the end of turn. `direct` and `indirect` are single
// entries or none; `all_direct` is the command's whole direct-object list
// (for the hooks), `position` and `count` place `direct` in it. Returns the
// status (0, a control signal, or 1201 to 1206).
int voc_run_one(VocabularyContext* voc, std::uint16_t actor, std::uint16_t verb, ObjectListEntry* direct,
                std::uint16_t* prep, ObjectListEntry* indirect, bool end_of_turn, const std::uint8_t* templ,
                bool new_style, bool nested, bool check_direct, bool check_indirect,
                ObjectListEntry* all_direct, int position, int count, bool show_prefix, std::uint32_t flags);

// Offers the command's words to the game's preparseCmd: VOC_PREPARSE_CONTINUE,
// VOC_PREPARSE_REPLACED (words in *out), VOC_PREPARSE_CANCELLED, or the exit,
// abort and exitobj signals raised inside it.
int voc_call_preparse_cmd(VocabularyContext* voc, char** words, int count, VocWordList* out);

// "I don't know how to ..." (or the game's cannotHook).
void voc_cannot(VocabularyContext* voc, std::uint16_t verb, std::uint16_t direct, std::uint16_t prep,
                std::uint16_t indirect);

// The prefix before each object of a multiple-object command ("lamp: ").
// `position` counts from 0.
void voc_multi_prefix(VocabularyContext* voc, std::uint16_t object, bool show, std::uint32_t flags, int position,
                      int count);

// --- Doors for the built-ins ---

// execCommand: runs (actor, verb, direct, prep, indirect) as a nested command
// (no end of turn, nothing saved for "again", the outer command's state
// untouched). Returns the status: 0, 1200 when the verb has no template for
// that form, 1013 for an exit (also one raised in beforeCommandHook), 1014,
// 1019, or 1201 to 1206.
int voc_exec_command(VocabularyContext* voc, std::uint16_t actor, std::uint16_t verb, std::uint16_t direct,
                     std::uint16_t prep, std::uint16_t indirect, bool check_direct, bool check_indirect);

// parserReplaceCommand: the text (at most 127 bytes are kept) becomes the
// next command line, and the current command ends with an abort (1014),
// which the play loop then passes over silently.
[[noreturn]] void voc_replace_command(VocabularyContext* voc, const char* text, std::size_t length);

// --- The play loop ---

// Runs the game: preinit (first time only) and the start function, or the
// restore of `saved_game` (none: start normally), then turn after turn until
// the player quits. `preinit` is OBJ_NONE when the game has none.
void voc_play(RunContext* run, VocabularyContext* voc, std::uint16_t preinit, const char* saved_game);

// Runs one command line held in `buffer` (`size` bytes, the line buffer a
// reply may replace).
void voc_command_line(VocabularyContext* voc, char* buffer, std::size_t size);
