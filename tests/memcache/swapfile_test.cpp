// The swap file: its name and permissions, that it never outlives a run (also
// one ended by an error) and never replaces an existing file, compaction with
// renumbering, and the swap errors 2, 3, 6, 7 and 8.
#include <gtest/gtest.h>

#include <fstream>
#include <regex>

#include <sys/stat.h>
#include <unistd.h>

#include "cache_fixture.h"
#include "tads_encodings.h"

using namespace cachetest;

namespace {

// One unlocked object of `size` bytes filled with `seed`, then evicted.
McmObject evicted_object(Cache& cache, std::size_t size, std::uint8_t seed)
{
    // The handle is filled in by cache.alloc, and the returned pointer covers size writable bytes;
    // every byte is set to seed so a later read at any index can check the data.
    McmObject n;
    std::uint8_t* data = cache.alloc(size, &n);
    std::memset(data, seed, size);
    // Unlocking makes the object a candidate for eviction; nothing here evicts it, so callers do
    // that with mcm_evict or through pressure from later allocations.
    mcm_unlock(cache.client, n);
    return n;
}

mode_t mode_of(const char* path)
{
    // Zero-initialised, so if stat fails the mode reads as 0 and any comparison with 0600 fails.
    struct stat info {};
    ::stat(path, &info);
    // Masking with 0777 keeps only the permission bits and drops the file-type bits, so a private
    // regular file compares equal to 0600.
    return info.st_mode & 0777;
}

} // namespace

TEST(SwapFile, generated_name_is_random_private_and_in_the_temporary_folder)
{
    TempFolder folder;
    char first[512], second[512];
    std::FILE* a = create_swap_file(nullptr, first, sizeof first);
    std::FILE* b = create_swap_file(nullptr, second, sizeof second);
    ASSERT_NE(a, nullptr);
    ASSERT_NE(b, nullptr);
    // The name must be the folder path, then TADS- with four groups of eight lowercase hex digits,
    // then .tmp; two calls must give different names.
    std::regex pattern(folder.path.string() + "/TADS-[0-9a-f]{8}-[0-9a-f]{8}-[0-9a-f]{8}-[0-9a-f]{8}\\.tmp");
    EXPECT_TRUE(std::regex_match(first, pattern)) << first;
    EXPECT_STRNE(first, second);
    EXPECT_EQ(mode_of(first), 0600u);
    // Discarding both files must remove them, which the empty-folder check confirms.
    swap_file_discard(a, first);
    swap_file_discard(b, second);
    EXPECT_TRUE(folder.files().empty());

    char tiny[16];
    // The expected name alone is longer than 16 characters, so creation must fail and leave
    // nothing behind.
    EXPECT_EQ(create_swap_file(nullptr, tiny, sizeof tiny), nullptr) << "a name that does not fit";
    EXPECT_TRUE(folder.files().empty());
}

TEST(SwapFile, named_file_is_created_afresh_and_never_over_an_existing_one)
{
    TempFolder folder;
    std::string existing = (folder.path / "game.swp").string();
    // The temporary stream is flushed and closed at the end of the statement, so the file already
    // exists with this content when creation is attempted.
    std::ofstream(existing) << "player's data";
    char buffer[512];
    // Creation over an existing name must fail; reading the first line back shows the file was
    // neither truncated nor rewritten.
    EXPECT_EQ(create_swap_file(existing.c_str(), buffer, sizeof buffer), nullptr);
    std::ifstream kept(existing);
    std::string content;
    std::getline(kept, content);
    EXPECT_EQ(content, "player's data");

    std::string fresh = (folder.path / "new.swp").string();
    std::FILE* file = create_swap_file(fresh.c_str(), buffer, sizeof buffer);
    ASSERT_NE(file, nullptr);
    // With an explicit name, the buffer receives that same path unchanged.
    EXPECT_EQ(std::string(buffer), fresh);
    EXPECT_EQ(mode_of(buffer), 0600u);
    swap_file_discard(file, buffer);
}

TEST(SwapFile, no_swap_file_outlives_a_run_that_ends_normally_or_by_an_error)
{
    TempFolder folder;
    {
        Cache cache(65536, true);
        // Forty unlocked 3000-byte objects total 120000 bytes, more than the 65536 asked for, so
        // some must go to the swap file.
        for (int i = 0; i < 40; ++i)
            evicted_object(cache, 3000, static_cast<std::uint8_t>(i));
        EXPECT_GT(cache.global->swap.slot_count, 0);
        EXPECT_EQ(folder.files().size(), 1u);
    }
    // Destroying the Cache at the end of the scope must remove the file.
    EXPECT_TRUE(folder.files().empty()) << "after a normal end";

    // A run that ends by an error: the entry's handler closes the cache.
    {
        Cache cache(MCM_FIRST_CHUNK_SIZE, true);
        // The loop only ends when error_of catches the signalled error, since no object is ever
        // unlocked.
        int error = error_of(&cache.ec, [&] {
            for (;;)
                cache.alloc(3000, nullptr);  // all locked: ends in error 11
        });
        EXPECT_EQ(error, ERR_NO_OBJECT_MEMORY);
        EXPECT_EQ(folder.files().size(), 1u);
        // Closing the swap, as the entry's handler does, must delete the file while the Cache
        // still exists; the Cache's later destruction leaves the folder empty.
        mcs_close(&cache.global->swap);
        EXPECT_TRUE(folder.files().empty()) << "closed by the handler";
    }
    EXPECT_TRUE(folder.files().empty());
}

