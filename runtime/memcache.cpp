// Memory cache manager: chunks, headers, the free-block and LRU lists,
// allocation with its fallbacks (compaction, eviction), loading, moving and
// reverting objects. The swap file itself lives in swapfile.cpp.
#include "memcache.h"

#include <cstring>
#include <new>

#include "tads_encodings.h"

namespace {

// Prefix value that ends a chunk's chain of blocks; header numbers never reach it, so a walk by
// prefixes stops on it.
constexpr std::uint16_t END_OF_CHUNK = 0xFFFF;
// A link cell holds a pointer to the previous chunk's link cell (null in the
// first chunk); the chunk's blocks start right after it. Cells are read and
// written bytewise, so a cell need not be aligned.
constexpr std::size_t LINK_CELL = sizeof(std::uint8_t*);
// mcm_evict skips objects with any of these bits: locked ones are in use, and header pages hold
// the headers themselves.
constexpr std::uint16_t FLAGS_NOT_EVICTABLE = MCM_FLAG_LOCKED | MCM_FLAG_HEADER_PAGE | MCM_FLAG_NO_EVICT;
// A fresh object is in memory and locked once for its caller, and it has no copy anywhere else, so
// it must be written out if evicted.
constexpr std::uint16_t FLAGS_NEW_OBJECT = MCM_FLAG_PRESENT | MCM_FLAG_LOCKED | MCM_FLAG_MUST_WRITE;
constexpr std::uint16_t FLAGS_HEADER_PAGE0 =
    MCM_FLAG_NO_EVICT | MCM_FLAG_HEADER_PAGE | MCM_FLAG_PRESENT | MCM_FLAG_MUST_WRITE;
// If either bit is set, eviction writes the object to the swap file, and the next load reads its
// swap slot instead of calling the load callback.
constexpr std::uint16_t FLAGS_HAS_SWAP_COPY = MCM_FLAG_DIRTY | MCM_FLAG_MUST_WRITE;
constexpr unsigned MAX_HEADER_PAGES = 255;   // keeps 0xFFFF out of the header numbers
constexpr unsigned MAX_MAPPING_PAGES = 256;
constexpr std::size_t MAPPING_PAGE_BYTES = MCM_PAGE_ENTRIES * sizeof(std::uint16_t);
constexpr std::size_t HEADER_PAGE_BYTES = MCM_PAGE_ENTRIES * sizeof(McmHeader);

// Signals through the error context and never returns, so callers can treat a fail call as the end
// of their path.
[[noreturn]] void fail(McmGlobalContext* g, int number)
{
    err_signal(g->ec, ERR_FACILITY_TADS, number);
}

std::uint16_t read_prefix(const std::uint8_t* at)
{
    std::uint16_t n;
    std::memcpy(&n, at, sizeof n);
    return n;
}

// Stores the header number and zeroes the other two prefix bytes, so every prefix written here is
// fully defined.
void write_prefix(std::uint8_t* at, std::uint16_t n)
{
    std::memcpy(at, &n, sizeof n);
    at[2] = 0;
    at[3] = 0;
}

std::uint8_t* read_link(const std::uint8_t* cell)
{
    std::uint8_t* previous;
    std::memcpy(&previous, cell, sizeof previous);
    return previous;
}

void write_link(std::uint8_t* cell, std::uint8_t* previous)
{
    std::memcpy(cell, &previous, sizeof previous);
}

// Once an object has been written out, the low 16 bits of load_position hold its slot;
// set_swap_slot keeps the high bits.
std::uint16_t swap_slot_of(const McmHeader* h)
{
    return static_cast<std::uint16_t>(h->load_position & 0xFFFF);
}

void set_swap_slot(McmHeader* h, std::uint16_t slot)
{
    h->load_position = (h->load_position & 0xFFFF0000u) | slot;
}

// --- Headers ---

McmHeaderNo new_header(McmGlobalContext* g)
{
    // When the free-header list is empty, a whole page of 256 headers is added. With 3 pages in
    // use, the new page takes numbers 768 to 1023, chained in order so that the lowest is handed
    // out first.
    if (g->free_headers == MCM_NONE) {
        if (g->pages_in_use >= g->max_pages)
            return MCM_NONE;
        // Short of system memory there is simply no header; the caller's own
        // error (11, 14) says what could not be done.
        auto* page = static_cast<McmHeader*>(mem_try_alloc(HEADER_PAGE_BYTES, "mcmoal"));
        if (!page)
            return MCM_NONE;
        McmHeaderNo base = static_cast<McmHeaderNo>(g->pages_in_use * MCM_PAGE_ENTRIES);
        for (int i = 0; i < MCM_PAGE_ENTRIES; ++i) {
            page[i] = McmHeader{};
            page[i].next = i + 1 < MCM_PAGE_ENTRIES ? static_cast<McmHeaderNo>(base + i + 1) : MCM_NONE;
        }
        g->header_pages[g->pages_in_use++] = page;
        g->free_headers = base;
    }
    // Pops the head of the free-header list and clears it; MCS_NO_SLOT marks that no swap slot is
    // held yet.
    McmHeaderNo n = g->free_headers;
    McmHeader* h = mcm_header(g, n);
    g->free_headers = h->next;
    *h = McmHeader{};
    h->load_position = MCS_NO_SLOT;
    h->next = MCM_NONE;
    h->previous = MCM_NONE;
    return n;
}

// The free-header list is singly linked through next alone.
void release_header(McmGlobalContext* g, McmHeaderNo n)
{
    McmHeader* h = mcm_header(g, n);
    *h = McmHeader{};
    h->next = g->free_headers;
    g->free_headers = n;
}

// --- Lists ---

void push_free_block(McmGlobalContext* g, McmHeaderNo n)
{
    // The free-block list and the LRU list share the next and previous fields, so a header sits on
    // at most one of them.
    McmHeader* h = mcm_header(g, n);
    h->previous = MCM_NONE;
    h->next = g->free_blocks;
    if (h->next != MCM_NONE)
        mcm_header(g, h->next)->previous = n;
    g->free_blocks = n;
}

void remove_free_block(McmGlobalContext* g, McmHeaderNo n)
{
    McmHeader* h = mcm_header(g, n);
    if (h->previous != MCM_NONE)
        mcm_header(g, h->previous)->next = h->next;
    else
        g->free_blocks = h->next;
    if (h->next != MCM_NONE)
        mcm_header(g, h->next)->previous = h->previous;
    h->next = MCM_NONE;
    h->previous = MCM_NONE;
}

void lru_remove(McmGlobalContext* g, McmHeaderNo n)
{
    McmHeader* h = mcm_header(g, n);
    // A header not on the LRU list is left alone, so callers may pass any object. The check also
    // keeps this from unlinking a free block, whose links use the same fields.
    if (!(h->flags & MCM_FLAG_ON_LRU))
        return;
    if (h->previous != MCM_NONE)
        mcm_header(g, h->previous)->next = h->next;
    else
        g->lru_head = h->next;
    if (h->next != MCM_NONE)
        mcm_header(g, h->next)->previous = h->previous;
    else
        g->lru_tail = h->previous;
    h->next = MCM_NONE;
    h->previous = MCM_NONE;
    h->flags &= ~MCM_FLAG_ON_LRU;
}

// --- Chunks ---

// `keep`: allowance that must be left after the chunk is taken.
std::uint8_t* new_chunk(McmGlobalContext* g, std::uint32_t keep)
{
    // Written as two tests so the subtraction never wraps below zero. With allowance 40000 and
    // keep 10000, 40000 - 32768 = 7232 is under 10000, so no chunk is taken.
    if (g->allowance < MCM_CHUNK_ACCOUNT || g->allowance - MCM_CHUNK_ACCOUNT < keep)
        return nullptr;
    auto* chunk = static_cast<std::uint8_t*>(mem_try_alloc(MCM_CHUNK_SIZE, "mcmhalo"));
    if (!chunk) {
        // A failed system allocation zeroes the allowance, so later requests stop asking the
        // system and go straight to compaction and eviction.
        g->allowance = 0;
        return nullptr;
    }
    g->allowance -= MCM_CHUNK_ACCOUNT;
    // The new chunk's link cell points to the previous newest one; mcm_compact and mcm_term follow
    // these cells back to the first chunk, whose cell holds null.
    write_link(chunk, g->newest_chunk);
    g->newest_chunk = chunk;
    // The end mark goes just past the single free block. With 8-byte pointers it lies at 8 + 4 +
    // 32764 = 32776, so its prefix fills the chunk's 32780 bytes exactly.
    write_prefix(chunk + LINK_CELL + MCM_BLOCK_PREFIX + MCM_CHUNK_FREE, END_OF_CHUNK);
    return chunk;
}

// Only the newest chunk can be given back.
void give_back_chunk(McmGlobalContext* g, std::uint8_t* chunk)
{
    // Unlinks by restoring the previous link cell; done to any chunk but the newest, this would
    // cut older chunks out of the chain.
    g->newest_chunk = read_link(chunk);
    mem_free(chunk);
    g->allowance += MCM_CHUNK_ACCOUNT;
}

// --- Blocks ---

std::uint32_t rounded_size(McmGlobalContext* g, std::size_t size)
{
    // Sizes above the limit are an error, not a failed return. Others round up to a multiple of 4:
    // 13 becomes 16, and 32768 stays 32768.
    if (size > MCM_MAX_OBJECT_SIZE)
        fail(g, ERR_OBJECT_TOO_BIG);
    return static_cast<std::uint32_t>((size + 3) & ~std::size_t{3});
}

// Cuts what lies beyond `size` off block n as a new free block, when at least
// MCM_SPLIT_MIN bytes would be left over and a header can be had.
void split_block(McmGlobalContext* g, McmHeaderNo n, std::uint32_t size)
{
    McmHeader* h = mcm_header(g, n);
    // Too little to split: a 150-byte block asked to keep 100 would leave 46 bytes after a prefix,
    // below the minimum, so the object keeps all 150 bytes.
    if (h->size < size + MCM_SPLIT_MIN)
        return;
    // Having no spare header only means no split, not an error; the block stays larger than asked.
    McmHeaderNo rest = new_header(g);
    if (rest == MCM_NONE)
        return;
    McmHeader* r = mcm_header(g, rest);
    std::uint8_t* at = h->data + size;
    // The rest begins right after the kept bytes: a 200-byte block kept at 100 gets a prefix at
    // data+100 and a free block of 200 - 100 - 4 = 96 bytes.
    write_prefix(at, rest);
    r->data = at + MCM_BLOCK_PREFIX;
    r->size = static_cast<std::uint16_t>(h->size - size - MCM_BLOCK_PREFIX);
    r->flags = MCM_FLAG_FREE;
    push_free_block(g, rest);
    h->size = static_cast<std::uint16_t>(size);
}

// Takes a block of `size` bytes (a multiple of 4) by best fit, adding a chunk
// when nothing fits (and `keep` bytes of the allowance remain). Returns the
// block's header, locked once, or MCM_NONE.
McmHeaderNo take_block(McmGlobalContext* g, std::uint32_t size, std::uint32_t keep)
{
    McmHeaderNo best;
    for (;;) {
        best = MCM_NONE;
        std::uint32_t best_size = 0;
        // Best fit over the free-block list: an exact size ends the scan at once; otherwise the
        // smallest larger block wins, and on ties the first one found is kept.
        for (McmHeaderNo n = g->free_blocks; n != MCM_NONE;) {
            McmHeader* h = mcm_header(g, n);
            if (h->size == size) {
                best = n;
                break;
            }
            if (h->size > size && (best == MCM_NONE || h->size < best_size)) {
                best = n;
                best_size = h->size;
            }
            n = h->next;
        }
        if (best != MCM_NONE)
            break;
        // Nothing fits, so a fresh chunk becomes one big free block and the scan runs again; the
        // loop ends when a block fits or no chunk can be added.
        std::uint8_t* chunk = new_chunk(g, keep);
        if (!chunk)
            return MCM_NONE;
        McmHeaderNo n = new_header(g);
        if (n == MCM_NONE) {
            // A chunk with no header for its block could never be used, so it is given back at
            // once; it is still the newest, as give_back_chunk requires.
            give_back_chunk(g, chunk);
            return MCM_NONE;
        }
        McmHeader* h = mcm_header(g, n);
        write_prefix(chunk + LINK_CELL, n);
        h->data = chunk + LINK_CELL + MCM_BLOCK_PREFIX;
        h->size = MCM_CHUNK_FREE;
        h->flags = MCM_FLAG_FREE;
        push_free_block(g, n);
    }
    // The chosen block leaves the free list before split_block pushes any remainder onto it.
    remove_free_block(g, best);
    split_block(g, best, size);
    McmHeader* h = mcm_header(g, best);
    // This overwrites FREE; the caller holds the one lock and must unlock before the object can
    // join the LRU list.
    h->flags = FLAGS_NEW_OBJECT;
    h->lock_count = 1;
    h->load_position = MCS_NO_SLOT;
    return best;
}

// take_block with the fallbacks: compaction, then eviction of old objects.
McmHeaderNo take_block_anyhow(McmGlobalContext* g, std::uint32_t size, std::uint32_t keep = 0)
{
    // No chunk has a block this large: adding chunks, compacting or evicting
    // cannot help, and trying would take every chunk the limit allows.
    if (size > MCM_CHUNK_FREE)
        return MCM_NONE;
    // Each round tries plain allocation, then compaction, which can gather scattered free space
    // into one fitting block, then eviction. While eviction frees something the round repeats,
    // because the evicted memory may still need compacting.
    for (;;) {
        McmHeaderNo n = take_block(g, size, keep);
        if (n != MCM_NONE)
            return n;
        mcm_compact(g);
        n = take_block(g, size, keep);
        if (n != MCM_NONE)
            return n;
        // Once nothing more can be evicted, one last try decides the result.
        if (!mcm_evict(g, size))
            return take_block(g, size, keep);
    }
}

// What new objects and growth must leave of the allowance.
std::uint32_t growth_keeps(const McmGlobalContext* g)
{
    return g->reserve_open ? 0 : g->reserve;
}

// Writes object n to the swap file and hands its memory to the free list.
// Returns false when it cannot go (no header for the memory, or no swap file
// for an object that has no other copy).
bool evict_one(McmGlobalContext* g, McmHeaderNo n)
{
    // The header for the freed memory is taken first, so running out of headers leaves the object
    // untouched.
    McmHeaderNo freed = new_header(g);
    if (freed == MCM_NONE)
        return false;
    McmHeader* h = mcm_header(g, n);
    if (h->flags & FLAGS_HAS_SWAP_COPY) {
        if (!g->swap.file) {
            release_header(g, freed);
            return false;
        }
        // The write runs in an error frame: if it fails, the spare header is given back before the
        // error goes on, and the object stays present and on the LRU list.
        ErrorFrame frame;
        err_begin(g->ec, &frame);
        try {
            std::uint16_t slot = mcsout(&g->swap, n, h->data, h->size, swap_slot_of(h), true);
            set_swap_slot(h, slot);
            err_end(g->ec, &frame);
        } catch (const TadsError& error) {
            err_caught(g->ec, &frame, error);
            release_header(g, freed);
            err_rethrow(g->ec, &frame);
        }
    }
    // The object's block passes to the spare header, and its prefix is rewritten to name the free
    // block, so walks by prefix no longer find the object there.
    McmHeader* f = mcm_header(g, freed);
    f->data = h->data;
    f->size = h->size;
    f->flags = MCM_FLAG_FREE;
    write_prefix(f->data - MCM_BLOCK_PREFIX, freed);
    push_free_block(g, freed);
    lru_remove(g, n);
    // The object's header keeps its number, size and slot; with PRESENT cleared, the next lock
    // goes through load_object.
    h->flags &= ~MCM_FLAG_PRESENT;
    h->data = nullptr;
    return true;
}

// Tells an object that its swap slot has a new number (or none).
void relocate_slot(McmGlobalContext* g, std::uint32_t owner, std::uint16_t new_slot,
                   std::uint16_t old_slot)
{
    // An owner number beyond the headers in use, or one naming a free block, changes nothing.
    if (owner >= static_cast<std::uint32_t>(g->pages_in_use) * MCM_PAGE_ENTRIES)
        return;
    McmHeader* h = mcm_header(g, static_cast<McmHeaderNo>(owner));
    if (h->flags & MCM_FLAG_FREE)
        return;
    // A present object takes the new slot unconditionally; an absent one takes it only while it
    // still holds old_slot.
    if (h->flags & MCM_FLAG_PRESENT)
        set_swap_slot(h, new_slot);
    else if ((h->flags & FLAGS_HAS_SWAP_COPY) && swap_slot_of(h) == old_slot)
        set_swap_slot(h, new_slot);
}

// Slides the unlocked blocks of one chunk down over the free blocks so that
// free space gathers behind each run of movable blocks.
void compact_chunk(McmGlobalContext* g, std::uint8_t* cell)
{
    std::uint8_t* at = cell + LINK_CELL;
    McmHeaderNo current = MCM_NONE;  // free block that the movable blocks slide over
    for (;;) {
        McmHeaderNo n = read_prefix(at);
        if (n == END_OF_CHUNK)
            return;
        McmHeader* h = mcm_header(g, n);
        // Taken before any move: the merge below makes the current free block end exactly where
        // block n ended, so next stays correct.
        std::uint8_t* next = h->data + h->size;
        if (h->flags & MCM_FLAG_FREE) {
            if (current == MCM_NONE) {
                current = n;
            } else {
                // Merges free block n into current by sliding the movable blocks between them
                // down. For example, take current at offset 0 with 16 data bytes, an object whose
                // prefix is at 20 with 8 bytes, and n's prefix at 32. The 12 bytes from 20 to 32
                // move to 0 and the object's data becomes 4. Current's prefix goes to 12 and its
                // size becomes 16 + 4 + 12 = 32, so it ends at 48 as n did.
                McmHeader* c = mcm_header(g, current);
                std::uint8_t* hole = c->data - MCM_BLOCK_PREFIX;
                std::uint8_t* moved = c->data + c->size;
                std::size_t moved_bytes = static_cast<std::size_t>(at - moved);
                if (moved_bytes) {
                    std::memmove(hole, moved, moved_bytes);
                    // Re-points each moved block's header at its new data, walking by the prefixes
                    // that moved along with the blocks.
                    for (std::uint8_t* p = hole; p < hole + moved_bytes;) {
                        McmHeader* m = mcm_header(g, read_prefix(p));
                        m->data = p + MCM_BLOCK_PREFIX;
                        p = m->data + m->size;
                    }
                }
                std::uint8_t* joined = hole + moved_bytes;
                write_prefix(joined, current);
                c->data = joined + MCM_BLOCK_PREFIX;
                c->size = static_cast<std::uint16_t>(c->size + MCM_BLOCK_PREFIX + h->size);
                remove_free_block(g, n);
                release_header(g, n);
            }
        } else if (h->flags & (MCM_FLAG_LOCKED | MCM_FLAG_HEADER_PAGE)) {
            current = MCM_NONE;
        }
        at = next;
    }
}

// --- Client numbers ---

McmHeaderNo mapped_header(const CacheContext* c, McmObject number)
{
    // Unlike mcm_mapped_number, this returns the mapped header even when it is a free block;
    // object_header makes that test.
    unsigned page = number / MCM_PAGE_ENTRIES;
    if (number == MCM_NONE || page >= c->max_pages || !c->mapping_pages[page])
        return MCM_NONE;
    return c->mapping_pages[page][number % MCM_PAGE_ENTRIES];
}

// The header of an existing object; error 17 for anything else.
McmHeaderNo object_header(CacheContext* c, McmObject number)
{
    McmHeaderNo n = mapped_header(c, number);
    if (n == MCM_NONE || (mcm_header(c->global, n)->flags & MCM_FLAG_FREE))
        fail(c->global, ERR_LOCK_UNMAPPED);
    return n;
}

// Checks that `number` can be given to a new object (9 when mapped, 10 when
// it lies outside the mapping pages), or picks the lowest free number.
McmObject claim_number(CacheContext* c, McmObject number)
{
    if (number != MCM_NONE) {
        if (number / MCM_PAGE_ENTRIES >= c->max_pages)
            fail(c->global, ERR_NO_CLIENT_NUMBER);
        if (mapped_header(c, number) != MCM_NONE)
            fail(c->global, ERR_CLIENT_MAPPED);
        return number;
    }
    // First choice is the lowest unmapped number on an allocated page; 0xFFFF, the last entry of
    // page 255, is skipped because it means none.
    for (unsigned page = 0; page < c->max_pages; ++page) {
        if (!c->mapping_pages[page])
            continue;
        for (int i = 0; i < MCM_PAGE_ENTRIES; ++i) {
            McmObject candidate = static_cast<McmObject>(page * MCM_PAGE_ENTRIES + i);
            if (c->mapping_pages[page][i] == MCM_NONE && candidate != MCM_NONE)
                return candidate;
        }
    }
    // When every allocated page is full, the first number of the first unallocated page is used:
    // 256 when page 0 is full and page 1 is not yet allocated.
    for (unsigned page = 0; page < c->max_pages; ++page)
        if (!c->mapping_pages[page])
            return static_cast<McmObject>(page * MCM_PAGE_ENTRIES);
    fail(c->global, ERR_NO_CLIENT_NUMBER);
}

std::uint16_t* mapping_entry(CacheContext* c, McmObject number)
{
    unsigned page = number / MCM_PAGE_ENTRIES;
    // The page is allocated on first use with every entry set to MCM_NONE; the caller must already
    // have checked the page index against max_pages, as claim_number does.
    if (!c->mapping_pages[page]) {
        auto* entries = static_cast<std::uint16_t*>(
            mem_alloc(c->global->ec, MAPPING_PAGE_BYTES, "client mapping page"));
        for (int i = 0; i < MCM_PAGE_ENTRIES; ++i)
            entries[i] = MCM_NONE;
        c->mapping_pages[page] = entries;
    }
    return &c->mapping_pages[page][number % MCM_PAGE_ENTRIES];
}

// Brings an absent object into memory, locked once.
std::uint8_t* load_object(CacheContext* c, McmObject number, McmHeaderNo n)
{
    McmGlobalContext* g = c->global;
    std::uint16_t size = mcm_header(g, n)->size;
    // Loading passes no keep, so it may draw on the reserve that new objects must leave.
    McmHeaderNo block = take_block_anyhow(g, size);
    if (block == MCM_NONE)
        fail(g, ERR_NO_OBJECT_MEMORY);
    McmHeader* b = mcm_header(g, block);
    McmHeader* h = mcm_header(g, n);

    ErrorFrame frame;
    err_begin(g->ec, &frame);
    try {
        // An object with a swap copy is read back from its slot; any other object is read by the
        // load callback at load_position.
        if (h->flags & FLAGS_HAS_SWAP_COPY) {
            mcs_in(&g->swap, swap_slot_of(h), b->data, size);
        } else {
            if (!c->load)
                fail(g, ERR_NO_LOAD_SOURCE);
            c->load(c->load_context, h->load_position, b->data, size);
            // From now on the object's only other copy is in the swap file.
            set_swap_slot(h, MCS_NO_SLOT);
        }
        err_end(g->ec, &frame);
    } catch (const TadsError& error) {
        err_caught(g->ec, &frame, error);
        // On failure the temporary block is unlocked and freed, so the object stays absent and no
        // memory is lost.
        mcm_gunlock(g, block);
        mcm_gfree(g, block);
        err_rethrow(g->ec, &frame);
    }

    // The loaded block passes to the object's own header: its prefix now names n, and the
    // temporary header returns to the free-header list.
    h->data = b->data;
    h->size = b->size;
    write_prefix(h->data - MCM_BLOCK_PREFIX, n);
    release_header(g, block);
    h->flags = static_cast<std::uint16_t>(
        (h->flags | MCM_FLAG_PRESENT | MCM_FLAG_LOCKED | MCM_FLAG_MUST_WRITE) & ~MCM_FLAG_DIRTY);
    h->lock_count = 1;

    // A revert asked for while the object was absent runs now that it is in memory; the flag is
    // cleared first so that the callback is not run twice.
    if ((h->flags & MCM_FLAG_REVERT_PENDING) && c->revert) {
        h->flags &= ~MCM_FLAG_REVERT_PENDING;
        ErrorFrame revert_frame;
        err_begin(g->ec, &revert_frame);
        try {
            c->revert(c->revert_context, number);
            err_end(g->ec, &revert_frame);
        } catch (const TadsError& error) {
            // The caller never got the pointer, so it will not unlock.
            err_caught(g->ec, &revert_frame, error);
            // The pending flag is restored so that the next load tries the revert again.
            mcm_header(g, n)->flags |= MCM_FLAG_REVERT_PENDING;
            mcm_gunlock(g, n);
            err_rethrow(g->ec, &revert_frame);
        }
    }
    // The revert callback may have moved the object.
    return mcm_header(g, n)->data;
}

} // namespace

