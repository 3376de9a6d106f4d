// The dictionary, the inheritance table and the parser's undo records.
//
// Memory: word records and inheritance records are carved from 8192-byte
// blocks that are only given back at the end of the run; records that leave
// the dictionary wait on free lists. Definitions sit in fixed pages of 2000
// and are linked by index, so lookups and run-time changes never allocate
// per word. Every block carries, in its first 8 bytes, the pointer to the
// block before it, so the whole pool can be freed by walking the chain.
#include "vocabulary.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <memory>
#include <vector>

#include "errors.h"
#include "mem_alloc.h"
#include "memcache.h"
#include "objects.h"
#include "run_context.h"
#include "undo.h"
#include "values.h"

namespace {

constexpr std::size_t BLOCK_LINK = 8;  // the chain pointer at the start of a pool block
constexpr std::size_t RECORD_ALIGN = 8;
constexpr std::size_t SCHEDULE_IMAGE = sizeof(ScheduleSlot);
// Sizes of the parser's undo records (the kind byte included).
constexpr std::size_t UNDO_SCHEDULE_SIZE = 1 + 4 + SCHEDULE_IMAGE;
constexpr std::size_t UNDO_OBJECT_SIZE = 3;
constexpr std::size_t UNDO_DELETED_FIXED = 7;
constexpr std::size_t UNDO_WORD_FIXED = 5;
// Each word of a deleted object: part, flags, u16 length1, u16 length2, text.
constexpr std::size_t UNDO_WORD_ENTRY_FIXED = 6;
// Superclass walks stop here: a game file can describe a cycle.
constexpr int MAX_ANCESTRY_DEPTH = 64;

[[noreturn]] void voc_signal(VocabularyContext* voc, int number)
{
    err_signal(voc->errors, ERR_FACILITY_TADS, number);
}

inline std::uint8_t fold(std::uint8_t c)
{
    return (c >= 'A' && c <= 'Z') ? static_cast<std::uint8_t>(c - 'A' + 'a') : c;
}

inline std::size_t round_up(std::size_t n)
{
    return (n + RECORD_ALIGN - 1) & ~(RECORD_ALIGN - 1);
}

// Takes `size` bytes from a chained pool; a record that does not fit in what
// is left starts a new block and abandons the rest of the old one.
std::uint8_t* pool_take(VocabularyContext* voc, std::uint8_t** block, std::size_t* left, std::size_t size,
                        const char* tag)
{
    if (*left < size) {
        auto* fresh = static_cast<std::uint8_t*>(mem_alloc(voc->errors, VOC_POOL_BLOCK, tag));
        std::memcpy(fresh, block, sizeof(std::uint8_t*));
        *block = fresh;
        *left = VOC_POOL_BLOCK - BLOCK_LINK;
    }
    std::uint8_t* p = *block + (VOC_POOL_BLOCK - *left);
    *left -= size;
    return p;
}

void pool_free(std::uint8_t* block)
{
    while (block) {
        std::uint8_t* previous;
        std::memcpy(&previous, block, sizeof previous);
        mem_free(block);
        block = previous;
    }
}

// Whether the log takes parser records now: it exists and a turn has begun.
bool undo_open(VocabularyContext* voc)
{
    return voc->undo && undo_has_savepoint(voc->undo);
}

std::uint8_t* undo_record(VocabularyContext* voc, std::size_t size)
{
    return undo_reserve(voc->undo, UNDO_CLIENT, size);
}

// Splits a length-prefixed word string at its first run of blanks.
void split_string(const std::uint8_t* string, const std::uint8_t** w1, std::size_t* l1, const std::uint8_t** w2,
                  std::size_t* l2)
{
    std::size_t length = read_u16le(string);
    length = length < LENGTH_PREFIX_SIZE ? 0 : length - LENGTH_PREFIX_SIZE;
    const std::uint8_t* text = string + LENGTH_PREFIX_SIZE;
    std::size_t i = 0;
    while (i < length && text[i] != ' ' && text[i] != '\t')
        ++i;
    *w1 = text;
    *l1 = i;
    while (i < length && (text[i] == ' ' || text[i] == '\t'))
        ++i;
    *w2 = text + i;
    *l2 = length - i;
}

bool same_folded(const std::uint8_t* typed, std::size_t typed_length, const std::uint8_t* stored,
                 std::size_t stored_length)
{
    if (typed_length != stored_length)
        return false;
    for (std::size_t i = 0; i < typed_length; ++i)
        if (fold(typed[i]) != stored[i])
            return false;
    return true;
}

// ---- the index of word records by their text ----
//
// The buckets group the records by a sum of their first letters, and every
// walk over the dictionary follows them (the order a game sees its words
// in); Cyrillic words crowd into few of them. Adding a word finds its record
// here instead, by the whole text: linear probing, at most three quarters
// full, each record once.

constexpr std::uint32_t WORD_INDEX_FIRST_SLOTS = 1024;

// Of the folded text (stored records are folded already; folding is
// idempotent, so a record and a word typed for it agree): the lengths, the
// first eight and last two bytes of the first word and the first four of the
// second, which tell apart the forms of one stem.
std::uint32_t text_hash(const std::uint8_t* word1, std::size_t length1, const std::uint8_t* word2,
                        std::size_t length2)
{
    std::uint32_t h = 2166136261u ^ static_cast<std::uint32_t>(length1 << 8 | length2);
    std::size_t head = length1 < 8 ? length1 : 8;
    for (std::size_t i = 0; i < head; ++i)
        h = (h ^ fold(word1[i])) * 16777619u;
    for (std::size_t i = length1 > head + 2 ? length1 - 2 : head; i < length1; ++i)
        h = (h ^ fold(word1[i])) * 16777619u;
    for (std::size_t i = 0; i < length2 && i < 4; ++i)
        h = (h ^ fold(word2[i])) * 16777619u;
    return h ^ (h >> 16);
}

std::uint32_t record_hash(const WordEntry* w)
{
    return text_hash(word_text(w), w->length1, word_text(w) + w->length1, w->length2);
}

WordEntry* indexed_record(const VocabularyContext* voc, std::uint32_t hash, const std::uint8_t* word1,
                          std::size_t length1, const std::uint8_t* word2, std::size_t length2)
{
    if (!voc->word_index)
        return nullptr;
    for (std::uint32_t i = hash & voc->word_index_mask;; i = (i + 1) & voc->word_index_mask) {
        const VocIndexSlot& slot = voc->word_index[i];
        if (!slot.word)
            return nullptr;
        if (slot.hash == hash && same_folded(word1, length1, word_text(slot.word), slot.word->length1) &&
            same_folded(word2, length2, word_text(slot.word) + slot.word->length1, slot.word->length2))
            return slot.word;
    }
}

void place_in_index(VocIndexSlot* table, std::uint32_t mask, WordEntry* w, std::uint32_t hash)
{
    std::uint32_t i = hash & mask;
    while (table[i].word)
        i = (i + 1) & mask;
    table[i] = VocIndexSlot{w, hash};
}

// Room for one more record, made before the record is linked anywhere: a
// refused allocation leaves the dictionary and its index as they were.
void reserve_index_slot(VocabularyContext* voc)
{
    std::uint32_t slots = voc->word_index ? voc->word_index_mask + 1 : 0;
    if (4 * (static_cast<std::uint64_t>(voc->word_index_count) + 1) <= 3 * static_cast<std::uint64_t>(slots))
        return;
    std::uint32_t grown = slots ? 2 * slots : WORD_INDEX_FIRST_SLOTS;
    auto* table = static_cast<VocIndexSlot*>(mem_alloc(voc->errors, grown * sizeof(VocIndexSlot), "vocwalo"));
    std::fill(table, table + grown, VocIndexSlot{nullptr, 0});
    for (std::uint32_t i = 0; i < slots; ++i)
        if (voc->word_index[i].word)
            place_in_index(table, grown - 1, voc->word_index[i].word, voc->word_index[i].hash);
    mem_free(voc->word_index);
    voc->word_index = table;
    voc->word_index_mask = grown - 1;
}

void index_record(VocabularyContext* voc, WordEntry* w, std::uint32_t hash)
{
    place_in_index(voc->word_index, voc->word_index_mask, w, hash);
    ++voc->word_index_count;
}

// Takes a record out; the records after it in its run move back into the
// gap where their probe starts allow, so no search stops short of them.
void unindex_record(VocabularyContext* voc, const WordEntry* w)
{
    if (!voc->word_index)
        return;
    std::uint32_t mask = voc->word_index_mask;
    VocIndexSlot* table = voc->word_index;
    std::uint32_t i = record_hash(w) & mask;
    while (table[i].word != w) {
        if (!table[i].word)
            return;  // not indexed
        i = (i + 1) & mask;
    }
    for (std::uint32_t j = i;;) {
        j = (j + 1) & mask;
        if (!table[j].word)
            break;
        std::uint32_t home = table[j].hash & mask;
        // The entry at j may fill the gap at i unless its home lies
        // cyclically in (i, j].
        bool stays = i <= j ? (home > i && home <= j) : (home > i || home <= j);
        if (!stays) {
            table[i] = table[j];
            i = j;
        }
    }
    table[i] = VocIndexSlot{nullptr, 0};
    --voc->word_index_count;
}

DefinitionLinks& links_of(VocabularyContext* voc, std::uint32_t index)
{
    return voc->link_pages[index / VOC_DEFINITIONS_PER_PAGE][index % VOC_DEFINITIONS_PER_PAGE];
}

// The head of an object's definitions in the index, its page made when
// missing (so that a later failure cannot come between linking a definition
// into its word and into the index).
std::uint32_t& object_head(VocabularyContext* voc, std::uint16_t object)
{
    std::uint32_t*& page = voc->object_heads[object / VOC_OBJECT_PAGE_ENTRIES];
    if (!page) {
        page = static_cast<std::uint32_t*>(
            mem_alloc(voc->errors, VOC_OBJECT_PAGE_ENTRIES * sizeof(std::uint32_t), "vocobjidx"));
        for (std::size_t i = 0; i < VOC_OBJECT_PAGE_ENTRIES; ++i)
            page[i] = VOC_NO_DEFINITION;
    }
    return page[object % VOC_OBJECT_PAGE_ENTRIES];
}

std::uint32_t first_of_object(const VocabularyContext* voc, std::uint16_t object)
{
    const std::uint32_t* page = voc->object_heads[object / VOC_OBJECT_PAGE_ENTRIES];
    return page ? page[object % VOC_OBJECT_PAGE_ENTRIES] : VOC_NO_DEFINITION;
}

// Enters a definition that has just been linked into `word` in the index.
void index_definition(VocabularyContext* voc, std::uint32_t index, WordEntry* word, std::uint32_t& head)
{
    DefinitionLinks& l = links_of(voc, index);
    l.word = word;
    l.object_previous = VOC_NO_DEFINITION;
    l.object_next = head;
    if (head != VOC_NO_DEFINITION)
        links_of(voc, head).object_previous = index;
    head = index;
}

void unindex_definition(VocabularyContext* voc, std::uint32_t index)
{
    DefinitionLinks& l = links_of(voc, index);
    if (l.object_previous != VOC_NO_DEFINITION)
        links_of(voc, l.object_previous).object_next = l.object_next;
    else
        object_head(voc, voc_definition(voc, index)->object) = l.object_next;
    if (l.object_next != VOC_NO_DEFINITION)
        links_of(voc, l.object_next).object_previous = l.object_previous;
}

std::uint32_t take_definition(VocabularyContext* voc)
{
    if (voc->def_free >= 0) {
        auto index = static_cast<std::uint32_t>(voc->def_free);
        WordDefinition* d = voc_definition(voc, index);
        voc->def_free = d->next == VOC_NO_DEFINITION ? -1 : static_cast<std::int32_t>(d->next);
        return index;
    }
    std::uint32_t index = voc->def_count;
    std::uint32_t page = index / VOC_DEFINITIONS_PER_PAGE;
    if (page >= VOC_DEFINITION_PAGES)
        voc_signal(voc, ERR_VOCABULARY_FULL);
    if (!voc->def_pages[page])
        voc->def_pages[page] = static_cast<WordDefinition*>(
            mem_alloc(voc->errors, VOC_DEFINITIONS_PER_PAGE * sizeof(WordDefinition), "vocwset"));
    if (!voc->link_pages[page])
        voc->link_pages[page] = static_cast<DefinitionLinks*>(
            mem_alloc(voc->errors, VOC_DEFINITIONS_PER_PAGE * sizeof(DefinitionLinks), "vocwset"));
    ++voc->def_count;
    return index;
}

void free_definition(VocabularyContext* voc, std::uint32_t index)
{
    voc_definition(voc, index)->next = voc->def_free < 0 ? VOC_NO_DEFINITION : static_cast<std::uint32_t>(voc->def_free);
    voc->def_free = static_cast<std::int32_t>(index);
}

// A word record of exactly `total` text bytes, from the free list or fresh
// space; not yet linked anywhere.
WordEntry* take_word_record(VocabularyContext* voc, std::size_t total)
{
    for (WordEntry** link = &voc->word_free; *link; link = &(*link)->next) {
        WordEntry* w = *link;
        if (static_cast<std::size_t>(w->length1) + w->length2 == total) {
            *link = w->next;
            return w;
        }
    }
    return reinterpret_cast<WordEntry*>(
        pool_take(voc, &voc->word_block, &voc->word_block_left, round_up(sizeof(WordEntry) + total), "vocwalo"));
}

// The word string of a record as a length-prefixed string, words separated
// by a blank; returns the bytes written (at most 2 + 255 + 1 + 255).
std::size_t record_string(const WordEntry* w, std::uint8_t* out)
{
    std::size_t n = LENGTH_PREFIX_SIZE;
    std::memcpy(out + n, word_text(w), w->length1);
    n += w->length1;
    if (w->length2) {
        out[n++] = ' ';
        std::memcpy(out + n, word_text(w) + w->length1, w->length2);
        n += w->length2;
    }
    write_u16le(out, static_cast<std::uint16_t>(n));
    return n;
}

// Kind 4 or 5: flags, part, object, the word as a length-prefixed string.
void write_word_undo(VocabularyContext* voc, std::uint8_t kind, const WordEntry* w, const WordDefinition* d)
{
    std::uint8_t string[2 + 255 + 1 + 255];
    std::size_t length = record_string(w, string);
    std::uint8_t* p = undo_record(voc, UNDO_WORD_FIXED + length);
    p[0] = kind;
    p[1] = d->flags;
    p[2] = d->part;
    write_u16le(p + 3, d->object);
    std::memcpy(p + UNDO_WORD_FIXED, string, length);
}

bool record_matches_string(const WordEntry* w, const std::uint8_t* w1, std::size_t l1, const std::uint8_t* w2,
                           std::size_t l2)
{
    if (!same_folded(w1, l1, word_text(w), w->length1))
        return false;
    if (l2 == 0)
        return true;
    return same_folded(w2, l2, word_text(w) + w->length1, w->length2);
}

InheritanceRecord*& table_slot(VocabularyContext* voc, std::uint16_t object)
{
    InheritanceRecord**& page = voc->inh_pages[object / INH_PAGE_ENTRIES];
    if (!page) {
        page = static_cast<InheritanceRecord**>(
            mem_alloc(voc->errors, INH_PAGE_ENTRIES * sizeof(InheritanceRecord*), "vocialo"));
        std::memset(page, 0, INH_PAGE_ENTRIES * sizeof(InheritanceRecord*));
    }
    return page[object % INH_PAGE_ENTRIES];
}

InheritanceRecord* take_inheritance_record(VocabularyContext* voc, std::size_t count)
{
    InheritanceRecord** best = nullptr;
    for (InheritanceRecord** link = &voc->inh_free; *link; link = &(*link)->next_free) {
        std::size_t capacity = (*link)->capacity;
        if (capacity == count) {
            best = link;
            break;
        }
        if (capacity > count && (!best || capacity < (*best)->capacity))
            best = link;
    }
    if (best) {
        InheritanceRecord* r = *best;
        *best = r->next_free;
        return r;
    }
    auto* r = reinterpret_cast<InheritanceRecord*>(pool_take(
        voc, &voc->inh_block, &voc->inh_block_left, round_up(sizeof(InheritanceRecord) + 2 * count), "vociadd"));
    r->capacity = static_cast<std::uint8_t>(count);
    return r;
}

} // namespace

