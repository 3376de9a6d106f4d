// Built-ins that talk to the player or the formatter: yorn, input, askfile,
// outhide, and those that set the parser's pronouns.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <unistd.h>

#include "builtin_world.h"
#include "console.h"
#include "fake_front_end.h"
#include "formatter.h"
#include "host_channel.h"

namespace {

// Reads the whole file as raw bytes. The logging test calls it only after logging(nil) has closed
// the transcript, then searches the text.
std::string read_file(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// Fixture for tests that need a front end to answer the game. The host channel is reset before
// each test and again after the front end is stopped, so input or output queued by one test does
// not reach the next.
class PlayerInput : public ::testing::Test {
protected:
    FakeFrontEnd front_end;
    void SetUp() override { host_reset_channel(); }
    void TearDown() override
    {
        front_end.stop();
        host_reset_channel();
    }
};

TEST_F(PlayerInput, yorn_matches_the_answer_after_blanks_and_input_keeps_backslashes)
{
    World w("y: function { local i, l := []; for (i := 1; i <= 5; i++) l := l + yorn(); return l; }\n"
            "i: function { return input(); }\n");
    ASSERT_TRUE(w.loaded) << w.compile_messages;
    // The lines are used in order: the five yorn() calls in y take the first five, and the first
    // call of i takes the sixth, so the second call of i finds nothing left.
    front_end.lines = {"Yes", "  no", "maybe", "", "nyet", "a\\b c"};
    front_end.start();
    // yorn goes by the first letter after leading blanks. "Yes" gives 1, "  no" gives 0, "maybe"
    // and the empty line give -1, and "nyet" gives 0 because it starts with n.
    EXPECT_EQ(w.call("y"), "[1 0 -1 -1 0]");
    // Printing the line later shows it as typed: the backslash is doubled.
    EXPECT_EQ(w.call("i"), "'a\\\\b c'");
    // No more input: the game ends.
    EXPECT_EQ(w.call("i"), "[E1017]");
}

TEST_F(PlayerInput, askfile_guesses_the_file_type_and_answers_in_both_forms)
{
    World w("script: function { return askfile('Save script as'); }\n"
            "text: function { return askfile('Write notes', 2, 7, 1); }\n"
            "pick: function { return askfile('Restore which game?'); }\n"
            "cancel: function { return askfile('Open', 1, 11, 1); }\n"
            "cancel0: function { return askfile('Open', 1, 11); }\n");
    ASSERT_TRUE(w.loaded) << w.compile_messages;
    // Each entry answers one file dialog. pick gets the name, and cancel and cancel0 get the two
    // null entries as cancelled dialogs. script and text open no dialog, so they use up no entry.
    front_end.files = {"saves/one.sav", nullptr, nullptr};
    front_end.start();
    // The transcript type is answered without a dialog.
    EXPECT_EQ(w.call("script"), "'logs/log.txt'");
    EXPECT_EQ(w.call("text"), "[0 'logs/log.txt']");
    EXPECT_EQ(w.call("pick"), "'saves/one.sav'");
    // With the fourth argument 1, askfile answers with a list of a status and a name: 0 with the
    // name, or 1 with nil on cancel. Without it, askfile answers with the name alone, or with nil.
    EXPECT_EQ(w.call("cancel"), "[1 nil]");
    EXPECT_EQ(w.call("cancel0"), "nil");
}

TEST_F(PlayerInput, outhide_reports_and_nests_hidden_output)
{
    World w("a: function { local l := []; l := l + outhide(true); \"hidden\"; l := l + outhide(1);\n"
            "  l := l + outhide(true); l := l + outhide(nil); return l; }\n"
            "b: function { local l := []; l := l + outhide(true); l := l + outhide(2);\n"
            "  l := l + outhide(0); return l; }\n"
            "bad: function { return outhide(5); }\n"
            "badtype: function { return outhide('x'); }\n");
    ASSERT_TRUE(w.loaded) << w.compile_messages;
    front_end.start();
    // The formatter is set up and the direct print hook is cleared, so the game's strings pass
    // through the formatter whose hiding outhide controls and reports.
    out_init();
    w.run.print_text = nullptr;  // through the formatter, which hides
    // In a, "hidden" is printed between the first two outhide calls, and the second call reports
    // true. In b, nothing is printed between the first two calls, and the second call reports nil.
    EXPECT_EQ(w.call("a"), "[0 true 2 nil]");
    EXPECT_EQ(w.call("b"), "[0 nil true]");
    // A number outside the accepted arguments raises E1024, while a string raises the type error
    // E1003, so the two checks give different errors.
    EXPECT_EQ(w.call("bad"), "[E1024]");
    EXPECT_EQ(w.call("badtype"), "[E1003]");
}

TEST_F(PlayerInput, caps_and_nocaps_change_the_next_letter_printed)
{
    World w("c: function { caps(); \"hello, \"; nocaps(); \"WORLD\"; }\n");
    ASSERT_TRUE(w.loaded) << w.compile_messages;
    out_init();
    w.run.print_text = nullptr;
    w.call("c");
    // Flushing at a line end moves the formatter's buffered text into the host channel's pending
    // output, which is where the check searches. caps raises the h, nocaps lowers the W, and the
    // rest of each string is printed as written.
    out_flush(OUT_FLUSH_LINE_END);
    EXPECT_NE(host_output_text(host_channel.pending_output).find("Hello, wORLD"), std::string::npos)
        << host_channel.pending_output;
}

TEST(Pronouns, setit_sets_it_him_her_and_them)
{
    World w("rock: object ;\nbox: object ;\n"
            "one: function { setit(rock); }\n"
            "many: function { setit([rock 5 'x' box]); }\n"
            "her: function { setit(box, 2); }\n"
            "him: function { setit(nil, 1); }\n"
            "none: function { setit(nil); }\n"
            "bad: function { setit('x'); }\n");
    ASSERT_TRUE(w.loaded) << w.compile_messages;
    // him is preset so the later setit(nil, 1) has a value to clear.
    w.voc.him = w["rock"];
    // From a list, only objects are kept: 5 and 'x' are dropped, so them holds rock and box, and
    // it is cleared. The single-object call that follows does the reverse: it sets it and empties
    // them.
    w.call("many");
    EXPECT_EQ(w.voc.it, OBJ_NONE);
    ASSERT_EQ(w.voc.them_count, 2);
    EXPECT_EQ(w.voc.them[0], w["rock"]);
    EXPECT_EQ(w.voc.them[1], w["box"]);
    w.call("one");
    EXPECT_EQ(w.voc.it, w["rock"]);
    EXPECT_EQ(w.voc.them_count, 0);
    w.call("her");
    EXPECT_EQ(w.voc.her, w["box"]);
    EXPECT_EQ(w.voc.it, w["rock"]);
    w.call("him");
    EXPECT_EQ(w.voc.him, OBJ_NONE);
    w.call("none");
    EXPECT_EQ(w.voc.it, OBJ_NONE);
    EXPECT_EQ(w.error_of("bad"), ERR_BUILTIN_TYPE);
}

TEST_F(PlayerInput, logging_opens_and_closes_the_transcript)
{
    // The process id in the folder name keeps concurrent runs of the suite from sharing a log
    // file.
    auto dir = std::filesystem::temp_directory_path() / ("quillon_builtins_log_" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir);
    std::string path = (dir / "game.log").string();
    World w("on: function { logging('" + path + "'); \"Logged line.\\n\"; }\n"
            "off: function { logging(nil); }\n"
            "bad: function { logging(5); }\n");
    ASSERT_TRUE(w.loaded) << w.compile_messages;
    // A name the game makes up outside its folder needs write level 0.
    w.builtins.write_level = 0;
    front_end.start();
    out_init();
    w.run.print_text = nullptr;
    w.call("on");
    EXPECT_TRUE(transcript_is_open());
    w.call("off");
    EXPECT_FALSE(transcript_is_open());
    // The file is read only after logging(nil) has closed the transcript.
    EXPECT_NE(read_file(path).find("Logged line."), std::string::npos);
    // A value that is neither a string nor nil raises ERR_STRING_REQUIRED.
    EXPECT_EQ(w.error_of("bad"), ERR_STRING_REQUIRED);
    std::filesystem::remove_all(dir);
}

TEST(GameControl, restore_of_nil_asks_for_a_startup_game_the_host_never_names)
{
    World w("r: function { return restore(nil); }\n");
    ASSERT_TRUE(w.loaded) << w.compile_messages;
    // With no startup game named by the host, restore(nil) returns the code 6 instead of raising
    // an error.
    EXPECT_EQ(w.call("r"), "6");
}

TEST(GameControl, save_and_restore_round_trip_with_the_default_extension)
{
    auto dir = std::filesystem::temp_directory_path() / ("quillon_builtins_save_" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir);
    std::string base = (dir / "slot").string();
    World w("box: object n = 1 ;\n"
            "s: function { return save('" + base + "'); }\n"
            "change: function { box.n := 5; setfuse(fuse, 3, 7); }\n"
            "r: function { return restore('" + base + "'); }\n"
            "missing: function { return restore('" + base + "-none'); }\n"
            "state: function { return [box.n getfuse(fuse, 7)]; }\n"
            "fuse: function(x) { }\n");
    ASSERT_TRUE(w.loaded) << w.compile_messages;
    // A name the game makes up outside its folder needs write level 0.
    w.builtins.write_level = 0;
    // save returns nil on success and appends the .sav extension, as the next check on base +
    // ".sav" shows.
    EXPECT_EQ(w.call("s"), "nil");
    EXPECT_TRUE(std::filesystem::exists(base + ".sav"));
    // The savepoint is made after the save and before the change, so the undo log holds a state
    // that the restore then replaces.
    w.savepoint();
    w.call("change");
    EXPECT_EQ(w.call("state"), "[5 3]");
    // The parser flags are cleared first, so the check after the restore shows that restore set
    // VOC_FLAG_DISCARD_LINE.
    w.voc.parser_flags = 0;
    EXPECT_EQ(w.call("r"), "0");
    // Both the property change and the fuse set after the save are gone, so getfuse answers nil.
    EXPECT_EQ(w.call("state"), "[1 nil]");
    EXPECT_NE(w.voc.parser_flags & VOC_FLAG_DISCARD_LINE, 0);
    // The undo log described the state that was replaced.
    EXPECT_FALSE(undo_has_savepoint(w.undo));
    // A file that does not exist makes restore return 1 rather than raise an error.
    EXPECT_EQ(w.call("missing"), "1");
    std::filesystem::remove_all(dir);
}

} // namespace
