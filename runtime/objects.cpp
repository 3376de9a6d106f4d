// Objects and properties (see objects.h for the record layout).
//
// The lookups trust an object's header (free offset inside the block,
// superclasses before the first record): the loader and restore check records
// from files with object_record_valid. Every walk still stops at the free
// offset, so a bad record size cannot lead a read out of the object.
#include "objects.h"
#include "objects_remembered.h"

#include <array>
#include <cstring>
#include <new>

#include "errors.h"
#include "mem_alloc.h"
#include "undo.h"
#include "values.h"

// Counts changes to objects; a remembered lookup is good only while the count
// is the one it was made under. Per thread: each run has its own interpreter
// thread.
thread_local constinit std::uint32_t object_generation = 1;

namespace {

// Objects visited by one lookup before the class graph counts as broken (a
// cycle of superclasses in a damaged game file would otherwise never end).
constexpr int LOOKUP_BUDGET = 65536;
// Depth of superclass nesting beyond which the class graph counts as broken
// (real class trees are a few levels deep; this keeps the C stack bounded).
constexpr int MAX_CLASS_DEPTH = 256;
// Synonyms followed by one lookup before they count as a cycle.
constexpr int MAX_SYNONYM_HOPS = 256;
// Superclass lists up to this length are copied on the C stack.
constexpr std::size_t LOCAL_SUPERCLASSES = 64;

inline void changed()
{
    if (++object_generation == 0)
        object_generation = 1;  // 0 marks an empty entry
}

inline std::uint16_t field(const std::uint8_t* p, std::size_t offset)
{
    return read_u16le(p + offset);
}
inline void set_field(std::uint8_t* p, std::size_t offset, std::uint16_t value)
{
    write_u16le(p + offset, value);
}

inline std::size_t first_record(const std::uint8_t* rec)
{
    return OBJ_HEADER_SIZE + 2u * field(rec, OBJ_SUPERCLASS_COUNT_OFFSET);
}

// The index orders property numbers by their first stored byte (the low byte).
inline std::uint16_t index_key(std::uint16_t property)
{
    return static_cast<std::uint16_t>((property << 8) | (property >> 8));
}

bool is_v20_game(const CacheContext* mcm)
{
    return (mcm->flags & MCM_CLIENT_V20_GAME) != 0;
}

// Whether a record flagged `flags` holds the current value: deleted records
// count only in v2.0.x games.
inline bool is_current(std::uint8_t flags, bool deleted_counts)
{
    return !(flags & PROP_FLAG_SUPERSEDED) && (deleted_counts || !(flags & PROP_FLAG_DELETED));
}

// find_property on a locked record.
std::uint16_t find_in_record(const std::uint8_t* rec, std::uint16_t property, bool deleted_counts,
                             std::uint8_t* out_type)
{
    std::size_t free = field(rec, OBJ_FREE_OFFSET);
    std::size_t fallback = 0;
    if (field(rec, OBJ_FLAGS_OFFSET) & OBJ_FLAG_INDEXED) {
        const std::uint8_t* index = rec + free;
        std::size_t count = field(rec, OBJ_PROPERTY_COUNT_OFFSET);
        std::uint16_t key = index_key(property);
        std::size_t low = 0, high = count;
        while (low < high) {
            std::size_t mid = low + (high - low) / 2;
            if (index_key(field(index, mid * PROP_INDEX_ENTRY_SIZE)) < key)
                low = mid + 1;
            else
                high = mid;
        }
        for (; low < count && field(index, low * PROP_INDEX_ENTRY_SIZE) == property; ++low) {
            std::size_t offset = field(index, low * PROP_INDEX_ENTRY_SIZE + 2);
            if (offset < first_record(rec) || offset + PROP_HEADER_SIZE > free ||
                offset + PROP_HEADER_SIZE + field(rec, offset + PROP_SIZE_OFFSET) > free)
                continue;
            std::uint8_t flags = rec[offset + PROP_FLAGS_OFFSET];
            if (is_current(flags, deleted_counts)) {
                fallback = offset;
                break;
            }
            if (flags & PROP_FLAG_SUPERSEDED)
                fallback = offset;
        }
    } else {
        // The hot loop: one record header per step, the next offset depending
        // on this record's size.
        for (std::size_t offset = first_record(rec); offset + PROP_HEADER_SIZE <= free;) {
            const std::uint8_t* r = rec + offset;
            if (field(r, PROP_NUMBER_OFFSET) == property) {
                std::uint8_t flags = r[PROP_FLAGS_OFFSET];
                if (offset + PROP_HEADER_SIZE + field(r, PROP_SIZE_OFFSET) > free)
                    break;
                if (flags & PROP_FLAG_SUPERSEDED) {
                    fallback = offset;
                } else if (deleted_counts || !(flags & PROP_FLAG_DELETED)) {
                    fallback = offset;
                    break;
                }
            }
            offset += PROP_HEADER_SIZE + field(r, PROP_SIZE_OFFSET);
        }
    }
    if (fallback && out_type)
        *out_type = rec[fallback + PROP_TYPE_OFFSET];
    return static_cast<std::uint16_t>(fallback);
}

[[noreturn]] void broken_object(CacheContext* mcm)
{
    err_signal(mcm->global->ec, ERR_FACILITY_TADS, ERR_OBJECT_LOAD);
}

[[noreturn]] void broken_class_graph(CacheContext* mcm)
{
    err_signal(mcm->global->ec, ERR_FACILITY_TADS, ERR_CLASS_CYCLE);
}

// Locks an object and checks the header fields every walk relies on: the
// superclasses, records and index lie inside the block. A function's bytecode
// or a damaged record named as an object fails here instead of sending a walk
// past the block.
std::uint8_t* lock_record(CacheContext* mcm, std::uint16_t object)
{
    std::uint8_t* rec = mcm_lock(mcm, object);
    std::size_t size = mcm_object_size(mcm, object);
    std::size_t free = size >= OBJ_HEADER_SIZE ? field(rec, OBJ_FREE_OFFSET) : 0;
    bool sound = size >= OBJ_HEADER_SIZE && first_record(rec) <= free && free <= size &&
                 (!(field(rec, OBJ_FLAGS_OFFSET) & OBJ_FLAG_INDEXED) ||
                  PROP_INDEX_ENTRY_SIZE * field(rec, OBJ_PROPERTY_COUNT_OFFSET) <= size - free);
    if (!sound) {
        mcm_unlock(mcm, object);
        broken_object(mcm);
    }
    return rec;
}

// A copy of an object's superclass list, so that the object can be unlocked
// while its superclasses are searched (locking them may move it).
struct SuperclassList {
    std::uint8_t local[2 * LOCAL_SUPERCLASSES];
    std::uint8_t* items = local;
    std::size_t count = 0;
    ~SuperclassList()
    {
        if (items != local)
            mem_free(items);
    }
    std::uint16_t operator[](std::size_t i) const { return read_u16le(items + 2 * i); }
};

// Copies the superclass list of a locked record. Answers 0, or the error to
// signal (a list running past the properties' start, no memory left) once
// the caller has unlocked the object.
int copy_superclasses(const std::uint8_t* rec, SuperclassList* list)
{
    std::size_t count = field(rec, OBJ_SUPERCLASS_COUNT_OFFSET);
    if (OBJ_HEADER_SIZE + 2 * count > field(rec, OBJ_FREE_OFFSET))
        return ERR_OBJECT_LOAD;
    if (count > LOCAL_SUPERCLASSES) {
        // System memory: taking it moves nothing in the cache.
        list->items = static_cast<std::uint8_t*>(mem_try_alloc(2 * count, "superclass list"));
        if (!list->items) {
            list->items = list->local;
            return ERR_NO_MEMORY;
        }
    }
    std::memcpy(list->items, rec + OBJ_HEADER_SIZE, 2 * count);
    list->count = count;
    return 0;
}

// Superclasses of a locked object, which is unlocked in any case.
void take_superclasses(CacheContext* mcm, std::uint16_t object, const std::uint8_t* rec, SuperclassList* list)
{
    int error = copy_superclasses(rec, list);
    mcm_unlock(mcm, object);
    if (error)
        err_signal(mcm->global->ec, ERR_FACILITY_TADS, error);
}

bool object_inherits(CacheContext* mcm, std::uint16_t object, std::uint16_t ancestor, int* budget, int depth);

std::uint16_t lookup_in(CacheContext* mcm, std::uint16_t object, std::uint16_t property, bool inherited_only,
                        bool v20, std::uint16_t* out_definer, std::uint8_t* out_type, int* budget, int depth)
{
    const std::uint8_t* rec;
    std::size_t count;
    // Single inheritance, by far the common case, walks up the chain in a
    // loop; only an object with several superclasses needs the general search.
    for (;;) {
        if (--*budget < 0 || depth > MAX_CLASS_DEPTH)
            broken_class_graph(mcm);
        rec = lock_record(mcm, object);
        if (!inherited_only) {
            std::uint16_t offset = find_in_record(rec, property, v20, out_type);
            if (offset) {
                mcm_unlock(mcm, object);
                *out_definer = object;
                return offset;
            }
        }
        count = field(rec, OBJ_SUPERCLASS_COUNT_OFFSET);
        if (count != 1)
            break;
        if (OBJ_HEADER_SIZE + 2 > field(rec, OBJ_FREE_OFFSET)) {
            mcm_unlock(mcm, object);
            broken_object(mcm);
        }
        std::uint16_t next = field(rec, OBJ_HEADER_SIZE);
        mcm_unlock(mcm, object);
        object = next;
        inherited_only = false;
        ++depth;
    }
    if (count == 0) {
        mcm_unlock(mcm, object);
        return 0;
    }
    SuperclassList supers;
    take_superclasses(mcm, object, rec, &supers);

    // Among superclasses that define the property, a later one wins only
    // when its definer is more specific than the one found so far.
    std::uint16_t best = 0, best_definer = OBJ_NONE;
    std::uint8_t best_type = 0;
    for (std::size_t i = 0; i < supers.count; ++i) {
        std::uint16_t definer = OBJ_NONE;
        std::uint8_t type = 0;
        std::uint16_t offset = lookup_in(mcm, supers[i], property, false, v20, &definer, &type, budget, depth + 1);
        if (!offset)
            continue;
        if (!best || (definer != best_definer && object_inherits(mcm, definer, best_definer, budget, 0))) {
            best = offset;
            best_definer = definer;
            best_type = type;
        }
    }
    if (best) {
        *out_definer = best_definer;
        if (out_type)
            *out_type = best_type;
    }
    return best;
}

// Inheritance by object number, with a budget shared with the lookup.
bool object_inherits(CacheContext* mcm, std::uint16_t object, std::uint16_t ancestor, int* budget, int depth)
{
    if (--*budget < 0 || depth > MAX_CLASS_DEPTH)
        broken_class_graph(mcm);
    const std::uint8_t* rec = lock_record(mcm, object);
    SuperclassList supers;
    take_superclasses(mcm, object, rec, &supers);
    for (std::size_t i = 0; i < supers.count; ++i)
        if (supers[i] == ancestor)
            return true;
    for (std::size_t i = 0; i < supers.count; ++i)
        if (object_inherits(mcm, supers[i], ancestor, budget, depth + 1))
            return true;
    return false;
}

// Takes a record out of a locked object: an initial record stays in place,
// marked superseded; any other is cut out and the rest slides down.
void remove_record(std::uint8_t* rec, std::size_t offset)
{
    std::uint8_t* r = rec + offset;
    if (r[PROP_FLAGS_OFFSET] & PROP_FLAG_INITIAL) {
        r[PROP_FLAGS_OFFSET] |= PROP_FLAG_SUPERSEDED;
        return;
    }
    std::size_t free = field(rec, OBJ_FREE_OFFSET);
    std::size_t length = PROP_HEADER_SIZE + field(r, PROP_SIZE_OFFSET);
    std::memmove(r, r + length, free - offset - length);
    set_field(rec, OBJ_PROPERTY_COUNT_OFFSET, static_cast<std::uint16_t>(field(rec, OBJ_PROPERTY_COUNT_OFFSET) - 1));
    set_field(rec, OBJ_FREE_OFFSET, static_cast<std::uint16_t>(free - length));
}

// Grows a locked object so that `needed` bytes follow its free offset,
// adding `spare` bytes more; returns the (possibly moved) record.
std::uint8_t* make_room(CacheContext* mcm, std::uint16_t object, std::uint8_t* rec, std::size_t needed,
                        std::size_t grow_to_have, std::size_t spare)
{
    std::size_t block = mcm_object_size(mcm, object);
    std::size_t free = field(rec, OBJ_FREE_OFFSET);
    std::size_t available = block > free ? block - free : 0;
    if (available >= needed)
        return rec;
    std::size_t size = block + (grow_to_have - available) + spare;
    // The spare bytes are a courtesy: never let them alone push an object
    // past the largest block the cache can hold.
    if (size > MCM_CHUNK_FREE && free + grow_to_have <= MCM_CHUNK_FREE)
        size = MCM_CHUNK_FREE;
    return mcm_realloc(mcm, object, size);
}

// Rebuilds the index of a locked object; returns the (possibly moved) record.
std::uint8_t* index_record(CacheContext* mcm, std::uint16_t object, std::uint8_t* rec)
{
    std::size_t count = field(rec, OBJ_PROPERTY_COUNT_OFFSET);
    std::size_t entries_size = PROP_INDEX_ENTRY_SIZE * count;
    rec = make_room(mcm, object, rec, entries_size, entries_size + 2, 40);

    std::size_t free = field(rec, OBJ_FREE_OFFSET);
    std::uint8_t* index = rec + free;
    std::size_t n = 0;
    for (std::size_t offset = first_record(rec); offset + PROP_HEADER_SIZE <= free && n < count;) {
        std::uint16_t property = field(rec, offset);
        std::uint16_t key = index_key(property);
        // After every entry of an equal or smaller key: equal numbers keep
        // their record order.
        std::size_t low = 0, high = n;
        while (low < high) {
            std::size_t mid = low + (high - low) / 2;
            if (index_key(field(index, mid * PROP_INDEX_ENTRY_SIZE)) <= key)
                low = mid + 1;
            else
                high = mid;
        }
        std::uint8_t* at = index + low * PROP_INDEX_ENTRY_SIZE;
        std::memmove(at + PROP_INDEX_ENTRY_SIZE, at, (n - low) * PROP_INDEX_ENTRY_SIZE);
        write_u16le(at, property);
        write_u16le(at + 2, static_cast<std::uint16_t>(offset));
        ++n;
        offset += PROP_HEADER_SIZE + field(rec, offset + PROP_SIZE_OFFSET);
    }
    set_field(rec, OBJ_FLAGS_OFFSET, static_cast<std::uint16_t>(field(rec, OBJ_FLAGS_OFFSET) | OBJ_FLAG_INDEXED));
    mcm_touch(mcm, object);
    return rec;
}

// Runs `body` on the locked object; on an error the object is unlocked and
// the error passes on. The unlock is a destructor rather than an error frame:
// nothing is caught here, and a frame costs more than most bodies.
template <typename Body>
void with_locked(CacheContext* mcm, std::uint16_t object, Body body)
{
    std::uint8_t* rec = lock_record(mcm, object);
    struct Unlock {
        CacheContext* mcm;
        std::uint16_t object;
        ~Unlock() { mcm_unlock_if_mapped(mcm, object); }
    } unlock{mcm, object};
    body(rec);
}

} // namespace

