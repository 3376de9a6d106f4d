// The vocabulary context: the parser's central record. It owns the game's
// dictionary (which objects define which words, as which part of speech), the
// inheritance table (superclasses and location of every object), the game's
// special-word and compound-word tables, the hook and special-object slots of
// the required-object section, the schedule tables, pronouns, and the parser's
// own records in the undo log.
//
// The loader fills the dictionary and the inheritance table; the built-ins
// add and delete words while the game runs; the tokenizer and the noun-phrase
// reader look words up; restart reverts every change made during play.
//
// Text is 8-bit. Only A to Z are folded to lower case; bytes 0x80 to 0xFF are
// letters that stay as they are, so capital and small Cyrillic letters differ.
#pragma once

#include <cstddef>
#include <cstdint>

#include "tads_encodings.h"

struct ErrorContext;
struct CacheContext;
struct RunContext;
struct UndoContext;
struct ObjectListEntry;  // parser.h

// --- Word records and definitions ---

// One per distinct word or word pair, carved from 8192-byte blocks. The text
// (first word then second word, A to Z folded) follows the record.
struct WordEntry {
    WordEntry* next;            // next in the hash bucket, or in the free list
    std::uint8_t length1;
    std::uint8_t length2;       // 0 for a single word
    std::uint16_t mark;         // scratch of an ordered walk over one object's words
    std::uint32_t definitions;  // first WordDefinition index, VOC_NO_DEFINITION for none
    // When the record was put at the head of its bucket: a bucket holds its
    // records newest first.
    std::uint64_t linked;
};
inline std::uint8_t* word_text(WordEntry* w) { return reinterpret_cast<std::uint8_t*>(w + 1); }
inline const std::uint8_t* word_text(const WordEntry* w) { return reinterpret_cast<const std::uint8_t*>(w + 1); }

// A slot of the index of word records by their text: the record (none:
// empty) and the hash of its text.
struct VocIndexSlot {
    WordEntry* word;
    std::uint32_t hash;
};

// One per (word, object, part of speech); lives in pages of 2000.
struct WordDefinition {
    std::uint32_t next;         // next definition of the word, or next free one
    std::uint16_t object;
    std::uint8_t part;          // PROP_VERB .. PROP_PLURAL
    std::uint8_t flags;         // VOCFLAG_*
};
static_assert(sizeof(WordDefinition) == 8);

// The index by object, beside each definition: its word record and its
// neighbours among the definitions of the same object (deleted ones
// included), so that the word built-ins visit one object's words without
// scanning the dictionary.
struct DefinitionLinks {
    WordEntry* word;
    std::uint32_t object_next;
    std::uint32_t object_previous;
};
inline constexpr std::size_t VOC_OBJECT_PAGES = 256;        // heads of every 16-bit object number
inline constexpr std::size_t VOC_OBJECT_PAGE_ENTRIES = 256;

inline constexpr std::uint32_t VOC_NO_DEFINITION = 0xFFFFFFFF;
inline constexpr std::size_t VOC_BUCKETS = 256;
inline constexpr std::size_t VOC_POOL_BLOCK = 8192;
// Bytes of a word that decide its bucket, and the shortest typed word that
// may stand for a longer dictionary word.
inline constexpr std::size_t VOC_SIGNIFICANT = 6;

// --- Inheritance records ---

struct InheritanceRecord {
    InheritanceRecord* next_free;     // only while on the free list
    std::uint8_t superclass_count;
    std::uint8_t flags;               // INHFLAG_* (never INHFLAG_FROM_FILE)
    std::uint16_t location;           // OBJ_NONE for none
    std::uint16_t inherited_location; // OBJ_NONE until set
    std::uint8_t capacity;            // superclasses the record has room for
};
inline std::uint16_t* inh_superclasses(InheritanceRecord* r) { return reinterpret_cast<std::uint16_t*>(r + 1); }
inline const std::uint16_t* inh_superclasses(const InheritanceRecord* r)
{
    return reinterpret_cast<const std::uint16_t*>(r + 1);
}

inline constexpr std::size_t INH_PAGES = 128;
inline constexpr std::size_t INH_PAGE_ENTRIES = 256;

// --- Schedule tables (daemons, fuses, notifiers) ---

