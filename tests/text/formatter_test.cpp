/*
 * Tests the text formatter by printing through out_print, flushing to the line end, and comparing
 * the pieces the host display received, joined with '|'. The fixture resets the character map and
 * formatter state before each test and sends the display stream to a recorder. check_table reruns
 * that reset for every row, so capitalisation, HTML mode or collapsed blanks cannot leak from one
 * row into the next. Game behaviour such as property evaluation, filters and the player's location
 * comes from OutputGameHooks function pointers. Their lambdas cannot capture, so they share state
 * through statics.
 */
#include "charmap.h"
#include "errors.h"
#include "formatter.h"
#include "formatter_internal.h"
#include "host_channel.h"
#include "tads_encodings.h"
#include "text_test_support.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using text_test::take_pieces;

struct FormatterFixture : ::testing::Test {
    void SetUp() override
    {
        // The character map is reset first, so a map loaded by an earlier test cannot change bytes
        // on their way out.
        charmap_reset();
        out_init();
        // With no hooks and no format table, format codes print as literal text until a test
        // installs its own.
        out_set_game_hooks(nullptr);
        out_set_format_table(nullptr, 0);
        out_set_format_object(OBJ_NONE);
        out_set_double_space(true);
        out_set_paging(false);
        // Each call the host receives becomes one '|'-separated piece, so a line end always shows
        // as its own "\n" piece.
        out_display_stream()->display = text_test::record_piece;
        text_test::recorded_pieces().clear();
    }
    void TearDown() override
    {
        // The hooks and tables the tests install are locals that die when the test ends, so the
        // formatter is detached from them here.
        out_set_game_hooks(nullptr);
        out_set_format_table(nullptr, 0);
        charmap_reset();
    }
    // Prints the text, ends the line, and answers the pieces the host got.
    std::string shown(const std::string& text)
    {
        out_print(text.data(), text.size());
        out_flush(OUT_FLUSH_LINE_END);
        return take_pieces();
    }
};

struct TextCase {
    std::string text;
    std::string pieces;  // joined with '|'
};

// SetUp runs before every row, so each row starts from fresh formatter state; SCOPED_TRACE tags
// any failure with the input text.
void check_table(FormatterFixture* f, const std::vector<TextCase>& cases)
{
    for (const TextCase& c : cases) {
        SCOPED_TRACE("text: " + c.text);
        f->SetUp();
        EXPECT_EQ(f->shown(c.text), c.pieces);
    }
}

TEST_F(FormatterFixture, escapes_and_blank_collapsing)
{
    // The rows cover collapsed blanks and line ends: two \n give one break, while each \b adds one
    // more "\n" piece than \n alone. They also cover a second blank after sentence-ending
    // punctuation that is followed by a blank, including after a closing quote or bracket; "a:b"
    // stays tight but "c: d" doubles.
    check_table(this, {
        {"a\\nb", "a|\n|b|\n"},
        {"a\\n\\nb", "a|\n|b|\n"},
        {"a\\bb", "a|\n|\n|b|\n"},
        {"a\\b\\bb", "a|\n|\n|\n|b|\n"},
        {"  two   blanks ", "two blanks|\n"},
        {"a\\ \\ b", "a  b|\n"},
        {"\\^hello \\vWORLD", "Hello wORLD|\n"},
        {"\\^\xc0\xe1 word", "\xc0\xe1 Word|\n"},
        {"a\\tb", "a  b|\n"},
        {"abcd\\tb", "abcd   b|\n"},
        {"\\-\\nx", "\\nx|\n"},
        {"back\\\\slash \\\"q\\\"", "back\\slash \"q\"|\n"},
        {"You see a \\(lamp\\) here.", "You see a |lamp| here.|\n"},
        {"end\\", "end|\n"},
        {"Hello. World", "Hello.  World|\n"},
        {"\"Yes!\" he said. (Quite.) ok", "\"Yes!\"  he said.  (Quite.)  ok|\n"},
        {"a:b c: d", "a:b c:  d|\n"},
    });
    // SetUp runs again so the last row's state is gone before double spacing is switched off.
    SetUp();
    out_set_double_space(false);
    EXPECT_EQ(shown("Hello. World"), "Hello. World|\n");
}

TEST_F(FormatterFixture, capitalisation_requests_touch_only_ascii_letters)
{
    // A caps or nocaps request skips the non-ASCII byte 0xe0 and the digit, and applies to the
    // next ASCII letter.
    out_caps();
    EXPECT_EQ(shown("\xe0x"), "\xe0X|\n");
    out_nocaps();
    EXPECT_EQ(shown("1ABC"), "1aBC|\n");
}