void record_property_change(UndoContext* undo, std::uint16_t object, std::uint16_t property, const std::uint8_t* rec,
                            std::size_t current)
{
    std::uint8_t* payload;
    if (!current) {
        payload = undo_reserve(undo, UNDO_ADDED, 4);
    } else if (rec[current + PROP_FLAGS_OFFSET] & PROP_FLAG_INITIAL) {
        payload = undo_reserve(undo, UNDO_OVERRIDDEN, 4);
    } else {
        std::size_t length = PROP_HEADER_SIZE + field(rec, current + PROP_SIZE_OFFSET);
        payload = undo_reserve(undo, UNDO_CHANGED, 4 + length);
        std::memcpy(payload + 4, rec + current, length);
    }
    write_u16le(payload, object);
    write_u16le(payload + 2, property);
}

bool object_record_valid(const std::uint8_t* rec, std::size_t size)
{
    if (size < OBJ_HEADER_SIZE)
        return false;
    std::size_t free = field(rec, OBJ_FREE_OFFSET);
    std::size_t start = first_record(rec);
    std::size_t count = field(rec, OBJ_PROPERTY_COUNT_OFFSET);
    std::size_t static_count = field(rec, OBJ_STATIC_COUNT_OFFSET);
    std::size_t static_end = field(rec, OBJ_STATIC_FREE_OFFSET);
    if (start > free || free > size || static_count > count)
        return false;
    // Objects created during play carry no static part (both fields 0).
    bool static_seen = static_end == 0 && static_count == 0;
    std::size_t n = 0;
    std::size_t offset = start;
    for (; offset < free; ++n) {
        if (offset == static_end && n == static_count)
            static_seen = true;
        if (offset + PROP_HEADER_SIZE > free)
            return false;
        offset += PROP_HEADER_SIZE + field(rec, offset + PROP_SIZE_OFFSET);
    }
    if (offset != free || n != count)
        return false;
    if (offset == static_end && n == static_count)
        static_seen = true;
    if (!static_seen)
        return false;
    if (field(rec, OBJ_FLAGS_OFFSET) & OBJ_FLAG_INDEXED) {
        if (free + PROP_INDEX_ENTRY_SIZE * count > size)
            return false;
        for (std::size_t i = 0; i < count; ++i) {
            std::size_t at = field(rec, free + i * PROP_INDEX_ENTRY_SIZE + 2);
            if (at < start || at + PROP_HEADER_SIZE > free ||
                field(rec, at) != field(rec, free + i * PROP_INDEX_ENTRY_SIZE))
                return false;
        }
    }
    return true;
}

