/*
 * Tests the error layer. Nested frames are covered with signal, rethrow and a scope guard, along
 * with exceptions that are not run-time errors. The message catalogue is loaded from a stream and
 * looked up by number, including how it behaves on cut or inconsistent files. Format texts are
 * expanded with their arguments, and an error is shown as one bracketed line. Frames form a chain
 * through ErrorContext::current_frame that each err_try pushes and pops. A loaded catalogue stays
 * in place until err_close_catalogue.
 */
#include <gtest/gtest.h>

#include <cstring>

#include "errors.h"
#include "host_channel.h"
#include "tads_encodings.h"
#include "test_support.h"

namespace {

// Each test gets its own folder and error context. TearDown closes whatever catalogue the test
// loaded, even after a failed expectation.
struct CatalogueFixture : ::testing::Test {
    TempDir dir;
    ErrorContext ec;

    void load(const std::string& bytes)
    {
        write_file(dir.file("cat.msg"), bytes);
        // Loading reads from the stream's current position, which the section test relies on.
        err_load_catalogue(&ec, std::fopen(dir.file("cat.msg").c_str(), "rb"));
    }
    std::string message(int number)
    {
        char text[ERR_MESSAGE_SIZE];
        err_message(&ec, text, sizeof text, number);
        return text;
    }
    void TearDown() override { err_close_catalogue(&ec); }
};

} // namespace

TEST(ErrorFrames, signal_reaches_only_the_innermost_frame_and_rethrow_passes_it_on_unchanged)
{
    ErrorContext ec;
    int inner_seen = 0;
    int outer_seen = 0;
    std::string outer_text;
    err_try(
        &ec,
        [&] {
            err_try(
                &ec,
                [&] {
                    err_set_arg_string(&ec, 0, "lamp", 4);
                    err_set_arg_number(&ec, 1, 42);
                    err_set_arg_count(&ec, 2);
                    // Two argument slots are filled before the signal, a string and a number. The
                    // outer handler finds them in frame.args.
                    err_signal_args(&ec, ERR_GAME_OPEN, "TADS");
                },
                [&](ErrorFrame& frame) {
                    inner_seen = frame.number;
                    // Inside the handler the frame has already been popped. current_frame is the
                    // enclosing frame, so a rethrow from here goes outward.
                    EXPECT_EQ(ec.current_frame, frame.previous);
                    err_rethrow(&ec, &frame);
                });
            // Reached only if err_rethrow came back instead of leaving the body.
            ADD_FAILURE() << "the rethrown error did not leave the inner body";
        },
        [&](ErrorFrame& frame) {
            outer_seen = frame.number;
            EXPECT_STREQ(frame.facility, "TADS");
            ASSERT_EQ(frame.arg_count, 2);
            outer_text = frame.args[0].text;
            EXPECT_EQ(frame.args[1].number, 42);
        });
    EXPECT_EQ(inner_seen, ERR_GAME_OPEN);
    EXPECT_EQ(outer_seen, ERR_GAME_OPEN);
    EXPECT_EQ(outer_text, "lamp");
    // Once both levels have ended, the chain is empty again.
    EXPECT_EQ(ec.current_frame, nullptr);
}

TEST(ErrorFrames, a_handled_error_and_a_normal_end_both_restore_the_previous_frame)
{
    ErrorContext ec;
    ErrorFrame outer;
    // err_begin and err_end push and pop a frame by hand. err_try must leave the chain at `outer`
    // both after catching a signal and after a body that ends normally.
    err_begin(&ec, &outer);
    err_try(&ec, [&] { err_signal(&ec, "TADS", ERR_DIVIDE_BY_ZERO); }, [&](ErrorFrame& frame) {
        EXPECT_EQ(frame.number, ERR_DIVIDE_BY_ZERO);
        EXPECT_EQ(frame.arg_count, 0);
    });
    EXPECT_EQ(ec.current_frame, &outer);
    err_try(&ec, [] {}, [](ErrorFrame&) { ADD_FAILURE(); });
    EXPECT_EQ(ec.current_frame, &outer);
    err_end(&ec, &outer);
    EXPECT_EQ(ec.current_frame, nullptr);
}

