/*
 * Tests the character-map loader against maps built byte by byte in memory. map_bytes lays out the
 * signature, a four-byte identifier, a length-prefixed name, the 256-byte input and output tables
 * and whatever follows; the fixture writes that to a scratch folder and loads it. Map state is
 * global, so every test starts and ends with charmap_reset. code_text sends one character code
 * through the formatter's display stream to show which text an entity gives. The last test covers
 * a game's code-page request against the run-time's own page, a disabled map and a map fixed at
 * start-up.
 */
#include "charmap.h"
#include "errors.h"
#include "formatter.h"
#include "tads_encodings.h"
#include "text_test_support.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using text_test::scratch_dir;
using text_test::write_file;

// Two bytes with the low byte first, so u16(8212), which is 0x2014, gives 0x14 then 0x20.
std::string u16(unsigned v)
{
    return std::string{static_cast<char>(v & 0xFF), static_cast<char>(v >> 8)};
}

// The parts of one map file. The defaults make a loadable cp1251 map with both tables and nothing
// after them.
struct MapParts {
    std::string identifier = "1251";
    std::string name = std::string("cp1251", 7);  // with its zero byte
    int name_length = -1;                         // -1: the name's size
    bool tables = true;
    std::string after;                            // tags and what follows
};

std::string map_bytes(const MapParts& parts)
{
    std::string b(CHARMAP_SIGNATURE, CHARMAP_SIGNATURE_SIZE);
    b += parts.identifier;
    // The length field counts the stored name unless name_length overrides it. That override lets
    // the "short name" case claim 10 bytes while supplying only 2.
    b += u16(parts.name_length < 0 ? parts.name.size() : parts.name_length);
    b += parts.name;
    if (parts.tables) {
        for (int i = 0; i < 256; ++i)  // input: upper-case ASCII letters
            b += static_cast<char>(i >= 'a' && i <= 'z' ? i - 32 : i);
        for (int i = 0; i < 256; ++i)  // output: 'x' shows as 'y'
            b += static_cast<char>(i == 'x' ? 'y' : i);
    }
    // parts.after is appended unchanged, so a test can end the map with a tag, a cut-off record or
    // trailing bytes.
    return b + parts.after;
}

// One entity record: text length, character code, then the text. A record whose length and code
// are both zero ends the list, as the "entity text of 50" and "missing end record" cases show.
std::string entity(unsigned code, const std::string& text)
{
    return u16(text.size()) + u16(code) + text;
}

// Each test gets its own scratch folder, which is removed together with the map state on teardown.
struct CharmapFixture : ::testing::Test {
    std::filesystem::path dir = scratch_dir("charmap");
    void SetUp() override { charmap_reset(); }
    void TearDown() override
    {
        charmap_reset();
        std::filesystem::remove_all(dir);
    }
    int load(const std::string& bytes)
    {
        write_file(dir / "map.tcp", bytes);
        // Returns charmap_load's result code unchanged, so tests compare it with CHARMAP_OK or a
        // specific error code.
        return charmap_load((dir / "map.tcp").c_str());
    }
    // The bytes the formatter writes for an entity's character code.
    std::string code_text(int code)
    {
        // The formatter is reinitialised and its display hooked to record_piece, so take_pieces
        // returns only what this one code produced. Flushing without a line end keeps a newline
        // out of the result.
        out_init();
        OutputStream* s = out_display_stream();
        s->display = text_test::record_piece;
        out_write_code(s, code);
        out_flush(OUT_FLUSH_NO_LINE_END);
        return text_test::take_pieces();
    }
};