// ---------------------------------------------------------------------------
// Context
// ---------------------------------------------------------------------------

void voc_ctx_init(VocabularyContext* voc, ErrorContext* ec, CacheContext* cache, RunContext* run,
                  UndoContext* undo, int fuses, int daemons, int notifiers)
{
    // Built in place: a temporary of this size would be a stack page or two
    // that a start touches only for this.
    std::destroy_at(voc);
    std::construct_at(voc);
    voc->errors = ec;
    voc->cache = cache;
    voc->run = run;
    voc->undo = undo;
    for (std::uint16_t& slot : voc->required)
        slot = OBJ_NONE;
    int counts[SCHED_TABLE_COUNT] = {fuses, daemons, notifiers};
    for (std::size_t t = 0; t < SCHED_TABLE_COUNT; ++t) {
        std::size_t n = counts[t] > 0 ? static_cast<std::size_t>(counts[t]) : 0;
        voc->schedule_slots[t] = static_cast<std::uint16_t>(n);
        voc->schedules[t] = static_cast<ScheduleSlot*>(
            mem_alloc(ec, (n ? n : 1) * sizeof(ScheduleSlot), "vocinialo"));
        for (std::size_t i = 0; i < n; ++i) {
            voc->schedules[t][i] = ScheduleSlot{};
            voc->schedules[t][i].target = OBJ_NONE;
        }
    }
}

