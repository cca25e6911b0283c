// morvaned as a separate process between programs and the simulated board: what the
// read-only socket lets through, who may connect, and programs that misbehave (garbage,
// killed mid-call, never reading during an event storm) without harm to the others; the
// daemon killed mid-call and started again; the board's line lost and back; a clean stop.
#include "daemon_fixture.h"
#include "run_command.h"

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <iostream>
#include <sys/stat.h>
#include <sys/wait.h>

using namespace morvane;
using namespace morvane::test;

namespace {

int32_t McuVersion() {
    int32_t version = 0;
    return GetMCUVersion(&version);
}

}  // namespace

TEST_F(DaemonTest, ReadOnlySocketServesEveryQueryAndRefusesEveryControl) {
    ASSERT_EQ(ConnectPort(daemon().read_only_socket().c_str()), RC_SUCCESS);
    int32_t a = 0, b = 0, c = 0, d = 0;
    uint8_t bytes[16] = {};
    const std::vector<std::pair<const char*, std::function<int32_t()>>> queries = {
        {"GetMCUVersion", [&] { return GetMCUVersion(&a); }},
        {"GetSupplyVoltage", [&] { return GetSupplyVoltage(&a); }},
        {"GetDelayTimeOption", [&] { return GetDelayTimeOption(&a, &b, &c, &d); }},
        {"GetWatchdogConfig", [&] { return GetWatchdogConfig(&a, &b); }},
        {"GetGsensorData", [&] { return GetGsensorData(0, bytes, 4); }},
        {"GetSIMCardStatus", [&] { return GetSIMCardStatus(0, &a); }},
        {"GetPOEStatus", [&] { return GetPOEStatus(bytes); }},
        {"GetPortPowerConsumption", [&] { return GetPortPowerConsumption(1, &a); }},
        {"ExBat_GetMCUVersion", [&] { return ExBat_GetMCUVersion(&a); }},
        {"ExBat_GetSmartBatteryCapacity", [&] { return ExBat_GetSmartBatteryCapacity(&a); }},
        {"ExBat_GetThresholdSetting", [&] { return ExBat_GetThresholdSetting(&a, &b); }},
    };
    for (const auto& [name, call] : queries) EXPECT_EQ(call(), RC_SUCCESS) << name;
    const std::size_t answered = board().requests().Entries().size();
    const uint8_t gsensor[] = {0x08};
    const std::vector<std::pair<const char*, std::function<int32_t()>>> controls = {
        {"SetLoadDefault", [] { return SetLoadDefault(); }},
        {"SetRTCTimer", [] { return SetRTCTimer(1, 2, 3); }},
        {"SetDelayTimeOption", [] { return SetDelayTimeOption(1, 1, 1, 1); }},
        {"SetStartupShutdownOption", [] { return SetStartupShutdownOption(1); }},
        {"SetAlarmTimer", [] { return SetAlarmTimer(1, 2, 3); }},
        {"SetWWANControl", [] { return SetWWANControl(1, 0, 1); }},
        {"SetWiFiControl", [] { return SetWiFiControl(1, 1, 0, 0); }},
        {"SetBTControl", [] { return SetBTControl(0); }},
        {"SetGPSControl", [] { return SetGPSControl(0); }},
        {"SetUSBControl", [] { return SetUSBControl(1, 1, 1); }},
        {"SetRTCControl", [] { return SetRTCControl(1); }},
        {"SetWatchdogControl", [] { return SetWatchdogControl(1); }},
        {"SetWatchdogTimer", [] { return SetWatchdogTimer(30); }},
        {"SetFlashUpdate", [] { return SetFlashUpdate(); }},
        {"SetMDOControl", [] { return SetMDOControl(1, 0, 1, 0); }},
        {"SetGsensorData", [&] { return SetGsensorData(45, gsensor, 1); }},
        {"SetSIMCardSelect", [] { return SetSIMCardSelect(0, 1); }},
        {"SetProgramLEDControl", [] { return SetProgramLEDControl(1, 1, 1, 1); }},
        {"SetWakeOnLanControl", [] { return SetWakeOnLanControl(1); }},
        {"SetExternal12VControl", [] { return SetExternal12VControl(1); }},
        {"SetPCIE_SATA_Mode", [] { return SetPCIE_SATA_Mode(1); }},
        {"ExBat_SetFlashUpdate", [] { return ExBat_SetFlashUpdate(); }},
        {"ExBat_SetMDOControl", [] { return ExBat_SetMDOControl(1, 1); }},
        {"ExBat_SetDelayTimeControl", [] { return ExBat_SetDelayTimeControl(2); }},
    };
    for (const auto& [name, call] : controls) EXPECT_EQ(call(), RC_READ_ONLY) << name;
    EXPECT_EQ(board().requests().Entries().size(), answered) << "a control reached the board";
    EXPECT_EQ(GetMCUVersion(&a), RC_SUCCESS) << "the connection survives refusals";
}

