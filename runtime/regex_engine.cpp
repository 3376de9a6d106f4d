// Pattern compiler and backtracking matcher. The compiler builds fragments with
// one entry and one exit state; the matcher walks them, trying both ways at
// every split and keeping the longer match (the second way on a tie).
#include "regex_engine.h"

#include "cp1251.h"
#include "errors.h"
#include "mem_alloc.h"
#include "tads_encodings.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <new>
#include <vector>

// What a search remembers between calls: the walk's buffers, and for each
// (state, position) reached just after a byte was consumed, where the rest
// of the walk ended and which group positions it set.
struct RegexMemo {
    std::uint32_t stamp;   // the search it belongs to; older entries are empty
    int exit;              // end position of the longest rest, or RE_NONE
    std::uint32_t writes;  // first of its group slots in RegexScratch::writes
};

struct RegexSplit {
    int state;
    int second;    // the way still to try
    int pos;
    int phase;     // 0 while the first way runs, 1 while the second does, 2 a remembered rest
    int first;     // result of the first way
    std::size_t saved;  // arena offset: path state at the split, then the first way's
};

struct RegexScratch {
    std::vector<int> path;
    std::vector<int> arena;
    std::vector<RegexSplit> splits;
    std::vector<RegexMemo> memo;
    std::vector<int> writes;
    std::uint32_t stamp = 0;
};

struct RegexCacheEntry;

namespace {

constexpr int RE_CLASS_BYTES = 32;
// Remembered rests per search (states times positions) and their group
// slots: past these the walk goes on without remembering.
constexpr std::size_t RE_MEMO_LIMIT = 1u << 18;
constexpr std::size_t RE_WRITES_LIMIT = 1u << 20;
// A group slot the rest left as it was.
constexpr int RE_KEEP = -2;
// Bytes of a pattern's fixed ending that a search checks before walking.
constexpr int RE_TAIL_MAX = 16;
constexpr std::size_t RE_SUBJECT_GRANULE = 256;
constexpr std::size_t RE_SUBJECT_MAX = 0x7FFFFFFF - RE_SUBJECT_GRANULE;
// Bound on the walk's own stack (in ints of saved path state); past it the
// walk gives up like a walk that ran out of steps.
constexpr std::size_t RE_ARENA_LIMIT = 8u * 1024 * 1024;

[[noreturn]] void out_of_memory(RegexContext* re)
{
    err_signal(re->ec, ERR_FACILITY_TADS, ERR_NO_MEMORY);
}

// Word bytes are the letters of code page 1251 (Cyrillic included) and digits.
bool is_word_byte(std::uint8_t c)
{
    return (c >= '0' && c <= '9') || cp1251_is_letter(c);
}

// ---- building the automaton ----

struct Fragment {
    int entry = RE_NONE;
    int exit = RE_NONE;
};

int new_state(RegexContext* re)
{
    if (re->state_count == re->state_capacity) {
        int capacity = re->state_capacity + RE_STATE_GROWTH;
        auto* grown = static_cast<RegexState*>(
            mem_alloc(re->ec, sizeof(RegexState) * capacity, "regex"));
        if (re->state_count)
            std::memcpy(grown, re->states, sizeof(RegexState) * re->state_count);
        mem_free(re->states);
        re->states = grown;
        re->state_capacity = capacity;
    }
    re->states[re->state_count] = RegexState{};
    return re->state_count++;
}

void add_transition(RegexContext* re, int from, int to, int kind)
{
    RegexState& state = re->states[from];
    if (state.next1 == RE_NONE) {
        state.next1 = to;
        if (!(state.flags & (RE_FLAG_GROUP_START | RE_FLAG_GROUP_END)))
            state.kind = kind;
    } else {
        state.next2 = to;
    }
}

Fragment element(RegexContext* re, int kind)
{
    Fragment f{new_state(re), new_state(re)};
    add_transition(re, f.entry, f.exit, kind);
    return f;
}

Fragment empty_fragment(RegexContext* re)
{
    int s = new_state(re);
    return Fragment{s, s};
}

Fragment concatenate(RegexContext* re, Fragment a, Fragment b)
{
    if (a.entry == RE_NONE)
        return b;
    add_transition(re, a.exit, b.entry, RE_EMPTY);
    return Fragment{a.entry, b.exit};
}

Fragment alternate(RegexContext* re, Fragment a, Fragment b)
{
    if (a.entry == RE_NONE)
        a = empty_fragment(re);
    if (b.entry == RE_NONE)
        b = empty_fragment(re);
    Fragment f{new_state(re), new_state(re)};
    add_transition(re, f.entry, a.entry, RE_EMPTY);
    add_transition(re, f.entry, b.entry, RE_EMPTY);
    add_transition(re, a.exit, f.exit, RE_EMPTY);
    add_transition(re, b.exit, f.exit, RE_EMPTY);
    return f;
}

Fragment group(RegexContext* re, int number, Fragment body)
{
    Fragment f{new_state(re), new_state(re)};
    re->states[f.entry].flags |= RE_FLAG_GROUP_START;
    re->states[f.entry].kind = number;
    re->states[f.exit].flags |= RE_FLAG_GROUP_END;
    re->states[f.exit].kind = number;
    if (body.entry == RE_NONE) {
        add_transition(re, f.entry, f.exit, RE_EMPTY);
    } else {
        add_transition(re, f.entry, body.entry, RE_EMPTY);
        add_transition(re, body.exit, f.exit, RE_EMPTY);
    }
    return f;
}

Fragment closure(RegexContext* re, Fragment a, char op)
{
    Fragment f{new_state(re), new_state(re)};
    add_transition(re, f.entry, a.entry, RE_EMPTY);
    add_transition(re, a.exit, f.exit, RE_EMPTY);
    if (op != '?') {
        // The loop's start and its repeat way are marked so the walk can refuse
        // a turn that consumed nothing; otherwise '(a*)*' would loop for ever.
        int loop = re->loop_count++;
        add_transition(re, a.exit, a.entry, RE_EMPTY);
        re->states[a.exit].flags |= RE_FLAG_LOOP_EXIT;
        re->states[a.exit].loop = loop;
        re->states[f.entry].flags |= RE_FLAG_LOOP_START;
        re->states[f.entry].loop = loop;
    }
    if (op != '+')
        add_transition(re, f.entry, f.exit, RE_EMPTY);
    return f;
}

void set_class_bit(std::uint8_t* bits, unsigned c)
{
    bits[c / 8] |= static_cast<std::uint8_t>(1u << (c % 8));
}

// Parses a class starting just after '['; returns the position after it.
std::size_t parse_class(RegexContext* re, const std::uint8_t* p, std::size_t i, std::size_t n,
                        Fragment* out)
{
    bool negate = false;
    if (i < n && p[i] == '^') {
        negate = true;
        ++i;
    }
    auto* bits = static_cast<std::uint8_t*>(mem_alloc(re->ec, RE_CLASS_BYTES, "regex range"));
    std::memset(bits, 0, RE_CLASS_BYTES);
    *out = element(re, negate ? RE_NOT_CLASS : RE_CLASS);
    re->states[out->entry].class_bits = bits;
    if (i < n && p[i] == ']')
        set_class_bit(bits, p[i++]);
    if (i < n && p[i] == '-')
        set_class_bit(bits, p[i++]);
    while (i < n && p[i] != ']') {
        unsigned lo = p[i];
        if (i + 2 < n && p[i + 1] == '-' && p[i + 2] != ']') {
            unsigned hi = p[i + 2];
            if (lo > hi) {
                unsigned t = lo;
                lo = hi;
                hi = t;
            }
            for (unsigned c = lo; c <= hi; ++c)
                set_class_bit(bits, c);
            i += 3;
        } else {
            set_class_bit(bits, lo);
            ++i;
        }
    }
    if (i < n)
        ++i;  // the closing ']'
    return i;
}

struct Level {
    int group = RE_NONE;
    Fragment sequence;
    Fragment alternatives;
};

void discard_automaton(RegexContext* re)
{
    for (int i = 0; i < re->state_count; ++i) {
        mem_free(re->states[i].class_bits);
        re->states[i].class_bits = nullptr;
    }
    re->state_count = 0;
    re->group_count = 0;
    re->loop_count = 0;
}

// ---- matching ----

constexpr int RE_GROUP_SLOTS = 2 * RE_GROUP_RECORDS;

// A compiled pattern, from the context or from the cache.
struct Program {
    const RegexState* states;
    int state_count;
    int group_count;
    int loop_count;
    int start;
    int end;
    bool anchored;  // every way begins with the start-of-subject test
    bool back_references;
    // Whether remembering pays: not for a pattern tried at one position
    // with at most one repetition and no alternative, whose plain walk
    // already meets each (state, position) at most once per turn.
    bool worth_remembering;
    // Bytes every match ends with, at the end of the subject (as in "(.*)ая$");
    // a subject that does not end with them cannot match. Empty: no such bytes.
    std::uint8_t tail_length;
    std::uint8_t tail[RE_TAIL_MAX];
    // A shape whose only choice is one repetition of a single-byte test, so
    // that the match, if any, follows from the subject's length or the test
    // alone and a straight run finds it (see fast_match); FAST_NONE: walk.
    int fast_shape;
    int loop_start;    // its LOOP_START state
    int loop_body;     // the test repeated
    int loop_after;    // where the repetition leads out
    int fixed_before;  // bytes the states before the repetition consume
    int fixed_after;   // bytes consumed after it up to the end-of-subject test
    bool loop_passes[256];  // whether the repeated test passes each byte (a byte a step in a run)
};

// FAST_ANCHORED: start-of-subject test, fixed single-byte tests, one
// repetition, fixed tests, end-of-subject test (the shape of "^(.*)ая$"): the
// repetition can only take the bytes the fixed tests leave. FAST_RUN: the
// whole pattern is one repetition of one test (as "[^ ]+"): the first run of
// bytes that pass it.
constexpr int FAST_NONE = 0;
constexpr int FAST_ANCHORED = 1;
constexpr int FAST_RUN = 2;

} // namespace