TEST(ErrorFrames, a_stop_that_is_no_run_time_error_passes_frames_and_closes_them)
{
    ErrorContext ec;
    bool handled = false;
    // InterpreterExit is not a signalled error. The handler never sees it, yet err_try still pops
    // its frame while the exception passes through.
    EXPECT_THROW(err_try(&ec, [] { throw InterpreterExit{0}; }, [&](ErrorFrame&) { handled = true; }),
                 InterpreterExit);
    EXPECT_FALSE(handled);
    EXPECT_EQ(ec.current_frame, nullptr);
    {
        // The guard pushes a frame for its scope and pops it when destroyed.
        ErrorFrameGuard guard(&ec);
        EXPECT_NE(ec.current_frame, nullptr);
    }
    EXPECT_EQ(ec.current_frame, nullptr);
}

TEST(ErrorFrames, string_arguments_that_overflow_the_buffer_are_cut_not_overrun)
{
    ErrorContext ec;
    std::string long_text(600, 'x');
    // The 600 bytes fill the string buffer up to its terminator. A string added once the buffer is
    // full comes back empty instead of being written past the end.
    const char* first = err_add_string(&ec, long_text.c_str(), long_text.size());
    EXPECT_EQ(std::strlen(first), ERR_STRING_BUFFER_SIZE - 1);
    EXPECT_STREQ(err_add_string(&ec, "more", 4), "");
}

TEST_F(CatalogueFixture, finds_messages_by_binary_search_and_reports_missing_ones)
{
    // With entries 3, 7 and 12, the lookups hit each entry, a gap between entries, both ends, and
    // numbers far outside the range (0, -5, 70000). Every miss reports 'error not found'.
    load(catalogue_bytes({{3, "three"}, {7, "seven"}, {12, "twelve"}}));
    struct Case {
        int number;
        const char* text;
    } cases[] = {{3, "three"}, {7, "seven"}, {12, "twelve"}, {8, "error not found"},
                 {1, "error not found"}, {13, "error not found"}, {0, "error not found"},
                 {-5, "error not found"}, {70000, "error not found"}};
    for (const Case& c : cases)
        EXPECT_EQ(message(c.number), c.text) << c.number;
}

TEST_F(CatalogueFixture, a_catalogue_of_one_message_finds_it_and_an_empty_one_finds_nothing)
{
    load(catalogue_bytes({{606, "only"}}));
    EXPECT_EQ(message(606), "only");
    EXPECT_EQ(message(605), "error not found");
    err_close_catalogue(&ec);
    // An empty catalogue still counts as loaded. Lookups then give 'error not found', not the
    // no-file text.
    load(catalogue_bytes({}));
    EXPECT_EQ(message(606), "error not found");
}

TEST_F(CatalogueFixture, without_a_catalogue_every_text_says_so)
{
    EXPECT_EQ(message(606), "unknown: no error message file");
}

TEST_F(CatalogueFixture, line_ends_are_stripped_and_a_last_line_may_lack_one)
{
    // Texts ending in CRLF lose both characters.
    load(catalogue_bytes({{1, "crlf"}, {2, "last"}}, "\r\n"));
    EXPECT_EQ(message(1), "crlf");
    std::string bytes = catalogue_bytes({{1, "one"}, {2, "end"}});
    // Removes the file's last line end.
    bytes.pop_back();
    err_close_catalogue(&ec);
    load(bytes);
    EXPECT_EQ(message(2), "end");
}

TEST_F(CatalogueFixture, a_truncated_catalogue_never_reads_past_its_end)
{
    std::string good = catalogue_bytes({{1, "one"}, {2, "two"}, {3, "three"}});
    // Cut inside the index: the catalogue counts as absent.
    load(good.substr(0, 2 + 6 * 2));
    EXPECT_EQ(ec.message_file, nullptr);
    EXPECT_EQ(message(1), "unknown: no error message file");
    // Cut inside the texts: entries beyond the end are not found, a text cut
    // short ends at the end of the file.
    std::size_t two = good.find("two");
    // Only 't' of "two" is kept. Text 1 is whole, text 2 stops at the end of the file, and text 3
    // would start past it.
    load(good.substr(0, two + 1));
    EXPECT_EQ(message(1), "one");
    EXPECT_EQ(message(2), "t");
    EXPECT_EQ(message(3), "error not found");
    // A count that claims far more entries than the file holds.
    err_close_catalogue(&ec);
    // A count of 0xFFFF (65535) with the rest unchanged describes an index that cannot fit in the
    // file, so the load is refused.
    load(std::string("\xFF\xFF", 2) + good.substr(2));
    EXPECT_EQ(message(1), "unknown: no error message file");
}