void voc_ctx_term(VocabularyContext* voc)
{
    for (ScheduleSlot*& table : voc->schedules) {
        mem_free(table);
        table = nullptr;
    }
    mem_free(voc->scratch);
    voc->scratch = nullptr;
    mem_free(voc->compound_words);
    voc->compound_words = nullptr;
    mem_free(voc->special_words);
    voc->special_words = nullptr;
    pool_free(voc->word_block);
    voc->word_block = nullptr;
    voc->word_block_left = 0;
    pool_free(voc->inh_block);
    voc->inh_block = nullptr;
    voc->inh_block_left = 0;
    for (auto*& page : voc->inh_pages) {
        mem_free(page);
        page = nullptr;
    }
    for (auto*& page : voc->def_pages) {
        mem_free(page);
        page = nullptr;
    }
    for (auto*& page : voc->link_pages) {
        mem_free(page);
        page = nullptr;
    }
    for (auto*& page : voc->object_heads) {
        mem_free(page);
        page = nullptr;
    }
    std::memset(voc->buckets, 0, sizeof voc->buckets);
    mem_free(voc->word_index);
    voc->word_index = nullptr;
    voc->word_index_mask = 0;
    voc->word_index_count = 0;
    voc->word_free = nullptr;
    voc->inh_free = nullptr;
    voc->def_count = 0;
    voc->def_free = -1;
}

// ---------------------------------------------------------------------------
// Words
// ---------------------------------------------------------------------------

std::uint8_t voc_hash(const std::uint8_t* word, std::size_t length)
{
    std::uint8_t sum = 0;
    std::size_t n = length < VOC_SIGNIFICANT ? length : VOC_SIGNIFICANT;
    for (std::size_t i = 0; i < n; ++i)
        sum = static_cast<std::uint8_t>(sum + fold(word[i]));
    return sum;
}

bool voc_word_matches(const std::uint8_t* typed, std::size_t n, const std::uint8_t* stored, std::size_t m)
{
    if (n == 0 || m == 0)
        return n == m;
    if (n >= VOC_SIGNIFICANT && m >= n) {
        for (std::size_t i = 0; i < n; ++i)
            if (fold(typed[i]) != stored[i])
                return false;
        return true;
    }
    return same_folded(typed, n, stored, m);
}

void vocwset(VocabularyContext* voc, WordEntry* word, std::uint16_t part, std::uint16_t object,
             std::uint16_t flags)
{
    // A deleted definition of the object and part comes back, wherever it
    // lies; failing that, one that is there already (of the same class flag)
    // is kept; one walk looks for both.
    bool present = false;
    for (std::uint32_t i = word->definitions; i != VOC_NO_DEFINITION;) {
        WordDefinition* d = voc_definition(voc, i);
        if (d->object == object && d->part == part) {
            if (d->flags & VOCFLAG_DELETED) {
                d->flags &= static_cast<std::uint8_t>(~VOCFLAG_DELETED);
                return;
            }
            if (((d->flags ^ flags) & VOCFLAG_CLASS) == 0)
                present = true;
        }
        i = d->next;
    }
    if (present)
        return;
    std::uint32_t& head = object_head(voc, object);
    std::uint32_t index = take_definition(voc);
    WordDefinition* d = voc_definition(voc, index);
    d->object = object;
    d->part = static_cast<std::uint8_t>(part);
    d->flags = static_cast<std::uint8_t>(flags);
    d->next = word->definitions;
    word->definitions = index;
    index_definition(voc, index, word, head);
}

