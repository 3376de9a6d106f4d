// The memory cache manager: every game object (objects and functions) lives in
// a movable block named by a 16-bit object number. A client locks an object to
// get a pointer to its data, unlocks it when done and touches it after changing
// it. The cache keeps its memory under a limit counted in whole chunks: when a
// request fails it slides unlocked blocks together, and when that is not enough
// it writes the least recently used unlocked objects to the swap file.
//
// Pointers into object data stay valid only while the object is locked: any
// allocation may move or evict unlocked objects.
//
// Two kinds of number: client numbers are what the rest of the run-time calls
// objects (mapped through the client's mapping pages); global header numbers
// name the cache's own headers (objects and free blocks alike).
//
// Memory layout. Objects live in chunks. The first chunk (32768 bytes) holds the
// global context, the header page table, a link cell, the block of header page 0
// and a free block. Every later chunk (32780 bytes) holds a link cell and blocks.
// Each block is a 4-byte prefix (first 16 bits: the header number) followed by
// the data; blocks follow one another without gaps; a prefix of 0xFFFF ends the
// chunk. Only 32768 bytes of each chunk count against the limit.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstring>

#include "errors.h"
#include "mem_alloc.h"
#include "swapfile.h"

// Errors are signalled with the numbers of tads_encodings.h (1 to 18).

using McmObject = std::uint16_t;    // client number (object number)
using McmHeaderNo = std::uint16_t;  // global header number
constexpr std::uint16_t MCM_NONE = 0xFFFF;

// Header flags.
constexpr std::uint16_t MCM_FLAG_DIRTY = 0x0001;          // changed since last loaded
constexpr std::uint16_t MCM_FLAG_MUST_WRITE = 0x0002;     // must go to the swap file when evicted
constexpr std::uint16_t MCM_FLAG_LOCKED = 0x0004;
constexpr std::uint16_t MCM_FLAG_PRESENT = 0x0008;
constexpr std::uint16_t MCM_FLAG_ON_LRU = 0x0010;
constexpr std::uint16_t MCM_FLAG_HEADER_PAGE = 0x0020;
constexpr std::uint16_t MCM_FLAG_NO_EVICT = 0x0040;
constexpr std::uint16_t MCM_FLAG_FREE = 0x0080;           // a free block, not an object
constexpr std::uint16_t MCM_FLAG_REVERT_PENDING = 0x0100;

// Client flags.
constexpr std::uint32_t MCM_CLIENT_V20_GAME = 0x0001;  // game file of version v2.0.0 or v2.0.1

// Sizes the game can feel: they decide how many objects fit under a limit.
constexpr std::uint32_t MCM_FIRST_CHUNK_SIZE = 32768;
constexpr std::uint32_t MCM_CHUNK_SIZE = 32780;       // system memory of a later chunk
constexpr std::uint32_t MCM_CHUNK_ACCOUNT = 32768;    // what a later chunk costs of the limit
constexpr std::uint16_t MCM_CHUNK_FREE = 32764;       // free block of a fresh later chunk
constexpr std::uint32_t MCM_MAX_OBJECT_SIZE = 32768;
constexpr std::uint16_t MCM_SPLIT_MIN = 64;           // a block splits only when this much is left over
constexpr int MCM_PAGE_ENTRIES = 256;                 // headers per header page, numbers per mapping page
constexpr unsigned MCM_DEFAULT_PAGES = 128;           // header and mapping pages of a run
constexpr std::size_t MCM_BLOCK_PREFIX = 4;

// One per object or free block. The lock count is 16 bits wide (the header has
// the room) so that no nesting of locks can wrap it around to "unlocked".
struct McmHeader {
    std::uint8_t* data;
    // Where the object's data lies in the game file; once the object has been
    // written to the swap file, its low 16 bits hold the swap slot (0xFFFF: none).
    std::uint32_t load_position;
    McmHeaderNo next;      // link of whichever list the header is on
    McmHeaderNo previous;
    std::uint16_t flags;
    std::uint16_t lock_count;
    std::uint16_t size;    // of the data, a multiple of 4
};

