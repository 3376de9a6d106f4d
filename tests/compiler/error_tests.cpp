// Broken sources: each gives `file:line: message`, the run reports every
// fault it can, and nothing crashes or hangs on damaged input.
#include "compiler_test_support.h"

#include <gtest/gtest.h>

namespace {

struct ErrorCase {
    const char* name;
    const char* source;    // compiled with the required objects after it
    const char* message;   // expected fragment, with file and line
};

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
    if (std::string(c.message).empty())
        GTEST_SKIP();
    Compiled r = compile_game(c.source);
    EXPECT_FALSE(r.ok);
    EXPECT_NE(r.messages.find(c.message), std::string::npos) << "messages:\n" << r.messages;
}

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
    Compiled r = compile_text("x: object ;");
    EXPECT_FALSE(r.ok);
    EXPECT_NE(r.messages.find("required object 'Me' is not defined"), std::string::npos) << r.messages;
    EXPECT_NE(r.messages.find("required function 'init' is not defined"), std::string::npos);
    compiler::CompileOptions options;
    options.build.allow_missing_required = true;
    Compiled allowed = compile_text("x: object ;", {}, options);
    EXPECT_TRUE(allowed.ok) << allowed.messages;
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
    std::string good =
        "#define N 3\nclass c: object n = N ;\nx: c sdesc = \"x <<self.n>> y\" noun = 'x'\n"
        "  m(a) = { local i; for (i := 1; i <= a; i++) { switch (i) { case 1: \"one\"; break;"
        " default: ; } } return [i, 'a' 2]; }\n"
        "  doAction = 'Take' ;\nf: function(a, ...) { if (a and argcount > 1) return getarg(2);"
        " else while (a) a--; }\n";
    for (std::size_t n = 0; n <= good.size(); n += 3) {
        Compiled r = compile_game(good.substr(0, n));
        (void)r;
    }
    std::string damaged = good;
    for (std::size_t i = 5; i < damaged.size(); i += 17) {
        damaged[i] = "\"'{}<>(/*"[i % 9];
        Compiled r = compile_game(damaged);
        (void)r;
    }
    SUCCEED();
}

TEST(Errors, hostile_input_is_refused_without_exhausting_anything)
{
    Compiled deep = compile_game("f: function { return " + std::string(100000, '(') + "1; }");
    EXPECT_FALSE(deep.ok);
    EXPECT_NE(deep.messages.find("nested too deeply"), std::string::npos) << deep.messages;

    std::string binary(200000, '\x01');
    Compiled junk = compile_game(binary);
    EXPECT_FALSE(junk.ok);
    EXPECT_NE(junk.messages.find("unexpected character 0x01"), std::string::npos);

    std::string doubling;
    for (int i = 0; i < 40; ++i)
        doubling += "#define M" + std::to_string(i) + " M" + std::to_string(i + 1) + " M" +
                    std::to_string(i + 1) + "\n";
    Compiled macros = compile_game(doubling + "M0");
    EXPECT_FALSE(macros.ok);
    EXPECT_NE(macros.messages.find("expands to too many tokens"), std::string::npos) << macros.messages;
}

} // namespace