// The socket takes the port's group and mode 0660: a user of that group gets in, others
// do not.
TEST_F(DaemonTest, OnlyThePortsGroupMayConnect) {
    struct stat port {};
    ASSERT_EQ(::stat(board().device().c_str(), &port), 0);
    const std::string probe = std::string(CONNECT_PROBE) + " version";
    const std::string as_user = "MORVANE_PORT=" + daemon().socket() + " setpriv --reuid=65534 --clear-groups ";
    EXPECT_EQ(RunCommand(as_user + "--regid=65534 " + probe + " 2>&1"), "connect -1 EACCES\nversion -1 -1\n");
    EXPECT_EQ(RunCommand(as_user + "--regid=" + std::to_string(port.st_gid) + " " + probe + " 2>&1").substr(0, 12),
              "connect 1\nve");
    EXPECT_NE(daemon().Log().find(" uid 65534 connected"), std::string::npos) << daemon().Log();
}

TEST_F(DaemonTest, GarbageDropsOnlyItsSender) {
    ASSERT_EQ(ConnectPort(daemon().socket().c_str()), RC_SUCCESS);
    const std::vector<std::vector<uint8_t>> garbage = {
        {'h', 'e', 'l', 'l', 'o', '\n'},                                    // not a message
        relay::Message(relay::Type::kRequest, std::vector<uint8_t>(9, 0)),  // a request without a frame
        {0x01, 0xFF, 0xFF},                                                 // longer than any message
        relay::Message(relay::Type::kWelcome, std::vector<uint8_t>{1, 0}),  // the daemon's own message
    };
    for (const auto& bytes : garbage) {
        RawClient client(daemon().socket());
        ASSERT_TRUE(client.connected());
        EXPECT_TRUE(client.Write(bytes));
        EXPECT_TRUE(client.ReadUntilClosed(3s)) << "the daemon kept a client that sent garbage";
        EXPECT_EQ(McuVersion(), RC_SUCCESS);
    }
    EXPECT_NE(daemon().Log().find("dropped"), std::string::npos);
}

// A program asks for PoE port 1 and is killed while the board works on it; the next
// program's call for port 4 waits for that answer to pass and gets its own.
TEST_F(DaemonTest, ProgramKilledMidCallHarmsNobody) {
    ASSERT_EQ(ConnectPort(daemon().socket().c_str()), RC_SUCCESS);
    int32_t port1 = -1, port4 = -1;
    ASSERT_EQ(GetPortPowerConsumption(1, &port1), RC_SUCCESS);
    ASSERT_EQ(GetPortPowerConsumption(4, &port4), RC_SUCCESS);
    ASSERT_NE(port1, port4);
    board().SetFault("GetPortPowerConsumption", {sim::FaultKind::kDelay, 100}, 1);
    const std::size_t seen = board().requests().Entries().size();
    const pid_t child = ::fork();
    if (child == 0) {
        RawClient client(daemon().socket());
        (void)client.Ask(Wire({kPoe, kQuery, 0x0C}, {0x01}));
        ::pause();
        ::_exit(0);
    }
    ASSERT_TRUE(BoardSaw(seen + 1));
    ::kill(child, SIGKILL);
    ::waitpid(child, nullptr, 0);
    int32_t watts = -1;
    EXPECT_EQ(GetPortPowerConsumption(4, &watts), RC_SUCCESS);
    EXPECT_EQ(watts, port4);
    for (int i = 0; i < 20; ++i) ASSERT_EQ(McuVersion(), RC_SUCCESS) << i;
    EXPECT_TRUE(daemon().running());
}