// --- Contexts ---

McmGlobalContext* mcmini(std::uint32_t limit, unsigned header_pages, std::uint32_t swap_limit,
                         std::FILE* swap_file, const char* swap_file_name, ErrorContext* ec)
{
    // Clamped to 1 through 255 header pages: 0 gives 1, and 300 gives 255.
    unsigned pages = header_pages < 1 ? 1 : (header_pages > MAX_HEADER_PAGES ? MAX_HEADER_PAGES : header_pages);

    // First chunk: context, header page table, (padding,) link cell, header
    // page 0 block, one free block, end mark. The padding places header page 0
    // on an 8-byte boundary after its 4-byte prefix.
    std::size_t table_at = (sizeof(McmGlobalContext) + 7) & ~std::size_t{7};
    // The +4 is the padding. With 8-byte pointers, table_at and the table are multiples of 8, so
    // page0_at = cell_at + 8 + 4 is a multiple of 8.
    std::size_t cell_at = table_at + pages * sizeof(McmHeader*) + 4;
    std::size_t page0_at = cell_at + LINK_CELL + MCM_BLOCK_PREFIX;
    std::size_t free_at = page0_at + HEADER_PAGE_BYTES + MCM_BLOCK_PREFIX;
    std::size_t free_size = MCM_FIRST_CHUNK_SIZE - free_at - MCM_BLOCK_PREFIX;

    std::uint8_t* chunk;
    {
        ErrorFrame frame;
        err_begin(ec, &frame);
        try {
            // The first chunk uses mem_alloc, which signals on failure; mcmini owns the swap file,
            // so the frame discards it before the error goes on.
            chunk = static_cast<std::uint8_t*>(mem_alloc(ec, MCM_FIRST_CHUNK_SIZE, "mcmini"));
            err_end(ec, &frame);
        } catch (const TadsError& error) {
            err_caught(ec, &frame, error);
            swap_file_discard(swap_file, swap_file_name);
            err_rethrow(ec, &frame);
        }
    }
    // Zeroes the context, the table, the link cell and header page 0; the free block itself is
    // left as it is.
    std::memset(chunk, 0, free_at);
    auto* g = new (chunk) McmGlobalContext{};
    g->ec = ec;

    ErrorFrame frame;
    err_begin(ec, &frame);
    try {
        // If the swap setup fails, the chunk is freed and the swap file discarded here, so the
        // caller has nothing to clean up.
        mcsini(&g->swap, g, swap_limit, swap_file, swap_file_name, ec);
        err_end(ec, &frame);
    } catch (const TadsError& error) {
        err_caught(ec, &frame, error);
        mem_free(chunk);
        swap_file_discard(swap_file, swap_file_name);
        err_rethrow(ec, &frame);
    }

    g->header_pages = reinterpret_cast<McmHeader**>(chunk + table_at);
    auto* page0 = reinterpret_cast<McmHeader*>(chunk + page0_at);
    g->header_pages[0] = page0;
    // The first chunk's link cell sits after the table, not at the chunk's start; its null link
    // ends every walk along the chain.
    g->newest_chunk = chunk + cell_at;
    write_link(g->newest_chunk, nullptr);
    // The first chunk counts in full against the limit; a limit below 32768 leaves no allowance
    // for further chunks.
    g->allowance = limit >= MCM_FIRST_CHUNK_SIZE ? limit - MCM_FIRST_CHUNK_SIZE : 0;
    g->lru_head = MCM_NONE;
    g->lru_tail = MCM_NONE;
    g->pages_in_use = 1;
    g->max_pages = static_cast<std::uint16_t>(pages);
    // The swap manager calls this when it renumbers a slot, so that headers follow their slots.
    g->relocate = relocate_slot;

    for (int i = 0; i < MCM_PAGE_ENTRIES; ++i) {
        page0[i] = McmHeader{};
        page0[i].load_position = MCS_NO_SLOT;
        page0[i].next = MCM_NONE;
        page0[i].previous = MCM_NONE;
    }
    // Header 0: header page 0 itself.
    write_prefix(chunk + page0_at - MCM_BLOCK_PREFIX, 0);
    page0[0].data = chunk + page0_at;
    page0[0].size = static_cast<std::uint16_t>(HEADER_PAGE_BYTES);
    // NO_EVICT and HEADER_PAGE keep this block from being evicted or moved by compaction.
    page0[0].flags = FLAGS_HEADER_PAGE0;
    // Header 1: the rest of the chunk.
    write_prefix(chunk + free_at - MCM_BLOCK_PREFIX, 1);
    page0[1].data = chunk + free_at;
    page0[1].size = static_cast<std::uint16_t>(free_size);
    page0[1].flags = MCM_FLAG_FREE;
    write_prefix(chunk + MCM_FIRST_CHUNK_SIZE - MCM_BLOCK_PREFIX, END_OF_CHUNK);
    g->free_blocks = 1;
    // Headers 2 to 255 wait on the free-header list, lowest first.
    for (int i = 2; i < MCM_PAGE_ENTRIES; ++i)
        page0[i].next = i + 1 < MCM_PAGE_ENTRIES ? static_cast<McmHeaderNo>(i + 1) : MCM_NONE;
    g->free_headers = 2;
    return g;
}

