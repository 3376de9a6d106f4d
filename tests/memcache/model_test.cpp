// Randomized model test: a seeded sequence of alloc, reserve, lock, unlock,
// touch, realloc, free and revert runs against a cache with a small limit and
// a swap file, so that compaction, eviction and swap-in happen all the time.
// A plain map of byte vectors is the reference; after every step every object
// must hold exactly the model's bytes (in memory, in its swap slot, or in its
// game-file image) and the chunks and lists must agree with one another.
#include <gtest/gtest.h>

#include <map>
#include <random>

#include <unistd.h>

#include "cache_fixture.h"
#include "tads_encodings.h"

using namespace cachetest;

namespace {

// These limits keep objects few, small and mostly unlocked under a 65536 limit, so eviction,
// swap-in and compaction happen constantly.
constexpr int STEPS = 100000;
constexpr std::size_t MAX_OBJECTS = 80;
// maybe_keep_locked keeps a fresh lock only while the total, counting it, is at most this value.
// Otherwise it unlocks at once.
constexpr int MAX_LOCKED = 3;
// Explicit numbers for alloc and reserve are drawn from 0 to 299. Locks of 300 to 399 must
// therefore hit unmapped numbers.
constexpr McmObject NUMBER_RANGE = 300;
constexpr std::size_t MAX_SIZE = 2000;

struct ModelObject {
    std::vector<std::uint8_t> bytes;  // what the object must hold
    int locks = 0;
    // Compared with the header's data pointer on every check, so a locked object that moves is
    // caught.
    std::uint8_t* held = nullptr;     // pointer handed out by the last lock
};

struct Model;

// Declared ahead of Model because its constructor passes them to the cache, with the model itself
// as their context.
void load_image(void* context, std::uint32_t position, std::uint8_t* destination, std::uint16_t size);
void revert_object(void* context, McmObject number);

// memcmp with the empty case allowed (an empty vector's data may be null).
int same_bytes(const std::uint8_t* a, const std::uint8_t* b, std::size_t n)
{
    return n == 0 ? 0 : std::memcmp(a, b, n);
}

// For example, number 2 and byte 3 give 2*7 + 3*13 + 1 = 54. Both step_revert and revert_object
// compute it, so the model and the cache agree after a revert.
std::uint8_t pattern_byte(McmObject number, std::size_t i)
{
    return static_cast<std::uint8_t>(number * 7 + i * 13 + 1);
}

struct Model {
    std::mt19937 rng;
    Cache cache;
    std::map<McmObject, ModelObject> objects;
    std::vector<std::vector<std::uint8_t>> images;  // game-file data by load position
    int locked_total = 0;
    long swap_ins = 0;
    long evictions_seen = 0;
    long file_loads = 0;
    long reverts_run = 0;
    long out_of_memory = 0;
    std::vector<std::uint8_t> swap_image;

    // rng is declared before cache, so it is seeded first. The cache stores this for both
    // callbacks, and they only use images and objects once steps run.
    explicit Model(unsigned seed)
        : rng(seed),
          cache(65536, true, 0xFFFFFFFF, MCM_DEFAULT_PAGES, MCM_DEFAULT_PAGES, load_image, this,
                revert_object, this)
    {}

    // Returns 0 to n-1 inclusive, so n must be at least 1. step only reaches any_object when
    // objects is not empty.
    std::size_t pick(std::size_t n) { return std::uniform_int_distribution<std::size_t>(0, n - 1)(rng); }
    bool chance(int percent) { return static_cast<int>(pick(100)) < percent; }

    // Writes the same random bytes to the cache block and to the model, starting at from. realloc
    // uses this to fill only the grown part.
    void fill(std::uint8_t* data, std::vector<std::uint8_t>& bytes, std::size_t from)
    {
        for (std::size_t i = from; i < bytes.size(); ++i)
            bytes[i] = data[i] = static_cast<std::uint8_t>(rng());
    }

    McmObject any_object()
    {
        auto it = objects.begin();
        std::advance(it, static_cast<long>(pick(objects.size())));
        return it->first;
    }

    // Always ends, because at most MAX_OBJECTS (80) of the 300 numbers are taken.
    McmObject free_number()
    {
        for (;;) {
            auto n = static_cast<McmObject>(pick(NUMBER_RANGE));
            if (!objects.count(n))
                return n;
        }
    }

