// The game loader and the on-demand object reader, and the external
// resource files that travel with a game.
//
// Layout of a game file: a 48-byte header (13-byte signature, 7-byte version,
// u16 flags, 26-byte timestamp), then sections, each a 1-byte name length,
// the name, and the u32 position of the next section's header, followed by
// its data. Positions count from the start of the game data. The section
// table and the record layouts are spelled out in tads_encodings.h.
//
// Every section header's next position must lie beyond its own header and
// inside the file, so each step moves forward and the walk ends; the one
// jump backwards (from the fast-load table to the external functions) is
// taken at most once.
#include "loader.h"

#include <cstring>
#include <string>

#include "entry.h"
#include "errors.h"
#include "host_channel.h"
#include "mem_alloc.h"
#include "memcache.h"
#include "objects.h"
#include "run_context.h"
#include "tads_encodings.h"
#include "vocabulary.h"

namespace {

// One external-function entry of the run context: a zero-terminated name.
constexpr std::size_t EXTERNAL_ENTRY_BYTES = 44;
// The "EXTCNT" data holds a first-function position only past this length.
constexpr std::size_t EXTCNT_SHORT_SIZE = 5;
// "SRC" records: flag byte, name length, u32 line count; then the name and
// the line blocks.
constexpr std::size_t SRCREC_HEADER_SIZE = 6;
// Reads a game file section by section into the cache, the vocabulary and the run context, and
// later reads single object records on demand. load_game opens the file, checks its header and
// runs read_sections. read_sections hands each section by name to a reader, and most readers must
// finish exactly at the section's next position. All reads go through LoadContext's position `at`
// and its one window buffer. Object records are only registered, by position and size, and
// load_object reads one record later from such a position. After the game, up to nine external
// resource files are scanned for resource directories, which are reported to the host. Errors are
// raised through err_signal, and load_game closes the file when one escapes.
constexpr std::size_t SRC_LINES_PER_BLOCK = 1024;
// Every started block of 1024 lines takes 4096 bytes, so 1500 lines occupy 2 blocks, or 8192
// bytes.
constexpr std::size_t SRC_BLOCK_SIZE = 4096;
// "SYMTAB" records: name length, a byte, a u16, the name.
constexpr std::size_t SYMREC_HEADER_SIZE = 4;
// Resource directory: u32 entry count and 4 unused bytes, then entries of
// u32 offset, u32 size, u16 name length, name.
constexpr std::size_t RESDIR_HEADER_SIZE = 8;
// The fixed part of an entry is two u32 values and the u16 name length, 10 bytes in all. The name
// follows it.
constexpr std::size_t RESDIR_ENTRY_SIZE = 10;
// External resource files: 0 to 8, "NAME.rs0" or else "NAME.RS0".
constexpr int RESOURCE_FILE_COUNT = 9;

// Holds the per-load state passed to each section reader. Its last members track the single detour
// to the external functions and whether a fast-load table took the place of the object sections.
struct Loader {
    LoadContext* ctx;
    CacheContext* cache;
    VocabularyContext* voc;
    RunContext* run;
    HostAppContext* host;
    const char* game_name;
    const char* program_path;
    bool preload;
    std::uint16_t* preinit;
    std::uint32_t external_position = 0;  // first "XFCN" section, from "EXTCNT"
    // Set once the detour from FST has been taken, so a second FST section does not jump again.
    bool jumped = false;
    // Where the walk resumes after the detour, which is the position following FST.
    // has_return_point makes the next $EOF jump back there instead of ending.
    std::uint32_t return_point = 0;
    bool has_return_point = false;
    // A fast-load game skips its "OBJ" sections: without an "FST" section it
    // would have no objects at all.
    bool skipped_objects = false;
    bool read_fast_load = false;
};

// Declared [[noreturn]], and callers rely on control not coming back.
[[noreturn]] void fail(LoadContext* ctx, int number)
{
    err_signal(ctx->errors, ERR_FACILITY_TADS, number);
}

std::uint64_t position(LoadContext* ctx)
{
    return ctx->at;
}

// Only moves the logical position. read_bytes refills the window when the new position lies
// outside it. A target equal to file_size is accepted.
void seek(LoadContext* ctx, std::uint64_t to, int error)
{
    if (to > ctx->file_size)
        fail(ctx, error);
    ctx->at = to;
}

// n bytes from the loader's position on; false when the file ends first.
bool read_bytes(LoadContext* ctx, void* buffer, std::size_t n)
{
    auto* out = static_cast<std::uint8_t*>(buffer);
    while (n > 0) {
        // A read is served from the window whenever `at` lies inside it, so a long request may
        // cross several refills.
        if (ctx->at >= ctx->window_at && ctx->at < ctx->window_at + ctx->window_length) {
            std::size_t offset = static_cast<std::size_t>(ctx->at - ctx->window_at);
            std::size_t take = ctx->window_length - offset < n ? ctx->window_length - offset : n;
            std::memcpy(out, ctx->window + offset, take);
            out += take;
            n -= take;
            ctx->at += take;
            continue;
        }
        // Positions are relative to `start`, the file offset at which the game data begins.
        if (std::fseek(ctx->file, ctx->start + static_cast<long>(ctx->at), SEEK_SET) != 0)
            return false;
        if (n >= LOAD_WINDOW_SIZE) {
            // Too long for the window: straight into place.
            if (std::fread(out, 1, n, ctx->file) != n)
                return false;
            ctx->at += n;
            return true;
        }
        // The window is refilled from `at` and the loop copies from it. A short fread only shrinks
        // the window, and zero bytes means the file ended.
        ctx->window_at = ctx->at;
        ctx->window_length = std::fread(ctx->window, 1, LOAD_WINDOW_SIZE, ctx->file);
        if (ctx->window_length == 0)
            return false;
    }
    return true;
}

void read_exact(LoadContext* ctx, void* buffer, std::size_t n, int error)
{
    // A zero-length read succeeds without touching the file.
    if (n && !read_bytes(ctx, buffer, n))
        fail(ctx, error);
}

std::uint8_t read_u8(LoadContext* ctx)
{
    std::uint8_t b;
    read_exact(ctx, &b, 1, ERR_GAME_READ);
    return b;
}

std::uint16_t read_u16(LoadContext* ctx)
{
    std::uint8_t b[2];
    read_exact(ctx, b, 2, ERR_GAME_READ);
    return read_u16le(b);
}

std::uint32_t read_u32(LoadContext* ctx)
{
    std::uint8_t b[4];
    read_exact(ctx, b, 4, ERR_GAME_READ);
    return read_u32le(b);
}

void unscramble(LoadContext* ctx, std::uint8_t* data, std::size_t n)
{
    // Only data from games whose header sets HDR_FLAG_SCRAMBLED is decoded, using the seed and
    // increment from the defaults or from an XSI section.
    if (ctx->flags & HDR_FLAG_SCRAMBLED)
        scramble_block(data, n, ctx->seed, ctx->increment);
}

bool known_version(const std::uint8_t* v)
{
    return std::memcmp(v, GAME_VERSION_CURRENT, GAME_VERSION_SIZE) == 0 ||
           std::memcmp(v, GAME_VERSION_OLD_0, GAME_VERSION_SIZE) == 0 ||
           std::memcmp(v, GAME_VERSION_OLD_1, GAME_VERSION_SIZE) == 0;
}

bool old_version(const std::uint8_t* v)
{
    return std::memcmp(v, GAME_VERSION_OLD_0, GAME_VERSION_SIZE) == 0 ||
           std::memcmp(v, GAME_VERSION_OLD_1, GAME_VERSION_SIZE) == 0;
}

// A record that claims to run past the end of its section.
void require_within(LoadContext* ctx, std::uint64_t end, std::uint64_t limit)
{
    if (end > limit)
        fail(ctx, ERR_GAME_READ);
}

// --- records shared by "OBJ" and "FST" ---

void register_object(Loader* L, std::uint16_t number, std::uint16_t size, std::uint32_t record_position)
{
    // Only reserves a cache slot of `size` bytes tied to the record's position. With preload, each
    // object is also locked and at once unlocked during loading.
    mcm_reserve(L->cache, size, number, record_position);
    if (L->preload) {
        mcm_lock(L->cache, number);
        mcm_unlock(L->cache, number);
    }
}

void external_name(Loader* L, std::uint16_t number, std::uint64_t limit)
{
    // A u8 length is at most 255, so the 256-byte buffer always fits it.
    std::uint8_t length = read_u8(L->ctx);
    require_within(L->ctx, position(L->ctx) + length, limit);
    char name[256];
    read_exact(L->ctx, name, length, ERR_GAME_READ);
    // external_count stays negative until an EXTCNT section has been read, so a name arriving
    // before one is refused.
    if (L->ctx->external_count < 0)
        fail(L->ctx, ERR_EXTERNAL_ORDER);
    // A number outside the table names no entry the game could call.
    if (number >= L->ctx->external_count || !L->run || !L->run->external_functions)
        fail(L->ctx, ERR_GAME_READ);
    auto* entry = reinterpret_cast<char*>(L->run->external_functions) + number * EXTERNAL_ENTRY_BYTES;
    // Names are cut to 43 characters, leaving room for the terminator in a 44-byte entry.
    std::size_t n = length < EXTERNAL_ENTRY_BYTES - 1 ? length : EXTERNAL_ENTRY_BYTES - 1;
    std::memcpy(entry, name, n);
    entry[n] = '\0';
}

// "OBJ": object records up to the next section.
void object_section(Loader* L, std::uint32_t next)
{
    LoadContext* ctx = L->ctx;
    // Each record begins with its type and a u16 number. The reader must land exactly on `next`,
    // or the section is refused.
    while (position(ctx) < next) {
        std::uint64_t at = position(ctx);
        std::uint8_t type = read_u8(ctx);
        std::uint16_t number = read_u16(ctx);
        switch (type) {
        case OBJREC_FUNCTION:
        case OBJREC_OBJECT: {
            std::uint16_t size = read_u16(ctx);
            std::uint16_t stored = read_u16(ctx);
            // Only `stored` bytes follow the header, while `size` is the cache block to reserve.
            // For an object, `size` must hold the stored bytes.
            std::uint64_t end = at + OBJREC_HEADER_SIZE + stored;
            require_within(ctx, end, next);
            if (type == OBJREC_OBJECT && stored > size)
                fail(ctx, ERR_OBJECT_BLOCK);
            // The record's own position is registered, so load_object later reads its header again
            // from there.
            register_object(L, number, size, static_cast<std::uint32_t>(at));
            seek(ctx, end, ERR_GAME_READ);
            break;
        }
        case OBJREC_IMMEDIATE_7:
        case OBJREC_IMMEDIATE_8: {
            std::uint16_t size = read_u16(ctx);
            require_within(ctx, at + OBJREC_IMMEDIATE_HEADER_SIZE + size, next);
            McmObject made = number;
            std::uint8_t* data = mcm_alloc(L->cache, size, number, &made);
            // The block may be larger than asked; its tail starts clean.
            std::memset(data, 0, mcm_object_size(L->cache, number));
            bool read_ok = size == 0 || read_bytes(ctx, data, size);
            // The block is released whether or not the read succeeded, and only then is a failed
            // read reported.
            mcm_unlock(L->cache, number);
            if (!read_ok)
                fail(ctx, ERR_GAME_READ);
            break;
        }
        case OBJREC_EXTERNAL_NAME:
            external_name(L, number, next);
            break;
        default:
            fail(ctx, ERR_GAME_RECORD_TYPE);
        }
    }
    if (position(ctx) != next)
        fail(ctx, ERR_GAME_READ);
}

// "FST": fast-load records, each naming an object's record in an "OBJ" section.
void fast_load_section(Loader* L, std::uint32_t next)
{
    LoadContext* ctx = L->ctx;
    while (position(ctx) < next) {
        std::uint64_t at = position(ctx);
        std::uint8_t type = read_u8(ctx);
        std::uint16_t number = read_u16(ctx);
        switch (type) {
        case OBJREC_FUNCTION:
        case OBJREC_OBJECT: {
            // A fast-load record has the fixed size FSTREC_SIZE. The seek below skips whatever its
            // fields did not read.
            require_within(ctx, at + FSTREC_SIZE, next);
            std::uint16_t size = read_u16(ctx);
            read_u16(ctx);  // not used
            std::uint32_t record = read_u32(ctx);
            // The record it points to must have at least a whole header inside the file.
            if (static_cast<std::uint64_t>(record) + OBJREC_HEADER_SIZE > ctx->file_size)
                fail(ctx, ERR_GAME_READ);
            register_object(L, number, size, record);
            seek(ctx, at + FSTREC_SIZE, ERR_GAME_READ);
            break;
        }
        case OBJREC_EXTERNAL_NAME:
            external_name(L, number, next);
            break;
        default:
            fail(ctx, ERR_GAME_RECORD_TYPE);
        }
    }
    if (position(ctx) != next)
        fail(ctx, ERR_GAME_READ);
}

// "INH": one inheritance record per object.
void inheritance_section(Loader* L, std::uint32_t next)
{
    LoadContext* ctx = L->ctx;
    // Room for the header plus 255 two-byte superclass numbers.
    std::uint8_t buffer[INHREC_HEADER_SIZE + 2 * 255];
    while (position(ctx) < next) {
        std::uint64_t at = position(ctx);
        require_within(ctx, at + INHREC_HEADER_SIZE, next);
        read_exact(ctx, buffer, INHREC_HEADER_SIZE, ERR_GAME_READ);
        // The header fields are the flags at 0, two u16 values at 1 and 3 passed to vociadd, the
        // inherited location at 5, and the superclass count at 7.
        std::uint16_t count = read_u16le(buffer + 7);
        // A record counts its superclasses in one byte.
        if (count > 255)
            fail(ctx, ERR_GAME_READ);
        require_within(ctx, at + INHREC_HEADER_SIZE + 2u * count, next);
        read_exact(ctx, buffer + INHREC_HEADER_SIZE, 2u * count, ERR_GAME_READ);
        // Every record read from the file has INHFLAG_FROM_FILE added to its flags.
        InheritanceRecord* r = vociadd(L->voc, read_u16le(buffer + 1), read_u16le(buffer + 3), count,
                                       buffer + INHREC_HEADER_SIZE,
                                       static_cast<std::uint8_t>(buffer[0] | INHFLAG_FROM_FILE));
        r->inherited_location = read_u16le(buffer + 5);
    }
    if (position(ctx) != next)
        fail(ctx, ERR_GAME_READ);
}

// Reads `length` scrambled bytes of which the first `keep` are kept in
// `out`; `offset` is the bytes' place in their scrambled block.
void read_word(LoadContext* ctx, std::uint8_t* out, std::size_t length, std::size_t keep, std::size_t offset)
{
    read_exact(ctx, out, keep, ERR_GAME_READ);
    seek(ctx, position(ctx) + (length - keep), ERR_GAME_READ);
    if (ctx->flags & HDR_FLAG_SCRAMBLED) {
        // The key for a byte at `offset` in the block is seed + offset * increment, cut to 8 bits.
        // So the second word continues the first word's key stream: with l1 = 3 it starts at seed
        // + 3 * increment. Bytes past `keep` are skipped unread.
        auto key = static_cast<std::uint8_t>(ctx->seed + offset * ctx->increment);
        scramble_block(out, keep, key, ctx->increment);
    }
}

// "VOC": one definition per record; the two words are scrambled as one
// block. Words longer than a word record holds (255) are cut.
void vocabulary_section(Loader* L, std::uint32_t next)
{
    LoadContext* ctx = L->ctx;
    std::uint8_t header[VOCREC_HEADER_SIZE];
    std::uint8_t word1[255], word2[255];
    while (position(ctx) < next) {
        std::uint64_t at = position(ctx);
        require_within(ctx, at + VOCREC_HEADER_SIZE, next);
        read_exact(ctx, header, VOCREC_HEADER_SIZE, ERR_GAME_READ);
        std::size_t l1 = read_u16le(header), l2 = read_u16le(header + 2);
        require_within(ctx, at + VOCREC_HEADER_SIZE + l1 + l2, next);
        std::size_t k1 = l1 < sizeof word1 ? l1 : sizeof word1;
        std::size_t k2 = l2 < sizeof word2 ? l2 : sizeof word2;
        read_word(ctx, word1, l1, k1, 0);
        read_word(ctx, word2, l2, k2, l1);
        // The header's u16 values at 4, 6 and 8 go to vocadd2. An empty second word is passed as
        // null.
        vocadd2(L->voc, read_u16le(header + 4), read_u16le(header + 6), read_u16le(header + 8), word1, k1,
                k2 ? word2 : nullptr, k2);
    }
    if (position(ctx) != next)
        fail(ctx, ERR_GAME_READ);
}

// "REQ": the hook and special-object slots; later slots only when the
// section is long enough to hold their whole group.
void required_section(Loader* L, std::uint32_t next)
{
    LoadContext* ctx = L->ctx;
    // Each slot has a minimum section length, and a shorter section leaves that slot at OBJ_NONE.
    // Bytes past REQ_MAX_SECTION_SIZE are skipped by the final seek.
    std::uint64_t length = next - position(ctx);
    if (length < REQ_MIN_SECTION_SIZE)
        fail(ctx, ERR_GAME_READ);
    std::uint8_t data[REQ_MAX_SECTION_SIZE];
    std::size_t used = length < REQ_MAX_SECTION_SIZE ? static_cast<std::size_t>(length) : REQ_MAX_SECTION_SIZE;
    read_exact(ctx, data, used, ERR_GAME_READ);
    VocabularyContext* voc = L->voc;
    for (std::size_t slot = 0; slot < REQ_SLOT_COUNT; ++slot)
        voc->required[slot] = length >= REQ_SLOT_MIN_SECTION_SIZE[slot] ? read_u16le(data + 2 * slot) : OBJ_NONE;
    // Both the current and the initial player actor start from the same REQ slot.
    voc->player_actor = voc->initial_player_actor = voc->required[REQ_PLAYER_ACTOR];
    seek(ctx, next, ERR_GAME_READ);
}

// "FMTSTR", "CMPD", "SPECWORD": u16 length, then the scrambled table.
void table_section(Loader* L, std::uint8_t** table, std::size_t* size, const char* tag)
{
    LoadContext* ctx = L->ctx;
    std::uint16_t length = read_u16(ctx);
    require_within(ctx, position(ctx) + length, ctx->file_size);
    // At least one byte is allocated even for an empty table. The old table is freed only after
    // the new allocation returned.
    auto* data = static_cast<std::uint8_t*>(mem_alloc(ctx->errors, length ? length : 1, tag));
    mem_free(*table);
    *table = data;
    *size = length;
    read_exact(ctx, data, length, ERR_GAME_READ);
    unscramble(ctx, data, length);
}

void external_count_section(Loader* L, std::uint32_t next)
{
    LoadContext* ctx = L->ctx;
    std::uint64_t length = next - position(ctx);
    std::uint16_t count = read_u16(ctx);
    // The u32 position of the first XFCN section is present only in sections longer than 5 bytes.
    // read_sections uses it after FST for the detour.
    if (length > EXTCNT_SHORT_SIZE)
        L->external_position = read_u32(ctx);
    if (L->run) {
        mem_free(L->run->external_functions);
        L->run->external_functions = nullptr;
        // Builds a zeroed table of `count` 44-byte entries, so each name external_name writes
        // stays zero-terminated.
        std::size_t bytes = static_cast<std::size_t>(count) * EXTERNAL_ENTRY_BYTES;
        void* table = mem_alloc(ctx->errors, bytes ? bytes : 1, "fiord:runxdef");
        std::memset(table, 0, bytes ? bytes : 1);
        L->run->external_functions = static_cast<ExternalFunction*>(table);
        L->run->external_count = count;
    }
    // external_count is non-negative from here on, which admits XFCN sections and external names.
    ctx->external_count = count;
    seek(ctx, next, ERR_GAME_READ);
}

void charset_section(Loader* L)
{
    LoadContext* ctx = L->ctx;
    // Zero-filled with one spare byte, so both the identifier and the name end up terminated.
    char identifier[CHRSET_ID_SIZE + 1] = {};
    read_exact(ctx, identifier, CHRSET_ID_SIZE, ERR_GAME_READ);
    std::uint16_t length = read_u16(ctx);
    if (length > CHRSET_NAME_MAX)
        fail(ctx, ERR_GAME_READ);
    char name[CHRSET_NAME_MAX + 1] = {};
    read_exact(ctx, name, length, ERR_GAME_READ);
    if (ctx->charset_request)
        ctx->charset_request(ctx->errors, identifier, name, L->program_path);
}

// "ERRMSG": the catalogue, unless one was found at start-up. The error
// context keeps a handle of its own on the game file.
void catalogue_section(Loader* L, std::uint32_t next)
{
    LoadContext* ctx = L->ctx;
    // A second handle is opened on the game file, placed at this section's data, and passed to the
    // error context. It is closed again if the seek fails.
    if (!ctx->errors->message_file && L->game_name) {
        std::FILE* own = host_open_file(L->game_name, "rb", HOST_SHARE_READ);
        if (own && std::fseek(own, ctx->start + static_cast<long>(position(ctx)), SEEK_SET) == 0)
            err_load_catalogue(ctx->errors, own);
        else if (own)
            std::fclose(own);
    }
    seek(ctx, next, ERR_GAME_READ);
}

void symbol_section(Loader* L)
{
    LoadContext* ctx = L->ctx;
    for (;;) {
        std::uint8_t header[SYMREC_HEADER_SIZE];
        // Records are skipped one by one, and a zero length byte ends the table. The end is found
        // by that terminator, not by the section's next position.
        read_exact(ctx, header, 1, ERR_GAME_READ);
        if (header[0] == 0)
            return;
        read_exact(ctx, header + 1, SYMREC_HEADER_SIZE - 1, ERR_GAME_READ);
        seek(ctx, position(ctx) + header[0], ERR_GAME_READ);
    }
}

void source_section(Loader* L, std::uint32_t next)
{
    LoadContext* ctx = L->ctx;
    while (position(ctx) < next) {
        std::uint8_t header[SRCREC_HEADER_SIZE];
        require_within(ctx, position(ctx) + SRCREC_HEADER_SIZE, next);
        read_exact(ctx, header, SRCREC_HEADER_SIZE, ERR_GAME_READ);
        std::uint64_t lines = read_u32le(header + 2);
        // Block counts round up: 2049 lines need 3 blocks.
        std::uint64_t blocks = (lines + SRC_LINES_PER_BLOCK - 1) / SRC_LINES_PER_BLOCK;
        // header[1] is the length of the name that precedes the line blocks.
        std::uint64_t end = position(ctx) + header[1] + blocks * SRC_BLOCK_SIZE;
        require_within(ctx, end, next);
        seek(ctx, end, ERR_GAME_READ);
    }
    if (position(ctx) != next)
        fail(ctx, ERR_GAME_READ);
}

// A resource directory read by `read(buffer, n)` (false when the file ends)
// from where `tell()` is; reported to the host; errors name the file.
template <class Read, class Tell>
void resource_directory(ErrorContext* ec, Read read, Tell tell, const char* file_name, int file_number,
                        HostAppContext* host)
{
    // Signals ERR_RESOURCE_READ with the file name as its only argument.
    auto fail_618 = [&] {
        err_set_arg_string(ec, 0, file_name, std::strlen(file_name));
        err_set_arg_count(ec, 1);
        err_signal_args(ec, ERR_RESOURCE_READ, ERR_FACILITY_TADS);
    };
    std::uint8_t header[RESDIR_HEADER_SIZE];
    if (!read(header, sizeof header))
        fail_618();
    // The four bytes after the entry count are not used.
    std::uint32_t entries = read_u32le(header);
    for (std::uint32_t i = 0; i < entries; ++i) {
        std::uint8_t entry[RESDIR_ENTRY_SIZE];
        if (!read(entry, sizeof entry))
            fail_618();
        std::size_t length = read_u16le(entry + 8);
        std::string name(length, '\0');
        if (length && !read(name.data(), length))
            fail_618();
        // Each entry's offset and size go to the host exactly as read, together with the name and
        // its length.
        if (host->add_resource)
            host->add_resource(host->add_resource_context, read_u32le(entry), read_u32le(entry + 4), name.c_str(),
                               length, file_number);
    }
    // The position just past the directory is reported as this file number's resource base.
    if (host->set_resource_base)
        host->set_resource_base(host->set_resource_base_context, static_cast<std::uint32_t>(tell()), file_number);
}

// A resource file's directory, read through stdio.
void resource_directory(ErrorContext* ec, std::FILE* file, const char* file_name, int file_number,
                        HostAppContext* host)
{
    resource_directory(
        ec, [file](void* buffer, std::size_t n) { return std::fread(buffer, 1, n, file) == n; },
        [file] { return std::ftell(file); }, file_name, file_number, host);
}

// The section loop; returns at "$EOF".
void read_sections(Loader* L)
{
    LoadContext* ctx = L->ctx;
    for (;;) {
        std::uint64_t header_at = position(ctx);
        std::uint8_t name_length = read_u8(ctx);
        char name[256] = {};
        read_exact(ctx, name, name_length, ERR_GAME_READ);
        std::uint32_t next = read_u32(ctx);
        std::uint64_t data_at = header_at + 1 + name_length + 4;
        // `data_at` is where the section's own data begins. A `next` before it or past the file's
        // end is refused, so each step moves forward.
        if (next < data_at || next > ctx->file_size)
            fail(ctx, ERR_GAME_READ);
        std::string section(name, name_length);

        if (section == SECTION_XSI) {
            ctx->seed = read_u8(ctx);
            ctx->increment = read_u8(ctx);
            seek(ctx, next, ERR_GAME_READ);
        } else if (section == SECTION_OBJ) {
            if (ctx->flags & HDR_FLAG_FAST_LOAD) {
                L->skipped_objects = true;
                seek(ctx, next, ERR_GAME_READ);
            } else
                object_section(L, next);
        } else if (section == SECTION_FST) {
            if (ctx->flags & HDR_FLAG_FAST_LOAD) {
                L->read_fast_load = true;
                fast_load_section(L, next);
                // After the fast-load table the walk jumps back once to the first XFCN section
                // recorded by EXTCNT. The next $EOF then returns to the position after FST, and
                // `continue` skips the seek below.
                if (L->external_position && !L->jumped) {
                    L->jumped = true;
                    L->has_return_point = true;
                    L->return_point = next;
                    seek(ctx, L->external_position, ERR_GAME_READ);
                    continue;
                }
            }
            seek(ctx, next, ERR_GAME_READ);
        } else if (section == SECTION_INH) {
            inheritance_section(L, next);
        } else if (section == SECTION_VOC) {
            vocabulary_section(L, next);
        } else if (section == SECTION_REQ) {
            required_section(L, next);
        } else if (section == SECTION_FMTSTR) {
            table_section(L, &ctx->format_table, &ctx->format_table_size, "fmtstr");
            if (ctx->set_format_table)
                ctx->set_format_table(ctx->format_table, ctx->format_table_size);
        } else if (section == SECTION_CMPD) {
            table_section(L, &L->voc->compound_words, &L->voc->compound_words_size, "cmpd");
        } else if (section == SECTION_SPECWORD) {
            table_section(L, &L->voc->special_words, &L->voc->special_words_size, "specword");
        } else if (section == SECTION_PREINIT) {
            *L->preinit = read_u16(ctx);
        } else if (section == SECTION_PRPCNT) {
            ctx->property_count = read_u16(ctx);
        } else if (section == SECTION_EXTCNT) {
            external_count_section(L, next);
        } else if (section == SECTION_XFCN) {
            if (ctx->external_count < 0)
                fail(ctx, ERR_EXTERNAL_ORDER);
            seek(ctx, next, ERR_GAME_READ);
        } else if (section == SECTION_CHRSET) {
            charset_section(L);
        } else if (section == SECTION_ERRMSG) {
            catalogue_section(L, next);
        } else if (section == SECTION_HTMLRES) {
            if (L->host && L->game_name)
                resource_directory(
                    ctx->errors, [ctx](void* buffer, std::size_t n) { return read_bytes(ctx, buffer, n); },
                    [ctx] { return ctx->start + static_cast<long>(ctx->at); }, L->game_name, 0, L->host);
            seek(ctx, next, ERR_GAME_READ);
        } else if (section == SECTION_SYMTAB) {
            symbol_section(L);
        } else if (section == SECTION_SRC) {
            source_section(L, next);
        } else if (section == SECTION_SRC2) {
            seek(ctx, next, ERR_GAME_READ);
        } else if (section == SECTION_EOF) {
            // A $EOF with no detour pending ends the load. A fast-load game that skipped its OBJ
            // sections must have read an FST section by then.
            if (!L->has_return_point) {
                if (L->skipped_objects && !L->read_fast_load)
                    fail(ctx, ERR_FAST_LOAD_TABLE);
                return;
            }
            // Clearing the flag means that the next $EOF, reached on the second pass, ends the
            // walk.
            L->has_return_point = false;
            seek(ctx, L->return_point, ERR_GAME_READ);
        } else {
            // "TADSPP" included: a preprocessed-header file is no game.
            fail(ctx, ERR_GAME_SECTION);
        }
    }
}

// External resource file number `index`: checked like a game file, then only
// resource directories. The file is closed in every case.
void resource_file(ErrorContext* ec, std::FILE* file, const std::string& name, HostAppContext* host)
{
    auto fail_with_name = [&](int number) {
        err_set_arg_string(ec, 0, name.c_str(), name.size());
        err_set_arg_count(ec, 1);
        err_signal_args(ec, number, ERR_FACILITY_TADS);
    };
    err_try(
        ec,
        [&] {
            // The host assigns the file its number before the header is checked.
            int number = host->add_resource_file(host->add_resource_file_context, name.c_str());
            std::uint8_t header[GAME_HEADER_FIXED_SIZE + GAME_TIMESTAMP_SIZE];
            if (std::fread(header, 1, sizeof header, file) != sizeof header)
                fail_with_name(ERR_RESOURCE_READ);
            if (std::memcmp(header, RESOURCE_SIGNATURE, GAME_SIGNATURE_SIZE) != 0)
                fail_with_name(ERR_RESOURCE_SIGNATURE);
            if (!known_version(header + GAME_HEADER_VERSION_OFFSET))
                err_signal(ec, ERR_FACILITY_TADS, ERR_GAME_VERSION);
            for (;;) {
                std::uint8_t length;
                char section[256];
                std::uint8_t next[4];
                long at = std::ftell(file);
                // The section header is read directly through stdio: the length byte, the name,
                // then the u32 next position.
                if (std::fread(&length, 1, 1, file) != 1 || std::fread(section, 1, length, file) != length ||
                    std::fread(next, 1, 4, file) != 4)
                    fail_with_name(ERR_RESOURCE_READ);
                std::string s(section, length);
                if (s == SECTION_EOF)
                    break;
                if (s != SECTION_HTMLRES)
                    err_signal(ec, ERR_FACILITY_TADS, ERR_GAME_SECTION);
                // `next` must lie beyond this header's start, so the walk moves forward.
                if (read_u32le(next) <= static_cast<std::uint32_t>(at))
                    fail_with_name(ERR_RESOURCE_READ);
                resource_directory(ec, file, name.c_str(), number, host);
                if (std::fseek(file, static_cast<long>(read_u32le(next)), SEEK_SET) != 0)
                    fail_with_name(ERR_RESOURCE_READ);
            }
            std::fclose(file);
        },
        [&](ErrorFrame& frame) {
            // The file is closed before any error raised inside propagates.
            std::fclose(file);
            err_rethrow(ec, &frame);
        });
}

void resource_files(LoadContext* ctx, const char* game_name, HostAppContext* host)
{
    std::string base = game_name;
    // With a resource directory set, the game's file name moves into it: "games/story.gam" with
    // directory "res" becomes "res/story.gam".
    if (host->resource_directory && *host->resource_directory) {
        std::size_t sep = base.find_last_of("/\\:");
        std::string file = sep == std::string::npos ? base : base.substr(sep + 1);
        std::string dir = host->resource_directory;
        // A directory that already ends in '/', '\\' or ':' gets no extra separator.
        if (dir.find_last_of("/\\:") != dir.size() - 1)
            dir += '/';
        base = dir + file;
    }
    std::size_t sep = base.find_last_of("/\\:");
    std::size_t dot = base.rfind('.');
    // The extension is dropped only when the last dot follows the last separator, so
    // "my.dir/story" keeps its name.
    if (dot != std::string::npos && (sep == std::string::npos || dot > sep))
        base.erase(dot);
    for (int i = 0; i < RESOURCE_FILE_COUNT; ++i) {
        // The lower-case extensions ".rs0" to ".rs8" are tried first, and the upper-case one only
        // when that open fails.
        std::string name = base + ".rs" + static_cast<char>('0' + i);
        std::FILE* file = host_open_file(name.c_str(), "rb", HOST_SHARE_READ);
        if (!file) {
            name = base + ".RS" + static_cast<char>('0' + i);
            file = host_open_file(name.c_str(), "rb", HOST_SHARE_READ);
        }
        if (file)
            resource_file(ctx->errors, file, name, host);
    }
}

} // namespace