TEST_F(CatalogueFixture, a_catalogue_found_first_wins_over_a_later_one)
{
    load(catalogue_bytes({{606, "from the file"}}));
    write_file(dir.file("game.msg"), catalogue_bytes({{606, "from the game"}}));
    // A second load while a catalogue is open returns false and leaves the first one in use.
    EXPECT_FALSE(err_load_catalogue(&ec, std::fopen(dir.file("game.msg").c_str(), "rb")));
    EXPECT_EQ(message(606), "from the file");
}

TEST_F(CatalogueFixture, a_catalogue_section_inside_a_larger_file_is_read_from_its_position)
{
    std::string section = catalogue_bytes({{5, "five"}});
    // Offsets count from the start of the file; shift them past the prefix.
    std::string prefix = "GAMEDATA";
    std::string shifted = section;
    // The stored text offset counts from the file's start, so it is moved forward by the 8 bytes
    // of 'GAMEDATA'.
    shifted[4] = static_cast<char>(shifted[4] + prefix.size());
    write_file(dir.file("game.gam"), prefix + shifted);
    std::FILE* f = std::fopen(dir.file("game.gam").c_str(), "rb");
    // The catalogue is read from where the stream stands, not from the start of the file.
    std::fseek(f, static_cast<long>(prefix.size()), SEEK_SET);
    EXPECT_TRUE(err_load_catalogue(&ec, f));
    EXPECT_EQ(message(5), "five");
}

TEST(ErrorFormat, expands_arguments_and_escapes)
{
    // '%s' takes an argument's text, '%d' its number, and '%u' its number as unsigned (-1 gives
    // 4294967295). '%%' prints '%' only when an argument is left over: '%d%%' gives '50' with one
    // argument and '50%' with two. A backslash makes the next character literal. An unknown
    // conversion, or a lone '%' or '\' at the end, prints nothing. A missing argument or one
    // without text expands to nothing.
    struct Case {
        const char* text;
        std::vector<ErrorArg> args;
        const char* expected;
    } cases[] = {
        {"%s %d", {{0, "x"}, {5, nullptr}}, "x 5"},
        {"%d%%", {{50, nullptr}}, "50"},
        {"%d%%", {{50, nullptr}, {0, nullptr}}, "50%"},
        {"\\%d", {{7, nullptr}}, "%d"},
        {"%u", {{-1, nullptr}}, "4294967295"},
        {"a%qb", {{1, nullptr}}, "ab"},
        {"end%", {{1, nullptr}}, "end"},
        {"end\\", {}, "end"},
        {"%s and %s", {{0, "one"}}, "one and "},
        {"%s", {{3, nullptr}}, ""},
    };
    for (const Case& c : cases) {
        char out[64];
        std::size_t n = err_format(out, sizeof out, c.text, static_cast<int>(c.args.size()), c.args.data());
        EXPECT_STREQ(out, c.expected) << c.text;
        EXPECT_EQ(n, std::strlen(c.expected)) << c.text;
    }
}

TEST(ErrorFormat, a_small_buffer_keeps_what_fits_and_reports_the_full_length)
{
    ErrorArg args[] = {{0, "lantern"}, {12345, nullptr}};
    char out[5];
    std::memset(out, 'Z', sizeof out);
    // 'lantern:12345' is 13 characters. The 5-byte buffer keeps 'lant' and the terminator, and the
    // return value still reports the full 13.
    EXPECT_EQ(err_format(out, sizeof out, "%s:%d", 2, args), 13u);
    EXPECT_STREQ(out, "lant");
    char none[1] = {'Z'};
    // A size of 0 writes nothing, not even a terminator, yet the full length 3 is still returned.
    EXPECT_EQ(err_format(none, 0, "abc", 0, nullptr), 3u);
    EXPECT_EQ(none[0], 'Z');
}

TEST_F(CatalogueFixture, an_error_is_shown_as_one_bracketed_line)
{
    load(catalogue_bytes({{617, "bad signature in %s"}}));
    host_reset_channel();
    ErrorArg arg{0, "res.rs0"};
    log_error(&ec, "TADS", 617, 1, &arg);
    // log_error writes a blank line, then '[facility-number: text]' with its arguments expanded,
    // then a newline. The channel closes this piece with \x0A\x0D.
    EXPECT_EQ(std::string(host_channel.pending_output), "\n[TADS-617: bad signature in res.rs0]\n\x0A\x0D");
    host_reset_channel();
}
