// Runs a command and reports its peak resident size and the processor time
// it used in a window of its run, as the kernel accounts them:
//
//   bench_peak_rss [--input FILE] [--stop-after SECONDS] [--idle-from SECONDS] -- COMMAND [ARG ...]
//
// --input feeds FILE as standard input (else /dev/null); --stop-after ends the
// command (SIGTERM) after that many seconds, for programs that never end by
// themselves (the window); --idle-from reports the processor time used from
// that moment until the stop, as a share of one core. Prints
// "peak_rss_kb N", "idle_percent P" (with --idle-from) and "exit S".
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <string>
#include <sys/resource.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

namespace {

// User plus system seconds of a process so far, from /proc.
double cpu_seconds_of(pid_t pid)
{
    std::string path = "/proc/" + std::to_string(pid) + "/stat";
    std::FILE* f = std::fopen(path.c_str(), "r");
    if (!f)
        return -1;
    char buffer[2048] = {};
    std::size_t n = std::fread(buffer, 1, sizeof buffer - 1, f);
    std::fclose(f);
    buffer[n] = 0;
    // The fields after the command name, which is in parentheses.
    const char* p = std::strrchr(buffer, ')');
    if (!p)
        return -1;
    unsigned long utime = 0, stime = 0;
    // state ppid pgrp session tty tpgid flags minflt cminflt majflt cmajflt utime stime
    if (std::sscanf(p + 2, "%*c %*d %*d %*d %*d %*d %*u %*u %*u %*u %*u %lu %lu", &utime, &stime) != 2)
        return -1;
    return static_cast<double>(utime + stime) / static_cast<double>(sysconf(_SC_CLK_TCK));
}

void sleep_seconds(double s)
{
    timespec t{static_cast<time_t>(s), static_cast<long>((s - static_cast<double>(static_cast<time_t>(s))) * 1e9)};
    while (nanosleep(&t, &t) != 0) {
    }
}

} // namespace

int main(int argc, char** argv)
{
    const char* input = "/dev/null";
    double stop_after = 0, idle_from = -1;
    int i = 1;
    for (; i < argc; ++i) {
        if (!std::strcmp(argv[i], "--input") && i + 1 < argc)
            input = argv[++i];
        else if (!std::strcmp(argv[i], "--stop-after") && i + 1 < argc)
            stop_after = std::atof(argv[++i]);
        else if (!std::strcmp(argv[i], "--idle-from") && i + 1 < argc)
            idle_from = std::atof(argv[++i]);
        else if (!std::strcmp(argv[i], "--")) {
            ++i;
            break;
        } else
            break;
    }
    if (i >= argc) {
        std::fprintf(stderr, "usage: bench_peak_rss [--input FILE] [--stop-after S] [--idle-from S] -- COMMAND...\n");
        return 2;
    }
    pid_t pid = fork();
    if (pid < 0)
        return 1;
    if (pid == 0) {
        int in = open(input, O_RDONLY);
        int out = open("/dev/null", O_WRONLY);
        if (in < 0 || out < 0)
            _exit(127);
        dup2(in, 0);
        dup2(out, 1);
        dup2(out, 2);
        execvp(argv[i], argv + i);
        _exit(127);
    }
    double idle_percent = -1;
    if (stop_after > 0) {
        double before = 0;
        if (idle_from >= 0 && idle_from < stop_after) {
            sleep_seconds(idle_from);
            before = cpu_seconds_of(pid);
            sleep_seconds(stop_after - idle_from);
            double after = cpu_seconds_of(pid);
            if (before >= 0 && after >= 0)
                idle_percent = 100.0 * (after - before) / (stop_after - idle_from);
        } else {
            sleep_seconds(stop_after);
        }
        kill(pid, SIGTERM);
    }
    int status = 0;
    rusage usage{};
    if (wait4(pid, &status, 0, &usage) < 0)
        return 1;
    std::printf("peak_rss_kb %ld\n", usage.ru_maxrss);
    if (idle_percent >= 0)
        std::printf("idle_percent %.3f\n", idle_percent);
    std::printf("exit %d\n", WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status));
    return 0;
}