void vocadd2(VocabularyContext* voc, std::uint16_t part, std::uint16_t object, std::uint16_t flags,
             const std::uint8_t* word1, std::size_t length1, const std::uint8_t* word2, std::size_t length2)
{
    if (length1 > 255)
        length1 = 255;
    if (length2 > 255)
        length2 = 255;
    if (!word2)
        length2 = 0;
    if (length1 == 0 && length2 == 0)
        return;
    std::uint32_t hash = text_hash(word1, length1, word2, length2);
    if (WordEntry* w = indexed_record(voc, hash, word1, length1, word2, length2)) {
        vocwset(voc, w, part, object, flags);
        return;
    }

    // A new word: the record, its first definition and its places in the
    // indexes are all secured before anything is linked, so a refusal leaves
    // the dictionary as it was.
    reserve_index_slot(voc);
    std::uint32_t& head = object_head(voc, object);
    WordEntry* w = take_word_record(voc, length1 + length2);
    w->mark = 0;
    w->length1 = static_cast<std::uint8_t>(length1);
    w->length2 = static_cast<std::uint8_t>(length2);
    w->definitions = VOC_NO_DEFINITION;
    std::uint32_t index;
    if (voc->def_free < 0 && voc->def_count >= VOC_DEFINITIONS_PER_PAGE * VOC_DEFINITION_PAGES) {
        w->next = voc->word_free;
        voc->word_free = w;
        voc_signal(voc, ERR_VOCABULARY_FULL);
    }
    index = take_definition(voc);
    for (std::size_t i = 0; i < length1; ++i)
        word_text(w)[i] = fold(word1[i]);
    for (std::size_t i = 0; i < length2; ++i)
        word_text(w)[length1 + i] = fold(word2[i]);
    WordDefinition* d = voc_definition(voc, index);
    d->object = object;
    d->part = static_cast<std::uint8_t>(part);
    d->flags = static_cast<std::uint8_t>(flags);
    d->next = VOC_NO_DEFINITION;
    w->definitions = index;
    std::uint8_t bucket = voc_hash(word1, length1);
    w->linked = ++voc->links_made;
    w->next = voc->buckets[bucket];
    voc->buckets[bucket] = w;
    index_record(voc, w, hash);
    index_definition(voc, index, w, head);
}

void voc_add_string(VocabularyContext* voc, std::uint16_t part, std::uint16_t object, std::uint16_t flags,
                    const std::uint8_t* string)
{
    const std::uint8_t *w1, *w2;
    std::size_t l1, l2;
    split_string(string, &w1, &l1, &w2, &l2);
    vocadd2(voc, part, object, flags, w1, l1, w2, l2);
}

namespace {

// The first live definition with the cursor's part at or after `index` in `w`.
WordDefinition* scan_definitions(VocabularyContext* voc, VocCursor* c, WordEntry* w, std::uint32_t index)
{
    for (; index != VOC_NO_DEFINITION;) {
        WordDefinition* d = voc_definition(voc, index);
        if (d->part == c->part && !(d->flags & (VOCFLAG_CLASS | VOCFLAG_DELETED))) {
            c->entry = w;
            c->definition = index;
            return d;
        }
        index = d->next;
    }
    return nullptr;
}

bool entry_matches(const VocCursor* c, const WordEntry* w)
{
    return voc_word_matches(c->word1, c->length1, word_text(w), w->length1) &&
           voc_word_matches(c->word2, c->length2, word_text(w) + w->length1, w->length2);
}

WordDefinition* scan_bucket(VocabularyContext* voc, VocCursor* c, WordEntry* w)
{
    for (; w; w = w->next)
        if (entry_matches(c, w))
            if (WordDefinition* d = scan_definitions(voc, c, w, w->definitions))
                return d;
    c->entry = nullptr;
    return nullptr;
}

} // namespace

WordDefinition* voc_find_first(VocabularyContext* voc, const std::uint8_t* word1, std::size_t length1,
                               const std::uint8_t* word2, std::size_t length2, std::uint16_t part,
                               VocCursor* cursor)
{
    *cursor = VocCursor{word1, length1, word2, word2 ? length2 : 0, part, nullptr, VOC_NO_DEFINITION};
    return scan_bucket(voc, cursor, voc->buckets[voc_hash(word1, length1)]);
}

WordDefinition* voc_find_next(VocabularyContext* voc, VocCursor* cursor)
{
    WordEntry* w = cursor->entry;
    if (!w)
        return nullptr;
    if (WordDefinition* d = scan_definitions(voc, cursor, w, voc_definition(voc, cursor->definition)->next))
        return d;
    return scan_bucket(voc, cursor, w->next);
}

namespace {

// What deleting does to one definition `index` of record `w`: marks it
// deleted, or answers true when it is to be removed.
bool delete_one(VocabularyContext* voc, WordEntry* w, std::uint32_t index, bool really_delete, bool log)
{
    WordDefinition* d = voc_definition(voc, index);
    bool from_file = !(d->flags & VOCFLAG_ADDED);
    if (from_file && !really_delete) {
        // Already deleted: nothing changes, so nothing to undo.
        if (!(d->flags & VOCFLAG_DELETED)) {
            if (log)
                write_word_undo(voc, VOC_UNDO_DELWORD, w, d);
            d->flags |= VOCFLAG_DELETED;
        }
        return false;
    }
    if (log)
        write_word_undo(voc, VOC_UNDO_DELWORD, w, d);
    return true;
}

void remove_definition(VocabularyContext* voc, std::uint32_t* dlink, std::uint32_t index)
{
    WordDefinition* d = voc_definition(voc, index);
    *dlink = d->next;
    unindex_definition(voc, index);
    free_definition(voc, index);
}

// A record left without definitions goes to the free list.
void release_if_empty(VocabularyContext* voc, WordEntry** link)
{
    WordEntry* w = *link;
    if (w->definitions != VOC_NO_DEFINITION)
        return;
    *link = w->next;
    unindex_record(voc, w);
    w->next = voc->word_free;
    voc->word_free = w;
}

// One bucket's records (those matching the word string, when given).
void delete_in_bucket(VocabularyContext* voc, WordEntry** head, std::uint16_t object, const std::uint8_t* w1,
                      std::size_t l1, const std::uint8_t* w2, std::size_t l2, bool with_string, std::uint16_t part,
                      bool really_delete, bool revert, bool log)
{
    for (WordEntry** link = head; *link;) {
        WordEntry* w = *link;
        if (with_string && !record_matches_string(w, w1, l1, w2, l2)) {
            link = &w->next;
            continue;
        }
        for (std::uint32_t* dlink = &w->definitions; *dlink != VOC_NO_DEFINITION;) {
            std::uint32_t index = *dlink;
            WordDefinition* d = voc_definition(voc, index);
            bool remove = false;
            if (revert) {
                d->flags &= static_cast<std::uint8_t>(~VOCFLAG_DELETED);
                remove = (d->flags & VOCFLAG_ADDED) != 0;
            } else if ((object == OBJ_NONE || d->object == object) && (!with_string || d->part == part)) {
                remove = delete_one(voc, w, index, really_delete, log);
            }
            if (remove)
                remove_definition(voc, dlink, index);
            else
                dlink = &d->next;
        }
        if (w->definitions == VOC_NO_DEFINITION)
            release_if_empty(voc, link);
        else
            link = &w->next;
    }
}

} // namespace

