/*
 * Tests command input and the formatter's side outputs: script files, transcript and command log,
 * the input table, closed input, the [More] pause, and capture into a cache object. FrontEnd plays
 * the host's front-end thread, polling the host channel so that calls waiting on a line or on an
 * output hand-over can finish. The fixture resets the channel, char map and formatter and routes
 * the display stream to record_piece, so take_pieces shows what was displayed. Teardown closes the
 * script, transcript and command log before the scratch folder is removed.
 */
#include "charmap.h"
#include "formatter.h"
#include "host_channel.h"
#include "memcache.h"
#include "tads_encodings.h"
#include "text_test_support.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <string>
#include <thread>

namespace {

using text_test::read_file;
using text_test::scratch_dir;
using text_test::take_pieces;
using text_test::write_file;

// Plays the front end on its own thread: takes every output hand-over and
// answers every line wait with `line`.
struct FrontEnd {
    // Atomic because finish sets it on the test thread while the worker reads it.
    std::atomic<bool> stop{false};
    std::string line;
    std::string taken;  // all output taken, read after join
    std::thread thread;
    // The loop polls with a short wait, so a stop request is seen on its next turn.
    explicit FrontEnd(std::string answer) : line(std::move(answer))
    {
        thread = std::thread([this] {
            while (!stop.load()) {
                host_wait_for_front_end_work(20);
                std::string out;
                if (host_take_output(out))
                    taken += out;
                // Every kind of wait gets the same answer: a command line, a [More] key, or
                // host_read_key.
                if (host_line_wanted() != HOST_WANT_NOTHING)
                    host_hand_over_line(line.c_str());
            }
        });
    }
    // The joinable check lets the destructor call this again after an explicit finish.
    void finish()
    {
        stop = true;
        if (thread.joinable())
            thread.join();
    }
    ~FrontEnd() { finish(); }
};

struct InputFixture : ::testing::Test {
    std::filesystem::path dir = scratch_dir("input");
    // With game hooks removed and paging off, output goes straight to record_piece without pauses.
    // Clearing the recorded pieces drops anything an earlier test left behind.
    void SetUp() override
    {
        host_reset_channel();
        charmap_reset();
        out_init();
        out_set_game_hooks(nullptr);
        out_set_paging(false);
        out_display_stream()->display = text_test::record_piece;
        text_test::recorded_pieces().clear();
    }
    void TearDown() override
    {
        script_close();
        out_close_transcript();
        out_close_command_log();
        out_set_paging(false);
        charmap_reset();
        std::filesystem::remove_all(dir);
    }
};

TEST_F(InputFixture, script_lines_then_host_line_reach_transcript_and_command_log)
{
    // Only lines starting with '>' are commands. The comment and blank lines are skipped and the
    // "\r\n" ending is trimmed, as the two reads below show.
    write_file(dir / "script.cmd", ">look\n# not a command\n\n>go north\r\n");
    ASSERT_EQ(script_open((dir / "script.cmd").c_str(), false), 0);
    // While one script is open, a second open returns 1.
    EXPECT_EQ(script_open((dir / "script.cmd").c_str(), false), 1);  // one at a time
    ASSERT_EQ(out_open_transcript((dir / "t.txt").c_str()), 0);
    ASSERT_EQ(out_open_command_log((dir / "c.txt").c_str()), 0);

    char line[64];
    ASSERT_EQ(read_command_line(nullptr, line, sizeof line), 0);
    EXPECT_STREQ(line, "look");
    ASSERT_EQ(read_command_line(nullptr, line, sizeof line), 0);
    EXPECT_STREQ(line, "go north");
    EXPECT_EQ(take_pieces(), "look|\n|go north|\n");  // echoed: the script is not quiet

    {
        // Once the script is used up, the read falls through to the host. The scope ends before
        // the checks, so the front-end thread has been joined by then.
        FrontEnd front("typed");
        ASSERT_EQ(read_command_line("What? ", line, sizeof line), 0);
    }
    EXPECT_STREQ(line, "typed");
    EXPECT_FALSE(script_is_open());
    // The end of a script turns paging on.
    EXPECT_TRUE(out_set_paging(false));

    out_close_transcript();
    out_close_command_log();
    // The transcript keeps the prompt before the typed line, while the command log holds only the
    // commands, each after '>'.
    EXPECT_EQ(read_file(dir / "t.txt"), ">look\n>go north\nWhat? >typed\n");
    EXPECT_EQ(read_file(dir / "c.txt"), ">look\n>go north\n>typed\n");
}

TEST_F(InputFixture, transcript_holds_displayed_text_once_even_while_paging)
{
    // The display again goes to the host channel, so paged text takes the hand-over path, yet the
    // transcript must still hold each line once.
    out_init();  // the display stream back on host_display
    ASSERT_EQ(out_open_transcript((dir / "t.txt").c_str()), 0);
    out_print("before\\n");
    out_set_paging(true);
    out_print("paged\\n");
    out_set_paging(false);
    out_close_transcript();
    EXPECT_EQ(read_file(dir / "t.txt"), "before\npaged\n");
    // No front end took this test's hand-overs, so the channel is reset to drop them.
    host_reset_channel();
}

TEST_F(InputFixture, quiet_script_shows_nothing_and_long_lines_are_cut)
{
    // The 100-character command must be cut to 15 characters plus the terminator. Its remainder is
    // dropped rather than read as the next command, because the next read gives "i".
    write_file(dir / "quiet.cmd", ">" + std::string(100, 'w') + "\n>i\n");
    ASSERT_EQ(script_open((dir / "quiet.cmd").c_str(), true), 0);
    char line[16];
    ASSERT_EQ(read_command_line(nullptr, line, sizeof line), 0);
    EXPECT_EQ(std::string(line), std::string(15, 'w'));  // cut to the buffer
    ASSERT_EQ(read_command_line(nullptr, line, sizeof line), 0);
    EXPECT_STREQ(line, "i");
    EXPECT_EQ(take_pieces(), "");
}

TEST_F(InputFixture, typed_line_goes_through_the_input_table)
{
    std::string map(CHARMAP_SIGNATURE, CHARMAP_SIGNATURE_SIZE);
    // Identifier "1251", then name length 2 and the name 'm' with its zero byte. The input table
    // that follows changes only 'a' to 'A'.
    map += std::string("1251\x02\x00m\x00", 8);
    for (int i = 0; i < 256; ++i)
        map += static_cast<char>(i == 'a' ? 'A' : i);
    for (int i = 0; i < 256; ++i)
        map += static_cast<char>(i);
    map += "XXXX";
    write_file(dir / "m.tcp", map);
    ASSERT_EQ(charmap_load((dir / "m.tcp").c_str()), 0);
    char line[32];
    {
        FrontEnd front("take all");
        ASSERT_EQ(read_command_line(nullptr, line, sizeof line), 0);
    }
    EXPECT_STREQ(line, "tAke All");
}

TEST_F(InputFixture, closed_input_ends_reading)
{
    host_close_input();
    char line[32];
    // Reading with input closed may still hand output to the front end, so this thread takes it.
    // It stops at the first take or after 30 seconds.
    std::thread taker([] {
        // The wait may return at once (no thread runs, so it counts as
        // finished): bound the loop by time, not by turns.
        std::string out;
        auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        while (!host_take_output(out) && std::chrono::steady_clock::now() < deadline) {
            host_wait_for_front_end_work(20);
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
    });
    EXPECT_EQ(read_command_line(nullptr, line, sizeof line), 1);
    taker.join();
}

TEST_F(InputFixture, more_prompt_pauses_after_a_screenful_and_ends)
{
    out_set_paging(true);
    // The empty answer dismisses the pause.
    FrontEnd front("");
    for (int i = 0; i < 30; ++i)
        out_print("line\\n");
    out_set_paging(false);
    // With paging off, this key wait gives the front end one more turn to take the output left
    // after the pause before it is stopped.
    host_read_key();  // one more hand-over, so the front end sees the rest
    front.finish();
    // One pause: the answer to it starts a new screenful.
    std::size_t first = front.taken.find("[More]");
    ASSERT_NE(first, std::string::npos);
    EXPECT_EQ(front.taken.find("[More]", first + 1), std::string::npos);
    // "[More]" has six characters, and six blanks between carriage returns overwrite it.
    EXPECT_NE(front.taken.find("\r      \r"), std::string::npos);
    // 24 lines before the pause, the rest after it.
    std::string pieces = take_pieces();
    std::size_t lines = 0;
    for (std::size_t p = pieces.find("line"); p != std::string::npos; p = pieces.find("line", p + 1))
        ++lines;
    // The prompt went to the host, while all 30 lines still reached record_piece, so none were
    // lost at the pause.
    EXPECT_EQ(lines, 30u);
}

TEST_F(InputFixture, capture_keeps_text_and_escapes_in_a_cache_object)
{
    ErrorContext ec;
    McmGlobalContext* global = mcmini(0xFFFFFFFF, 16, 0, nullptr, nullptr, &ec);
    CacheContext* cache = mcm_client_init(global, 16, nullptr, nullptr, nullptr, nullptr);
    out_capture(cache, true);
    ASSERT_NE(out_capture_object(), OBJ_NONE);
    std::string long_text(300, 'c');
    // The captured bytes are a, backslash, n, b, X. The newline escape is kept as written, while
    // the capitalising escape is applied to the x.
    out_print("a\\nb\\^x");
    out_print(long_text.c_str());
    out_capture(cache, false);
    EXPECT_EQ(take_pieces(), "");
    ASSERT_EQ(out_capture_length(), 5u + 300u);
    std::uint8_t* data = mcm_lock(cache, out_capture_object());
    EXPECT_EQ(std::string(reinterpret_cast<char*>(data), 5), "a\\nbX");
    mcm_unlock(cache, out_capture_object());
    // Setting the length to zero discards the captured text.
    out_set_capture_length(0);
    EXPECT_EQ(out_capture_length(), 0u);
    // Capturing off: text reaches the display again.
    out_print("shown\\n");
    EXPECT_EQ(take_pieces(), "shown|\n");
    // The stream's capture fields are cleared by hand before the cache is freed, so the stream
    // keeps no object or cache from it.
    out_display_stream()->capture_object = OBJ_NONE;
    out_display_stream()->capture_cache = nullptr;
    mcm_client_term(cache);
    mcm_term(global);
}

// The shell runs one game after another in one process: a new run's capture
// must live in the new run's cache, never in the one freed with the last run.
TEST_F(InputFixture, a_new_run_captures_into_its_own_cache)
{
    ErrorContext ec;
    McmGlobalContext* first_global = mcmini(0xFFFFFFFF, 16, 0, nullptr, nullptr, &ec);
    CacheContext* first = mcm_client_init(first_global, 16, nullptr, nullptr, nullptr, nullptr);
    out_capture(first, true);
    out_print("old");
    out_capture(first, false);
    mcm_client_term(first);
    mcm_term(first_global);

    // out_init must drop the capture object of the freed cache, which the next check confirms.
    out_init();
    EXPECT_EQ(out_capture_object(), OBJ_NONE);
    McmGlobalContext* global = mcmini(0xFFFFFFFF, 16, 0, nullptr, nullptr, &ec);
    CacheContext* cache = mcm_client_init(global, 16, nullptr, nullptr, nullptr, nullptr);
    out_capture(cache, true);
    out_print("new");
    out_capture(cache, false);
    ASSERT_EQ(out_capture_length(), 3u);
    std::uint8_t* data = mcm_lock(cache, out_capture_object());
    EXPECT_EQ(std::string(reinterpret_cast<char*>(data), 3), "new");
    mcm_unlock(cache, out_capture_object());
    // The formatter is reset before this cache is freed, so it holds no capture in it.
    out_init();
    mcm_client_term(cache);
    mcm_term(global);
}

} // namespace