CacheContext* mcm_client_init(McmGlobalContext* global, unsigned mapping_pages,
                                  McmLoadCallback load, void* load_context,
                                  McmRevertCallback revert, void* revert_context)
{
    unsigned pages = mapping_pages < 1 ? 1 : (mapping_pages > MAX_MAPPING_PAGES ? MAX_MAPPING_PAGES : mapping_pages);
    std::size_t table_at = (sizeof(CacheContext) + 7) & ~std::size_t{7};
    // The context and its page table share one allocation, with the table at the next 8-byte
    // boundary after the context.
    auto* block = static_cast<std::uint8_t*>(
        mem_alloc(global->ec, table_at + pages * sizeof(std::uint16_t*), "mcm client context"));
    auto* c = new (block) CacheContext{};
    c->global = global;
    c->max_pages = static_cast<std::uint16_t>(pages);
    c->load = load;
    c->load_context = load_context;
    c->revert = revert;
    c->revert_context = revert_context;
    c->mapping_pages = reinterpret_cast<std::uint16_t**>(block + table_at);
    for (unsigned i = 0; i < pages; ++i)
        c->mapping_pages[i] = nullptr;
    return c;
}

void mcm_term(McmGlobalContext* g)
{
    if (!g)
        return;
    mcs_term(&g->swap);
    // Later chunks start with their link cell, so each cell is the chunk's own address and is
    // freed as such. The walk stops at the first chunk, whose link is null; that chunk is freed
    // through g, which sits at its start.
    std::uint8_t* cell = g->newest_chunk;
    for (std::uint8_t* previous; (previous = read_link(cell)) != nullptr; cell = previous)
        mem_free(cell);  // a later chunk starts with its link cell
    // Header page 0 lives in the first chunk; later pages are separate allocations.
    for (unsigned i = 1; i < g->pages_in_use; ++i)
        mem_free(g->header_pages[i]);
    mem_free(g);  // the first chunk
}