    int run(const std::function<void()>& body) { return error_of(&cache.ec, body); }

    // Locks through the cache and checks the bytes the lock hands out.
    std::uint8_t* lock_and_check(McmObject n)
    {
        // Read before locking, so any lock that has to load counts, whether from swap or from a
        // game-file image.
        bool was_present = cache.header_of(n)->flags & MCM_FLAG_PRESENT;
        std::uint8_t* data = nullptr;
        int error = run([&] { data = mcm_lock(cache.client, n); });
        // Running out of memory is allowed here; the model stays unchanged.
        if (error == ERR_NO_OBJECT_MEMORY) {
            ++out_of_memory;
            return nullptr;
        }
        EXPECT_EQ(error, 0);
        if (!data)
            return nullptr;
        if (!was_present)
            ++swap_ins;
        ModelObject& o = objects[n];
        ++o.locks;
        ++locked_total;
        o.held = data;
        EXPECT_EQ(same_bytes(data, o.bytes.data(), o.bytes.size()), 0) << "object " << n << " after lock";
        return data;
    }

    void unlock(McmObject n)
    {
        mcm_unlock(cache.client, n);
        --objects[n].locks;
        --locked_total;
    }

    void maybe_keep_locked(McmObject n)
    {
        if (!(locked_total <= MAX_LOCKED && chance(10)))
            unlock(n);
    }

    void step_alloc()
    {
        if (objects.size() >= MAX_OBJECTS)
            return;
        std::size_t size = chance(5) ? 0 : pick(MAX_SIZE + 1);
        McmObject wanted = MCM_NONE;
        if (chance(20)) {
            wanted = static_cast<McmObject>(pick(NUMBER_RANGE));
            // Asking for a number the model already holds must be refused, and nothing is
            // recorded.
            if (objects.count(wanted)) {
                EXPECT_EQ(run([&] { mcm_alloc(cache.client, size, wanted, nullptr); }), ERR_CLIENT_MAPPED);
                return;
            }
        }
        McmObject number = MCM_NONE;
        std::uint8_t* data = nullptr;
        int error = run([&] { data = mcm_alloc(cache.client, size, wanted, &number); });
        if (error == ERR_NO_OBJECT_MEMORY) {
            ++out_of_memory;
            return;
        }
        ASSERT_EQ(error, 0);
        if (wanted != MCM_NONE) {
            EXPECT_EQ(number, wanted);
        }
        ASSERT_FALSE(objects.count(number));
        ModelObject& o = objects[number];
        o.bytes.resize(size);
        o.locks = 1;
        ++locked_total;
        o.held = data;
        fill(data, o.bytes, 0);
        maybe_keep_locked(number);
    }

    void step_reserve()
    {
        if (objects.size() >= MAX_OBJECTS)
            return;
        McmObject number = free_number();
        // The image's index in images becomes the object's load position. load_image later copies
        // it back from there.
        std::vector<std::uint8_t> image(pick(MAX_SIZE + 1));
        for (auto& b : image)
            b = static_cast<std::uint8_t>(rng());
        images.push_back(image);
        ASSERT_EQ(run([&] { mcm_reserve(cache.client, image.size(), number,
                                        static_cast<std::uint32_t>(images.size() - 1)); }), 0);
        // A reserved object starts absent and unlocked. Its expected bytes are the image until it
        // is loaded and changed.
        objects[number].bytes = image;
    }

    void step_lock()
    {
        McmObject n = any_object();
        std::uint8_t* data = lock_and_check(n);
        if (!data)
            return;
        // Touching after the change marks it, so an eviction writes the new bytes to swap instead
        // of dropping them.
        if (chance(50)) {
            ModelObject& o = objects[n];
            for (int k = 0; k < 8 && !o.bytes.empty(); ++k) {
                std::size_t i = pick(o.bytes.size());
                o.bytes[i] = data[i] = static_cast<std::uint8_t>(rng());
            }
            mcm_touch(cache.client, n);
        }
        maybe_keep_locked(n);
    }

    void step_unlock()
    {
        // Gives back a single lock: the one on the lowest-numbered object in the map that has any.
        for (auto& [n, o] : objects)
            if (o.locks > 0) {
                unlock(n);
                return;
            }
    }

