// Measures morvaned against morvane-sim, both child processes, and prints the figures:
//  - GetMCUVersion from one caller on the port itself and through the daemon, unpaced and
//    paced at 115200 baud: time per call (median, p99, mean) and the daemon's CPU per
//    forwarded call;
//  - fairness: four programs calling back to back on the paced line, each one's p99
//    against one call's median time;
//  - eight programs making 1000 calls each, against one program making all 8000;
//  - a polite program calling every 50 ms beside a greedy one calling from 8 threads
//    back to back, on the paced line: the polite one's median and p99 against a lone call;
//  - what a program that dies mid-call costs the next caller: on an answering board (the
//    rest of its exchange) and on a board that never answers it (its whole wait, then the
//    line's settling time);
//  - how often an idle daemon with a program connected wakes up.
// Arguments: calls per unpaced run (default 2000), seconds idle (default 10).
#include "Morvane.h"
#include "answer_rule.h"
#include "bench_support.h"
#include "frame_codec.h"
#include "relay_messages.h"

#include <fstream>
#include <sstream>
#include <sys/socket.h>
#include <sys/un.h>

namespace {

using namespace morvane::bench;

// morvaned in a child process, serving `port` at a socket of its own.
class Daemon {
public:
    explicit Daemon(const std::string& port) : socket_("/tmp/morvaned-bench-" + std::to_string(::getpid()) + ".sock") {
        pid_ = ::fork();
        if (pid_ == 0) {
            ::freopen("/dev/null", "w", stderr);  // its log of each program connecting
            ::execl(MORVANED, MORVANED, "--port", port.c_str(), "--socket", socket_.c_str(),
                    static_cast<char*>(nullptr));
            ::_exit(127);
        }
        for (int i = 0; i < 500 && ::access(socket_.c_str(), F_OK) != 0; ++i) {
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    ~Daemon() {
        ::kill(pid_, SIGTERM);
        ::waitpid(pid_, nullptr, 0);
    }
    const std::string& socket() const { return socket_; }
    // CPU time (user and system) so far, in microseconds.
    double CpuMicros() const {
        std::ifstream stat("/proc/" + std::to_string(pid_) + "/stat");
        std::string text((std::istreambuf_iterator<char>(stat)), {});
        std::istringstream fields(text.substr(text.rfind(')') + 2));
        std::string field;
        double ticks = 0;
        for (int i = 3; i <= 15 && fields >> field; ++i) {
            if (i == 14 || i == 15) ticks += std::stod(field);
        }
        return ticks * 1e6 / static_cast<double>(::sysconf(_SC_CLK_TCK));
    }
    // Context switches so far: how often it slept and woke.
    long WakeUps() const {
        std::ifstream status("/proc/" + std::to_string(pid_) + "/status");
        long total = 0;
        for (std::string line; std::getline(status, line);) {
            if (line.find("ctxt_switches:") != std::string::npos) total += std::stol(line.substr(line.find(':') + 1));
        }
        return total;
    }

private:
    std::string socket_;
    pid_t pid_ = -1;
};

bool Call() {
    int32_t version = 0;
    return GetMCUVersion(&version) == RC_SUCCESS;
}

Figures OneCaller(const std::string& line, int calls) {
    if (ConnectPort(line.c_str()) != RC_SUCCESS) std::abort();
    (void)Measure(1, calls / 10, Call);
    const Figures figures = Measure(1, calls, Call);
    Disconnect();
    return figures;
}

// `programs` processes each making `calls` calls through the daemon, all at once; each
// one's figures, in order.
std::vector<Figures> Programs(const std::string& socket, int programs, int calls) {
    std::vector<std::pair<pid_t, int>> children;
    for (int p = 0; p < programs; ++p) {
        int out[2];
        if (::pipe(out) != 0) std::abort();
        const pid_t pid = ::fork();
        if (pid == 0) {
            ::close(out[0]);
            if (ConnectPort(socket.c_str()) != RC_SUCCESS) ::_exit(1);
            const Figures f = Measure(1, calls, Call);
            Disconnect();
            (void)!::write(out[1], &f, sizeof f);
            ::_exit(0);
        }
        ::close(out[1]);
        children.emplace_back(pid, out[0]);
    }
    std::vector<Figures> all;
    for (const auto& [pid, fd] : children) {
        Figures f{};
        if (::read(fd, &f, sizeof f) != sizeof f) std::abort();  // a failed call aborts the child
        ::close(fd);
        int status = 0;
        ::waitpid(pid, &status, 0);
        all.push_back(f);
    }
    return all;
}

void Compare(const char* name, unsigned pace_baud, int calls) {
    Simulator sim(pace_baud);
    const Figures direct = OneCaller(sim.port(), calls);
    Daemon daemon(sim.port());
    const double cpu_before = daemon.CpuMicros();
    const Figures relayed = OneCaller(daemon.socket(), calls);
    const double daemon_cpu = (daemon.CpuMicros() - cpu_before) / (calls * 1.1);
    std::printf("%-8s direct         median %7.1f us  p99 %7.1f us  mean %7.1f us\n", name, direct.median_us,
                direct.p99_us, direct.mean_us);
    std::printf(
        "%-8s through daemon median %7.1f us  p99 %7.1f us  mean %7.1f us  time x %.2f  daemon CPU %.1f us/call\n",
        name, relayed.median_us, relayed.p99_us, relayed.mean_us, relayed.mean_us / direct.mean_us, daemon_cpu);
}

void Fairness(int calls) {
    Simulator sim(kLineBaud);
    Daemon daemon(sim.port());
    const Figures one = OneCaller(daemon.socket(), calls);
    std::printf("fairness, 115200: one call's median %.1f us; 4 programs back to back, median and p99 of each:",
                one.median_us);
    for (const Figures& f : Programs(daemon.socket(), 4, calls)) {
        std::printf(" %.0f/%.0f us (%.2fx/%.2fx)", f.median_us, f.p99_us, f.median_us / one.median_us,
                    f.p99_us / one.median_us);
    }
    std::printf("\n");
}

void EightPrograms() {
    Simulator sim(0);
    Daemon daemon(sim.port());
    const auto timed = [&](int programs, int calls) {
        const auto start = Clock::now();
        (void)Programs(daemon.socket(), programs, calls);
        return std::chrono::duration<double>(Clock::now() - start).count();
    };
    const double one = timed(1, 8000);
    const double eight = timed(8, 1000);
    std::printf("unpaced: 1 program x 8000 calls %.2f s; 8 programs x 1000 calls %.2f s (%.2fx), no call failed\n", one,
                eight, eight / one);
}

void PoliteBesideGreedy(int calls) {
    Simulator sim(kLineBaud);
    Daemon daemon(sim.port());
    const Figures lone = OneCaller(daemon.socket(), calls);
    const pid_t greedy = ::fork();
    if (greedy == 0) {
        if (ConnectPort(daemon.socket().c_str()) != RC_SUCCESS) ::_exit(1);
        (void)Measure(8, 1 << 30, Call);  // until killed
        ::_exit(0);
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    if (ConnectPort(daemon.socket().c_str()) != RC_SUCCESS) std::abort();
    std::vector<double> polite;
    for (int i = 0; i < std::max(20, calls / 20); ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        const auto begin = Clock::now();
        if (!Call()) std::abort();
        polite.push_back(Micros(Clock::now() - begin).count());
    }
    std::sort(polite.begin(), polite.end());
    Disconnect();
    ::kill(greedy, SIGKILL);
    ::waitpid(greedy, nullptr, 0);
    const double median = polite[polite.size() / 2], p99 = polite[polite.size() * 99 / 100];
    std::printf(
        "polite beside greedy (8 threads), 115200: lone call median %.0f us; polite call median %.0f us "
        "(%.2fx), p99 %.0f us (%.2fx)\n",
        lone.median_us, median, median / lone.median_us, p99, p99 / lone.median_us);
}

// A program that sends `frame` and dies at once; then the time of the next program's call.
double CallAfterADeath(const Daemon& daemon, const std::vector<uint8_t>& frame) {
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    daemon.socket().copy(address.sun_path, sizeof address.sun_path - 1);
    if (::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) std::abort();
    std::array<uint8_t, morvane::relay::kHeaderSize + 2> welcome;
    if (::recv(fd, welcome.data(), welcome.size(), MSG_WAITALL) != static_cast<ssize_t>(welcome.size())) std::abort();
    const auto message = morvane::relay::Message(morvane::relay::Type::kRequest, frame);
    if (::send(fd, message.data(), message.size(), MSG_NOSIGNAL) != static_cast<ssize_t>(message.size())) std::abort();
    ::close(fd);
    // The daemon has taken it in and put it on the line before the next program asks.
    std::this_thread::sleep_for(std::chrono::microseconds(300));
    const auto begin = Clock::now();
    if (!Call()) std::abort();
    return Micros(Clock::now() - begin).count();
}

void DeathMidCall(int rounds) {
    Simulator sim(kLineBaud);
    Daemon daemon(sim.port());
    const Figures lone = OneCaller(daemon.socket(), rounds * 10);
    if (ConnectPort(daemon.socket().c_str()) != RC_SUCCESS) std::abort();
    using morvane::wire::EncodeFrame;
    const auto version = EncodeFrame(morvane::wire::TARGET_MCU, morvane::wire::KIND_QUERY, 0x01, {});
    const auto unanswered = EncodeFrame(0x42, morvane::wire::KIND_QUERY, 0x01, {});  // no such target
    std::vector<double> answered_costs, unanswered_costs;
    for (int i = 0; i < rounds; ++i) answered_costs.push_back(CallAfterADeath(daemon, version));
    for (int i = 0; i < 3; ++i) unanswered_costs.push_back(CallAfterADeath(daemon, unanswered));
    Disconnect();
    std::sort(answered_costs.begin(), answered_costs.end());
    std::sort(unanswered_costs.begin(), unanswered_costs.end());
    std::printf(
        "a program dies mid-call, 115200: the next call takes %.0f us median (%.2fx a lone call's %.0f us) "
        "when the board answers it; %.0f ms when the board never does (its 1000 ms wait and %lld ms settling)\n",
        answered_costs[answered_costs.size() / 2], answered_costs[answered_costs.size() / 2] / lone.median_us,
        lone.median_us, unanswered_costs[1] / 1000, static_cast<long long>(morvane::wire::kLateAnswerGrace.count()));
}

void Idle(int seconds) {
    Simulator sim(0);
    Daemon daemon(sim.port());
    if (ConnectPort(daemon.socket().c_str()) != RC_SUCCESS) std::abort();
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    const long before = daemon.WakeUps();
    std::this_thread::sleep_for(std::chrono::seconds(seconds));
    std::printf("idle daemon, one program connected: %ld wake-ups in %d s\n", daemon.WakeUps() - before, seconds);
    Disconnect();
}

}  // namespace

int main(int argc, char** argv) {
    const auto [calls, idle_seconds] = ReadRunLength(argc, argv);
    std::printf("GetMCUVersion against morvane-sim, on the port and through morvaned\n");
    Compare("unpaced", 0, calls);
    Compare("115200", kLineBaud, calls / 4);
    Fairness(calls / 8);
    EightPrograms();
    PoliteBesideGreedy(calls);
    DeathMidCall(std::max(10, calls / 40));
    Idle(idle_seconds);
    return 0;
}