TEST(SwapFile, swapping_off_leaves_a_named_file_alone)
{
    TempFolder folder;
    std::string named = (folder.path / "named.swp").string();
    std::ofstream(named) << "x";
    {
        ErrorContext ec{};
        // Only the name of an existing file is given, with no handle; closing and terminating must
        // leave that file in place, so the folder still holds one entry.
        McmGlobalContext* g = mcmini(700000, MCM_DEFAULT_PAGES, 0xFFFFFFFF, nullptr, named.c_str(), &ec);
        mcs_close(&g->swap);
        mcm_term(g);
    }
    EXPECT_EQ(folder.files().size(), 1u);
}

TEST(SwapFile, compaction_drops_free_slots_and_renumbers_the_rest)
{
    TempFolder folder;
    Cache cache(700000, true);
    McmObject a = evicted_object(cache, 100, 1);
    McmObject b = evicted_object(cache, 200, 2);
    McmObject c = evicted_object(cache, 300, 3);
    // Evicting until mcm_evict returns false puts all three objects in the swap file, giving three
    // slots and 100 + 200 + 300 = 600 bytes used.
    while (mcm_evict(cache.global, 1)) {
    }
    McsContext* swap = &cache.global->swap;
    ASSERT_EQ(swap->slot_count, 3);
    ASSERT_EQ(swap->used_size, 600u);
    mcm_lock(cache.client, b);  // its slot is free now

    // Dropping b's 200 bytes takes used_size from 600 to 400 and slot_count from 3 to 2; a keeps
    // slot 0, c is renumbered to 1 and its data moves to position 100, right after a's 100 bytes.
    mcs_compact(swap);
    EXPECT_EQ(swap->slot_count, 2);
    EXPECT_EQ(swap->used_size, 400u);
    // The low 16 bits of load_position hold the slot number; b, back in memory, holds MCS_NO_SLOT.
    EXPECT_EQ(cache.header_of(a)->load_position & 0xFFFF, 0u);
    EXPECT_EQ(cache.header_of(c)->load_position & 0xFFFF, 1u);
    EXPECT_EQ(cache.header_of(b)->load_position & 0xFFFF, MCS_NO_SLOT);
    EXPECT_EQ(swap->slot_pages[0][1].position, 100u);
    // Checking c's first and last bytes and a's last byte after loading shows that the data moved
    // with the renumbered slots.
    std::uint8_t* data = mcm_lock(cache.client, c);
    EXPECT_EQ(data[0], 3);
    EXPECT_EQ(data[299], 3);
    EXPECT_EQ(mcm_lock(cache.client, a)[99], 1);
    EXPECT_EQ(structure_fault(cache.global), "");
}

TEST(SwapFile, freeing_an_evicted_object_frees_its_slot)
{
    TempFolder folder;
    Cache cache(700000, true);
    McmObject a = evicted_object(cache, 100, 1);
    ASSERT_TRUE(mcm_evict(cache.global, 1));
    // Freeing the object while it is evicted must clear MCS_SLOT_IN_USE on slot 0, the only slot
    // used.
    mcm_free(cache.client, a);
    EXPECT_FALSE(cache.global->swap.slot_pages[0][0].flags & MCS_SLOT_IN_USE);
    EXPECT_EQ(structure_fault(cache.global), "");
}

