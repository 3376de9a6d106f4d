// Edge cases of the cache that a game can feel: sizes and limits, splitting,
// lock nesting, moving and growing, compaction around locked blocks, eviction
// order, swap-in, revert, and every error number.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <random>

#include "cache_fixture.h"
#include "tads_encodings.h"

using namespace cachetest;

// A huge request must come back as a null pointer (error 1), not abort the test.
extern "C" const char* __asan_default_options()
{
    // AddressSanitizer reads this at start-up. Without it, the SIZE_MAX / 2 request in
    // system_memory_refusal_is_error_1 would be reported as an allocation-size error that ends the
    // process, instead of mem_alloc seeing a null pointer.
    return "allocator_may_return_null=1";
}

namespace {

// A cache limit of one chunk's worth, so the tests that use it work inside the first chunk alone.
// They read that chunk's free room from header 1 before allocating anything.
constexpr std::uint32_t FIRST_CHUNK_ONLY = 32768;

// Objects come back locked from cache.alloc, which is why tests unlock them before freeing or
// evicting. Byte i gets seed + i cut to 8 bits, so seed 250 gives 250, 251, …, 255, 0, 1, and a
// shifted or mixed-up copy fails holds_pattern.
std::uint8_t* alloc_filled(Cache& cache, std::size_t size, McmObject* number, std::uint8_t seed)
{
    std::uint8_t* data = cache.alloc(size, number);
    for (std::size_t i = 0; i < size; ++i)
        data[i] = static_cast<std::uint8_t>(seed + i);
    return data;
}

// Checks only the first size bytes, so a block that was grown, or rounded up past the request,
// still matches.
bool holds_pattern(const std::uint8_t* data, std::size_t size, std::uint8_t seed)
{
    for (std::size_t i = 0; i < size; ++i)
        if (data[i] != static_cast<std::uint8_t>(seed + i))
            return false;
    return true;
}

// Follows next links from free_blocks, with no loop guard. Call structure_fault first where the
// list might be broken.
std::uint16_t free_list_length(McmGlobalContext* g)
{
    std::uint16_t count = 0;
    for (McmHeaderNo n = g->free_blocks; n != MCM_NONE; n = mcm_header(g, n)->next)
        ++count;
    return count;
}

} // namespace

// Each case gets a fresh cache, so an earlier refusal or block can't change the allowance of a
// later one.
TEST(MemoryCache, request_sizes_round_up_and_are_bounded)
{
    struct Case {
        std::size_t request;
        int error;
        // Sizes are rounded up to a multiple of 4: 1 gives 4, 41 gives 44, and 0 stays 0.
        std::uint16_t size;
    } cases[] = {
        {0, 0, 0},
        {1, 0, 4},
        {41, 0, 44},
        {32769, ERR_OBJECT_TOO_BIG, 0},
        // No chunk has a block that large (at most 32764 bytes).
        {32768, ERR_NO_OBJECT_MEMORY, 0},
    };
    for (const Case& c : cases) {
        Cache cache(700000, false);
        // Taken before the request, so a refused request can be shown to have taken no chunk from
        // the allowance.
        std::uint32_t allowance = cache.global->allowance;
        McmObject number = MCM_NONE;
        // error_of turns the signalled error into its number; 0 means the call returned normally.
        EXPECT_EQ(error_of(&cache.ec, [&] { cache.alloc(c.request, &number); }), c.error) << c.request;
        if (c.error == 0) {
            EXPECT_EQ(mcm_object_size(cache.client, number), c.size) << c.request;
        } else {
            // Refused without taking chunks: under the default limit of 4 GB
            // taking them all first was a hang.
            EXPECT_EQ(cache.global->allowance, allowance) << c.request;
        }
        EXPECT_EQ(structure_fault(cache.global), "");
    }
}

