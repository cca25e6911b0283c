// The agent as a process: the simulated board (its timers scaled) behind morvaned, and a
// stand-in logind (python3-dbusmock's template) on a private bus this test starts; the
// system bus address points there before anything starts, and the mock logs each call it
// gets. Nothing reaches the machine's own bus, logind or serial port.
#include "board_simulator.h"
#include "daemon_process.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

std::string ReadAll(const std::string& path) {
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

pid_t Spawn(const std::vector<std::string>& argv, const std::vector<std::string>& environment,
            const std::string& output) {
    const pid_t pid = ::fork();
    if (pid == 0) {
        const int fd = ::open(output.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        ::dup2(fd, 1);
        ::dup2(fd, 2);
        for (const std::string& variable : environment) ::putenv(const_cast<char*>(variable.c_str()));
        std::vector<char*> args;
        for (const std::string& arg : argv) args.push_back(const_cast<char*>(arg.c_str()));
        args.push_back(nullptr);
        ::execvp(args[0], args.data());
        ::_exit(127);
    }
    return pid;
}

int Reap(pid_t pid, int signal) {
    if (pid <= 0) return -1;
    ::kill(pid, signal);
    int status = 0;
    ::waitpid(pid, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

template <class Condition>
bool WaitFor(Condition condition, std::chrono::milliseconds limit) {
    const auto end = Clock::now() + limit;
    while (Clock::now() < end) {
        if (condition()) return true;
        std::this_thread::sleep_for(50ms);
    }
    return condition();
}

class AgentProcessTest : public ::testing::Test {
protected:
    void SetUp() override {
        const char* base = std::getenv("TEST_TMPDIR");
        std::string pattern = std::string(base ? base : "/tmp") + "/agent-process-XXXXXX";
        ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
        dir_ = pattern;
        // A private bus that accepts every name and call.
        std::ofstream(dir_ + "/bus.conf")
            << "<!DOCTYPE busconfig PUBLIC \"-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN\"\n"
               " \"http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd\">\n"
               "<busconfig><listen>unix:path="
            << dir_
            << "/bus</listen><auth>EXTERNAL</auth><policy context=\"default\"><allow user=\"*\"/>"
               "<allow own=\"*\"/><allow send_destination=\"*\"/><allow receive_sender=\"*\"/></policy></busconfig>\n";
        bus_address_ = "unix:path=" + dir_ + "/bus";
        bus_ = Spawn({"dbus-daemon", "--config-file=" + dir_ + "/bus.conf", "--nofork"}, {}, dir_ + "/bus.log");
        ASSERT_TRUE(WaitFor([&] { return std::filesystem::exists(dir_ + "/bus"); }, 10s)) << "refusing to run: no bus";
        environment_ = {"DBUS_SYSTEM_BUS_ADDRESS=" + bus_address_, "DBUS_SESSION_BUS_ADDRESS=" + bus_address_};
        // The logind stand-in, unless a case wants none.
        if (with_logind_) StartLogind();

        morvane::sim::SimulatorOptions options;
        options.time_scale = time_scale_;
        board_ = std::make_unique<morvane::sim::BoardSimulator>(options);
        board_->SetNoticeSink([this](const std::string& notice) {
            std::lock_guard lock(notices_mutex_);
            notices_.push_back({Clock::now(), notice});
        });
        daemon_ = std::make_unique<morvane::test::DaemonProcess>(MORVANED, board_->port());
        ASSERT_TRUE(daemon_->running());
    }

    void StartLogind() {
        logind_ = Spawn({"/usr/bin/python3", "-m", "dbusmock", "--system", "--template", "logind", "-l",
                         dir_ + "/logind_calls.log"},
                        environment_, dir_ + "/logind.log");
        ASSERT_TRUE(WaitFor(
            [&] {
                return ReadAll(dir_ + "/logind.log").find("org.freedesktop.login1") != std::string::npos ||
                       std::filesystem::exists(dir_ + "/logind_calls.log");
            },
            30s));
        std::this_thread::sleep_for(300ms);
    }

    void TearDown() override {
        Reap(agent_, SIGTERM);
        daemon_.reset();
        board_.reset();
        Reap(logind_, SIGTERM);
        Reap(bus_, SIGTERM);
        std::filesystem::remove_all(dir_);
    }

    void StartAgent(const std::string& config) {
        std::ofstream(dir_ + "/agent.conf") << config;
        std::vector<std::string> environment = environment_;
        environment.push_back("MORVANE_PORT=" + daemon_->socket());
        agent_ = Spawn({MORVANE_AGENT, "--config", dir_ + "/agent.conf", "--state-file", dir_ + "/state.json"},
                       environment, dir_ + "/agent.log");
        ASSERT_TRUE(WaitFor([&] { return std::filesystem::exists(dir_ + "/state.json"); }, 10s)) << AgentLog();
        ASSERT_TRUE(WaitFor([&] { return State().find("\"board_reachable\": true") != std::string::npos; }, 10s));
    }

    std::string AgentLog() const { return ReadAll(dir_ + "/agent.log"); }
    std::string Calls() const { return ReadAll(dir_ + "/logind_calls.log"); }
    std::string State() const { return ReadAll(dir_ + "/state.json"); }
    std::optional<Clock::time_point> NoticeAt(const std::string& text) {
        std::lock_guard lock(notices_mutex_);
        for (const auto& [when, notice] : notices_) {
            if (notice.find(text) != std::string::npos) return when;
        }
        return std::nullopt;
    }
    void Ignition(bool on) {
        board_->Model([on](morvane::sim::BoardModel& m) { m.SetIgnition(on); });
    }

    bool with_logind_ = true;
    double time_scale_ = 10;  // the board's timers; the agent is not told
    std::string dir_;
    std::string bus_address_;
    std::vector<std::string> environment_;
    pid_t bus_ = -1;
    pid_t logind_ = -1;
    pid_t agent_ = -1;
    std::unique_ptr<morvane::sim::BoardSimulator> board_;
    std::unique_ptr<morvane::test::DaemonProcess> daemon_;
    std::mutex notices_mutex_;
    std::vector<std::pair<Clock::time_point, std::string>> notices_;
};

constexpr char kFast[] =
    "[Board]\nPollSec=0.2\n[Ignition]\nOffDelaySec=3\n[Shutdown]\nBudgetSec=1\n"
    "[SleepKey]\nHoldoffSec=0.5\n";

TEST_F(AgentProcessTest, IgnitionOffRequestsPowerOffAfterTheDelayAndBeforeThePowerCut) {
    StartAgent(kFast);
    const auto off = Clock::now();
    Ignition(false);
    ASSERT_TRUE(WaitFor([&] { return Calls().find("PowerOff") != std::string::npos; }, 8s)) << AgentLog();
    const auto requested = Clock::now();
    EXPECT_GE(requested - off, 3s);
    // The board's 1 min delay at ten times the speed: 6 s.
    EXPECT_FALSE(NoticeAt("power cut")) << "the power was cut before the request";
    EXPECT_TRUE(WaitFor([&] { return NoticeAt("power cut").has_value(); }, 8s));
    EXPECT_NE(AgentLog().find("MORVANE_ACTION=poweroff"), std::string::npos);
    EXPECT_NE(AgentLog().find("MORVANE_REASON=ignition_off"), std::string::npos);
}

TEST_F(AgentProcessTest, IgnitionBackOnWithinTheDelayCancels) {
    StartAgent(kFast);
    Ignition(false);
    ASSERT_TRUE(WaitFor([&] { return State().find("\"reason\": \"ignition_off\"") != std::string::npos; }, 3s))
        << AgentLog();
    Ignition(true);
    ASSERT_TRUE(WaitFor([&] { return AgentLog().find("is cancelled") != std::string::npos; }, 3s)) << AgentLog();
    std::this_thread::sleep_for(4s);
    EXPECT_EQ(Calls().find("PowerOff"), std::string::npos);
    EXPECT_EQ(State().find("\"reason\": \"ignition_off\""), std::string::npos);
}

TEST_F(AgentProcessTest, SleepKeySuspends) {
    StartAgent(kFast);
    std::this_thread::sleep_for(600ms);  // past HoldoffSec=
    ASSERT_TRUE(board_->SendKey());
    ASSERT_TRUE(WaitFor([&] { return Calls().find("Suspend") != std::string::npos; }, 5s)) << AgentLog();
    EXPECT_NE(AgentLog().find("Sleep Key [MESSAGE_ID=15b88937e0f64052ae5bde4c319445fd"), std::string::npos);
}

// The watchdog at the board's own speed: its time-out is the agent's to keep.
class AgentWatchdogTest : public AgentProcessTest {
protected:
    AgentWatchdogTest() { time_scale_ = 1; }
};

TEST_F(AgentWatchdogTest, FedWhileRunningAndSwitchedOffOnACleanStop) {
    StartAgent("[Board]\nPollSec=0.5\n[Watchdog]\nEnable=yes\nTimeoutSec=3\n");
    ASSERT_TRUE(WaitFor([&] { return State().find("\"owner\": \"agent\"") != std::string::npos; }, 5s)) << AgentLog();
    EXPECT_TRUE(board_->Model([](morvane::sim::BoardModel& m) { return m.settings.watchdog_control != 0; }));
    std::this_thread::sleep_for(8s);
    EXPECT_FALSE(NoticeAt("watchdog timed out")) << AgentLog();
    EXPECT_EQ(Reap(agent_, SIGTERM), 0);
    agent_ = -1;
    EXPECT_FALSE(board_->Model([](morvane::sim::BoardModel& m) { return m.settings.watchdog_control != 0; }));
    EXPECT_NE(AgentLog().find("watchdog is switched off"), std::string::npos);
}

TEST_F(AgentWatchdogTest, AStoppedAgentLetsTheBoardTimeOut) {
    StartAgent("[Board]\nPollSec=0.5\n[Watchdog]\nEnable=yes\nTimeoutSec=3\n");
    ASSERT_TRUE(WaitFor([&] { return State().find("\"owner\": \"agent\"") != std::string::npos; }, 5s)) << AgentLog();
    ::kill(agent_, SIGSTOP);
    const auto stopped = Clock::now();
    ASSERT_TRUE(WaitFor([&] { return NoticeAt("watchdog timed out").has_value(); }, 5s));
    EXPECT_LE(*NoticeAt("watchdog timed out") - stopped, 3500ms);
    ::kill(agent_, SIGCONT);
}

TEST_F(AgentProcessTest, StateFileIsAlwaysWholeAndValid) {
    StartAgent(kFast);
    const auto end = Clock::now() + 3s;
    int reads = 0;
    while (Clock::now() < end) {
        const std::string text = State();
        ASSERT_FALSE(nlohmann::json::parse(text, nullptr, false).is_discarded()) << text;
        ++reads;
    }
    EXPECT_GT(reads, 10);
    const std::string check = std::string("python3 ") + CHECK_SCHEMA + " " + SCHEMA + " =" + dir_ + "/state.json";
    EXPECT_EQ(std::system(check.c_str()), 0);
}

}  // namespace