// One program never reads while the board sends a storm of alarms: the daemon drops it
// once its queue is full and goes on; a program that reads gets every alarm. How many
// alarms fill the queue depends on how the kernel buffers the daemon's writes, so the
// board sends bursts of 1000 until the daemon has dropped the idle program.
TEST_F(DaemonTest, ProgramThatNeverReadsIsDroppedDuringAnEventStorm) {
    RawClient idle(daemon().socket());
    RawClient reader(daemon().socket());
    ASSERT_TRUE(idle.connected() && reader.connected());
    // The daemon has closed the idle program's connection (what it sent stays readable).
    const auto dropped = [&idle] {
        pollfd p{idle.fd(), POLLIN, 0};
        return ::poll(&p, 1, 0) == 1 && (p.revents & POLLHUP) != 0;
    };
    constexpr int kMostAlarms = 100000;
    std::atomic<int> frames{0};
    std::thread read([&] { reader.ReadUntilClosed(60s, &frames); });
    int sent = 0;
    while (!dropped() && sent < kMostAlarms) {
        for (int i = 0; i < 1000; ++i, ++sent) ASSERT_TRUE(board().SendSystemAlarm(static_cast<uint8_t>(sent & 0x1F)));
        std::this_thread::sleep_for(50ms);  // the daemon passes the burst on
    }
    for (const auto end = Clock::now() + 10s; !dropped() && Clock::now() < end;) std::this_thread::sleep_for(10ms);
    EXPECT_TRUE(dropped()) << sent << " alarms sent\n" << daemon().Log();
    EXPECT_NE(daemon().Log().find("dropped: it stopped reading"), std::string::npos) << daemon().Log();
    // The reader is served on: the daemon answers it, then the test ends its read.
    ASSERT_EQ(ConnectPort(daemon().socket().c_str()), RC_SUCCESS);
    EXPECT_EQ(McuVersion(), RC_SUCCESS);
    for (const auto end = Clock::now() + 30s; frames < sent && Clock::now() < end;) std::this_thread::sleep_for(10ms);
    ::shutdown(reader.fd(), SHUT_RDWR);
    read.join();
    EXPECT_EQ(frames.load(), sent);
    std::cout << "the idle program was dropped after at most " << sent << " alarms" << std::endl;
}

TEST_F(DaemonTest, DaemonKilledMidCallAndStartedAgain) {
    ASSERT_EQ(ConnectPort(daemon().socket().c_str()), RC_SUCCESS);
    board().SetFault("GetMCUVersion", {sim::FaultKind::kNoReply});
    const std::size_t seen = board().requests().Entries().size();
    std::thread killer([&] {
        if (BoardSaw(seen + 1)) daemon().Stop(SIGKILL);
    });
    const auto start = Clock::now();
    EXPECT_EQ(McuVersion(), RC_TIMEOUT);
    EXPECT_LT(Clock::now() - start, 900ms) << "the call waited for its time limit";
    killer.join();
    EXPECT_EQ(McuVersion(), RC_WRITE_FAILED);
    board().faults().ClearAll();
    StartDaemon();
    ASSERT_EQ(ConnectPort(daemon().socket().c_str()), RC_SUCCESS);
    EXPECT_EQ(McuVersion(), RC_SUCCESS);
}

// The board's line goes away: the waiting call ends, later calls fail, a Connect while
// the port is away fails, and once it is back (the daemon reopens it) Connect works.
TEST_F(DaemonTest, LineLostAndBack) {
    ASSERT_EQ(ConnectPort(daemon().socket().c_str()), RC_SUCCESS);
    board().SetFault("GetMCUVersion", {sim::FaultKind::kHangUp}, 1);
    EXPECT_EQ(McuVersion(), RC_TIMEOUT);
    EXPECT_EQ(McuVersion(), RC_WRITE_FAILED);
    EXPECT_EQ(ConnectPort(daemon().socket().c_str()), RC_NOT_CONNECTED);
    board().Replug();
    int32_t connected = RC_NOT_CONNECTED;
    for (const auto end = Clock::now() + 5s; connected != RC_SUCCESS && Clock::now() < end;) {
        std::this_thread::sleep_for(50ms);
        connected = ConnectPort(daemon().socket().c_str());
    }
    ASSERT_EQ(connected, RC_SUCCESS);
    EXPECT_EQ(McuVersion(), RC_SUCCESS);
}

