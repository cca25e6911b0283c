// Measures the link against morvane-sim, run as a child process so that the CPU this
// process uses is the caller's and the library's alone, and prints the figures:
//  - per GetMCUVersion call, time (median, p99, mean) and CPU, for a bare client (one
//    thread that writes the request frame itself, polls and reads the reply) and for
//    the library with one caller and with four callers at once, over a line unpaced
//    and paced at 115200 baud, with the library's figures as multiples of the client's;
//  - on the unpaced line, the same for libmodbus's RTU client reading one holding
//    register from libmodbus's RTU server on a pty (the round trip nearest this one:
//    8 bytes out, 7 back), the library a program would otherwise pick;
//  - CPU time used by an idle connected process, next to the same wait without a
//    connection (the cost of the measuring itself), and how often the library's threads
//    woke up meanwhile;
//  - events from a board of this process's own on a pty: the time from the event's
//    write to its callback (p50, p99), with the library idle and just after a call, and
//    the rate at which a burst of 20,000 alarms reaches the callback.
// Arguments: calls per unpaced run (default 2000), seconds idle (default 10). A paced
// run makes a quarter of the calls.
#include "Morvane.h"
#include "bench_support.h"
#include "frame_codec.h"
#include "frame_collector.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <dirent.h>
#include <fcntl.h>
#include <fstream>
#include <modbus/modbus.h>
#include <mutex>
#include <optional>
#include <poll.h>
#include <stdlib.h>
#include <string>
#include <sys/wait.h>
#include <termios.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

