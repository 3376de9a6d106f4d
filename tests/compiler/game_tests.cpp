// The fixture game that uses every construct: it compiles without a
// message, survives writing and reading in every file form, and the dumper
// shows every function and method without an undecodable byte.
#include "compiler_test_support.h"

#include "dump.h"

#include <gtest/gtest.h>

#include <sstream>

namespace {

// Reads the fixture from the games folder on disk, unlike compile_text, so its includes resolve
// against real files. The fixed timestamp keeps the image the same between runs.
Compiled compile_fixture()
{
    compiler::DiskFiles files;
    compiler::Diagnostics diagnostics;
    compiler::CompileOptions options;
    options.build.timestamp = "Tue Dec 15 08:00:00 2026";
    Compiled c;
    c.ok = compiler::compile_program(std::string(QUILLON_COMPILER_GAMES) + "/everything.t", options, files,
                                     diagnostics, c.image, &c.numbers);
    c.messages = diagnostics.format_all();
    return c;
}

TEST(FixtureGame, compiles_without_messages)
{
    Compiled c = compile_fixture();
    EXPECT_TRUE(c.ok);
    // An empty string means not even a warning was produced.
    EXPECT_EQ(c.messages, "");
}

TEST(FixtureGame, dump_decodes_every_record_in_every_file_form)
{
    Compiled c = compile_fixture();
    ASSERT_TRUE(c.ok) << c.messages;
    // All four combinations of scrambling and fast loading are written and read back, and each
    // must equal the compiled image.
    for (bool scramble : {false, true})
        for (bool fast : {false, true}) {
            GameWriteOptions w;
            w.scramble = scramble;
            w.fast_load = fast;
            std::vector<std::uint8_t> bytes = write_game_image(c.image, w);
            GameFileLayout layout;
            GameImage back = read_game_image(bytes.data(), bytes.size(), &layout);
            EXPECT_EQ(back, c.image);
            std::ostringstream out;
            dump_game(out, back, layout);
            std::string text = out.str();
            EXPECT_EQ(text.find("??"), std::string::npos) << text;
            // These opcode names must each appear in the dump at least once.
            for (const char* op : {"SWITCH", "PASS", "EXPLICIT_INHERIT", "PTR_GET_SELF_PROP", "ASK_IO",
                                   "NEW_OBJECT", "DELETE_OBJECT", "BUILD_LIST", "JUMP_SAVE_TRUE"})
                EXPECT_NE(text.find(op), std::string::npos) << op;
        }
}

TEST(FixtureGame, modify_and_replace_applied)
{
    Compiled c = compile_fixture();
    ASSERT_TRUE(c.ok) << c.messages;
    // Both values are fixed byte strings, so any change to modify/replace handling or to code
    // generation for later shows up as a mismatch here.
    EXPECT_EQ(hex(c.property("lantern", "weight").value), "0A 00 00 00");
    EXPECT_EQ(hex(c.function("later")), "4D 01 18 00 00 14 FF FF 01 02 00 00 00 07 17 21 17");
}

} // namespace
