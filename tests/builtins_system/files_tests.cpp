// The file built-ins: security levels and the game folder, modes, binary and
// text forms, handles.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "builtin_world.h"
#include "cp1251.h"

namespace {

namespace fs = std::filesystem;

// Opens in binary mode so bytes compare exactly, with no line-end translation; a file that cannot
// be opened gives an empty string, because the stream yields no characters.
std::string read_all(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// Truncates, so a file written twice holds only the last bytes; binary mode lets "\r\n" reach the
// disk unchanged for the text-line test.
void write_all(const fs::path& path, const std::string& bytes)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << bytes;
}

// A game folder and a folder beside it, removed afterwards.
class Folders : public ::testing::Test {
protected:
    // A fresh folder per test, holding both `game` and `outside`, so everything a test makes is
    // removed with it.
    fs::path top;
    // The folder the world treats as its own; it has a `sub` folder for nested paths.
    fs::path game;
    // A sibling of `game`, reachable from it as `../other`, used as the place a game must not
    // reach.
    fs::path outside;
    void SetUp() override
    {
        // mkdtemp replaces the trailing XXXXXX in place, which is why a mutable std::string is
        // passed through data(); a unique name lets tests run side by side.
        std::string pattern = (fs::temp_directory_path() / "quillon-files-XXXXXX").string();
        top = ::mkdtemp(pattern.data());
        game = top / "game";
        outside = top / "other";
        fs::create_directories(game / "sub");
        fs::create_directories(outside);
    }
    // remove_all takes the whole tree, including files written outside the game folder.
    void TearDown() override { fs::remove_all(top); }
    // The world plays a game that lies in `game`.
    void place(World& w) { w.run.game_directory = game_folder_.assign(game.string()).c_str(); }

private:
    // Holds the string whose c_str() the world keeps in game_directory; as a fixture member it
    // outlives every world the test places.
    std::string game_folder_;
};

// One world serves every round: only the levels change between calls, so each path is judged again
// at each level.
TEST_F(Folders, the_security_levels_keep_games_to_their_folder)
{
    write_all(game / "in.txt", "x");
    write_all(game / "sub" / "deep.txt", "x");
    write_all(outside / "out.txt", "x");
    // `r` and `w` answer true when the open succeeded and nil when it was refused, so a call
    // reports only whether the level let it through. The paths cover a plain name, a subfolder, an
    // escape by "..", and absolute paths both outside and inside the game folder.
    std::string source =
        "r: function(name) { local h := fopen(name, 'r'); if (h = nil) return nil; fclose(h); return true; }\n"
        "w: function(name) { local h := fopen(name, 'w'); if (h = nil) return nil; fclose(h); return true; }\n"
        "read_in: function { return r('in.txt'); }\n"
        "read_deep: function { return r('sub/deep.txt'); }\n"
        "read_up: function { return r('../other/out.txt'); }\n"
        "read_out: function { return r('" + (outside / "out.txt").string() + "'); }\n"
        "read_abs_in: function { return r('" + (game / "in.txt").string() + "'); }\n"
        "write_in: function { return w('notes.txt'); }\n"
        "write_out: function { return w('" + (outside / "new.txt").string() + "'); }\n"
        "write_up: function { return w('../new2.txt'); }\n";
    World w(source);
    ASSERT_TRUE(w.loaded) << w.compile_messages;
    place(w);

    // A level with the printed results expected for the paths inside the game folder and for those
    // outside it.
    struct Case {
        int level;
        const char* in;
        const char* out;
    };
    // Reading: anywhere at 0 and 1, inside at 2 and 3, nowhere at 4.
    for (Case c : {Case{0, "true", "true"}, Case{1, "true", "true"}, Case{2, "true", "nil"}, Case{3, "true", "nil"},
                   Case{4, "nil", "nil"}}) {
        w.builtins.read_level = c.level;
        SCOPED_TRACE("read level " + std::to_string(c.level));
        EXPECT_EQ(w.call("read_in"), c.in);
        EXPECT_EQ(w.call("read_deep"), c.in);
        EXPECT_EQ(w.call("read_abs_in"), c.in);
        // Though relative, `../other/out.txt` leaves the folder, so it counts as outside.
        EXPECT_EQ(w.call("read_up"), c.out);
        EXPECT_EQ(w.call("read_out"), c.out);
    }
    // Writing: anywhere at 0, inside at 1 and 2, nowhere at 3 and 4.
    for (Case c : {Case{0, "true", "true"}, Case{1, "true", "nil"}, Case{2, "true", "nil"}, Case{3, "nil", "nil"},
                   Case{4, "nil", "nil"}}) {
        w.builtins.write_level = c.level;
        // Cleared each round so the existence checks below see only what this round wrote.
        fs::remove(game / "notes.txt");
        fs::remove(outside / "new.txt");
        fs::remove(top / "new2.txt");
        SCOPED_TRACE("write level " + std::to_string(c.level));
        EXPECT_EQ(w.call("write_in"), c.in);
        // A refused write must not create the file, and an allowed one must.
        EXPECT_EQ(fs::exists(game / "notes.txt"), std::string(c.in) == "true");
        EXPECT_EQ(w.call("write_out"), c.out);
        // `../new2.txt` lands in `top`; only its answer is checked.
        EXPECT_EQ(w.call("write_up"), c.out);
        EXPECT_EQ(fs::exists(outside / "new.txt"), std::string(c.out) == "true");
    }
}

TEST_F(Folders, a_folder_spelled_in_other_letters_is_not_the_game_folder)
{
    // A folder with the same letters in upper case, beside `game`: if names were compared without
    // regard to case, the write would be let through and the file would appear.
    fs::create_directories(top / "GAME");
    World w("w: function { local h := fopen('../GAME/x.txt', 'w'); if (h) fclose(h); return h <> nil; }\n");
    ASSERT_TRUE(w.loaded) << w.compile_messages;
    place(w);
    EXPECT_EQ(w.call("w"), "nil");
    EXPECT_FALSE(fs::exists(top / "GAME" / "x.txt"));
}

TEST_F(Folders, modes_are_checked_before_anything_opens)
{
    // Five bytes in the binary form, which `cap` reads back as the number 7.
    write_all(game / "data.bin", std::string("\x01\x07\x00\x00\x00", 5));
    // `m` passes the mode straight to fopen, so each bad case differs only in its mode string;
    // `missing` has a valid mode but no file.
    World w("m: function(mode) { return fopen('data.bin', mode); }\n"
            "bad1: function { return m('rt+'); }\n"
            "bad2: function { return m('x'); }\n"
            "bad3: function { return m(''); }\n"
            "bad4: function { return m('r+t'); }\n"
            "bad5: function { return m('rbx'); }\n"
            "cap: function { local h := m('R'); local v := fread(h); fclose(h); return v; }\n"
            "text: function { local h := m('rt'); fclose(h); return h; }\n"
            "missing: function { return fopen('none.txt', 'r'); }\n");
    ASSERT_TRUE(w.loaded) << w.compile_messages;
    place(w);
    // Each bad mode is an error rather than nil, though data.bin exists and could be opened.
    for (const char* f : {"bad1", "bad2", "bad3", "bad4", "bad5"})
        EXPECT_EQ(w.error_of(f), ERR_BUILTIN_VALUE) << f;
    // Upper case R reads the binary form.
    EXPECT_EQ(w.call("cap"), "7");
    // The handle of the first open file; `cap` closed its own, so slot 0 is free again.
    EXPECT_EQ(w.call("text"), "0");
    // A valid mode on an absent file answers nil rather than raising an error.
    EXPECT_EQ(w.call("missing"), "nil");
}

TEST_F(Folders, binary_values_read_back_as_written)
{
    // Four values are written and then the position, 17; on reading, the fifth fread is past the
    // end and gives nil; seeking to 5 lands on the string again, and fseekeof gives 17 once more.
    World w("t: function {\n"
            "  local h := fopen('v.bin', 'w'), l := [];\n"
            "  l += fwrite(h, 5); l += fwrite(h, 'abc'); l += fwrite(h, true); l += fwrite(h, -70000);\n"
            "  l += ftell(h); fclose(h);\n"
            "  h := fopen('v.bin', 'r');\n"
            "  l += fread(h); l += fread(h); l += fread(h); l += fread(h); l += fread(h);\n"
            "  fseek(h, 5); l += fread(h); fseekeof(h); l += ftell(h); fclose(h); return l; }\n"
            "bad: function { local h := fopen('v.bin', 'w'); fwrite(h, [1]); }\n");
    ASSERT_TRUE(w.loaded) << w.compile_messages;
    place(w);
    // fwrite answers nil for each value it stores.
    EXPECT_EQ(w.call("t"), "[nil nil nil nil 17 5 'abc' true -70000 nil 'abc' 17]");
    // The exact bytes on disk; their count matches the 17 that ftell reported.
    EXPECT_EQ(read_all(game / "v.bin"), std::string("\x01\x05\x00\x00\x00\x03\x05\x00" "abc\x08\x01\x90\xEE\xFE\xFF", 17));
    // A list has no binary form, so writing one is a type error.
    EXPECT_EQ(w.error_of("bad"), ERR_BUILTIN_TYPE);
}

TEST_F(Folders, text_lines_keep_tabs_and_backslashes_and_every_line_end)
{
    // Lines end with "\r\n", a lone "\r" and "\n", and the last ends with none, so every kind of
    // line end is met.
    write_all(game / "in.txt", "a\tb\\c\r\nsecond\rthird\nlast");
    World w("t: function { local h := fopen('in.txt', 'rt'), l := [], s;\n"
            "  while ((s := fread(h)) <> nil) l += s; fclose(h); return l; }\n"
            "w: function { local h := fopen('out.txt', 'wt'), l := [];\n"
            "  l += fwrite(h, 'one\\ttwo\\\\n\\n'); l += fwrite(h, ''); l += fwrite(h, 'x\\\\y\\n'); fclose(h); return l; }\n"
            "bad: function { local h := fopen('out.txt', 'wt'); fwrite(h, 5); }\n");
    ASSERT_TRUE(w.loaded) << w.compile_messages;
    place(w);
    // As the game stores them: printing the string shows the line as it was.
    EXPECT_EQ(w.call("t"), "['a\\tb\\\\c\\n' 'second\\n' 'third\\n' 'last']");
    EXPECT_EQ(w.call("w"), "[nil nil nil]");
    // In the game's string the doubled backslash is one backslash, so "\\n" reaches the file as
    // two characters, while the tab and the real line ends are written as is; the empty string
    // adds nothing.
    EXPECT_EQ(read_all(game / "out.txt"), "one\ttwo\\n\nx\\y\n");
    // Text files take only strings, so a number is a type error.
    EXPECT_EQ(w.error_of("bad"), ERR_BUILTIN_TYPE);
}

TEST_F(Folders, handles_are_slots_of_a_table_of_ten)
{
    write_all(game / "f.txt", "x");
    // Eleven opens: slots 0 to 9 fill and the eleventh gets nil; closing 3 frees it and the next
    // open gets 3 again. The closing loop then leaves no slot open.
    World w("t: function { local l := [], i;\n"
            "  for (i := 1; i <= 11; i++) l += fopen('f.txt', 'r');\n"
            "  fclose(3); l += fopen('f.txt', 'r');\n"
            "  for (i := 0; i <= 9; i++) fclose(i); return l; }\n"
            "closed: function { fclose(4); }\n"
            "range: function { ftell(10); }\n"
            "kind: function { ftell('0'); }\n");
    ASSERT_TRUE(w.loaded) << w.compile_messages;
    place(w);
    EXPECT_EQ(w.call("t"), "[0 1 2 3 4 5 6 7 8 9 nil 3]");
    // Slot 4 was closed by `t`, so using it is a handle error, as is 10, one past the table.
    EXPECT_EQ(w.error_of("closed"), ERR_BAD_FILE_HANDLE);
    EXPECT_EQ(w.error_of("range"), ERR_BAD_FILE_HANDLE);
    // A string is refused before any slot is looked at, with a different error.
    EXPECT_EQ(w.error_of("kind"), ERR_NUMBER_REQUIRED);
}

TEST_F(Folders, russian_file_names_reach_the_file_system_in_its_spelling)
{
    // The source is converted to the game's single-byte encoding, as a game file would be stored;
    // the file must appear under the UTF-8 name, while the text written into it stays in the
    // game's encoding.
    World w(utf8_to_cp1251("t: function { local h := fopen('заметки.txt', 'wt'); fwrite(h, 'да'); fclose(h); }\n"));
    ASSERT_TRUE(w.loaded) << w.compile_messages;
    place(w);
    w.call("t");
    EXPECT_EQ(read_all(game / "заметки.txt"), utf8_to_cp1251("да"));
}

} // namespace
