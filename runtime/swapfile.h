// The cache's swap file: a scratch file of raw object data in slots, without
// any header, written when the cache evicts an object that has no other copy
// and read back when the object is locked again. The file belongs to one run;
// it is deleted when the cache is closed, and nothing else ever reads it.
//
// Slot numbers are 16-bit (0xFFFF: none), so at most 65535 slots exist.
// A slot keeps its data and owner when it is read back, so that an unchanged
// object may take the same slot again without being written.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>

struct ErrorContext;
struct McmGlobalContext;

constexpr std::uint16_t MCS_NO_SLOT = 0xFFFF;
constexpr std::uint32_t MCS_MAX_SLOTS = 65535;
constexpr int MCS_SLOTS_PER_PAGE = 256;
constexpr int MCS_SLOT_PAGES = 256;
constexpr std::uint16_t MCS_SLOT_IN_USE = 0x0001;
// Swap data is moved in pieces of this size when the file is compacted.
constexpr std::size_t MCS_COPY_PIECE = 512;

struct McsSlot {
    std::uint32_t position;     // in the file
    std::uint16_t slot_size;    // room the slot has
    std::uint16_t data_length;  // bytes last written there
    std::uint32_t owner;        // global header number of the object
    std::uint16_t flags;        // MCS_SLOT_IN_USE
};

struct McsContext {
    std::FILE* file;            // none when swapping is off
    char* name;                 // deleted by mcs_close; none for an unnamed file
    ErrorContext* ec;
    std::uint32_t used_size;    // end of the used part of the file
    std::uint32_t allowance;    // bytes the file may still grow by
    McsSlot** slot_pages;       // MCS_SLOT_PAGES pointers, page 0 allocated at once
    std::uint16_t slot_count;
    McmGlobalContext* global;
};

// Sets up the swap context. The file may be null (swapping off); the name,
// when given, is copied. Signals error 1 when memory is short.
void mcsini(McsContext* swap, McmGlobalContext* global, std::uint32_t swap_limit,
            std::FILE* file, const char* name, ErrorContext* ec);

// Writes an object's data to a slot and returns the slot number. `owner` is
// the object's global header number, `previous_slot` the slot it had (or
// MCS_NO_SLOT), `dirty` whether the object differs from that slot's copy.
std::uint16_t mcsout(McsContext* swap, std::uint32_t owner, const std::uint8_t* data,
                     std::uint16_t size, std::uint16_t previous_slot, bool dirty);

// Reads a slot back into `destination` (at most `size` bytes) and releases
// the slot; it keeps its owner and data for reuse.
void mcs_in(McsContext* swap, std::uint16_t slot, std::uint8_t* destination, std::uint16_t size);

// Moves the slots in use together at the start of the file, drops the others,
// and tells the cache every new slot number.
void mcs_compact(McsContext* swap);

// Closes the file, deletes it by name and frees the name. Safe to call more
// than once; afterwards nothing is evicted and no slot can be read.
void mcs_close(McsContext* swap);
// mcs_close, then frees the slot tables (end of the cache).
void mcs_term(McsContext* swap);
// Marks a slot free for reuse (its object was freed while swapped out).
void mcs_release(McsContext* swap, std::uint16_t slot);

// Opens a new swap file for reading and writing, readable by its owner only.
// With no name, builds "TADS-xxxxxxxx-xxxxxxxx-xxxxxxxx-xxxxxxxx.tmp" from
// four random values in the system's temporary folder. The file is always
// created afresh: an existing file of that name is never opened (it would be
// deleted at the end of the run). The name used is stored in `buffer`.
// Returns null when the file cannot be created or the name does not fit.
std::FILE* create_swap_file(const char* name, char* buffer, std::size_t buffer_size);

// Closes and deletes a swap file that no cache has taken over.
void swap_file_discard(std::FILE* file, const char* name);
