#include "errors.h"
#include "regex_engine.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace {

struct RegexFixture : ::testing::Test {
    ErrorContext ec;
    RegexContext re;
    void SetUp() override { regex_init(&re, &ec); }
    void TearDown() override { regex_free(&re); }

    int search(const std::string& pattern, const std::string& subject, int* length)
    {
        return regex_search(&re, pattern.data(), pattern.size(), subject.data(), subject.size(),
                            length);
    }
    std::string group(int n)
    {
        const char* text;
        std::size_t length;
        if (!regex_group_text(&re, n, &text, &length))
            return "<unset>";
        return std::string(text, length);
    }
};

struct SearchCase {
    const char* pattern;
    std::string subject;
    int start;   // -1: no match
    int length;
    const char* group0 = nullptr;
    const char* group1 = nullptr;
};

TEST_F(RegexFixture, search_finds_first_position_and_longest_match)
{
    const SearchCase cases[] = {
        {"b+", "abbbc", 1, 3},
        {"a|ab", "ab", 0, 2},
        {"ab|a", "ab", 0, 2},
        {"%<the%>", "at the end", 3, 3},
        {"%<the%>", "other", -1, 0},
        {"(a)(b)%2%1", "abba", 0, 4, "a", "b"},
        {"[]-]", "]", 0, 1},
        {"[]-]", "-", 0, 1},
        {"[z-a]", "m", 0, 1},
        {"[^a-z]+", "abc123def", 3, 3},
        {"^*", "*x", 0, 1},
        {"^*", "x*", -1, 0},
        {"x^", "ax^", 1, 2},
        {"a$", "aa", 1, 1},
        {"a$b", "a$b", 0, 3},
        {"c.t", "the cat", 4, 3},
        {"a*", "baa", 0, 0},
        {"a+?", "aaa", 0, 3},             // further postfix characters are ignored
        {"%%%.%(", "%.(", 0, 3},
        {"ab%", "ab", 0, 2},               // trailing percent is dropped
        {"%w+", "  word!", 2, 4},
        {"%W", "ab cd", 2, 1},
        {"%bcd", "ab cd", 3, 2},
        {"a%Bb", "ab cd", 0, 2},
        {"b%B", "ab cd", -1, 0},
        {"(ab)*c", "xababc", 1, 5, "ab"},
        {"(a|b)*", "abba", 0, 4, "a"},
        {"((a)|b)+", "ab", 0, 2, "b", "a"},
        {"%1", "aa", -1, 0},               // group never set
        {"a(b", "ab", 0, 1},               // open group dropped
        {"a)b", "ab", 0, 2},               // stray ')' ignored
        {"\xc4\xe0+", "\xe4\xc4\xe0\xe0", 1, 3},  // bytes >= 0x80 are literals
        {"%w+", "\xcf\xf0\xe8\xe2\xe5\xf2 x", 0, 6},  // cp1251 letters are word bytes
        {"\x01", "a\x01", 1, 1},           // control bytes stay literal
        {"a", "", -1, 0},
        {"", "", -1, 0},
        {"", "x", 0, 0},
        {"(a*)*b", "aab", 0, 3, "aa"},
        {"(a*)+$", "aa", 0, 2, "aa"},
        {"(|a)*", "aa", 0, 2},
    };
    for (const SearchCase& c : cases) {
        SCOPED_TRACE(std::string("pattern '") + c.pattern + "' subject '" + c.subject + "'");
        int length = -7;
        int start = search(c.pattern, c.subject, &length);
        EXPECT_EQ(start, c.start);
        if (c.start >= 0) {
            EXPECT_EQ(length, c.length);
        }
        if (c.group0) {
            EXPECT_EQ(group(0), c.group0);
        }
        if (c.group1) {
            EXPECT_EQ(group(1), c.group1);
        }
        EXPECT_FALSE(re.step_limit_hit);
    }
}