    void step_realloc()
    {
        McmObject n = any_object();
        ModelObject& o = objects[n];
        std::size_t size = pick(MAX_SIZE + 500);
        bool locked_before = o.locks > 0;
        std::uint8_t* data = nullptr;
        int error = run([&] { data = mcm_realloc(cache.client, n, size); });
        // Refusal is expected only when the object holds two or more locks.
        if (error == ERR_REALLOC_LOCKED) {
            EXPECT_GE(o.locks, 2);
            return;
        }
        if (error == ERR_NO_MOVE_MEMORY || error == ERR_NO_OBJECT_MEMORY) {
            ++out_of_memory;
            return;
        }
        ASSERT_EQ(error, 0);
        EXPECT_GE(mcm_object_size(cache.client, n), size);
        // A successful realloc leaves an unlocked object with one lock and keeps an existing lock
        // count as it was.
        if (!locked_before) {
            o.locks = 1;
            ++locked_total;
        }
        // Only the bytes both sizes share must survive. Anything past them is new and is filled
        // fresh.
        std::size_t kept = std::min(size, o.bytes.size());
        EXPECT_EQ(same_bytes(data, o.bytes.data(), kept), 0) << "object " << n << " after realloc";
        o.bytes.resize(size);
        o.held = data;
        fill(data, o.bytes, kept);
        mcm_touch(cache.client, n);
        if (!locked_before)
            maybe_keep_locked(n);
    }

    void step_free()
    {
        McmObject n = any_object();
        if (objects[n].locks > 0) {
            EXPECT_EQ(run([&] { mcm_free(cache.client, n); }), ERR_FREE_LOCKED);
            return;
        }
        ASSERT_EQ(run([&] { mcm_free(cache.client, n); }), 0);
        objects.erase(n);
        EXPECT_EQ(run([&] { mcm_lock(cache.client, n); }), ERR_LOCK_UNMAPPED);
    }

    // The model takes the pattern before the call. The revert either runs now through
    // revert_object, or stays pending until the next load.
    void step_revert()
    {
        McmObject n = any_object();
        ModelObject& o = objects[n];
        for (std::size_t i = 0; i < o.bytes.size(); ++i)
            o.bytes[i] = pattern_byte(n, i);
        ASSERT_EQ(run([&] { mcm_revert_object(cache.client, n); }), 0);
    }

    void step()
    {
        // For example, a roll of 55 gives an unlock, and a roll of 99 compacts the swap file.
        std::size_t roll = pick(100);
        if (objects.empty() || roll < 15)
            step_alloc();
        else if (roll < 20)
            step_reserve();
        else if (roll < 50)
            step_lock();
        else if (roll < 60)
            step_unlock();
        else if (roll < 72)
            step_realloc();
        else if (roll < 84)
            step_free();
        else if (roll < 88)
            step_revert();
        else if (roll < 92)
            mcm_touch(cache.client, any_object());
        else if (roll < 94)
            EXPECT_EQ(run([&] { mcm_lock(cache.client, static_cast<McmObject>(NUMBER_RANGE + pick(100))); }),
                      ERR_LOCK_UNMAPPED);
        else if (roll < 96)
            EXPECT_EQ(run([&] { mcm_alloc(cache.client, MCM_MAX_OBJECT_SIZE + 1 + pick(100), MCM_NONE, nullptr); }),
                      ERR_OBJECT_TOO_BIG);
        else if (roll < 98)
            mcm_compact(cache.global);
        else
            ASSERT_EQ(run([&] { mcs_compact(&cache.global->swap); }), 0);
    }

