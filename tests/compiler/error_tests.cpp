// Broken sources: each gives `file:line: message`, the run reports every
// fault it can, and nothing crashes or hangs on damaged input.
#include "compiler_test_support.h"

#include <gtest/gtest.h>

namespace {

// One row of the table. name becomes the gtest parameter name, so it must be a unique identifier
// made of letters, digits and underscores.
struct ErrorCase {
    const char* name;
    const char* source;    // compiled with the required objects after it
    const char* message;   // expected fragment, with file and line
};

// Lines in the expected messages count from the first line of source, because compile_game appends
// the prelude after the source. Some rows, such as circular_superclasses and pass_in_function,
// match only part of the message.
const ErrorCase kErrors[] = {
    {"undefined_symbol", "f: function {\n  return nothere;\n}", "main.t:2: undefined symbol 'nothere'"},
    {"undefined_function", "f: function {\n  g(1);\n}", "main.t:2: undefined function 'g'"},
    {"undefined_superclass", "x: missing ;", "main.t:1: undefined superclass 'missing'"},
    {"redefinition", "x: object ;\nx: object ;", "main.t:2: 'x' is already defined (at main.t:1)"},
    {"function_redefinition", "f: function { }\nf: function { }", "main.t:2: function 'f' is already defined"},
    {"builtin_redefinition", "say: function { }", "main.t:1: 'say' is a built-in function"},
    {"wrong_argument_count", "g: function(a, b) { }\nf: function {\n  g(1);\n}",
     "main.t:3: 'g' takes 2 arguments, not 1"},
    {"too_few_for_variadic", "g: function(a, ...) { }\nf: function { g(); }",
     "main.t:2: 'g' takes at least 1 argument, not 0"},
    {"unterminated_string", "x: object\n  sdesc = \"oops\n;\n", "main.t:2: unterminated string"},
    {"unterminated_comment", "/* never closed\nx: object ;", "main.t:1: unterminated comment"},
    {"include_not_found", "#include \"nofile.t\"", "main.t:1: cannot find include file 'nofile.t'"},
    {"error_directive", "#error stop here", "main.t:1: #error stop here"},
    {"missing_semicolon", "f: function {\n  x := 1\n}", "main.t:3: expected ';' after the expression"},
    {"forward_without_definition", "g: function;", "main.t:1: function 'g' is declared but never defined"},
    {"modify_undefined", "modify nowhere weight = 1 ;", "main.t:1: 'modify' of 'nowhere'"},
    {"property_used_bare_in_a_function", "x: object n = 1 ;\nf: function { return n; }", "main.t:2: 'n' is a property"},
    {"property_defined_twice", "x: object n = 1\n n = 2 ;", "main.t:2: property 'n' is defined twice in 'x'"},
    {"object_used_as_property", "x: object ;\nf: function { return x.x; }", "main.t:2: 'x' is an object"},
    {"break_outside_loop", "f: function {\n break;\n}", "main.t:2: 'break' outside a loop or switch"},
    {"duplicate_case", "f: function(a) { switch (a) {\n case 1: case 1: ; } }", "main.t:2: duplicate case label"},
    {"undefined_goto_label", "f: function {\n goto nowhere;\n}", "main.t:2: undefined label 'nowhere'"},
    {"constant_division_by_zero", "x: object n = 1 / 0 ;", "main.t:1: division by zero in a constant"},
    {"self_synonym", "x: object doSynonym('Take') = 'Take' ;", "main.t:1: 'Take' cannot be a synonym of itself"},
    {"two_doActions", "v: object doAction = 'A'\n doAction = 'B' ;", "main.t:2: a second doAction"},
    {"circular_superclasses", "class a: b ;\nclass b: a ;", "inherits from itself"},
    {"pass_in_function", "f: function {\n pass f;\n}", "main.t:2: '"},
    {"external_call", "e: external function;\nf: function { e(); }", "main.t:2: external function 'e' is not supported"},
    {"inherited_in_function", "f: function { inherited.f; }", "main.t:1: 'inherited' is only possible in a method"},
    {"duplicate_local", "f: function { local a, a; }", "main.t:1: local variable 'a' declared twice"},
    {"bad_assignment_target", "f: function { 1 := 2; }", "main.t:1: the left side of an assignment"},
    {"unknown_directive", "#frobnicate", "main.t:1: unknown preprocessor directive '#frobnicate'"},
    {"if_without_endif", "#ifdef X\nfoo", "main.t:1: #if/#ifdef without #endif"},
    {"number_too_large", "x: object n = 99999999999 ;", "main.t:1: number 99999999999 does not fit in 32 bits"},
};

class ErrorTable : public ::testing::TestWithParam<ErrorCase> {};

TEST_P(ErrorTable, reports_file_and_line)
{
    const ErrorCase& c = GetParam();
    // An empty fragment would match any output, so such a row is skipped instead of passing
    // without checking anything.
    if (std::string(c.message).empty())
        GTEST_SKIP();
    // compile_game supplies the required objects, so only the fault under test should make the
    // build fail.
    Compiled r = compile_game(c.source);
    EXPECT_FALSE(r.ok);
    EXPECT_NE(r.messages.find(c.message), std::string::npos) << "messages:\n" << r.messages;
}

// Each instance is named after its row, so a failure shows up under BrokenSources with that row's
// name.
INSTANTIATE_TEST_SUITE_P(BrokenSources, ErrorTable, ::testing::ValuesIn(kErrors),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(Errors, doubtful_constructs_give_warnings_and_still_compile)
{
    Compiled r = compile_game("x: object l = [2 -1]\n ;\nf: function { return 'a' + \"b\"; }\n"
                              "#pragma X+\n");
    EXPECT_TRUE(r.ok) << r.messages;
    EXPECT_NE(r.messages.find("main.t:1: warning: '-' in a list is read as a subtraction"), std::string::npos)
        << r.messages;
    EXPECT_NE(r.messages.find("main.t:3: warning: a double-quoted string prints its text"), std::string::npos);
    EXPECT_NE(r.messages.find("main.t:4: warning: unknown #pragma"), std::string::npos);
    // A very long object name gives only a warning, and the build still succeeds.
    Compiled longname = compile_game("aVeryLongObjectNameThatGoesOnAndOnForEver: object ;");
    EXPECT_TRUE(longname.ok);
    EXPECT_NE(longname.messages.find("main.t:1: warning: name 'aVeryLong"), std::string::npos)
        << longname.messages;
}

TEST(Errors, several_errors_in_one_run)
{
    Compiled r = compile_game("f: function {\n  a := 1;\n  b := 2;\n  c(3);\n}\n");
    EXPECT_FALSE(r.ok);
    EXPECT_NE(r.messages.find("main.t:2:"), std::string::npos) << r.messages;
    EXPECT_NE(r.messages.find("main.t:3:"), std::string::npos) << r.messages;
    EXPECT_NE(r.messages.find("main.t:4:"), std::string::npos) << r.messages;
}

TEST(Errors, syntax_errors_recover_at_the_next_statement_and_declaration)
{
    Compiled r = compile_game("f: function {\n  x := ;\n  y := (;\n}\ng: object sdesc = ;\nh: object ;\n");
    EXPECT_FALSE(r.ok);
    EXPECT_NE(r.messages.find("main.t:2:"), std::string::npos) << r.messages;
    EXPECT_NE(r.messages.find("main.t:3:"), std::string::npos) << r.messages;
    EXPECT_NE(r.messages.find("main.t:5:"), std::string::npos) << r.messages;
}

TEST(Errors, errors_in_included_files_name_that_file)
{
    Compiled r = compile_text("#include \"lib.t\"\n", {{"lib.t", "\n\nx: object sdesc = \"a ;\n"}});
    EXPECT_FALSE(r.ok);
    EXPECT_NE(r.messages.find("lib.t:3: unterminated string"), std::string::npos) << r.messages;
}

TEST(Errors, missing_required_objects_are_errors_unless_allowed)
{
    // compile_text adds no prelude, so the required names are missing, and by default that is an
    // error.
    Compiled r = compile_text("x: object ;");
    EXPECT_FALSE(r.ok);
    EXPECT_NE(r.messages.find("required object 'Me' is not defined"), std::string::npos) << r.messages;
    EXPECT_NE(r.messages.find("required function 'init' is not defined"), std::string::npos);
    compiler::CompileOptions options;
    options.build.allow_missing_required = true;
    Compiled allowed = compile_text("x: object ;", {}, options);
    EXPECT_TRUE(allowed.ok) << allowed.messages;
    // With allow_missing_required the build succeeds, and the player slot of the required table
    // holds OBJ_NONE.
    EXPECT_EQ(allowed.image.required->at(REQ_PLAYER_ACTOR), OBJ_NONE);
}

TEST(Errors, required_slot_of_the_wrong_kind)
{
    Compiled r = compile_text("Me: function { }\ntakeVerb: object ;\nstrObj: object ;\nnumObj: object ;\n"
                              "againVerb: object ;\npardon: function { }\ninit: object ;\n");
    EXPECT_FALSE(r.ok);
    EXPECT_NE(r.messages.find("main.t:1: 'Me' must be an object"), std::string::npos) << r.messages;
    EXPECT_NE(r.messages.find("main.t:7: 'init' must be a function"), std::string::npos) << r.messages;
}

// Every prefix of a program that uses most constructs, and the same bytes
// with a few corrupted, must compile or fail cleanly.
TEST(Errors, damaged_sources_never_crash_or_hang)
{
    // One source touching macros, classes, embedded expressions, methods, loops, switch, lists,
    // variadic functions and getarg, so its prefixes and damaged copies break many different
    // constructs.
    std::string good =
        "#define N 3\nclass c: object n = N ;\nx: c sdesc = \"x <<self.n>> y\" noun = 'x'\n"
        "  m(a) = { local i; for (i := 1; i <= a; i++) { switch (i) { case 1: \"one\"; break;"
        " default: ; } } return [i, 'a' 2]; }\n"
        "  doAction = 'Take' ;\nf: function(a, ...) { if (a and argcount > 1) return getarg(2);"
        " else while (a) a--; }\n";
    // Every third prefix length, from empty up to the whole text, is compiled. Only finishing
    // without a crash or hang is checked, so the result is thrown away.
    for (std::size_t n = 0; n <= good.size(); n += 3) {
        Compiled r = compile_game(good.substr(0, n));
        (void)r;
    }
    std::string damaged = good;
    // Every 17th byte from offset 5 is overwritten in turn and the damage builds up, so later
    // compiles see many corruptions at once. i % 9 picks one of the nine characters in the string:
    // quotes, braces, angle brackets, an open parenthesis, a slash or a star.
    for (std::size_t i = 5; i < damaged.size(); i += 17) {
        damaged[i] = "\"'{}<>(/*"[i % 9];
        Compiled r = compile_game(damaged);
        (void)r;
    }
    SUCCEED();
}

TEST(Errors, hostile_input_is_refused_without_exhausting_anything)
{
    // The nesting here is far beyond any real program, and the compiler must stop with a depth
    // message.
    Compiled deep = compile_game("f: function { return " + std::string(100000, '(') + "1; }");
    EXPECT_FALSE(deep.ok);
    EXPECT_NE(deep.messages.find("nested too deeply"), std::string::npos) << deep.messages;

    // The source is a long run of a byte the lexer rejects; it must fail with a message that names
    // that byte.
    std::string binary(200000, '\x01');
    Compiled junk = compile_game(binary);
    EXPECT_FALSE(junk.ok);
    EXPECT_NE(junk.messages.find("unexpected character 0x01"), std::string::npos);

    std::string doubling;
    // Each of the 40 macros expands to two copies of the next one, so expanding M0 fully would
    // give 2^40 tokens; the preprocessor must refuse with a too-many-tokens message.
    for (int i = 0; i < 40; ++i)
        doubling += "#define M" + std::to_string(i) + " M" + std::to_string(i + 1) + " M" +
                    std::to_string(i + 1) + "\n";
    Compiled macros = compile_game(doubling + "M0");
    EXPECT_FALSE(macros.ok);
    EXPECT_NE(macros.messages.find("expands to too many tokens"), std::string::npos) << macros.messages;
}

// Sources generated to a size no hand-written game reaches: each is refused
// with a message at the line where it went too far, and nothing crashes.
struct HugeCase {
    const char* name;
    std::string (*source)();
    const char* message;
};

// Returns text repeated times times; the reserve avoids repeated reallocation for the 40000-fold
// sources below.
std::string repeat(const std::string& text, int times)
{
    std::string out;
    out.reserve(text.size() * times);
    for (int i = 0; i < times; ++i)
        out += text;
    return out;
}

// Each macro uses the one before twice.
std::string doubling_macros(const std::string& use)
{
    std::string s = "#define M0 1\n";
    for (int i = 1; i <= 15; ++i)
        s += "#define M" + std::to_string(i) + " M" + std::to_string(i - 1) + " + M" +
             std::to_string(i - 1) + "\n";
    return s + use;
}

const HugeCase kHuge[] = {
    {"flat_sum", [] { return "f: function {\n  return 1" + repeat(" + 1", 40000) + ";\n}"; },
     "main.t:2: expression too long or nested too deeply"},
    {"flat_sum_over_lines", [] { return "f: function {\n  return 1" + repeat("\n + 1", 40000) + ";\n}"; },
     "main.t:1002: expression too long or nested too deeply"},
    {"flat_and", [] { return "f: function(a) {\n  return a" + repeat(" && a", 40000) + ";\n}"; },
     "main.t:2: expression too long or nested too deeply"},
    {"member_chain", [] { return "x: object p = nil ;\nf: function {\n  return x" + repeat(".p", 40000) + ";\n}"; },
     "main.t:3: expression too long or nested too deeply"},
    {"call_chain", [] { return "f: function {\n  return f" + repeat("()", 40000) + ";\n}"; },
     "main.t:2: expression too long or nested too deeply"},
    {"assignment_chain", [] { return "f: function(a) {\n  a" + repeat(" := a", 40000) + ";\n}"; },
     "main.t:2: expression or statement nested too deeply"},
    {"conditional_chain", [] { return "f: function(a) {\n  return a" + repeat(" ? 1 : a", 40000) + ";\n}"; },
     "main.t:2: expression or statement nested too deeply"},
    {"else_if_chain", [] { return "f: function(a) {\n  if (a) ;" + repeat(" else if (a) ;", 40000) + "\n}"; },
     "main.t:2: expression or statement nested too deeply"},
    {"embedded_say", [] { return "f: function {\n  " + repeat("\"<<", 40000) + "1" + repeat(">>\"", 40000) + ";\n}"; },
     "main.t:2: "},
    {"doubling_macro", [] { return doubling_macros("f: function { return M15; }"); },
     "main.t:17: expression too long or nested too deeply"},
    {"doubling_macro_in_if", [] {
         std::string s;
         for (int i = 0; i < 40; ++i)
             s += "#define M" + std::to_string(i) + " M" + std::to_string(i + 1) + " M" +
                  std::to_string(i + 1) + "\n";
         return s + "#if M0\n#endif";
     },
     "main.t:41: macro 'M"},
    {"large_macro_many_uses", [] { return "#define A " + repeat("1 ", 90000) + "\n" + repeat("A\n", 30); },
     "main.t:24: macro 'A' expands to too many tokens"},
    {"if_unary_chain", [] { return "#if " + repeat("!", 100000) + "1\n#endif"; },
     "main.t:1: #if expression nested too deeply"},
    {"if_parentheses", [] { return "#if " + repeat("(", 100000) + "1\n#endif"; },
     "main.t:1: #if expression nested too deeply"},
};

class HugeTable : public ::testing::TestWithParam<HugeCase> {};

TEST_P(HugeTable, refused_with_file_and_line)
{
    const HugeCase& c = GetParam();
    // The generator is called here, so each huge source exists only for its own case.
    Compiled r = compile_game(c.source());
    EXPECT_FALSE(r.ok);
    // The output is cut to 2000 characters because a failing case could print huge messages.
    EXPECT_NE(r.messages.find(c.message), std::string::npos) << r.messages.substr(0, 2000);
}

// Instances are named after their rows, as in the BrokenSources table.
INSTANTIATE_TEST_SUITE_P(HugeSources, HugeTable, ::testing::ValuesIn(kHuge),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(Errors, deep_but_reasonable_programs_compile)
{
    // Sizes well under the limits tested above: 500 terms, 150 parentheses, 150 chained
    // assignments, 100 nested ifs, 100 conditionals, a 5000-element list and M8 expanding to 256
    // ones. All must compile, which checks that the limits are not set too low.
    std::string source = "f: function(a) {\n  local n := 1" + repeat(" + a", 500) + ";\n";
    source += "  n := " + repeat("(", 150) + "a" + repeat(")", 150) + ";\n";
    source += "  n := a" + repeat(" := a", 150) + ";\n";
    source += "  " + repeat("if (a) {\n", 100) + "n++;\n" + repeat("}\n", 100);
    source += "  return n" + repeat(" ? n : a", 100) + ";\n}\n";
    source += "x: object p = [" + repeat("1 ", 5000) + "] ;\n";
    source += doubling_macros("g: function { return M8; }\n");
    Compiled r = compile_game(source);
    EXPECT_TRUE(r.ok) << r.messages.substr(0, 2000);
}

} // namespace