void voc_delete_words(VocabularyContext* voc, std::uint16_t object, const std::uint8_t* string,
                      std::uint16_t part, bool really_delete, bool revert, bool with_undo)
{
    const std::uint8_t *w1 = nullptr, *w2 = nullptr;
    std::size_t l1 = 0, l2 = 0;
    if (string)
        split_string(string, &w1, &l1, &w2, &l2);
    bool log = with_undo && string && undo_open(voc);

    if (string && !revert) {
        // Only the bucket of the first word can hold records that match it.
        delete_in_bucket(voc, &voc->buckets[voc_hash(w1, l1)], object, w1, l1, w2, l2, true, part, really_delete,
                         false, log);
        return;
    }
    if (!string && !revert && object != OBJ_NONE) {
        // All of one object's words: through the index.
        for (std::uint32_t index = first_of_object(voc, object); index != VOC_NO_DEFINITION;) {
            std::uint32_t next = links_of(voc, index).object_next;
            WordEntry* w = links_of(voc, index).word;
            if (delete_one(voc, w, index, really_delete, false)) {
                std::uint32_t* dlink = &w->definitions;
                while (*dlink != index)
                    dlink = &voc_definition(voc, *dlink)->next;
                remove_definition(voc, dlink, index);
                if (w->definitions == VOC_NO_DEFINITION) {
                    WordEntry** link = &voc->buckets[voc_hash(word_text(w), w->length1)];
                    while (*link != w)
                        link = &(*link)->next;
                    release_if_empty(voc, link);
                }
            }
            index = next;
        }
        return;
    }
    for (WordEntry*& head : voc->buckets)
        delete_in_bucket(voc, &head, object, w1, l1, w2, l2, string != nullptr, part, really_delete, revert, log);
}

void voc_delete_object_words(VocabularyContext* voc, std::uint16_t object)
{
    voc_delete_words(voc, object, nullptr, 0, true, false, false);
}

namespace {

// Calls visit(word, definition) for every definition of one object, in the
// order of a walk over the whole dictionary (bucket by bucket, record by
// record), which is the order the game sees in word lists: the index names
// the records, and they are put in that order by their buckets and, within
// a bucket, newest first, as the bucket holds them. (An object with more
// records than the sort takes has only their buckets walked.)
template <typename Visit>
void walk_object(VocabularyContext* voc, std::uint16_t object, Visit visit)
{
    std::uint32_t first = first_of_object(voc, object);
    if (first == VOC_NO_DEFINITION)
        return;
    // Sorted by the key: the bucket in the top byte, then newest first.
    struct Place {
        std::uint64_t key;
        WordEntry* word;
    };
    constexpr std::size_t SORTED_MAX = 64;
    Place places[SORTED_MAX];
    std::size_t n = 0;
    bool fits = true;
    for (std::uint32_t i = first; i != VOC_NO_DEFINITION; i = links_of(voc, i).object_next) {
        if (n == SORTED_MAX) {
            fits = false;
            break;
        }
        WordEntry* w = links_of(voc, i).word;
        std::uint64_t bucket = voc_hash(word_text(w), w->length1);
        places[n++] = Place{bucket << 56 | (~w->linked & ((std::uint64_t{1} << 56) - 1)), w};
    }
    if (fits) {
        std::sort(places, places + n, [](const Place& a, const Place& b) { return a.key < b.key; });
        for (std::size_t k = 0; k < n; ++k) {
            WordEntry* w = places[k].word;
            if (k > 0 && places[k - 1].word == w)
                continue;  // a record with several definitions of the object
            for (std::uint32_t i = w->definitions; i != VOC_NO_DEFINITION;) {
                WordDefinition* d = voc_definition(voc, i);
                i = d->next;
                if (d->object == object)
                    visit(w, d);
            }
        }
        return;
    }
    // A stale mark can only make a record of another object be looked at;
    // the object test below still passes it by.
    std::uint16_t mark = ++voc->walk_mark;
    if (mark == 0)
        mark = voc->walk_mark = 1;
    std::uint8_t buckets[VOC_BUCKETS / 8] = {};
    for (std::uint32_t i = first; i != VOC_NO_DEFINITION; i = links_of(voc, i).object_next) {
        WordEntry* w = links_of(voc, i).word;
        w->mark = mark;
        std::uint8_t b = voc_hash(word_text(w), w->length1);
        buckets[b / 8] |= static_cast<std::uint8_t>(1u << (b % 8));
    }
    // The marked buckets in ascending order, eight at a time.
    for (std::size_t byte = 0; byte < VOC_BUCKETS / 8; ++byte) {
        for (unsigned bits = buckets[byte]; bits; bits &= bits - 1) {
            std::size_t b = byte * 8 + static_cast<std::size_t>(std::countr_zero(bits));
            for (WordEntry* w = voc->buckets[b]; w; w = w->next) {
                if (w->mark != mark)
                    continue;
                for (std::uint32_t i = w->definitions; i != VOC_NO_DEFINITION;) {
                    WordDefinition* d = voc_definition(voc, i);
                    i = d->next;
                    if (d->object == object)
                        visit(w, d);
                }
            }
        }
    }
}

} // namespace

void voc_iterate(VocabularyContext* voc, std::uint16_t object, VocIterateCallback callback, void* data)
{
    if (object != OBJ_NONE) {
        walk_object(voc, object, [&](WordEntry* w, WordDefinition* d) { callback(data, w, d); });
        return;
    }
    for (WordEntry* head : voc->buckets)
        for (WordEntry* w = head; w; w = w->next)
            for (std::uint32_t i = w->definitions; i != VOC_NO_DEFINITION;) {
                WordDefinition* d = voc_definition(voc, i);
                i = d->next;
                callback(data, w, d);
            }
}

void voc_count_words(VocabularyContext* voc, std::uint16_t object, std::uint16_t part, std::size_t* count,
                     std::size_t* text_bytes)
{
    std::size_t n = 0, bytes = 0;
    for (std::uint32_t i = first_of_object(voc, object); i != VOC_NO_DEFINITION; i = links_of(voc, i).object_next) {
        const WordDefinition* d = voc_definition(voc, i);
        const WordEntry* w = links_of(voc, i).word;
        if ((part == 0 || d->part == part) && !(d->flags & VOCFLAG_DELETED)) {
            ++n;
            bytes += w->length1 + w->length2;
        }
    }
    if (count)
        *count = n;
    if (text_bytes)
        *text_bytes = bytes;
}

