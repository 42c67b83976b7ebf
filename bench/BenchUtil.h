// Small measuring helpers shared by the benchmarks.
#pragma once
#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <time.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

extern char** environ;

namespace bench {

using Clock = std::chrono::steady_clock;

inline double Seconds(Clock::time_point a, Clock::time_point b)
{
    return std::chrono::duration<double>(b - a).count();
}

inline double Median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    const std::size_t n = v.size();
    return n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

// Runs two timed commands turn by turn for `rounds` rounds, each first every other round: what
// one leaves to the disk (freeing a removed tree, writing back) falls on both alike.
template <typename A, typename B>
void TakeTurns(int rounds, A first, B second)
{
    for (int r = 0; r < rounds; ++r) {
        if (r % 2 == 0) {
            first();
            second();
        } else {
            second();
            first();
        }
    }
}

// Kilobytes of a line of /proc/self/status ("VmRSS", "VmHWM").
inline long StatusKb(const char* key)
{
    std::ifstream in("/proc/self/status");
    std::string line;
    const std::size_t n = std::strlen(key);
    while (std::getline(in, line))
        if (line.compare(0, n, key) == 0 && line[n] == ':')
            return std::atol(line.c_str() + n + 1);
    return 0;
}

// Processor time of this process, all its threads, in seconds.
inline double ProcessCpu()
{
    timespec ts;
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &ts);
    return static_cast<double>(ts.tv_sec) + static_cast<double>(ts.tv_nsec) / 1e9;
}

// Wall and processor time (user + system, all processes of the run) of one timed run, and
// the peak resident size of a command run in a process of its own.
struct Timing {
    double wall = 0, cpu = 0;
    long peakKb = 0;
    Timing& operator+=(const Timing& o)
    {
        wall += o.wall;
        cpu += o.cpu;
        return *this;
    }
};

// Runs a command with its output thrown away; ends the benchmark when it fails (an exit code
// not in okCodes).
inline Timing TimeCommand(const std::vector<std::string>& args, const std::vector<int>& okCodes = {0})
{
    std::vector<char*> argv;
    for (const std::string& a : args)
        argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    const auto t0 = Clock::now();
    pid_t pid;
    if (posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ) != 0) {
        std::perror(argv[0]);
        std::exit(1);
    }
    int status = 0;
    struct rusage ru {};
    wait4(pid, &status, 0, &ru);
    const auto t1 = Clock::now();
    posix_spawn_file_actions_destroy(&actions);
    if (!WIFEXITED(status) || std::find(okCodes.begin(), okCodes.end(), WEXITSTATUS(status)) == okCodes.end()) {
        std::fprintf(stderr, "%s failed\n", args[0].c_str());
        std::exit(1);
    }
    auto tv = [](const timeval& t) { return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_usec) / 1e6; };
    return Timing{Seconds(t0, t1), tv(ru.ru_utime) + tv(ru.ru_stime), ru.ru_maxrss};
}

// The peer tools over the pair L, R, as every comparison benchmark runs them.
inline std::vector<std::string> FindCommand(const std::string& L, const std::string& R)
{
    return {"find", L, R, "-printf", "%y %s %T@ %p\\n"};
}

inline std::vector<std::string> RsyncCommand(const std::string& L, const std::string& R)
{
    return {"rsync", "-an", "--delete", "--itemize-changes", L + "/", R + "/"};
}

// The load average of the machine, as /proc/loadavg gives its three figures.
inline std::string LoadAverage()
{
    std::ifstream in("/proc/loadavg");
    std::string a, b, c;
    in >> a >> b >> c;
    return a + " " + b + " " + c;
}

// Runs a shell command; a failure ends the benchmark.
inline void Run(const std::string& command)
{
    if (std::system(command.c_str()) != 0) {
        std::fprintf(stderr, "failed: %s\n", command.c_str());
        std::exit(1);
    }
}

} // namespace bench
