// Pattern compiler and backtracking matcher. The compiler builds fragments with
// one entry and one exit state; the matcher walks them, trying both ways at
// every split and keeping the longer match (the second way on a tie).
#include "regex_engine.h"

#include "errors.h"
#include "mem_alloc.h"
#include "tads_encodings.h"

#include <cstdlib>
#include <cstring>
#include <new>
#include <vector>

namespace {

constexpr int RE_CLASS_BYTES = 32;
constexpr std::size_t RE_SUBJECT_GRANULE = 256;
constexpr std::size_t RE_SUBJECT_MAX = 0x7FFFFFFF - RE_SUBJECT_GRANULE;
// Bound on the walk's own stack (in ints of saved path state); past it the
// walk gives up like a walk that ran out of steps.
constexpr std::size_t RE_ARENA_LIMIT = 8u * 1024 * 1024;

[[noreturn]] void out_of_memory(RegexContext* re)
{
    err_signal(re->ec, ERR_FACILITY_TADS, ERR_NO_MEMORY);
}

// Letters and digits of code page 1251: ASCII, the Cyrillic block and the
// scattered Cyrillic letters of 0x80-0xBF.
bool is_word_byte(std::uint8_t c)
{
    if ((c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c >= 0xC0)
        return true;
    switch (c) {
    case 0x80: case 0x81: case 0x83: case 0x8A: case 0x8C: case 0x8D: case 0x8E: case 0x8F:
    case 0x90: case 0x9A: case 0x9C: case 0x9D: case 0x9E: case 0x9F:
    case 0xA1: case 0xA2: case 0xA3: case 0xA5: case 0xA8: case 0xAA: case 0xAF:
    case 0xB2: case 0xB3: case 0xB4: case 0xB8: case 0xBA: case 0xBC: case 0xBD: case 0xBE: case 0xBF:
        return true;
    default:
        return false;
    }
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

struct Split {
    int state;
    int second;    // the way still to try
    int pos;
    int phase;     // 0 while the first way runs, 1 while the second does
    int first;     // result of the first way
    std::size_t saved;  // arena offset: path state at the split, then the first way's
};

// The walk's own stack lives on the heap. The path state is the group
// positions followed by, for each loop, where its current turn began (times
// two, plus one when that turn is a repeat rather than the first).
struct Walker {
    RegexContext* re;
    const std::uint8_t* subject;
    int length;
    int exit;
    int width;  // ints of path state
    std::vector<int> path;
    std::vector<int> arena;
    std::vector<Split> splits;
    std::uint32_t steps = 0;
    bool gave_up = false;
};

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
    bool before = p > 0 && is_word_byte(s[p - 1]);
    bool after = p < len && is_word_byte(s[p]);
    switch (kind) {
    case RE_EMPTY:
        return true;
    case RE_ANY:
        break;
    case RE_TEXT_START:
        return p == 0;
    case RE_TEXT_END:
        return p == len;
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
        if (kind < RE_GROUP_TEXT_0 || kind > RE_GROUP_TEXT_8)
            return true;
        int g = kind - RE_GROUP_TEXT_0;
        int start = w->path[2 * g];
        int end = w->path[2 * g + 1];
        if (start == RE_NONE || end == RE_NONE || end < start || end - start > len - p)
            return false;
        if (std::memcmp(s + start, s + p, end - start) != 0)
            return false;
        *pos = p + (end - start);
        return true;
    }
    }
    if (p >= len)
        return false;
    *pos = p + 1;
    return true;
}

// Length of the longest way from `q` at `start` to the exit, or -1; the path
// state of the chosen way is left in w->path.
int walk(Walker* w, int q, int start)
{
    const RegexState* states = w->re->states;
    int pos = start;
    int result;
    w->splits.clear();
    w->arena.clear();
    for (;;) {
        // Run along one way until the exit, a failure or a split.
        for (;;) {
            const RegexState& st = states[q];
            if ((st.flags & RE_FLAG_GROUP_START) && st.kind < RE_GROUP_RECORDS)
                w->path[2 * st.kind] = pos;
            if ((st.flags & RE_FLAG_GROUP_END) && st.kind < RE_GROUP_RECORDS)
                w->path[2 * st.kind + 1] = pos;
            if (q == w->exit) {
                result = pos - start;
                break;
            }
            if (++w->steps > RE_STEP_LIMIT) {
                w->gave_up = true;
                return RE_NONE;
            }
            if (st.flags & RE_FLAG_LOOP_START)
                w->path[RE_GROUP_SLOTS + st.loop] = 2 * pos;
            int second = st.next2;
            if (st.flags & RE_FLAG_LOOP_EXIT) {
                int turn = w->path[RE_GROUP_SLOTS + st.loop];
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
                w->steps += static_cast<std::uint32_t>(w->width / 8);
                std::size_t saved = w->arena.size();
                if (saved + 2 * w->width > RE_ARENA_LIMIT) {
                    w->gave_up = true;
                    return RE_NONE;
                }
                w->arena.resize(saved + 2 * w->width);
                std::memcpy(&w->arena[saved], w->path.data(), sizeof(int) * w->width);
                w->splits.push_back(Split{q, second, pos, 0, RE_NONE, saved});
                q = st.next1;
                continue;
            }
            if (st.next1 == RE_NONE || !step(w, st, &pos)) {
                result = RE_NONE;
                break;
            }
            q = st.next1;
        }
        // Settle finished splits; start the second way of the innermost open one.
        bool resumed = false;
        while (!w->splits.empty()) {
            Split& sp = w->splits.back();
            if (sp.phase == 0) {
                sp.first = result;
                int* saved = &w->arena[sp.saved];
                if (result != RE_NONE)
                    std::memcpy(saved + w->width, w->path.data(), sizeof(int) * w->width);
                std::memcpy(w->path.data(), saved, sizeof(int) * w->width);
                const RegexState& st = states[sp.state];
                if (st.flags & RE_FLAG_LOOP_EXIT)
                    w->path[RE_GROUP_SLOTS + st.loop] = 2 * sp.pos + 1;
                sp.phase = 1;
                q = sp.second;
                pos = sp.pos;
                resumed = true;
                break;
            }
            if (sp.first != RE_NONE && sp.first > result) {
                result = sp.first;
                std::memcpy(w->path.data(), &w->arena[sp.saved + w->width],
                            sizeof(int) * w->width);
            }
            w->arena.resize(sp.saved);
            w->splits.pop_back();
        }
        if (!resumed)
            return result;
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

// Tries the compiled automaton at each start position in [first, last].
int run_matches(RegexContext* re, int start_state, int end_state, int first, int last,
                int* match_length)
{
    Walker w{re, reinterpret_cast<const std::uint8_t*>(re->subject),
             static_cast<int>(re->subject_length), end_state,
             RE_GROUP_SLOTS + re->loop_count, {}, {}, {}};
    re->step_limit_hit = false;
    try {
        w.path.assign(w.width, RE_NONE);
        for (int pos = first; pos <= last; ++pos) {
            std::fill(w.path.begin(), w.path.end(), RE_NONE);
            int length = walk(&w, start_state, pos);
            if (w.gave_up) {
                re->step_limit_hit = true;
                return RE_NONE;
            }
            if (length != RE_NONE) {
                for (int g = 0; g < RE_GROUP_RECORDS; ++g)
                    re->groups[g] = RegexGroup{w.path[2 * g], w.path[2 * g + 1]};
                *match_length = length;
                return pos;
            }
        }
    } catch (const std::bad_alloc&) {
        out_of_memory(re);
    }
    return RE_NONE;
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
    int start, end;
    re->step_limit_hit = false;
    if (regex_compile(re, pattern, pattern_length, &start, &end) != 0)
        return RE_NONE;
    // Positions are ints; game strings are far shorter than that.
    if (subject_length > RE_SUBJECT_MAX)
        return RE_NONE;
    copy_subject(re, subject, subject_length);
    clear_groups(re);
    if (subject_length == 0)
        return RE_NONE;
    return run_matches(re, start, end, 0, static_cast<int>(subject_length) - 1, match_length);
}

int regex_match_at_start(RegexContext* re, const char* pattern, std::size_t pattern_length,
                         const char* subject, std::size_t subject_length)
{
    int start, end;
    re->step_limit_hit = false;
    if (regex_compile(re, pattern, pattern_length, &start, &end) != 0)
        return 0;
    if (subject_length > RE_SUBJECT_MAX)
        return RE_NONE;
    copy_subject(re, subject, subject_length);
    clear_groups(re);
    int length = RE_NONE;
    if (run_matches(re, start, end, 0, 0, &length) == RE_NONE)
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