struct RegexCacheEntry {
    std::uint8_t* block;   // the states, their class bitmaps, then the pattern text; null: empty
    std::size_t bytes;
    std::size_t pattern_length;
    std::uint32_t hash;
    std::uint32_t last_used;
    Program program;       // its states point into the block
};

namespace {

// The walk's own stack lives on the heap. The path state is the group
// positions followed by, for each loop, where its current turn began (times
// two, plus one when that turn is a repeat rather than the first).
struct Walker {
    const RegexState* states;
    const std::uint8_t* subject;
    int length;
    int exit;
    int width;        // ints of path state
    int group_slots;  // the leading ones a remembered rest restores
    RegexScratch* x;
    RegexMemo* memo;  // none: walk without remembering
    std::uint32_t steps = 0;
    bool gave_up = false;
};

// The arena and the split stack grow but never shrink between searches:
// their used parts are counted here, not by the vectors.
std::size_t arena_take(RegexScratch* x, std::size_t* top, std::size_t n)
{
    // Always one more than asked, so that even an empty take points into
    // the arena (a pattern without groups or loops saves nothing).
    std::size_t at = *top;
    if (at + n >= x->arena.size())
        x->arena.resize(2 * (at + n) + 16);
    *top = at + n;
    return at;
}

bool step(Walker* w, const RegexState& st, int* pos)
{
    const std::uint8_t* s = w->subject;
    int len = w->length;
    int p = *pos;
    if (st.flags & (RE_FLAG_GROUP_START | RE_FLAG_GROUP_END))
        return true;
    int kind = st.kind;
    if (kind >= RE_LITERAL) {
        if (p < len && s[p] == kind - RE_LITERAL) {
            *pos = p + 1;
            return true;
        }
        return false;
    }
    switch (kind) {
    case RE_EMPTY:
        return true;
    case RE_ANY:
        break;
    case RE_TEXT_START:
        return p == 0;
    case RE_TEXT_END:
        return p == len;
    case RE_CLASS:
    case RE_NOT_CLASS: {
        if (p >= len)
            return false;
        bool in = (st.class_bits[s[p] / 8] >> (s[p] % 8)) & 1;
        if (in != (kind == RE_CLASS))
            return false;
        break;
    }
    default: {
        if (kind >= RE_GROUP_TEXT_0 && kind <= RE_GROUP_TEXT_8) {
            int g = kind - RE_GROUP_TEXT_0;
            if (2 * g + 1 >= w->group_slots)
                return false;  // no such group: never set
            int start = w->x->path[2 * g];
            int end = w->x->path[2 * g + 1];
            if (start == RE_NONE || end == RE_NONE || end < start || end - start > len - p)
                return false;
            if (std::memcmp(s + start, s + p, end - start) != 0)
                return false;
            *pos = p + (end - start);
            return true;
        }
        bool before = p > 0 && is_word_byte(s[p - 1]);
        bool after = p < len && is_word_byte(s[p]);
        switch (kind) {
        case RE_WORD_START:
            return !before && after;
        case RE_WORD_END:
            return before && !after;
        case RE_WORD_CHAR:
            if (!after)
                return false;
            break;
        case RE_NON_WORD_CHAR:
            if (p >= len || after)
                return false;
            break;
        case RE_WORD_BOUNDARY:
            return before != after;
        case RE_NOT_BOUNDARY:
            return before == after;
        default:
            return true;
        }
    }
    }
    if (p >= len)
        return false;
    *pos = p + 1;
    return true;
}

// Records the rest that began at the remembered split `sp` and ended with
// `result` (a length from `start`).
void remember(Walker* w, const RegexSplit& sp, int start, int result)
{
    RegexMemo& m = w->memo[static_cast<std::size_t>(sp.state) * (w->length + 1) + sp.pos];
    if (result == RE_NONE) {
        m = RegexMemo{w->x->stamp, RE_NONE, 0};
        return;
    }
    std::vector<int>& writes = w->x->writes;
    if (writes.size() + w->group_slots > RE_WRITES_LIMIT)
        return;
    auto at = static_cast<std::uint32_t>(writes.size());
    const int* saved = w->x->arena.data() + sp.saved;
    for (int i = 0; i < w->group_slots; ++i)
        writes.push_back(w->x->path[i] != saved[i] ? w->x->path[i] : RE_KEEP);
    m = RegexMemo{w->x->stamp, start + result, at};
}

// Length of the longest way from `q` at `start` to the exit, or -1; the path
// state of the chosen way is left in the scratch path.
int walk(Walker* w, int q, int start)
{
    const RegexState* states = w->states;
    RegexScratch* x = w->x;
    int* path = x->path.data();
    const int width = w->width;
    const int slots = w->group_slots;
    std::size_t arena_top = 0;
    std::size_t split_top = 0;
    int pos = start;
    int result;
    // Whether the walk has just consumed a byte (or begun): every group
    // position and loop turn recorded so far then lies before `pos`, so what
    // the rest finds depends only on (q, pos).
    bool fresh = true;
    for (;;) {
        // Run along one way until the exit, a failure or a split.
        for (;;) {
            if (fresh && w->memo) {
                fresh = false;
                const RegexMemo& m = w->memo[static_cast<std::size_t>(q) * (w->length + 1) + pos];
                if (m.stamp == x->stamp) {
                    if (m.exit == RE_NONE) {
                        result = RE_NONE;
                        break;
                    }
                    // data(), not [ ]: with no groups or loops nothing was ever written.
                    const int* writes = x->writes.data() + m.writes;
                    for (int i = 0; i < slots; ++i)
                        if (writes[i] != RE_KEEP)
                            path[i] = writes[i];
                    result = m.exit - start;
                    break;
                }
                std::size_t saved = arena_take(x, &arena_top, static_cast<std::size_t>(slots));
                if (slots)
                    std::memcpy(x->arena.data() + saved, path, sizeof(int) * slots);
                if (split_top == x->splits.size())
                    x->splits.resize(2 * split_top + 16);
                x->splits[split_top++] = RegexSplit{q, RE_NONE, pos, 2, RE_NONE, saved};
            }
            const RegexState& st = states[q];
            if (st.flags & (RE_FLAG_GROUP_START | RE_FLAG_GROUP_END)) {
                if (2 * st.kind < slots)
                    path[2 * st.kind + ((st.flags & RE_FLAG_GROUP_END) ? 1 : 0)] = pos;
            }
            if (q == w->exit) {
                result = pos - start;
                break;
            }
            if (++w->steps > RE_STEP_LIMIT) {
                w->gave_up = true;
                return RE_NONE;
            }
            if (st.flags & RE_FLAG_LOOP_START)
                path[slots + st.loop] = 2 * pos;
            int second = st.next2;
            if (st.flags & RE_FLAG_LOOP_EXIT) {
                int turn = path[slots + st.loop];
                if (turn / 2 == pos) {
                    // An empty turn: a repeated one is a dead end, a first one
                    // may only leave the loop.
                    if (turn % 2) {
                        result = RE_NONE;
                        break;
                    }
                    second = RE_NONE;
                }
            }
            if (second != RE_NONE) {
                // Saving and restoring the path state costs in proportion to
                // its width: charge it, so that a pattern with thousands of
                // loops cannot make each step expensive.
                w->steps += static_cast<std::uint32_t>(width / 8);
                if (arena_top + 2 * width > RE_ARENA_LIMIT) {
                    w->gave_up = true;
                    return RE_NONE;
                }
                std::size_t saved = arena_take(x, &arena_top, 2 * static_cast<std::size_t>(width));
                std::memcpy(x->arena.data() + saved, path, sizeof(int) * width);
                if (split_top == x->splits.size())
                    x->splits.resize(2 * split_top + 16);
                x->splits[split_top++] = RegexSplit{q, second, pos, 0, RE_NONE, saved};
                q = st.next1;
                continue;
            }
            int before = pos;
            if (st.next1 == RE_NONE || !step(w, st, &pos)) {
                result = RE_NONE;
                break;
            }
            fresh = pos != before;
            q = st.next1;
        }
        // Settle finished splits; start the second way of the innermost open one.
        bool resumed = false;
        while (split_top > 0) {
            RegexSplit& sp = x->splits[split_top - 1];
            if (sp.phase == 2) {
                remember(w, sp, start, result);
                arena_top = sp.saved;
                --split_top;
                continue;
            }
            if (sp.phase == 0) {
                sp.first = result;
                int* saved = x->arena.data() + sp.saved;
                if (result != RE_NONE)
                    std::memcpy(saved + width, path, sizeof(int) * width);
                std::memcpy(path, saved, sizeof(int) * width);
                const RegexState& st = states[sp.state];
                if (st.flags & RE_FLAG_LOOP_EXIT)
                    path[slots + st.loop] = 2 * sp.pos + 1;
                sp.phase = 1;
                q = sp.second;
                pos = sp.pos;
                resumed = true;
                break;
            }
            if (sp.first != RE_NONE && sp.first > result) {
                result = sp.first;
                std::memcpy(path, x->arena.data() + sp.saved + width, sizeof(int) * width);
            }
            arena_top = sp.saved;
            --split_top;
        }
        if (!resumed)
            return result;
    }
}

// Tests that consume exactly one byte when they pass, and tests that consume
// nothing.
bool one_byte_test(int kind)
{
    return kind >= RE_LITERAL || kind == RE_ANY || kind == RE_CLASS || kind == RE_NOT_CLASS ||
           kind == RE_WORD_CHAR || kind == RE_NON_WORD_CHAR;
}

bool zero_width_test(int kind)
{
    return kind == RE_EMPTY || kind == RE_TEXT_START || kind == RE_TEXT_END || kind == RE_WORD_START ||
           kind == RE_WORD_END || kind == RE_WORD_BOUNDARY || kind == RE_NOT_BOUNDARY;
}

// The match of a pattern of a fast shape from `first` (which the walk would
// find: the shape leaves it no other choice), with its group positions in
// the scratch path; the start position, or RE_NONE.
int fast_match(Walker* w, const Program& prog, int first, int last, int* match_length)
{
    const RegexState* states = w->states;
    int* path = w->x->path.data();
    std::fill(path, path + w->width, RE_NONE);
    const RegexState& body = states[prog.loop_body];
    bool at_least_once = states[prog.loop_start].next2 == RE_NONE;
    const std::uint8_t* s = w->subject;
    const int length = w->length;
    auto passes = [&prog](std::uint8_t c) { return prog.loop_passes[c]; };
    if (prog.fast_shape == FAST_RUN) {
        // The first position where the test passes starts the longest run;
        // a test that may pass no times matches (emptily) at once.
        for (int start = first; start <= last; ++start) {
            int pos = start;
            while (pos < length && passes(s[pos]))
                ++pos;
            if (pos > start || !at_least_once) {
                *match_length = pos - start;
                return start;
            }
        }
        return RE_NONE;
    }
    // FAST_ANCHORED, tried at position 0 only: the repetition takes what the
    // fixed tests leave of the subject.
    int repeat = w->length - prog.fixed_before - prog.fixed_after;
    if (first != 0 || repeat < (at_least_once ? 1 : 0))
        return RE_NONE;
    int pos = 0;
    for (int q = prog.start;;) {
        const RegexState& st = states[q];
        if (st.flags & (RE_FLAG_GROUP_START | RE_FLAG_GROUP_END)) {
            if (2 * st.kind < w->group_slots)
                path[2 * st.kind + ((st.flags & RE_FLAG_GROUP_END) ? 1 : 0)] = pos;
        }
        if (q == w->exit) {
            *match_length = pos;
            return 0;
        }
        if (q == prog.loop_start) {
            if (body.kind == RE_ANY) {
                pos += repeat;  // the fixed tests before took fixed_before bytes: these are there
            } else {
                for (int i = 0; i < repeat; ++i, ++pos)
                    if (!passes(s[pos]))
                        return RE_NONE;
            }
            q = prog.loop_after;
            continue;
        }
        if (!step(w, st, &pos))
            return RE_NONE;
        q = st.next1;
    }
}

void copy_subject(RegexContext* re, const char* subject, std::size_t length)
{
    std::size_t capacity = (length + RE_SUBJECT_GRANULE - 1) / RE_SUBJECT_GRANULE * RE_SUBJECT_GRANULE;
    if (capacity == 0)
        capacity = RE_SUBJECT_GRANULE;
    if (capacity > re->subject_capacity) {
        char* grown = static_cast<char*>(mem_alloc(re->ec, capacity, "regex str"));
        mem_free(re->subject);
        re->subject = grown;
        re->subject_capacity = capacity;
    }
    if (length)
        std::memcpy(re->subject, subject, length);
    re->subject_length = length;
}

void clear_groups(RegexContext* re)
{
    for (RegexGroup& g : re->groups)
        g = RegexGroup{};
}

// The walk from each start position in turn (out of run_matches, whose fast
// shapes then need no room for its work); the groups the pattern records
// are set on a match.
[[gnu::noinline]] int walk_matches(RegexContext* re, const Program& prog, Walker& w, int first, int last,
                                   int* match_length)
{
    RegexScratch* x = w.x;
    int length = w.length;
    int slots = w.group_slots;
    std::size_t cells = static_cast<std::size_t>(prog.state_count) * (static_cast<std::size_t>(length) + 1);
    if (!re->plain_walk && prog.worth_remembering && cells <= RE_MEMO_LIMIT && !prog.back_references) {
        if (x->memo.size() < cells)
            x->memo.resize(cells, RegexMemo{0, RE_NONE, 0});
        if (++x->stamp == 0) {
            // The stamps wrapped around: empty every entry for real.
            std::fill(x->memo.begin(), x->memo.end(), RegexMemo{0, RE_NONE, 0});
            x->stamp = 1;
        }
        x->writes.clear();
        w.memo = x->memo.data();
    }
    // A pattern that must begin at the subject's start is tried there only.
    if (prog.anchored && first == 0)
        last = 0;
    for (int pos = first; pos <= last; ++pos) {
        std::fill(x->path.begin(), x->path.begin() + w.width, RE_NONE);
        int found = walk(&w, prog.start, pos);
        if (w.gave_up) {
            re->step_limit_hit = true;
            return RE_NONE;
        }
        if (found != RE_NONE) {
            for (int g = 0; 2 * g < slots; ++g)
                re->groups[g] = RegexGroup{x->path[2 * g], x->path[2 * g + 1]};
            *match_length = found;
            return pos;
        }
    }
    return RE_NONE;
}

// Tries the compiled automaton at each start position in [first, last].
// The callers have checked the subject's end against the program's tail and
// emptied the groups: a match sets those the pattern records.
int run_matches(RegexContext* re, const Program& prog, int first, int last, int* match_length)
{
    re->step_limit_hit = false;
    try {
        if (!re->scratch)
            re->scratch = new RegexScratch;
        RegexScratch* x = re->scratch;
        int length = static_cast<int>(re->subject_length);
        // The path holds the slots of the groups that record positions, then
        // one per loop.
        int slots = 2 * (prog.group_count < RE_GROUP_RECORDS ? prog.group_count : RE_GROUP_RECORDS);
        Walker w{prog.states, reinterpret_cast<const std::uint8_t*>(re->subject), length, prog.end,
                 slots + prog.loop_count, slots, x, nullptr};
        if (x->path.size() <= static_cast<std::size_t>(w.width))
            x->path.resize(static_cast<std::size_t>(w.width) + 1);  // never empty: memcpy needs a real pointer
        // A fast shape answers at once, where the walk is sure to finish: its
        // steps and its stack stay below these for the shape (each state
        // meets each position at most once), so it would not have given up.
        std::size_t bound = (static_cast<std::size_t>(prog.state_count) + 2 * static_cast<std::size_t>(w.width) + 4) *
                            (static_cast<std::size_t>(length) + 2);
        if (!re->plain_walk && prog.fast_shape != FAST_NONE && bound <= RE_STEP_LIMIT && bound <= RE_ARENA_LIMIT) {
            int at = fast_match(&w, prog, first, last, match_length);
            if (at != RE_NONE)
                for (int g = 0; 2 * g < slots; ++g)
                    re->groups[g] = RegexGroup{x->path[2 * g], x->path[2 * g + 1]};
            return at;
        }
        return walk_matches(re, prog, w, first, last, match_length);
    } catch (const std::bad_alloc&) {
        out_of_memory(re);
    }
    return RE_NONE;
}

// ---- the cache of compiled patterns ----

// Whether `length` bytes at a and b are the same; patterns are short, so
// compared here eight (or four) bytes at a time, the last step's bytes
// overlapping the ones before where need be, rather than through a call.
[[gnu::always_inline]] inline bool same_bytes(const std::uint8_t* a, const char* b, std::size_t length)
{
    auto word = [](const void* p) {
        std::uint64_t w;
        std::memcpy(&w, p, sizeof w);
        return w;
    };
    if (length < 8) {
        auto half = [](const void* p) {
            std::uint32_t w;
            std::memcpy(&w, p, sizeof w);
            return w;
        };
        if (length >= 4)
            return half(a) == half(b) && half(a + length - 4) == half(b + length - 4);
        for (std::size_t i = 0; i < length; ++i)
            if (a[i] != static_cast<std::uint8_t>(b[i]))
                return false;
        return true;
    }
    for (std::size_t i = 0; i + 8 < length; i += 8)
        if (word(a + i) != word(b + i))
            return false;
    return word(a + length - 8) == word(b + length - 8);
}

// Whether the subject does not end in the literal bytes that every match
// of the program ends in, just before the end of the text: then it matches
// nowhere. A declension table's row is mostly turned down here, without
// setting up the walk.
bool tail_differs(const RegexContext* re, const Program& prog)
{
    std::size_t n = prog.tail_length;
    if (!n || re->plain_walk)
        return false;
    return re->subject_length < n || !same_bytes(prog.tail, re->subject + re->subject_length - n, n);
}

std::uint32_t pattern_hash(const char* pattern, std::size_t length)
{
    // Four bytes a step: patterns are hashed on every search.
    std::uint32_t h = 2166136261u ^ static_cast<std::uint32_t>(length);
    std::size_t i = 0;
    for (; i + 4 <= length; i += 4) {
        std::uint32_t word;
        std::memcpy(&word, pattern + i, 4);
        h = (h ^ word) * 16777619u;
        h ^= h >> 15;
    }
    for (; i < length; ++i)
        h = (h ^ static_cast<std::uint8_t>(pattern[i])) * 16777619u;
    return h;
}

// Whether the only way out of the start state, through empty transitions
// and group markers, reaches the start-of-subject test before anything else.
bool starts_anchored(const RegexState* states, int state_count, int q)
{
    for (int n = 0; n < state_count && q != RE_NONE; ++n) {
        const RegexState& st = states[q];
        if (st.next2 != RE_NONE)
            return false;
        if (!(st.flags & (RE_FLAG_GROUP_START | RE_FLAG_GROUP_END))) {
            if (st.kind == RE_TEXT_START)
                return true;
            if (st.kind != RE_EMPTY)
                return false;
        }
        q = st.next1;
    }
    return false;
}

// Whether q is the LOOP_START of a repetition ('*' or '+') of one single-byte
// test and nothing else; gives the test's state and the way out.
bool single_test_repetition(const Program* prog, int q, int* body, int* after)
{
    const RegexState* states = prog->states;
    int n = prog->state_count;
    auto valid = [n](int s) { return s >= 0 && s < n; };
    const RegexState& st = states[q];
    if (st.flags != RE_FLAG_LOOP_START || !valid(st.next1))
        return false;
    int b = st.next1;
    const RegexState& bs = states[b];
    if (bs.flags != 0 || bs.next2 != RE_NONE || !one_byte_test(bs.kind) || !valid(bs.next1))
        return false;
    const RegexState& es = states[bs.next1];
    if (es.flags != RE_FLAG_LOOP_EXIT || es.loop != st.loop || es.next2 != b || !valid(es.next1))
        return false;
    if (st.next2 != RE_NONE && st.next2 != es.next1)
        return false;
    *body = b;
    *after = es.next1;
    return true;
}

// Recognises the fast shapes (see FAST_ANCHORED and FAST_RUN).
void find_fast_shape(Program* prog)
{
    prog->fast_shape = FAST_NONE;
    if (prog->back_references || prog->loop_count != 1)
        return;
    const RegexState* states = prog->states;
    int n = prog->state_count;
    int body, after;
    if (single_test_repetition(prog, prog->start, &body, &after)) {
        if (after == prog->end) {
            prog->fast_shape = FAST_RUN;
            prog->loop_start = prog->start;
            prog->loop_body = body;
            prog->loop_after = after;
        }
        return;
    }
    if (!prog->anchored)
        return;
    // A single way from the start to the exit, the repetition on it.
    int before = 0, behind = 0;
    bool repeated = false, at_end = false;
    int q = prog->start;
    for (int hops = 0;; ++hops) {
        if (hops > n || q < 0 || q >= n)
            return;
        if (q == prog->end)
            break;
        const RegexState& st = states[q];
        if (!repeated && (st.flags & RE_FLAG_LOOP_START)) {
            if (!single_test_repetition(prog, q, &body, &after))
                return;
            prog->loop_start = q;
            prog->loop_body = body;
            prog->loop_after = after;
            repeated = true;
            q = after;
            continue;
        }
        if (st.next2 != RE_NONE || (st.flags & (RE_FLAG_LOOP_START | RE_FLAG_LOOP_EXIT)))
            return;
        if (!(st.flags & (RE_FLAG_GROUP_START | RE_FLAG_GROUP_END))) {
            if (one_byte_test(st.kind)) {
                if (!repeated)
                    ++before;
                else if (!at_end)
                    ++behind;
            } else if (st.kind == RE_TEXT_END) {
                at_end = at_end || repeated;
            } else if (!zero_width_test(st.kind)) {
                return;
            }
        }
        q = st.next1;
    }
    if (!repeated || !at_end)
        return;
    prog->fast_shape = FAST_ANCHORED;
    prog->fixed_before = before;
    prog->fixed_after = behind;
}

// The bytes the repeated test of a fast shape passes: each of its tests
// depends on the one byte alone.
void fill_loop_passes(Program* prog)
{
    std::fill(std::begin(prog->loop_passes), std::end(prog->loop_passes), false);
    if (prog->fast_shape == FAST_NONE)
        return;
    for (unsigned c = 0; c < 256; ++c) {
        auto byte = static_cast<std::uint8_t>(c);
        Walker one{prog->states, &byte, 1, RE_NONE, 0, 0, nullptr, nullptr};
        int pos = 0;
        if (step(&one, prog->states[prog->loop_body], &pos))
            prog->loop_passes[c] = true;
    }
}

// Fills in what a search checks before walking: the start-of-subject test,
// back-references, and the fixed bytes before an end-of-subject test that
// every way into the exit passes through.
void analyse_program(Program* prog)
{
    const RegexState* states = prog->states;
    int n = prog->state_count;
    prog->anchored = starts_anchored(states, n, prog->start);
    prog->back_references = false;
    int choices = 0;
    for (int i = 0; i < n; ++i) {
        const RegexState& st = states[i];
        if (!(st.flags & (RE_FLAG_GROUP_START | RE_FLAG_GROUP_END)) && st.kind >= RE_GROUP_TEXT_0 &&
            st.kind <= RE_GROUP_TEXT_8)
            prog->back_references = true;
        if (st.next2 != RE_NONE && !(st.flags & (RE_FLAG_LOOP_START | RE_FLAG_LOOP_EXIT)))
            ++choices;
    }
    prog->worth_remembering = !prog->anchored || prog->loop_count > 1 || choices > 0;
    // Walk back from the exit while each state has exactly one way in.
    prog->tail_length = 0;
    std::vector<int> into(static_cast<std::size_t>(n), 0);
    std::vector<int> from(static_cast<std::size_t>(n), RE_NONE);
    for (int i = 0; i < n; ++i)
        for (int next : {states[i].next1, states[i].next2})
            if (next >= 0 && next < n) {
                ++into[next];
                from[next] = i;
            }
    std::uint8_t reversed[RE_TAIL_MAX];
    int count = 0;
    bool at_end = false;
    for (int q = prog->end, hops = 0; hops < n && q >= 0 && into[q] == 1 && q != prog->start; ++hops) {
        int p = from[q];
        const RegexState& st = states[p];
        if (st.next2 != RE_NONE || (st.flags & RE_FLAG_LOOP_EXIT))
            break;
        if (!(st.flags & (RE_FLAG_GROUP_START | RE_FLAG_GROUP_END))) {
            if (st.kind == RE_TEXT_END && count == 0) {
                at_end = true;
            } else if (st.kind >= RE_LITERAL && at_end && count < RE_TAIL_MAX) {
                reversed[count++] = static_cast<std::uint8_t>(st.kind - RE_LITERAL);
            } else if (st.kind != RE_EMPTY && st.kind != RE_TEXT_END) {
                break;
            }
        }
        q = p;
    }
    for (int i = 0; i < count; ++i)
        prog->tail[i] = reversed[count - 1 - i];
    prog->tail_length = static_cast<std::uint8_t>(count);
    find_fast_shape(prog);
    fill_loop_passes(prog);
}

void drop_entry(RegexContext* re, RegexCacheEntry& e)
{
    mem_free(e.block);
    re->cache_bytes -= e.bytes;
    e = RegexCacheEntry{};
}

const Program* cached_program(RegexContext* re, const char* pattern, std::size_t length, std::uint32_t hash)
{
    if (!re->cache)
        return nullptr;
    auto same = [&](const RegexCacheEntry& e) {
        return e.block && e.hash == hash && e.pattern_length == length &&
               same_bytes(e.block + e.bytes - length, pattern, length);
    };
    // The entry the pattern was last found in, most often still there.
    std::uint8_t& hint = re->cache_hint[hash & 0xFF];
    int i = hint - 1;
    if (i < 0 || !same(re->cache[i])) {
        for (i = 0; i < RE_CACHE_ENTRIES && !same(re->cache[i]); ++i) {
        }
        if (i == RE_CACHE_ENTRIES)
            return nullptr;
        hint = static_cast<std::uint8_t>(i + 1);
    }
    RegexCacheEntry& e = re->cache[i];
    e.last_used = ++re->cache_clock;
    re->cache_last = &e;
    return &e.program;
}

// Copies the context's freshly compiled automaton into the cache, making
// room by dropping the least recently used entries. A pattern that cannot be
// kept (too long, too large, no memory) is simply compiled again next time.
void cache_program(RegexContext* re, const char* pattern, std::size_t length, std::uint32_t hash,
                   const Program& prog)
{
    if (length > RE_CACHE_MAX_PATTERN)
        return;
    int classes = 0;
    for (int i = 0; i < re->state_count; ++i)
        if (re->states[i].class_bits)
            ++classes;
    std::size_t states_bytes = sizeof(RegexState) * static_cast<std::size_t>(re->state_count);
    std::size_t bytes = states_bytes + RE_CLASS_BYTES * static_cast<std::size_t>(classes) + length;
    if (bytes > RE_CACHE_BYTES / 4)
        return;
    if (!re->cache) {
        re->cache = static_cast<RegexCacheEntry*>(mem_try_alloc(sizeof(RegexCacheEntry) * RE_CACHE_ENTRIES,
                                                                "regex cache"));
        if (!re->cache)
            return;
        for (int i = 0; i < RE_CACHE_ENTRIES; ++i)
            re->cache[i] = RegexCacheEntry{};
        re->cache_bytes = 0;
    }
    RegexCacheEntry* slot = nullptr;
    for (;;) {
        RegexCacheEntry* oldest = nullptr;
        slot = nullptr;
        for (int i = 0; i < RE_CACHE_ENTRIES; ++i) {
            RegexCacheEntry& e = re->cache[i];
            if (!e.block)
                slot = slot ? slot : &e;
            else if (!oldest || e.last_used < oldest->last_used)
                oldest = &e;
        }
        if (slot && re->cache_bytes + bytes <= RE_CACHE_BYTES)
            break;
        drop_entry(re, *oldest);  // something is cached whenever there is no room
    }
    auto* block = static_cast<std::uint8_t*>(mem_try_alloc(bytes, "regex cache"));
    if (!block)
        return;
    auto* states = reinterpret_cast<RegexState*>(block);
    std::memcpy(states, re->states, states_bytes);
    std::uint8_t* bits = block + states_bytes;
    for (int i = 0; i < re->state_count; ++i)
        if (states[i].class_bits) {
            std::memcpy(bits, states[i].class_bits, RE_CLASS_BYTES);
            states[i].class_bits = bits;
            bits += RE_CLASS_BYTES;
        }
    std::memcpy(bits, pattern, length);
    Program kept = prog;
    kept.states = states;
    *slot = RegexCacheEntry{block, bytes, length, hash, ++re->cache_clock, kept};
    re->cache_hint[hash & 0xFF] = static_cast<std::uint8_t>(slot - re->cache + 1);
    re->cache_last = slot;
    re->cache_bytes += bytes;
}

// A pattern not in the cache, compiled into `out` and cached if it can be;
// none when it does not compile. Kept out of find_program, whose cache hits
// then need no room for the compiler's work.
[[gnu::noinline]] const Program* compile_program(RegexContext* re, const char* pattern, std::size_t length,
                                                 std::uint32_t hash, Program* out)
{
    int start, end;
    if (regex_compile(re, pattern, length, &start, &end) != 0)
        return nullptr;
    *out = Program{re->states, re->state_count, re->group_count, re->loop_count, start, end, false, false, false, 0, {},
                   FAST_NONE, RE_NONE, RE_NONE, RE_NONE, 0, 0, {}};
    analyse_program(out);
    cache_program(re, pattern, length, hash, *out);
    return out;
}

// The pattern compiled, from the cache or afresh into `fresh`; none when it
// does not compile. The context's group count becomes the pattern's.
const Program* find_program(RegexContext* re, const char* pattern, std::size_t length, Program* fresh)
{
    // The pattern searched last, as when a loop searches a text again and
    // again: known without hashing it, and used as any cached entry.
    if (RegexCacheEntry* last = re->cache_last;
        last && last->block && last->pattern_length == length &&
        same_bytes(last->block + last->bytes - length, pattern, length)) {
        last->last_used = ++re->cache_clock;
        re->group_count = last->program.group_count;
        return &last->program;
    }
    std::uint32_t hash = pattern_hash(pattern, length);
    if (const Program* cached = cached_program(re, pattern, length, hash)) {
        re->group_count = cached->group_count;
        return cached;
    }
    return compile_program(re, pattern, length, hash, fresh);
}

} // namespace