// Started by socket activation, the daemon takes the socket it is handed under the name
// "control" instead of making its own. It runs as the unit runs it, as far as that can be
// had without systemd: an unprivileged user in the port's group, no capabilities, no new
// privileges, the unit's open-file limit.
TEST_F(DaemonTest, TakesItsSocketFromSocketActivation) {
    const std::string socket = daemon().directory() + "/activated.sock";
    struct stat port {};
    ASSERT_EQ(::stat(board().device().c_str(), &port), 0);
    ASSERT_EQ(::chmod(board().device().c_str(), 0660), 0);  // a pseudo-terminal's group may only write
    const std::string group = "--regid=" + std::to_string(port.st_gid);
    const std::string log = daemon().directory() + "/activated.log";
    const pid_t activator = ::fork();
    if (activator == 0) {
        (void)!::freopen(log.c_str(), "w", stderr);  // the activator's and the daemon's log
        ::execlp("systemd-socket-activate", "systemd-socket-activate", "--listen", socket.c_str(), "--fdname=control",
                 "prlimit", "--nofile=256:256", "--", "setpriv", "--no-new-privs", "--bounding-set=-all",
                 "--inh-caps=-all", "--reuid=65534", group.c_str(), "--clear-groups", MORVANED, "--port", link_.c_str(),
                 "--socket", "/nonexistent/unused.sock", static_cast<char*>(nullptr));
        ::_exit(127);
    }
    daemon().Stop();  // the port is the activated daemon's now
    bool connected = false;
    for (const auto end = Clock::now() + 5s; !connected && Clock::now() < end; std::this_thread::sleep_for(20ms)) {
        connected = std::filesystem::exists(socket) && ConnectPort(socket.c_str()) == RC_SUCCESS;
    }
    EXPECT_TRUE(connected);
    EXPECT_EQ(McuVersion(), RC_SUCCESS);
    Disconnect();
    ::kill(activator, SIGTERM);
    int status = 0;
    ::waitpid(activator, &status, 0);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
    std::ifstream logged(log);
    const std::string text((std::istreambuf_iterator<char>(logged)), std::istreambuf_iterator<char>());
    EXPECT_NE(text.find("listening at " + socket), std::string::npos) << text;
}

// Under systemd the daemon says when it is ready, what it serves (the port, the programs
// connected) and, within each watchdog interval, that its loop still runs.
TEST_F(DaemonTest, TellsSystemdWhatItDoes) {
    const std::string path = link_ + ".notify";  // outlives the first daemon's directory
    ::unlink(path.c_str());
    const int notify = ::socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    path.copy(address.sun_path, sizeof address.sun_path - 1);
    ASSERT_EQ(::bind(notify, reinterpret_cast<const sockaddr*>(&address), sizeof address), 0);
    StartDaemon({}, {.environment = {"NOTIFY_SOCKET=" + path, "WATCHDOG_USEC=200000"}});
    RawClient program(daemon().socket());
    ASSERT_EQ(program.NextMessage(3s), relay::Type::kWelcome);
    std::vector<std::string> said;
    int watchdog = 0;
    for (const auto end = Clock::now() + 1s; Clock::now() < end;) {
        pollfd p{notify, POLLIN, 0};
        if (::poll(&p, 1, 50) <= 0) continue;
        char text[512];
        const ssize_t n = ::recv(notify, text, sizeof text, 0);
        if (n <= 0) continue;
        said.emplace_back(text, static_cast<std::size_t>(n));
        watchdog += said.back() == "WATCHDOG=1";
    }
    ::close(notify);
    ::unlink(path.c_str());
    const auto has = [&](const std::string& line) { return std::ranges::find(said, line) != said.end(); };
    EXPECT_TRUE(has("READY=1"));
    EXPECT_TRUE(has("STATUS=Serving " + link_ + " to 1 programs"));
    EXPECT_GE(watchdog, 4) << "in 1 s, at 100 ms intervals";
}

// A library meets a daemon of another protocol version: Connect fails, and errno says
// why (EPROTO), rather than the two misreading each other's messages.
TEST_F(DaemonTest, ALibraryAndADaemonOfOtherVersionsDoNotTalk) {
    const std::string path = daemon().directory() + "/old-daemon.sock";
    const int listener = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    path.copy(address.sun_path, sizeof address.sun_path - 1);
    ASSERT_EQ(::bind(listener, reinterpret_cast<const sockaddr*>(&address), sizeof address), 0);
    ASSERT_EQ(::listen(listener, 1), 0);
    std::thread old_daemon([listener] {
        const int program = ::accept(listener, nullptr, nullptr);
        const auto welcome =
            relay::Message(relay::Type::kWelcome, std::vector<uint8_t>{relay::kProtocolVersion - 1, 0});
        (void)!::write(program, welcome.data(), welcome.size());
        char byte;
        (void)!::read(program, &byte, 1);  // until the library hangs up
        ::close(program);
    });
    errno = 0;
    EXPECT_EQ(ConnectPort(path.c_str()), RC_NOT_CONNECTED);
    EXPECT_EQ(errno, EPROTO);
    old_daemon.join();
    ::close(listener);
}