void voc_add_word_at_runtime(VocabularyContext* voc, std::uint16_t object, std::uint16_t part,
                             const std::uint8_t* string)
{
    std::uint16_t flags = VOCFLAG_ADDED;
    if (InheritanceRecord* r = voc_inheritance(voc, object))
        if (r->flags & INHFLAG_CLASS)
            flags |= VOCFLAG_CLASS;
    voc_add_string(voc, part, object, flags, string);
    if (undo_open(voc)) {
        std::size_t length = read_u16le(string);
        if (length < LENGTH_PREFIX_SIZE)
            length = LENGTH_PREFIX_SIZE;
        std::uint8_t* p = undo_record(voc, UNDO_WORD_FIXED + length);
        p[0] = VOC_UNDO_ADDWORD;
        p[1] = static_cast<std::uint8_t>(flags);
        p[2] = static_cast<std::uint8_t>(part);
        write_u16le(p + 3, object);
        std::memcpy(p + UNDO_WORD_FIXED, string, length);
        write_u16le(p + UNDO_WORD_FIXED, static_cast<std::uint16_t>(length));
    }
}

// ---------------------------------------------------------------------------
// Inheritance
// ---------------------------------------------------------------------------

InheritanceRecord* voc_inheritance(VocabularyContext* voc, std::uint16_t object)
{
    if (object >= OBJ_NUMBER_LIMIT)
        return nullptr;
    InheritanceRecord** page = voc->inh_pages[object / INH_PAGE_ENTRIES];
    return page ? page[object % INH_PAGE_ENTRIES] : nullptr;
}

InheritanceRecord* vociadd(VocabularyContext* voc, std::uint16_t object, std::uint16_t location,
                           std::size_t count, const void* superclasses, std::uint8_t flags)
{
    // The table has room for the cache's object numbers only, and a record
    // counts its superclasses in one byte.
    if (object >= OBJ_NUMBER_LIMIT)
        voc_signal(voc, ERR_NO_CLIENT_NUMBER);
    if (count > 255)
        voc_signal(voc, ERR_GAME_READ);
    InheritanceRecord*& slot = table_slot(voc, object);
    if (slot)
        voc_signal(voc, ERR_INHERITANCE_DUPLICATE);
    InheritanceRecord* r = take_inheritance_record(voc, count);
    r->next_free = nullptr;
    r->superclass_count = static_cast<std::uint8_t>(count);
    r->flags = static_cast<std::uint8_t>(flags & ~INHFLAG_FROM_FILE);
    r->location = location;
    r->inherited_location = OBJ_NONE;
    std::uint16_t* out = inh_superclasses(r);
    for (std::size_t i = 0; i < count; ++i) {
        if (flags & INHFLAG_FROM_FILE)
            out[i] = read_u16le(static_cast<const std::uint8_t*>(superclasses) + 2 * i);
        else
            out[i] = static_cast<const std::uint16_t*>(superclasses)[i];
    }
    slot = r;
    return r;
}

void voc_delete_inheritance(VocabularyContext* voc, std::uint16_t object)
{
    InheritanceRecord* r = voc_inheritance(voc, object);
    if (!r)
        return;
    voc->inh_pages[object / INH_PAGE_ENTRIES][object % INH_PAGE_ENTRIES] = nullptr;
    r->next_free = voc->inh_free;
    voc->inh_free = r;
}

std::uint16_t voc_next_inheritance(VocabularyContext* voc, std::uint32_t from)
{
    for (std::uint32_t object = from; object < OBJ_NUMBER_LIMIT;) {
        InheritanceRecord** page = voc->inh_pages[object / INH_PAGE_ENTRIES];
        if (!page) {
            object = (object / INH_PAGE_ENTRIES + 1) * INH_PAGE_ENTRIES;
            continue;
        }
        if (page[object % INH_PAGE_ENTRIES])
            return static_cast<std::uint16_t>(object);
        ++object;
    }
    return OBJ_NONE;
}

namespace {

void copy_words(VocabularyContext* voc, std::uint16_t from, std::uint16_t to)
{
    // Gathered first: adding moves the index that the walk follows.
    struct Word {
        WordEntry* word;
        std::uint8_t part;
    };
    std::vector<Word> words;
    walk_object(voc, from, [&](WordEntry* w, WordDefinition* d) {
        if (!(d->flags & VOCFLAG_DELETED))
            words.push_back(Word{w, d->part});
    });
    for (const Word& w : words)
        vocwset(voc, w.word, w.part, to, VOCFLAG_ADDED | VOCFLAG_INHERITED);
}

void inherit_from(VocabularyContext* voc, std::uint16_t target, std::uint16_t ancestor, bool direct, int depth)
{
    if (depth > MAX_ANCESTRY_DEPTH || ancestor == target)
        return;
    InheritanceRecord* r = voc_inheritance(voc, ancestor);
    if (!r) {
        if (!mcm_object_exists(voc->cache, ancestor) || first_superclass(voc->cache, ancestor) == OBJ_NONE) {
            // Reported, not raised: the new object simply lacks these words.
            err_set_arg_count(voc->errors, 0);
            err_log(voc->errors, ERR_NO_ANCESTOR_RECORD, ERR_FACILITY_TADS);
        }
        return;
    }
    for (std::size_t i = 0; i < r->superclass_count; ++i)
        inherit_from(voc, target, inh_superclasses(r)[i], false, depth + 1);
    if (r->inherited_location == OBJ_NONE)
        for (std::size_t i = 0; i < r->superclass_count; ++i) {
            InheritanceRecord* s = voc_inheritance(voc, inh_superclasses(r)[i]);
            if (s && (s->flags & INHFLAG_CLASS)) {
                r->inherited_location = s->location != OBJ_NONE ? s->location : s->inherited_location;
                break;
            }
        }
    if ((direct || (r->flags & INHFLAG_CLASS)) && (r->flags & INHFLAG_HAS_VOCABULARY))
        copy_words(voc, ancestor, target);
}

void forget_object(VocabularyContext* voc, std::uint16_t object)
{
    if (voc->it == object)
        voc->it = OBJ_NONE;
    if (voc->him == object)
        voc->him = OBJ_NONE;
    if (voc->her == object)
        voc->her = OBJ_NONE;
    std::uint16_t kept = 0;
    for (std::uint16_t i = 0; i < voc->them_count; ++i)
        if (voc->them[i] != object)
            voc->them[kept++] = voc->them[i];
    voc->them_count = kept;
    // "again" must not run a command whose object is gone.
    if (voc->saved_verb != OBJ_NONE
        && (voc->again_actor == object || voc->saved_verb == object || voc->again_prep == object
            || (voc->again_has_direct && voc->again_direct == object)
            || (voc->again_has_indirect && voc->again_indirect == object)))
        voc->parser_flags |= VOC_FLAG_NO_AGAIN;
}

// Removes a created object with its words and record (undoing its creation,
// or restart).
void discard_created(VocabularyContext* voc, std::uint16_t object)
{
    voc_delete_object_words(voc, object);
    voc_delete_inheritance(voc, object);
    forget_object(voc, object);
    if (mcm_object_exists(voc->cache, object))
        mcm_free(voc->cache, object);
    objects_changed();
}

} // namespace

