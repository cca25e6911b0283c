// The link over a real pseudo-terminal: framing on the receive side, reply matching,
// time-outs, connection life cycle and a line that goes away.
#include "connected_fixture.h"
#include "private_directory.h"
#include "process_threads.h"
#include "protocol_bytes.h"
#include "run_command.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <ostream>
#include <pthread.h>
#include <sched.h>
#include <set>
#include <string>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <thread>
#include <unistd.h>
#include <vector>

using namespace morvane::test;
using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

namespace {

struct Priority {
    int policy;
    int nice;
    bool operator==(const Priority&) const = default;
    friend std::ostream& operator<<(std::ostream& out, const Priority& p) {
        return out << "policy " << p.policy << ", nice " << p.nice;
    }
};

Priority PriorityOf(pid_t thread) {
    errno = 0;
    const int nice = getpriority(PRIO_PROCESS, static_cast<id_t>(thread));
    return {sched_getscheduler(thread), errno == 0 ? nice : 1000};
}

// Connects afresh and returns the priority of the receive thread: the one thread that
// the connection added.
Priority ReceiveThreadPriority() {
    Disconnect();
    const std::set<pid_t> before = ThreadIds();
    if (Connect() != RC_SUCCESS) return {-1, -1};
    std::vector<pid_t> added;
    std::ranges::set_difference(ThreadIds(), before, std::back_inserter(added));
    return added.size() == 1 ? PriorityOf(added[0]) : Priority{-2, -2};
}

// Whether this process may make a thread real-time (root, or a real-time limit).
bool MayUseRealTime() {
    bool allowed = false;
    std::thread([&] {
        sched_param param{};
        param.sched_priority = sched_get_priority_min(SCHED_FIFO);
        allowed = pthread_setschedparam(pthread_self(), SCHED_FIFO, &param) == 0;
    }).join();
    return allowed;
}

}  // namespace

TEST(Disconnected, EveryCallIsNotConnectedBeforeItsArgumentChecks) {
    Disconnect();
    Disconnect();  // twice, and without Connect: harmless
    int32_t value = 0;
    EXPECT_EQ(GetMCUVersion(&value), RC_NOT_CONNECTED);
    EXPECT_EQ(GetMCUVersion(nullptr), RC_NOT_CONNECTED);
    EXPECT_EQ(GetSIMCardStatus(7, nullptr), RC_NOT_CONNECTED);
    EXPECT_EQ(SetWatchdogTimer(1), RC_NOT_CONNECTED);
    EXPECT_EQ(GetGsensorData(99, nullptr, 0), RC_NOT_CONNECTED);
}

TEST(Disconnected, ConnectFailsWhenThePortDoesNotExist) {
    const std::size_t before = ThreadIds().size();
    ::setenv("MORVANE_PORT", "/dev/morvane-no-such-port", 1);
    EXPECT_EQ(Connect(), RC_NOT_CONNECTED);
    EXPECT_EQ(ThreadIds().size(), before);
    ::setenv("MORVANE_PORT", "/dev/null", 1);  // exists, but is not a serial line
    EXPECT_EQ(Connect(), RC_NOT_CONNECTED);
}

TEST(Disconnected, ConnectPortFailsOnAMissingOrEmptyName) {
    const std::size_t before = ThreadIds().size();
    for (const char* name : {"/dev/morvane-no-such-port", "", "/dev/null"}) {
        EXPECT_EQ(ConnectPort(name), RC_NOT_CONNECTED) << '"' << name << '"';
        EXPECT_EQ(ThreadIds().size(), before);
    }
    int32_t value = 0;
    EXPECT_EQ(GetMCUVersion(&value), RC_NOT_CONNECTED);
}