void regex_init(RegexContext* re, ErrorContext* ec)
{
    *re = RegexContext{};
    re->ec = ec;
}

void regex_free(RegexContext* re)
{
    discard_automaton(re);
    if (re->cache) {
        for (int i = 0; i < RE_CACHE_ENTRIES; ++i)
            if (re->cache[i].block)
                drop_entry(re, re->cache[i]);
        mem_free(re->cache);
        re->cache = nullptr;
        re->cache_last = nullptr;
    }
    delete re->scratch;
    re->scratch = nullptr;
    mem_free(re->states);
    mem_free(re->subject);
    re->states = nullptr;
    re->state_capacity = 0;
    re->subject = nullptr;
    re->subject_capacity = 0;
    re->subject_length = 0;
}

int regex_compile(RegexContext* re, const char* pattern, std::size_t length, int* start, int* end)
{
    discard_automaton(re);
    const auto* p = reinterpret_cast<const std::uint8_t*>(pattern);
    Level levels[RE_MAX_OPEN_GROUPS + 1];
    int depth = 0;
    std::size_t i = 0;
    while (i < length) {
        Level& level = levels[depth];
        std::uint8_t c = p[i++];
        Fragment f;
        bool repeatable = true;
        switch (c) {
        case '(':
            if (depth == RE_MAX_OPEN_GROUPS)
                return 1;
            levels[++depth] = Level{re->group_count++, {}, {}};
            continue;
        case ')': {
            if (depth == 0)
                continue;
            Level& inner = levels[depth];
            Fragment body = inner.sequence;
            if (inner.alternatives.entry != RE_NONE)
                body = alternate(re, inner.alternatives, body);
            f = group(re, inner.group, body);
            --depth;
            break;
        }
        case '|':
            level.alternatives = level.alternatives.entry == RE_NONE
                                     ? (level.sequence.entry == RE_NONE ? empty_fragment(re)
                                                                        : level.sequence)
                                     : alternate(re, level.alternatives, level.sequence);
            level.sequence = Fragment{};
            continue;
        case '.':
            f = element(re, RE_ANY);
            break;
        case '^':
            if (level.sequence.entry == RE_NONE) {
                f = element(re, RE_TEXT_START);
                repeatable = false;
            } else {
                f = element(re, RE_LITERAL + c);
            }
            break;
        case '$':
            if (i == length || p[i] == ')' || p[i] == '|') {
                f = element(re, RE_TEXT_END);
                repeatable = false;
            } else {
                f = element(re, RE_LITERAL + c);
            }
            break;
        case '[':
            i = parse_class(re, p, i, length, &f);
            break;
        case '%': {
            if (i == length)
                continue;  // a lone '%' at the end is dropped
            std::uint8_t e = p[i++];
            int kind = RE_LITERAL + e;
            if (e >= '1' && e <= '9')
                kind = RE_GROUP_TEXT_0 + (e - '1');
            else if (e == '<' || e == '>' || e == 'b' || e == 'B') {
                kind = e == '<' ? RE_WORD_START : e == '>' ? RE_WORD_END
                     : e == 'b' ? RE_WORD_BOUNDARY : RE_NOT_BOUNDARY;
                repeatable = false;
            } else if (e == 'w')
                kind = RE_WORD_CHAR;
            else if (e == 'W')
                kind = RE_NON_WORD_CHAR;
            f = element(re, kind);
            break;
        }
        default:
            f = element(re, RE_LITERAL + c);
            break;
        }
        if (repeatable && i < length && (p[i] == '*' || p[i] == '+' || p[i] == '?')) {
            f = closure(re, f, static_cast<char>(p[i]));
            while (i < length && (p[i] == '*' || p[i] == '+' || p[i] == '?'))
                ++i;
        }
        Level& current = levels[depth];
        current.sequence = concatenate(re, current.sequence, f);
    }
    // Groups still open at the end are dropped with their fragments.
    Fragment whole = levels[0].sequence;
    if (levels[0].alternatives.entry != RE_NONE)
        whole = alternate(re, levels[0].alternatives, whole);
    if (whole.entry == RE_NONE)
        whole = empty_fragment(re);
    *start = whole.entry;
    *end = whole.exit;
    return 0;
}