// The expected counts fit whole chunks of 32768 counted against the limit, with the first chunk
// unable to hold a full block. 3 * 32768 allows three chunks and so two full blocks, 65536 allows
// two chunks and one block, and 65535 allows only one chunk and no block.
TEST(MemoryCache, limit_is_counted_in_whole_chunks)
{
    struct Case {
        std::uint32_t limit;
        int chunks;
    } cases[] = {{700000, 20}, {32767, 0}, {32768, 0}, {65535, 0}, {65536, 1}, {3 * 32768, 2}};
    for (const Case& c : cases) {
        Cache cache(c.limit, false);
        // Each later chunk holds exactly one block of 32764 bytes; the first
        // chunk has less room.
        int placed = 0;
        McmObject number;
        // The blocks are never unlocked, and there is no swap file, so nothing can be evicted.
        // Each success must therefore take a new chunk until the limit signals an error.
        while (error_of(&cache.ec, [&] { cache.alloc(MCM_CHUNK_FREE, &number); }) == 0)
            ++placed;
        EXPECT_EQ(placed, c.chunks) << c.limit;
        // The loop must have stopped because less than one chunk's account was left, not for some
        // other reason.
        EXPECT_LT(cache.global->allowance, MCM_CHUNK_ACCOUNT);
        EXPECT_EQ(structure_fault(cache.global), "");
    }
}

// Worked cases for a 40-byte request and a 4-byte prefix. A hole of 120 leaves 80 spare, which is
// split into a free block of 76. A hole of 104 leaves 64 and splits into 60. A hole of 100 leaves
// only 60, so the whole 100 goes to the object.
TEST(MemoryCache, block_splits_only_with_64_bytes_to_spare)
{
    struct Case {
        std::size_t hole;
        std::uint16_t object_size;
        int free_blocks;
        std::uint16_t remainder;
    } cases[] = {{120, 40, 1, 76}, {100, 100, 0, 0}, {104, 40, 1, 60}};
    for (const Case& c : cases) {
        Cache cache(FIRST_CHUNK_ONLY, false);
        // Header 1 describes the free rest of the first chunk right after the cache is made.
        std::uint16_t room = mcm_header(cache.global, 1)->size;
        McmObject hole, filler, taker;
        cache.alloc(c.hole, &hole);
        // The filler takes exactly what is left after the hole and its prefix, so no free block is
        // left anywhere. The assert below checks this.
        cache.alloc(room - c.hole - MCM_BLOCK_PREFIX, &filler);
        ASSERT_EQ(free_list_length(cache.global), 0);
        // Unlocking first is required: freeing a locked object signals ERR_FREE_LOCKED. Afterwards
        // the hole is the only free block, so the next allocation must use it.
        mcm_unlock(cache.client, hole);
        mcm_free(cache.client, hole);

        cache.alloc(40, &taker);
        EXPECT_EQ(mcm_object_size(cache.client, taker), c.object_size) << c.hole;
        ASSERT_EQ(free_list_length(cache.global), c.free_blocks) << c.hole;
        if (c.free_blocks) {
            EXPECT_EQ(mcm_header(cache.global, cache.global->free_blocks)->size, c.remainder);
        }
        EXPECT_EQ(structure_fault(cache.global), "");
    }
}

// An object enters the LRU list only when its lock count reaches zero. It then goes in at the
// tail, the most recent end.
TEST(MemoryCache, object_joins_lru_only_when_last_lock_goes)
{
    Cache cache(700000, false);
    McmObject a, b;
    cache.alloc(8, &a);
    cache.alloc(8, &b);
    // b is unlocked first, so it becomes the head and a later joins behind it.
    mcm_unlock(cache.client, b);
    mcm_lock(cache.client, a);  // locked twice now
    mcm_unlock(cache.client, a);
    McmHeader* h = cache.header_of(a);
    EXPECT_TRUE(h->flags & MCM_FLAG_LOCKED);
    EXPECT_FALSE(h->flags & MCM_FLAG_ON_LRU);
    EXPECT_EQ(h->lock_count, 1);

    mcm_unlock(cache.client, a);
    EXPECT_FALSE(h->flags & MCM_FLAG_LOCKED);
    EXPECT_TRUE(h->flags & MCM_FLAG_ON_LRU);
    EXPECT_EQ(cache.global->lru_tail, cache.client->mapping_pages[0][a]);
    EXPECT_EQ(cache.global->lru_head, cache.client->mapping_pages[0][b]);
    // Unlocking an unlocked object changes nothing.
    mcm_unlock(cache.client, a);
    EXPECT_EQ(h->lock_count, 0);

    // A lock and unlock moves an object to the most recent end.
    mcm_lock(cache.client, b);
    mcm_unlock(cache.client, b);
    EXPECT_EQ(cache.global->lru_tail, cache.client->mapping_pages[0][b]);
    EXPECT_EQ(structure_fault(cache.global), "");
}