// Each way a port can fail to open leaves its own reason in errno, so that a program can
// tell the user what to do about it.
TEST(Disconnected, AFailedConnectLeavesTheReasonInErrno) {
    const std::string directory = morvane::test::PrivateTempDir() + "morvane-port-directory";
    const std::string plain_file = morvane::test::PrivateTempDir() + "morvane-port-file";
    ::mkdir(directory.c_str(), 0755);
    FILE* file = std::fopen(plain_file.c_str(), "w");
    ASSERT_NE(file, nullptr);
    std::fclose(file);
    const std::pair<std::string, int> cases[] = {
        {"/dev/morvane-no-such-port", ENOENT},
        {"", ENOENT},
        {"/dev/null", ENOTTY},
        {plain_file, ENOTTY},
        {directory, EISDIR},
    };
    for (const auto& [name, reason] : cases) {
        errno = 0;
        EXPECT_EQ(ConnectPort(name.c_str()), RC_NOT_CONNECTED) << name;
        EXPECT_EQ(errno, reason) << name << ": " << strerrorname_np(errno);
    }
    ::setenv("MORVANE_PORT", "/dev/null", 1);
    errno = 0;
    EXPECT_EQ(Connect(), RC_NOT_CONNECTED);
    EXPECT_EQ(errno, ENOTTY);

    // Of several candidates, the first that is there gives the reason, not the last tried:
    // a daemon's socket whose daemon has gone, then a port that does not exist.
    const std::string stale_socket = morvane::test::PrivateTempDir() + "morvane-stale.sock";
    std::remove(stale_socket.c_str());
    const int listener = ::socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::snprintf(address.sun_path, sizeof address.sun_path, "%s", stale_socket.c_str());
    ASSERT_EQ(::bind(listener, reinterpret_cast<const sockaddr*>(&address), sizeof address), 0);
    ::close(listener);  // the file stays, nobody listens
    ::setenv("MORVANE_SOCKET", stale_socket.c_str(), 1);
    ::setenv("MORVANE_PORT", "/dev/morvane-no-such-port", 1);
    errno = 0;
    EXPECT_EQ(Connect(), RC_NOT_CONNECTED);
    EXPECT_EQ(errno, ECONNREFUSED) << strerrorname_np(errno);
    ::unsetenv("MORVANE_SOCKET");
    std::remove(stale_socket.c_str());

    // A port the user may not open: as root, only a process without root's rights shows it.
    ::chmod(plain_file.c_str(), 0600);
    const std::string as_other_user = ::geteuid() == 0 ? "setpriv --reuid=65534 --regid=65534 --clear-groups " : "";
    if (::geteuid() != 0) ::chmod(plain_file.c_str(), 0);
    EXPECT_EQ(RunCommand(as_other_user + CONNECT_PROBE + " port " + plain_file + " 2>&1"), "connect -1 EACCES\n");
    std::remove(plain_file.c_str());
    ::rmdir(directory.c_str());
}

class LinkTest : public ConnectedTest {};

TEST_F(LinkTest, ConnectPortOpensTheNamedDeviceWhateverMorvanePortSays) {
    const std::string named = line();
    ::setenv("MORVANE_PORT", "/dev/morvane-no-such-port", 1);
    ASSERT_EQ(ConnectPort(named.c_str()), RC_SUCCESS);
    board().Reply(kMcuVersion, {0x21});
    int32_t version = 0;
    ASSERT_EQ(GetMCUVersion(&version), RC_SUCCESS);
    EXPECT_EQ(version, 0x21);
    // Null is Connect: the environment names the port again.
    EXPECT_EQ(ConnectPort(nullptr), RC_NOT_CONNECTED);
    EXPECT_EQ(GetMCUVersion(&version), RC_NOT_CONNECTED);
    ::setenv("MORVANE_PORT", named.c_str(), 1);
    ASSERT_EQ(ConnectPort(nullptr), RC_SUCCESS);
    EXPECT_EQ(GetMCUVersion(&version), RC_SUCCESS);
    // A failed named connect closes the connection that stood.
    EXPECT_EQ(ConnectPort(""), RC_NOT_CONNECTED);
    EXPECT_EQ(GetMCUVersion(&version), RC_NOT_CONNECTED);
}

TEST_F(LinkTest, RequestAndReply) {
    board().Reply(kMcuVersion, {0x2A});
    int32_t version = 0;
    ASSERT_EQ(GetMCUVersion(&version), RC_SUCCESS);
    EXPECT_EQ(version, 42);
    ASSERT_TRUE(board().WaitForRequests(1));
    EXPECT_EQ(board().Requests()[0].wire, (Bytes{0xF1, 0x00, 0x02, 0x01, 0xAC, 0xF2}));
}

TEST_F(LinkTest, NoiseBrokenAndForeignFramesBeforeTheReplyAreDropped) {
    Bytes bad_crc = Wire(kMcuVersion, {0x11});
    bad_crc[4] ^= 0x40;
    const Bytes noise{0x00, 0x55, 0xF2, 0xAA, 0xF0};
    const Bytes restarted{0xF1, 0x00, 0x02};  // a second start byte restarts the frame
    const Bytes bad_escape{0xF1, 0x00, 0x02, 0x01, 0xF0, 0x07, 0xAC, 0xF2};
    const Bytes foreign =
        Concat({Wire({0x00, 0x05, 0x01}, {0x66}), Wire({0x0B, 0x03, 0x01}, {0x66}), Wire({0x0B, 0x02, 0x01}, {0x66})});
    board().ReplyRaw(kMcuVersion, Concat({noise, bad_crc, bad_escape, foreign, restarted, Wire(kMcuVersion, {0x07})}));
    int32_t version = 0;
    ASSERT_EQ(GetMCUVersion(&version), RC_SUCCESS);
    EXPECT_EQ(version, 7);
}