void voc_object_created(VocabularyContext* voc, std::uint16_t object, std::uint16_t superclass)
{
    if (undo_open(voc)) {
        std::uint8_t* p = undo_record(voc, UNDO_OBJECT_SIZE);
        p[0] = VOC_UNDO_CREATED;
        write_u16le(p + 1, object);
    }
    std::size_t count = superclass == OBJ_NONE ? 0 : 1;
    vociadd(voc, object, OBJ_NONE, count, &superclass, INHFLAG_CREATED | INHFLAG_HAS_VOCABULARY);
    if (count)
        inherit_from(voc, object, superclass, true, 0);
}

namespace {

struct WordListWriter {
    std::uint8_t* out;
    std::size_t used;
};

void write_word_entry(void* data, WordEntry* w, WordDefinition* d)
{
    auto* writer = static_cast<WordListWriter*>(data);
    std::uint8_t* p = writer->out + writer->used;
    p[0] = d->part;
    p[1] = d->flags;
    write_u16le(p + 2, w->length1);
    write_u16le(p + 4, w->length2);
    std::memcpy(p + UNDO_WORD_ENTRY_FIXED, word_text(w), w->length1 + w->length2);
    writer->used += UNDO_WORD_ENTRY_FIXED + w->length1 + w->length2;
}

void count_word_entry(void* data, WordEntry* w, WordDefinition*)
{
    *static_cast<std::size_t*>(data) += UNDO_WORD_ENTRY_FIXED + w->length1 + w->length2;
}

} // namespace

void voc_object_deleting(VocabularyContext* voc, std::uint16_t object)
{
    if (undo_open(voc)) {
        std::size_t words = 0;
        voc_iterate(voc, object, count_word_entry, &words);
        std::uint16_t size = mcm_object_size(voc->cache, object);
        // Reserving may move objects; the image is copied only afterwards.
        std::uint8_t* p = undo_record(voc, UNDO_DELETED_FIXED + size + words);
        p[0] = VOC_UNDO_DELETED;
        write_u16le(p + 1, object);
        write_u16le(p + 3, size);
        write_u16le(p + 5, static_cast<std::uint16_t>(words));
        const std::uint8_t* image = mcm_lock(voc->cache, object);
        std::memcpy(p + UNDO_DELETED_FIXED, image, size);
        mcm_unlock(voc->cache, object);
        WordListWriter writer{p + UNDO_DELETED_FIXED + size, 0};
        voc_iterate(voc, object, write_word_entry, &writer);
    }
    voc_delete_object_words(voc, object);
    voc_delete_inheritance(voc, object);
    forget_object(voc, object);
}

void voc_revert(VocabularyContext* voc)
{
    for (std::size_t page = 0; page < INH_PAGES; ++page) {
        if (!voc->inh_pages[page])
            continue;
        for (std::size_t i = 0; i < INH_PAGE_ENTRIES; ++i) {
            InheritanceRecord* r = voc->inh_pages[page][i];
            if (!r)
                continue;
            auto object = static_cast<std::uint16_t>(page * INH_PAGE_ENTRIES + i);
            if (r->flags & INHFLAG_CREATED)
                discard_created(voc, object);
            else if (mcm_object_exists(voc->cache, object))
                mcm_revert_object(voc->cache, object);
        }
    }
    voc_delete_words(voc, OBJ_NONE, nullptr, 0, true, true, false);
}

// ---------------------------------------------------------------------------
// Player actor and verb templates
// ---------------------------------------------------------------------------

void voc_set_player_actor(VocabularyContext* voc, std::uint16_t object)
{
    if (undo_open(voc)) {
        std::uint8_t* p = undo_record(voc, UNDO_OBJECT_SIZE);
        p[0] = VOC_UNDO_SET_ME;
        write_u16le(p + 1, voc->player_actor);
    }
    voc->player_actor = object;
}

namespace {

// Looks for `prep` in the template list `property` of `object` (or only in
// its superclasses). Sets *definer when the property was found at all.
bool template_in(VocabularyContext* voc, std::uint16_t object, std::uint16_t property, bool inherited_only,
                 std::uint16_t prep, std::uint8_t* out, std::uint16_t* definer, bool* found_property)
{
    std::uint8_t type = 0;
    std::uint16_t offset = lookup_property(voc->cache, object, property, definer, inherited_only, &type);
    *found_property = offset != 0;
    if (!offset)
        return false;
    std::size_t entry = property == PROP_TEMPLATE2 ? TEMPLATE2_ENTRY_SIZE : TEMPLATE_ENTRY_SIZE;
    const std::uint8_t* record = mcm_lock(voc->cache, *definer);
    std::size_t size = read_u16le(record + offset + PROP_SIZE_OFFSET);
    const std::uint8_t* value = record + offset + PROP_HEADER_SIZE;
    bool hit = false;
    if (size >= 1) {
        std::size_t count = value[0];
        if (count * entry + 1 > size)
            count = (size - 1) / entry;
        for (std::size_t i = 0; i < count; ++i) {
            const std::uint8_t* t = value + 1 + i * entry;
            if (read_u16le(t + TPL_PREP_OFFSET) == prep) {
                std::memset(out, 0, TEMPLATE2_ENTRY_SIZE);
                std::memcpy(out, t, entry);
                hit = true;
                break;
            }
        }
    }
    mcm_unlock(voc->cache, *definer);
    return hit;
}

} // namespace

bool voc_find_template(VocabularyContext* voc, std::uint16_t verb, std::uint16_t prep, std::uint8_t* out,
                       bool* new_style)
{
    std::uint16_t object = verb;
    bool inherited_only = false;
    for (int depth = 0; depth < MAX_ANCESTRY_DEPTH; ++depth) {
        std::uint16_t definer = OBJ_NONE;
        bool found = false;
        if (template_in(voc, object, PROP_TEMPLATE2, inherited_only, prep, out, &definer, &found)) {
            *new_style = true;
            return true;
        }
        if (!found) {
            if (template_in(voc, object, PROP_TEMPLATE, inherited_only, prep, out, &definer, &found)) {
                *new_style = false;
                return true;
            }
            if (!found)
                return false;
        }
        // The definition found holds no match: go on above the object that gave it.
        object = definer;
        inherited_only = true;
    }
    return false;
}

// ---------------------------------------------------------------------------
// Undo client
// ---------------------------------------------------------------------------