TEST(MemoryCache, lru_order_is_the_order_of_last_unlocks_by_every_way_of_unlocking)
{
    // Random locks and unlocks by number, by header (several at once) and of
    // possibly freed numbers, frees and new objects, against a model: the
    // LRU list holds the unlocked objects in the order their last lock went.
    Cache cache(700000, false);
    constexpr int OBJECTS = 12;
    McmObject numbers[OBJECTS];
    int locks[OBJECTS];
    // The model keeps only unlocked, live objects, least recent first, in the same order as the
    // walk from lru_head.
    std::vector<McmObject> order;  // the model's LRU list, least recent first
    for (int i = 0; i < OBJECTS; ++i) {
        cache.alloc(8, &numbers[i]);
        // Each allocation returns the object locked once.
        locks[i] = 1;
    }
    // Removing before appending keeps each object in the list at most once. It also moves an
    // object that is unlocked again to the most recent end.
    auto went_unlocked = [&](McmObject o) {
        order.erase(std::remove(order.begin(), order.end(), o), order.end());
        order.push_back(o);
    };
    // A fixed seed makes every run take the same 20000 steps, so a failing step number can be
    // reproduced.
    std::mt19937 random(3);
    for (int step = 0; step < 20000; ++step) {
        int i = static_cast<int>(random() % OBJECTS);
        McmObject o = numbers[i];
        // The header number is read before the switch, so case 5 still has it after the number is
        // freed and reused.
        McmHeaderNo n = cache.client->mapping_pages[0][o];
        switch (random() % 6) {
        case 0:
            mcm_lock(cache.client, o);
            ++locks[i];
            break;
        case 1:
            if (locks[i] > 0) {
                mcm_unlock(cache.client, o);
                if (--locks[i] == 0)
                    went_unlocked(o);
            }
            break;
        case 2:
            if (locks[i] > 0) {
                mcm_unlock_if_mapped(cache.client, o);
                if (--locks[i] == 0)
                    went_unlocked(o);
            }
            break;
        case 3:
            if (locks[i] > 0) {
                // Several locks taken and given back through the header.
                auto count = static_cast<std::uint16_t>(1 + random() % 3);
                mcm_relock_header(cache.global, n, count);
                mcm_unlock_header(cache.global, n, static_cast<std::uint16_t>(count + 1));
                if (--locks[i] == 0)
                    went_unlocked(o);
            }
            break;
        case 4:
            if (locks[i] == 0) {
                // The pointer a lock returns must map back to the same header that the client's
                // mapping holds.
                ASSERT_EQ(mcm_header_of_locked(mcm_lock(cache.client, o)), n);
                mcm_unlock(cache.client, o);
                went_unlocked(o);
            }
            break;
        case 5:
            if (locks[i] == 0) {
                // Only unlocked objects are freed here. The new object may reuse the number, so
                // numbers[i] is replaced and starts with one lock.
                mcm_free(cache.client, o);
                order.erase(std::remove(order.begin(), order.end(), o), order.end());
                // Unlocking a freed number is nothing.
                mcm_unlock_if_mapped(cache.client, o);
                cache.alloc(8 + 4 * (random() % 8), &numbers[i]);
                locks[i] = 1;
            }
            break;
        }
        // The actual LRU list is read back as object numbers by matching each header against every
        // live object's mapping.
        std::vector<McmObject> listed;
        for (McmHeaderNo h = cache.global->lru_head; h != MCM_NONE; h = mcm_header(cache.global, h)->next)
            for (int j = 0; j < OBJECTS; ++j)
                if (cache.client->mapping_pages[0][numbers[j]] == h)
                    listed.push_back(numbers[j]);
        ASSERT_EQ(listed, order) << "step " << step;
        for (int j = 0; j < OBJECTS; ++j)
            ASSERT_EQ(cache.header_of(numbers[j])->lock_count, locks[j]) << "step " << step;
        ASSERT_EQ(structure_fault(cache.global), "") << "step " << step;
    }
}

