// A bundled game played from its walkthrough, the way quillon-console plays
// it: the same interpreter thread, host channel and runtime options, driven
// from this thread. Measures
//   - the cost of each turn: processor time of the whole process from handing
//     a command over until the game asks for the next one (median and 99th
//     percentile over every turn of every round);
//   - loading: wall time from starting the interpreter until its first output,
//     against the time to read the game file's bytes;
//   - the start: processor time of the whole process from starting the
//     interpreter until the game first asks for a command (loading, preinit
//     and init), the median over the rounds.
// Lines starting "BENCH|" are the rows bench/run puts in its table; a game
// that cannot be played yet gives "n/a" rows with the reason.
//
//   bench_game NAME GAME WALKTHROUGH [ROUNDS]
//
// The walkthrough's commands are its lines that start with ">".
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <fstream>
#include <string>
#include <vector>

#include "host_channel.h"

namespace {

double process_seconds()
{
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) / 1e9;
}

double wall_seconds()
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

double percentile(std::vector<double> v, double p)
{
    if (v.empty())
        return 0;
    std::sort(v.begin(), v.end());
    std::size_t i = static_cast<std::size_t>(p * static_cast<double>(v.size() - 1) + 0.5);
    return v[std::min(i, v.size() - 1)];
}

std::vector<std::string> read_commands(const char* path)
{
    std::vector<std::string> commands;
    std::ifstream in(path, std::ios::binary);
    std::string line;
    while (std::getline(in, line)) {
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        if (!line.empty() && line[0] == '>')
            commands.push_back(line.substr(1));
    }
    return commands;
}

// Seconds to read the whole file, best of a few reads (warm, as the loader
// finds it after the first read).
double read_bytes_seconds(const char* path, std::size_t* size)
{
    double best = 1e30;
    for (int i = 0; i < 5; ++i) {
        double start = wall_seconds();
        std::FILE* f = std::fopen(path, "rb");
        if (!f)
            return -1;
        std::vector<char> bytes;
        char buffer[65536];
        std::size_t n;
        while ((n = std::fread(buffer, 1, sizeof buffer, f)) > 0)
            bytes.insert(bytes.end(), buffer, buffer + n);
        std::fclose(f);
        best = std::min(best, wall_seconds() - start);
        *size = bytes.size();
    }
    return best;
}

struct Round {
    std::vector<double> turns;  // processor seconds per command
    double first_output = -1;   // wall seconds from start to the first output
    double start_cpu = -1;      // processor seconds from start to the first prompt
    int prompts = 0;            // times the game asked for a command
};

// Plays the game once: every command of the walkthrough, then end of input.
Round play(const std::string& game, const std::vector<std::string>& commands)
{
    Round round;
    host_reset_channel();
    double started = wall_seconds();
    double started_cpu = process_seconds();
    host_start_interpreter_with({"quillon-console", "-m700000", "-double-", "-t-", "-plain", game});
    std::size_t next = 0;
    bool timing = false;
    double turn_start = 0;
    bool input_open = true;
    while (host_interpreter_alive()) {
        host_wait_for_front_end_work(1000);
        std::string output;
        if (host_take_output(output) && round.first_output < 0)
            round.first_output = wall_seconds() - started;
        bool for_saving = false;
        if (host_file_request_pending(&for_saving))
            host_answer_file(nullptr);
        HostDialogRequest request;
        if (host_dialog_request_pending(&request))
            host_answer_dialog(HOST_BUTTON_NONE);
        switch (host_line_wanted()) {
        case HOST_WANT_END:
            host_hand_over_line("");
            break;
        case HOST_WANT_LINE:
        case HOST_WANT_KEY:
            if (timing) {
                round.turns.push_back(process_seconds() - turn_start);
                timing = false;
            }
            if (round.start_cpu < 0)
                round.start_cpu = process_seconds() - started_cpu;
            ++round.prompts;
            if (next < commands.size()) {
                turn_start = process_seconds();
                timing = true;
                host_hand_over_line(commands[next++].c_str());
            } else if (input_open) {
                input_open = false;
                host_close_input();
            }
            break;
        case HOST_WANT_NOTHING:
            break;
        }
    }
    host_stop_interpreter();
    return round;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc < 4) {
        std::fprintf(stderr, "usage: bench_game NAME GAME WALKTHROUGH [ROUNDS]\n");
        return 2;
    }
    const char* name = argv[1];
    std::string game = argv[2];
    int rounds = argc > 4 ? std::max(1, std::atoi(argv[4])) : 5;
    std::vector<std::string> commands = read_commands(argv[3]);

    std::vector<double> turns, loads, starts;
    int prompts = 0;
    for (int r = 0; r < rounds; ++r) {
        Round round = play(game, commands);
        turns.insert(turns.end(), round.turns.begin(), round.turns.end());
        if (round.first_output >= 0)
            loads.push_back(round.first_output);
        if (round.start_cpu >= 0)
            starts.push_back(round.start_cpu);
        prompts += round.prompts;
        if (round.prompts == 0)
            break;  // the game never asks for a command: nothing to time
    }

    std::size_t size = 0;
    double read_seconds = read_bytes_seconds(game.c_str(), &size);
    if (prompts == 0 || turns.empty()) {
        const char* why = "n/a (quillon-console does not play the game yet: it ends without asking for a command)";
        std::printf("BENCH|turn cost %s, median|n/a|<= 0.5 ms|%s\n", name, why);
        std::printf("BENCH|turn cost %s, 99th percentile|n/a|<= 5 ms|%s\n", name, why);
    } else {
        double median = percentile(turns, 0.5) * 1e3;
        double p99 = percentile(turns, 0.99) * 1e3;
        std::printf("%s: %zu turns over %d rounds: median %.3f ms, 99th percentile %.3f ms, max %.3f ms CPU\n",
                    name, turns.size(), rounds, median, p99, percentile(turns, 1.0) * 1e3);
        std::printf("BENCH|turn cost %s, median|%.3f ms CPU (%zu turns)|<= 0.5 ms|%s\n", name, median,
                    turns.size(), median <= 0.5 ? "yes" : "no");
        std::printf("BENCH|turn cost %s, 99th percentile|%.3f ms CPU|<= 5 ms|%s\n", name, p99,
                    p99 <= 5.0 ? "yes" : "no");
    }
    if (prompts == 0 || loads.empty() || read_seconds <= 0) {
        std::printf("BENCH|load %s until first output|n/a|<= 2 x reading the bytes|%s\n", name,
                    "n/a (quillon-console shows no output of the game yet)");
    } else {
        double load = percentile(loads, 0.5);
        double ratio = load / read_seconds;
        std::printf("%s: %zu bytes read in %.3f ms; first output after %.3f ms (median of %zu)\n", name, size,
                    read_seconds * 1e3, load * 1e3, loads.size());
        std::printf("BENCH|load %s until first output|%.1f x (%.3f ms vs %.3f ms to read %zu bytes)|<= 2 x reading "
                    "the bytes|%s\n",
                    name, ratio, load * 1e3, read_seconds * 1e3, size, ratio <= 2.0 ? "yes" : "no");
    }
    if (!starts.empty())
        std::printf("BENCH|start %s until the first prompt|%.2f ms CPU (median of %zu)|(see below)|-\n", name,
                    percentile(starts, 0.5) * 1e3, starts.size());
    return 0;
}