    // Every object against the model, wherever its data lies now. Returns the
    // first mismatch, or "" (plain tests here: this runs after every step).
    std::string fault_in_objects()
    {
        // The chunk and list structure is checked first, because the object checks below rely on
        // headers and slots being consistent.
        std::string fault = structure_fault(cache.global);
        if (!fault.empty())
            return fault;
        // One read of the whole used part of the swap file per check.
        McsContext* swap = &cache.global->swap;
        swap_image.resize(swap->used_size);
        // Reads the used part of the swap file in one call, for checking swapped-out objects
        // against their slots.
        if (::pread(fileno(swap->file), swap_image.data(), swap_image.size(), 0) !=
            static_cast<ssize_t>(swap_image.size()))
            return "swap file shorter than its used size";
        for (auto& [n, o] : objects) {
            auto which = [n = n] { return "object " + std::to_string(n); };
            McmHeader* h = cache.header_of(n);
            if (h->lock_count != o.locks)
                return which() + ": lock count differs";
            // A locked object never moves: the pointer its holder has stays good.
            if (o.locks > 0 && h->data != o.held)
                return which() + ": moved while locked";
            if (h->flags & MCM_FLAG_REVERT_PENDING)
                continue;  // its stored copy is the old state; the load reverts it
            if (h->flags & MCM_FLAG_PRESENT) {
                if (h->size < o.bytes.size() || same_bytes(h->data, o.bytes.data(), o.bytes.size()))
                    return which() + ": bytes in memory differ";
                continue;
            }
            // Changed or must-write objects that are out of memory live in a swap slot. Its number
            // is the low 16 bits of load_position.
            if (h->flags & (MCM_FLAG_DIRTY | MCM_FLAG_MUST_WRITE)) {
                std::uint16_t slot_number = h->load_position & 0xFFFF;
                if (slot_number >= swap->slot_count)
                    return which() + ": no swap slot";
                McsSlot* slot = &swap->slot_pages[slot_number / 256][slot_number % 256];
                if (!(slot->flags & MCS_SLOT_IN_USE) ||
                    slot->owner != cache.client->mapping_pages[n / 256][n % 256])
                    return which() + ": swap slot not held by it";
                if (slot->data_length < o.bytes.size() || slot->position + o.bytes.size() > swap_image.size() ||
                    same_bytes(swap_image.data() + slot->position, o.bytes.data(), o.bytes.size()))
                    return which() + ": bytes in the swap slot differ";
                continue;
            }
            // An object that is neither present nor in swap must still match the game-file image
            // at its load position.
            if (images.at(h->load_position) != o.bytes)
                return which() + ": game-file image differs";
        }
        return "";
    }
};

void load_image(void* context, std::uint32_t position, std::uint8_t* destination, std::uint16_t size)
{
    auto* model = static_cast<Model*>(context);
    const auto& image = model->images.at(position);
    // Size may exceed the image, because blocks are rounded up.
    ASSERT_GE(size, image.size());
    if (!image.empty())
        std::memcpy(destination, image.data(), image.size());
    ++model->file_loads;
}

void revert_object(void* context, McmObject number)
{
    auto* model = static_cast<Model*>(context);
    // Writes the pattern for the model's length, then touches so the reverted bytes reach swap if
    // the object is evicted again.
    std::uint8_t* data = mcm_lock(model->cache.client, number);
    const auto& bytes = model->objects.at(number).bytes;
    for (std::size_t i = 0; i < bytes.size(); ++i)
        data[i] = pattern_byte(number, i);
    mcm_touch(model->cache.client, number);
    mcm_unlock(model->cache.client, number);
    ++model->reverts_run;
}

// Each parameter is a seed for one complete, reproducible run.
class CacheModel : public ::testing::TestWithParam<unsigned> {};

} // namespace

TEST_P(CacheModel, objects_match_reference_through_eviction_swap_and_compaction)
{
    // The folder outlives the model. After the cache is torn down, the folder can be checked for a
    // swap file left behind.
    TempFolder folder;
    {
        Model model(GetParam());
        for (int i = 0; i < STEPS; ++i) {
            model.step();
            std::string fault = model.fault_in_objects();
            if (!fault.empty())
                FAIL() << "seed " << GetParam() << ", step " << i << ": " << fault;
            // Stops at the first failing step, so the report names the seed and step where things
            // went wrong.
            if (::testing::Test::HasFatalFailure() || ::testing::Test::HasNonfatalFailure())
                FAIL() << "seed " << GetParam() << " failed at step " << i;
        }
        // The run must really have exercised the paths it is about.
        EXPECT_GT(model.swap_ins, 1000);
        EXPECT_GT(model.file_loads, 100);
        EXPECT_GT(model.reverts_run, 100);
        EXPECT_GT(model.cache.global->swap.slot_count, 0);
        // The cache's swap file should be the only file the run created in the folder.
        EXPECT_EQ(folder.files().size(), 1u);
        RecordProperty("swap_ins", static_cast<int>(model.swap_ins));
        RecordProperty("out_of_memory", static_cast<int>(model.out_of_memory));
    }
    EXPECT_TRUE(folder.files().empty()) << "swap file left behind";
}

INSTANTIATE_TEST_SUITE_P(Seeds, CacheModel, ::testing::Values(1u, 2u, 3u, 20261215u));