std::uint16_t find_property(CacheContext* mcm, std::uint16_t object, std::uint16_t property,
                            std::uint8_t* out_type)
{
    const std::uint8_t* rec = lock_record(mcm, object);
    std::uint16_t offset = find_in_record(rec, property, is_v20_game(mcm), out_type);
    mcm_unlock(mcm, object);
    return offset;
}

std::uint16_t lookup_property(CacheContext* mcm, std::uint16_t object, std::uint16_t property,
                              std::uint16_t* out_definer, bool inherited_only, std::uint8_t* out_type)
{
    bool v20 = is_v20_game(mcm);
    for (int hops = 0;; ++hops) {
        int budget = LOOKUP_BUDGET;
        std::uint16_t definer = OBJ_NONE;
        std::uint8_t type = 0;
        std::uint16_t offset = lookup_in(mcm, object, property, inherited_only, v20, &definer, &type, &budget, 0);
        if (!offset || type != TYPE_SYNONYM) {
            if (out_definer)
                *out_definer = offset ? definer : OBJ_NONE;
            if (out_type && offset)
                *out_type = type;
            return offset;
        }
        // A synonym: look up the property it names, from the start again.
        const std::uint8_t* rec = mcm_lock(mcm, definer);
        bool has_target = field(rec, offset + PROP_SIZE_OFFSET) >= 2;
        std::uint16_t target = has_target ? field(rec, offset + PROP_HEADER_SIZE) : property;
        mcm_unlock(mcm, definer);
        if (target == property || hops >= MAX_SYNONYM_HOPS)
            err_signal(mcm->global->ec, ERR_FACILITY_TADS, ERR_SYNONYM_LOOP);
        property = target;
    }
}

