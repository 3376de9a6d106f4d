// Instructions and assignment forms, each shown by a compiled snippet whose
// printed output is the oracle.
#include <gtest/gtest.h>

#include "vm_harness.h"

namespace {

// One case of the parameterized suite: a test name, the statements that become the body of
// function test, and the exact text the run must print.
struct Snippet {
    // Becomes the gtest case name through the lambda in each INSTANTIATE call, so it must be
    // unique within its table and use only letters, digits and underscores.
    const char* name;
    const char* body;  // the body of function test
    // Compared whole with run_program's result, so separators matter: values said back to back run
    // together ("truenil"), and snippets print " " where values must be told apart. Strings print
    // quoted and lists bracketed. A failing run shows what printed before it, then a bracketed
    // code, as in "0[E1003]".
    const char* printed;
};

// Empty fixture; each INSTANTIATE_TEST_SUITE_P below attaches one Snippet table to the same test
// body under its own prefix.
class CompiledSnippet : public ::testing::TestWithParam<Snippet> {};

TEST_P(CompiledSnippet, prints_expected_text)
{
    const Snippet& s = GetParam();
    // Wraps the body in a function named test, so "say(2 + 3);" becomes "test: function {\nsay(2 +
    // 3);\n}\n". The body is pasted in unescaped, so it may close test and start another function,
    // as add_assign_of_a_number_to_a_list_argument does with test2.
    std::string source = std::string("test: function {\n") + s.body + "\n}\n";
    // The full source goes into the failure message, so a mismatch shows exactly what was
    // compiled.
    EXPECT_EQ(run_program(source), s.printed) << source;
}

// Numbers are 32-bit and wrap: 65536 * 65536 is 2^32, which wraps to 0, so adding 7 prints 7.
// Division truncates toward zero, and the remainder takes the dividend's sign. The most negative
// value divided by -1 wraps back to itself with remainder 0. Shift counts are taken modulo 32, so
// 1 << 33 shifts by 1 and gives 2.
const Snippet kArithmetic[] = {
    {"add_numbers", "say(2 + 3);", "5"},
    {"add_wraps", "say(2147483647 + 1);", "-2147483648"},
    {"subtract", "say(2 - 5);", "-3"},
    {"negate", "local x; x := 4; say(-x);", "-4"},
    {"multiply_wraps", "say(65536 * 65536 + 7);", "7"},
    {"divide_truncates_toward_zero", "say(7 / -2); \" \"; say(-7 / 2);", "-3 -3"},
    {"modulo_takes_sign_of_dividend", "say(-7 % 2); \" \"; say(7 % -2);", "-1 1"},
    {"most_negative_divided_by_minus_one", "local x; x := -2147483647 - 1; say(x / -1); \" \"; say(x % -1);",
     "-2147483648 0"},
    {"bitwise", "say(12 & 10); \" \"; say(12 | 10); \" \"; say(12 ^ 10); \" \"; say(~0);", "8 14 6 -1"},
    {"shift_right_copies_sign", "say(-8 >> 1);", "-4"},
    {"shift_count_modulo_32", "say(1 << 33);", "2"},
    {"not_of_numbers_and_nil", "say(not 5); \" \"; say(not 0); \" \"; say(not nil);", "nil true true"},
    {"xor_of_logicals", "say(true ^ nil); \" \"; say(true ^ true);", "true nil"},
    {"string_concatenation", "say('ab' + 'cd');", "'abcd'"},
    {"list_append_and_concat", "say([1 2] + 3); say([1] + [2 3]);", "[1 2 3][1 2 3]"},
    {"list_minus", "say([1 1 2] - [1]); say([1 1 2] - 1); say([1 2] - 3);", "[2][1 2][1 2]"},
};
// Each generated case is named after its Snippet, so a failure reads like
// Arithmetic/CompiledSnippet.prints_expected_text/add_wraps.
INSTANTIATE_TEST_SUITE_P(Arithmetic, CompiledSnippet, ::testing::ValuesIn(kArithmetic),
                         [](const auto& info) { return info.param.name; });

// nil is a value of its own, not equal to 0, and a false test prints as nil. Lists compare element
// by element and in order. Strings order by character, with a prefix before its extensions. The
// short-circuit case proves the right side is never evaluated, since 1/0 would end the output with
// an error code.
const Snippet kComparisons[] = {
    {"equal_numbers", "say(3 = 3); say(3 <> 3);", "truenil"},
    {"nil_is_not_zero", "say(nil = 0);", "nil"},
    {"lists_compare_by_content", "say([1 'a'] = [1 'a']); say([1 'a'] = ['a' 1]);", "truenil"},
    {"ordering_numbers", "say(1 < 2); say(2 <= 2); say(3 > 4); say(4 >= 5);", "truetruenilnil"},
    {"ordering_strings", "say('abc' < 'abd'); say('ab' < 'abc'); say('b' > 'abc');", "truetruetrue"},
    {"and_or_short_circuit", "say(nil and 1/0); say(true or 1/0);", "niltrue"},
    {"and_or_values", "say(true and nil); say(nil or true); say(true and true);", "niltruetrue"},
};
INSTANTIATE_TEST_SUITE_P(Comparisons, CompiledSnippet, ::testing::ValuesIn(kComparisons),
                         [](const auto& info) { return info.param.name; });

// Covers loops, and switch on numbers, strings, nil and lists, with fall-through when break is
// left out. Double-quoted text prints unquoted. List indexes start at 1, so l[2] of [10 20 30] is
// 20, and a nested list element comes back whole.
const Snippet kControl[] = {
    {"if_else", "if (1 > 2) say('a'); else say('b');", "'b'"},
    {"while_loop", "local i; i := 0; while (i < 3) { say(i); i := i + 1; }", "012"},
    {"for_loop_with_increment", "local i; for (i := 1; i <= 3; i++) say(i);", "123"},
    {"do_while", "local i; i := 5; do { say(i); i--; } while (i > 3);", "54"},
    {"break_and_continue", "local i; for (i := 0; i < 10; i++) { if (i = 1) continue; if (i = 4) break; say(i); }",
     "023"},
    {"switch_number", "switch (2) { case 1: say('one'); break; case 2: say('two'); break; default: say('d'); }",
     "'two'"},
    {"switch_string", "switch ('b') { case 'a': say(1); break; case 'b': say(2); break; }", "2"},
    {"switch_default", "switch (9) { case 1: say(1); break; default: say('d'); }", "'d'"},
    {"switch_falls_through", "switch (1) { case 1: say(1); case 2: say(2); break; case 3: say(3); }", "12"},
    {"switch_nil_and_list", "switch ([1]) { case nil: say('n'); break; case [1]: say('l'); break; }", "'l'"},
    {"say_inline_text", "\"Hello, world.\";", "Hello, world."},
    {"list_index", "local l; l := [10 20 30]; say(l[2]);", "20"},
    {"nested_list_element_is_copied", "local l; l := [[1 2] 'x']; say(l[1]); say(l[2]);", "[1 2]'x'"},
    {"build_list_from_values", "local a; a := 5; say([a a + 1 'z']);", "[5 6 'z']"},
};
INSTANTIATE_TEST_SUITE_P(Control, CompiledSnippet, ::testing::ValuesIn(kControl),
                         [](const auto& info) { return info.param.name; });

// The loop takes short cuts for numbers: a constant right operand is used at
// once, and a comparison hands its result straight to the conditional jump
// after it. Each is shown with numbers and with what must take the long way.
const Snippet kShortCuts[] = {
    {"constant_operand_wraps", "local x; x := 2147483647; say(x + 1); \" \"; say(x * 2); \" \"; x := -2147483647 - 1; say(x - 1);",
     "-2147483648 -2 2147483647"},
    {"constant_divisor", "local x; x := -7; say(x / 2); \" \"; say(x % 2); \" \"; x := -2147483647 - 1; say(x / -1);",
     "-3 -1 -2147483648"},
    {"constant_divisor_zero_is_an_error", "local x; x := 5; say(x % 0);", "[E1044]"},
    {"constant_comparisons_as_values",
     "local x; x := 2; say(x < 3); say(x <= 1); say(x = 2); say(x >= 5); say(x <> 2); say(x > -1);",
     "trueniltruenilniltrue"},
    {"variable_operands", "local a, b; a := -7; b := 2; say(a / b); say(a % b); say(a * b); say(a < b); b := 0; say(a / b);",
     "-3-1-14true[E1044]"},
    {"constant_operand_of_a_list", "local l; l := [1 2]; say(l + 3); say(l - 1);", "[1 2 3][2]"},
    {"constant_operand_of_nil_is_an_error", "local x; say(x * 2);", "[E1003]"},
    {"condition_on_strings_and_lists",
     "local a, b; a := 'abc'; b := 'abd'; if (a < b) say(1); if (b <= a) say(2); else say(3); "
     "a := [1]; b := [1]; if (a = b) say(4); if (a <> b) say(5);",
     "134"},
    {"condition_on_mixed_types_is_an_error", "local x; x := 1; if (x < nil) say(1);", "[E1006]"},
    // A loop's test where its jump back lands: every comparison, against a
    // variable and a constant, up to the edge.
    {"loop_tests_against_a_variable",
     "local i, n; n := 3; for (i := 1; i <= n; i++) say(i); for (i := 1; i < n; i++) say(i); "
     "for (i := 3; i > n - 2; i--) say(i); for (i := 3; i >= n - 1; i--) say(i); "
     "i := 0; while (i <> n) i++; say(i); n := 0; i := 0; while (i = n) i++; say(i);",
     "12312323231"},
    {"loop_tests_against_a_constant",
     "local i; for (i := -2; i <= 0; i++) say(i); for (i := 2147483645; i < 2147483647; i++) say(i); "
     "i := 5; while (i > 3) i--; say(i); while (i >= 2) i--; say(i); while (i <> 4) i++; say(i); "
     "while (i = 4) i++; say(i);",
     "-2-10214748364521474836463145"},
    {"loop_test_on_a_bound_turned_nil_is_an_error",
     "local i, n; n := 5; for (i := 1; i <= n; i++) { say(i); if (i = 2) n := nil; }", "12[E1006]"},
    {"loop_test_on_strings", "local s, t; s := 'a'; t := 'aaa'; while (s < t) s += 'a'; say(s);", "'aaa'"},
    {"loop_test_on_a_variable_turned_string_is_an_error",
     "local i; i := 0; while (i < 3) { say(i); i := 'x'; }", "0[E1003]"},
    // A test against nil looks at the type alone, as a value and as a condition.
    {"nil_tests_of_each_type",
     "local v, i; v := [nil 0 '' [] true test];\n"
     "for (i := 1; i <= 6; i++) { say(v[i] = nil); say(v[i] <> nil); if (v[i] = nil) \"y\"; "
     "if (v[i] <> nil) \"n\"; \" \"; }",
     "truenily niltruen niltruen niltruen niltruen niltruen "},
    {"nil_test_ending_a_loop", "local l; l := 3; while (l <> nil) { say(l); if (l = 1) l := nil; else l--; } say(l);",
     "321nil"},
    // `x += value` to a variable: numbers here, everything else as before.
    {"add_assign_of_each_type",
     "local x; x := 2147483647; x += 1; say(x); say(x += -2147483647 - 1); "
     "x := [1]; x += 2; x += [3 4]; say(x); x := 'a'; say(x += 'b'); say(x);",
     "-21474836480[1 2 3 4]'ab''ab'"},
    {"add_assign_to_nil_is_an_error", "local x; x += 1;", "[E1008]"},
    {"add_assign_of_a_number_to_a_list_argument", "say(test2([1], 2));\n}\ntest2: function(l, n) {\n l += n; return l;",
     "[1 2]"},
};
// Expectations run values together. In loop_tests_against_a_variable with n = 3, "12312323231" is
// 123 from i <= n, 12 from i < n, 32 from i > 1 and 32 from i >= 2. The while over i <> n stops at
// 3, and while i = 0 stops at 1.
INSTANTIATE_TEST_SUITE_P(ShortCuts, CompiledSnippet, ::testing::ValuesIn(kShortCuts),
                         [](const auto& info) { return info.param.name; });

// An assignment form has a value: := and the compound forms give the stored value, postfix ++/--
// give the old one, and prefix the new. For example, x := 6; x *= 7 gives 42, then x /= 5
// truncates to 8, printed together as "428". Element assignment makes a new list, so b, which
// shared a's old list, keeps [1 2 3].
const Snippet kAssignments[] = {
    {"plain_value_is_assigned_value", "local x; say(x := 4); say(x);", "44"},
    {"add_assign_new_value", "local x; x := 1; say(x += 2); say(x);", "33"},
    {"subtract_assign", "local x; x := 10; x -= 4; say(x);", "6"},
    {"multiply_divide_assign", "local x; x := 6; x *= 7; say(x); x /= 5; say(x);", "428"},
    {"postincrement_gives_old_value", "local x; x := 5; say(x++); say(x);", "56"},
    {"preincrement_gives_new_value", "local x; x := 5; say(++x); say(x);", "66"},
    {"postdecrement", "local x; x := 5; say(x--); say(x);", "54"},
    {"predecrement_gives_new_value", "local x; x := 5; say(--x); say(x);", "44"},
    {"step_of_a_non_number_is_an_error", "local x; x := 'a'; x++;", "[E1003]"},
    {"list_minus_assign", "local l; l := [1 2 3]; l -= 2; say(l);", "[1 3]"},
    {"string_plus_assign", "local s; s := 'a'; s += 'b'; say(s);", "'ab'"},
    {"list_element_assignment_builds_new_list", "local a, b; a := [1 2 3]; b := a; a[2] := 9; say(a); say(b);",
     "[1 9 3][1 2 3]"},
    {"list_element_add_assign", "local a; a := [1 2 3]; a[3] += 10; say(a);", "[1 2 13]"},
    {"list_element_increment", "local a; a := [1 2]; a[1]++; say(a);", "[2 2]"},
};
INSTANTIATE_TEST_SUITE_P(Assignments, CompiledSnippet, ::testing::ValuesIn(kAssignments),
                         [](const auto& info) { return info.param.name; });

} // namespace