// Covers all three outcomes of growing an object: in place into a free neighbour, by moving, or
// refusal.
TEST(MemoryCache, realloc_grows_in_place_moves_or_refuses)
{
    // Growing into a free follower keeps the address.
    {
        Cache cache(FIRST_CHUNK_ONLY, false);
        McmObject a, b;
        std::uint8_t* data = alloc_filled(cache, 100, &a, 1);
        // b is freed right after a, so a's neighbour is a free block big enough to take a in place
        // at 180 bytes.
        cache.alloc(1000, &b);
        mcm_unlock(cache.client, b);
        mcm_free(cache.client, b);
        EXPECT_EQ(mcm_realloc(cache.client, a, 180), data);
        EXPECT_EQ(mcm_object_size(cache.client, a), 180);
        EXPECT_TRUE(holds_pattern(data, 100, 1));
        EXPECT_EQ(structure_fault(cache.global), "");
    }
    // With an object behind it, it moves, keeps its data and returns locked.
    {
        Cache cache(FIRST_CHUNK_ONLY, false);
        McmObject a, b;
        std::uint8_t* old = alloc_filled(cache, 100, &a, 1);
        alloc_filled(cache, 100, &b, 50);
        // a starts unlocked. The successful move hands it back with exactly one lock, the one
        // realloc took.
        mcm_unlock(cache.client, a);
        std::uint8_t* moved = mcm_realloc(cache.client, a, 400);
        EXPECT_NE(moved, old);
        EXPECT_TRUE(holds_pattern(moved, 100, 1));
        EXPECT_EQ(cache.header_of(a)->lock_count, 1);
        EXPECT_TRUE(holds_pattern(mcm_lock(cache.client, b), 100, 50));
        EXPECT_EQ(structure_fault(cache.global), "");
    }
    // Locked twice by its caller, it cannot move: error 5, nothing changes.
    {
        Cache cache(FIRST_CHUNK_ONLY, false);
        McmObject a, b;
        std::uint8_t* data = alloc_filled(cache, 100, &a, 1);
        cache.alloc(100, &b);
        // The lock from alloc plus this one makes two. A move is needed because b sits behind a,
        // and realloc refuses it.
        mcm_lock(cache.client, a);
        EXPECT_EQ(error_of(&cache.ec, [&] { mcm_realloc(cache.client, a, 400); }), ERR_REALLOC_LOCKED);
        EXPECT_EQ(cache.header_of(a)->data, data);
        EXPECT_EQ(cache.header_of(a)->lock_count, 2);
        EXPECT_EQ(structure_fault(cache.global), "");
    }
    // No room to move: error 12, and the lock this call took is given back.
    {
        Cache cache(FIRST_CHUNK_ONLY, false);
        std::uint16_t room = mcm_header(cache.global, 1)->size;
        McmObject a, b;
        alloc_filled(cache, 100, &a, 1);
        // Sized so that only 64 bytes of the first chunk stay free after a and b. That is far
        // below 400, and the limit allows no second chunk and there is no swap file to evict to.
        cache.alloc(room - 100 - 2 * MCM_BLOCK_PREFIX - 64, &b);
        mcm_unlock(cache.client, a);
        EXPECT_EQ(error_of(&cache.ec, [&] { mcm_realloc(cache.client, a, 400); }), ERR_NO_MOVE_MEMORY);
        EXPECT_EQ(cache.header_of(a)->lock_count, 0);
        EXPECT_TRUE(holds_pattern(mcm_lock(cache.client, a), 100, 1));
        EXPECT_EQ(structure_fault(cache.global), "");
    }
}

// Shrinking a 200-byte block splits off the rest only when 64 or more bytes are spare. At 136
// there are 64, so the object becomes 136. 137 rounds to 140, which leaves 60, so the object stays
// 200. At 100 there are 100 spare, so it splits.
TEST(MemoryCache, realloc_shrinks_by_splitting_only_with_64_bytes_to_spare)
{
    struct Case {
        std::size_t to;
        std::uint16_t size;
    } cases[] = {{136, 136}, {137, 200}, {140, 200}, {100, 100}};
    for (const Case& c : cases) {
        Cache cache(FIRST_CHUNK_ONLY, false);
        McmObject a;
        std::uint8_t* data = alloc_filled(cache, 200, &a, 3);
        // Shrinking never moves the block, whichever case applies.
        EXPECT_EQ(mcm_realloc(cache.client, a, c.to), data);
        EXPECT_EQ(mcm_object_size(cache.client, a), c.size) << c.to;
        EXPECT_TRUE(holds_pattern(data, c.to, 3));
        EXPECT_EQ(structure_fault(cache.global), "");
    }
}

