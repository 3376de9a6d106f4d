#include <gtest/gtest.h>

#include <cstring>

#include "memcache.h"

namespace {

struct Cache {
    ErrorContext ec{};
    McmGlobalContext* global = nullptr;
    CacheContext* client = nullptr;

    explicit Cache(std::uint32_t limit, std::FILE* swap = nullptr, const char* name = nullptr)
    {
        global = mcmini(limit, MCM_DEFAULT_PAGES, 0xFFFFFFFF, swap, name, &ec);
        client = mcm_client_init(global, MCM_DEFAULT_PAGES, nullptr, nullptr, nullptr, nullptr);
    }
    ~Cache()
    {
        mcm_client_term(client);
        mcm_term(global);
    }
};

} // namespace

TEST(MemoryCache, object_survives_lock_cycle)
{
    Cache cache(700000);
    McmObject number = MCM_NONE;
    std::uint8_t* data = mcm_alloc(cache.client, 10, MCM_NONE, &number);
    EXPECT_EQ(number, 0);
    std::memcpy(data, "abcdefghij", 10);
    mcm_unlock(cache.client, number);
    data = mcm_lock(cache.client, number);
    EXPECT_EQ(std::memcmp(data, "abcdefghij", 10), 0);
    mcm_unlock(cache.client, number);
    mcm_free(cache.client, number);
}
