// Regular expressions of the run-time's own syntax, for reSearch, reGetGroup
// and yorn. A pattern compiles into an array of small states (an automaton of
// empty and matching transitions); a backtracking walk tries both ways at every
// split and keeps the longer match.
//
// Patterns and subjects come from games, so the walk is bounded: it keeps its
// own stack on the heap (never the native one) and gives up after a fixed
// number of steps. A walk that gives up answers "no match", as a failed match
// does; `step_limit_hit` tells the caller why.
//
// Games search with the same few dozen patterns over and over, so a search
// keeps its compiled pattern in a small cache (bounded in entries and bytes,
// least recently used out first). The walk remembers, for each state it
// reaches just after consuming a byte, what the rest of the walk found from
// there; without back-references that answer depends only on the state and
// the position, so the walk never explores the same rest twice and common
// patterns match in time linear in the subject.
//
// (Not named regex.h: on the include path that name would hide the system's.)
#pragma once

#include <cstddef>
#include <cstdint>

struct ErrorContext;

constexpr int RE_GROUP_RECORDS = 10;       // groups that keep their positions
constexpr int RE_MAX_OPEN_GROUPS = 51;     // groups open at once; one more fails
constexpr int RE_STATE_GROWTH = 100;       // the state array grows by this much
constexpr int RE_NONE = -1;                // no transition, no position

// State kinds. A literal byte b is RE_LITERAL + b, so that a control byte in a
// pattern stays a literal instead of reading as one of the kinds below.
enum RegexKind : int {
    RE_EMPTY = 1,
    RE_ANY = 2,
    RE_TEXT_START = 3,
    RE_TEXT_END = 4,
    RE_WORD_START = 5,
    RE_WORD_END = 6,
    RE_WORD_CHAR = 7,
    RE_NON_WORD_CHAR = 8,
    RE_WORD_BOUNDARY = 9,
    RE_NOT_BOUNDARY = 10,
    RE_CLASS = 11,
    RE_NOT_CLASS = 12,
    RE_GROUP_TEXT_0 = 13,  // 13..21: text captured by group 0..8
    RE_GROUP_TEXT_8 = 21,
    RE_LITERAL = 0x100,
};

// State flags: group markers hold their group number in `kind`.
constexpr int RE_FLAG_GROUP_START = 0x02;
constexpr int RE_FLAG_GROUP_END = 0x04;
constexpr int RE_FLAG_LOOP_START = 0x08;  // where a repetition is entered
constexpr int RE_FLAG_LOOP_EXIT = 0x10;   // end of one turn; its second way repeats

struct RegexState {
    int kind = RE_EMPTY;
    int next1 = RE_NONE;
    int next2 = RE_NONE;
    std::uint8_t* class_bits = nullptr;  // 32 bytes: bit c%8 of byte c/8 is byte c
    int flags = 0;
    int loop = RE_NONE;  // loop number for RE_FLAG_LOOP_* states
};

// Positions are offsets into the context's subject copy.
struct RegexGroup {
    int start = RE_NONE;
    int end = RE_NONE;
};

struct RegexCacheEntry;
struct RegexScratch;

// Compiled patterns kept between searches.
constexpr int RE_CACHE_ENTRIES = 64;
constexpr std::size_t RE_CACHE_BYTES = 256 * 1024;   // states, classes and pattern text of all entries
constexpr std::size_t RE_CACHE_MAX_PATTERN = 512;    // longer patterns are compiled each time

struct RegexContext {
    ErrorContext* ec = nullptr;
    int state_count = 0;
    RegexState* states = nullptr;
    int state_capacity = 0;
    int group_count = 0;
    int loop_count = 0;
    RegexGroup groups[RE_GROUP_RECORDS];
    char* subject = nullptr;
    std::size_t subject_length = 0;
    std::size_t subject_capacity = 0;
    // Set when the last match gave up at its step or memory bound.
    bool step_limit_hit = false;
    // Walk without remembering what it found (the plain walk the remembered
    // one must agree with; for tests).
    bool plain_walk = false;
    RegexCacheEntry* cache = nullptr;     // RE_CACHE_ENTRIES entries, made on first use
    std::size_t cache_bytes = 0;
    std::uint32_t cache_clock = 0;
    std::uint8_t cache_hint[256] = {};   // by a pattern's hash: 1 + the entry it was last found in
    RegexCacheEntry* cache_last = nullptr;  // the entry used last; it may have been emptied since
    RegexScratch* scratch = nullptr;      // the walk's buffers, kept between searches
};

// A walk that visits this many states (summed over every start position of one
// search) gives up; a game pattern needs a tiny fraction of it.
constexpr std::uint32_t RE_STEP_LIMIT = 4'000'000;

void regex_init(RegexContext* re, ErrorContext* ec);
void regex_free(RegexContext* re);

// 0 on success, 1 when too many groups are open at once.
int regex_compile(RegexContext* re, const char* pattern, std::size_t length, int* start, int* end);

// 0-based offset of the first position where the pattern matches (with the
// longest match there in *match_length), or -1. An empty subject never matches.
int regex_search(RegexContext* re, const char* pattern, std::size_t pattern_length,
                 const char* subject, std::size_t subject_length, int* match_length);

// Length of the longest match anchored at position 0, or -1; 0 when the
// pattern does not compile.
int regex_match_at_start(RegexContext* re, const char* pattern, std::size_t pattern_length,
                         const char* subject, std::size_t subject_length);

// The text of a group recorded by the last search; false when it is unset.
bool regex_group_text(const RegexContext* re, int group, const char** text, std::size_t* length);