TEST(MemoryCache, compaction_slides_unlocked_blocks_and_never_moves_locked_ones)
{
    Cache cache(FIRST_CHUNK_ONLY, false);
    McmObject a, b, c, d, e;
    // The chunk holds a, b, c, d, e in that order. c stays locked from alloc, and pd is kept so
    // e's new address can be checked.
    std::uint8_t* pa = alloc_filled(cache, 200, &a, 10);
    cache.alloc(200, &b);
    std::uint8_t* pc = alloc_filled(cache, 200, &c, 30);
    std::uint8_t* pd = cache.alloc(200, &d);
    alloc_filled(cache, 200, &e, 50);
    for (McmObject n : {a, b, d, e})
        mcm_unlock(cache.client, n);
    mcm_free(cache.client, b);
    mcm_free(cache.client, d);
    // The three free blocks are b's hole, d's hole and the untouched rest of the chunk.
    ASSERT_EQ(free_list_length(cache.global), 3);

    mcm_compact(cache.global);
    // a lies before every hole; c is locked; e slides down into d's place and
    // the hole behind it joins the free rest of the chunk. b's hole stays,
    // walled in by the locked c.
    EXPECT_EQ(cache.header_of(a)->data, pa);
    EXPECT_EQ(cache.header_of(c)->data, pc);
    EXPECT_EQ(cache.header_of(e)->data, pd);
    EXPECT_TRUE(holds_pattern(pa, 200, 10));
    EXPECT_TRUE(holds_pattern(pc, 200, 30));
    EXPECT_TRUE(holds_pattern(pd, 200, 50));
    EXPECT_EQ(free_list_length(cache.global), 2);
    EXPECT_EQ(structure_fault(cache.global), "");

    // Once c is unlocked, everything gathers into one free block at the end.
    mcm_unlock(cache.client, c);
    mcm_compact(cache.global);
    EXPECT_EQ(free_list_length(cache.global), 1);
    EXPECT_TRUE(holds_pattern(cache.header_of(c)->data, 200, 30));
    EXPECT_TRUE(holds_pattern(cache.header_of(e)->data, 200, 50));
    EXPECT_EQ(structure_fault(cache.global), "");
}

TEST(MemoryCache, eviction_takes_least_recently_used_large_enough_object_first)
{
    TempFolder folder;
    Cache cache(700000, true);
    McmObject small_old, large, small_new;
    // Unlocking in this order puts small_old at the LRU head and small_new at the tail.
    alloc_filled(cache, 40, &small_old, 1);
    alloc_filled(cache, 400, &large, 2);
    alloc_filled(cache, 40, &small_new, 3);
    for (McmObject n : {small_old, large, small_new})
        mcm_unlock(cache.client, n);

    // First pass: only objects of at least the size.
    EXPECT_TRUE(mcm_evict(cache.global, 300));
    EXPECT_TRUE(cache.header_of(small_old)->flags & MCM_FLAG_PRESENT);
    EXPECT_FALSE(cache.header_of(large)->flags & MCM_FLAG_PRESENT);
    EXPECT_TRUE(cache.header_of(small_new)->flags & MCM_FLAG_PRESENT);

    // Second pass: any object, oldest first, until enough is freed.
    EXPECT_TRUE(mcm_evict(cache.global, 60));
    EXPECT_FALSE(cache.header_of(small_old)->flags & MCM_FLAG_PRESENT);
    EXPECT_FALSE(cache.header_of(small_new)->flags & MCM_FLAG_PRESENT);
    // Nothing unlocked and present is left, so the request can't be met and false comes back.
    EXPECT_FALSE(mcm_evict(cache.global, 4));
    EXPECT_EQ(structure_fault(cache.global), "");
}