TEST_F(RegexFixture, anchored_match_answers_longest_length_at_start)
{
    struct Case {
        const char* pattern;
        const char* subject;
        int answer;
    } cases[] = {
        {"[Yy].*", "yes", 3},
        {"[Yy].*", "no", -1},
        {"[Nn].*", "No thanks", 9},
        {"a|ab|abc", "abcd", 3},
        {"b", "ab", -1},
        {"", "ab", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.pattern);
        EXPECT_EQ(regex_match_at_start(&re, c.pattern, std::strlen(c.pattern), c.subject,
                                       std::strlen(c.subject)),
                  c.answer);
    }
}

TEST_F(RegexFixture, group_count_and_positions_follow_opening_parentheses)
{
    int length;
    ASSERT_EQ(search("x((a)(b))", "zxab", &length), 1);
    EXPECT_EQ(re.group_count, 3);
    EXPECT_EQ(group(0), "ab");
    EXPECT_EQ(group(1), "a");
    EXPECT_EQ(group(2), "b");
    EXPECT_EQ(group(3), "<unset>");
    EXPECT_EQ(re.groups[0].start, 2);
    EXPECT_EQ(re.groups[0].end, 4);
    // A later match of a pattern with fewer groups (a straight shape, then
    // the walk) leaves none of the earlier groups behind.
    for (const char* pattern : {"^(a*)b$", "(a|c)b"}) {
        ASSERT_EQ(search(pattern, "ab", &length), 0) << pattern;
        EXPECT_EQ(group(0), "a") << pattern;
        EXPECT_EQ(group(1), "<unset>") << pattern;
        EXPECT_EQ(group(2), "<unset>") << pattern;
        ASSERT_EQ(search("x((a)(b))", "zxab", &length), 1);
    }
}

TEST_F(RegexFixture, too_many_open_groups_fail_compilation)
{
    std::string ok(51, '(');
    std::string bad(52, '(');
    int start, end;
    EXPECT_EQ(regex_compile(&re, ok.data(), ok.size(), &start, &end), 0);
    EXPECT_EQ(regex_compile(&re, bad.data(), bad.size(), &start, &end), 1);
    int length;
    EXPECT_EQ(search(bad + "a", "a", &length), -1);
    EXPECT_EQ(regex_match_at_start(&re, bad.data(), bad.size(), "a", 1), 0);
}

TEST_F(RegexFixture, long_subject_does_not_exhaust_the_native_stack)
{
    std::string subject(60000, 'a');
    int length;
    EXPECT_EQ(search("a*b?", subject, &length), 0);
    EXPECT_EQ(length, 60000);
    EXPECT_EQ(search("(a)*", subject, &length), 0);
    EXPECT_EQ(length, 60000);
}

TEST_F(RegexFixture, hostile_pattern_ends_in_failure_quickly)
{
    // Nested repetition: the remembered walk answers these in polynomial time.
    for (const char* pattern : {"(a*)*(a*)*(a*)*(a*)*b", "(.*)(.*)(.*)(.*)(.*)(.*)c", "((a|aa)*)*b"}) {
        SCOPED_TRACE(pattern);
        int length;
        EXPECT_EQ(search(pattern, std::string(40, 'a'), &length), -1);
        EXPECT_EQ(search(pattern, std::string(40, 'a') + "bc", &length), 0);
        EXPECT_EQ(length, 42 - (pattern[1] == '.' ? 0 : 1));
    }
    // A back-reference (whose text depends on the way taken) and thousands of
    // loops still walk the long way, and give up at the step bound.
    std::string many_loops;
    for (int i = 0; i < 3000; ++i)
        many_loops += "a*";
    many_loops += "b";
    std::string subject(40, 'a');
    for (const std::string& pattern : {std::string("(a*)*(a*)*(a*)*(a*)*%1b"), many_loops}) {
        SCOPED_TRACE(pattern.substr(0, 30));
        int length;
        EXPECT_EQ(search(pattern, subject, &length), -1);
        EXPECT_TRUE(re.step_limit_hit);
        // The context stays usable afterwards.
        EXPECT_EQ(search("b+", "abbc", &length), 1);
        EXPECT_FALSE(re.step_limit_hit);
    }
}