// One scheduled call; 20 bytes, the image kept by the undo records.
struct ScheduleSlot {
    std::uint16_t target;          // function or object; OBJ_NONE: free slot
    std::uint8_t argument_type;    // a run-time value: type byte and payload
    std::uint8_t reserved;
    std::uint32_t argument;        // number, or object/function/property number
    std::uint16_t property;        // notifiers: the property to call
    std::uint16_t reserved2;
    std::uint32_t turns;           // turns left; 0xFFFF for "every turn" notifiers
    std::uint32_t reserved3;
};
static_assert(sizeof(ScheduleSlot) == 20);

enum ScheduleTable : std::uint8_t { SCHED_FUSES = 0, SCHED_DAEMONS = 1, SCHED_NOTIFIERS = 2 };
inline constexpr std::size_t SCHED_TABLE_COUNT = 3;

// The 32-bit slot reference of a kind-1 undo record: table, then slot index.
inline constexpr std::uint32_t sched_reference(ScheduleTable table, std::uint16_t slot)
{
    return (static_cast<std::uint32_t>(table) << 16) | slot;
}

// --- Parser undo records (client records of the undo log) ---

enum VocUndoKind : std::uint8_t {
    VOC_UNDO_SCHEDULE = 1,   // slot reference, 20-byte slot image
    VOC_UNDO_CREATED = 2,    // object created while the game runs
    VOC_UNDO_DELETED = 3,    // object deleted: its image and words
    VOC_UNDO_ADDWORD = 4,    // a word was added: delete it again
    VOC_UNDO_DELWORD = 5,    // a word was deleted: add it again
    VOC_UNDO_SET_ME = 6,     // previous player actor
};

// Parser flags.
inline constexpr std::uint8_t VOC_FLAG_DISCARD_LINE = 1;
inline constexpr std::uint8_t VOC_FLAG_TRACE = 4;
inline constexpr std::uint8_t VOC_FLAG_NO_AGAIN = 8;

inline constexpr std::size_t VOC_THEM_MAX = 200;
inline constexpr std::size_t VOC_REDO_SIZE = 128;  // 127 bytes and a terminator
inline constexpr std::size_t VOC_AGAIN_WORDS_SIZE = 128;

// --- The context ---

struct VocabularyContext {
    // 1. Links.
    ErrorContext* errors = nullptr;
    CacheContext* cache = nullptr;
    RunContext* run = nullptr;
    UndoContext* undo = nullptr;  // may be none

    // 2. The game's compound-word and special-word tables (none: built-in words).
    std::uint8_t* compound_words = nullptr;
    std::size_t compound_words_size = 0;
    std::uint8_t* special_words = nullptr;
    std::size_t special_words_size = 0;

    // 3. Word-record pool.
    std::uint8_t* word_block = nullptr;  // current block; blocks chain through their first pointer
    std::size_t word_block_left = 0;
    WordEntry* word_free = nullptr;

    // 4. Inheritance table.
    InheritanceRecord** inh_pages[INH_PAGES] = {};
    InheritanceRecord* inh_free = nullptr;
    std::uint8_t* inh_block = nullptr;  // chained like the word blocks
    std::size_t inh_block_left = 0;

    // 5. Dictionary.
    WordEntry* buckets[VOC_BUCKETS] = {};
    // Every record of the buckets once more, by its whole text (see
    // vocabulary.cpp): open addressing, word_index_mask + 1 slots.
    VocIndexSlot* word_index = nullptr;
    std::uint32_t word_index_mask = 0;
    std::uint32_t word_index_count = 0;
    WordDefinition* def_pages[VOC_DEFINITION_PAGES] = {};
    std::uint32_t def_count = 0;             // definitions ever allocated
    std::int32_t def_free = -1;              // head of the free list
    // The index by object: links parallel to the definition pages, and each
    // object's first definition (pages made on first use).
    DefinitionLinks* link_pages[VOC_DEFINITION_PAGES] = {};
    std::uint32_t* object_heads[VOC_OBJECT_PAGES] = {};
    std::uint16_t walk_mark = 0;
    std::uint64_t links_made = 0;  // records put into buckets, ever

    // 6. Schedule tables.
    ScheduleSlot* schedules[SCHED_TABLE_COUNT] = {};
    std::uint16_t schedule_slots[SCHED_TABLE_COUNT] = {};

    // 7. The "them" list.
    std::uint16_t them[VOC_THEM_MAX] = {};
    std::uint16_t them_count = 0;