TEST(MemoryCache, locked_and_unswappable_objects_are_not_evicted)
{
    McmObject a;
    {
        Cache cache(700000, false);  // no swap file: nothing new can go
        cache.alloc(40, &a);
        mcm_unlock(cache.client, a);
        EXPECT_FALSE(mcm_evict(cache.global, 4));
        EXPECT_TRUE(cache.header_of(a)->flags & MCM_FLAG_PRESENT);
    }
    {
        TempFolder folder;
        Cache cache(700000, true);
        // The object keeps the lock from alloc, so a swap file alone doesn't make it evictable.
        cache.alloc(40, &a);
        EXPECT_FALSE(mcm_evict(cache.global, 4));
        EXPECT_TRUE(cache.header_of(a)->flags & MCM_FLAG_PRESENT);
    }
}

TEST(MemoryCache, evicted_object_comes_back_from_its_slot_and_the_slot_is_reused)
{
    TempFolder folder;
    Cache cache(700000, true);
    McmObject a;
    alloc_filled(cache, 300, &a, 7);
    mcm_unlock(cache.client, a);
    ASSERT_TRUE(mcm_evict(cache.global, 300));
    McsContext* swap = &cache.global->swap;
    ASSERT_EQ(swap->slot_count, 1);
    // The low 16 bits of load_position hold the swap slot number while the object is swapped out.
    EXPECT_EQ(cache.header_of(a)->load_position & 0xFFFF, 0u);
    EXPECT_TRUE(swap->slot_pages[0][0].flags & MCS_SLOT_IN_USE);

    std::uint8_t* data = mcm_lock(cache.client, a);
    EXPECT_TRUE(holds_pattern(data, 300, 7));
    // Swapping in releases the slot, so the next eviction may take it again.
    EXPECT_FALSE(swap->slot_pages[0][0].flags & MCS_SLOT_IN_USE);

    data[0] = 99;
    // The change is made through the pointer and then touched, so the next eviction writes the new
    // byte rather than keeping the old slot contents.
    mcm_touch(cache.client, a);
    mcm_unlock(cache.client, a);
    ASSERT_TRUE(mcm_evict(cache.global, 300));
    EXPECT_EQ(swap->slot_count, 1) << "the free slot is taken again";
    EXPECT_EQ(mcm_lock(cache.client, a)[0], 99);
    EXPECT_EQ(structure_fault(cache.global), "");
}

TEST(MemoryCache, full_cache_evicts_to_make_room)
{
    TempFolder folder;
    // 40 objects of 3000 bytes are far more than a limit of 65536 holds. Later allocations must
    // evict earlier, unlocked ones to swap, and the read-back loop then swaps them in again.
    Cache cache(65536, true);
    std::vector<McmObject> numbers;
    for (int i = 0; i < 40; ++i) {
        McmObject n;
        alloc_filled(cache, 3000, &n, static_cast<std::uint8_t>(i));
        mcm_unlock(cache.client, n);
        numbers.push_back(n);
    }
    for (int i = 0; i < 40; ++i) {
        EXPECT_TRUE(holds_pattern(mcm_lock(cache.client, numbers[i]), 3000, static_cast<std::uint8_t>(i)));
        mcm_unlock(cache.client, numbers[i]);
    }
    EXPECT_GT(cache.global->swap.slot_count, 20);
    EXPECT_EQ(structure_fault(cache.global), "");
}

namespace {

// client is set only after the Cache is built, because the Cache constructor already needs a
// pointer to this log as the revert context.
struct RevertLog {
    CacheContext* client = nullptr;
    std::vector<McmObject> calls;
};

// Records the call and then changes the first byte to 0xEE. The tests can then tell whether a
// revert ran before the data was handed out.
void record_revert(void* context, McmObject number)
{
    auto* log = static_cast<RevertLog*>(context);
    log->calls.push_back(number);
    // What a real revert does: lock, change, touch, unlock.
    std::uint8_t* data = mcm_lock(log->client, number);
    data[0] = 0xEE;
    mcm_touch(log->client, number);
    mcm_unlock(log->client, number);
}

// Fills the whole block with the low byte of the load position; position 5 gives bytes of 5. The
// context is ignored and passed as nullptr.
void load_position_bytes(void* context, std::uint32_t position, std::uint8_t* destination, std::uint16_t size)
{
    std::memset(destination, static_cast<int>(position), size);
}

} // namespace

