// Statements and expressions to bytecode: each case compiles one function
// body and compares the code between the prologue and the closing
// PUSH_NIL RETURN_VALUE.
#include "compiler_test_support.h"

#include <gtest/gtest.h>

namespace {

// obj = object 1 (properties p = 59, lst = 60), f2 = function 2, f = function 3.
const char* kDeclarations =
    "obj: object p = 0 lst = [] ;\n"
    "f2: function(x, y) { }\n";

struct CodeCase {
    const char* name;
    const char* body;      // body of f(a, b)
    const char* expected;  // bytes after CHECK_ARG_COUNT 2, ENTER n
};

std::string body_hex(const std::string& source_body, bool c_mode = false)
{
    std::string src = std::string(c_mode ? "#pragma C+\n" : "") + kDeclarations +
                      "f: function(a, b) {\n" + source_body + "\n}\n";
    Compiled c = compile_game(src);
    EXPECT_TRUE(c.ok) << c.messages;
    std::vector<std::uint8_t> code = c.function("f");
    // Seven bytes is the smallest code holding the 5-byte prologue and the 2-byte end. A shorter
    // result gives a marker string that cannot equal any expected value.
    if (code.size() < 7)
        return "<too short>";
    // CHECK_ARG_COUNT 2; ENTER n ... PUSH_NIL RETURN_VALUE
    EXPECT_EQ(hex({code[0], code[1], code[2]}), "4D 02 18");
    EXPECT_EQ(hex({code[code.size() - 2], code[code.size() - 1]}), "21 17");
    // Offset 5 skips the three checked bytes and ENTER's two-byte operand.
    return hex(std::vector<std::uint8_t>(code.begin() + 5, code.end() - 2));
}

// Numeric constants appear as four little-endian bytes, computed at compile time where possible.
// For example, return -5 gives FB FF FF FF, and 2 * 60 + 1 gives 79 00 00 00, that is 121.
const CodeCase kCases[] = {
    {"arithmetic_left_then_right", "return a + b * 2;", "14 FF FF 14 FE FF 01 02 00 00 00 07 05 17"},
    {"negative_literal_is_folded", "return -5;", "01 FB FF FF FF 17"},
    {"constant_arithmetic_is_folded", "return 2 * 60 + 1;", "01 79 00 00 00 17"},
    {"equals_compares_in_default_mode", "return a = b;", "14 FF FF 14 FE FF 0B 17"},
    {"angle_brackets_mean_not_equal", "return a <> b;", "14 FF FF 14 FE FF 0C 17"},
    {"relational_and_shift", "return a << 2 < b;", "14 FF FF 01 02 00 00 00 58 14 FE FF 0F 17"},
    {"bitwise_precedence", "return a | b & 1;", "14 FF FF 14 FE FF 01 01 00 00 00 54 55 17"},
    {"and_keeps_deciding_operand", "return a and b;", "14 FF FF 45 05 00 14 FE FF 17"},
    {"or_keeps_deciding_operand", "return a || b;", "14 FF FF 44 05 00 14 FE FF 17"},
    {"not_and_negate", "return not a + -b;", "14 FF FF 04 14 FE FF 03 05 17"},
    {"conditional_expression", "return a ? 1 : 2;",
     "14 FF FF 1B 0A 00 01 01 00 00 00 1A 07 00 01 02 00 00 00 17"},
    {"local_with_initialiser", "local x := 5; x := a;",
     "01 05 00 00 00 C0 01 00 19 14 FF FF C0 01 00 19"},
    {"postfix_and_prefix_increment", "a++; ++a; a--;", "D4 FF FF 19 F4 FF FF 19 D8 FF FF 19"},
    {"compound_assignment", "a += 3;", "01 03 00 00 00 E4 FF FF 19"},
    {"extended_assignment_kind_before_operand", "a %= 3; a <<= 1;",
     "01 03 00 00 00 FC 01 FF FF 19 01 01 00 00 00 FC 05 FF FF 19"},
    {"property_assignment", "obj.p += 1;", "01 01 00 00 00 02 01 00 E5 3B 00 19"},
    {"pointer_property_assignment", "a.(b) := 1;", "01 01 00 00 00 14 FF FF 14 FE FF C3 19"},
    {"list_element_of_local", "local l; l[2] := a;",
     "14 FF FF 14 01 00 01 02 00 00 00 C2 C0 01 00 19"},
    {"list_element_of_property", "obj.lst[2] := a;",
     "14 FF FF 3E 00 01 00 3C 00 01 02 00 00 00 C2 02 01 00 C1 3C 00 19"},
    {"function_call_pushes_last_argument_first", "f2(a, 1);",
     "01 01 00 00 00 14 FF FF 11 02 02 00 19"},
    {"builtin_call", "say(a); return length(a);", "14 FF FF 1E 01 00 00 19 14 FF FF 1E 01 03 00 17"},
    {"method_call_on_constant_object", "obj.p(a, 1);", "01 01 00 00 00 14 FF FF 3E 02 01 00 3B 00 19"},
    {"property_of_a_value", "a.p;", "14 FF FF 12 00 3B 00 19"},
    {"property_through_pointer", "a.(b)(1);", "01 01 00 00 00 14 FF FF 14 FE FF 28 01 19"},
    {"call_through_function_pointer", "a(1);", "01 01 00 00 00 14 FF FF 26 01 19"},
    {"pointers_and_constants", "return [&p f2 obj nil true];",
     "20 0D 00 0D 3B 00 0A 02 00 02 01 00 05 08 17"},
    {"list_with_values_is_built", "return [a, 1];", "01 01 00 00 00 14 FF FF 4A 02 00 17"},
    {"constant_list_is_inline", "return [1 'x'];", "20 0B 00 01 01 00 00 00 03 03 00 78 17"},
    {"index", "return a[b];", "14 FF FF 14 FE FF 40 17"},
    {"embedded_expression", "\"hi <<a>>!\";",
     "1D 05 00 68 69 20 21 14 FF FF 1E 02 00 00 1D 03 00 21 19"},
    {"string_value_statement_prints_nothing", "'abc';", "1F 05 00 61 62 63 19"},
    {"if_else", "if (a) \"y\"; else \"n\";",
     "14 FF FF 1B 09 00 1D 03 00 79 1A 06 00 1D 03 00 6E"},
    {"while_loop", "while (a) a--;", "14 FF FF 1B 09 00 D8 FF FF 19 1A F5 FF"},
    {"do_while_loop", "do a--; while (a);", "D8 FF FF 19 14 FF FF 1B 05 00 1A F5 FF"},
    {"for_loop_with_break_and_continue", "for (a := 0; a < 3; a++) { if (b) break; continue; }",
     "01 00 00 00 00 C0 FF FF 19 14 FF FF 01 03 00 00 00 0F 1B 15 00 14 FE FF 1B 05 00 1A 0C 00 "
     "1A 02 00 D4 FF FF 19 1A E3 FF"},
    {"goto_label", "goto done; a := 1; done: ;", "1A 0B 00 01 01 00 00 00 C0 FF FF 19"},
    {"delete_and_argcount", "delete a; return argcount;", "14 FF FF 5B 19 4C 17"},
    {"exit_abort_askdo_askio_exitobj", "exit; abort; askdo; askio(obj); exitobj;",
     "2A 2B 2C 2D 01 00 1E 00 51 00"},
    {"return_without_value_returns_nil", "return;", "21 17"},
    {"conditional_statement_prints_each_branch", "a ? \"y\" : \"n\";",
     "14 FF FF 1B 09 00 1D 03 00 79 1A 06 00 1D 03 00 6E 19"},
};

class CodeTable : public ::testing::TestWithParam<CodeCase> {};

TEST_P(CodeTable, compiles_to_expected_bytes)
{
    // Every table case compiles in default mode; C mode is covered by the separate test below.
    EXPECT_EQ(body_hex(GetParam().body), GetParam().expected);
}

// The lambda turns each case's name into the test's suffix.
INSTANTIATE_TEST_SUITE_P(Statements, CodeTable, ::testing::ValuesIn(kCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(CodeGeneration, c_mode_makes_equals_an_assignment)
{
    EXPECT_EQ(body_hex("a = 1; return a == 1;", true),
              "01 01 00 00 00 C0 FF FF 19 14 FF FF 01 01 00 00 00 0B 17");
}

// Every local has a slot of its own, so each starts nil (ENTER clears them).
TEST(CodeGeneration, locals_of_sibling_blocks_get_slots_of_their_own)
{
    Compiled c = compile_game("f: function { local x; { local y, z; } { local w; } }");
    ASSERT_TRUE(c.ok) << c.messages;
    // x, y, z and w give four slots, so ENTER's operand is 04 00 although no more than three
    // locals are live at once.
    EXPECT_EQ(hex(c.function("f")), "4D 00 18 04 00 21 17");
}

TEST(CodeGeneration, variadic_function_checks_minimum_count)
{
    Compiled c = compile_game("f: function(a, ...) { return getarg(2); }");
    ASSERT_TRUE(c.ok) << c.messages;
    // The count byte is 81. It differs from the 01 of a fixed one-parameter method only in its top
    // bit.
    EXPECT_EQ(hex(c.function("f")), "4D 81 18 00 00 01 02 00 00 00 1E 01 0D 00 17 21 17");
}

TEST(CodeGeneration, worked_method_example_matches_byte_for_byte)
{
    Compiled c = compile_game("obj: object check(x) = { if (x = 1) \"one\"; else \"other\"; } ;");
    ASSERT_TRUE(c.ok) << c.messages;
    // An object method is stored as a TYPE_CODE property flagged PROP_FLAG_INITIAL. Inside it, `x
    // = 1` compiles as a comparison.
    GameProperty p = c.property("obj", "check");
    EXPECT_EQ(p.type, TYPE_CODE);
    EXPECT_EQ(p.flags, PROP_FLAG_INITIAL);
    EXPECT_EQ(hex(p.value), "4D 01 18 00 00 14 FF FF 01 01 00 00 00 0B 1B 0B 00 1D 05 00 6F 6E 65 "
                            "1A 0A 00 1D 07 00 6F 74 68 65 72 21 17");
}

TEST(CodeGeneration, switch_table_follows_the_instruction)
{
    Compiled c = compile_game(
        "obj: object sw(x) = { switch (x) { case 1: \"a\"; break; case 'x': \"b\"; default: \"c\"; } } ;");
    ASSERT_TRUE(c.ok) << c.messages;
    // The hex covers the whole method, prologue and epilogue included, since property() returns
    // the full value.
    EXPECT_EQ(hex(c.property("obj", "sw").value),
              "4D 01 18 00 00 14 FF FF 4B 02 00 02 00 01 01 00 00 00 0A 00 1F 03 00 78 0B 00 0D 00 "
              "1D 03 00 61 1A 0A 00 1D 03 00 62 1D 03 00 63 21 17");
}

TEST(CodeGeneration, switch_without_default_jumps_to_end_and_takes_every_label_kind)
{
    Compiled c = compile_game("obj: object sw(x) = { switch (x) { case nil: case true: case obj: case &sw: "
                              "case self: case -1: \"a\"; } } ;");
    ASSERT_TRUE(c.ok) << c.messages;
    std::string code = hex(c.property("obj", "sw").value);
    // Only fragments are checked: the switch header, bytes for the nil/true-style labels, and -1
    // as the four-byte constant FF FF FF FF.
    EXPECT_NE(code.find("4B 02 00 06 00 21 "), std::string::npos) << code;
    EXPECT_NE(code.find("22 "), std::string::npos);
    EXPECT_NE(code.find("1C "), std::string::npos);
    EXPECT_NE(code.find("01 FF FF FF FF"), std::string::npos);
}

TEST(CodeGeneration, large_switches)
{
    // Labels sharing one body: the table fills most of the 64 KB a function may hold.
    std::string labels;
    // Labels run from -30000 in steps of 7, so the last is 32993 and none repeats.
    for (int i = 0; i < 9000; ++i)
        labels += "case " + std::to_string(i * 7 - 30000) + ":\n";
    Compiled big = compile_game("f: function(a) { switch (a) {\n" + labels + "return a; } }");
    ASSERT_TRUE(big.ok) << big.messages.substr(0, 2000);
    // The header is searched at character 24, the eighth byte, because each byte takes three
    // characters. Its two count bytes, 28 23, read little-endian as 0x2328, which is 9000.
    EXPECT_EQ(hex(big.function("f")).find("4B 02 00 28 23 "), 8u * 3) << "9000 labels in the table";

    // A repeated label far down is still found.
    Compiled dup = compile_game("f: function(a) { switch (a) {\n" + labels + "case -5:\nreturn a; } }");
    EXPECT_FALSE(dup.ok);
    EXPECT_NE(dup.messages.find("main.t:9002: duplicate case label"), std::string::npos) << dup.messages;

    // More labels than the table can count, in a function too long to keep.
    std::string many;
    // Each label gets its own return, so the function also grows past what a function may hold.
    for (int i = 0; i < 70000; ++i)
        many += "case " + std::to_string(i) + ": return " + std::to_string(i) + ";\n";
    Compiled huge = compile_game("f: function(a) { switch (a) {\n" + many + "} }");
    EXPECT_FALSE(huge.ok);
    EXPECT_NE(huge.messages.find("main.t:65537: more than 65535 case labels in a switch"), std::string::npos)
        << huge.messages;
    EXPECT_NE(huge.messages.find("at most 65535 fit"), std::string::npos) << huge.messages;
}

TEST(CodeGeneration, methods_without_parameter_list_skip_the_argument_check)
{
    Compiled c = compile_game("obj: object m = { return self.n; } n(x) = { inherited.n(x); pass n; } ;");
    ASSERT_TRUE(c.ok) << c.messages;
    // hex({uint8_t(n), 0}) writes the number as low byte then zero. It matches only while n is
    // below 256.
    std::uint16_t n = c.number("n");
    // A method with no parameter list has no argument-count check and starts directly with ENTER
    // 0.
    EXPECT_EQ(hex(c.property("obj", "m").value), "18 00 00 3C 00 " + hex({std::uint8_t(n), 0}) + " 17 21 17");
    EXPECT_EQ(hex(c.property("obj", "n").value),
              "4D 01 18 00 00 14 FF FF 47 01 " + hex({std::uint8_t(n), 0}) + " 19 29 " +
                  hex({std::uint8_t(n), 0}) + " 21 17");
}

TEST(CodeGeneration, inherited_and_delegated_forms)
{
    Compiled c = compile_game("cls: object m(a) = { } ;\n"
                              "obj: cls m(a) = { inherited cls.m(a); delegated cls.m(1); inherited.(&m)(a); } ;");
    ASSERT_TRUE(c.ok) << c.messages;
    // Property and object numbers are looked up rather than hard-coded, since they depend on
    // declaration order.
    std::string m = hex({std::uint8_t(c.number("m")), 0});
    std::string cls = hex({std::uint8_t(c.number("cls")), 0});
    EXPECT_EQ(hex(c.property("obj", "m").value),
              "4D 01 18 00 00 14 FF FF 2E 01 " + m + " " + cls + " 19 01 01 00 00 00 2E 01 " + m + " " + cls +
                  " 19 14 FF FF 43 " + m + " 27 01 19 21 17");
}

TEST(CodeGeneration, new_goes_through_one_helper_function)
{
    Compiled c = compile_game("cls: object ;\nf: function { return [new cls, new cls]; }");
    ASSERT_TRUE(c.ok) << c.messages;
    std::vector<std::uint8_t> code = c.function("f");
    // The helper's number is read from bytes 10 and 11 below, so at least 12 bytes must exist.
    ASSERT_GE(code.size(), 12u);
    // The two bytes are read little-endian.
    std::uint16_t helper = static_cast<std::uint16_t>(code[10] | (code[11] << 8));
    EXPECT_EQ(hex(std::vector<std::uint8_t>(code.begin() + 5, code.begin() + 12)),
              "02 " + hex({std::uint8_t(c.number("cls")), 0}) + " 11 01 " + hex({code[10], code[11]}));
    bool found = false;
    // The helper must exist as a function record whose body takes one argument.
    for (const GameRecord& r : c.image.records)
        if (r.number == helper && r.type == OBJREC_FUNCTION) {
            found = true;
            EXPECT_EQ(hex(r.data), "4D 01 18 00 00 14 FF FF 5A 17");
        }
    EXPECT_TRUE(found);
}

TEST(CodeGeneration, print_string_with_embedding_becomes_a_method)
{
    // An embedded <<self.n>> makes the property TYPE_CODE instead of a plain string.
    Compiled c = compile_game("obj: object n = 3 desc = \"<<self.n>> left\" ;");
    ASSERT_TRUE(c.ok) << c.messages;
    GameProperty p = c.property("obj", "desc");
    EXPECT_EQ(p.type, TYPE_CODE);
    std::string n = hex({std::uint8_t(c.number("n")), 0});
    EXPECT_EQ(hex(p.value), "18 00 00 21 3C 00 " + n + " 1E 02 00 00 1D 07 00 20 6C 65 66 74 19 21 17");
}

TEST(CodeGeneration, escapes_stay_verbatim_and_backslash_angle_does_not_embed)
{
    // The source text is a\"b\\\<<c\n. The escaped "<" blocks embedding, so the value stays
    // TYPE_PRINT_STRING.
    Compiled c = compile_game("obj: object desc = \"a\\\"b\\\\\\<<c\\n\" ;");
    ASSERT_TRUE(c.ok) << c.messages;
    GameProperty p = c.property("obj", "desc");
    EXPECT_EQ(p.type, TYPE_PRINT_STRING);
    // The two leading bytes before the text are skipped. The escapes must stay as written,
    // backslashes included.
    EXPECT_EQ(std::string(p.value.begin() + 2, p.value.end()), "a\\\"b\\\\\\<<c\\n");
}

} // namespace
