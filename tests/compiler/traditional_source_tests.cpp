// The looser style real games are written in: each form compiled from a small
// source, loaded into a real run-time and run, with what it prints as the
// oracle.
#include "builtin_world.h"

#include <gtest/gtest.h>

#include "compiler_test_support.h"

namespace {

struct RunCase {
    const char* name;
    const char* source;    // defines a function `t`
    const char* printed;   // what calling t prints
};

class Runs : public ::testing::TestWithParam<RunCase> {};

TEST_P(Runs, prints_what_the_author_meant)
{
    // World compiles the source and loads it. The compile messages are attached to each failure so
    // that a wrong output can be traced to a warning.
    World w(GetParam().source);
    ASSERT_TRUE(w.loaded) << w.compile_messages;
    EXPECT_EQ(w.run_only("t"), GetParam().printed) << w.compile_messages;
    // Warnings are allowed here, but no message may contain the word "error".
    EXPECT_EQ(w.compile_messages.find("error"), std::string::npos) << w.compile_messages;
}

// Outputs of several say calls run together because say adds no separator. In
// constants_stay_stored_values, the five stored type codes form "132137", and only the expression
// property's code follows the printed space.
const RunCase kForms[] = {
    // A method with parameters whose value is not a block.
    {"method_printing_a_string",
     "box: object verDoPush(actor) = \"You can't push that. \" ;\n"
     "t: function { box.verDoPush(nil); }",
     "You can't push that. "},
    {"method_returning_an_expression",
     "box: object double(x) = (x * 2) talkdesc(a) = say('said ' + a) ;\n"
     "t: function { say(box.double(21)); \" \"; box.talkdesc('hi'); }",
     "42 said hi"},
    {"method_printing_a_choice",
     "box: object state(open) = (open ? \"open\" : \"shut\") ;\n"
     "t: function { box.state(true); \"/\"; box.state(nil); }",
     "open/shut"},
    {"method_with_a_trailing_comma_in_its_parameters",
     "box: object add(a, b, ) = { say(a + b); } ;\n"
     "t: function { box.add(2, 3); }",
     "5"},
    // A property whose value is an expression is evaluated every time.
    {"expression_property_follows_the_object",
     "lamp: object weight = 3 heavy = (self.weight > 2) ;\n"
     "t: function { if (lamp.heavy) \"H\"; lamp.weight := 1; if (!lamp.heavy) \"L\"; }",
     "HL"},
    {"expression_property_calls_a_builtin_and_builds_lists",
     "lamp: object weight = 3 label = upper('lamp') reachable = ([] + self)\n"
     "  classes = [self.weight 7] ;\n"
     "t: function { say(lamp.label); say(length(lamp.reachable)); say(lamp.classes[1] + lamp.classes[2]); }",
     "LAMP110"},
    {"expression_property_prints_a_choice",
     "door: object isopen = nil ldesc = (self.isopen ? \"open\" : \"closed\") ;\n"
     "t: function { door.ldesc; \" \"; door.isopen := true; door.ldesc; }",
     "closed open"},
    {"constants_stay_stored_values",
     "lamp: object n = 2 * 3 s = 'x' o = lamp p = &n l = [1 lamp] c = (self.n) ;\n"
     "t: function { say(proptype(lamp, &n)); say(proptype(lamp, &s)); say(proptype(lamp, &o));\n"
     "  say(proptype(lamp, &p)); say(proptype(lamp, &l)); \" \"; say(proptype(lamp, &c)); }",
     "132137 6"},
    // `self.` left out inside methods.
    {"bare_property_as_value_call_and_target",
     "ball: object weight = 1 rules = [] location = nil vdesc = \"round\"\n"
     "  twice(n) = (n * 2)\n"
     "  sdesc = \"a <<vdesc>> ball\"\n"
     "  grow = { weight := weight + 1; rules += weight; weight++; if (location = nil) \"nowhere \";\n"
     "           say(twice(weight)); say(length(rules)); }\n"
     ";\n"
     "t: function { ball.grow; \" \"; ball.sdesc; }",
     "nowhere 61 a round ball"},
    {"local_and_parameter_hide_a_property",
     "weight: function { return 99; }\n"
     "box: object size = 7 show(size) = { local weight := 2; say(size + weight); } ;\n"
     "t: function { box.show(1); }",
     "3"},
    // A built-in named bare is called; a function named bare is a pointer.
    {"bare_builtin_is_a_call_bare_function_a_pointer",
     "glok: function(who, n) { if (who = Me) \"me\"; say(n); }\n"
     "counter: function { \"tick\"; }\n"
     "t: function { local p; glok(parserGetMe, 2); p := counter; p(); }",
     "me2tick"},
    // Double-quoted strings inside << >>.
    {"string_inside_an_embedding",
     "lamp: object heavy = true ;\n"
     "t: function { \"a <<lamp.heavy ? \"heavy\" : \"light\">> lamp\"; }",
     "a heavy lamp"},
    {"embedding_inside_an_embedded_string",
     "t: function { local n := 3; \"[<<n > 1 ? \"many (<<n>>)\" : \"one\">>]\"; }",
     "[many (3)]"},
    // The comma operator.
    {"comma_in_a_while_condition",
     "t: function { local i := 0; while (i := i + 1, i < 4) say(i); }",
     "123"},
    {"comma_in_for_parts",
     "t: function { local i, j; for (i := 0, j := 10; j := j - 1, i < 3; i++, j--) { say(i); say(j); } }",
     "091725"},
    {"comma_in_parentheses_keeps_what_was_pushed_before",
     "f: function(a, b) { say(a); say(b); }\n"
     "t: function { local x; x := (1, 2, 3); say(x); say(10 + (4, 5)); f(6, (7, 8)); say(length([1, 2])); }",
     "315682"},
    // Assignment as a branch of ?:.
    {"assignment_in_either_branch_of_a_choice",
     "t: function { local x := 3, y; (x = 3) ? y := 2 : y := 1; say(y); x := 4;\n"
     "  (x = 3) ? y := 2 : y := 1; say(y); }",
     "21"},
    // `replace` before a property of a modified object.
    {"replace_inside_modify",
     "box: object ldesc = \"old\" n = 1 ;\n"
     "modify box replace ldesc = \"new\" ;\n"
     "t: function { box.ldesc; say(box.n); }",
     "new1"},
    // Predefined constants.
    {"predefined_constants",
     "t: function { say(systemInfo(__SYSINFO_VERSION)); \" \"; say(__TADS_VERSION_MAJOR);\n"
     "  say(__TADS_VERSION_MINOR); }",
     "2.5.16 25"},
    // A local declared without a value starts nil, even where a sibling
    // block's local held a value.
    {"fresh_local_is_nil_after_a_sibling_block",
     "f: function(a, b) { if (a) { local x := 5; } if (b) { local y; if (y = nil) \"nil\"; else say(y); } }\n"
     "t: function { f(true, true); }",
     "nil"},
    {"fresh_locals_in_nested_and_later_blocks",
     "t: function { local n := 0; { local a := 'a', b := 'b'; } while (n < 1) { local c; n++; if (c = nil) \"c\"; }\n"
     "  { local d, e; if (d = nil and e = nil) \"de\"; } }",
     "cde"},
};

// Each instance is named after its row, so a failure names the form that broke.
INSTANTIATE_TEST_SUITE_P(TraditionalForms, Runs, ::testing::ValuesIn(kForms),
                         [](const auto& info) { return std::string(info.param.name); });

// The operator mode an included file sets ends with it, in both directions.
struct ModeCase {
    // Each row sets a mode in the main file (or none), and the library ends by setting the
    // opposite mode. In C mode `i = 1` assigns and prints 1. Otherwise it is a comparison, i keeps
    // its initial 5, and 5 is printed.
    const char* name;
    const char* main_mode;  // pragma line of the includer, or ""
    const char* lib_end;    // the pragma the included file ends with
    const char* body;       // of t, after the #include
    const char* printed;
};

class IncludedMode : public ::testing::TestWithParam<ModeCase> {};

TEST_P(IncludedMode, returns_to_the_includer_mode)
{
    const ModeCase& c = GetParam();
    std::string main = std::string(c.main_mode) + "\n#include \"lib.t\"\nt: function { local i := 5; " + c.body + " }\n";
    // The third argument supplies lib.t's text, so the #include resolves to it.
    World w(main, 65535, {{"lib.t", std::string("libf: function { }\n") + c.lib_end + "\n"}});
    ASSERT_TRUE(w.loaded) << w.compile_messages;
    EXPECT_EQ(w.run_only("t"), c.printed);
    // Whichever direction the mode changed, the compiler must warn that an included file ended in
    // a different operator mode.
    EXPECT_NE(w.compile_messages.find("warning: operator mode at the end of an included file"),
              std::string::npos)
        << w.compile_messages;
}

const ModeCase kModes[] = {
    {"library_leaving_c_minus_on", "#pragma C+", "#pragma C-", "i = 1; say(i);", "1"},
    {"library_leaving_c_plus_on", "", "#pragma C+", "i = 1; say(i);", "5"},
};

INSTANTIATE_TEST_SUITE_P(Pragma, IncludedMode, ::testing::ValuesIn(kModes),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(TraditionalForms, empty_vocabulary_word_is_a_warning_and_adds_nothing)
{
    Compiled c = compile_game("ball: object noun = '' 'ball' adjective = '' ;");
    ASSERT_TRUE(c.ok) << c.messages;
    // The warning names the file and line. Only the non-empty 'ball' may reach the vocabulary, as
    // checked below.
    EXPECT_NE(c.messages.find("main.t:1: warning: empty vocabulary word"), std::string::npos) << c.messages;
    std::size_t words = 0;
    for (const GameWord& w : c.image.vocabulary)
        if (w.object == c.number("ball")) {
            ++words;
            EXPECT_EQ(w.word1, "ball");
        }
    EXPECT_EQ(words, 1u);
}

TEST(TraditionalForms, every_systeminfo_code_is_predefined)
{
    // The 34 codes, listed in the order whose numbers the loop below expects.
    const char* names[] = {
        "SYSINFO", "VERSION", "OS_NAME", "JPEG", "PNG", "WAV", "MIDI", "WAV_MIDI_OVL", "WAV_OVL",
        "PREF_IMAGES", "PREF_SOUNDS", "PREF_MUSIC", "PREF_LINKS", "MPEG", "MPEG1", "MPEG2", "MPEG3",
        "HTML", "HTML_MODE", "LINKS_HTTP", "LINKS_FTP", "LINKS_NEWS", "LINKS_MAILTO", "LINKS_TELNET",
        "PNG_TRANS", "PNG_ALPHA", "OGG", "MNG", "MNG_TRANS", "MNG_ALPHA", "TEXT_HILITE", "TEXT_COLORS",
        "BANNERS", "INTERP_CLASS"};
    std::string list;
    for (const char* n : names)
        list += std::string(" __SYSINFO_") + n;
    Compiled c = compile_game("codes: object l = [" + list + "] ;");
    ASSERT_TRUE(c.ok) << c.messages;
    GameProperty p = c.property("codes", "l");
    ASSERT_EQ(p.type, TYPE_LIST);
    // Each element: the number type byte and four bytes.
    ASSERT_EQ(p.value.size(), 2 + 34 * 5u);
    for (int i = 0; i < 34; ++i)
        EXPECT_EQ(p.value[2 + i * 5 + 1], i + 1) << names[i];
}

// Where the looser reading cannot apply, the messages stay clear.
TEST(TraditionalForms, bare_property_in_a_function_is_still_an_error)
{
    // Reading a bare property name as self.property only works inside methods. As a value, as an
    // assignment target or as a call, it must still fail with the same clear message.
    for (const char* body : {"return n;", "n := 2;", "n(1);"}) {
        Compiled c = compile_game(std::string("x: object n = 1 ;\nf: function {\n ") + body + "\n}");
        EXPECT_FALSE(c.ok) << body;
        EXPECT_NE(c.messages.find("main.t:3: 'n' is a property and a function has no self"), std::string::npos)
            << c.messages;
    }
}

} // namespace
