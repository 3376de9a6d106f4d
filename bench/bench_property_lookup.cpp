// Property lookup through a three-level class tree (object -> class ->
// root class), as every property evaluation of a game does it. Prints the
// time per lookup for a property found at each level, on scanned and on
// indexed objects, and through remembered lookups. Compare with property_lookup.lua (a metatable __index
// chain of the same shape) under lua5.4.
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "errors.h"
#include "memcache.h"
#include "objects.h"
#include "values.h"

namespace {

constexpr int PROPS_PER_OBJECT = 12;

// An object of PROPS_PER_OBJECT number properties first + 0, first + 1, ...
std::vector<std::uint8_t> record(int superclass, std::uint16_t first)
{
    std::vector<std::uint8_t> rec(OBJ_HEADER_SIZE + (superclass >= 0 ? 2 : 0));
    if (superclass >= 0)
        write_u16le(&rec[OBJ_HEADER_SIZE], static_cast<std::uint16_t>(superclass));
    for (int i = 0; i < PROPS_PER_OBJECT; ++i) {
        std::uint8_t r[PROP_HEADER_SIZE + 4];
        write_u16le(r, static_cast<std::uint16_t>(first + i));
        r[PROP_TYPE_OFFSET] = TYPE_NUMBER;
        write_u16le(r + PROP_SIZE_OFFSET, 4);
        r[PROP_FLAGS_OFFSET] = PROP_FLAG_INITIAL;
        write_i32le(r + PROP_HEADER_SIZE, first + i);
        rec.insert(rec.end(), r, r + sizeof r);
    }
    auto free = static_cast<std::uint16_t>(rec.size());
    write_u16le(&rec[OBJ_SUPERCLASS_COUNT_OFFSET], superclass >= 0 ? 1 : 0);
    write_u16le(&rec[OBJ_PROPERTY_COUNT_OFFSET], PROPS_PER_OBJECT);
    write_u16le(&rec[OBJ_FREE_OFFSET], free);
    write_u16le(&rec[OBJ_STATIC_COUNT_OFFSET], PROPS_PER_OBJECT);
    write_u16le(&rec[OBJ_STATIC_FREE_OFFSET], free);
    return rec;
}

void add(CacheContext* cache, std::uint16_t number, const std::vector<std::uint8_t>& rec)
{
    McmObject out;
    std::uint8_t* data = mcm_alloc(cache, rec.size() + 64, number, &out);
    std::copy(rec.begin(), rec.end(), data);
    mcm_unlock(cache, out);
}

double time_lookups(CacheContext* cache, std::uint16_t object, std::uint16_t property, int count,
                    LookupCache* lookups = nullptr)
{
    std::uint16_t definer = 0;
    std::uint8_t type = 0;
    long sum = 0;
    auto start = std::chrono::steady_clock::now();
    for (int i = 0; i < count; ++i)
        sum += lookup_property_cached(lookups, cache, object, property, &definer, false, &type);
    auto end = std::chrono::steady_clock::now();
    if (sum == 0)
        std::puts("(not found)");
    return std::chrono::duration<double, std::nano>(end - start).count() / count;
}

} // namespace

int main(int argc, char** argv)
{
    ErrorContext ec{};
    McmGlobalContext* global = mcmini(700000, MCM_DEFAULT_PAGES, 0xFFFFFFFF, nullptr, nullptr, &ec);
    CacheContext* cache = mcm_client_init(global, MCM_DEFAULT_PAGES, nullptr, nullptr, nullptr, nullptr);
    // Scanned: 1 root, 2 class, 3 object. Indexed: 11, 12, 13.
    add(cache, 1, record(-1, 100));
    add(cache, 2, record(1, 200));
    add(cache, 3, record(2, 300));
    add(cache, 11, record(-1, 100));
    add(cache, 12, record(11, 200));
    add(cache, 13, record(12, 300));
    for (std::uint16_t n : {11, 12, 13})
        build_index(cache, n);

    const int count = argc > 1 ? std::atoi(argv[1]) : 5000000;
    const char* levels[] = {"own", "class", "root"};
    std::uint16_t last_props[] = {300 + PROPS_PER_OBJECT - 1, 200 + PROPS_PER_OBJECT - 1, 100 + PROPS_PER_OBJECT - 1};
    for (int level = 0; level < 3; ++level) {
        std::printf("lookup, %-5s level, scanned: %6.1f ns/op\n", levels[level],
                    time_lookups(cache, 3, last_props[level], count));
        std::printf("lookup, %-5s level, indexed: %6.1f ns/op\n", levels[level],
                    time_lookups(cache, 13, last_props[level], count));
    }
    // What the interpreter sees with remembered lookups, when nothing changes
    // objects between two evaluations.
    LookupCache* lookups = lookup_cache_init(&ec);
    for (int level = 0; level < 3; ++level)
        std::printf("lookup, %-5s level, remembered: %5.1f ns/op\n", levels[level],
                    time_lookups(cache, 3, last_props[level], count, lookups));
    lookup_cache_free(lookups);
    mcm_client_term(cache);
    mcm_term(global);
    return 0;
}
