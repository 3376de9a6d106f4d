// The schedule in a played game: the daemon, fuse and notifier of a small
// game run at the end of each command, before the end-of-command hook, and
// undo and restart take their changes back.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "play_session.h"

namespace {

std::string trimmed(std::string s)
{
    while (!s.empty() && (s.back() == '\n' || s.back() == ' '))
        s.pop_back();
    while (!s.empty() && (s.front() == '\n' || s.front() == ' '))
        s.erase(s.begin());
    return s;
}

// The replies to every command, in order.
std::vector<std::string> replies(const std::vector<std::string>& commands)
{
    playtest::Session s = playtest::play(CLOCK_GAME, commands, QUILLON_BIN_DIR);
    EXPECT_FALSE(s.timed_out) << s.transcript;
    std::vector<std::string> out;
    for (int i = 0; i < static_cast<int>(commands.size()); ++i)
        out.push_back(trimmed(playtest::reply_to(s.transcript, i)));
    return out;
}

TEST(PlayedSchedule, the_fuse_burns_down_with_the_clock_daemon_and_runs_before_the_hook)
{
    auto r = replies({"light", "left", "wait", "left"});
    EXPECT_EQ(r[0], "[lit][tick][end 0]");
    EXPECT_EQ(r[1], "[left 1][tick][boom 7][end 0]");
    EXPECT_EQ(r[2], "[wait][tick][end 0]");
    EXPECT_EQ(r[3], "[left ][tick][end 0]");
}

TEST(PlayedSchedule, an_every_turn_notifier_rings_until_hushed)
{
    auto r = replies({"ring", "wait", "hush", "wait"});
    EXPECT_EQ(r[0], "[tick][ring][end 0]");
    EXPECT_EQ(r[1], "[wait][tick][ring][end 0]");
    EXPECT_EQ(r[2], "[tick][end 0]");
    EXPECT_EQ(r[3], "[wait][tick][end 0]");
}

TEST(PlayedSchedule, undo_brings_back_a_fuse_that_has_run)
{
    auto r = replies({"light", "wait", "undo", "left", "wait"});
    EXPECT_EQ(r[1], "[wait][tick][boom 7][end 0]");
    // The undo verb aborts, which still ends the turn, without daemons.
    EXPECT_EQ(r[2], "[undone][end 1014]");
    // Back before "wait": one turn left, and it runs again.
    EXPECT_EQ(r[3], "[left 1][tick][boom 7][end 0]");
    EXPECT_EQ(r[4], "[wait][tick][end 0]");
}

TEST(PlayedSchedule, restart_empties_the_tables_and_the_start_sets_the_daemon_again)
{
    auto r = replies({"light", "ring", "restart", "left", "wait"});
    EXPECT_EQ(r[2], "Start.");
    EXPECT_EQ(r[3], "[left ][tick][end 0]");
    EXPECT_EQ(r[4], "[wait][tick][end 0]");
}

} // namespace
