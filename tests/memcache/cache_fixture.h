// Shared by the cache tests: a cache with its contexts, a private temporary
// folder for swap files, a structure checker that walks every chunk and list,
// and a helper that runs a call and returns the error number it signals.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include <stdlib.h>

#include "memcache.h"

namespace cachetest {

// A fresh folder that TMPDIR points to while the object lives, so that swap
// files with generated names land where the test can see (and count) them.
struct TempFolder {
    std::filesystem::path path;
    std::string saved;
    bool had_saved = false;

    TempFolder()
    {
        char pattern[] = "/tmp/quillon-memcache-XXXXXX";
        path = ::mkdtemp(pattern);
        if (const char* old = std::getenv("TMPDIR")) {
            saved = old;
            had_saved = true;
        }
        ::setenv("TMPDIR", path.c_str(), 1);
    }
    ~TempFolder()
    {
        if (had_saved)
            ::setenv("TMPDIR", saved.c_str(), 1);
        else
            ::unsetenv("TMPDIR");
        std::error_code ignored;
        std::filesystem::remove_all(path, ignored);
    }
    std::vector<std::string> files() const
    {
        std::vector<std::string> names;
        for (auto& entry : std::filesystem::directory_iterator(path))
            names.push_back(entry.path().filename().string());
        return names;
    }
};

struct Cache {
    ErrorContext ec{};
    McmGlobalContext* global = nullptr;
    CacheContext* client = nullptr;
    char swap_name[512] = {};

    // limit: cache limit; with_swap: a swap file with a generated name.
    Cache(std::uint32_t limit, bool with_swap, std::uint32_t swap_limit = 0xFFFFFFFF,
          unsigned header_pages = MCM_DEFAULT_PAGES, unsigned mapping_pages = MCM_DEFAULT_PAGES,
          McmLoadCallback load = nullptr, void* load_context = nullptr,
          McmRevertCallback revert = nullptr, void* revert_context = nullptr)
    {
        std::FILE* file = nullptr;
        if (with_swap) {
            file = create_swap_file(nullptr, swap_name, sizeof swap_name);
            EXPECT_NE(file, nullptr);
        }
        global = mcmini(limit, header_pages, swap_limit, file, with_swap ? swap_name : nullptr, &ec);
        client = mcm_client_init(global, mapping_pages, load, load_context, revert, revert_context);
    }
    ~Cache()
    {
        mcm_client_term(client);
        mcm_term(global);
    }
    McmHeader* header_of(McmObject number) const
    {
        return mcm_header(global, client->mapping_pages[number / 256][number % 256]);
    }
    std::uint8_t* alloc(std::size_t size, McmObject* number)
    {
        return mcm_alloc(client, size, MCM_NONE, number);
    }
};

// Runs `body` and returns the error number it signals, or 0.
inline int error_of(ErrorContext* ec, const std::function<void()>& body)
{
    ErrorFrame frame;
    err_begin(ec, &frame);
    try {
        body();
        err_end(ec, &frame);
        return 0;
    } catch (const TadsError& error) {
        err_caught(ec, &frame, error);
        return error.number;
    }
}

// Walks every chunk and list and checks that they describe one another.
// Returns a description of the first fault, or "" when all is well.
inline std::string structure_fault(McmGlobalContext* g)
{
    std::size_t free_in_chunks = 0;
    for (std::uint8_t* cell = g->newest_chunk; cell;) {
        std::uint8_t* at = cell + sizeof(std::uint8_t*);
        for (;;) {
            std::uint16_t n;
            std::memcpy(&n, at, 2);
            if (n == 0xFFFF)
                break;
            if (n >= g->pages_in_use * 256u)
                return "prefix names no header";
            McmHeader* h = mcm_header(g, n);
            if (h->data != at + 4)
                return "header " + std::to_string(n) + " does not point at its block";
            if (!(h->flags & (MCM_FLAG_FREE | MCM_FLAG_PRESENT)))
                return "block of header " + std::to_string(n) + " is neither free nor present";
            if (h->size % 4)
                return "block size not a multiple of 4";
            if (h->flags & MCM_FLAG_FREE)
                ++free_in_chunks;
            if (!(h->flags & MCM_FLAG_LOCKED) != (h->lock_count == 0))
                return "lock flag and count disagree";
            at = h->data + h->size;
        }
        std::uint8_t* previous;
        std::memcpy(&previous, cell, sizeof previous);
        cell = previous;
    }
    std::size_t on_free_list = 0;
    McmHeaderNo back = MCM_NONE;
    for (McmHeaderNo n = g->free_blocks; n != MCM_NONE; n = mcm_header(g, n)->next) {
        McmHeader* h = mcm_header(g, n);
        if (!(h->flags & MCM_FLAG_FREE))
            return "free list holds an object";
        if (h->previous != back)
            return "free list back link broken";
        back = n;
        if (++on_free_list > 65536)
            return "free list loops";
    }
    if (on_free_list != free_in_chunks)
        return "free list and chunks disagree on free blocks";
    back = MCM_NONE;
    std::size_t on_lru = 0;
    for (McmHeaderNo n = g->lru_head; n != MCM_NONE; n = mcm_header(g, n)->next) {
        McmHeader* h = mcm_header(g, n);
        if (!(h->flags & MCM_FLAG_ON_LRU) || !(h->flags & MCM_FLAG_PRESENT))
            return "LRU list holds an absent object";
        if (h->previous != back)
            return "LRU back link broken";
        back = n;
        if (++on_lru > 65536)
            return "LRU list loops";
    }
    if (back != g->lru_tail)
        return "LRU tail wrong";
    return "";
}

} // namespace cachetest