TEST(MemoryCache, revert_runs_now_when_present_and_on_next_load_otherwise)
{
    TempFolder folder;
    RevertLog log;
    Cache cache(700000, true, 0xFFFFFFFF, MCM_DEFAULT_PAGES, MCM_DEFAULT_PAGES, load_position_bytes, nullptr,
                record_revert, &log);
    log.client = cache.client;
    McmObject present, evicted;
    cache.alloc(40, &present);
    cache.alloc(40, &evicted);
    mcm_unlock(cache.client, present);
    mcm_unlock(cache.client, evicted);
    // Number 77 is registered with 40 bytes and load position 5 but is not loaded. Its bytes come
    // from load_position_bytes on the first lock.
    mcm_reserve(cache.client, 40, 77, 5);

    mcm_revert_object(cache.client, present);
    EXPECT_EQ(log.calls, std::vector<McmObject>{present});

    // Locking present leaves evicted as the only unlocked object, so it is the one the eviction
    // takes.
    mcm_lock(cache.client, present);
    ASSERT_TRUE(mcm_evict(cache.global, 40));  // evicts `evicted`, the older one
    ASSERT_FALSE(cache.header_of(evicted)->flags & MCM_FLAG_PRESENT);
    // Neither object is in memory, so neither revert runs now. Each is only marked pending, which
    // is why the log still holds one call.
    mcm_revert_object(cache.client, evicted);
    mcm_revert_object(cache.client, 77);
    EXPECT_EQ(log.calls.size(), 1u);
    EXPECT_TRUE(cache.header_of(evicted)->flags & MCM_FLAG_REVERT_PENDING);

    // The lock swaps evicted in and runs the pending revert before handing out the data.
    EXPECT_EQ(mcm_lock(cache.client, evicted)[0], 0xEE);
    EXPECT_FALSE(cache.header_of(evicted)->flags & MCM_FLAG_REVERT_PENDING);
    std::uint8_t* loaded = mcm_lock(cache.client, 77);
    EXPECT_EQ(loaded[0], 0xEE);
    // Byte 0 was changed by the revert; byte 1 still holds the loaded position byte.
    EXPECT_EQ(loaded[1], 5);
    EXPECT_EQ(log.calls, (std::vector<McmObject>{present, evicted, 77}));
    // The revert callback's own lock and unlock cancel out, leaving just the test's one lock.
    EXPECT_EQ(cache.header_of(77)->lock_count, 1);
    EXPECT_EQ(structure_fault(cache.global), "");
}