int regex_search(RegexContext* re, const char* pattern, std::size_t pattern_length,
                 const char* subject, std::size_t subject_length, int* match_length)
{
    Program fresh;
    re->step_limit_hit = false;
    const Program* prog = find_program(re, pattern, pattern_length, &fresh);
    if (!prog)
        return RE_NONE;
    // Positions are ints; game strings are far shorter than that.
    if (subject_length > RE_SUBJECT_MAX)
        return RE_NONE;
    copy_subject(re, subject, subject_length);
    clear_groups(re);
    if (subject_length == 0 || tail_differs(re, *prog))
        return RE_NONE;
    return run_matches(re, *prog, 0, static_cast<int>(subject_length) - 1, match_length);
}

int regex_match_at_start(RegexContext* re, const char* pattern, std::size_t pattern_length,
                         const char* subject, std::size_t subject_length)
{
    Program fresh;
    re->step_limit_hit = false;
    const Program* prog = find_program(re, pattern, pattern_length, &fresh);
    if (!prog)
        return 0;
    if (subject_length > RE_SUBJECT_MAX)
        return RE_NONE;
    copy_subject(re, subject, subject_length);
    clear_groups(re);
    int length = RE_NONE;
    if (tail_differs(re, *prog) || run_matches(re, *prog, 0, 0, &length) == RE_NONE)
        return RE_NONE;
    return length;
}

bool regex_group_text(const RegexContext* re, int group, const char** text, std::size_t* length)
{
    if (group < 0 || group >= RE_GROUP_RECORDS)
        return false;
    const RegexGroup& g = re->groups[group];
    if (g.start == RE_NONE || g.end == RE_NONE || g.end < g.start)
        return false;
    *text = re->subject + g.start;
    *length = static_cast<std::size_t>(g.end - g.start);
    return true;
}