void load_game(CacheContext* cache, VocabularyContext* voc, const char* game_name, const char* exe_name,
               LoadContext* load, std::uint16_t* preinit, std::uint16_t* flags_out, int loader_flags,
               HostAppContext* host_app, const char* program_path)
{
    ErrorContext* ec = voc->errors;
    *preinit = OBJ_NONE;
    // Without a game name, host_bound_game supplies the file from exe_name, or from "TRX" when
    // exe_name is null.
    std::FILE* file = game_name ? host_open_file(game_name, "rb", HOST_SHARE_READ)
                                : host_bound_game(exe_name ? exe_name : "TRX", "TGAM");
    if (!file)
        err_signal(ec, ERR_FACILITY_TADS, ERR_GAME_OPEN);
    // The loader's window is the only buffer: stdio's own would read each
    // stretch twice over, a part block first.
    std::setvbuf(file, nullptr, _IONBF, 0);
    if (host_app && host_app->set_game_name && game_name)
        host_app->set_game_name(host_app->set_game_name_context, game_name);

    load->file = file;
    load->errors = ec;
    load->at = 0;
    load->window_at = 0;
    load->window_length = 0;
    mem_free(load->window);
    // The window is replaced on each load. If allocation fails, the file is closed before the
    // error is signalled.
    load->window = static_cast<std::uint8_t*>(mem_try_alloc(LOAD_WINDOW_SIZE, "game file window"));
    if (!load->window) {
        close_game_file(load);
        err_signal(ec, ERR_FACILITY_TADS, ERR_NO_MEMORY);
    }
    // All positions count from `start`, and a failed ftell counts as 0.
    load->start = std::ftell(file);
    load->property_count = 0;
    // -1 marks that no EXTCNT section has been read yet. XFCN sections and external-name records
    // are refused until one is.
    load->external_count = -1;
    if (load->start < 0)
        load->start = 0;
    err_try(
        ec,
        [&] {
            if (std::fseek(file, 0, SEEK_END) != 0)
                fail(load, ERR_GAME_READ);
            long end = std::ftell(file);
            // file_size is the data length after `start`. An end not past `start` gives 0, so
            // every later read fails.
            load->file_size = end > load->start ? static_cast<std::uint64_t>(end - load->start) : 0;
            seek(load, 0, ERR_GAME_READ);

            std::uint8_t header[GAME_HEADER_FIXED_SIZE];
            read_exact(load, header, sizeof header, ERR_GAME_READ);
            if (std::memcmp(header, GAME_SIGNATURE, GAME_SIGNATURE_SIZE) != 0)
                fail(load, ERR_GAME_SIGNATURE);
            const std::uint8_t* version = header + GAME_HEADER_VERSION_OFFSET;
            if (!known_version(version))
                fail(load, ERR_GAME_VERSION);
            // The timestamp follows the fixed header and is kept in the vocabulary.
            read_exact(load, voc->timestamp, GAME_TIMESTAMP_SIZE, ERR_GAME_READ);
            if (old_version(version))
                cache->flags |= MCM_CLIENT_V20_GAME;
            load->flags = read_u16le(header + GAME_HEADER_FLAGS_OFFSET);
            // These are the scrambling defaults, which an XSI section replaces.
            load->seed = SCRAMBLE_DEFAULT_SEED;
            load->increment = SCRAMBLE_DEFAULT_INCREMENT;
            *flags_out = load->flags;

            // The remaining Loader members keep their default values.
            Loader L{load, cache, voc, voc->run, host_app, game_name, program_path,
                     (loader_flags & LOAD_PRELOAD) != 0, preinit};
            read_sections(&L);
            if (host_app && host_app->add_resource_file && game_name)
                resource_files(load, game_name, host_app);
        },
        [&](ErrorFrame& frame) {
            close_game_file(load);
            err_rethrow(ec, &frame);
        });
}