    // 8. Game identity, hook and special-object slots, pronouns.
    std::uint8_t timestamp[GAME_TIMESTAMP_SIZE] = {};
    std::uint16_t required[REQ_SLOT_COUNT] = {};
    std::uint16_t player_actor = OBJ_NONE;
    std::uint16_t initial_player_actor = OBJ_NONE;
    std::uint16_t it = OBJ_NONE;
    std::uint16_t him = OBJ_NONE;
    std::uint16_t her = OBJ_NONE;

    // 9. Command state, flags, counters, redo, preinit, scratch.
    std::uint16_t saved_verb = OBJ_NONE;     // the last repeatable command's verb
    std::uint8_t parser_flags = 0;
    int unknown_left = 0;
    int unknown_total = 0;
    bool redo = false;
    char redo_buffer[VOC_REDO_SIZE] = {};
    std::uint16_t preinit = OBJ_NONE;
    std::uint8_t* scratch = nullptr;         // parser scratch area, allocated on first use
    std::size_t scratch_top = 0;

    // 11. Command execution state (command.h).
    // The command being executed, for parserGetObj: actor (OBJ_NONE: the
    // player), verb, preposition, the direct object being run and the
    // indirect object (single entries, or none).
    std::uint16_t cmd_actor = OBJ_NONE;
    std::uint16_t cmd_verb = OBJ_NONE;
    std::uint16_t cmd_prep = OBJ_NONE;
    ObjectListEntry* cmd_direct = nullptr;
    ObjectListEntry* cmd_indirect = nullptr;
    // The preposition an askio in the last object's turn asked for.
    std::uint16_t cmd_asked_prep = OBJ_NONE;
    // The last repeatable command ("again"); its verb is saved_verb. The
    // objects' words are copies in again_words, so the command outlives its
    // line; the entries are rebuilt from these when it runs again.
    std::uint16_t again_actor = OBJ_NONE;
    std::uint16_t again_prep = OBJ_NONE;
    std::uint16_t again_direct = OBJ_NONE;
    std::uint32_t again_direct_flags = 0;
    std::uint16_t again_indirect = OBJ_NONE;
    std::uint32_t again_indirect_flags = 0;
    bool again_has_direct = false;
    bool again_has_indirect = false;
    // Offsets into again_words of each phrase's first and last word.
    std::uint8_t again_direct_words[2] = {};
    std::uint8_t again_indirect_words[2] = {};
    char again_words[VOC_AGAIN_WORDS_SIZE] = {};
    std::uint8_t again_template[TEMPLATE2_ENTRY_SIZE] = {};
    bool again_new_style = false;
};

// Clears the context, sets every object and hook slot, the pronouns and the
// saved verb to none, and allocates the schedule tables ("vocinialo").
void voc_ctx_init(VocabularyContext* voc, ErrorContext* ec, CacheContext* cache, RunContext* run,
                  UndoContext* undo, int fuses, int daemons, int notifiers);
// Frees everything the context holds.
void voc_ctx_term(VocabularyContext* voc);

// --- Words ---

std::uint8_t voc_hash(const std::uint8_t* word, std::size_t length);
// Typed word against stored text, with truncation after six letters.
bool voc_word_matches(const std::uint8_t* typed, std::size_t typed_length, const std::uint8_t* stored,
                      std::size_t stored_length);

// Adds one definition; nothing for an empty pair. Word lengths above 255 are
// cut to 255.
void vocadd2(VocabularyContext* voc, std::uint16_t part, std::uint16_t object, std::uint16_t flags,
             const std::uint8_t* word1, std::size_t length1, const std::uint8_t* word2, std::size_t length2);
// The same from a length-prefixed string ("pick up"): split at the first run
// of blanks into first and second word.
void voc_add_string(VocabularyContext* voc, std::uint16_t part, std::uint16_t object, std::uint16_t flags,
                    const std::uint8_t* string);
// Attaches a definition to an existing word record (451 beyond 16 pages).
void vocwset(VocabularyContext* voc, WordEntry* word, std::uint16_t part, std::uint16_t object,
             std::uint16_t flags);

inline WordDefinition* voc_definition(VocabularyContext* voc, std::uint32_t index)
{
    return &voc->def_pages[index / VOC_DEFINITIONS_PER_PAGE][index % VOC_DEFINITIONS_PER_PAGE];
}