bool inherits_from(CacheContext* mcm, const std::uint8_t* record, std::uint16_t ancestor)
{
    int budget = LOOKUP_BUDGET;
    SuperclassList supers;
    if (int error = copy_superclasses(record, &supers))
        err_signal(mcm->global->ec, ERR_FACILITY_TADS, error);
    for (std::size_t i = 0; i < supers.count; ++i)
        if (supers[i] == ancestor)
            return true;
    for (std::size_t i = 0; i < supers.count; ++i)
        if (object_inherits(mcm, supers[i], ancestor, &budget, 1))
            return true;
    return false;
}

bool object_inherits_from(CacheContext* mcm, std::uint16_t object, std::uint16_t ancestor)
{
    int budget = LOOKUP_BUDGET;
    return object_inherits(mcm, object, ancestor, &budget, 0);
}

std::uint16_t first_superclass(CacheContext* mcm, std::uint16_t object)
{
    const std::uint8_t* rec = lock_record(mcm, object);
    std::uint16_t first = OBJ_NONE;
    if (field(rec, OBJ_SUPERCLASS_COUNT_OFFSET) > 0 && OBJ_HEADER_SIZE + 2 <= field(rec, OBJ_FREE_OFFSET))
        first = field(rec, OBJ_HEADER_SIZE);
    mcm_unlock(mcm, object);
    return first;
}