void mcm_client_term(CacheContext* c)
{
    if (!c)
        return;
    for (unsigned i = 0; i < c->max_pages; ++i)
        mem_free(c->mapping_pages[i]);
    mem_free(c);
}

// --- Internal operations ---

std::uint8_t* mcm_galloc(McmGlobalContext* g, std::size_t size, McmHeaderNo* out_header)
{
    // Takes a block with no keep, so internal allocations may use the reserve.
    std::uint32_t rounded = rounded_size(g, size);
    McmHeaderNo n = take_block_anyhow(g, rounded);
    if (n == MCM_NONE)
        fail(g, ERR_NO_OBJECT_MEMORY);
    if (out_header)
        *out_header = n;
    return mcm_header(g, n)->data;
}

void mcm_gunlock(McmGlobalContext* g, McmHeaderNo n)
{
    McmHeader* h = mcm_header(g, n);
    // Unlocking an unlocked header is ignored; at the last unlock the header moves to the LRU
    // tail, which is skipped when it already is the tail.
    if (!(h->flags & MCM_FLAG_LOCKED))
        return;
    if (--h->lock_count > 0)
        return;
    h->flags &= ~MCM_FLAG_LOCKED;
    if (g->lru_tail == n)
        return;
    mcm_lru_touch(g, n);
}

