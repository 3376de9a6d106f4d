// The remembered property lookups (see lookup_property_cached in objects.h)
// and the fast read of a plain value through them, inline for the
// interpreter's loop. Only objects.cpp and the interpreter use this.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

#include "memcache.h"
#include "objects.h"
#include "values.h"

// Counts changes to objects (objects.cpp); a remembered lookup is good only
// while the count is the one it was made under. 0 marks an empty entry.
extern thread_local constinit std::uint32_t object_generation;

constexpr std::size_t LOOKUP_CACHE_ENTRIES = 2048;  // a power of two

struct LookupEntry {
    std::uint32_t generation;  // 0: empty
    std::uint16_t object;
    std::uint16_t property;
    std::uint16_t definer;
    std::uint16_t offset;
    std::uint8_t type;
    bool inherited_only;
    // The definer's header in the memory cache (MCM_NONE: none), good while
    // the cache's count of frees is still `frees`: until then the object and
    // the definer are mapped as they were when the lookup was made.
    std::uint16_t header;
    std::uint64_t frees;
};

struct LookupCache {
    LookupEntry entries[LOOKUP_CACHE_ENTRIES];
};

inline LookupEntry& remembered(LookupCache* lookups, std::uint16_t object, std::uint16_t property,
                               bool inherited_only)
{
    std::size_t slot = (object * 0x9E3Bu + property * 2u + (inherited_only ? 1u : 0u)) & (LOOKUP_CACHE_ENTRIES - 1);
    return lookups->entries[slot];
}

// A remembered answer that still holds. No object was freed since it was
// made, so the object still exists (a deleted object must fail as the
// search would) and the definer still has the header remembered.
inline bool remembered_hit(const LookupEntry& e, const CacheContext* mcm, std::uint16_t object,
                           std::uint16_t property, bool inherited_only)
{
    return e.generation == object_generation && e.object == object && e.property == property &&
           e.inherited_only == inherited_only && e.frees == mcm->frees;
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

// The remembered definer's header when the object is in memory and could be
// locked now without loading, or null. The remembered reads and stores
// allocate nothing while they hold the data pointer, so nothing can move it:
// they skip the lock and call mark_used afterwards.
inline McmHeader* present_header(CacheContext* mcm, McmHeaderNo n)
{
    if (n == MCM_NONE)
        return nullptr;
    McmHeader* h = mcm_header(mcm->global, n);
    if (!(h->flags & MCM_FLAG_PRESENT) || h->lock_count == 0xFFFF)
        return nullptr;
    return h;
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
inline bool read_remembered_value(LookupCache* lookups, CacheContext* mcm, std::uint16_t object,
                                  std::uint16_t property, std::uint8_t* out_type, std::int32_t* out_value)
{
    if (!lookups)
        return false;
    const LookupEntry& e = remembered(lookups, object, property, false);
    if (!remembered_hit(e, mcm, object, property, false))
        return false;
    if (!e.offset) {
        // Nothing defines it: the search would not have locked anything either.
        *out_type = TYPE_NIL;
        *out_value = 0;
        return true;
    }
    int size = PLAIN_VALUE_SIZE[e.type];
    const McmHeader* h = size >= 0 ? present_header(mcm, e.header) : nullptr;
    if (!h)
        return false;
    const std::uint8_t* rec = h->data;
    const std::uint8_t* r = rec + e.offset;
    std::size_t free = read_u16le(rec + OBJ_FREE_OFFSET);
    std::size_t room = read_u16le(r + PROP_SIZE_OFFSET);
    if (e.offset + PROP_HEADER_SIZE + static_cast<std::size_t>(size) > free || r[PROP_TYPE_OFFSET] != e.type ||
        room < static_cast<std::size_t>(size) || e.offset + PROP_HEADER_SIZE + room > free)
        return false;
    const std::uint8_t* payload = r + PROP_HEADER_SIZE;
    *out_type = e.type;
    *out_value = size == 4 ? read_i32le(payload) : size == 2 ? read_u16le(payload) : 0;
    mark_used(mcm, e.header, h);
    return true;
}