TEST_F(FormatterFixture, format_codes_evaluate_the_format_object_property)
{
    // Table records: property, name length + 2, lower-case name.
    std::string table = std::string("\x64\x00\x05\x00you", 7) + std::string("\x65\x00\x04\x00is", 6);
    out_set_format_table(reinterpret_cast<const std::uint8_t*>(table.data()), table.size());
    out_set_format_object(7);
    // The lambda becomes a plain function pointer with no captures, so the log of calls must be
    // static.
    static std::vector<std::pair<int, int>> calls;
    calls.clear();
    OutputGameHooks hooks;
    hooks.evaluate_property = [](void*, std::uint16_t object, std::uint16_t property) {
        calls.push_back({object, property});
        out_print(property == 0x64 ? "you" : "are");
    };
    out_set_game_hooks(&hooks);
    // The case of the code's own spelling shapes the evaluated text: "You" capitalises its first
    // letter, "YOU" upper-cases all of it, and "you" leaves it as printed.
    EXPECT_EQ(shown("%You% %is% here."), "You are here.|\n");
    EXPECT_EQ(shown("%YOU% SEE"), "YOU SEE|\n");
    EXPECT_EQ(shown("%you% see"), "you see|\n");
    // There are four evaluations: two in the first line and one in each of the next two.
    ASSERT_EQ(calls.size(), 4u);
    EXPECT_EQ(calls[0], std::make_pair(7, 0x64));
    // Codes without an entry, doubled signs, unfinished and abandoned codes.
    EXPECT_EQ(shown("%xyz% 50%% 100% sure"), "%xyz% 50% 100% sure|\n");
    // A line end inside an unfinished code abandons it, and both halves print literally around the
    // break.
    EXPECT_EQ(shown("%ab\\ncd%"), "%ab|\n|cd%|\n");
    // A 45-byte name is printed verbatim, percent signs included.
    std::string long_name = "%" + std::string(45, 'k') + "%";
    EXPECT_EQ(shown(long_name), long_name + "|\n");
    // The capitalisation state comes back after the code.
    EXPECT_EQ(shown("%You% x"), "You x|\n");
}

// The second record claims 0x40 bytes in a 12-byte table, so lookup stops there: %it% still
// evaluates while %he% stays literal.
TEST_F(FormatterFixture, damaged_format_table_ends_at_the_bad_record)
{
    // A good record, then one whose length runs past the table's end.
    std::string table = std::string("\x64\x00\x04\x00it", 6) + std::string("\x65\x00\x40\x00he", 6);
    out_set_format_table(reinterpret_cast<const std::uint8_t*>(table.data()), table.size());
    out_set_format_object(7);
    OutputGameHooks hooks;
    hooks.evaluate_property = [](void*, std::uint16_t, std::uint16_t) { out_print("IT"); };
    out_set_game_hooks(&hooks);
    EXPECT_EQ(shown("%it% %he%"), "IT %he%|\n");
}

TEST_F(FormatterFixture, error_in_a_format_code_leaves_the_formatter_usable)
{
    std::string table("\x64\x00\x04\x00it", 6);
    out_set_format_table(reinterpret_cast<const std::uint8_t*>(table.data()), table.size());
    out_set_format_object(7);
    static ErrorContext ec;
    OutputGameHooks hooks;
    hooks.evaluate_property = [](void*, std::uint16_t, std::uint16_t) {
        // err_signal throws TadsError out of the nested evaluation and through out_print.
        err_signal(&ec, "TADS", 1010);
    };
    out_set_game_hooks(&hooks);
    EXPECT_THROW(out_print("a %it% b"), TadsError);
    // Zero depth and a null current entry show that the nesting opened for the format code was
    // unwound by the throw.
    EXPECT_EQ(out_state()->depth, 0);
    EXPECT_EQ(out_state()->current, nullptr);
    out_set_game_hooks(nullptr);
    // The "a " printed before the failing code is kept and flushed with the next text, and the
    // blanks collapse to one.
    EXPECT_EQ(shown("c"), "a c|\n");
}

TEST_F(FormatterFixture, long_lines_wrap_at_79_columns)
{
    // With no blank or hyphen in the text, the line breaks hard at 79 columns, leaving 21 bytes
    // for the next line.
    EXPECT_EQ(shown(std::string(100, 'a')),
              std::string(79, 'a') + "|\n|" + std::string(21, 'a') + "|\n");
    // A hyphenated word at the wrap point breaks after its hyphen.
    EXPECT_EQ(shown(std::string(70, 'x') + " good-natured fellow"),
              std::string(70, 'x') + " good-|\n|natured fellow|\n");
    // Otherwise at the last blank, which is dropped.
    std::string words;
    for (int i = 0; i < 20; ++i)
        words += "word ";
    // Sixteen five-byte words take 80 columns, so the first 79 bytes drop the blank after the
    // sixteenth word, the blank the break removes.
    std::string first = words.substr(0, 79);  // sixteen words
    EXPECT_EQ(shown(words), first + "|\n|word word word word|\n");
}

