// Object lock/unlock on a warm cache: every object is in memory, so each pair
// is the two array steps of a lookup plus the LRU move. Prints nanoseconds per
// lock+unlock pair. Usage: bench_cache_lock [pairs]
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "memcache.h"

int main(int argc, char** argv)
{
    long pairs = argc > 1 ? std::atol(argv[1]) : 20000000;
    constexpr int OBJECTS = 1000;

    ErrorContext ec{};
    McmGlobalContext* global = mcmini(700000, MCM_DEFAULT_PAGES, 0, nullptr, nullptr, &ec);
    CacheContext* client = mcm_client_init(global, MCM_DEFAULT_PAGES, nullptr, nullptr, nullptr, nullptr);
    std::vector<McmObject> numbers(OBJECTS);
    for (auto& n : numbers) {
        mcm_alloc(client, 200, MCM_NONE, &n);
        mcm_unlock(client, n);
    }
    // A fixed, scattered visiting order, so that most unlocks really move an
    // object to the end of the LRU list.
    std::vector<McmObject> order(4096);
    unsigned state = 12345;
    for (auto& n : order) {
        state = state * 1103515245u + 12345u;
        n = numbers[(state >> 8) % OBJECTS];
    }

    unsigned sink = 0;
    auto start = std::chrono::steady_clock::now();
    for (long i = 0; i < pairs; ++i) {
        McmObject n = order[i & 4095];
        sink += mcm_lock(client, n)[0];
        mcm_unlock(client, n);
    }
    auto end = std::chrono::steady_clock::now();
    double ns = std::chrono::duration<double, std::nano>(end - start).count() / static_cast<double>(pairs);
    std::printf("cache lock+unlock (warm, %d objects): %.1f ns per pair (%ld pairs)\n", OBJECTS, ns, pairs);

    mcm_client_term(client);
    mcm_term(global);
    return sink == 0xFFFFFFFF;  // keeps the reads from being optimised away
}