std::size_t voc_undo_size(void*, const std::uint8_t* record)
{
    switch (record[0]) {
    case VOC_UNDO_SCHEDULE: return UNDO_SCHEDULE_SIZE;
    case VOC_UNDO_CREATED:
    case VOC_UNDO_SET_ME: return UNDO_OBJECT_SIZE;
    case VOC_UNDO_DELETED: return UNDO_DELETED_FIXED + read_u16le(record + 3) + read_u16le(record + 5);
    case VOC_UNDO_ADDWORD:
    case VOC_UNDO_DELWORD: return UNDO_WORD_FIXED + read_u16le(record + UNDO_WORD_FIXED);
    default: return 1;
    }
}

void voc_undo_apply(void* context, std::uint8_t* record)
{
    auto* voc = static_cast<VocabularyContext*>(context);
    switch (record[0]) {
    case VOC_UNDO_SCHEDULE: {
        std::uint32_t reference = read_u32le(record + 1);
        std::size_t table = reference >> 16;
        std::size_t slot = reference & 0xFFFF;
        if (table < SCHED_TABLE_COUNT && slot < voc->schedule_slots[table])
            std::memcpy(&voc->schedules[table][slot], record + 5, SCHEDULE_IMAGE);
        break;
    }
    case VOC_UNDO_CREATED:
        discard_created(voc, read_u16le(record + 1));
        break;
    case VOC_UNDO_DELETED: {
        std::uint16_t object = read_u16le(record + 1);
        std::uint16_t size = read_u16le(record + 3);
        std::uint16_t words = read_u16le(record + 5);
        const std::uint8_t* image = record + UNDO_DELETED_FIXED;
        McmObject number = object;
        std::uint8_t* data = mcm_alloc(voc->cache, size, object, &number);
        std::memcpy(data, image, size);
        mcm_unlock(voc->cache, object);
        objects_changed();
        std::uint16_t superclass = OBJ_NONE;
        if (size >= OBJ_HEADER_SIZE + 2 && read_u16le(image + OBJ_SUPERCLASS_COUNT_OFFSET) > 0)
            superclass = read_u16le(image + OBJ_HEADER_SIZE);
        vociadd(voc, object, OBJ_NONE, superclass == OBJ_NONE ? 0 : 1, &superclass,
                INHFLAG_CREATED | INHFLAG_HAS_VOCABULARY);
        const std::uint8_t* p = image + size;
        const std::uint8_t* end = p + words;
        while (p + UNDO_WORD_ENTRY_FIXED <= end) {
            std::size_t l1 = read_u16le(p + 2), l2 = read_u16le(p + 4);
            const std::uint8_t* text = p + UNDO_WORD_ENTRY_FIXED;
            if (text + l1 + l2 > end)
                break;
            vocadd2(voc, p[0], object, p[1], text, l1, text + l1, l2);
            p = text + l1 + l2;
        }
        break;
    }
    case VOC_UNDO_ADDWORD:
        voc_delete_words(voc, read_u16le(record + 3), record + UNDO_WORD_FIXED, record[2], true, false, false);
        break;
    case VOC_UNDO_DELWORD:
        voc_add_string(voc, record[2], read_u16le(record + 3), record[1], record + UNDO_WORD_FIXED);
        break;
    case VOC_UNDO_SET_ME:
        voc->player_actor = read_u16le(record + 1);
        break;
    default:
        break;
    }
}

// ---------------------------------------------------------------------------
// Lists for the interpreter stack
// ---------------------------------------------------------------------------

namespace {

std::uint8_t* reserve_list(VocabularyContext* voc, std::size_t size)
{
    if (size > 0xFFFF)
        err_signal(voc->errors, ERR_FACILITY_TADS, ERR_HEAP_OVERFLOW);
    std::uint8_t* list = heap_reserve(voc->run, size);
    write_u16le(list, static_cast<std::uint16_t>(size));
    return list;
}

void push_list(VocabularyContext* voc, std::uint8_t* list)
{
    StackEntry e;
    e.type = TYPE_LIST;
    e.bytes = list;
    push_raw(voc->run, e);
}

std::uint8_t* put_string(std::uint8_t* p, const char* text, std::size_t length)
{
    *p++ = TYPE_STRING;
    write_u16le(p, static_cast<std::uint16_t>(length + LENGTH_PREFIX_SIZE));
    std::memcpy(p + LENGTH_PREFIX_SIZE, text, length);
    return p + LENGTH_PREFIX_SIZE + length;
}

} // namespace

void voc_push_numbers(VocabularyContext* voc, const std::int32_t* values, std::size_t count)
{
    std::uint8_t* list = reserve_list(voc, LENGTH_PREFIX_SIZE + count * (1 + NUMBER_PAYLOAD_SIZE));
    std::uint8_t* p = list + LENGTH_PREFIX_SIZE;
    for (std::size_t i = 0; i < count; ++i, p += 1 + NUMBER_PAYLOAD_SIZE) {
        p[0] = TYPE_NUMBER;
        write_i32le(p + 1, values[i]);
    }
    push_list(voc, list);
}

void voc_push_objects(VocabularyContext* voc, const std::uint16_t* objects, std::size_t count)
{
    std::size_t size = LENGTH_PREFIX_SIZE;
    for (std::size_t i = 0; i < count; ++i)
        size += objects[i] == OBJ_NONE ? 1 : 1 + NUMBER16_PAYLOAD_SIZE;
    std::uint8_t* list = reserve_list(voc, size);
    std::uint8_t* p = list + LENGTH_PREFIX_SIZE;
    for (std::size_t i = 0; i < count; ++i) {
        if (objects[i] == OBJ_NONE) {
            *p++ = TYPE_NIL;
        } else {
            p[0] = TYPE_OBJECT;
            write_u16le(p + 1, objects[i]);
            p += 1 + NUMBER16_PAYLOAD_SIZE;
        }
    }
    push_list(voc, list);
}

void voc_push_strings(VocabularyContext* voc, const char* const* texts, const std::size_t* lengths,
                      std::size_t count)
{
    std::size_t size = LENGTH_PREFIX_SIZE;
    for (std::size_t i = 0; i < count; ++i)
        size += 1 + LENGTH_PREFIX_SIZE + lengths[i];
    std::uint8_t* list = reserve_list(voc, size);
    std::uint8_t* p = list + LENGTH_PREFIX_SIZE;
    for (std::size_t i = 0; i < count; ++i)
        p = put_string(p, texts[i], lengths[i]);
    push_list(voc, list);
}

void voc_push_word_run(VocabularyContext* voc, const char* first, const char* end)
{
    std::size_t size = LENGTH_PREFIX_SIZE;
    for (const char* w = first; w < end; w += std::strlen(w) + 1)
        size += 1 + LENGTH_PREFIX_SIZE + std::strlen(w);
    std::uint8_t* list = reserve_list(voc, size);
    std::uint8_t* p = list + LENGTH_PREFIX_SIZE;
    for (const char* w = first; w < end; w += std::strlen(w) + 1)
        p = put_string(p, w, std::strlen(w));
    push_list(voc, list);
}