// One mapping page gives numbers 0 to 255, so 256 allocations use them all, and 256 or 0xFFFF lies
// past them. One header page gives the cache far fewer headers than 128 pages would.
TEST(MemoryCache, misuse_signals_its_error_and_leaves_the_cache_whole)
{
    struct Case {
        const char* what;
        int error;
        unsigned header_pages;
        unsigned mapping_pages;
        std::function<void(Cache&)> setup;
        std::function<void(Cache&)> act;
    } cases[] = {
        {"number already mapped", ERR_CLIENT_MAPPED, 128, 128,
         [](Cache& c) { mcm_alloc(c.client, 8, 5, nullptr); },
         [](Cache& c) { mcm_alloc(c.client, 8, 5, nullptr); }},
        {"reserving a mapped number", ERR_CLIENT_MAPPED, 128, 128,
         [](Cache& c) { mcm_reserve(c.client, 8, 5, 0); },
         [](Cache& c) { mcm_reserve(c.client, 8, 5, 0); }},
        {"every number taken", ERR_NO_CLIENT_NUMBER, 128, 1,
         [](Cache& c) { for (int i = 0; i < 256; ++i) mcm_alloc(c.client, 4, MCM_NONE, nullptr); },
         [](Cache& c) { mcm_alloc(c.client, 4, MCM_NONE, nullptr); }},
        {"number beyond the mapping pages", ERR_NO_CLIENT_NUMBER, 128, 1, [](Cache&) {},
         [](Cache& c) { mcm_reserve(c.client, 4, 256, 0); }},
        {"no header left to register", ERR_NO_HEADER, 1, 128,
         [](Cache& c) { for (int i = 0; i < 254; ++i) mcm_reserve(c.client, 4, static_cast<McmObject>(i), 0); },
         [](Cache& c) { mcm_reserve(c.client, 4, 300, 0); }},
        {"nothing to load a registered object from", ERR_NO_LOAD_SOURCE, 128, 128,
         [](Cache& c) { mcm_reserve(c.client, 40, 3, 100); },
         [](Cache& c) { mcm_lock(c.client, 3); }},
        {"freeing a locked object", ERR_FREE_LOCKED, 128, 128,
         [](Cache& c) { mcm_alloc(c.client, 8, 2, nullptr); },
         [](Cache& c) { mcm_free(c.client, 2); }},
        {"locking an unmapped number", ERR_LOCK_UNMAPPED, 128, 128, [](Cache&) {},
         [](Cache& c) { mcm_lock(c.client, 9); }},
        {"locking a freed object", ERR_LOCK_UNMAPPED, 128, 128,
         [](Cache& c) { mcm_alloc(c.client, 8, 2, nullptr); mcm_unlock(c.client, 2); mcm_free(c.client, 2); },
         [](Cache& c) { mcm_lock(c.client, 2); }},
        {"locking past the mapping pages", ERR_LOCK_UNMAPPED, 128, 1, [](Cache&) {},
         [](Cache& c) { mcm_lock(c.client, 0xFFFF); }},
        {"unlocking an unmapped number", ERR_LOCK_UNMAPPED, 128, 128, [](Cache&) {},
         [](Cache& c) { mcm_unlock(c.client, 4000); }},
        {"growing past the largest object", ERR_OBJECT_TOO_BIG, 128, 128,
         [](Cache& c) { mcm_alloc(c.client, 8, 2, nullptr); },
         [](Cache& c) { mcm_realloc(c.client, 2, 40000); }},
        {"registering past the largest object", ERR_OBJECT_TOO_BIG, 128, 128, [](Cache&) {},
         [](Cache& c) { mcm_reserve(c.client, 32769, 2, 0); }},
    };
    // Each case gets a fresh cache with its own page counts, so one case's setup can't cause
    // another's error.
    for (const Case& c : cases) {
        Cache cache(700000, false, 0xFFFFFFFF, c.header_pages, c.mapping_pages);
        // Setup must pass cleanly, so the error counted comes from act alone.
        ASSERT_EQ(error_of(&cache.ec, [&] { c.setup(cache); }), 0) << c.what;
        EXPECT_EQ(error_of(&cache.ec, [&] { c.act(cache); }), c.error) << c.what;
        EXPECT_EQ(structure_fault(cache.global), "") << c.what;
    }
}

TEST(MemoryCache, failed_load_leaves_object_registered_and_memory_free)
{
    Cache cache(FIRST_CHUNK_ONLY, false);
    // Load position 0 is registered, but the cache has no load callback, so every load attempt
    // must fail.
    mcm_reserve(cache.client, 400, 3, 0);
    std::uint16_t room = mcm_header(cache.global, 1)->size;
    // Three failed locks show that each attempt gives back whatever memory it took for the load.
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(error_of(&cache.ec, [&] { mcm_lock(cache.client, 3); }), ERR_NO_LOAD_SOURCE);
    EXPECT_FALSE(cache.header_of(3)->flags & MCM_FLAG_PRESENT);
    EXPECT_EQ(cache.global->lru_head, MCM_NONE);
    // After compaction, a single free block of the first chunk's original size proves that no
    // failed load kept a block.
    mcm_compact(cache.global);
    EXPECT_EQ(free_list_length(cache.global), 1);
    EXPECT_EQ(mcm_header(cache.global, cache.global->free_blocks)->size, room);
    EXPECT_EQ(structure_fault(cache.global), "");
}

TEST(MemoryCache, system_memory_refusal_is_error_1)
{
    ErrorContext ec{};
    EXPECT_EQ(error_of(&ec, [&] { mem_alloc(&ec, SIZE_MAX / 2, "test"); }), ERR_NO_MEMORY);
    void* block = nullptr;
    // A zero-byte request still returns a real block, which mem_free accepts.
    EXPECT_EQ(error_of(&ec, [&] { block = mem_alloc(&ec, 0, "test"); }), 0);
    EXPECT_NE(block, nullptr);
    mem_free(block);
}
