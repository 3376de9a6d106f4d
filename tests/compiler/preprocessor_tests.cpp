// The preprocessor: includes, macros, conditional compilation, operator mode
// and source character sets.
#include "compiler_test_support.h"

#include "lexer.h"
#include "preprocessor.h"

#include <gtest/gtest.h>

namespace {

// The token texts of a preprocessed source, numbers as digits, joined by blanks.
std::string tokens_of(const std::string& main, const std::map<std::string, std::string>& files = {},
                      compiler::PreprocessOptions options = {}, std::string* messages = nullptr)
{
    compiler::MemoryFiles memory;
    memory.add("main.t", main);
    for (const auto& [p, t] : files)
        memory.add(p, t);
    compiler::Diagnostics diag;
    // Options, memory files and diagnostics are passed straight to the preprocessor, and the
    // messages are copied out only when the caller asks for them.
    std::vector<compiler::Token> tokens = compiler::preprocess("main.t", options, memory, diag);
    if (messages)
        *messages = diag.format_all();
    std::string out;
    for (const compiler::Token& t : tokens) {
        // Output stops at the End token, so nothing after it is printed.
        if (t.kind == compiler::Tok::End)
            break;
        if (!out.empty())
            out += ' ';
        // Numbers print as their value and strings inside their own quotes; other tokens print
        // their text, or token_name when they have no text.
        if (t.kind == compiler::Tok::Number)
            out += std::to_string(t.number);
        else if (t.kind == compiler::Tok::SString)
            out += "'" + t.text + "'";
        else if (t.kind == compiler::Tok::DString)
            out += "\"" + t.text + "\"";
        else if (!t.text.empty())
            out += t.text;
        else
            out += compiler::token_name(t.kind);
    }
    return out;
}

TEST(Preprocessor, macros_are_replaced_and_rescanned)
{
    // A uses B before B is defined, and rescanning at the point of use still gives 2. After
    // #undef, B stays a plain identifier, and the trailing comment is not part of A's body.
    EXPECT_EQ(tokens_of("#define A B + 1 // comment\n#define B 2\nx = A;\n#undef B\nB"),
              "x '=' 2 '+' 1 ';' B");
}

TEST(Preprocessor, self_referring_macro_stops)
{
    // X is not replaced again inside its own expansion, so the expansion stops after one step.
    EXPECT_EQ(tokens_of("#define X X + 1\nX"), "X '+' 1");
}

TEST(Preprocessor, conditionals_nest_and_choose_one_branch)
{
    std::string src = "#define ONE\n"
                      "#ifdef ONE\n a\n #ifndef TWO\n b\n #else\n c\n #endif\n"
                      "#else\n d\n#endif\n"
                      "#if defined(ONE) && 2 * 3 == 6\n e\n#elif 1\n f\n#else\n g\n#endif\n"
                      "#if 0\n 'unterminated in skipped text\n#endif\n";
    // ONE is defined and TWO is not, which gives a and b. The #if condition holds, which gives e.
    // Text under #if 0 is skipped without reading its unterminated string.
    EXPECT_EQ(tokens_of(src), "a b e");
}

TEST(Preprocessor, command_line_definitions_and_version_names)
{
    compiler::PreprocessOptions options;
    options.defines.push_back({"LEVEL", "3"});
    // A command-line define acts like #define, and the predefined version macro expands to 2.
    EXPECT_EQ(tokens_of("LEVEL __TADS_VERSION_MAJOR", {}, options), "3 2");
}

TEST(Preprocessor, include_search_order_once_and_case_fallback)
{
    std::map<std::string, std::string> files = {
        {"lib/adv.t", "adv"},
        {"sub/Local.T", "local"},
        {"sub/inner.t", "#include \"Local.t\"\ninner"},
    };
    compiler::PreprocessOptions options;
    options.include_dirs = {"lib", "sub"};
    // The second <adv.t> is dropped because include-once is on by default, and the include of
    // Local.t finds sub/Local.T even though the case differs.
    EXPECT_EQ(tokens_of("#include <adv.t>\n#include <adv.t>\n#include \"inner.t\"\nend", files, options),
              "adv local inner end");
    options.include_once = false;
    // With include_once off, the same file is read each time it is included.
    EXPECT_EQ(tokens_of("#include <adv.t>\n#include <adv.t>", files, options), "adv adv");
}

TEST(Preprocessor, pragma_sets_operator_mode_per_token)
{
    compiler::MemoryFiles memory;
    memory.add("main.t", "a = b;\n#pragma C++\nc = d;\n#pragma C- // back\ne = f;");
    compiler::Diagnostics diag;
    auto tokens = compiler::preprocess("main.t", {}, memory, diag);
    std::vector<bool> modes;
    // The c_mode flag on each '=' token records the mode in force where it was read: off, then on
    // after C++, then off after C-.
    for (const auto& t : tokens)
        if (t.kind == compiler::Tok::Eq)
            modes.push_back(t.c_mode);
    EXPECT_EQ(modes, (std::vector<bool>{false, true, false}));
    EXPECT_EQ(diag.error_count(), 0);
}

TEST(Preprocessor, dos_end_mark_and_missing_final_line_break)
{
    // CR LF and a bare CR each end a line, and the 0x1A byte ends the source, so the text after it
    // is ignored. A directive with no final line break still produces no tokens.
    EXPECT_EQ(tokens_of("a\r\nb\rc\x1A garbage"), "a b c");
    EXPECT_EQ(tokens_of("#define X 1"), "");
}

TEST(Preprocessor, strings_keep_escapes_and_join_lines_with_a_blank)
{
    // Escapes stay in the token text as written, and a line break inside a double-quoted string
    // becomes a single blank.
    EXPECT_EQ(tokens_of("'it\\'s' \"two\nlines\" 'a\\\\'"), "'it\\'s' \"two lines\" 'a\\\\'");
}

TEST(Preprocessor, utf8_sources_are_converted_to_cp1251)
{
    compiler::PreprocessOptions options;
    options.utf8_sources = true;
    // The byte-order mark is dropped and the UTF-8 text is converted to single-byte codes.
    EXPECT_EQ(tokens_of("\xEF\xBB\xBF'\xD0\xB4\xD0\xBE\xD0\xBC \xE2\x84\x96'", {}, options),
              "'\xE4\xEE\xEC \xB9'");
    std::string messages;
    // A character with no single-byte form is reported with its code point and line.
    tokens_of("'\xE2\x82\xAC\xE2\x98\x83'", {}, options, &messages);
    EXPECT_NE(messages.find("main.t:1: character U+2603 has no Windows-1251 form"), std::string::npos)
        << messages;
}

TEST(Preprocessor, cp1251_identifiers_and_text_pass_through)
{
    // Without utf8_sources, high bytes pass through unchanged, both in identifiers and in strings.
    EXPECT_EQ(tokens_of("\xEB\xE0\xEC\xEF\xE0 = '\xC4\xEE\xEC';"), "\xEB\xE0\xEC\xEF\xE0 '=' '\xC4\xEE\xEC' ';'");
}

} // namespace
