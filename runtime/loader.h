// The game loader: opens a game file, checks its header and walks its chain
// of sections. Objects and functions are not read here but registered with
// the memory cache by file position and read on first use by load_object;
// the vocabulary, the inheritance records and the required objects go into
// the vocabulary context; small tables go to the formatter and the parser.
// The game file stays open for the whole run.
//
// The file is untrusted: every length and position is checked against the
// section and the file, and anything that does not fit ends in a loader
// error (607 and its neighbours), never in a read past a buffer or a loop.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>

struct CacheContext;
struct ErrorContext;
struct HostAppContext;
struct VocabularyContext;

// Loader flag: read every object while loading instead of on first use.
constexpr int LOAD_PRELOAD = 2;

// The read-ahead window: the sections' records are read through it, and an
// object read on first use brings the records that follow it.
constexpr std::size_t LOAD_WINDOW_SIZE = 8192;

// Services the loader hands tables to; each may be unset.
// The game's format-string table (kept alive until close_game_file).
using LoadFormatTable = void (*)(const std::uint8_t* table, std::size_t size);
// The game's character-set request ("CHRSET"): identifier, display name and
// the program path for finding the map file. Signals 700 on failure.
using LoadCharsetRequest = void (*)(ErrorContext* ec, const char* identifier, const char* display_name,
                                    const char* program_path);

// One per run, kept until the game file is closed.
struct LoadContext {
    std::FILE* file = nullptr;
    ErrorContext* errors = nullptr;
    long start = 0;                // start of the game data in the file (always 0 here)
    std::uint64_t file_size = 0;   // bytes of game data, for the checks
    std::uint16_t flags = 0;       // header flags
    std::uint8_t seed = 0;         // scrambling key of everything read from now on
    std::uint8_t increment = 0;
    std::uint16_t property_count = 0;   // "PRPCNT", 0 when absent
    int external_count = -1;            // "EXTCNT" entries; -1 before that section
    std::uint8_t* format_table = nullptr;
    std::size_t format_table_size = 0;

    // The loader keeps its own place in the file and a window of bytes read
    // ahead: stdio would ask the system for its position at every record and
    // seek again for every skip, thousands of calls in a game's load.
    std::uint64_t at = 0;              // position of the next read
    std::uint64_t window_at = 0;       // position of window[0]
    std::size_t window_length = 0;     // bytes held in the window
    std::uint8_t* window = nullptr;    // LOAD_WINDOW_SIZE bytes while the game file is open

    LoadFormatTable set_format_table = nullptr;
    LoadCharsetRequest charset_request = nullptr;
};

// Loads the game `game_name` (none: ask the host for a game bound into the
// executable `exe_name`; this host has none, so 606). Fills `load` (its
// service members are read), the vocabulary context and the cache; returns the
// preinit function (OBJ_NONE for none) and the header flags. The external-
// function table goes into the vocabulary context's run context. Errors close
// the game file before they pass on.
void load_game(CacheContext* cache, VocabularyContext* voc, const char* game_name, const char* exe_name,
               LoadContext* load, std::uint16_t* preinit, std::uint16_t* flags_out, int loader_flags,
               HostAppContext* host_app, const char* program_path);

// The cache's load callback (its context is the LoadContext): reads one
// object or function from its record at `load_position`. 612 when it cannot
// be read or is not a well-formed object, 613 when it is larger than `size`.
void load_object(void* load_context, std::uint32_t load_position, std::uint8_t* destination,
                 std::uint16_t size);

// Closes the game file if open and forgets it; frees the loader's tables.
void close_game_file(LoadContext* load);