TEST_F(LinkTest, LongestFrameIsDecodedAndOneByteMoreIsDropped) {
    // A G-sensor reply of 1024 collected bytes: 3 header bytes, 1020 payload, CRC.
    Bytes payload(1020, 0x10);
    while (morvane::wire::NeedsEscape(morvane::wire::Crc8(Concat({{kMcu, kQuery, 0x23}, payload})))) ++payload[0];
    const Bytes longest = Wire(kGsensorRead, payload);
    ASSERT_EQ(longest.size(), 1024u + 2);
    board().ReplyRaw(kGsensorRead, longest);
    uint8_t registers[127] = {};
    ASSERT_EQ(GetGsensorData(0, registers, 127), RC_SUCCESS);
    EXPECT_EQ(registers[126], 0x10);

    payload.push_back(0x10);
    board().ReplyRaw(kGsensorRead, Concat({Wire(kGsensorRead, payload), Wire(kMcuVersion, {0x09})}));
    EXPECT_EQ(GetGsensorData(0, registers, 127), RC_TIMEOUT);
    // The overflow did not break the line: the frame behind it was read.
    int32_t version = 0;
    board().Forget(kGsensorRead);
    board().Reply(kMcuVersion, {0x09});
    EXPECT_EQ(GetMCUVersion(&version), RC_SUCCESS);
}

TEST_F(LinkTest, ReplyOfAnotherCommandDoesNotEndTheWait) {
    board().ReplyRaw(kMcuVersion, Wire(kSupplyVoltage, {0x78, 0x00}));
    int32_t version = -1;
    const auto start = Clock::now();
    EXPECT_EQ(GetMCUVersion(&version), RC_TIMEOUT);
    const auto waited = Clock::now() - start;
    EXPECT_GE(waited, 950ms);
    EXPECT_LT(waited, 3s);
    EXPECT_EQ(version, -1);
}

TEST_F(LinkTest, LateReplyIsNotTakenByTheNextRequest) {
    board().Reply(kMcuVersion, {0x01}, 1500ms);
    int32_t version = 0;
    EXPECT_EQ(GetMCUVersion(&version), RC_TIMEOUT);
    std::this_thread::sleep_for(700ms);  // the late reply arrives meanwhile
    board().Reply(kMcuVersion, {0x02}, 100ms);
    ASSERT_EQ(GetMCUVersion(&version), RC_SUCCESS);
    EXPECT_EQ(version, 2);
}

TEST_F(LinkTest, ConnectTwiceLeavesOneReceiveThread) {
    const std::size_t before = ThreadIds().size();
    ASSERT_EQ(Connect(), RC_SUCCESS);
    ASSERT_EQ(Connect(), RC_SUCCESS);
    EXPECT_EQ(ThreadIds().size(), before);
    board().Reply(kMcuVersion, {0x05});
    int32_t version = 0;
    EXPECT_EQ(GetMCUVersion(&version), RC_SUCCESS);
    Disconnect();
    EXPECT_EQ(ThreadIds().size(), before - 1);
    Disconnect();
    EXPECT_EQ(GetMCUVersion(&version), RC_NOT_CONNECTED);
}

TEST_F(LinkTest, SecondProcessCannotTakeThePort) {
    const std::string out = RunCommand(std::string(CONNECT_PROBE) + " 2>&1");
    EXPECT_EQ(out, "connect -1 EBUSY\n");
    // Once released here, the other process gets it.
    Disconnect();
    board().Reply(kMcuVersion, {0x33});
    EXPECT_EQ(RunCommand(std::string(CONNECT_PROBE) + " version 2>/dev/null"), "connect 1\nversion 1 51\n");
}

TEST_F(LinkTest, SecondProcessCannotTakeANamedPort) {
    const std::string probe = std::string(CONNECT_PROBE) + " port " + board().port();
    EXPECT_EQ(RunCommand(probe + " 2>&1"), "connect -1 EBUSY\n");
    Disconnect();
    board().Reply(kMcuVersion, {0x34});
    EXPECT_EQ(RunCommand(probe + " version 2>/dev/null"), "connect 1\nversion 1 52\n");
}