// Fills `destination` with `size` bytes of the object found at `load_position`
// of the game file.
using McmLoadCallback = void (*)(void* load_context, std::uint32_t load_position,
                                 std::uint8_t* destination, std::uint16_t size);
// Returns a (freshly loaded or present) object to its state in the game file.
using McmRevertCallback = void (*)(void* revert_context, McmObject number);
// Tells the cache that a swap slot of `owner` now has another number.
using McmRelocateCallback = void (*)(McmGlobalContext* global, std::uint32_t owner,
                                     std::uint16_t new_slot, std::uint16_t old_slot);

struct McmGlobalContext {
    McmHeader** header_pages;       // one pointer per possible header page
    ErrorContext* ec;
    std::uint8_t* newest_chunk;     // link cell of the newest chunk; cells chain to older ones
    McsContext swap;
    std::uint32_t allowance;        // bytes that may still be taken for new chunks
    McmHeaderNo lru_head;           // least recently used
    McmHeaderNo lru_tail;           // most recently unlocked
    McmHeaderNo free_blocks;
    McmHeaderNo free_headers;
    std::uint16_t pages_in_use;
    std::uint16_t max_pages;
    McmRelocateCallback relocate;
    // Allowance that new objects and growing ones may not take (see
    // mcm_keep_reserve); while reserve_open is non-zero they may.
    std::uint32_t reserve;
    std::uint16_t reserve_open;
};

// The client cache context (one per run): the object numbers the rest of the
// run-time uses, and the callbacks that load and revert objects.
struct CacheContext {
    McmGlobalContext* global;
    std::uint32_t flags;            // MCM_CLIENT_*
    std::uint16_t max_pages;
    McmLoadCallback load;
    void* load_context;
    McmRevertCallback revert;
    void* revert_context;
    std::uint16_t** mapping_pages;  // max_pages pointers, a page allocated on first use
    // Counts mcm_free calls. While it stays the same, every number that was
    // mapped is still mapped to the same header: only freeing unmaps one.
    std::uint64_t frees;
};

// --- Contexts ---

// Creates the cache. `limit` bounds the chunks (the first one included);
// `header_pages` bounds the headers (at most 255 pages). The swap file (may be
// null: swapping off) is taken over: it is closed and deleted by mcs_close or
// mcm_term, and by mcmini itself when it fails.
McmGlobalContext* mcmini(std::uint32_t limit, unsigned header_pages, std::uint32_t swap_limit,
                         std::FILE* swap_file, const char* swap_file_name, ErrorContext* ec);
// `mapping_pages` bounds the client numbers (at most 256 pages; 0xFFFF is
// never a number).
CacheContext* mcm_client_init(McmGlobalContext* global, unsigned mapping_pages,
                                  McmLoadCallback load, void* load_context,
                                  McmRevertCallback revert, void* revert_context);
// Frees every chunk and page; closes and deletes the swap file if still open.
void mcm_term(McmGlobalContext* global);
void mcm_client_term(CacheContext* client);

// --- The reserve ---

// A game that fills memory must still let the player undo, restore or quit,
// and those need memory to load the code that does them. From now on new
// objects and growing objects may not take the last chunks of the allowance:
// a few chunks, at most a quarter of what is left. Loading objects may.
constexpr std::uint32_t MCM_RESERVE_CHUNKS = 4;
void mcm_keep_reserve(McmGlobalContext* global);

// While one lives, new objects and growth may draw on the reserve too: undo,
// restore and restart put back a state the player asked for.
class McmReserveOpen {
public:
    explicit McmReserveOpen(McmGlobalContext* global) : global_(global) { ++global_->reserve_open; }
    ~McmReserveOpen() { --global_->reserve_open; }
    McmReserveOpen(const McmReserveOpen&) = delete;
    McmReserveOpen& operator=(const McmReserveOpen&) = delete;

private:
    McmGlobalContext* global_;
};