using namespace morvane::bench;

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
                if (morvane::wire::DecodeFrame(collector_.Collected(), body_, frame) !=
                        morvane::wire::Decoded::kFrame ||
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

// libmodbus's RTU server in a child process on a pty's master end, for as long as this
// object lives; this process holds the other end open so that the server never reads a
// pty without a peer.
class ModbusServer {
public:
    ModbusServer() {
        const int master = ::posix_openpt(O_RDWR | O_NOCTTY);
        if (master < 0 || ::grantpt(master) != 0 || ::unlockpt(master) != 0) std::abort();
        port_ = ::ptsname(master);
        holder_ = ::open(port_.c_str(), O_RDWR | O_NOCTTY);
        if (holder_ < 0) std::abort();
        pid_ = ::fork();
        if (pid_ < 0) std::abort();
        if (pid_ == 0) {
            ::close(holder_);
            Serve(master);
            ::_exit(0);
        }
        ::close(master);
    }
    ~ModbusServer() {
        ::kill(pid_, SIGTERM);
        ::waitpid(pid_, nullptr, 0);
        ::close(holder_);
    }
    const std::string& port() const { return port_; }

private:
    static void Serve(int master) {
        modbus_t* server = modbus_new_rtu("/dev/null", 115200, 'N', 8, 1);  // never opened: it serves `master`
        modbus_mapping_t* registers = modbus_mapping_new(0, 0, 1, 0);
        if (server == nullptr || registers == nullptr) std::abort();
        modbus_set_slave(server, 1);
        modbus_set_socket(server, master);
        registers->tab_registers[0] = 0x2A;
        std::array<uint8_t, MODBUS_RTU_MAX_ADU_LENGTH> query{};
        for (;;) {
            const int length = modbus_receive(server, query.data());
            if (length > 0) {
                (void)modbus_reply(server, query.data(), length, registers);
            } else if (length < 0 && errno != EMBBADCRC && errno != EMBBADDATA && errno != EINTR) {
                return;
            }
        }
    }

    std::string port_;
    int holder_ = -1;
    pid_t pid_ = -1;
};

class ModbusClient {
public:
    explicit ModbusClient(const std::string& port) : client_(modbus_new_rtu(port.c_str(), 115200, 'N', 8, 1)) {
        if (client_ == nullptr || modbus_set_slave(client_, 1) != 0 || modbus_connect(client_) != 0) std::abort();
    }
    ~ModbusClient() {
        modbus_close(client_);
        modbus_free(client_);
    }
    bool ReadRegister(uint16_t& value) { return modbus_read_registers(client_, 0, 1, &value) == 1; }

private:
    modbus_t* client_;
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
    std::printf("%-9s %-18s %9s %9s %9s %10s %8s %8s\n", "line", "caller", "median us", "p99 us", "mean us", "CPU us",
                "time x", "CPU x");
}

void PrintRow(const char* line, const char* caller, const Figures& f, const Figures& bare) {
    std::printf("%-9s %-18s %9.1f %9.1f %9.1f %10.1f %8.2f %8.2f\n", line, caller, f.median_us, f.p99_us, f.mean_us,
                f.cpu_us, f.mean_us / bare.mean_us, f.cpu_us / bare.cpu_us);
}

// The bare client and the library over one line. Times ("x") are of the mean per call,
// against the bare client's.
void CompareOnLine(const char* name, unsigned pace_baud, int calls) {
    std::optional<Figures> modbus;
    if (pace_baud == 0) {
        ModbusServer server;
        ModbusClient client(server.port());
        uint16_t value = 0;
        const auto call = [&] { return client.ReadRegister(value); };
        (void)Measure(1, calls / 10, call);
        modbus = Measure(1, calls, call);
    }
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
    if (modbus) PrintRow(name, "libmodbus RTU", *modbus, bare);
    PrintRow(name, "library, 1 caller", one, bare);
    PrintRow(name, "library, 4 callers", four, bare);
    if (modbus) {
        std::printf("%-9s library, 1 caller against libmodbus: time %.2fx, CPU %.2fx\n", name,
                    one.mean_us / modbus->mean_us, one.cpu_us / modbus->cpu_us);
    }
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

// The board's side of a pty, played by this process: it answers GetMCUVersion at once
// on a thread of its own and writes events when asked.
class EventBoard {
public:
    EventBoard() : master_(::posix_openpt(O_RDWR | O_NOCTTY)) {
        if (master_ < 0 || ::grantpt(master_) != 0 || ::unlockpt(master_) != 0) std::abort();
        termios tio{};
        tcgetattr(master_, &tio);
        cfmakeraw(&tio);
        tcsetattr(master_, TCSANOW, &tio);
        port_ = ::ptsname(master_);
        holder_ = ::open(port_.c_str(), O_RDWR | O_NOCTTY);  // the master never reads a pty without a peer
        answering_ = std::thread([this] { Answer(); });
    }
    ~EventBoard() {
        stop_ = true;
        answering_.join();
        ::close(holder_);
        ::close(master_);
    }
    const std::string& port() const { return port_; }
    bool Write(std::span<const uint8_t> bytes) {
        std::lock_guard lock(write_mutex_);
        while (!bytes.empty()) {
            const ssize_t n = ::write(master_, bytes.data(), bytes.size());
            if (n <= 0) return false;
            bytes = bytes.subspan(static_cast<std::size_t>(n));
        }
        return true;
    }

private:
    void Answer() {
        const std::vector<uint8_t> answer = morvane::wire::EncodeFrame(0x00, 0x02, 0x01, std::vector<uint8_t>{0x2A});
        std::array<uint8_t, 256> input{};
        while (!stop_) {
            pollfd p{master_, POLLIN, 0};
            if (::poll(&p, 1, 50) <= 0) continue;
            const ssize_t n = ::read(master_, input.data(), input.size());
            if (n <= 0) continue;
            std::span<const uint8_t> bytes(input.data(), static_cast<std::size_t>(n));
            while (!bytes.empty()) {
                const auto step = collector_.Feed(bytes);
                bytes = bytes.subspan(step.consumed);
                if (step.outcome == morvane::wire::FrameCollector::Outcome::kFrame) (void)Write(answer);
            }
        }
    }

    int master_;
    int holder_ = -1;
    std::string port_;
    std::atomic<bool> stop_{false};
    std::mutex write_mutex_;
    std::thread answering_;
    morvane::wire::FrameCollector collector_;
};

// What the alarm callback saw: when each alarm came, against when the board wrote the latest.
struct AlarmClock {
    std::atomic<int64_t> written_ns{0};
    std::atomic<long> delivered{0};
    std::atomic<int64_t> last_ns{0};
    std::mutex mutex;
    std::vector<double> latencies_us;
};
AlarmClock g_alarms;

int64_t NowNs() {
    return std::chrono::duration_cast<std::chrono::nanoseconds>(Clock::now().time_since_epoch()).count();
}

void OnAlarm(uint8_t) {
    const int64_t now = NowNs();
    {
        std::lock_guard lock(g_alarms.mutex);
        g_alarms.latencies_us.push_back(static_cast<double>(now - g_alarms.written_ns.load()) / 1e3);
    }
    g_alarms.last_ns = now;
    ++g_alarms.delivered;
}

bool WaitForAlarms(long count, std::chrono::milliseconds limit) {
    for (const auto end = Clock::now() + limit; g_alarms.delivered < count;) {
        if (Clock::now() > end) return false;
        std::this_thread::yield();
    }
    return true;
}

// Alarms one at a time, each written once the one before has reached the callback;
// `before_each` runs first (a call, or nothing). Prints p50 and p99 of write to callback.
template <class Before>
void MeasureEventLatency(EventBoard& board, const char* when, int events, Before before_each) {
    {
        std::lock_guard lock(g_alarms.mutex);
        g_alarms.latencies_us.clear();
    }
    g_alarms.delivered = 0;
    const std::vector<uint8_t> alarm = morvane::wire::EncodeFrame(0x00, 0x04, 0x03, std::vector<uint8_t>{0x01});
    int lost = 0;
    for (int i = 0; i < events; ++i) {
        before_each();
        g_alarms.written_ns = NowNs();
        if (!board.Write(alarm)) std::abort();
        if (!WaitForAlarms(i + 1 - lost, std::chrono::milliseconds(100))) ++lost;
        std::this_thread::sleep_for(std::chrono::microseconds(500));
    }
    std::lock_guard lock(g_alarms.mutex);
    std::vector<double>& all = g_alarms.latencies_us;
    std::sort(all.begin(), all.end());
    if (all.empty()) std::abort();
    std::printf("event to callback, %-22s p50 %8.1f us  p99 %8.1f us  (%zu events, %d late past 100 ms)\n", when,
                all[all.size() / 2], all[all.size() * 99 / 100], all.size(), lost);
}

void MeasureEvents() {
    EventBoard board;
    RegisterSystemAlarmCallBackFunction(OnAlarm);
    if (ConnectPort(board.port().c_str()) != RC_SUCCESS) std::abort();
    MeasureEventLatency(board, "library idle", 2000, [] {});
    MeasureEventLatency(board, "just after a call", 1000, [] {
        int32_t version = 0;
        if (GetMCUVersion(&version) != RC_SUCCESS) std::abort();
    });
    // A burst: every alarm written at once; the rate is of the alarms delivered, from the
    // first byte written to the last callback.
    constexpr long kBurst = 20000;
    std::vector<uint8_t> burst;
    for (long i = 0; i < kBurst; ++i) {
        const auto frame = morvane::wire::EncodeFrame(0x00, 0x04, 0x03, std::vector<uint8_t>{static_cast<uint8_t>(i)});
        burst.insert(burst.end(), frame.begin(), frame.end());
    }
    g_alarms.delivered = 0;
    const int64_t start = NowNs();
    g_alarms.written_ns = start;
    if (!board.Write(burst)) std::abort();
    for (long seen = -1; seen != g_alarms.delivered;) {  // until no callback for 200 ms
        seen = g_alarms.delivered;
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
    }
    const double seconds = static_cast<double>(g_alarms.last_ns - start) / 1e9;
    uint32_t dropped[3] = {};
    (void)GetDroppedEvents(&dropped[0], &dropped[1], &dropped[2]);
    std::printf("burst of %ld alarms: %ld delivered in %.3f s, %.0f events/s; %u dropped and counted\n", kBurst,
                g_alarms.delivered.load(), seconds, static_cast<double>(g_alarms.delivered) / seconds, dropped[1]);
    Disconnect();
    RegisterSystemAlarmCallBackFunction(nullptr);
}

}  // namespace

int main(int argc, char** argv) {
    const auto [calls, idle_seconds] = ReadRunLength(argc, argv);
    std::printf("GetMCUVersion against morvane-sim; CPU is this whole process's per call\n");
    PrintHeader();
    CompareOnLine("unpaced", 0, calls);
    CompareOnLine("115200", kLineBaud, calls / 4);
    MeasureIdle(idle_seconds);
    MeasureEvents();
    return 0;
}