TEST_F(FormatterFixture, front_end_that_wraps_gets_whole_lines_with_every_blank)
{
    // The display setting changes before SetUp reruns, and the host channel is reset after it.
    host_set_display_wraps(false);
    SetUp();
    host_reset_channel();
    std::string words;
    for (int i = 0; i < 40; ++i)
        words += "word ";
    std::string long_word(200, 'a');
    std::string hyphens = std::string(70, 'x') + " good-natured fellow";
    // With the '|' separators removed, each output must equal its input minus trailing blanks,
    // plus one line end.
    for (const std::string& text : {words, long_word, hyphens}) {
        SCOPED_TRACE(text);
        std::string joined;
        for (char c : shown(text))
            if (c != '|')
                joined += c;
        // No break but the paragraph's own end; no blank lost or doubled.
        std::string expected = text;
        while (expected.back() == ' ')
            expected.pop_back();
        EXPECT_EQ(joined, expected + "\n");
    }
    // The transcript keeps its lines of 80 columns.
    EXPECT_TRUE(out_transcript_stream()->wraps);
}

TEST_F(FormatterFixture, bytes_that_take_no_column_cannot_overrun_the_line)
{
    // HTML mode turns each "&mdash;" into a three-byte sequence, so 70 of them must total 210
    // bytes across however many lines the wrapper makes.
    out_print("\\H+");
    std::string dashes;
    for (int i = 0; i < 70; ++i)
        dashes += "&mdash;";
    std::string all = shown(dashes);
    std::string bytes;
    for (char c : all)
        if (c != '|' && c != '\n')
            bytes += c;
    EXPECT_EQ(bytes.size(), 210u);
}

TEST_F(FormatterFixture, html_subset_tags)
{
    // The rows show that a <br> after \n adds a blank line, with height giving the count, and that
    // title and aboutbox contents are dropped. An img shows its alt text, and a '>' inside a
    // quoted value does not end the tag. \H- turns HTML mode off, and a bare \H turns it on.
    check_table(this, {
        {"\\H+a<br>b", "a|\n|b|\n"},
        {"\\H+a\\n<br>b", "a|\n|\n|b|\n"},
        {"\\H+a\\n<br height=0>b", "a|\n|b|\n"},
        {"\\H+a\\n<br height=3>b", "a|\n|\n|\n|\n|b|\n"},
        {"\\H+<title>Secret &amp; more</title>shown", "shown|\n"},
        {"\\H+<aboutbox>hidden<b>x</b></aboutbox>shown", "shown|\n"},
        {"\\H+a<p>b", "a|\n|\n|b|\n"},
        {"\\H+<b>bold</b> <i>it</i> <strong>s</strong>", "bold| |it| s|\n"},
        {"\\H+<img src=\"x.jpg\" alt='A picture'>!", "A picture!|\n"},
        {"\\H+<IMG ALT=pic>", "pic|\n"},
        {"\\H+a<tab>b", "a  b|\n"},
        {"\\H+<unknown attr=\"1>2\">x", "x|\n"},
        {"\\H+x<hr>y", "x|\n|" + std::string(79, '_') + "|\n|\n|y|\n"},
        {"\\H+<q>a <q>b</q></q>",
         "\x03\x01\x93" "a \x03\x01\x91" "b\x03\x01\x92\x03\x01\x94|\n"},
        {"a<br>b", "a<br>b|\n"},
        {"\\H+x\\H-<b>", "x<b>|\n"},
        {"\\Hx<b>y</b>", "x|y|\n"},
    });
}

TEST_F(FormatterFixture, tags_and_quoted_values_may_span_texts)
{
    // The tag and its quoted value span two out_print calls, so the parser must keep its place
    // between calls.
    out_print("\\H+a<img alt='one ");
    out_print("two'>b");
    out_flush(OUT_FLUSH_LINE_END);
    EXPECT_EQ(take_pieces(), "ab|\n");
}