struct VocCursor {
    const std::uint8_t* word1;
    std::size_t length1;
    const std::uint8_t* word2;
    std::size_t length2;
    std::uint16_t part;
    WordEntry* entry;
    std::uint32_t definition;
};
// The first live (not class, not deleted) definition of the typed word pair
// with that part; typed words must already be folded. Null for none.
WordDefinition* voc_find_first(VocabularyContext* voc, const std::uint8_t* word1, std::size_t length1,
                               const std::uint8_t* word2, std::size_t length2, std::uint16_t part,
                               VocCursor* cursor);
WordDefinition* voc_find_next(VocabularyContext* voc, VocCursor* cursor);

// Deletes or reverts definitions. `object` OBJ_NONE means every object;
// `string` (length-prefixed) none means every word.
void voc_delete_words(VocabularyContext* voc, std::uint16_t object, const std::uint8_t* string,
                      std::uint16_t part, bool really_delete, bool revert, bool with_undo);
void voc_delete_object_words(VocabularyContext* voc, std::uint16_t object);
// Restart: objects created during play go, the others revert to their state
// in the game file; words deleted during play come back, added ones go.
void voc_revert(VocabularyContext* voc);

// Calls `callback` for every definition of `object` (OBJ_NONE: all objects),
// deleted ones included.
using VocIterateCallback = void (*)(void* data, WordEntry* word, WordDefinition* definition);
void voc_iterate(VocabularyContext* voc, std::uint16_t object, VocIterateCallback callback, void* data);
// Live definitions of `object` with `part` (0: any part) and their text bytes.
void voc_count_words(VocabularyContext* voc, std::uint16_t object, std::uint16_t part, std::size_t* count,
                     std::size_t* text_bytes);

// The add-word built-in's work (part already checked): adds with flag 4
// (and 1 on a class) and writes the undo record.
void voc_add_word_at_runtime(VocabularyContext* voc, std::uint16_t object, std::uint16_t part,
                             const std::uint8_t* string);

// --- Inheritance ---

// Adds the record (450 when the object has one). With INHFLAG_FROM_FILE the
// superclasses are given as the file's little-endian bytes.
InheritanceRecord* vociadd(VocabularyContext* voc, std::uint16_t object, std::uint16_t location,
                           std::size_t superclass_count, const void* superclasses, std::uint8_t flags);
InheritanceRecord* voc_inheritance(VocabularyContext* voc, std::uint16_t object);
void voc_delete_inheritance(VocabularyContext* voc, std::uint16_t object);
// The first object numbered `from` or higher that has a record (ascending
// walks: contents lists, first and next object); OBJ_NONE when none has.
std::uint16_t voc_next_inheritance(VocabularyContext* voc, std::uint32_t from);

// NEW_OBJECT made `object` with `superclass` (OBJ_NONE: none): undo record,
// inheritance record flagged as created during play, inherited words.
void voc_object_created(VocabularyContext* voc, std::uint16_t object, std::uint16_t superclass);
// DELETE_OBJECT is about to free `object`: undo record, words and
// inheritance record removed, pronouns that name it forgotten.
void voc_object_deleting(VocabularyContext* voc, std::uint16_t object);

// --- Player, templates ---

void voc_set_player_actor(VocabularyContext* voc, std::uint16_t object);

// The first template of `verb` (through its superclasses) for `prep`
// (OBJ_NONE: none). Copies it into `out` (TEMPLATE2_ENTRY_SIZE bytes).
bool voc_find_template(VocabularyContext* voc, std::uint16_t verb, std::uint16_t prep, std::uint8_t* out,
                       bool* new_style);

// --- Undo log client ---

void voc_undo_apply(void* voc_context, std::uint8_t* record);
std::size_t voc_undo_size(void* voc_context, const std::uint8_t* record);

// --- Lists pushed onto the interpreter stack ---

void voc_push_numbers(VocabularyContext* voc, const std::int32_t* values, std::size_t count);
void voc_push_objects(VocabularyContext* voc, const std::uint16_t* objects, std::size_t count);
// Strings from an array of texts with their lengths.
void voc_push_strings(VocabularyContext* voc, const char* const* texts, const std::size_t* lengths,
                      std::size_t count);
// Strings from a run of NUL-terminated words between two addresses.
void voc_push_word_run(VocabularyContext* voc, const char* first, const char* end);