void set_property(CacheContext* mcm, std::uint16_t object, std::uint16_t property, std::uint8_t type,
                  const std::uint8_t* payload, UndoContext* undo)
{
    std::size_t size = payload ? value_size(type, payload) : 0;
    // Freed on every way out, errors included.
    struct Scratch {
        std::uint8_t* bytes = nullptr;
        ~Scratch() { mem_free(bytes); }
    } copy;
    with_locked(mcm, object, [&](std::uint8_t* rec) {
        // A value taken from this very object would move with it below.
        std::size_t block = mcm_object_size(mcm, object);
        if (payload && payload >= rec && payload < rec + block) {
            copy.bytes = static_cast<std::uint8_t*>(mem_alloc(mcm->global->ec, size ? size : 1, "property value"));
            std::memcpy(copy.bytes, payload, size);
            payload = copy.bytes;
        }
        std::size_t current = find_in_record(rec, property, is_v20_game(mcm), nullptr);
        if (undo && undo_has_savepoint(undo))
            record_property_change(undo, object, property, rec, current);

        if (current && !(rec[current + PROP_FLAGS_OFFSET] & PROP_FLAG_INITIAL) &&
            current >= field(rec, OBJ_STATIC_FREE_OFFSET) && field(rec, current + PROP_SIZE_OFFSET) >= size) {
            // Added while the game ran and large enough: overwrite in place,
            // keeping the record's size field. Records stay where they were,
            // so remembered lookups and the index hold unless the type changed.
            if (rec[current + PROP_TYPE_OFFSET] != type)
                changed();
            rec[current + PROP_TYPE_OFFSET] = type;
            if (size)
                std::memcpy(rec + current + PROP_HEADER_SIZE, payload, size);
            mcm_touch(mcm, object);
            return;
        } else {
            changed();
            if (current)
                remove_record(rec, current);
            std::size_t needed = PROP_HEADER_SIZE + size;
            rec = make_room(mcm, object, rec, needed, needed, 64);
            std::size_t free = field(rec, OBJ_FREE_OFFSET);
            std::uint8_t* r = rec + free;
            write_u16le(r + PROP_NUMBER_OFFSET, property);
            r[PROP_TYPE_OFFSET] = type;
            write_u16le(r + PROP_SIZE_OFFSET, static_cast<std::uint16_t>(size));
            r[PROP_FLAGS_OFFSET] = 0;
            if (size)
                std::memcpy(r + PROP_HEADER_SIZE, payload, size);
            set_field(rec, OBJ_PROPERTY_COUNT_OFFSET,
                      static_cast<std::uint16_t>(field(rec, OBJ_PROPERTY_COUNT_OFFSET) + 1));
            set_field(rec, OBJ_FREE_OFFSET, static_cast<std::uint16_t>(free + needed));
        }
        mcm_touch(mcm, object);
        if (field(rec, OBJ_FLAGS_OFFSET) & OBJ_FLAG_INDEXED)
            index_record(mcm, object, rec);
    });
}

