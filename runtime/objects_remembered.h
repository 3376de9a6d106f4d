// The remembered property lookups (see lookup_property_cached in objects.h)
// and the fast read and store of a plain value through them, inline for the
// interpreter's loop. Only objects.cpp and the interpreter use this.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

#include "memcache.h"
#include "objects.h"
#include "undo.h"
#include "values.h"

// Counts changes to objects (objects.cpp); a remembered lookup is good only
// while the count is the one it was made under. Never 0.
extern thread_local constinit std::uint32_t object_generation;

// Slots for each kind of lookup (inherited-only or not): 1 << LOOKUP_SLOT_BITS.
constexpr unsigned LOOKUP_SLOT_BITS = 10;
constexpr std::size_t LOOKUP_CACHE_ENTRIES = std::size_t{2} << LOOKUP_SLOT_BITS;

inline std::uint32_t lookup_pair(std::uint16_t object, std::uint16_t property)
{
    return object | (static_cast<std::uint32_t>(property) << 16);
}

// Object, property and generation in one word: a hit is one compare.
inline std::uint64_t lookup_key(std::uint16_t object, std::uint16_t property, std::uint32_t generation)
{
    return lookup_pair(object, property) | (static_cast<std::uint64_t>(generation) << 32);
}

// What read_size says besides a payload's length.
constexpr std::int8_t REMEMBERED_DECLINE = -1;    // the full way reads it
constexpr std::int8_t REMEMBERED_UNDEFINED = -2;  // no object defines it: nil
constexpr std::int8_t REMEMBERED_STORED = -3;     // a string or list, by its own length

struct alignas(64) LookupEntry {
    std::uint64_t key;  // lookup_key; 0: empty (no generation is 0)
    // The definer's header in the memory cache (null and MCM_NONE: none),
    // good while the cache's count of frees is still `frees`: until then the
    // object and the definer are mapped as they were when the lookup was made.
    // Header pages never move, so the pointer stands for the number.
    std::uint64_t frees;
    McmHeader* definer_header;
    // The record's type, size and flags bytes when the lookup was made, and
    // the offset just past its payload. A record that still has them is the
    // one the fast read and store were checked against.
    std::uint32_t record_shape;
    std::uint16_t end;
    // For the fast store: the object's superclass count, property count,
    // free offset and static count, its static end and its block's size.
    // An object that still has them has its records where they were.
    std::uint64_t object_head;
    std::uint16_t static_free;
    std::uint16_t block_size;
    std::uint16_t definer;
    std::uint16_t offset;
    std::uint16_t header;
    std::uint8_t type;
    bool inherited_only;
    // Payload bytes of the plain value the fast read takes (4, 2 or 0), or
    // REMEMBERED_DECLINE, REMEMBERED_UNDEFINED or REMEMBERED_STORED.
    std::int8_t read_size;
    // Whether the fast store may overwrite the record in place.
    bool store_ok;
};
// One cache line each, on a line's start: a slot's address is a shift, and
// a hit reads one line.
static_assert(sizeof(LookupEntry) == 64);

struct LookupCache {
    LookupEntry entries[LOOKUP_CACHE_ENTRIES];
    void* block;  // as allocated, before the alignment
};

// Lookups of inherited values only take the upper half of the slots, the
// others the lower: an entry's slot tells which kind it holds. The slot is
// the top bits of the pair times a constant with well-mixed bits.
inline LookupEntry& remembered(LookupCache* lookups, std::uint16_t object, std::uint16_t property,
                               bool inherited_only)
{
    std::uint32_t mixed = lookup_pair(object, property) * 0x9E3779B1u;
    std::size_t slot = (mixed >> (32 - LOOKUP_SLOT_BITS)) + (inherited_only ? std::size_t{1} << LOOKUP_SLOT_BITS : 0);
    return lookups->entries[slot];
}

// A remembered answer that still holds. No object was freed since it was
// made, so the object still exists (a deleted object must fail as the
// search would) and the definer still has the header remembered.
inline bool remembered_hit(const LookupEntry& e, const CacheContext* mcm, std::uint16_t object,
                           std::uint16_t property)
{
    return e.key == lookup_key(object, property, object_generation) && e.frees == mcm->frees;
}

inline std::uint64_t read_u64le(const std::uint8_t* p)
{
    return read_u32le(p) | (static_cast<std::uint64_t>(read_u32le(p + 4)) << 32);
}

// Bytes of a plain value's payload by type; -1 for any other kind of value.
constexpr std::array<std::int8_t, 256> make_plain_value_sizes()
{
    std::array<std::int8_t, 256> t{};
    for (auto& size : t)
        size = -1;
    t[TYPE_NUMBER] = 4;
    t[TYPE_OBJECT] = 2;
    t[TYPE_FUNCTION] = 2;
    t[TYPE_PROPERTY] = 2;
    t[TYPE_NIL] = 0;
    t[TYPE_TRUE] = 0;
    return t;
}
inline constexpr std::array<std::int8_t, 256> PLAIN_VALUE_SIZE = make_plain_value_sizes();

// Whether the object is in memory and could be locked now without loading.
// The remembered reads and stores allocate nothing while they hold the data
// pointer, so nothing can move it: they skip the lock and call mark_used
// afterwards.
inline bool lockable_now(const McmHeader* h)
{
    return (h->flags & MCM_FLAG_PRESENT) && h->lock_count != 0xFFFF;
}

