// Measures the link over a real pseudo-terminal and prints the figures:
//  - round trip of a query transaction (median, p99, transactions per second) with one
//    and with four calling threads, against a peer that answers at once;
//  - the same exchange done by hand on a raw pty with blocking reads, for comparison;
//  - CPU time used by an idle connected process over 10 seconds, next to the same wait
//    without a connection (the cost of the measuring itself), and how often the library's
//    threads woke up meanwhile.
#include "Morvane.h"
#include "frame_codec.h"
#include "frame_peer.h"
#include "pseudo_terminal.h"

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <dirent.h>
#include <fstream>
#include <string>
#include <fcntl.h>
#include <poll.h>
#include <sys/resource.h>
#include <termios.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;
using Micros = std::chrono::duration<double, std::micro>;

struct Figures {
    double median_us;
    double p99_us;
    double per_second;
};

Figures Summarise(std::vector<double> samples, double wall_seconds) {
    std::sort(samples.begin(), samples.end());
    return {samples[samples.size() / 2], samples[samples.size() * 99 / 100], samples.size() / wall_seconds};
}

void Print(const char* what, const Figures& f) {
    std::printf("%-34s median %7.1f us   p99 %7.1f us   %8.0f per s\n", what, f.median_us, f.p99_us, f.per_second);
}

// A peer that answers every MCU version query at once.
struct AnsweringPeer {
    morvane::sim::PseudoTerminal pty;
    morvane::sim::FramePeer peer{pty.master_fd()};
    AnsweringPeer() {
        peer.Start([this](const morvane::sim::ReceivedFrame& frame) {
            const uint8_t version = 0x2A;
            peer.Send(frame.target, frame.kind, frame.command, {&version, 1});
        });
    }
};

Figures LibraryRoundTrip(int threads, int per_thread) {
    std::vector<std::vector<double>> samples(threads);
    const auto start = Clock::now();
    std::vector<std::thread> callers;
    for (int t = 0; t < threads; ++t) {
        callers.emplace_back([&, t] {
            int32_t version = 0;
            for (int i = 0; i < per_thread; ++i) {
                const auto begin = Clock::now();
                if (GetMCUVersion(&version) != RC_SUCCESS) std::abort();
                samples[t].push_back(Micros(Clock::now() - begin).count());
            }
        });
    }
    for (auto& c : callers) c.join();
    const double wall = std::chrono::duration<double>(Clock::now() - start).count();
    std::vector<double> all;
    for (auto& s : samples) all.insert(all.end(), s.begin(), s.end());
    return Summarise(all, wall);
}

// The same request and reply, written and read by hand on a raw pty.
Figures RawRoundTrip(int count) {
    AnsweringPeer board;
    const int fd = ::open(board.pty.slave_path().c_str(), O_RDWR | O_NOCTTY);
    termios tio{};
    tcgetattr(fd, &tio);
    cfmakeraw(&tio);
    tcsetattr(fd, TCSANOW, &tio);
    const auto request = morvane::wire::EncodeFrame(0x00, 0x02, 0x01, {});
    std::vector<double> samples;
    std::array<uint8_t, 64> buffer{};
    const auto start = Clock::now();
    for (int i = 0; i < count; ++i) {
        const auto begin = Clock::now();
        if (::write(fd, request.data(), request.size()) != static_cast<ssize_t>(request.size())) std::abort();
        for (bool done = false; !done;) {
            pollfd p{fd, POLLIN, 0};
            ::poll(&p, 1, 1000);
            const ssize_t n = ::read(fd, buffer.data(), buffer.size());
            if (n <= 0) std::abort();
            done = buffer[static_cast<std::size_t>(n) - 1] == morvane::wire::FRAME_END;
        }
        samples.push_back(Micros(Clock::now() - begin).count());
    }
    const double wall = std::chrono::duration<double>(Clock::now() - start).count();
    ::close(fd);
    return Summarise(samples, wall);
}

// Context switches of every thread but the calling one: how often they woke up.
long OtherThreadsWakeUps() {
    long total = 0;
    const std::string self = std::to_string(gettid());
    DIR* dir = opendir("/proc/self/task");
    if (dir == nullptr) return -1;
    while (const dirent* entry = readdir(dir)) {
        if (entry->d_name[0] == '.' || self == entry->d_name) continue;
        std::ifstream status(std::string("/proc/self/task/") + entry->d_name + "/status");
        for (std::string line; std::getline(status, line);) {
            if (line.rfind("voluntary_ctxt_switches:", 0) == 0) total += std::stol(line.substr(24));
        }
    }
    closedir(dir);
    return total;
}

double CpuSeconds() {
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    return u.ru_utime.tv_sec + u.ru_stime.tv_sec + (u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e6;
}

}  // namespace

int main(int argc, char** argv) {
    const int count = argc > 1 ? std::atoi(argv[1]) : 20000;
    const int idle_seconds = argc > 2 ? std::atoi(argv[2]) : 10;

    const Figures raw = RawRoundTrip(count);
    Print("raw pty round trip, blocking read", raw);
    {
        AnsweringPeer board;
        ::setenv("MORVANE_PORT", board.pty.slave_path().c_str(), 1);
        if (Connect() != RC_SUCCESS) return 1;
        const Figures one = LibraryRoundTrip(1, count);
        Print("library transaction, 1 thread", one);
        Print("library transaction, 4 threads", LibraryRoundTrip(4, count / 4));
        std::printf("library minus raw (median)          %7.1f us\n", one.median_us - raw.median_us);
        Disconnect();
    }
    const auto idle_cpu_ms = [idle_seconds] {
        const double before = CpuSeconds();
        std::this_thread::sleep_for(std::chrono::seconds(idle_seconds));
        return (CpuSeconds() - before) * 1e3;
    };
    std::printf("CPU over %d s, not connected          %7.3f ms\n", idle_seconds, idle_cpu_ms());
    {
        morvane::sim::PseudoTerminal pty;  // a silent line
        ::setenv("MORVANE_PORT", pty.slave_path().c_str(), 1);
        if (Connect() != RC_SUCCESS) return 1;
        std::this_thread::sleep_for(std::chrono::milliseconds(100));  // let start-up settle
        const long wake_ups = OtherThreadsWakeUps();
        std::printf("CPU over %d s, connected and idle     %7.3f ms\n", idle_seconds, idle_cpu_ms());
        std::printf("library thread wake-ups meanwhile     %7ld\n", OtherThreadsWakeUps() - wake_ups);
        Disconnect();
    }
    return 0;
}