// Reads one function or object record at `load_position` into a block of `size` bytes. The header
// gives the stored length, at offset 3 for functions and 5 for objects. The rest of the block is
// zeroed, and the data is then unscrambled.
void load_object(void* load_context, std::uint32_t load_position, std::uint8_t* destination, std::uint16_t size)
{
    auto* ctx = static_cast<LoadContext*>(load_context);
    if (!ctx->file)
        fail(ctx, ERR_OBJECT_LOAD);
    seek(ctx, load_position, ERR_OBJECT_LOAD);
    std::uint8_t header[OBJREC_HEADER_SIZE];
    read_exact(ctx, header, sizeof header, ERR_OBJECT_LOAD);
    std::uint16_t length;
    if (header[0] == OBJREC_FUNCTION)
        length = read_u16le(header + 3);
    else if (header[0] == OBJREC_OBJECT)
        length = read_u16le(header + 5);
    else
        fail(ctx, ERR_GAME_RECORD_TYPE);
    if (length > size)
        fail(ctx, ERR_OBJECT_BLOCK);
    read_exact(ctx, destination, length, ERR_OBJECT_LOAD);
    // For example, a record storing 40 bytes in a 64-byte block leaves 24 zero bytes at the end.
    std::memset(destination + length, 0, size - length);
    unscramble(ctx, destination, length);
    // Everything that reads objects trusts their record layout, so a damaged
    // one is refused here, where it comes in.
    if (header[0] == OBJREC_OBJECT && !object_record_valid(destination, length))
        fail(ctx, ERR_OBJECT_LOAD);
}

// Releases the file, the window and the format table, and leaves each pointer null and each size
// zero.
void close_game_file(LoadContext* load)
{
    if (load->file)
        std::fclose(load->file);
    load->file = nullptr;
    mem_free(load->window);
    load->window = nullptr;
    load->window_length = 0;
    mem_free(load->format_table);
    load->format_table = nullptr;
    load->format_table_size = 0;
}