// --- Objects, by client number ---

// Creates an object of at least `size` bytes (rounded up to 4; the block may be
// larger, see mcm_object_size) and returns it locked once. `number` MCM_NONE
// picks the lowest free number; the number used is stored in *out_number.
std::uint8_t* mcm_alloc(CacheContext* client, std::size_t size, McmObject number,
                        McmObject* out_number);
// Registers an object that lives in the game file and is read on first lock.
void mcm_reserve(CacheContext* client, std::size_t size, McmObject number,
                 std::uint32_t load_position);
inline std::uint8_t* mcm_lock(CacheContext* client, McmObject number);
inline void mcm_unlock(CacheContext* client, McmObject number);
// Marks the object changed, so that eviction writes it to the swap file.
void mcm_touch(CacheContext* client, McmObject number);
// Resizes an object; it is returned locked (locked here when it was not).
std::uint8_t* mcm_realloc(CacheContext* client, McmObject number, std::size_t new_size);
void mcm_free(CacheContext* client, McmObject number);
// Reverts the object now when present, else when it is next loaded.
void mcm_revert_object(CacheContext* client, McmObject number);
// Bytes the object's block holds (at least what was asked for).
inline std::uint16_t mcm_object_size(CacheContext* client, McmObject number);
// Whether the number names an object (present or not).
inline bool mcm_object_exists(CacheContext* client, McmObject number);

// --- Internal, by global header number ---

// Allocation with no client number: returns the data, locked once.
std::uint8_t* mcm_galloc(McmGlobalContext* global, std::size_t size, McmHeaderNo* out_header);
void mcm_gunlock(McmGlobalContext* global, McmHeaderNo header);
void mcm_gfree(McmGlobalContext* global, McmHeaderNo header);
// Slides unlocked blocks together so that free space gathers.
void mcm_compact(McmGlobalContext* global);
// Evicts least recently used objects until `size` bytes are freed; returns
// whether anything was freed.
bool mcm_evict(McmGlobalContext* global, std::size_t size);

inline McmHeader* mcm_header(McmGlobalContext* global, McmHeaderNo n)
{
    return &global->header_pages[n / MCM_PAGE_ENTRIES][n % MCM_PAGE_ENTRIES];
}

// ---- the hot paths, inline: every property evaluation and call locks ----

// The header number of an object by client number, or MCM_NONE when the
// number names none (unmapped, or a free block).
inline McmHeaderNo mcm_mapped_number(const CacheContext* client, McmObject number)
{
    unsigned page = number / MCM_PAGE_ENTRIES;
    if (number == MCM_NONE || page >= client->max_pages || !client->mapping_pages[page])
        return MCM_NONE;
    McmHeaderNo n = client->mapping_pages[page][number % MCM_PAGE_ENTRIES];
    if (n == MCM_NONE || (mcm_header(client->global, n)->flags & MCM_FLAG_FREE))
        return MCM_NONE;
    return n;
}

// The slow paths: loading, errors.
std::uint8_t* mcm_lock_slow(CacheContext* client, McmObject number);
void mcm_unlock_slow(CacheContext* client, McmObject number);
[[noreturn]] void mcm_unmapped(CacheContext* client);
// Moves an object that has just been unlocked to the end of the LRU list.
void mcm_lru_touch(McmGlobalContext* global, McmHeaderNo header);

inline std::uint8_t* mcm_lock(CacheContext* client, McmObject number)
{
    McmHeaderNo n = mcm_mapped_number(client, number);
    if (n != MCM_NONE) {
        McmHeader* h = mcm_header(client->global, n);
        if ((h->flags & MCM_FLAG_PRESENT) && h->lock_count != 0xFFFF) {
            h->flags |= MCM_FLAG_LOCKED;
            ++h->lock_count;
            return h->data;
        }
    }
    return mcm_lock_slow(client, number);
}