// Through the daemon a program reads the daemon's counters; on the port itself there are
// none to read.
TEST_F(DaemonTest, AProgramReadsTheDaemonsCounters) {
    ASSERT_EQ(ConnectPort(daemon().socket().c_str()), RC_SUCCESS);
    ASSERT_EQ(McuVersion(), RC_SUCCESS);
    char text[2048];
    ASSERT_EQ(GetDaemonCounters(text, sizeof text), RC_SUCCESS);
    EXPECT_NE(std::string(text).find("requests\toutcome=answered\t1\n"), std::string::npos) << text;
    EXPECT_NE(std::string(text).find("programs_left\treason=stopped_reading\t0\n"), std::string::npos) << text;
    char small[16];
    EXPECT_EQ(GetDaemonCounters(small, sizeof small), RC_BAD_ARGUMENT);
    EXPECT_EQ(GetDaemonCounters(nullptr, 16), RC_NULL_POINTER);
    EXPECT_EQ(McuVersion(), RC_SUCCESS) << "the connection goes on";
    Disconnect();
    EXPECT_EQ(GetDaemonCounters(text, sizeof text), RC_NOT_CONNECTED);
    daemon().Stop();
    ASSERT_EQ(ConnectPort(board().port().c_str()), RC_SUCCESS);
    EXPECT_EQ(GetDaemonCounters(text, sizeof text), RC_FAILED);
}

TEST_F(DaemonTest, StopsCleanlyOnSigterm) {
    ASSERT_EQ(ConnectPort(daemon().socket().c_str()), RC_SUCCESS);
    const std::string socket = daemon().socket();
    EXPECT_EQ(daemon().Stop(SIGTERM), 0);
    EXPECT_FALSE(std::filesystem::exists(socket));
    EXPECT_EQ(McuVersion(), RC_WRITE_FAILED);
}

// A start that fails after the control socket was made (its read-only socket cannot be)
// leaves no socket file behind.
TEST(MorvanedStartTest, AFailedStartLeavesNoSocketFile) {
    const std::string directory = ::testing::TempDir() + "failed-start-" + std::to_string(::getpid());
    std::filesystem::create_directories(directory);
    const std::string socket = directory + "/morvane.sock";
    const std::string command = std::string(MORVANED) + " --port /nonexistent/port --socket " + socket +
                                " --read-only-socket " + directory + "/missing/read-only.sock 2>&1; echo status $?";
    const std::string said = RunCommand(command);
    EXPECT_NE(said.find("status 1"), std::string::npos) << said;
    EXPECT_FALSE(std::filesystem::exists(socket)) << said;
    std::filesystem::remove_all(directory);
}

// Without its port the daemon still tells systemd what it does: the port it cannot open,
// and why; its log says why once, not at every attempt.
TEST_F(DaemonTest, WithoutAPortTheStatusSaysWhy) {
    const std::string path = link_ + ".notify";
    ::unlink(path.c_str());
    const int notify = ::socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    path.copy(address.sun_path, sizeof address.sun_path - 1);
    ASSERT_EQ(::bind(notify, reinterpret_cast<const sockaddr*>(&address), sizeof address), 0);
    daemon_.reset();
    DaemonProcess portless(MORVANED, "/nonexistent/morvane-port", {}, {.environment = {"NOTIFY_SOCKET=" + path}});
    ASSERT_TRUE(portless.running());
    std::vector<std::string> said;
    for (const auto end = Clock::now() + 1s; Clock::now() < end;) {
        pollfd p{notify, POLLIN, 0};
        if (::poll(&p, 1, 50) <= 0) continue;
        char text[512];
        const ssize_t n = ::recv(notify, text, sizeof text, 0);
        if (n > 0) said.emplace_back(text, static_cast<std::size_t>(n));
    }
    ::close(notify);
    ::unlink(path.c_str());
    EXPECT_NE(std::ranges::find(said, "READY=1"), said.end());
    EXPECT_NE(std::ranges::find(said,
                                "STATUS=Waiting for the port: cannot open /nonexistent/morvane-port: No such file or "
                                "directory"),
              said.end())
        << ::testing::PrintToString(said);
    const std::string log = portless.Log();
    const std::string reason = "cannot open /nonexistent/morvane-port: No such file or directory";
    EXPECT_NE(log.find(reason), std::string::npos) << log;
    EXPECT_EQ(log.find(reason), log.rfind(reason)) << "the same reason logged at every attempt:\n" << log;
}