void remove_property(CacheContext* mcm, std::uint16_t object, std::uint16_t property)
{
    changed();
    with_locked(mcm, object, [&](std::uint8_t* rec) {
        std::size_t current = find_in_record(rec, property, is_v20_game(mcm), nullptr);
        if (!current)
            return;
        remove_record(rec, current);
        mcm_touch(mcm, object);
        if (field(rec, OBJ_FLAGS_OFFSET) & OBJ_FLAG_INDEXED)
            index_record(mcm, object, rec);
    });
}

void restore_initial_property(CacheContext* mcm, std::uint16_t object, std::uint16_t property)
{
    changed();
    with_locked(mcm, object, [&](std::uint8_t* rec) {
        std::size_t current = find_in_record(rec, property, is_v20_game(mcm), nullptr);
        if (current && !(rec[current + PROP_FLAGS_OFFSET] & PROP_FLAG_INITIAL))
            remove_record(rec, current);
        // The record the override superseded is the last initial one of the
        // property (any earlier one was already superseded by it).
        std::size_t free = field(rec, OBJ_FREE_OFFSET);
        std::size_t initial = 0;
        for (std::size_t offset = first_record(rec); offset + PROP_HEADER_SIZE <= free;) {
            if (field(rec, offset) == property && (rec[offset + PROP_FLAGS_OFFSET] & PROP_FLAG_INITIAL))
                initial = offset;
            offset += PROP_HEADER_SIZE + field(rec, offset + PROP_SIZE_OFFSET);
        }
        if (initial)
            rec[initial + PROP_FLAGS_OFFSET] &= static_cast<std::uint8_t>(~PROP_FLAG_SUPERSEDED);
        mcm_touch(mcm, object);
        if (field(rec, OBJ_FLAGS_OFFSET) & OBJ_FLAG_INDEXED)
            index_record(mcm, object, rec);
    });
}

