// Saved games (see savegame.h for what they hold and who uses them).
//
// File layout, all numbers little-endian:
//   [game-name prefix]  16-byte signature "TADS2 save/g\n\r" 1A 00, u16 n, n bytes of name
//   header              14-byte signature "TADS2 save\n\r" 1A 00, 7-byte version, 26-byte timestamp
//   object records      7-byte header and data, ascending object numbers:
//                         created in play:  1, u16 object, u16 size S, u16 0;  first S bytes of the record
//                         from the file:    0, u16 object, u16 property count P, u16 D;
//                                           D bytes from the static end (records added in play and,
//                                           when indexed, the index)
//                         end:              0, u16 FFFF, 4 zero bytes
//   schedule tables     daemons, fuses, notifiers; 13 bytes per used slot: u16 slot, u16 target,
//                       type byte, 4 payload bytes, u16 property, u16 turns; end: slot FFFF
//   vocabulary changes  8-byte header: part, flags, u16 L1, u16 L2, u16 object; L1 + L2 bytes;
//                       end: object FFFF
//   player's actor      u16 (version v2.2.1 only)
//
// Saving builds the whole file in memory first and hands it to the host's
// replacement file, so a failure never leaves a half-written save where a
// good one was. Restoring reads and checks the whole file before the game is
// touched: every count and length is measured against the bytes present and
// against the object it changes, so a damaged file is refused with the game
// as it was.
#include "savegame.h"

#include <cstdint>
#include <cstring>
#include <new>
#include <string>
#include <vector>

#include "errors.h"
#include "host_channel.h"
#include "memcache.h"
#include "objects.h"
#include "run_context.h"
#include "tads_encodings.h"
#include "undo.h"
#include "vocabulary.h"