void mcm_gfree(McmGlobalContext* g, McmHeaderNo n)
{
    McmHeader* h = mcm_header(g, n);
    // A locked block may still be in use through a pointer, so freeing it is an error.
    if (h->flags & MCM_FLAG_LOCKED)
        fail(g, ERR_FREE_LOCKED);
    lru_remove(g, n);
    // A present object's block becomes a free block under the same header number, so its prefix
    // need not change.
    if (h->flags & MCM_FLAG_PRESENT) {
        h->flags = MCM_FLAG_FREE;
        h->lock_count = 0;
        push_free_block(g, n);
        return;
    }
    // An object that is not in memory has no block to give back; its swap
    // copy, if any, is no longer needed.
    if ((h->flags & FLAGS_HAS_SWAP_COPY) && swap_slot_of(h) != MCS_NO_SLOT)
        mcs_release(&g->swap, swap_slot_of(h));
    release_header(g, n);
}

void mcm_compact(McmGlobalContext* g)
{
    // Chunks are compacted one at a time from newest to oldest; free space never merges across
    // chunks.
    for (std::uint8_t* cell = g->newest_chunk; cell; cell = read_link(cell))
        compact_chunk(g, cell);
}

bool mcm_evict(McmGlobalContext* g, std::size_t size)
{
    std::size_t freed = 0;
    bool any = false;
    // Pass 0 evicts only objects big enough on their own; pass 1 takes any, oldest first. For 100
    // bytes with LRU sizes 40 then 200, pass 0 evicts the 200 and returns. With 40 then 80, pass 1
    // evicts both, freeing 120 bytes that may lie apart.
    for (int pass = 0; pass < 2; ++pass) {
        for (McmHeaderNo n = g->lru_head; n != MCM_NONE;) {
            McmHeader* h = mcm_header(g, n);
            // Read before evict_one, which unlinks n from the LRU list and clears its links.
            McmHeaderNo next = h->next;
            if (!(h->flags & FLAGS_NOT_EVICTABLE) && (pass == 1 || h->size >= size)) {
                std::uint16_t bytes = h->size;
                if (evict_one(g, n)) {
                    any = true;
                    freed += bytes;
                    if (freed >= size)
                        return true;
                }
            }
            n = next;
        }
    }
    return any;
}

