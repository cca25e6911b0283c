// What the benchmarks share: morvane-sim in a child process, and the time and CPU of
// many calls made by one or more threads.
#pragma once

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace morvane::bench {

using Clock = std::chrono::steady_clock;
using Micros = std::chrono::duration<double, std::micro>;

constexpr unsigned kLineBaud = 115200;

// How long a run is, from its arguments: calls per measurement (2000 unless given, at
// least 40) and seconds of idle measurement (10 unless given). It also lets a write to a
// peer that went away fail rather than end the run.
struct RunLength {
    int calls;
    int idle_seconds;
};
inline RunLength ReadRunLength(int argc, char** argv) {
    std::signal(SIGPIPE, SIG_IGN);
    return {argc > 1 ? std::max(40, std::atoi(argv[1])) : 2000, argc > 2 ? std::atoi(argv[2]) : 10};
}

inline double ProcessCpuMicros() {
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return t.tv_sec * 1e6 + t.tv_nsec / 1e3;
}

struct Figures {
    double median_us = 0;
    double p99_us = 0;
    double mean_us = 0;  // wall time of the run over the calls: callers' total throughput
    double cpu_us = 0;   // CPU of the whole process per call
};

// Time and CPU of `calls` calls made by `threads` threads at once; `call` returns false
// on failure.
template <class Call>
Figures Measure(int threads, int calls, Call call) {
    std::vector<std::vector<double>> samples(threads);
    const double cpu_before = ProcessCpuMicros();
    const auto start = Clock::now();
    std::vector<std::thread> callers;
    for (int t = 0; t < threads; ++t) {
        callers.emplace_back([&, t] {
            samples[t].reserve(calls / threads);
            for (int i = 0; i < calls / threads; ++i) {
                const auto begin = Clock::now();
                if (!call()) std::abort();
                samples[t].push_back(Micros(Clock::now() - begin).count());
            }
        });
    }
    for (auto& c : callers) c.join();
    const double wall_us = Micros(Clock::now() - start).count();
    const double cpu_us = ProcessCpuMicros() - cpu_before;
    std::vector<double> all;
    for (auto& s : samples) all.insert(all.end(), s.begin(), s.end());
    std::sort(all.begin(), all.end());
    const double n = static_cast<double>(all.size());
    return {all[all.size() / 2], all[all.size() * 99 / 100], wall_us / n, cpu_us / n};
}

// morvane-sim in a child process, for as long as this object lives.
class Simulator {
public:
    explicit Simulator(unsigned pace_baud) {
        int out[2];
        if (::pipe(out) != 0) std::abort();
        pid_ = ::fork();
        if (pid_ < 0) std::abort();
        if (pid_ == 0) {
            ::dup2(out[1], STDOUT_FILENO);
            ::close(out[0]);
            ::close(out[1]);
            const std::string baud = std::to_string(pace_baud);
            if (pace_baud == 0) {
                ::execl(MORVANE_SIM, MORVANE_SIM, "--no-console", static_cast<char*>(nullptr));
            } else {
                ::execl(MORVANE_SIM, MORVANE_SIM, "--no-console", "--pace-baud", baud.c_str(),
                        static_cast<char*>(nullptr));
            }
            ::_exit(127);
        }
        ::close(out[1]);
        // The first line names the port: MORVANE_PORT=<path>.
        std::string line;
        for (char c; ::read(out[0], &c, 1) == 1 && c != '\n';) line += c;
        ::close(out[0]);
        const std::string prefix = "MORVANE_PORT=";
        if (line.rfind(prefix, 0) != 0) {
            std::fprintf(stderr, "morvane-sim did not start: %s\n", line.c_str());
            std::exit(1);
        }
        port_ = line.substr(prefix.size());
    }
    ~Simulator() {
        ::kill(pid_, SIGTERM);
        ::waitpid(pid_, nullptr, 0);
    }
    const std::string& port() const { return port_; }

private:
    pid_t pid_ = -1;
    std::string port_;
};

}  // namespace morvane::bench