namespace {

constexpr std::size_t NAME_PREFIX_FIXED = SAVE_NAME_SIGNATURE_SIZE + 2;
constexpr std::size_t HEADER_FIXED = SAVE_SIGNATURE_SIZE + SAVE_VERSION_SIZE;
constexpr std::size_t OBJECT_RECORD_HEADER = 7;
constexpr std::uint8_t OBJECT_KIND_FROM_FILE = 0;
constexpr std::uint8_t OBJECT_KIND_CREATED = 1;
constexpr std::size_t SCHEDULE_RECORD_SIZE = 13;
constexpr std::uint16_t SCHEDULE_END = 0xFFFF;
constexpr std::size_t WORD_RECORD_HEADER = 8;
constexpr std::size_t WORD_MAX = 255;
// A saved game holds at most every object at its largest; anything bigger is
// not one of ours and is not read into memory.
constexpr std::size_t MAX_SAVE_SIZE = 256u * 1024u * 1024u;

// The order of the tables in the file.
constexpr ScheduleTable FILE_TABLE_ORDER[SCHED_TABLE_COUNT] = {SCHED_DAEMONS, SCHED_FUSES, SCHED_NOTIFIERS};

inline std::uint16_t field(const std::uint8_t* record, std::size_t offset)
{
    return read_u16le(record + offset);
}

// The cache header flags of an object, 0 when the number names none.
std::uint16_t cache_flags(const CacheContext* cache, std::uint16_t object)
{
    unsigned page = object / MCM_PAGE_ENTRIES;
    if (page >= cache->max_pages || !cache->mapping_pages[page])
        return 0;
    McmHeaderNo n = cache->mapping_pages[page][object % MCM_PAGE_ENTRIES];
    if (n == MCM_NONE)
        return 0;
    std::uint16_t flags = mcm_header(cache->global, n)->flags;
    return (flags & MCM_FLAG_FREE) ? 0 : flags;
}

// Types a schedule slot can hold as its argument: the schedule built-ins
// refuse strings and lists.
bool schedule_argument_type(std::uint8_t type)
{
    switch (type) {
    case TYPE_NUMBER:
    case TYPE_OBJECT:
    case TYPE_NIL:
    case TYPE_TRUE:
    case TYPE_FUNCTION:
    case TYPE_PROPERTY:
        return true;
    default:
        return false;
    }
}

bool has_u16_payload(std::uint8_t type)
{
    return type == TYPE_OBJECT || type == TYPE_FUNCTION || type == TYPE_PROPERTY;
}

// ---------------------------------------------------------------------------
// Saving
// ---------------------------------------------------------------------------

struct Writer {
    std::vector<std::uint8_t> bytes;
    void u8(std::uint8_t v) { bytes.push_back(v); }
    void u16(std::uint16_t v)
    {
        bytes.push_back(static_cast<std::uint8_t>(v));
        bytes.push_back(static_cast<std::uint8_t>(v >> 8));
    }
    void u32(std::uint32_t v)
    {
        u16(static_cast<std::uint16_t>(v));
        u16(static_cast<std::uint16_t>(v >> 16));
    }
    void block(const void* data, std::size_t n)
    {
        const auto* p = static_cast<const std::uint8_t*>(data);
        bytes.insert(bytes.end(), p, p + n);
    }
};

// One object's record; false when its record in memory is not sound.
bool write_object(VocabularyContext* voc, Writer& w, std::uint16_t object, bool created)
{
    CacheContext* cache = voc->cache;
    const std::uint8_t* rec = mcm_lock(cache, object);
    std::size_t block = mcm_object_size(cache, object);
    bool sound = block >= OBJ_HEADER_SIZE;
    if (sound && created) {
        std::size_t size = field(rec, OBJ_FREE_OFFSET);
        sound = size >= OBJ_HEADER_SIZE && size <= block;
        if (sound) {
            w.u8(OBJECT_KIND_CREATED);
            w.u16(object);
            w.u16(static_cast<std::uint16_t>(size));
            w.u16(0);
            w.block(rec, size);
        }
    } else if (sound) {
        std::size_t static_end = field(rec, OBJ_STATIC_FREE_OFFSET);
        std::size_t free = field(rec, OBJ_FREE_OFFSET);
        std::size_t count = field(rec, OBJ_PROPERTY_COUNT_OFFSET);
        std::size_t end = free;
        if (field(rec, OBJ_FLAGS_OFFSET) & OBJ_FLAG_INDEXED)
            end += PROP_INDEX_ENTRY_SIZE * count;
        sound = static_end <= free && end <= block;
        if (sound && end > static_end) {
            w.u8(OBJECT_KIND_FROM_FILE);
            w.u16(object);
            w.u16(static_cast<std::uint16_t>(count));
            w.u16(static_cast<std::uint16_t>(end - static_end));
            w.block(rec + static_end, end - static_end);
        }
    }
    mcm_unlock(cache, object);
    return sound;
}

struct WordWriter {
    Writer* w;
};

void write_word(void* data, WordEntry* word, WordDefinition* d)
{
    if (!(d->flags & (VOCFLAG_ADDED | VOCFLAG_DELETED)))
        return;
    Writer& w = *static_cast<WordWriter*>(data)->w;
    w.u8(d->part);
    w.u8(d->flags);
    w.u16(word->length1);
    w.u16(word->length2);
    w.u16(d->object);
    w.block(word_text(word), static_cast<std::size_t>(word->length1) + word->length2);
}

// The whole file; false when an object could not be written.
bool build_save(VocabularyContext* voc, const char* game_name, Writer& w)
{
    if (game_name) {
        std::size_t n = std::strlen(game_name);
        if (n > 0xFFFF)
            return false;
        w.block(SAVE_NAME_SIGNATURE, SAVE_NAME_SIGNATURE_SIZE);
        w.u16(static_cast<std::uint16_t>(n));
        w.block(game_name, n);
    }
    w.block(SAVE_SIGNATURE, SAVE_SIGNATURE_SIZE);
    w.block(SAVE_VERSION_CURRENT, SAVE_VERSION_SIZE);
    w.block(voc->timestamp, GAME_TIMESTAMP_SIZE);

    for (std::uint16_t object = voc_next_inheritance(voc, 0); object != OBJ_NONE;
         object = voc_next_inheritance(voc, object + 1u)) {
        // Objects never brought into memory are as the game file has them.
        if (!(cache_flags(voc->cache, object) & (MCM_FLAG_DIRTY | MCM_FLAG_MUST_WRITE)))
            continue;
        bool created = (voc_inheritance(voc, object)->flags & INHFLAG_CREATED) != 0;
        if (!write_object(voc, w, object, created))
            return false;
    }
    w.u8(OBJECT_KIND_FROM_FILE);
    w.u16(OBJ_NONE);
    w.u32(0);

    for (ScheduleTable table : FILE_TABLE_ORDER) {
        const ScheduleSlot* slots = voc->schedules[table];
        for (std::uint16_t i = 0; i < voc->schedule_slots[table]; ++i) {
            const ScheduleSlot& s = slots[i];
            if (s.target == OBJ_NONE)
                continue;
            w.u16(i);
            w.u16(s.target);
            w.u8(s.argument_type);
            if (s.argument_type == TYPE_NUMBER)
                w.u32(s.argument);
            else if (has_u16_payload(s.argument_type))
                w.u32(s.argument & 0xFFFF);
            else
                w.u32(0);
            w.u16(s.property);
            w.u16(static_cast<std::uint16_t>(s.turns));
        }
        w.u16(SCHEDULE_END);
        w.block("\0\0\0\0\0\0\0\0\0\0\0", SCHEDULE_RECORD_SIZE - 2);
    }

    WordWriter words{&w};
    voc_iterate(voc, OBJ_NONE, write_word, &words);
    w.u16(0);
    w.u16(0);
    w.u16(0);
    w.u16(OBJ_NONE);

    w.u16(voc->player_actor);
    return true;
}

// ---------------------------------------------------------------------------
// Restoring: reading and checking
// ---------------------------------------------------------------------------

struct Reader {
    const std::uint8_t* p;
    const std::uint8_t* end;
    bool take(std::size_t n, const std::uint8_t** out)
    {
        if (static_cast<std::size_t>(end - p) < n)
            return false;
        *out = p;
        p += n;
        return true;
    }
};

struct ObjectChange {
    std::uint8_t kind;
    std::uint16_t object;
    std::uint16_t count;  // kind 0: property count
    std::uint16_t size;   // kind 1: S; kind 0: D
    const std::uint8_t* data;
};

struct WordChange {
    std::uint8_t part;
    std::uint8_t flags;
    std::uint16_t object;
    const std::uint8_t* text;
    std::uint16_t length1;
    std::uint16_t length2;
};

struct SlotChange {
    ScheduleTable table;
    std::uint16_t slot;
    ScheduleSlot value;
};

struct RestorePlan {
    std::vector<ObjectChange> objects;
    std::vector<SlotChange> slots;
    std::vector<WordChange> words;
    bool has_player = false;
    std::uint16_t player = OBJ_NONE;
};

// What a restore may name: objects that survive the revert (from the game
// file) and objects the file creates.
struct ObjectCensus {
    std::vector<std::uint8_t> state;  // per number: 0 unknown, 1 from the game file, 2 created by the file
    explicit ObjectCensus() : state(OBJ_NUMBER_LIMIT, 0) {}
};

bool is_game_object(VocabularyContext* voc, std::uint16_t object)
{
    if (object >= OBJ_NUMBER_LIMIT)
        return false;
    const InheritanceRecord* r = voc_inheritance(voc, object);
    return r && !(r->flags & INHFLAG_CREATED) && mcm_object_exists(voc->cache, object);
}

// Whether `object` names an object once the file is applied.
bool will_exist(VocabularyContext* voc, const ObjectCensus& census, std::uint16_t object)
{
    return object < OBJ_NUMBER_LIMIT && (census.state[object] == 2 || is_game_object(voc, object));
}

// Functions are the game file's objects without an inheritance record: the
// only thing a daemon or a fuse can call.
bool is_function(VocabularyContext* voc, const ObjectCensus& census, std::uint16_t object)
{
    return object < OBJ_NUMBER_LIMIT && census.state[object] != 2 && !voc_inheritance(voc, object) &&
           mcm_object_exists(voc->cache, object);
}

// The player's actor must be an object that exists and is no class: every
// turn starts from it, so a save naming anything else leaves a game in which
// no command (save and quit included) can run.
bool can_be_player(VocabularyContext* voc, const ObjectCensus& census, const RestorePlan& plan, std::uint16_t object)
{
    if (!will_exist(voc, census, object))
        return false;
    if (census.state[object] == 2) {
        for (const ObjectChange& c : plan.objects)
            if (c.object == object)
                return !(field(c.data, OBJ_FLAGS_OFFSET) & OBJ_FLAG_CLASS);
        return false;
    }
    return !(voc_inheritance(voc, object)->flags & INHFLAG_CLASS);
}

// A kind-0 record measured against the object it changes: the record the
// object will have after the revert and the copy must be well formed.
bool check_added_properties(VocabularyContext* voc, const ObjectChange& c)
{
    CacheContext* cache = voc->cache;
    std::size_t block = mcm_object_size(cache, c.object);
    std::vector<std::uint8_t> image;
    // Taken before the lock: nothing below may fail while the object is held.
    image.reserve(block + c.size);
    const std::uint8_t* rec = mcm_lock(cache, c.object);
    block = mcm_object_size(cache, c.object);
    bool ok = block >= OBJ_HEADER_SIZE;
    std::size_t static_end = ok ? field(rec, OBJ_STATIC_FREE_OFFSET) : 0;
    bool indexed = ok && (field(rec, OBJ_FLAGS_OFFSET) & OBJ_FLAG_INDEXED);
    std::size_t index_bytes = indexed ? PROP_INDEX_ENTRY_SIZE * c.count : 0;
    ok = ok && static_end >= OBJ_HEADER_SIZE && static_end + c.size <= image.capacity() &&
         static_end <= block &&
         static_end + c.size <= MCM_MAX_OBJECT_SIZE && c.size >= index_bytes;
    if (ok) {
        image.assign(rec, rec + static_end);
        image.insert(image.end(), c.data, c.data + c.size);
    }
    mcm_unlock(cache, c.object);
    if (!ok)
        return false;
    std::uint8_t* r = image.data();
    write_u16le(r + OBJ_PROPERTY_COUNT_OFFSET, c.count);
    write_u16le(r + OBJ_FREE_OFFSET, static_cast<std::uint16_t>(static_end + c.size - index_bytes));
    // The index is rebuilt after the copy, so only its room is measured.
    write_u16le(r + OBJ_FLAGS_OFFSET, static_cast<std::uint16_t>(field(r, OBJ_FLAGS_OFFSET) & ~OBJ_FLAG_INDEXED));
    return object_record_valid(r, static_end + c.size - index_bytes);
}

bool read_objects(VocabularyContext* voc, Reader& in, RestorePlan& plan, ObjectCensus& census)
{
    std::vector<std::uint8_t> seen(OBJ_NUMBER_LIMIT, 0);
    for (;;) {
        const std::uint8_t* h;
        if (!in.take(OBJECT_RECORD_HEADER, &h))
            return false;
        ObjectChange c{h[0], read_u16le(h + 1), 0, 0, nullptr};
        if (c.kind != OBJECT_KIND_CREATED && c.object == OBJ_NONE)
            break;
        if (c.object >= OBJ_NUMBER_LIMIT || seen[c.object])
            return false;
        seen[c.object] = 1;
        if (c.kind == OBJECT_KIND_CREATED) {
            c.size = read_u16le(h + 3);
            // The number must be free once the revert has discarded what play created.
            if (mcm_object_exists(voc->cache, c.object)) {
                const InheritanceRecord* r = voc_inheritance(voc, c.object);
                if (!r || !(r->flags & INHFLAG_CREATED))
                    return false;
            }
            if (c.size < OBJ_HEADER_SIZE || c.size > MCM_MAX_OBJECT_SIZE || !in.take(c.size, &c.data) ||
                !object_record_valid(c.data, c.size))
                return false;
            census.state[c.object] = 2;
        } else {
            c.count = read_u16le(h + 3);
            c.size = read_u16le(h + 5);
            if (!is_game_object(voc, c.object) || !in.take(c.size, &c.data) || !check_added_properties(voc, c))
                return false;
        }
        plan.objects.push_back(c);
    }
    // A created object's superclass must exist after the restore.
    for (const ObjectChange& c : plan.objects)
        if (c.kind == OBJECT_KIND_CREATED && field(c.data, OBJ_SUPERCLASS_COUNT_OFFSET) > 0 &&
            !will_exist(voc, census, field(c.data, OBJ_HEADER_SIZE)))
            return false;
    return true;
}

// Daemons and fuses call a function, notifiers send a message to an object;
// a slot aimed at anything else would fail on every turn.
bool read_schedules(VocabularyContext* voc, Reader& in, RestorePlan& plan, const ObjectCensus& census)
{
    for (ScheduleTable table : FILE_TABLE_ORDER) {
        for (;;) {
            const std::uint8_t* r;
            if (!in.take(SCHEDULE_RECORD_SIZE, &r))
                return false;
            std::uint16_t slot = read_u16le(r);
            if (slot == SCHEDULE_END)
                break;
            std::uint8_t type = r[4];
            if (slot >= voc->schedule_slots[table] || !schedule_argument_type(type))
                return false;
            SlotChange c{table, slot, ScheduleSlot{}};
            c.value.target = read_u16le(r + 2);
            c.value.argument_type = type;
            if (type == TYPE_NUMBER)
                c.value.argument = read_u32le(r + 5);
            else if (has_u16_payload(type))
                c.value.argument = read_u16le(r + 5);
            c.value.property = read_u16le(r + 9);
            c.value.turns = read_u16le(r + 11);
            bool aimed = table == SCHED_NOTIFIERS ? will_exist(voc, census, c.value.target)
                                                  : is_function(voc, census, c.value.target);
            if (!aimed)
                return false;
            plan.slots.push_back(c);
        }
    }
    return true;
}

bool read_words(VocabularyContext* voc, Reader& in, RestorePlan& plan, const ObjectCensus& census)
{
    for (;;) {
        const std::uint8_t* h;
        if (!in.take(WORD_RECORD_HEADER, &h))
            return false;
        WordChange c{h[0], h[1], read_u16le(h + 6), nullptr, read_u16le(h + 2), read_u16le(h + 4)};
        if (c.object == OBJ_NONE)
            break;
        if (c.part < PROP_FIRST_PART_OF_SPEECH || c.part > PROP_LAST_PART_OF_SPEECH || c.length1 > WORD_MAX ||
            c.length2 > WORD_MAX || !will_exist(voc, census, c.object) ||
            !in.take(static_cast<std::size_t>(c.length1) + c.length2, &c.text))
            return false;
        plan.words.push_back(c);
    }
    return true;
}

bool read_plan(VocabularyContext* voc, Reader& in, bool with_player, RestorePlan& plan)
{
    ObjectCensus census;
    if (!read_objects(voc, in, plan, census) || !read_schedules(voc, in, plan, census) ||
        !read_words(voc, in, plan, census))
        return false;
    if (with_player) {
        const std::uint8_t* p;
        if (!in.take(2, &p))
            return false;
        plan.has_player = true;
        plan.player = read_u16le(p);
        if (!can_be_player(voc, census, plan, plan.player))
            return false;
    }
    return true;
}

// ---------------------------------------------------------------------------
// Restoring: applying
// ---------------------------------------------------------------------------

void apply_created(VocabularyContext* voc, const ObjectChange& c)
{
    McmObject number = c.object;
    std::uint8_t* rec = mcm_alloc(voc->cache, c.size, c.object, &number);
    std::memcpy(rec, c.data, c.size);
    mcm_touch(voc->cache, c.object);
    mcm_unlock(voc->cache, c.object);
    std::uint16_t superclass = OBJ_NONE;
    std::size_t count = 0;
    if (field(c.data, OBJ_SUPERCLASS_COUNT_OFFSET) > 0) {
        superclass = field(c.data, OBJ_HEADER_SIZE);
        count = 1;
    }
    vociadd(voc, c.object, OBJ_NONE, count, &superclass, INHFLAG_CREATED | INHFLAG_HAS_VOCABULARY);
}

void apply_added_properties(VocabularyContext* voc, const ObjectChange& c)
{
    CacheContext* cache = voc->cache;
    std::uint8_t* rec = mcm_lock(cache, c.object);
    ErrorContext* ec = voc->errors;
    bool indexed = false;
    err_try(
        ec,
        [&] {
            std::size_t static_end = field(rec, OBJ_STATIC_FREE_OFFSET);
            if (mcm_object_size(cache, c.object) < static_end + c.size)
                rec = mcm_realloc(cache, c.object, static_end + c.size);
            std::memcpy(rec + static_end, c.data, c.size);
            indexed = (field(rec, OBJ_FLAGS_OFFSET) & OBJ_FLAG_INDEXED) != 0;
            std::size_t index_bytes = indexed ? PROP_INDEX_ENTRY_SIZE * c.count : 0;
            write_u16le(rec + OBJ_PROPERTY_COUNT_OFFSET, c.count);
            write_u16le(rec + OBJ_FREE_OFFSET, static_cast<std::uint16_t>(static_end + c.size - index_bytes));
            mcm_touch(cache, c.object);
        },
        [&](ErrorFrame& frame) {
            mcm_unlock(cache, c.object);
            err_rethrow(ec, &frame);
        });
    mcm_unlock(cache, c.object);
    mark_superseded_statics(cache, c.object);
    if (indexed)
        build_index(cache, c.object);
}

void apply_word(VocabularyContext* voc, const WordChange& c)
{
    const std::uint8_t* word1 = c.text;
    const std::uint8_t* word2 = c.text + c.length1;
    if (!(c.flags & VOCFLAG_DELETED)) {
        vocadd2(voc, c.part, c.object, c.flags, word1, c.length1, word2, c.length2);
        return;
    }
    // Deleting takes the words as one string, a pair joined by one blank.
    std::uint8_t string[LENGTH_PREFIX_SIZE + WORD_MAX + 1 + WORD_MAX];
    std::size_t n = LENGTH_PREFIX_SIZE;
    std::memcpy(string + n, word1, c.length1);
    n += c.length1;
    if (c.length2) {
        string[n++] = ' ';
        std::memcpy(string + n, word2, c.length2);
        n += c.length2;
    }
    write_u16le(string, static_cast<std::uint16_t>(n));
    voc_delete_words(voc, c.object, string, c.part, false, false, false);
}

void apply_plan(VocabularyContext* voc, const RestorePlan& plan)
{
    voc_revert(voc);
    // The log describes the state that has just been replaced.
    if (voc->undo)
        undo_discard_all(voc->undo);
    for (const ObjectChange& c : plan.objects) {
        if (c.kind == OBJECT_KIND_CREATED)
            apply_created(voc, c);
        else
            apply_added_properties(voc, c);
    }
    objects_changed();
    for (std::size_t t = 0; t < SCHED_TABLE_COUNT; ++t)
        for (std::uint16_t i = 0; i < voc->schedule_slots[t]; ++i) {
            voc->schedules[t][i] = ScheduleSlot{};
            voc->schedules[t][i].target = OBJ_NONE;
        }
    for (const SlotChange& c : plan.slots)
        voc->schedules[c.table][c.slot] = c.value;
    for (const WordChange& c : plan.words)
        apply_word(voc, c);
    if (plan.has_player)
        voc->player_actor = plan.player;
}

// Reads n bytes; false on a short read.
bool read_exact(std::FILE* file, void* out, std::size_t n)
{
    return std::fread(out, 1, n, file) == n;
}

// Everything from the current position to the end of the file.
bool read_rest(std::FILE* file, std::vector<std::uint8_t>& out)
{
    std::uint8_t chunk[8192];
    for (;;) {
        std::size_t n = std::fread(chunk, 1, sizeof chunk, file);
        if (out.size() + n > MAX_SAVE_SIZE)
            return false;
        out.insert(out.end(), chunk, chunk + n);
        if (n < sizeof chunk)
            return !std::ferror(file);
    }
}

struct FileCloser {
    std::FILE* file;
    ~FileCloser()
    {
        if (file)
            std::fclose(file);
    }
};

} // namespace