void mcm_keep_reserve(McmGlobalContext* g)
{
    // The reserve is the smaller of four chunks and a quarter of the allowance left: 131072 bytes,
    // or 50000 when 200000 remain.
    std::uint32_t reserve = MCM_RESERVE_CHUNKS * MCM_CHUNK_ACCOUNT;
    g->reserve = reserve < g->allowance / 4 ? reserve : g->allowance / 4;
}

// --- Objects ---

std::uint8_t* mcm_alloc(CacheContext* c, std::size_t size, McmObject number, McmObject* out_number)
{
    McmGlobalContext* g = c->global;
    // Rounding comes first, so an oversized request fails before any number is claimed.
    std::uint32_t rounded = rounded_size(g, size);
    number = claim_number(c, number);
    std::uint16_t* entry = mapping_entry(c, number);
    // On failure the entry stays MCM_NONE, so the number is not taken, though its mapping page may
    // now exist.
    McmHeaderNo n = take_block_anyhow(g, rounded, growth_keeps(g));
    if (n == MCM_NONE)
        fail(g, ERR_NO_OBJECT_MEMORY);
    *entry = n;
    if (out_number)
        *out_number = number;
    return mcm_header(g, n)->data;
}

void mcm_reserve(CacheContext* c, std::size_t size, McmObject number, std::uint32_t load_position)
{
    McmGlobalContext* g = c->global;
    std::uint32_t rounded = rounded_size(g, size);
    if (number == MCM_NONE)
        fail(g, ERR_NO_CLIENT_NUMBER);
    // With an explicit number, claim_number only checks it, signalling when it is mapped or out of
    // range.
    claim_number(c, number);
    std::uint16_t* entry = mapping_entry(c, number);
    McmHeaderNo n = new_header(g);
    if (n == MCM_NONE)
        fail(g, ERR_NO_HEADER);
    McmHeader* h = mcm_header(g, n);
    h->load_position = load_position;
    // With no flags the object is neither present nor in the swap file, so the first lock loads it
    // through the load callback at load_position, using this rounded size.
    h->flags = 0;
    h->size = static_cast<std::uint16_t>(rounded);
    *entry = n;
}