std::uint8_t* new_object(CacheContext* mcm, std::uint16_t superclass_count, std::size_t extra,
                         std::uint16_t* out_object, bool is_class)
{
    changed();
    std::size_t header = OBJ_HEADER_SIZE + 2u * superclass_count;
    std::uint16_t number = OBJ_NONE;
    std::uint8_t* rec = mcm_alloc(mcm, header + extra, MCM_NONE, &number);
    std::memset(rec, 0, mcm_object_size(mcm, number));
    set_field(rec, OBJ_FLAGS_OFFSET, is_class ? OBJ_FLAG_CLASS : 0);
    set_field(rec, OBJ_SUPERCLASS_COUNT_OFFSET, superclass_count);
    set_field(rec, OBJ_FREE_OFFSET, static_cast<std::uint16_t>(header));
    mcm_touch(mcm, number);
    *out_object = number;
    return rec;
}

void revert_object(CacheContext* mcm, std::uint16_t object)
{
    changed();
    with_locked(mcm, object, [&](std::uint8_t* rec) {
        std::size_t start = first_record(rec);
        std::size_t static_end = field(rec, OBJ_STATIC_FREE_OFFSET);
        // Objects created during play have no static part recorded: they
        // revert to no properties rather than to a free offset of 0.
        if (static_end < start)
            static_end = start;
        std::size_t block = mcm_object_size(mcm, object);
        if (static_end > block)
            static_end = block;
        set_field(rec, OBJ_PROPERTY_COUNT_OFFSET, field(rec, OBJ_STATIC_COUNT_OFFSET));
        set_field(rec, OBJ_FREE_OFFSET, static_cast<std::uint16_t>(static_end));
        for (std::size_t offset = start; offset + PROP_HEADER_SIZE <= static_end;) {
            rec[offset + PROP_FLAGS_OFFSET] &= static_cast<std::uint8_t>(~PROP_FLAG_SUPERSEDED);
            offset += PROP_HEADER_SIZE + field(rec, offset + PROP_SIZE_OFFSET);
        }
        mcm_touch(mcm, object);
        if (field(rec, OBJ_FLAGS_OFFSET) & OBJ_FLAG_INDEXED)
            index_record(mcm, object, rec);
    });
}

void object_revert_callback(void* client_context, McmObject object)
{
    revert_object(static_cast<CacheContext*>(client_context), object);
}

void mark_superseded_statics(CacheContext* mcm, std::uint16_t object)
{
    changed();
    with_locked(mcm, object, [&](std::uint8_t* rec) {
        std::size_t free = field(rec, OBJ_FREE_OFFSET);
        std::size_t static_end = field(rec, OBJ_STATIC_FREE_OFFSET);
        for (std::size_t offset = first_record(rec); offset + PROP_HEADER_SIZE <= static_end && offset < free;) {
            std::size_t next = offset + PROP_HEADER_SIZE + field(rec, offset + PROP_SIZE_OFFSET);
            std::uint16_t property = field(rec, offset);
            for (std::size_t later = next; later + PROP_HEADER_SIZE <= free;) {
                if (field(rec, later) == property) {
                    rec[offset + PROP_FLAGS_OFFSET] |= PROP_FLAG_SUPERSEDED;
                    break;
                }
                later += PROP_HEADER_SIZE + field(rec, later + PROP_SIZE_OFFSET);
            }
            offset = next;
        }
        mcm_touch(mcm, object);
    });
}

void build_index(CacheContext* mcm, std::uint16_t object)
{
    changed();
    with_locked(mcm, object, [&](std::uint8_t* rec) { index_record(mcm, object, rec); });
}

// ---- remembered lookups ----

void objects_changed()
{
    changed();
}

LookupCache* lookup_cache_init(ErrorContext* ec)
{
    constexpr std::size_t align = alignof(LookupCache);
    void* block = mem_alloc(ec, sizeof(LookupCache) + align - 1, "lookup cache");
    std::uintptr_t at = (reinterpret_cast<std::uintptr_t>(block) + align - 1) & ~static_cast<std::uintptr_t>(align - 1);
    auto* lookups = ::new (reinterpret_cast<void*>(at)) LookupCache{};
    lookups->block = block;
    return lookups;
}

void lookup_cache_free(LookupCache* lookups)
{
    if (lookups)
        mem_free(lookups->block);
}