int save_game(VocabularyContext* voc, const char* file_name, const char* game_name)
{
    Writer w;
    bool built = false;
    try {
        err_try(
            voc->errors, [&] { built = build_save(voc, game_name, w); },
            [&](ErrorFrame&) {
                // An object that could not be brought in (no memory, a broken
                // game file): the save fails and play goes on.
                built = false;
            });
    } catch (const std::bad_alloc&) {
        built = false;
    }
    if (!built)
        return SAVE_FAILED;

    HostReplacement file;
    if (!host_open_replacement(file_name, &file))
        return SAVE_FAILED;
    bool written = std::fwrite(w.bytes.data(), 1, w.bytes.size(), file.file) == w.bytes.size();
    if (host_close_replacement(&file, written) != 0)
        return SAVE_FAILED;
    // The front end counts a game as saved only now, not when a name was chosen.
    host_game_saved();
    return SAVE_OK;
}

const char* restore_failure_reason(int result)
{
    switch (result) {
    case RESTORE_CANNOT_OPEN:
        return "the file does not exist or cannot be read";
    case RESTORE_NOT_SAVED_GAME:
        return "it is not a saved game";
    case RESTORE_BAD_VERSION:
        return "it was saved by an incompatible version of the run-time";
    case RESTORE_OTHER_GAME:
        return "it was saved by another game or another version of this game";
    default:
        return "the saved game is damaged";
    }
}