// Leaves the cache's order of use as a lock and an unlock of the object would.
inline void mark_used(CacheContext* mcm, McmHeaderNo n, const McmHeader* h)
{
    if (h->lock_count == 0 && mcm->global->lru_tail != n)
        mcm_lru_touch(mcm->global, n);
}

// The fast half of reading a plain value (number, object, function,
// property, nil, true): through a remembered lookup (not inherited-only) and
// a definer in memory, without a search, a lock or a decoding of the object's
// header. Answers false, having changed nothing, whenever the full way
// (evaluation) is needed: nothing remembered, the definer absent, a value of
// another kind, a record that does not hold what was remembered (which takes
// the full way to its error). On true the value is in *out (nil when no
// object defines the property); the cache's order of use is left as a lock
// and an unlock of the definer would leave it.
//
// Given `out_payload`, a string or a list is read too: *out_payload is then
// the value in the definer's record (its length first), which the caller
// copies before anything can allocate in the memory cache. One whose length
// does not fit its record takes the full way to its error.
inline bool read_remembered_value(LookupCache* lookups, CacheContext* mcm, std::uint16_t object,
                                  std::uint16_t property, std::uint8_t* out_type, std::int32_t* out_value,
                                  const std::uint8_t** out_payload = nullptr)
{
    if (!lookups)
        return false;
    const LookupEntry& e = remembered(lookups, object, property, false);
    if (!remembered_hit(e, mcm, object, property))
        return false;
    int size = e.read_size;
    if (size < 0) {
        if (size == REMEMBERED_STORED && out_payload) {
            const McmHeader* h = e.definer_header;
            if (!lockable_now(h))
                return false;
            const std::uint8_t* rec = h->data;
            const std::uint8_t* r = rec + e.offset;
            if (read_u32le(r + PROP_TYPE_OFFSET) != e.record_shape || read_u16le(rec + OBJ_FREE_OFFSET) < e.end)
                return false;
            const std::uint8_t* payload = r + PROP_HEADER_SIZE;
            std::size_t length = read_u16le(payload);
            if (length < 2 || length > read_u16le(r + PROP_SIZE_OFFSET))
                return false;
            mark_used(mcm, e.header, h);
            *out_type = e.type;
            *out_value = 0;
            *out_payload = payload;
            return true;
        }
        if (size != REMEMBERED_UNDEFINED)
            return false;
        // The search would not have locked anything either.
        *out_type = TYPE_NIL;
        *out_value = 0;
        return true;
    }
    const McmHeader* h = e.definer_header;
    if (!lockable_now(h))
        return false;
    const std::uint8_t* rec = h->data;
    const std::uint8_t* r = rec + e.offset;
    if (read_u32le(r + PROP_TYPE_OFFSET) != e.record_shape || read_u16le(rec + OBJ_FREE_OFFSET) < e.end)
        return false;
    const std::uint8_t* payload = r + PROP_HEADER_SIZE;
    *out_type = e.type;
    // Tested by type: the interpreter tests it again for a number.
    *out_value = e.type == TYPE_NUMBER ? read_i32le(payload) : size == 2 ? read_u16le(payload) : 0;
    mark_used(mcm, e.header, h);
    return true;
}

// Writes the undo record of a change of `property` in the locked `rec`,
// whose current record of it is at `current` (0: none).
void record_property_change(UndoContext* undo, std::uint16_t object, std::uint16_t property,
                            const std::uint8_t* rec, std::size_t current);

// The fast half of storing a plain value (number, object, function,
// property, nil, true), as read_remembered_value reads one: through a
// remembered lookup and an object that is in memory, without a search or a
// lock. Answers false, having changed nothing, whenever set_property is
// needed: nothing remembered, the object absent, a value of another kind, a
// record that must move. Only over the object's own current record added
// while the game ran, of the same type and large enough; the undo record is
// written as set_property writes it, and the memory cache's order of use is
// left as a lock and an unlock would.
inline bool store_remembered_value(LookupCache* lookups, CacheContext* mcm, std::uint16_t object,
                                   std::uint16_t property, std::uint8_t type, std::int32_t value, UndoContext* undo)
{
    if (!lookups)
        return false;
    const LookupEntry& e = remembered(lookups, object, property, false);
    if (!remembered_hit(e, mcm, object, property) || !e.store_ok || e.type != type)
        return false;
    McmHeader* h = e.definer_header;
    if (!lockable_now(h) || h->size != e.block_size)
        return false;
    std::uint8_t* rec = h->data;
    std::uint8_t* r = rec + e.offset;
    // The record set_property would find and overwrite in place (see
    // remember in objects.cpp), where it was, as it was.
    if (read_u64le(rec + OBJ_SUPERCLASS_COUNT_OFFSET) != e.object_head ||
        read_u16le(rec + OBJ_STATIC_FREE_OFFSET) != e.static_free ||
        read_u32le(r + PROP_TYPE_OFFSET) != e.record_shape || read_u16le(r + PROP_NUMBER_OFFSET) != property)
        return false;
    if (undo && undo_has_savepoint(undo))
        record_property_change(undo, object, property, rec, e.offset);
    std::uint8_t* payload = r + PROP_HEADER_SIZE;
    if (type == TYPE_NUMBER)
        write_i32le(payload, value);
    else if (e.read_size == 2)
        write_u16le(payload, static_cast<std::uint16_t>(value));
    h->flags |= MCM_FLAG_DIRTY;  // as mcm_touch: the object is in memory
    mark_used(mcm, e.header, h);
    return true;
}
