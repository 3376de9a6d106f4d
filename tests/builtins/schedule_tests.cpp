// Daemons, fuses and notifiers through the built-ins that set them, the end
// of a turn that runs them, and the undo log that takes their changes back.
#include <gtest/gtest.h>

#include <string>

#include "builtin_world.h"
#include "schedule.h"

namespace {

// Functions print a letter and their argument, so the output shows what ran
// and in which order.
const char* const SCHEDULE_GAME =
    "fuse: function(arg) { \"F\"; say(arg); }\n"
    "daemon: function(arg) { \"D\"; say(arg); }\n"
    "again: function(arg) { \"A\"; setfuse(again, 1, arg); }\n"
    "quitter: function(arg) { \"Q\"; exit; \"never\"; }\n"
    "aborter: function(arg) { \"B\"; abort; }\n"
    "failer: function(arg) { \"X\"; return 1 + nil; }\n"
    "bell: object ring = { \"R\"; } chime = { \"C\"; } ;\n";

// Puts SCHEDULE_GAME in front of each test's source, so every test can name fuse, daemon, again,
// bell and the rest.
struct ScheduleWorld : World {
    explicit ScheduleWorld(const std::string& source) : World(std::string(SCHEDULE_GAME) + source) {}

    // One end of turn with daemons, as command execution runs it: what it
    // printed, then "=status", or "[E<n>]" when an error passed on.
    std::string end_turn(int status = 0)
    {
        output.clear();
        try {
            // The true argument runs daemons. With false, as in the hook test, only the
            // end-of-command hook runs.
            int result = voc_end_turn(&voc, status, true, (*this)["Me"], OBJ_NONE, nullptr, 0, OBJ_NONE, OBJ_NONE);
            output += "=" + std::to_string(result);
        } catch (const TadsError& e) {
            output += "[E" + std::to_string(e.number) + "]";
        }
        // Resets the VM stack, so values left on it by a thrown error do not carry into the next
        // call.
        run.stack_top = run.stack_base;
        return output;
    }
};

TEST(Schedule, fuse_set_with_zero_turns_runs_at_the_next_end_of_turn_once)
{
    ScheduleWorld w("go: function { setfuse(fuse, 0, 7); }\n");
    ASSERT_TRUE(w.loaded) << w.compile_messages;
    w.call("go");
    EXPECT_EQ(w.end_turn(), "F7=0");
    // The fuse was removed after it ran, so the second end of turn prints nothing.
    EXPECT_EQ(w.end_turn(), "=0");
}

TEST(Schedule, fuse_that_sets_itself_again_stays_scheduled)
{
    ScheduleWorld w("go: function { setfuse(again, 0, 1); }\n"
                    "tick: function { incturn(); }\n"
                    "left: function { return getfuse(again, 1); }\n");
    ASSERT_TRUE(w.loaded) << w.compile_messages;
    w.call("go");
    EXPECT_EQ(w.end_turn(), "A=0");
    EXPECT_EQ(w.call("left"), "1");
    w.call("tick");
    // incturn() brings again from 1 to 0. A fuse due on the last counted turn waits for the end of
    // the turn, where again runs and sets itself to 1 once more.
    EXPECT_EQ(w.end_turn(), "A=0");
    EXPECT_EQ(w.call("left"), "1");
}

TEST(Schedule, daemons_run_every_turn_in_slot_order_and_are_removed_by_argument)
{
    ScheduleWorld w("go: function { setdaemon(daemon, 1); setdaemon(daemon, 2); setdaemon(daemon, nil); }\n"
                    "drop: function { remdaemon(daemon, 1); remdaemon(daemon, 9); }\n"
                    "run: function { rundaemons(); }\n");
    ASSERT_TRUE(w.loaded) << w.compile_messages;
    w.call("go");
    // Daemons run in the order they were set. say(nil) prints nothing, so the daemon with a nil
    // argument shows only "D".
    EXPECT_EQ(w.end_turn(), "D1D2D=0");
    EXPECT_EQ(w.end_turn(), "D1D2D=0");
    w.call("drop");
    // remdaemon removes only the entry whose function and argument both match. remdaemon(daemon,
    // 9) matches no entry, and daemon 2 and the nil daemon keep running.
    EXPECT_EQ(w.end_turn(), "D2D=0");
    // rundaemons runs the daemons outside an end of turn, with the same output.
    EXPECT_EQ(w.run_only("run"), "D2D");
}

TEST(Schedule, notify_with_zero_turns_calls_every_turn_until_removed)
{
    ScheduleWorld w("go: function { notify(bell, &ring, 0); }\n"
                    "stop: function { unnotify(bell, &ring); }\n"
                    "left: function { return getfuse(bell, &ring); }\n");
    ASSERT_TRUE(w.loaded) << w.compile_messages;
    w.call("go");
    // An every-turn notifier reports 65535 from getfuse. Once unnotify has removed it, getfuse
    // gives nil.
    EXPECT_EQ(w.call("left"), "65535");
    EXPECT_EQ(w.end_turn(), "R=0");
    EXPECT_EQ(w.end_turn(), "R=0");
    w.call("stop");
    EXPECT_EQ(w.end_turn(), "=0");
    EXPECT_EQ(w.call("left"), "nil");
}

TEST(Schedule, incturn_runs_fuses_that_fall_due_before_its_last_turn)
{
    ScheduleWorld w("two: function { setfuse(fuse, 2, 2); notify(bell, &chime, 3); }\n"
                    "three: function { setfuse(fuse, 3, 3); }\n"
                    "inc: function { incturn(3); \"|\"; }\n"
                    "bad: function { incturn(0); }\n");
    ASSERT_TRUE(w.loaded) << w.compile_messages;
    w.call("two");
    w.call("three");
    // The fuse due in 2 turns runs inside incturn; the fuse and the notifier
    // due in 3 are left for the end of the turn, fuses first.
    EXPECT_EQ(w.run_only("inc"), "F2|");
    // incturn(3) counts the turns. The fuse set to 2 reaches zero before the last turn and runs
    // inside incturn. The fuse and the notifier set to 3 reach zero on the last turn and wait for
    // the end of the turn, where the fuse runs before the notifier.
    EXPECT_EQ(w.end_turn(), "F3C=0");
    // A turn count of zero raises ERR_BUILTIN_VALUE.
    EXPECT_EQ(w.error_of("bad"), ERR_BUILTIN_VALUE);
}

TEST(Schedule, skipturn_past_a_fuse_removes_it_unrun)
{
    ScheduleWorld w("go: function { setfuse(fuse, 2, 1); setfuse(fuse, 5, 2); notify(bell, &ring, 1); }\n"
                    "skip: function { skipturn(3); }\n"
                    "left: function { return [getfuse(fuse, 1) getfuse(fuse, 2) getfuse(bell, &ring)]; }\n");
    ASSERT_TRUE(w.loaded) << w.compile_messages;
    w.call("go");
    EXPECT_EQ(w.run_only("skip"), "");
    // skipturn(3) removes the fuse due in 2 and the notifier due in 1 without running them. The
    // fuse due in 5 is left with 2 turns.
    EXPECT_EQ(w.call("left"), "[nil 2 nil]");
    EXPECT_EQ(w.end_turn(), "=0");
}

TEST(Schedule, exit_and_exitobj_in_a_daemon_stop_only_that_daemon)
{
    ScheduleWorld w("leaver: function(arg) { \"L\"; exitobj; \"never\"; }\n"
                    "go: function { setdaemon(quitter, 0); setdaemon(leaver, 0); setdaemon(daemon, 3); "
                    "setfuse(quitter, 0, 4); setfuse(fuse, 0, 5); }\n");
    ASSERT_TRUE(w.loaded) << w.compile_messages;
    // exitobj as command execution knows it: the signal 1019.
    w.table[BI_EXITOBJ] = [](BuiltinContext* ctx, int) { builtin_error(ctx, ERR_SIGNAL_EXIT_OBJECT); };
    w.call("go");
    // Each exit or exitobj stops only the function it is in, never the word after it. All daemons
    // run first (Q, L, D3), then the fuses (Q, F5), and the status stays 0.
    EXPECT_EQ(w.end_turn(), "QLD3QF5=0");
}

TEST(Schedule, abort_in_a_daemon_becomes_the_status_and_other_errors_pass_on)
{
    ScheduleWorld w("ab: function { setdaemon(aborter, 0); setdaemon(daemon, 1); }\n"
                    "clear: function { remdaemon(aborter, 0); setdaemon(failer, 0); }\n");
    ASSERT_TRUE(w.loaded) << w.compile_messages;
    w.call("ab");
    // abort ends the daemons of this turn; the turn still ends normally.
    EXPECT_EQ(w.end_turn(), "B=1014");
    w.call("clear");
    // The failing daemon took the freed first slot, so it runs first and
    // the error ends the turn's daemons.
    EXPECT_EQ(w.end_turn(), "X[E1008]");
}

TEST(Schedule, end_of_turn_runs_daemons_then_fuses_then_the_hook_with_its_arguments)
{
    ScheduleWorld w("yn: function(x) { if (x) \"y\"; else \"n\"; }\n"
                    "endCommand: function(actor, verb, dobjs, prep, iobj, status) {\n"
                    "  \"H\"; say(status); \" \"; say(length(dobjs)); \" \";\n"
                    "  yn(length(dobjs) = 3 and dobjs[2] = nil and dobjs[3] = Me); yn(actor = Me);\n"
                    "  yn(verb = nil); yn(prep = nil); yn(iobj = rock); }\n"
                    "rock: object ;\n"
                    "go: function { setfuse(fuse, 0, 1); setdaemon(daemon, 2); }\n");
    ASSERT_TRUE(w.loaded) << w.compile_messages;
    w.call("go");
    // The second entry is OBJ_NONE, which the hook sees as nil. The hook's yn checks therefore
    // confirm a length of 3, a nil second entry and Me third.
    std::uint16_t dobjs[] = {w["rock"], OBJ_NONE, w["Me"]};
    w.output.clear();
    int status = -1;
    try {
        status = voc_end_turn(&w.voc, 5, true, w["Me"], OBJ_NONE, dobjs, 3, OBJ_NONE, w["rock"]);
    } catch (const TadsError& e) {
        ADD_FAILURE() << "error " << e.number;
    }
    EXPECT_EQ(status, 5);
    // The order is daemon, fuse, then hook. The hook receives the status 5 and three direct
    // objects, and voc_end_turn returns that status.
    EXPECT_EQ(w.output, "D2F1H5 3 yyyyy");
    // Without daemons only the hook runs.
    w.output.clear();
    voc_end_turn(&w.voc, 0, false, w["Me"], OBJ_NONE, nullptr, 0, OBJ_NONE, OBJ_NONE);
    // The first n comes from the empty direct-object list. The last n comes from the iobj, which
    // is now OBJ_NONE and not rock.
    EXPECT_EQ(w.output, "H0 0 nyyyn");
}

TEST(Schedule, full_tables_raise_their_own_errors_and_change_nothing)
{
    ScheduleWorld w("fuses: function { local i; for (i := 1; i <= 100; i++) setfuse(fuse, 5, i); "
                    "setfuse(fuse, 5, 101); }\n"
                    "daemons: function { local i; for (i := 1; i <= 101; i++) setdaemon(daemon, i); }\n"
                    "notifiers: function { local i; for (i := 1; i <= 201; i++) notify(bell, &ring, i); }\n"
                    "last: function { return getfuse(fuse, 101); }\n"
                    "textarg: function { setfuse(fuse, 1, 'text'); }\n"
                    "listarg: function { setdaemon(daemon, [1]); }\n");
    ASSERT_TRUE(w.loaded) << w.compile_messages;
    EXPECT_EQ(w.error_of("fuses"), ERR_TOO_MANY_FUSES);
    // getfuse answers nil for argument 101, so the fuse that raised the error was not stored.
    EXPECT_EQ(w.call("last"), "nil");
    EXPECT_EQ(w.error_of("daemons"), ERR_TOO_MANY_DAEMONS);
    EXPECT_EQ(w.error_of("notifiers"), ERR_TOO_MANY_NOTIFIERS);
    // A string argument for setfuse and a list argument for setdaemon both raise
    // ERR_SCHEDULE_ARGUMENT.
    EXPECT_EQ(w.error_of("textarg"), ERR_SCHEDULE_ARGUMENT);
    EXPECT_EQ(w.error_of("listarg"), ERR_SCHEDULE_ARGUMENT);
}

TEST(Schedule, undo_takes_back_setting_removing_and_counting_down)
{
    ScheduleWorld w("go: function { setfuse(fuse, 3, 1); setdaemon(daemon, 2); }\n"
                    "change: function { remdaemon(daemon, 2); setfuse(fuse, 9, 3); incturn(); }\n"
                    "state: function { return [getfuse(fuse, 1) getfuse(fuse, 3)]; }\n"
                    "back: function { return undo(); }\n");
    ASSERT_TRUE(w.loaded) << w.compile_messages;
    w.savepoint();
    w.call("go");
    w.savepoint();
    w.call("change");
    // incturn counts both fuses down by one: 3 becomes 2 and 9 becomes 8.
    EXPECT_EQ(w.call("state"), "[2 8]");
    EXPECT_EQ(w.end_turn(), "=0");
    EXPECT_EQ(w.call("back"), "true");
    // The first undo goes back to the savepoint before change. The fuse is at 3 again, the second
    // fuse is gone and the daemon is back, so the next end of turn prints D2.
    EXPECT_EQ(w.call("state"), "[3 nil]");
    EXPECT_EQ(w.end_turn(), "D2=0");
    EXPECT_EQ(w.call("back"), "true");
    EXPECT_EQ(w.call("state"), "[nil nil]");
    EXPECT_EQ(w.end_turn(), "=0");
    // With no savepoint left, undo returns nil.
    EXPECT_EQ(w.call("back"), "nil");
}

TEST(Schedule, huge_turn_counts_cost_no_more_than_small_ones)
{
    ScheduleWorld w("idle: function { setdaemon(daemon, 1); notify(bell, &ring, 0); incturn(2000000000); "
                    "skipturn(2000000000); }\n"
                    "go: function { setfuse(fuse, 2000000000, 1); setfuse(fuse, 1000000000, 2); "
                    "notify(bell, &chime, 1500000000); }\n"
                    "inc: function { incturn(1999999999); }\n"
                    "one: function { incturn(); }\n"
                    "left: function { return [getfuse(fuse, 1) getfuse(fuse, 2) getfuse(bell, &chime)]; }\n");
    ASSERT_TRUE(w.loaded) << w.compile_messages;
    // Nothing is printed here, so incturn and skipturn run neither the daemon nor the every-turn
    // notifier, even across two billion turns.
    EXPECT_EQ(w.run_only("idle"), "");
    w.call("go");
    // The first fuse and the notifier fall due on the way and run then.
    EXPECT_EQ(w.run_only("inc"), "F2C");
    EXPECT_EQ(w.call("left"), "[1 nil nil]");
    // Due on the last turn: left for the end of the turn.
    EXPECT_EQ(w.run_only("one"), "");
    // At the end of the turn, the daemon and the every-turn notifier print before the fuse that
    // incturn() brought to zero.
    EXPECT_EQ(w.end_turn(), "D1RF1=0");
}

TEST(Schedule, restart_empties_the_tables_and_reverts_the_game)
{
    ScheduleWorld w("box: object n = 1 ;\n"
                    "go: function { setdaemon(daemon, 1); setfuse(fuse, 2, 2); box.n := 5; }\n"
                    "again2: function(arg) { \"S\"; say(arg); say(box.n); }\n"
                    "re: function { restart(again2, 9); }\n");
    ASSERT_TRUE(w.loaded) << w.compile_messages;
    // The savepoint taken before go is the state that restart returns to.
    w.savepoint();
    w.call("go");
    // again2 prints the argument 9 and then box.n as 1, so the game was reverted before the
    // function was called. restart then raises E1018.
    EXPECT_EQ(w.call("re"), "S91[E1018]");
    // The daemon and the fuse set by go are gone after the restart.
    EXPECT_EQ(w.end_turn(), "=0");
}

} // namespace