TEST_F(FormatterFixture, entities_in_html_mode)
{
    // Unknown names, empty numeric references and a lone '&' print as written, and an overflowing
    // number gives "*". Without HTML mode, "&amp;" is left untouched.
    check_table(this, {
        {"\\H+&amp; &lt;&gt;&quot;", "& <>\"|\n"},
        {"\\H+&#233;&#xE9;&#65", "\xe9\xe9" "A|\n"},
        {"\\H+&mdash;", "\x03\x01\x97|\n"},
        {"\\H+&foo; &#; &", "&foo; &#; &|\n"},
        {"\\H+a&nbsp;&nbsp;b", "a  b|\n"},
        {"\\H+&Aacute;&aacute;", "\xc1\xe1|\n"},
        {"\\H+&#99999999999999999999;", "*|\n"},
        {"&amp;", "&amp;|\n"},
    });
    SetUp();
    // The override replaces the entity's usual output with "--", and it is cleared afterwards.
    out_set_entity_text(8212, "--", 2);
    EXPECT_EQ(shown("\\H+a&mdash;b"), "a--b|\n");
    out_clear_entity_texts();
}

TEST_F(FormatterFixture, character_map_output_table_applies_to_text_not_entities)
{
    // A map that shows 'e' as 'E': entities bypass it.
    std::string map(CHARMAP_SIGNATURE, CHARMAP_SIGNATURE_SIZE);
    // After the header bytes come two 256-byte tables: the first is the identity, and the second
    // differs only by showing 'e' as 'E'.
    map += std::string("1251\x02\x00m\x00", 8);
    for (int i = 0; i < 256; ++i)
        map += static_cast<char>(i);
    for (int i = 0; i < 256; ++i)
        map += static_cast<char>(i == 'e' ? 'E' : i);
    map += "XXXX";
    auto dir = text_test::scratch_dir("fmtmap");
    text_test::write_file(dir / "m.tcp", map);
    ASSERT_EQ(charmap_load((dir / "m.tcp").c_str()), 0);
    // Plain 'e' passes through the map and becomes 'E', while &#101; names the same byte but skips
    // the map.
    EXPECT_EQ(shown("\\H+e&#101;"), "Ee|\n");
    std::filesystem::remove_all(dir);
}

TEST_F(FormatterFixture, hidden_output_reports_whether_anything_printed)
{
    out_hide();
    out_print("secret");
    out_flush(OUT_FLUSH_LINE_END);
    bool hidden, printed;
    // Hidden text never reaches the host, yet the status still reports that something was printed.
    out_hidden_status(&hidden, &printed);
    EXPECT_TRUE(hidden);
    EXPECT_TRUE(printed);
    EXPECT_TRUE(out_show());
    EXPECT_EQ(take_pieces(), "");

    out_hide();
    // An empty print does not count, so out_show answers false.
    out_print("");
    EXPECT_FALSE(out_show());
}

TEST_F(FormatterFixture, output_filter_replaces_or_keeps_text)
{
    static int done;
    static bool give_string;
    done = 0;
    OutputGameHooks hooks;
    // Returning true replaces the text with *result, and returning false keeps the original text.
    hooks.call_filter = [](void*, std::uint16_t function, const char* text, std::size_t length,
                           const char** result, std::size_t* result_length) {
        out_print("nested ");  // printed by the filter itself: not filtered again
        if (!give_string)
            return false;
        *result = "FILTERED";
        *result_length = 8;
        return true;
    };
    hooks.filter_done = [](void*) { ++done; };
    out_set_game_hooks(&hooks);
    out_set_filter(12);
    give_string = true;
    EXPECT_EQ(shown("text"), "nested FILTERED|\n");
    give_string = false;
    EXPECT_EQ(shown("text"), "nested text|\n");
    // filter_done runs once per filtered print, so the count stays at 2 once the filter is set to
    // OBJ_NONE.
    EXPECT_EQ(done, 2);
    out_set_filter(OBJ_NONE);
    EXPECT_EQ(shown("text"), "text|\n");
    EXPECT_EQ(done, 2);
}

TEST_F(FormatterFixture, status_line_prints_location_status_without_line_end)
{
    OutputGameHooks hooks;
    static std::uint16_t asked;
    // The status property is evaluated on the player's location, 42 here, and the result is passed
    // on without a line end.
    hooks.player_location = [](void*) -> std::uint16_t { return 42; };
    hooks.evaluate_property = [](void*, std::uint16_t object, std::uint16_t property) {
        asked = property;
        if (object == 42)
            out_print("Hall");
    };
    out_set_game_hooks(&hooks);
    out_refresh_status_line();
    EXPECT_EQ(asked, PROP_STATUS_LINE);
    EXPECT_EQ(take_pieces(), "Hall");

    // With no location, no property is asked for, so asked keeps its zero.
    hooks.player_location = [](void*) -> std::uint16_t { return OBJ_NONE; };
    out_set_game_hooks(&hooks);
    asked = 0;
    out_refresh_status_line();
    EXPECT_EQ(asked, 0);
}

} // namespace
