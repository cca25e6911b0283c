// Measures the link against morvane-sim, run as a child process so that the CPU this
// process uses is the caller's and the library's alone, and prints the figures:
//  - per GetMCUVersion call, time (median, p99, mean) and CPU, for a bare client (one
//    thread that writes the request frame itself, polls and reads the reply) and for
//    the library with one caller and with four callers at once, over a line unpaced
//    and paced at 115200 baud, with the library's figures as multiples of the client's;
//  - CPU time used by an idle connected process, next to the same wait without a
//    connection (the cost of the measuring itself), and how often the library's threads
//    woke up meanwhile.
// Arguments: calls per unpaced run (default 2000), seconds idle (default 10). A paced
// run makes a quarter of the calls.
#include "Morvane.h"
#include "frame_codec.h"
#include "frame_collector.h"

#include <algorithm>
#include <array>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <dirent.h>
#include <fcntl.h>
#include <fstream>
#include <poll.h>
#include <string>
#include <sys/wait.h>
#include <termios.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;
using Micros = std::chrono::duration<double, std::micro>;

constexpr unsigned kLineBaud = 115200;

double ProcessCpuMicros() {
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

// One thread, no library: writes the request frame, waits in poll and reads until the
// reply frame is complete.
class BareClient {
public:
    explicit BareClient(const std::string& port) : fd_(::open(port.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK)) {
        if (fd_ < 0) std::abort();
        termios tio{};
        tcgetattr(fd_, &tio);
        cfmakeraw(&tio);
        cfsetspeed(&tio, B115200);
        tcsetattr(fd_, TCSANOW, &tio);
    }
    ~BareClient() { ::close(fd_); }

    bool GetMCUVersion(int32_t& version) {
        if (::write(fd_, request_.data(), request_.size()) != static_cast<ssize_t>(request_.size())) return false;
        for (;;) {
            pollfd p{fd_, POLLIN, 0};
            if (::poll(&p, 1, 1000) <= 0) return false;
            const ssize_t n = ::read(fd_, input_.data(), input_.size());
            if (n <= 0) return false;
            std::span<const uint8_t> bytes(input_.data(), static_cast<std::size_t>(n));
            while (!bytes.empty()) {
                const auto step = collector_.Feed(bytes);
                bytes = bytes.subspan(step.consumed);
                if (step.outcome != morvane::wire::FrameCollector::Outcome::kFrame) continue;
                morvane::wire::DecodedFrame frame;
                if (morvane::wire::DecodeFrame(collector_.Collected(), body_, frame) != morvane::wire::Decoded::kFrame ||
                    frame.kind != 0x02 || frame.command != 0x01 || frame.payload.size() != 1) {
                    continue;
                }
                version = frame.payload[0];
                return true;
            }
        }
    }

private:
    int fd_;
    std::vector<uint8_t> request_ = morvane::wire::EncodeFrame(0x00, 0x02, 0x01, {});
    morvane::wire::FrameCollector collector_;
    std::array<uint8_t, 256> input_{};
    std::array<uint8_t, morvane::wire::kMaxCollected> body_{};
};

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

void PrintHeader() {
    std::printf("%-9s %-18s %9s %9s %9s %10s %8s %8s\n", "line", "caller", "median us", "p99 us", "mean us",
                "CPU us", "time x", "CPU x");
}

void PrintRow(const char* line, const char* caller, const Figures& f, const Figures& bare) {
    std::printf("%-9s %-18s %9.1f %9.1f %9.1f %10.1f %8.2f %8.2f\n", line, caller, f.median_us, f.p99_us, f.mean_us,
                f.cpu_us, f.mean_us / bare.mean_us, f.cpu_us / bare.cpu_us);
}

// The bare client and the library over one line. Times ("x") are of the mean per call,
// against the bare client's.
void CompareOnLine(const char* name, unsigned pace_baud, int calls) {
    Simulator sim(pace_baud);
    Figures bare;
    {
        BareClient client(sim.port());
        int32_t version = 0;
        const auto call = [&] { return client.GetMCUVersion(version); };
        (void)Measure(1, calls / 10, call);  // warm up the line and the caches
        bare = Measure(1, calls, call);
    }
    if (ConnectPort(sim.port().c_str()) != RC_SUCCESS) std::abort();
    const auto call = [] {
        int32_t version = 0;
        return GetMCUVersion(&version) == RC_SUCCESS;
    };
    (void)Measure(1, calls / 10, call);
    const long wake_ups = OtherThreadsWakeUps();  // the caller is this thread
    const Figures one = Measure(1, calls, call);
    const long receiver_wake_ups = OtherThreadsWakeUps() - wake_ups;
    const Figures four = Measure(4, calls, call);
    Disconnect();
    PrintRow(name, "bare client", bare, bare);
    PrintRow(name, "library, 1 caller", one, bare);
    PrintRow(name, "library, 4 callers", four, bare);
    std::printf("%-9s receive thread wake-ups over %d calls of 1 caller: %ld\n", name, calls, receiver_wake_ups);
}

void MeasureIdle(int idle_seconds) {
    const auto idle_cpu_ms = [idle_seconds] {
        const double before = ProcessCpuMicros();
        std::this_thread::sleep_for(std::chrono::seconds(idle_seconds));
        return (ProcessCpuMicros() - before) / 1e3;
    };
    std::printf("CPU over %d s, not connected          %7.3f ms\n", idle_seconds, idle_cpu_ms());
    Simulator sim(0);  // asked nothing, it stays silent
    if (ConnectPort(sim.port().c_str()) != RC_SUCCESS) std::abort();
    std::this_thread::sleep_for(std::chrono::milliseconds(100));  // let start-up settle
    const long wake_ups = OtherThreadsWakeUps();
    std::printf("CPU over %d s, connected and idle     %7.3f ms\n", idle_seconds, idle_cpu_ms());
    std::printf("library thread wake-ups meanwhile     %7ld\n", OtherThreadsWakeUps() - wake_ups);
    Disconnect();
}

}  // namespace

int main(int argc, char** argv) {
    const int calls = argc > 1 ? std::max(40, std::atoi(argv[1])) : 2000;
    const int idle_seconds = argc > 2 ? std::atoi(argv[2]) : 10;
    std::signal(SIGPIPE, SIG_IGN);
    std::printf("GetMCUVersion against morvane-sim; CPU is this whole process's per call\n");
    PrintHeader();
    CompareOnLine("unpaced", 0, calls);
    CompareOnLine("115200", kLineBaud, calls / 4);
    MeasureIdle(idle_seconds);
    return 0;
}