// The map has a three-byte SYSI block and an ENTY list of two texts followed by zero records.
// Trailing text comes after them and must not affect the load.
TEST_F(CharmapFixture, full_map_loads_tables_name_and_entity_texts)
{
    MapParts parts;
    parts.after = "SYSI" + u16(3) + "abc" + "ENTY" + entity(8212, "--") + entity(8220, "<<")
                  + entity(0, "") + u16(0) + u16(0) + "ignored";
    ASSERT_EQ(load(map_bytes(parts)), CHARMAP_OK);
    // The input table upper-cases letters, while the output table changes only 'x'.
    EXPECT_EQ(charmap_input('q'), 'Q');
    EXPECT_EQ(charmap_output('x'), 'y');
    EXPECT_EQ(charmap_output('q'), 'q');
    EXPECT_STREQ(charmap_state()->identifier, "1251");
    EXPECT_STREQ(charmap_state()->name, "cp1251");
    EXPECT_EQ(code_text(8212), "--");
    EXPECT_EQ(code_text(8220), "<<");

    // Resetting returns to the identity and forgets the texts.
    charmap_reset();
    EXPECT_EQ(charmap_output('x'), 'x');
    EXPECT_STREQ(charmap_state()->name, "(native/no mapping)");
    // Once the reset has dropped the entity texts, the same code no longer yields "--".
    EXPECT_EQ(code_text(8212), "\x03\x01\x97");
}

// Each case damages one part of a map. The loop resets state before every load, so a half-loaded
// earlier case cannot colour the next.
TEST_F(CharmapFixture, every_damage_gives_its_result_code)
{
    std::string full_tables = map_bytes(MapParts{});
    // The table pins the limits: a 41-byte name loads but 42 fails, and 50 bytes of entity text
    // load but 51 fail. A 257-byte system-info block fails even with all its bytes present, and an
    // unknown tag such as "XXXX" ends the file successfully.
    struct Case {
        const char* what;
        std::string bytes;
        int result;
    } cases[] = {
        {"other tag ends the file", full_tables + "XXXX", CHARMAP_OK},
        {"short signature", std::string(CHARMAP_SIGNATURE, 10), CHARMAP_BAD_SIGNATURE},
        {"wrong signature", "TADS2 charmap S101\n\r\x01\x61" + std::string(600, '\0'),
         CHARMAP_BAD_SIGNATURE},
        {"no identifier", std::string(CHARMAP_SIGNATURE, CHARMAP_SIGNATURE_SIZE) + "12",
         CHARMAP_NO_IDENTIFIER},
        {"no name length", std::string(CHARMAP_SIGNATURE, CHARMAP_SIGNATURE_SIZE) + "1251",
         CHARMAP_BAD_NAME},
        {"name length 42", map_bytes({"1251", std::string(42, 'n'), -1, true, "XXXX"}),
         CHARMAP_BAD_NAME},
        {"name length 41", map_bytes({"1251", std::string(41, 'n'), -1, true, "XXXX"}),
         CHARMAP_OK},
        {"short name", map_bytes({"1251", "ab", 10, false, ""}), CHARMAP_BAD_NAME},
        {"short tables", map_bytes({"1251", std::string("x", 2), -1, false, std::string(300, 'a')}),
         CHARMAP_NO_TABLES},
        {"no tag", full_tables + "SY", CHARMAP_NO_TAG},
        {"system info too long", full_tables + "SYSI" + u16(257) + std::string(257, 'i'),
         CHARMAP_BAD_SYSTEM_INFO},
        {"system info short", full_tables + "SYSI" + u16(10) + "abc", CHARMAP_BAD_SYSTEM_INFO},
        {"no tag after system info", full_tables + "SYSI" + u16(1) + "a" + "EN",
         CHARMAP_NO_TAG_AFTER_SYSTEM_INFO},
        {"short entity header", full_tables + "ENTY" + u16(2), CHARMAP_BAD_ENTITY_HEADER},
        {"missing end record", full_tables + "ENTY" + entity(8212, "--"),
         CHARMAP_BAD_ENTITY_HEADER},
        {"entity text of 51", full_tables + "ENTY" + entity(8212, std::string(51, 'e')),
         CHARMAP_BAD_ENTITY_TEXT},
        {"entity text of 50", full_tables + "ENTY" + entity(8212, std::string(50, 'e')) + u16(0)
                                  + u16(0),
         CHARMAP_OK},
        {"short entity text", full_tables + "ENTY" + u16(5) + u16(8212) + "ab",
         CHARMAP_BAD_ENTITY_TEXT},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        charmap_reset();
        EXPECT_EQ(load(c.bytes), c.result);
    }
    // A path with no file behind it gives CHARMAP_CANNOT_OPEN, not a format error.
    EXPECT_EQ(charmap_load((dir / "absent.tcp").c_str()), CHARMAP_CANNOT_OPEN);
}