// The receive thread keeps the caller's priority unless MORVANE_REALTIME asks for more.
TEST_F(LinkTest, ReceiveThreadPriorityIsLeftAloneUnlessAsked) {
    const Priority own = PriorityOf(static_cast<pid_t>(gettid()));
    ::unsetenv("MORVANE_REALTIME");
    EXPECT_EQ(ReceiveThreadPriority(), own);
    ::setenv("MORVANE_REALTIME", "0", 1);
    EXPECT_EQ(ReceiveThreadPriority(), own);
    ::setenv("MORVANE_REALTIME", "1", 1);
    const Priority asked = ReceiveThreadPriority();
    ::unsetenv("MORVANE_REALTIME");
    if (MayUseRealTime()) {
        EXPECT_EQ(asked.policy, SCHED_FIFO);
    } else {
        EXPECT_EQ(asked.policy, own.policy);
        EXPECT_LE(asked.nice, own.nice);
    }
    // Read afresh at each Connect: unset again, the next connection is ordinary.
    EXPECT_EQ(ReceiveThreadPriority(), own);
    board().Reply(kMcuVersion, {0x05});
    int32_t version = 0;
    EXPECT_EQ(GetMCUVersion(&version), RC_SUCCESS);
}

TEST_F(LinkTest, TraceShowsFramesOnlyWhenAskedFor) {
    Disconnect();
    board().Reply(kMcuVersion, {0x33});
    const std::string quiet = RunCommand(std::string(CONNECT_PROBE) + " version 2>&1 >/dev/null");
    EXPECT_EQ(quiet, "");
    const std::string traced = RunCommand("MORVANE_TRACE=1 " + std::string(CONNECT_PROBE) + " version 2>&1 >/dev/null");
    EXPECT_NE(traced.find("tx: F1 00 02 01 AC F2"), std::string::npos) << traced;
    EXPECT_NE(traced.find("rx: F1 00 02 01 33"), std::string::npos) << traced;
}

TEST_F(LinkTest, DisconnectEndsAWaitingCall) {
    std::thread disconnect([this] {
        board().WaitForRequests(1);
        Disconnect();
    });
    int32_t version = -1;
    const auto start = Clock::now();
    EXPECT_EQ(GetMCUVersion(&version), RC_TIMEOUT);
    EXPECT_LT(Clock::now() - start, 900ms) << "the call waited for its time limit";
    disconnect.join();
    EXPECT_EQ(version, -1);
    EXPECT_EQ(GetMCUVersion(&version), RC_NOT_CONNECTED);
}

TEST_F(LinkTest, PortVanishingMidTransaction) {
    // From the request's arrival: the request may first wait for the line to settle after
    // an earlier test's unanswered one, on a pty of the same number.
    Clock::time_point requested{};
    std::thread unplug([this, &requested] {
        board().WaitForRequests(1);
        requested = Clock::now();
        board().Hangup();
    });
    int32_t version = -1;
    EXPECT_EQ(GetMCUVersion(&version), RC_TIMEOUT);
    const auto ended = Clock::now();
    unplug.join();
    EXPECT_LT(ended - requested, 900ms) << "the call waited for its time limit";
    EXPECT_EQ(version, -1);
    // Later calls fail at once instead of waiting, and the receive thread is idle.
    rusage before{}, after{};
    getrusage(RUSAGE_SELF, &before);
    const auto start = Clock::now();
    EXPECT_EQ(GetMCUVersion(&version), RC_WRITE_FAILED);
    EXPECT_LT(Clock::now() - start, 900ms);
    std::this_thread::sleep_for(300ms);
    getrusage(RUSAGE_SELF, &after);
    const auto cpu_us = [](const rusage& u) {
        return (u.ru_utime.tv_sec + u.ru_stime.tv_sec) * 1000000L + u.ru_utime.tv_usec + u.ru_stime.tv_usec;
    };
    EXPECT_LT(cpu_us(after) - cpu_us(before), 100000L) << "a thread spins after the hang-up";
    Disconnect();
    EXPECT_EQ(GetMCUVersion(&version), RC_NOT_CONNECTED);
    // A new board can be connected.
    ScriptedBoard fresh;
    ::setenv("MORVANE_PORT", fresh.port().c_str(), 1);
    ASSERT_EQ(Connect(), RC_SUCCESS);
    fresh.Reply(kMcuVersion, {0x0C});
    EXPECT_EQ(GetMCUVersion(&version), RC_SUCCESS);
    EXPECT_EQ(version, 12);
}