TEST(SwapFile, failures_signal_their_error_and_keep_the_object)
{
    TempFolder folder;
    // Swap limit reached even after compaction: 6.
    {
        ErrorContext ec{};
        char name[512];
        std::FILE* file = create_swap_file(nullptr, name, sizeof name);
        // The swap limit of 150 bytes is smaller than the 200-byte object, so compaction cannot
        // make room; evict signals ERR_SWAP_FULL and the object keeps its bytes in memory.
        McmGlobalContext* g = mcmini(700000, MCM_DEFAULT_PAGES, 150, file, name, &ec);
        CacheContext* client = mcm_client_init(g, MCM_DEFAULT_PAGES, nullptr, nullptr, nullptr, nullptr);
        McmObject n;
        std::memset(mcm_alloc(client, 200, MCM_NONE, &n), 9, 200);
        mcm_unlock(client, n);
        EXPECT_EQ(error_of(&ec, [&] { mcm_evict(g, 1); }), ERR_SWAP_FULL);
        EXPECT_EQ(mcm_lock(client, n)[199], 9);
        EXPECT_EQ(structure_fault(g), "");
        mcm_client_term(client);
        mcm_term(g);
    }
    // Writing fails twice (a full disk): 7.
    {
        ErrorContext ec{};
        // /dev/full opens, but every write to it fails for lack of space, so eviction ends in
        // ERR_SWAP_WRITE and the head of the LRU list stays present.
        McmGlobalContext* g = mcmini(700000, MCM_DEFAULT_PAGES, 0xFFFFFFFF, std::fopen("/dev/full", "w+b"),
                                     nullptr, &ec);
        CacheContext* client = mcm_client_init(g, MCM_DEFAULT_PAGES, nullptr, nullptr, nullptr, nullptr);
        McmObject n;
        std::memset(mcm_alloc(client, 200, MCM_NONE, &n), 9, 200);
        mcm_unlock(client, n);
        EXPECT_EQ(error_of(&ec, [&] { mcm_evict(g, 1); }), ERR_SWAP_WRITE);
        EXPECT_TRUE(mcm_header(g, g->lru_head)->flags & MCM_FLAG_PRESENT);
        EXPECT_EQ(mcm_lock(client, n)[0], 9);
        EXPECT_EQ(structure_fault(g), "");
        mcm_client_term(client);
        mcm_term(g);
    }
    // Seeking fails (the file is a pipe): 2.
    {
        int ends[2];
        ASSERT_EQ(::pipe(ends), 0);
        ErrorContext ec{};
        // The write end of a pipe cannot seek, so positioning a record fails with ERR_SWAP_SEEK.
        McmGlobalContext* g = mcmini(700000, MCM_DEFAULT_PAGES, 0xFFFFFFFF, ::fdopen(ends[1], "w"), nullptr, &ec);
        CacheContext* client = mcm_client_init(g, MCM_DEFAULT_PAGES, nullptr, nullptr, nullptr, nullptr);
        McmObject n;
        mcm_alloc(client, 200, MCM_NONE, &n);
        mcm_unlock(client, n);
        EXPECT_EQ(error_of(&ec, [&] { mcm_evict(g, 1); }), ERR_SWAP_SEEK);
        EXPECT_EQ(structure_fault(g), "");
        mcm_client_term(client);
        mcm_term(g);
        ::close(ends[0]);
    }
    // The file lost its data behind the cache's back: reading is 3.
    {
        Cache cache(700000, true);
        McmObject n = evicted_object(cache, 200, 4);
        ASSERT_TRUE(mcm_evict(cache.global, 1));
        // Cutting the file to 10 bytes leaves the 200-byte record unreadable; both lock attempts
        // fail the same way, and the object stays absent rather than half loaded.
        ASSERT_EQ(::ftruncate(fileno(cache.global->swap.file), 10), 0);
        for (int i = 0; i < 2; ++i)
            EXPECT_EQ(error_of(&cache.ec, [&] { mcm_lock(cache.client, n); }), ERR_SWAP_READ);
        EXPECT_FALSE(cache.header_of(n)->flags & MCM_FLAG_PRESENT);
        EXPECT_EQ(structure_fault(cache.global), "");
    }
    EXPECT_TRUE(folder.files().empty());
}

TEST(SwapFile, slot_count_is_bounded_at_65535)
{
    TempFolder folder;
    Cache cache(700000, true);
    McsContext* swap = &cache.global->swap;
    // Fill the slot table by hand: 65535 slots, all in use.
    for (int page = 1; page < MCS_SLOT_PAGES; ++page)
        swap->slot_pages[page] = static_cast<McsSlot*>(mem_alloc(&cache.ec, 256 * sizeof(McsSlot), "test"));
    // Slot i lives on page i / 256 at entry i % 256; for example, slot 300 is page 1, entry 44.
    // Page 0 comes from the cache, and pages from 1 on are allocated above.
    for (std::uint32_t i = 0; i < MCS_MAX_SLOTS; ++i)
        swap->slot_pages[i / 256][i % 256] = McsSlot{0, 0, 0, 0xFFFF, MCS_SLOT_IN_USE};
    swap->slot_count = static_cast<std::uint16_t>(MCS_MAX_SLOTS);
    std::uint8_t data[4] = {};
    // With every slot in use and MCS_NO_SLOT passed, the write needs a new slot and must fail with
    // ERR_SWAP_SLOTS.
    EXPECT_EQ(error_of(&cache.ec, [&] { mcsout(swap, 2, data, 4, MCS_NO_SLOT, true); }), ERR_SWAP_SLOTS);
}