// The remembered walk must find what the plain walk finds: the same start,
// length and groups, on random patterns over a small alphabet.
TEST_F(RegexFixture, remembered_walk_agrees_with_plain_walk)
{
    const char* tokens[] = {"a", "b", "c", " ", ".", "[ab]", "[^a]", "(", "(", ")", "|", "*", "+", "?",
                            "^", "$", "%<", "%>", "%w", "%b", "%B", "a*", "(a|b)", "(.*)"};
    RegexContext plain;
    regex_init(&plain, &ec);
    plain.plain_walk = true;
    unsigned seed = 12345;
    auto next = [&seed](unsigned n) {
        seed = seed * 1103515245u + 12345u;
        return (seed >> 16) % n;
    };
    int matched = 0;
    for (int round = 0; round < 3000; ++round) {
        std::string pattern, subject;
        for (unsigned i = 0, n = 1 + next(8); i < n; ++i)
            pattern += tokens[next(sizeof tokens / sizeof *tokens)];
        for (unsigned i = 0, n = next(14); i < n; ++i)
            subject += "abc "[next(4)];
        SCOPED_TRACE("pattern '" + pattern + "' subject '" + subject + "'");
        int length = -7, plain_length = -7;
        int at = search(pattern, subject, &length);
        int plain_at = regex_search(&plain, pattern.data(), pattern.size(), subject.data(), subject.size(),
                                    &plain_length);
        if (plain.step_limit_hit)
            continue;
        ASSERT_EQ(at, plain_at);
        if (at < 0)
            continue;
        ++matched;
        ASSERT_EQ(length, plain_length);
        for (int g = 0; g < RE_GROUP_RECORDS; ++g) {
            EXPECT_EQ(re.groups[g].start, plain.groups[g].start) << "group " << g;
            EXPECT_EQ(re.groups[g].end, plain.groups[g].end) << "group " << g;
        }
        EXPECT_EQ(regex_match_at_start(&re, pattern.data(), pattern.size(), subject.data(), subject.size()),
                  regex_match_at_start(&plain, pattern.data(), pattern.size(), subject.data(), subject.size()));
    }
    EXPECT_GT(matched, 500);
    regex_free(&plain);
}