// The stored name has no zero byte, yet it reads back as "abc" because only name-length bytes are
// taken.
TEST_F(CharmapFixture, unterminated_stored_name_is_cut_at_its_length)
{
    ASSERT_EQ(load(map_bytes({"1251", "abc", -1, true, "XXXX"})), CHARMAP_OK);
    EXPECT_STREQ(charmap_state()->name, "abc");
}

// The program path names a file in the scratch folder that need not exist; maps are looked for in
// its folder.
TEST_F(CharmapFixture, game_requests_load_a_map_unless_native_or_fixed_and_failure_signals_700)
{
    ErrorContext ec;
    std::string program = (dir / "Quillon").string();

    // No file for the request: error 700 with the file name and display name.
    try {
        charmap_game_request(&ec, "KOI8", "Cyrillic", program.c_str());
        FAIL() << "no error";
    } catch (const TadsError& error) {
        EXPECT_EQ(error.number, ERR_CHARMAP_LOAD);
        ASSERT_EQ(error.arg_count, 2);
        // The looked-for file name is "win_", then the requested identifier, then ".tcp".
        EXPECT_STREQ(error.args[0].text, "win_KOI8.tcp");
        EXPECT_STREQ(error.args[1].text, "Cyrillic");
    }

    // A game in the run-time's own code page needs no map.
    charmap_reset();
    // Identifier "1251" needs no file, yet the request's display name and identifier are still
    // recorded.
    EXPECT_NO_THROW(charmap_game_request(&ec, "1251", "Windows-1251", program.c_str()));
    EXPECT_EQ(charmap_output('x'), 'x');
    EXPECT_STREQ(charmap_state()->name, "Windows-1251");
    EXPECT_STREQ(charmap_state()->identifier, "1251");

    // With "-ctab-" the request is ignored: no error, tables stay identity.
    charmap_disable();
    EXPECT_NO_THROW(charmap_game_request(&ec, "KOI8", "Cyrillic", program.c_str()));
    EXPECT_EQ(charmap_output('x'), 'x');

    // A map found beside the program is loaded and takes the display name.
    charmap_reset();
    // The reset before this also lifts charmap_disable, because the request below does load this
    // map. The map's own name "x" is then replaced by the request's display name.
    write_file(dir / "win_KOI8.tcp", map_bytes({"KOI8", std::string("x", 2), -1, true, "XXXX"}));
    charmap_game_request(&ec, "KOI8", "Cyrillic", program.c_str());
    EXPECT_EQ(charmap_output('x'), 'y');
    EXPECT_STREQ(charmap_state()->name, "Cyrillic");

    // A map fixed at start-up ("-ctab") wins over the game's request.
    charmap_reset();
    write_file(dir / "start.tcp", map_bytes({"866 ", std::string("y", 2), -1, true, "XXXX"}));
    ASSERT_EQ(charmap_load_fixed((dir / "start.tcp").c_str()), CHARMAP_OK);
    charmap_game_request(&ec, "KOI8", "Cyrillic", program.c_str());
    // The name stays "y", the fixed map's own name, so the game's request neither loaded a map nor
    // renamed this one.
    EXPECT_STREQ(charmap_state()->name, "y");
}

} // namespace
