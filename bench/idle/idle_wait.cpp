// How much CPU a game uses while it waits for the player: the interpreter
// thread shows a text, hands it over and waits for a line; meanwhile this
// process does nothing else for a second (or the seconds given) and then
// reports the CPU time the process used. Goal: under 0.5 % of one core.
//
//   bench_idle_wait [SECONDS]
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <string>
#include <thread>

#include "entry.h"
#include "host_channel.h"

// The run-time as this benchmark needs it: one text, then a line wait.
int runtime_entry(int, char**, HostAppContext*, const char*)
{
    host_display("Waiting for the player.");
    char line[100];
    host_read_line(line, sizeof line);
    return 0;
}

namespace {

double cpu_seconds()
{
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) / 1e9;
}

} // namespace

int main(int argc, char** argv)
{
    double seconds = argc > 1 ? std::atof(argv[1]) : 1.0;
    host_start_interpreter_with({"Quillon"});
    std::string output;
    while (!host_take_output(output))
        host_wait_for_front_end_work(100);
    while (host_line_wanted() != HOST_WANT_LINE)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));

    double start = cpu_seconds();
    std::this_thread::sleep_for(std::chrono::duration<double>(seconds));
    double used = cpu_seconds() - start;

    host_stop_interpreter();
    double percent = 100.0 * used / seconds;
    std::printf("waiting interpreter: %.3f ms CPU over %.1f s = %.3f %% of one core (goal: under 0.5 %%)\n",
                used * 1000.0, seconds, percent);
    std::printf("BENCH|idle, console (game waiting for a command)|%.3f %% of a core|< 0.5 %%|%s\n", percent,
                percent < 0.5 ? "yes" : "no");
    return 0;
}
