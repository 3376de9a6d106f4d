// The core built-ins as game code calls them: results, argument checks and
// their error numbers.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <tuple>
#include <vector>

#include "builtin_world.h"
#include "cp1251.h"
#include "interpreter.h"
#include "objects.h"

namespace {

// One table row: the expression becomes the body of a returning function, and `expected` is
// compared with call()'s whole text.
struct Case {
    const char* expression;
    const char* expected;  // as World::show prints it, or [E<number>]
};

// One game with a function per case, so that a table costs one compile.
void check_cases(const std::vector<Case>& cases, const std::string& extra_source = "")
{
    // Extra source (classes, objects, helpers) goes first, then t0, t1, ... in table order, e.g.
    // case 2 becomes "t2: function { return <expression>; }".
    std::string source = extra_source;
    for (std::size_t i = 0; i < cases.size(); ++i)
        source += "t" + std::to_string(i) + ": function { return " + cases[i].expression + "; }\n";
    // Sources are written in UTF-8 and converted with utf8_to_cp1251; results are converted back
    // before comparing, so the Cyrillic upper/lower rows compare as readable text.
    World w(utf8_to_cp1251(source));
    // A failed compile or load stops the whole table with its diagnostics, since every row would
    // otherwise read "[not loaded]".
    ASSERT_TRUE(w.loaded) << w.compile_messages;
    for (std::size_t i = 0; i < cases.size(); ++i)
        EXPECT_EQ(cp1251_to_utf8(w.call("t" + std::to_string(i))), cases[i].expected) << cases[i].expression;
}

// Each row expects a result or an error number. For example, substr('hello', 2, 3) starts at the
// second character and takes three, giving 'ell'. A start of 6 lies past the end and gives '',
// while a start of 0 is an error.
TEST(StringBuiltins, substr_find_length_and_conversions)
{
    check_cases({
        {"substr('hello', 2, 3)", "'ell'"},
        {"substr('hello', 6, 1)", "''"},
        {"substr('hello', 5, 10)", "'o'"},
        {"substr('hello', 1, 0)", "''"},
        {"substr('hello', 0, 1)", "[E1024]"},
        {"substr('hello', 1, -1)", "[E1024]"},
        {"substr(5, 1, 1)", "[E1007]"},
        {"substr('hello', 'a', 1)", "[E1003]"},
        {"find('banana', 'na')", "3"},
        {"find('abc', '')", "1"},
        {"find('abc', 'abcd')", "nil"},
        {"find('abc', 'c')", "3"},
        {"find('abc', 1)", "[E1007]"},
        {"find(5, 1)", "[E1023]"},
        {"length('abc')", "3"},
        {"length('')", "0"},
        {"length(5)", "[E1023]"},
        {"cvtnum(' - 42x')", "-42"},
        {"cvtnum('+5')", "0"},
        {"cvtnum('')", "0"},
        {"cvtnum('nil')", "nil"},
        {"cvtnum('true')", "true"},
        {"cvtnum(' nil')", "0"},
        {"cvtnum('4294967297')", "1"},
        {"cvtnum(5)", "[E1007]"},
        {"cvtstr(-17)", "'-17'"},
        {"cvtstr(0)", "'0'"},
        {"cvtstr(nil)", "'nil'"},
        {"cvtstr(true)", "'true'"},
        {"cvtstr('x')", "'x'"},
        {"cvtstr([1])", "[E1023]"},
        {"upper('abc xyz')", "'ABC XYZ'"},
        {"upper('a\\nb\\tc')", "'A\\nB\\tC'"},
        {"upper('абвгдежзийклмнопрстуфхцчшщъыьэюяё')", "'АБВГДЕЖЗИЙКЛМНОПРСТУФХЦЧШЩЪЫЬЭЮЯЁ'"},
        {"lower('АБВГДЕЖЗИЙКЛМНОПРСТУФХЦЧШЩЪЫЬЭЮЯЁ Z')", "'абвгдежзийклмнопрстуфхцчшщъыьэюяё z'"},
        {"lower('\\N')", "'\\N'"},
        {"upper(5)", "[E1023]"},
        {"lower(nil)", "[E1023]"},
        {"datatype(5)", "1"},
        {"datatype('a')", "3"},
        {"datatype(nil)", "5"},
        {"datatype([])", "7"},
        {"datatype(true)", "8"},
    });
}

// Empty lists give nil from car and cdr, and a one-element list gives [] from cdr. find matches
// lists by value but never a number against a string. In the intersect rows, duplicates follow the
// shorter list: [1 2 2 3] with [2 3] gives [2 3], while [2 2 5] with [1..6] gives [2 2 5].
TEST(ListBuiltins, car_cdr_find_length_intersect)
{
    check_cases({
        {"car([])", "nil"},
        {"car([[1 2] 3])", "[1 2]"},
        {"car(['a'])", "'a'"},
        {"car('a')", "[E1023]"},
        {"cdr([1])", "[]"},
        {"cdr([])", "nil"},
        {"cdr([1 'b' [3]])", "['b' [3]]"},
        {"cdr(5)", "[E1023]"},
        {"length([1 'ab' [3 4]])", "3"},
        {"length([])", "0"},
        {"find([1 2 3], 4)", "nil"},
        {"find([1 'a' [2] nil], [2])", "3"},
        {"find([1 'a' [2] nil], nil)", "4"},
        {"find([1 2 1], 1)", "1"},
        {"find([5], '5')", "nil"},
        {"intersect([1 2 2 3], [2 3])", "[2 3]"},
        {"intersect([2 2 5], [1 2 3 4 5 6])", "[2 2 5]"},
        {"intersect([1 2], [3 4])", "[]"},
        {"intersect(['a' 1], [1 'a'])", "['a' 1]"},
        {"intersect([1], 2)", "[E1020]"},
    });
}

// isclass checks strict ancestry, so rock is not its own class. In defined's third argument, 2
// holds only for a property rock defines itself (color) and 3 only for an inherited one (weight,
// from heavy); 4 returns the defining class. getarg beyond the declared parameters, or getarg(0),
// is an error.
TEST(ObjectBuiltins, class_tree_walks_and_property_queries)
{
    const std::string source =
        "class thing: object sdesc = \"thing\" weight = 1 ;\n"
        "class heavy: thing weight = 10 ;\n"
        "rock: heavy color = 'grey' ;\n"
        "feather: thing ;\n"
        "plain: object ;\n"
        "f2: function(a, b) { return getarg(2); }\n"
        "f3: function(a) { return getarg(2); }\n"
        "f0: function(a) { return getarg(0); }\n";
    check_cases(
        {
            {"isclass(rock, thing)", "true"},
            {"isclass(rock, heavy)", "true"},
            {"isclass(feather, heavy)", "nil"},
            {"isclass(rock, rock)", "nil"},
            {"isclass(nil, thing)", "nil"},
            {"isclass(rock, 5)", "[E1010]"},
            {"firstsc(rock)", "heavy"},
            {"firstsc(plain)", "nil"},
            {"defined(rock, &weight)", "true"},
            {"defined(rock, &weight, 2)", "nil"},
            {"defined(rock, &weight, 3)", "true"},
            {"defined(rock, &color, 2)", "true"},
            {"defined(rock, &color, 3)", "nil"},
            {"defined(rock, &weight, 4)", "heavy"},
            {"defined(plain, &weight, 4)", "nil"},
            {"defined(rock, &weight, 5)", "[E1024]"},
            {"proptype(rock, &color)", "3"},
            {"proptype(rock, &weight)", "1"},
            {"proptype(rock, &sdesc)", "9"},
            {"proptype(plain, &color)", "5"},
            {"firstobj(heavy)", "rock"},
            {"nextobj(rock, heavy)", "nil"},
            {"isclass(firstobj(thing), thing)", "true"},
            {"nextobj(firstobj(thing), thing)", "feather"},
            {"f2(10, 20)", "20"},
            {"f3(10)", "[E1024]"},
            {"f0(10)", "[E1024]"},
        },
        source);
}

TEST(ObjectBuiltins, firstobj_and_nextobj_visit_every_object_once_and_skip_classes)
{
    // The first loop fails with 'class seen' if the walk ever yields the class itself; the second
    // loop counts only instances of thing.
    World w("class thing: object ;\n"
            "a: thing ;\n"
            "b: object ;\n"
            "c: thing ;\n"
            "count: function {\n"
            "  local o, n := 0, things := 0;\n"
            "  for (o := firstobj(); o <> nil; o := nextobj(o)) { n++; if (o = thing) return 'class seen'; }\n"
            "  for (o := firstobj(thing); o <> nil; o := nextobj(o, thing)) things++;\n"
            "  return [n things];\n"
            "}\n");
    ASSERT_TRUE(w.loaded) << w.compile_messages;
    // Prelude objects (Me, takeVerb, strObj, numObj, againVerb) plus a, b, c.
    EXPECT_EQ(w.call("count"), "[8 2]");
}

// The argument is the only reference to its heap block, and a live block
// lies after it: a compaction that forgot the argument would slide the live
// block over it before the built-in copies it.
struct CompactionCase {
    // Index into the built-in table.
    int builtin;
    // How many entries above the live text the built-in takes as its arguments.
    int arg_count;
    const char* expected;
};

// Each case builds its arguments by hand in a 200-byte heap, which fixes the heap order:
// arguments, then a live text, then garbage that leaves exactly 4 bytes free.
TEST(ListBuiltins, results_survive_heap_compaction_of_their_arguments)
{
    const CompactionCase cases[] = {
        {BI_UPPER, 1, "'ABCDEFGHIJKLMNOPQRSTUVWXYZABCDEFGHIJKLMN'"},
        {BI_LOWER, 1, "'abcdefghijklmnopqrstuvwxyzabcdefghijklmn'"},
        {BI_SUBSTR, 3, "'bcd'"},
        {BI_CDR, 1, "[2 3 4 5 6 7 8 9 10]"},
        {BI_INTERSECT, 2, "[3 4 5 6 7 8 9 10]"},
    };
    for (const CompactionCase& c : cases) {
        World w("t: function { return 1; }\n", 200);
        ASSERT_TRUE(w.loaded) << w.compile_messages;
        RunContext* run = &w.run;
        // Pushes from the last number down so the finished list reads in order, e.g.
        // push_list_of(1, 10) gives [1 2 3 4 5 6 7 8 9 10].
        auto push_list_of = [&](int from, int to) {
            for (int n = to; n >= from; --n)
                push_number(run, n);
            build_list_from_stack(run, to - from + 1);
        };
        bool lists = c.builtin == BI_CDR || c.builtin == BI_INTERSECT;
        // substr's length and start are pushed first so that the text ends up on top, where the
        // built-in takes its first argument, e.g. substr(text, 2, 3) gives 'bcd'.
        if (c.builtin == BI_SUBSTR) {
            push_number(run, 3);  // length
            push_number(run, 2);  // start
        }
        if (c.builtin == BI_INTERSECT)
            push_list_of(3, 12);  // the second argument, a lone temporary too
        if (lists)
            push_list_of(1, 10);
        else
            push_text(run, "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMN", 40);
        // The live block comes after the arguments in the heap but lies
        // below them on the stack.
        push_text(run, "live text that a compaction moves down", 38);
        // Moves the live text from the top to just below the arguments. For substr the stack then
        // reads live, length, start, text from bottom to top, while in the heap the live text
        // still comes after the text.
        std::rotate(run->stack_top - c.arg_count - 1, run->stack_top - 1, run->stack_top);
        // Garbage fills the heap to 4 free bytes: the result forces a compaction.
        std::size_t free_bytes = static_cast<std::size_t>(run->heap_end - run->heap_top);
        // Leaves room for the garbage's two-byte header and the 4 bytes that must stay free.
        ASSERT_GT(free_bytes, 10u);
        // With the two-byte header counted, free_bytes - 6 characters leave exactly 4 bytes, e.g.
        // 100 free bytes give 94 characters, a 96-byte block, with 4 bytes left.
        std::string garbage(free_bytes - 4 - 2, 'g');
        push_text(run, garbage.data(), garbage.size());
        // Once popped, the garbage is unreachable but still fills the heap until a compaction
        // reclaims it.
        pop_discard(run);
        // Called straight through the table with the argument count; the result lands on top of
        // the stack.
        w.table[c.builtin](&w.builtins, c.arg_count);
        EXPECT_EQ(w.show(run->stack_top[-1]), c.expected) << BUILTIN_NAMES[c.builtin];
        // The live text must come through the compaction intact, just below the result.
        EXPECT_EQ(w.show(run->stack_top[-2]), "'live text that a compaction moves down'");
    }
}

// length() remembers the last heap list it counted and indexing uses
// elements where they lie; in a heap so small that lists of other shapes keep
// taking the same addresses, every answer must still be the list's own.
TEST(ListBuiltins, index_and_length_answer_for_the_list_now_at_an_address)
{
    // Builds 400 lists of 1 to 6 mixed numbers and substrings in a 300-byte heap, so new lists
    // keep landing at addresses that earlier lists held. The function sums the numbers plus 1000
    // per string character.
    World w("t: function {\n"
            "    local i, j, l, total := 0;\n"
            "    for (i := 1; i <= 400; i++) {\n"
            "        l := [];\n"
            "        for (j := 1; j <= i % 6 + 1; j++) {\n"
            "            if ((i + j) % 2 = 0) l += [i * j];\n"
            "            else l += [substr('abcdefghij', 1, (i + j) % 9 + 1)];\n"
            "        }\n"
            "        if (i % 3 = 0) l := l - [i * 2];\n"
            "        for (j := 1; j <= length(l); j++) {\n"
            "            if (datatype(l[j]) = 1) total += l[j];\n"
            "            else total += 1000 * length(l[j]);\n"
            "        }\n"
            "    }\n"
            "    return total;\n"
            "}\n",
            300);
    ASSERT_TRUE(w.loaded) << w.compile_messages;
    // The same sum computed in C++. A string is kept as its negated length, so -k adds 1000 * k;
    // numbers are products of positive i and j, so they are never negative.
    long total = 0;
    for (int i = 1; i <= 400; ++i) {
        std::vector<long> l;  // numbers; strings as -length
        for (int j = 1; j <= i % 6 + 1; ++j)
            l.push_back((i + j) % 2 == 0 ? i * j : -((i + j) % 9 + 1));
        // Only j = 2 gives 2i, so erasing the first match mirrors l - [i * 2].
        if (i % 3 == 0) {
            auto at = std::find(l.begin(), l.end(), 2L * i);
            if (at != l.end())
                l.erase(at);
        }
        for (long v : l)
            total += v >= 0 ? v : -1000 * v;
    }
    EXPECT_EQ(w.call("t"), std::to_string(total));

    // A list counted, dropped, and after a compaction another list at its
    // very address: length() counts the new one.
    RunContext* run = &w.run;
    auto list_of = [&](int count) {
        for (int n = count; n >= 1; --n)
            push_number(run, n);
        build_list_from_stack(run, count);
        return run->stack_top[-1].bytes;
    };
    // Emptying the stack and compacting puts the next list at the start of the free heap; the same
    // steps later place another list at that very address.
    run->stack_top = run->stack_base;
    compact_heap(run, 0, nullptr, nullptr, nullptr);
    std::uint8_t* first = list_of(3);
    w.table[BI_LENGTH](&w.builtins, 1);
    EXPECT_EQ(w.show(run->stack_top[-1]), "3");
    pop_discard(run);
    compact_heap(run, 0, nullptr, nullptr, nullptr);
    // The address must be reused, so a count of 5 shows that length() counted the new list rather
    // than returning the remembered 3.
    ASSERT_EQ(list_of(5), first);
    w.table[BI_LENGTH](&w.builtins, 1);
    EXPECT_EQ(w.show(run->stack_top[-1]), "5");

    // A new list beside the one counted last, as many bytes long: the same
    // bytes give the same count, other bytes are counted ([1 2] and
    // ['abcdefg'] both take 12 bytes).
    std::uint8_t* again = list_of(5);
    ASSERT_NE(again, first);
    w.table[BI_LENGTH](&w.builtins, 1);
    EXPECT_EQ(w.show(run->stack_top[-1]), "5");
    // Two numbers take the 2-byte header plus two elements of a type byte and four value bytes
    // each: 12 bytes.
    list_of(2);
    w.table[BI_LENGTH](&w.builtins, 1);
    EXPECT_EQ(w.show(run->stack_top[-1]), "2");
    push_text(run, "abcdefg", 7);
    build_list_from_stack(run, 1);
    // The header (2), the type byte (1), the string's own length (2) and 7 characters add up to
    // 12.
    ASSERT_EQ(read_u16le(run->stack_top[-1].bytes), 12);
    w.table[BI_LENGTH](&w.builtins, 1);
    EXPECT_EQ(w.show(run->stack_top[-1]), "1");

    // Two lists counted in turn are both remembered, each only while it
    // stands: after a compaction, lists of other lengths at their very
    // addresses are counted afresh.
    auto count = [&](std::uint8_t* list) {
        // Pushes a list already in the heap by its address, so the same bytes are counted again.
        StackEntry e;
        e.type = TYPE_LIST;
        e.bytes = list;
        push_raw(run, e);
        w.table[BI_LENGTH](&w.builtins, 1);
        std::string shown = w.show(run->stack_top[-1]);
        pop_discard(run);
        return shown;
    };
    run->stack_top = run->stack_base;
    compact_heap(run, 0, nullptr, nullptr, nullptr);
    // a and b lie side by side, 17 and 22 bytes long: a 2-byte header plus 5 bytes per number.
    std::uint8_t* a = list_of(3);
    std::uint8_t* b = list_of(4);
    for (int turn = 0; turn < 2; ++turn) {
        EXPECT_EQ(count(a), "3");
        EXPECT_EQ(count(b), "4");
    }
    run->stack_top = run->stack_base;
    compact_heap(run, 0, nullptr, nullptr, nullptr);
    for (int n = 0; n < 15; ++n)
        push_nil(run);
    build_list_from_stack(run, 15);  // as many bytes as [1 2 3]
    ASSERT_EQ(run->stack_top[-1].bytes, a);
    ASSERT_EQ(list_of(6), b);
    // The addresses are the same but the contents differ, so the counts are 15 and 6 rather than
    // the remembered 3 and 4.
    EXPECT_EQ(count(a), "15");
    EXPECT_EQ(count(b), "6");
}

TEST(RandomBuiltins, unrandomised_sequence_is_fixed_from_seed_zero)
{
    // A list literal evaluates its elements last first: the calls go one by one.
    World w("r: function { local i, l := []; for (i := 1; i <= 6; i++) l := l + rand(10); return l; }\n"
            "z: function { return rand(0); }\n"
            "bad: function { return rand('x'); }\n");
    ASSERT_TRUE(w.loaded) << w.compile_messages;
    // rand(0) gives 0 rather than an error.
    EXPECT_EQ(w.call("z"), "0");
    EXPECT_EQ(w.call("r"), "[6 1 6 3 6 5]");
    EXPECT_EQ(w.call("bad"), "[E1023]");
}

TEST(RandomBuiltins, randomised_generator_is_park_miller)
{
    World w("r: function { local i, l := []; for (i := 1; i <= 5; i++) l := l + rand(100); return l; }\n"
            "go: function { randomize(); }\n");
    ASSERT_TRUE(w.loaded) << w.compile_messages;
    w.call("go");
    EXPECT_TRUE(w.builtins.randomized);
    // From a known seed: 16807 * seed mod 2^31 - 1, each result seed mod n + 1.
    w.builtins.random_seed = 42;
    EXPECT_EQ(w.call("r"), "[95 24 10 44 27]");
}

TEST(BuiltinArguments, wrong_counts_raise_1025)
{
    // Each argument count outside a built-in's range raises the count error, except defined(Me),
    // which is expected to raise its own number.
    check_cases({
        {"setscore(5)", "[E1025]"},
        {"setscore('x', 1, 2)", "[E1025]"},
        {"gettime(1, 2)", "[E1025]"},
        {"firstobj(Me, Me)", "[E1025]"},
        {"nextobj(Me, Me, Me)", "[E1025]"},
        {"debugTrace(1)", "[E1025]"},
        {"askfile('x', 1)", "[E1025]"},
        {"restart(1)", "[E1025]"},
        {"defined(Me)", "[E1012]"},
        {"defined(Me, &sdesc, 1, 2)", "[E1025]"},
    });
}

TEST(BuiltinArguments, errors_1023_and_1024_name_the_builtin)
{
    // Called directly rather than through World::call so that the thrown error can be inspected:
    // its single argument must name the built-in.
    World w("t: function { return substr('a', 0, 1); }\n"
            "u: function { return length(nil); }\n");
    ASSERT_TRUE(w.loaded) << w.compile_messages;
    for (auto [function, number, name] : {std::tuple{"t", 1024, "substr"}, std::tuple{"u", 1023, "length"}}) {
        try {
            call_function(&w.run, w[function], 0);
            ADD_FAILURE() << function << " raised nothing";
        } catch (const TadsError& e) {
            EXPECT_EQ(e.number, number);
            ASSERT_EQ(e.arg_count, 1);
            EXPECT_STREQ(e.args[0].text, name);
        }
        // A call that throws leaves its arguments on the stack; resetting the stack makes each
        // iteration start empty.
        w.run.stack_top = w.run.stack_base;
    }
}

TEST(TimeBuiltins, gettime_gives_nine_numbers_and_a_millisecond_clock)
{
    // No argument or 1 gives a nine-element list, 2 is expected to give 0 here, and 3 is out of
    // range.
    check_cases({
        {"length(gettime())", "9"},
        {"length(gettime(1))", "9"},
        {"gettime(2)", "0"},
        {"gettime(3)", "[E1024]"},
        {"(gettime()[4] >= 1) and (gettime()[4] <= 7)", "true"},
    });
}

TEST(ControlBuiltins, quit_and_restart_raise_their_signals)
{
    // quit and restart come back as errors, which call() shows by number; debugTrace() and undo()
    // return true and nil here.
    check_cases({
        {"quit()", "[E1017]"},
        {"restart()", "[E1018]"},
        {"debugTrace()", "true"},
        {"debugTrace(2, true)", "[E1024]"},
        {"undo()", "nil"},
    });
}

TEST(TheTable, every_number_has_its_builtin_and_reserved_ones_do_nothing)
{
    World w("t: function { return 1; }\n");
    // Each number below BUILTIN_COUNT holds a function whose name matches BUILTIN_NAMES, and every
    // slot past it stays empty.
    for (int n = 0; n < static_cast<int>(BUILTIN_COUNT); ++n) {
        EXPECT_NE(w.table[n], nullptr) << n;
        EXPECT_STREQ(builtin_name(n), BUILTIN_NAMES[n]);
    }
    for (std::size_t n = BUILTIN_COUNT; n < RUN_BUILTIN_SLOTS; ++n)
        EXPECT_EQ(w.table[n], nullptr) << n;
    // A reserved slot called with no arguments must leave the stack top where it was, pushing no
    // result.
    StackEntry* top = w.run.stack_top;
    w.table[BI_RESERVED_FIRST](&w.builtins, 0);
    EXPECT_EQ(w.run.stack_top, top);
}

// Every core built-in that needs no player answers any mix of argument
// types and counts with a result or a run-time error, never a crash.
TEST(TheTable, core_builtins_take_any_arguments_without_crashing)
{
    World w("victim: function(a) { return a; }\nthing: object p = 1 ;\n");
    ASSERT_TRUE(w.loaded) << w.compile_messages;
    RunContext* run = &w.run;
    auto push_kind = [&](int kind) {
        switch (kind) {
        case 0: push_number(run, 3); break;
        case 1: push_nil(run); break;
        case 2: push_text(run, "te\\xt", 5); break;
        case 3:
            push_number(run, 1);
            push_text(run, "a", 1);
            build_list_from_stack(run, 2);
            break;
        case 4: push_object(run, w["thing"]); break;
        case 5: push_property(run, w["p"]); break;
        case 6: push_function(run, w["victim"]); break;
        default: push_number(run, -7); break;
        }
    };
    // The eight argument kinds are a number, nil, text with a backslash, a two-element list, an
    // object, a property, a function and a negative number.
    const int kinds = 8;
    // Built-ins that wait for the player or end the game are left out.
    const int skipped[] = {BI_YORN, BI_QUIT, BI_INPUT, BI_ASKFILE, BI_RESTART, BI_SAVE, BI_RESTORE, BI_LOGGING};
    for (int n = 0; n <= BI_INTERSECT; ++n) {
        if (std::find(std::begin(skipped), std::end(skipped), n) != std::end(skipped))
            continue;
        // Every sequence of 0 to 3 arguments drawn from the eight kinds: 1 + 8 + 64 + 512 = 585
        // calls per built-in.
        for (int count = 0; count <= 3; ++count) {
            int combinations = 1;
            for (int i = 0; i < count; ++i)
                combinations *= kinds;
            for (int combination = 0; combination < combinations; ++combination) {
                // Reads the combination as base-8 digits, lowest first, e.g. 19 = 2 * 8 + 3 pushes
                // a list, then text.
                int code = combination;
                for (int i = 0; i < count; ++i, code /= kinds)
                    push_kind(code % kinds);
                try {
                    // Errors are expected and ignored; only a crash fails the test.
                    w.table[n](&w.builtins, count);
                } catch (const TadsError&) {
                }
                // The stack and frame are reset after every call, because a thrown error can leave
                // them anywhere.
                run->stack_top = run->stack_base;
                run->frame_base = run->stack_base;
            }
        }
    }
    SUCCEED();
}

TEST(TheTable, a_table_too_small_for_the_list_raises_505)
{
    World w("t: function { return 1; }\n");
    // Ten slots cannot hold every built-in, so registration must throw ERR_BUILTIN_TABLE_FULL.
    BuiltinFunction small[10] = {};
    try {
        builtins_register(&w.builtins, small, 10);
        ADD_FAILURE() << "no error";
    } catch (const TadsError& e) {
        EXPECT_EQ(e.number, ERR_BUILTIN_TABLE_FULL);
    }
}

TEST(TextArguments, string_to_text_decodes_escapes_and_checks_the_buffer)
{
    World w("t: function { return 1; }\n");
    // Builds a string value in memory, with a 2-byte length that counts itself, then converts it
    // into a buffer of `size` bytes.
    auto convert = [&](const std::string& text, std::size_t size) -> std::string {
        std::vector<std::uint8_t> s(2 + text.size());
        write_u16le(s.data(), static_cast<std::uint16_t>(s.size()));
        std::copy(text.begin(), text.end(), s.begin() + 2);
        char buffer[64];
        try {
            string_to_text(&w.builtins, s.data(), buffer, size);
        } catch (const TadsError& e) {
            return "[E" + std::to_string(e.number) + "]";
        }
        return buffer;
    };
    EXPECT_EQ(convert("a\\(b\\)c", 64), "abc");
    EXPECT_EQ(convert("a\\nb\\tc", 64), "a\nb\tc");
    EXPECT_EQ(convert("\\\\x\\q", 64), "\\xq");
    EXPECT_EQ(convert("end\\", 64), "end\\");
    // A 5-byte buffer holds four characters and the terminator, so five characters raise an error.
    EXPECT_EQ(convert("abcd", 5), "abcd");
    EXPECT_EQ(convert("abcde", 5), "[E1038]");
}

TEST(TextArguments, save_names_get_the_default_extension_only_without_one)
{
    World w("t: function { return 1; }\n");
    // The extension comes from builtins.save_extension; empty or null falls back to sav.
    auto complete = [&](const char* name, const char* extension) {
        char buffer[BUILTIN_PATH_SIZE];
        std::strcpy(buffer, name);
        w.builtins.save_extension = extension;
        builtin_add_save_extension(&w.builtins, buffer, sizeof buffer);
        return std::string(buffer);
    };
    EXPECT_EQ(complete("game1", ""), "game1.sav");
    EXPECT_EQ(complete("game1", nullptr), "game1.sav");
    EXPECT_EQ(complete("game1", "qsv"), "game1.qsv");
    // Only a dot after the last slash counts as an extension: "saves/game.1" keeps its name, while
    // "my.dir/game" gets one.
    EXPECT_EQ(complete("saves/game.1", ""), "saves/game.1");
    EXPECT_EQ(complete("my.dir/game", ""), "my.dir/game.sav");
}

} // namespace