namespace {

// Fills a remembered lookup: besides the answer, what the fast read and
// store check (objects_remembered.h). The definer's record is looked at in
// place when it is in memory (the search has just had it locked; nothing
// has allocated since); when it is not, the fast ways decline.
void remember(LookupEntry& e, CacheContext* mcm, std::uint16_t object, std::uint16_t property, bool inherited_only,
              std::uint16_t definer, std::uint16_t offset, std::uint8_t type, McmHeaderNo header)
{
    e = LookupEntry{};
    e.key = lookup_key(object, property, object_generation);
    e.frees = mcm->frees;
    e.definer_header = header != MCM_NONE ? mcm_header(mcm->global, header) : nullptr;
    e.definer = definer;
    e.offset = offset;
    e.header = header;
    e.type = type;
    e.inherited_only = inherited_only;
    e.read_size = offset ? REMEMBERED_DECLINE : REMEMBERED_UNDEFINED;
    e.store_ok = false;
    const McmHeader* h = e.definer_header;
    int size = PLAIN_VALUE_SIZE[type];
    // A string or list is read by its own length (checked at every read);
    // its record must hold the length at least.
    bool stored = type == TYPE_STRING || type == TYPE_LIST;
    if (stored)
        size = 2;
    if (!offset || !h || size < 0 || !(h->flags & MCM_FLAG_PRESENT) || h->size < OBJ_HEADER_SIZE)
        return;
    const std::uint8_t* rec = h->data;
    std::size_t free = field(rec, OBJ_FREE_OFFSET);
    if (free > h->size || offset < first_record(rec) || offset + PROP_HEADER_SIZE > free)
        return;
    const std::uint8_t* r = rec + offset;
    std::size_t room = field(r, PROP_SIZE_OFFSET);
    std::size_t end = offset + PROP_HEADER_SIZE + room;
    if (r[PROP_TYPE_OFFSET] != type || room < static_cast<std::size_t>(size) || end > free)
        return;
    e.record_shape = read_u32le(r + PROP_TYPE_OFFSET);
    e.end = static_cast<std::uint16_t>(end);
    if (stored) {
        e.read_size = REMEMBERED_STORED;  // never stored in place
        return;
    }
    e.read_size = static_cast<std::int8_t>(size);
    // Where set_property would overwrite in place: the object's own record
    // of this very property (not one a synonym led to), added while the game
    // ran, current in every version of the game format (a deleted record is
    // current in some: the full way decides).
    std::uint8_t flags = r[PROP_FLAGS_OFFSET];
    if (inherited_only || definer != object || field(r, PROP_NUMBER_OFFSET) != property ||
        (flags & (PROP_FLAG_INITIAL | PROP_FLAG_SUPERSEDED | PROP_FLAG_DELETED)) ||
        offset < field(rec, OBJ_STATIC_FREE_OFFSET))
        return;
    e.object_head = read_u64le(rec + OBJ_SUPERCLASS_COUNT_OFFSET);
    e.static_free = field(rec, OBJ_STATIC_FREE_OFFSET);
    e.block_size = h->size;
    e.store_ok = true;
}

} // namespace

std::uint16_t lookup_property_cached(LookupCache* lookups, CacheContext* mcm, std::uint16_t object,
                                     std::uint16_t property, std::uint16_t* out_definer, bool inherited_only,
                                     std::uint8_t* out_type, std::uint16_t* out_header)
{
    if (!lookups) {
        if (out_header)
            *out_header = MCM_NONE;
        return lookup_property(mcm, object, property, out_definer, inherited_only, out_type);
    }
    LookupEntry& e = remembered(lookups, object, property, inherited_only);
    if (remembered_hit(e, mcm, object, property)) {
        if (out_definer)
            *out_definer = e.definer;
        if (out_type && e.offset)
            *out_type = e.type;
        if (out_header)
            *out_header = e.header;
        return e.offset;
    }
    std::uint16_t definer = OBJ_NONE;
    std::uint8_t type = 0;
    std::uint16_t offset = lookup_property(mcm, object, property, &definer, inherited_only, &type);
    McmHeaderNo header = offset ? mcm_mapped_number(mcm, definer) : MCM_NONE;
    // Taken after the search: loading an object may have reverted it.
    remember(e, mcm, object, property, inherited_only, definer, offset, type, header);
    if (out_definer)
        *out_definer = definer;
    if (out_type && offset)
        *out_type = type;
    if (out_header)
        *out_header = header;
    return offset;
}