// Patterns whose only choice is one repetition of a single-byte test (as the
// declension tables' "^(.*)ая$" and a word's "[^ ]+") are answered without
// the walk: they must still find what the plain walk finds.
TEST_F(RegexFixture, straight_shapes_agree_with_plain_walk)
{
    const char* tests[] = {"a", "b", " ", ".", "[ab]", "[^a]", "%w", "%W"};
    const char* marks[] = {"", "%<", "%>", "%b", "%B", "^", "$"};
    RegexContext plain;
    regex_init(&plain, &ec);
    plain.plain_walk = true;
    unsigned seed = 777;
    auto next = [&seed](unsigned n) {
        seed = seed * 1103515245u + 12345u;
        return (seed >> 16) % n;
    };
    auto fixed = [&](unsigned most) {
        std::string s;
        for (unsigned i = 0, n = next(most + 1); i < n; ++i)
            s += next(4) ? tests[next(8)] : marks[next(7)];
        return s;
    };
    int matched = 0;
    for (int round = 0; round < 4000; ++round) {
        std::string repeated = std::string(tests[next(8)]) + (next(2) ? "*" : "+");
        std::string pattern;
        switch (next(4)) {
        case 0:  // a run: the whole pattern, now and then with a group left open
            pattern = repeated + (next(3) ? "" : "(a");
            break;
        case 1:  // the declension shape, the stem in the first group
            pattern = "^(" + repeated + fixed(1) + ")" + fixed(3) + "$";
            break;
        default:  // groups and tests anywhere on the one way
            pattern = "^" + fixed(2) + (next(2) ? "(" : "") + fixed(1) + "(" + repeated + ")" + fixed(2) +
                      (next(2) ? ")" : "") + fixed(2) + "$" + fixed(1);
            break;
        }
        std::string subject;
        for (unsigned i = 0, n = next(12); i < n; ++i)
            subject += "abc a"[next(5)];
        SCOPED_TRACE("pattern '" + pattern + "' subject '" + subject + "'");
        int length = -7, plain_length = -7;
        int at = search(pattern, subject, &length);
        int plain_at =
            regex_search(&plain, pattern.data(), pattern.size(), subject.data(), subject.size(), &plain_length);
        ASSERT_FALSE(plain.step_limit_hit);
        ASSERT_EQ(at, plain_at);
        EXPECT_EQ(re.group_count, plain.group_count);
        if (at >= 0) {
            ++matched;
            ASSERT_EQ(length, plain_length);
            for (int g = 0; g < RE_GROUP_RECORDS; ++g) {
                EXPECT_EQ(re.groups[g].start, plain.groups[g].start) << "group " << g;
                EXPECT_EQ(re.groups[g].end, plain.groups[g].end) << "group " << g;
            }
        }
        EXPECT_EQ(regex_match_at_start(&re, pattern.data(), pattern.size(), subject.data(), subject.size()),
                  regex_match_at_start(&plain, pattern.data(), pattern.size(), subject.data(), subject.size()));
    }
    EXPECT_GT(matched, 800);
    regex_free(&plain);
}

TEST_F(RegexFixture, declension_patterns_find_the_stem)
{
    const SearchCase cases[] = {
        {"^(.*)\xe0\xff$", "\xea\xf0\xe0\xf1\xed\xe0\xff", 0, 7, "\xea\xf0\xe0\xf1\xed"},
        {"^(.*[gk])a$", "ruka", 0, 4, "ruk"},
        {"^(.*[gk])a$", "lampa", -1, 0},
        {"^(.*)$", "dom", 0, 3, "dom"},
        {"^(.*)ok$", "ok", 0, 2, ""},
        {"^(.*)ok$", "k", -1, 0},
        {"^(.+)ok$", "ok", -1, 0},
        {"^(.+)ok$", "rok", 0, 3, "r"},
        {"^a(b*)c$", "abbbc", 0, 5, "bbb"},
        {"^a(b*)c$", "abxbc", -1, 0},
        // Long literal endings, one byte off anywhere in them.
        {"^(.*)abcdefghij$", "xyabcdefghij", 0, 12, "xy"},
        {"^(.*)abcdefghij$", "xyabcdefgXij", -1, 0},
        {"^(.*)abcdefghij$", "xyXbcdefghij", -1, 0},
        {"^(.*)abcdefghij$", "abcdefghij", 0, 10, ""},
        {"^(.*)abcdefghij$", "bcdefghij", -1, 0},
        {"^(.*)abcde$", "zabcde", 0, 6, "z"},
        {"^(.*)abcde$", "zabXde", -1, 0},
        {"^(.*)abcde$", "zabcdX", -1, 0},
        {"[^ ]+", "  two words", 2, 3},
        {"[^ ]+", "   ", -1, 0},
        {"x*", "yxx", 0, 0},
    };
    for (const SearchCase& c : cases) {
        SCOPED_TRACE(std::string(c.pattern) + " on " + c.subject);
        int length = -7;
        ASSERT_EQ(search(c.pattern, c.subject, &length), c.start);
        if (c.start < 0)
            continue;
        EXPECT_EQ(length, c.length);
        if (c.group0) {
            EXPECT_EQ(group(0), c.group0);
        }
    }
}