// As mcm_lock, also giving the size of the object's block.
inline std::uint8_t* mcm_lock_sized(CacheContext* client, McmObject number, std::size_t* size)
{
    McmHeaderNo n = mcm_mapped_number(client, number);
    if (n != MCM_NONE) {
        McmHeader* h = mcm_header(client->global, n);
        if ((h->flags & MCM_FLAG_PRESENT) && h->lock_count != 0xFFFF) {
            h->flags |= MCM_FLAG_LOCKED;
            ++h->lock_count;
            *size = h->size;
            return h->data;
        }
    }
    std::uint8_t* data = mcm_lock_slow(client, number);
    *size = mcm_header(client->global, mcm_mapped_number(client, number))->size;
    return data;
}

inline void mcm_unlock(CacheContext* client, McmObject number)
{
    McmHeaderNo n = mcm_mapped_number(client, number);
    if (n != MCM_NONE) {
        McmHeader* h = mcm_header(client->global, n);
        if ((h->flags & MCM_FLAG_LOCKED) && h->lock_count != 0) {
            if (--h->lock_count > 0)
                return;
            // The last unlock: the object becomes the most recently used.
            h->flags &= ~MCM_FLAG_LOCKED;
            if (client->global->lru_tail != n)
                mcm_lru_touch(client->global, n);
            return;
        }
    }
    mcm_unlock_slow(client, number);
}

// As mcm_unlock, for an object that may have been freed meanwhile: then
// nothing happens. One mapping of the number instead of two.
inline void mcm_unlock_if_mapped(CacheContext* client, McmObject number)
{
    McmHeaderNo n = mcm_mapped_number(client, number);
    if (n == MCM_NONE)
        return;
    McmHeader* h = mcm_header(client->global, n);
    if ((h->flags & MCM_FLAG_LOCKED) && h->lock_count != 0) {
        if (--h->lock_count > 0)
            return;
        h->flags &= ~MCM_FLAG_LOCKED;
        if (client->global->lru_tail != n)
            mcm_lru_touch(client->global, n);
        return;
    }
    mcm_gunlock(client->global, n);
}

// The header number of a locked object, read from the prefix of its block
// (it names the block's header wherever the block moves). While the object
// stays locked the header is its own: a locked object is neither freed nor
// evicted.
inline McmHeaderNo mcm_header_of_locked(const std::uint8_t* data)
{
    McmHeaderNo n;
    std::memcpy(&n, data - MCM_BLOCK_PREFIX, sizeof n);
    return n;
}

// Gives back `count` of the locks held on a locked object, by its header: as
// that many mcm_unlock calls, without mapping the number each time. The
// caller holds at least `count` locks.
inline void mcm_unlock_header(McmGlobalContext* global, McmHeaderNo n, std::uint16_t count)
{
    McmHeader* h = mcm_header(global, n);
    h->lock_count = static_cast<std::uint16_t>(h->lock_count - count);
    if (h->lock_count > 0)
        return;
    h->flags &= ~MCM_FLAG_LOCKED;
    if (global->lru_tail != n)
        mcm_lru_touch(global, n);
}

// `count` more locks on an object the caller holds locked, by its header.
inline void mcm_relock_header(McmGlobalContext* global, McmHeaderNo n, std::uint16_t count)
{
    McmHeader* h = mcm_header(global, n);
    h->lock_count = static_cast<std::uint16_t>(h->lock_count + count);
}

inline std::uint16_t mcm_object_size(CacheContext* client, McmObject number)
{
    McmHeaderNo n = mcm_mapped_number(client, number);
    if (n == MCM_NONE)
        mcm_unmapped(client);
    return mcm_header(client->global, n)->size;
}

inline bool mcm_object_exists(CacheContext* client, McmObject number)
{
    return mcm_mapped_number(client, number) != MCM_NONE;
}