std::uint8_t* mcm_lock_slow(CacheContext* c, McmObject number)
{
    McmHeaderNo n = object_header(c, number);
    McmHeader* h = mcm_header(c->global, n);
    if (h->flags & MCM_FLAG_PRESENT) {
        h->flags |= MCM_FLAG_LOCKED;
        ++h->lock_count;
        return h->data;
    }
    // Present objects are locked here directly; absent ones go to load_object, which returns them
    // locked once.
    return load_object(c, number, n);
}

void mcm_unlock_slow(CacheContext* c, McmObject number)
{
    // object_header signals for an unmapped number, which is why mcm_unlock falls back here.
    mcm_gunlock(c->global, object_header(c, number));
}

void mcm_touch(CacheContext* c, McmObject number)
{
    McmHeader* h = mcm_header(c->global, object_header(c, number));
    // Only the copy in memory can have been changed; marking an absent object
    // would send the next load to a swap copy it does not have.
    if (h->flags & MCM_FLAG_PRESENT)
        h->flags |= MCM_FLAG_DIRTY;
}

std::uint8_t* mcm_realloc(CacheContext* c, McmObject number, std::size_t new_size)
{
    McmGlobalContext* g = c->global;
    McmHeaderNo n = object_header(c, number);
    std::uint32_t size = rounded_size(g, new_size);
    bool locked_here = false;
    // Locking first makes the object present and pins it, so compaction or eviction during the
    // resize cannot move it.
    if (!(mcm_header(g, n)->flags & MCM_FLAG_LOCKED)) {
        mcm_lock(c, number);
        locked_here = true;
    }

    ErrorFrame frame;
    err_begin(g->ec, &frame);
    try {
        McmHeader* h = mcm_header(g, n);
        if (size < h->size) {
            split_block(g, n, size);
        } else if (size > h->size) {
            std::uint32_t growth = size - h->size;
            // The prefix right after the block names the next block in the chunk, or holds the end
            // mark.
            McmHeaderNo follower = read_prefix(h->data + h->size);
            McmHeader* f = follower == END_OF_CHUNK ? nullptr : mcm_header(g, follower);
            // Growth in place absorbs a free neighbour, prefix included, then splits back. For
            // example, 100 bytes grown to 140 beside a free 96 gives 100 + 4 + 96 = 200 bytes.
            // Since 200 is less than 140 + 64 there is no split, so the object keeps 200.
            if (f && (f->flags & MCM_FLAG_FREE) && f->size >= growth) {
                remove_free_block(g, follower);
                h->size = static_cast<std::uint16_t>(h->size + MCM_BLOCK_PREFIX + f->size);
                release_header(g, follower);
                split_block(g, n, size);
            } else {
                // Moving changes the data pointer, so only a caller holding the sole lock may see
                // the block move.
                if (h->lock_count != 1)
                    fail(g, ERR_REALLOC_LOCKED);
                McmHeaderNo block = take_block_anyhow(g, size, growth_keeps(g));
                if (block == MCM_NONE)
                    fail(g, ERR_NO_MOVE_MEMORY);
                McmHeader* b = mcm_header(g, block);
                std::memcpy(b->data, h->data, h->size);
                std::uint8_t* old_data = h->data;
                std::uint16_t old_size = h->size;
                // The two headers swap blocks: n gets the new memory and block the old, each
                // prefix rewritten to match; freeing block then returns the old memory.
                h->data = b->data;
                h->size = b->size;
                write_prefix(h->data - MCM_BLOCK_PREFIX, n);
                b->data = old_data;
                b->size = old_size;
                write_prefix(old_data - MCM_BLOCK_PREFIX, block);
                mcm_gunlock(g, block);
                mcm_gfree(g, block);
            }
        }
        err_end(g->ec, &frame);
    } catch (const TadsError& error) {
        err_caught(g->ec, &frame, error);
        // On error only a lock taken here is given back; the caller's own locks stay.
        if (locked_here)
            mcm_gunlock(g, n);
        err_rethrow(g->ec, &frame);
    }
    return mcm_header(g, n)->data;
}