TEST_F(RegexFixture, cached_patterns_answer_as_when_first_compiled_and_stay_bounded)
{
    int length;
    ASSERT_EQ(search("^(.*[gk])(a|ii)$", "knigii", &length), 0);
    EXPECT_EQ(group(0), "knig");
    EXPECT_EQ(group(1), "ii");
    // Many other patterns push it out of the cache; each answers the same on
    // its second search, and the cache keeps within its bounds.
    for (int round = 0; round < 2; ++round)
        for (int i = 0; i < 3 * RE_CACHE_ENTRIES; ++i) {
            std::string pattern = "(x" + std::to_string(i) + ")(y*)";
            ASSERT_EQ(search(pattern, "ax" + std::to_string(i) + "yy", &length), 1);
            EXPECT_EQ(length, static_cast<int>(std::to_string(i).size()) + 3);
            EXPECT_EQ(group(1), "yy");
            EXPECT_EQ(re.group_count, 2);
            EXPECT_LE(re.cache_bytes, RE_CACHE_BYTES);
        }
    ASSERT_EQ(search("^(.*[gk])(a|ii)$", "ruka", &length), 0);
    EXPECT_EQ(group(0), "ruk");
    EXPECT_EQ(re.group_count, 2);
    // A group count follows the pattern searched last, cached or not.
    ASSERT_EQ(search("b", "ab", &length), 1);
    EXPECT_EQ(re.group_count, 0);
    // Patterns too long to keep, and large automatons, still match.
    std::string long_pattern(RE_CACHE_MAX_PATTERN + 10, 'a');
    for (int i = 0; i < 2; ++i) {
        EXPECT_EQ(search(long_pattern, "b" + long_pattern, &length), 1);
        EXPECT_EQ(length, static_cast<int>(long_pattern.size()));
    }
}

TEST_F(RegexFixture, a_pattern_one_byte_off_the_one_searched_before_is_its_own)
{
    // Patterns of every length up to two words, each byte changed in turn,
    // searched right after the original and before it again: the cache must
    // tell them apart wherever the byte lies. Also a pattern that only adds
    // a byte, one that only drops one, and one that is the end of the one
    // searched before it.
    int length;
    for (std::size_t n = 1; n <= 17; ++n) {
        std::string original(n, 'a');
        std::string subject = "x" + original;
        for (std::size_t k = 0; k < n; ++k) {
            std::string changed = original;
            changed[k] = 'b';
            SCOPED_TRACE(std::to_string(n) + " bytes, byte " + std::to_string(k));
            ASSERT_EQ(search(original, subject, &length), 1);
            EXPECT_EQ(length, static_cast<int>(n));
            EXPECT_EQ(search(changed, subject, &length), -1);
            EXPECT_EQ(search(changed, subject, &length), -1);
            EXPECT_EQ(search(original, subject, &length), 1);
        }
        SCOPED_TRACE(std::to_string(n) + " bytes and one more or less");
        EXPECT_EQ(search(original + "c", subject, &length), -1);
        EXPECT_EQ(search(original, subject, &length), 1);
        EXPECT_EQ(search(original.substr(1) + "c", subject, &length), -1);
        EXPECT_EQ(search("b" + original, subject, &length), -1);
        EXPECT_EQ(search(original, subject, &length), 1);  // the end of the one before
    }
    // The group count is the pattern's own when the same pattern comes again.
    ASSERT_EQ(search("(a)(b)", "ab", &length), 0);
    ASSERT_EQ(search("(a)(b)", "ab", &length), 0);
    EXPECT_EQ(re.group_count, 2);
    ASSERT_EQ(search("(a)bc", "abc", &length), 0);
    EXPECT_EQ(re.group_count, 1);
}

TEST_F(RegexFixture, many_states_grow_the_automaton)
{
    std::string pattern;
    for (int i = 0; i < 300; ++i)
        pattern += "[ab]";
    std::string subject(300, 'b');
    int length;
    EXPECT_EQ(search(pattern, subject, &length), 0);
    EXPECT_EQ(length, 300);
    EXPECT_GT(re.state_capacity, 100);
}

} // namespace
