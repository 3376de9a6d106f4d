// The swap file: slots of raw object data, best-fit reuse of free slots,
// compaction with renumbering, and creation of the file itself.
#include "swapfile.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include <fcntl.h>
#include <sys/types.h>
#include <unistd.h>

#include "errors.h"
#include "tads_encodings.h"
#include "isaac.h"
#include "mem_alloc.h"
#include "memcache.h"

namespace {

// Size of the table of page pointers; mcsini allocates it and page 0 as one block, the table
// first, which is why mcs_term frees page 0 together with the table.
constexpr std::size_t SLOT_TABLE_BYTES = MCS_SLOT_PAGES * sizeof(McsSlot*);
constexpr std::size_t SLOT_PAGE_BYTES = MCS_SLOTS_PER_PAGE * sizeof(McsSlot);
// Tries at a fresh random name when a generated one already exists.
constexpr int NAME_ATTEMPTS = 16;

// Never returns, so each caller must put its state right before calling it, as write_slot does by
// clearing the in-use flag.
[[noreturn]] void fail(McsContext* s, int number)
{
    err_signal(s->ec, ERR_FACILITY_TADS, number);
}

McsSlot* slot_at(McsContext* s, std::uint32_t index)
{
    // Slot 300 lies on page 300 / 256 = 1 at entry 300 % 256 = 44; the page must already be
    // allocated.
    return &s->slot_pages[index / MCS_SLOTS_PER_PAGE][index % MCS_SLOTS_PER_PAGE];
}

void tell_relocation(McsContext* s, std::uint32_t owner, std::uint16_t new_slot, std::uint16_t old_slot)
{
    // Without a global context or a relocate hook, a renumbering goes untold.
    if (s->global && s->global->relocate)
        s->global->relocate(s->global, owner, new_slot, old_slot);
}

bool seek_to(McsContext* s, std::uint32_t position)
{
    return fseeko(s->file, static_cast<off_t>(position), SEEK_SET) == 0;
}

// Copies in MCS_COPY_PIECE pieces, lowest bytes first, which is correct for overlapping ranges as
// long as `to` lies below `from`; compaction only moves data toward the start of the file.
void copy_down(McsContext* s, std::uint32_t from, std::uint32_t to, std::uint32_t length)
{
    std::uint8_t piece[MCS_COPY_PIECE];
    for (std::uint32_t done = 0; done < length;) {
        std::size_t n = length - done < MCS_COPY_PIECE ? length - done : MCS_COPY_PIECE;
        // Read and write share one file position, so each piece seeks twice.
        if (!seek_to(s, from + done))
            fail(s, ERR_SWAP_SEEK);
        if (std::fread(piece, 1, n, s->file) != n) {
            // Clears the end-of-file and error flags so that later calls on the stream are not
            // affected by this failure.
            std::clearerr(s->file);
            fail(s, ERR_SWAP_READ);
        }
        if (!seek_to(s, to + done))
            fail(s, ERR_SWAP_SEEK);
        // The flush makes a full disk fail here, at this write.
        if (std::fwrite(piece, 1, n, s->file) != n || std::fflush(s->file) != 0) {
            std::clearerr(s->file);
            fail(s, ERR_SWAP_WRITE);
        }
        done += static_cast<std::uint32_t>(n);
    }
}

// Compaction. `watch`, when given, names a slot whose data is being written
// right now: it is kept but not copied, and *watch follows its new number.
void compact(McsContext* s, std::uint16_t* watch)
{
    std::uint32_t write_at = 0;
    std::uint32_t new_index = 0;
    std::uint16_t watched_to = MCS_NO_SLOT;
    // Walks the old numbers in order and packs the survivors densely: slot 0 in use with 100
    // bytes, slot 1 free, slot 2 in use with 40 bytes at 300 gives slot 0 at 0 and the old slot 2
    // as slot 1 at 100, with used_size 140.
    for (std::uint32_t old_index = 0; old_index < s->slot_count; ++old_index) {
        McsSlot slot = *slot_at(s, old_index);
        if (!(slot.flags & MCS_SLOT_IN_USE)) {
            // A free slot's owner learns its swapped copy is gone.
            tell_relocation(s, slot.owner, MCS_NO_SLOT, static_cast<std::uint16_t>(old_index));
            continue;
        }
        bool watched = watch && *watch == old_index;
        // The watched slot is not copied, because write_slot rewrites its data at the new
        // position.
        if (slot.position != write_at && !watched)
            copy_down(s, slot.position, write_at, slot.data_length);
        slot.position = write_at;
        // Spare room in a slot is dropped, so a compacted slot fits only data of its own length or
        // less.
        slot.slot_size = slot.data_length;
        *slot_at(s, new_index) = slot;
        if (watched)
            watched_to = static_cast<std::uint16_t>(new_index);
        tell_relocation(s, slot.owner, static_cast<std::uint16_t>(new_index),
                        static_cast<std::uint16_t>(old_index));
        write_at += slot.data_length;
        ++new_index;
    }
    // Every byte the compaction frees goes back to the allowance.
    s->allowance += s->used_size - write_at;
    s->used_size = write_at;
    s->slot_count = static_cast<std::uint16_t>(new_index);
    if (watch)
        *watch = watched_to;
}

// Writes the data into slot *index for `owner`; a failed write is tried once
// more after compacting the file, which may renumber the slot.
void write_slot(McsContext* s, std::uint16_t* index, std::uint32_t owner,
                const std::uint8_t* data, std::uint16_t size)
{
    McsSlot* slot = slot_at(s, *index);
    slot->data_length = size;
    slot->owner = owner;
    // Marked in use before the write, so that a compaction between the two attempts keeps this
    // slot.
    slot->flags |= MCS_SLOT_IN_USE;
    for (int attempt = 0; attempt < 2; ++attempt) {
        // Fetched again because the compaction may have moved the slot to another number and
        // position.
        slot = slot_at(s, *index);
        if (!seek_to(s, slot->position)) {
            slot->flags &= ~MCS_SLOT_IN_USE;
            fail(s, ERR_SWAP_SEEK);
        }
        if (std::fwrite(data, 1, size, s->file) == size && std::fflush(s->file) == 0)
            return;
        std::clearerr(s->file);
        if (attempt == 0)
            compact(s, index);
    }
    slot_at(s, *index)->flags &= ~MCS_SLOT_IN_USE;
    fail(s, ERR_SWAP_WRITE);
}

const char* temporary_folder()
{
    const char* folder = std::getenv("TMPDIR");
    // Only an absolute TMPDIR is used.
    return folder && folder[0] == '/' ? folder : "/tmp";
}

int open_new(const char* path)
{
    // O_EXCL makes the open fail when the path already exists; mode 0600 leaves the file readable
    // by its owner only.
    return ::open(path, O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
}

} // namespace

void mcsini(McsContext* s, McmGlobalContext* global, std::uint32_t swap_limit,
            std::FILE* file, const char* name, ErrorContext* ec)
{
    *s = McsContext{};
    s->ec = ec;
    s->global = global;
    // The allowance is the only limit on the file's growth; mcsout and compact keep it equal to
    // the limit minus used_size.
    s->allowance = swap_limit;
    auto* block = static_cast<std::uint8_t*>(mem_alloc(ec, SLOT_TABLE_BYTES + SLOT_PAGE_BYTES, "mcsini"));
    // Only the page pointers are zeroed, so pages 1 to 255 count as not yet allocated; each slot
    // is reset by mcsout when it is first taken.
    std::memset(block, 0, SLOT_TABLE_BYTES);
    s->slot_pages = reinterpret_cast<McsSlot**>(block);
    s->slot_pages[0] = reinterpret_cast<McsSlot*>(block + SLOT_TABLE_BYTES);
    if (name) {
        ErrorFrame frame;
        err_begin(ec, &frame);
        // If copying the name fails, the slot block is freed and the error passes on, and the file
        // is never stored in the context.
        try {
            std::size_t length = std::strlen(name);
            s->name = static_cast<char*>(mem_alloc(ec, length + 1, "mcsini"));
            std::memcpy(s->name, name, length + 1);
            err_end(ec, &frame);
        } catch (const TadsError& error) {
            err_caught(ec, &frame, error);
            mem_free(block);
            s->slot_pages = nullptr;
            err_rethrow(ec, &frame);
        }
    }
    s->file = file;
}

std::uint16_t mcsout(McsContext* s, std::uint32_t owner, const std::uint8_t* data,
                     std::uint16_t size, std::uint16_t previous_slot, bool dirty)
{
    // An unchanged object whose old slot still holds its data needs no write.
    if (!dirty && previous_slot < s->slot_count) {
        McsSlot* slot = slot_at(s, previous_slot);
        // Reuse needs the slot to be free, still owned by this object and big enough; mcs_in
        // leaves owner and data in place, so nothing is written.
        if (!(slot->flags & MCS_SLOT_IN_USE) && slot->owner == owner && slot->slot_size >= size) {
            slot->flags |= MCS_SLOT_IN_USE;
            return previous_slot;
        }
    }

    std::uint16_t best = MCS_NO_SLOT;
    std::uint16_t best_size = 0;
    // Best fit: an exact size ends the search at once; otherwise the smallest big-enough free slot
    // wins, the lowest number among equals. For size 30 with free slots of 50, 40 and 35, the slot
    // of 35 is taken.
    for (std::uint32_t i = 0; i < s->slot_count; ++i) {
        McsSlot* slot = slot_at(s, i);
        if ((slot->flags & MCS_SLOT_IN_USE) || slot->slot_size < size)
            continue;
        if (slot->slot_size == size) {
            best = static_cast<std::uint16_t>(i);
            break;
        }
        if (best == MCS_NO_SLOT || slot->slot_size < best_size) {
            best = static_cast<std::uint16_t>(i);
            best_size = slot->slot_size;
        }
    }
    if (best != MCS_NO_SLOT) {
        write_slot(s, &best, owner, data, size);
        return best;
    }

    // A compaction may free room; if it still does not fit, the swap file is full.
    if (size > s->allowance) {
        compact(s, nullptr);
        if (size > s->allowance)
            fail(s, ERR_SWAP_FULL);
    }
    // Number 0xFFFF means no slot, so at most 65535 slots can exist.
    if (s->slot_count >= MCS_MAX_SLOTS)
        fail(s, ERR_SWAP_SLOTS);
    std::uint32_t page = s->slot_count / MCS_SLOTS_PER_PAGE;
    // Pages after the first are allocated when the first slot on them is taken, e.g. slot 256
    // allocates page 1.
    if (!s->slot_pages[page])
        s->slot_pages[page] = static_cast<McsSlot*>(mem_alloc(s->ec, SLOT_PAGE_BYTES, "mcsout"));
    std::uint16_t index = s->slot_count;
    McsSlot* slot = slot_at(s, index);
    *slot = McsSlot{};
    slot->position = s->used_size;
    slot->slot_size = size;
    // Counted before the write, so that a compaction between two attempts
    // keeps the slot; a failed write leaves it free for the next compaction.
    ++s->slot_count;
    s->used_size += size;
    s->allowance -= size;
    write_slot(s, &index, owner, data, size);
    return index;
}

void mcs_in(McsContext* s, std::uint16_t slot_number, std::uint8_t* destination, std::uint16_t size)
{
    if (!s->file || slot_number >= s->slot_count)
        fail(s, ERR_SWAP_READ);
    McsSlot* slot = slot_at(s, slot_number);
    if (!(slot->flags & MCS_SLOT_IN_USE))
        fail(s, ERR_SWAP_READ);
    if (!seek_to(s, slot->position))
        fail(s, ERR_SWAP_SEEK);
    // Data shorter than `size` leaves the rest of the destination untouched.
    std::size_t length = size < slot->data_length ? size : slot->data_length;
    if (std::fread(destination, 1, length, s->file) != length) {
        std::clearerr(s->file);
        fail(s, ERR_SWAP_READ);
    }
    // The slot is freed but keeps its owner and data, so mcsout can take it back without writing.
    slot->flags &= ~MCS_SLOT_IN_USE;
}

void mcs_compact(McsContext* s)
{
    compact(s, nullptr);
}

void mcs_release(McsContext* s, std::uint16_t slot_number)
{
    if (slot_number < s->slot_count)
        slot_at(s, slot_number)->flags &= ~MCS_SLOT_IN_USE;
}

void mcs_close(McsContext* s)
{
    // swap_file_discard does nothing without an open file, so a second call deletes nothing.
    swap_file_discard(s->file, s->name);
    s->file = nullptr;
    mem_free(s->name);
    s->name = nullptr;
}

void mcs_term(McsContext* s)
{
    mcs_close(s);
    if (s->slot_pages) {
        for (int page = 1; page < MCS_SLOT_PAGES; ++page)
            mem_free(s->slot_pages[page]);
        mem_free(s->slot_pages);  // the table, with page 0 behind it
        s->slot_pages = nullptr;
    }
    s->slot_count = 0;
}

std::FILE* create_swap_file(const char* name, char* buffer, std::size_t buffer_size)
{
    if (!buffer || buffer_size == 0)
        return nullptr;
    int fd = -1;
    if (name) {
        std::size_t length = std::strlen(name);
        // An empty name or one that does not fit in the buffer with its terminator gives null.
        if (length == 0 || length >= buffer_size)
            return nullptr;
        std::memcpy(buffer, name, length + 1);
        fd = open_new(buffer);
    } else {
        const char* folder = temporary_folder();
        std::size_t folder_length = std::strlen(folder);
        // Trailing slashes are dropped, but at least one character stays, so "/tmp/" becomes
        // "/tmp" and "/" stays "/".
        while (folder_length > 1 && folder[folder_length - 1] == '/')
            --folder_length;
        // Only an existing file (EEXIST) leads to another try with four fresh random values; any
        // other error ends the search.
        for (int attempt = 0; attempt < NAME_ATTEMPTS && fd < 0; ++attempt) {
            unsigned long v[4];
            for (auto& value : v)
                value = isaac_process_random();
            int written = std::snprintf(buffer, buffer_size, "%.*s/TADS-%08lx-%08lx-%08lx-%08lx.tmp",
                                        static_cast<int>(folder_length), folder, v[0], v[1], v[2], v[3]);
            // A name that does not fit in the buffer gives null rather than a shortened path.
            if (written < 0 || static_cast<std::size_t>(written) >= buffer_size)
                return nullptr;
            fd = open_new(buffer);
            if (fd < 0 && errno != EEXIST)
                return nullptr;
        }
    }
    if (fd < 0)
        return nullptr;
    std::FILE* file = ::fdopen(fd, "w+b");
    if (!file) {
        ::close(fd);
        ::unlink(buffer);
        return nullptr;
    }
    return file;
}

void swap_file_discard(std::FILE* file, const char* name)
{
    // Without an open file the name is not ours: it may be a file of the
    // user's that swapping-off left untouched.
    if (!file)
        return;
    std::fclose(file);
    // The name is removed only after the file has been closed.
    if (name)
        std::remove(name);
}