void mcm_free(CacheContext* c, McmObject number)
{
    // object_header and mcm_gfree signal before the entry is cleared, so a failed free leaves the
    // number mapped.
    McmHeaderNo n = object_header(c, number);
    mcm_gfree(c->global, n);
    c->mapping_pages[number / MCM_PAGE_ENTRIES][number % MCM_PAGE_ENTRIES] = MCM_NONE;
    ++c->frees;
}

void mcm_revert_object(CacheContext* c, McmObject number)
{
    McmHeader* h = mcm_header(c->global, object_header(c, number));
    // An absent object is only flagged; load_object runs the callback on its next load.
    if (!(h->flags & MCM_FLAG_PRESENT))
        h->flags |= MCM_FLAG_REVERT_PENDING;
    else if (c->revert)
        c->revert(c->revert_context, number);
}

// lru_remove and lru_append in one, each header found once: this runs on
// nearly every last unlock.
void mcm_lru_touch(McmGlobalContext* g, McmHeaderNo n)
{
    McmHeader* h = mcm_header(g, n);
    McmHeaderNo tail = g->lru_tail;
    if (h->flags & MCM_FLAG_ON_LRU) {
        McmHeaderNo previous = h->previous;
        McmHeaderNo next = h->next;
        // A header with no next is already the tail, so nothing changes.
        if (next == MCM_NONE)
            return;  // the tail already
        mcm_header(g, next)->previous = previous;
        if (previous != MCM_NONE)
            mcm_header(g, previous)->next = next;
        else
            g->lru_head = next;
    } else {
        h->flags |= MCM_FLAG_ON_LRU;
    }
    // Appends after the old tail; on an empty list the header also becomes the head.
    h->previous = tail;
    h->next = MCM_NONE;
    if (tail != MCM_NONE)
        mcm_header(g, tail)->next = n;
    else
        g->lru_head = n;
    g->lru_tail = n;
}

void mcm_unmapped(CacheContext* c)
{
    // Kept out of line so the inline lock and size paths stay small.
    fail(c->global, ERR_LOCK_UNMAPPED);
}