int restore_game(VocabularyContext* voc, const char* file_name)
{
    FileCloser file{host_open_file(file_name, "rb", HOST_SHARE_READ)};
    if (!file.file)
        return RESTORE_CANNOT_OPEN;

    std::uint8_t prefix[NAME_PREFIX_FIXED];
    long header_at = 0;
    if (read_exact(file.file, prefix, sizeof prefix) &&
        std::memcmp(prefix, SAVE_NAME_SIGNATURE, SAVE_NAME_SIGNATURE_SIZE) == 0)
        header_at = static_cast<long>(NAME_PREFIX_FIXED + read_u16le(prefix + SAVE_NAME_SIGNATURE_SIZE));
    std::clearerr(file.file);
    if (std::fseek(file.file, header_at, SEEK_SET) != 0)
        return RESTORE_NOT_SAVED_GAME;

    std::uint8_t header[HEADER_FIXED];
    if (!read_exact(file.file, header, sizeof header) ||
        std::memcmp(header, SAVE_SIGNATURE, SAVE_SIGNATURE_SIZE) != 0)
        return RESTORE_NOT_SAVED_GAME;
    const std::uint8_t* version = header + SAVE_SIGNATURE_SIZE;
    bool current = std::memcmp(version, SAVE_VERSION_CURRENT, SAVE_VERSION_SIZE) == 0;
    if (!current && std::memcmp(version, SAVE_VERSION_OLD, SAVE_VERSION_SIZE) != 0)
        return RESTORE_BAD_VERSION;
    std::uint8_t timestamp[GAME_TIMESTAMP_SIZE];
    if (!read_exact(file.file, timestamp, sizeof timestamp) ||
        std::memcmp(timestamp, voc->timestamp, GAME_TIMESTAMP_SIZE) != 0)
        return RESTORE_OTHER_GAME;

    McmReserveOpen reserve(voc->cache->global);
    int result = RESTORE_CORRUPT;
    try {
        std::vector<std::uint8_t> body;
        if (!read_rest(file.file, body))
            return RESTORE_CORRUPT;
        std::fclose(file.file);
        file.file = nullptr;

        RestorePlan plan;
        Reader in{body.data(), body.data() + body.size()};
        bool readable = false;
        // Checking locks objects, which may have to load them: a failure
        // there is the run-time's, and the game is still untouched.
        err_try(
            voc->errors, [&] { readable = read_plan(voc, in, current, plan); },
            [&](ErrorFrame&) { readable = false; });
        if (!readable)
            return RESTORE_CORRUPT;
        err_try(
            voc->errors,
            [&] {
                apply_plan(voc, plan);
                result = RESTORE_OK;
            },
            [&](ErrorFrame&) {
                // No memory left for an object: what was applied stays, the
                // rest of the file is not.
                objects_changed();
                result = RESTORE_CORRUPT;
            });
    } catch (const std::bad_alloc&) {
        result = RESTORE_CORRUPT;
    }
    return result;
}

int saved_game_name(const char* file_name, char* buffer, std::size_t size)
{
    FileCloser file{host_open_file(file_name, "rb", HOST_SHARE_READ)};
    if (!file.file || !buffer || size == 0)
        return 0;
    std::uint8_t prefix[NAME_PREFIX_FIXED];
    if (!read_exact(file.file, prefix, sizeof prefix) ||
        std::memcmp(prefix, SAVE_NAME_SIGNATURE, SAVE_NAME_SIGNATURE_SIZE) != 0)
        return 0;
    std::size_t n = read_u16le(prefix + SAVE_NAME_SIGNATURE_SIZE);
    if (n > size - 1)
        n = size - 1;
    n = std::fread(buffer, 1, n, file.file);
    buffer[n] = '\0';
    return 1;
}
