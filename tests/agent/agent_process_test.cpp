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
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

// A file that does not exist yet reads as an empty string, so the polling helpers can call this
// before a process has written anything.
std::string ReadAll(const std::string& path) {
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// Forks and runs argv[0], looked up on PATH, with `environment` added to the inherited variables
// and both output streams in the file `output`. Returns at once, without knowing whether the
// program came up: a failed exec shows up later as exit status 127, so callers wait for a sign of
// readiness.
pid_t Spawn(const std::vector<std::string>& argv, const std::vector<std::string>& environment,
            const std::string& output) {
    const pid_t pid = ::fork();
    if (pid == 0) {
        ::prctl(PR_SET_PDEATHSIG, SIGKILL);  // a test that dies takes its processes with it
        // Truncated on each start, so a second agent in one case begins with an empty log and
        // Entries counts from zero again.
        const int fd = ::open(output.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        ::dup2(fd, 1);
        ::dup2(fd, 2);
        // putenv keeps the pointer and copies nothing; the strings live in the child's copy of the
        // caller's vector, which lasts until exec.
        for (const std::string& variable : environment) ::putenv(const_cast<char*>(variable.c_str()));
        std::vector<char*> args;
        for (const std::string& arg : argv) args.push_back(const_cast<char*>(arg.c_str()));
        args.push_back(nullptr);
        ::execvp(args[0], args.data());
        ::_exit(127);
    }
    return pid;
}

// Sends the signal, waits for the end and returns the exit status, or 128 plus the signal's number
// as a shell does: death by SIGKILL (9) gives 137. A pid of 0 or less is turned away first,
// because kill would take 0 as the caller's process group and -1 as every process it may signal.
int Reap(pid_t pid, int signal) {
    if (pid <= 0) return -1;
    ::kill(pid, signal);
    int status = 0;
    ::waitpid(pid, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

// Checks every 50 ms and once more after the limit, so a condition that turned true during the
// last sleep still counts. The limit can be overrun by one sleep and the time the condition takes,
// which matters for conditions that start a process.
template <class Condition>
bool WaitFor(Condition condition, std::chrono::milliseconds limit) {
    const auto end = Clock::now() + limit;
    while (Clock::now() < end) {
        if (condition()) return true;
        std::this_thread::sleep_for(50ms);
    }
    return condition();
}

// SetUp brings up the bus, the mock logind, the board and the daemon; the agent starts when a case
// calls StartAgent, so a case can first set the board's delay or ignition. Cases then act on the
// board or on logind and watch four records: the agent's log, its state file, the mock's call log
// and the board's notices.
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
        // The socket file appears once the bus listens. A failed assertion leaves SetUp, and
        // GoogleTest then skips the case, so no agent is started without the private bus.
        ASSERT_TRUE(WaitFor([&] { return std::filesystem::exists(dir_ + "/bus"); }, 10s)) << "refusing to run: no bus";
        environment_ = {"DBUS_SYSTEM_BUS_ADDRESS=" + bus_address_, "DBUS_SESSION_BUS_ADDRESS=" + bus_address_};
        // The logind stand-in, unless a case wants none.
        if (with_logind_) StartLogind();

        morvane::sim::SimulatorOptions options;
        options.time_scale = time_scale_;
        board_ = std::make_unique<morvane::sim::BoardSimulator>(options);
        // Notices are stamped on arrival, so a case can compare the board's reaction with the
        // moment it acted. The lock pairs with the one in NoticeAt.
        board_->SetNoticeSink([this](const std::string& notice) {
            std::lock_guard lock(notices_mutex_);
            notices_.push_back({Clock::now(), notice});
        });
        StartDaemon();
    }

    // The agent reaches the daemon through a link that a restarted daemon's socket takes over.
    void StartDaemon() {
        // The new process is built before the assignment destroys the old one, so a restart calls
        // daemon_->Stop() first.
        daemon_ = std::make_unique<morvane::test::DaemonProcess>(MORVANED, board_->port());
        ASSERT_TRUE(daemon_->running());
        std::filesystem::remove(socket_link());
        std::filesystem::create_symlink(daemon_->socket(), socket_link());
    }
    std::string socket_link() const { return dir_ + "/morvane.sock"; }

    // A D-Bus call to the stand-in logind (dbus-send's typed arguments).
    int CallLogind(const std::string& interface_method, const std::string& arguments) {
        // Goes through a shell, so arguments with spaces need their own quotes. The result is the
        // wait status of std::system: 0 when dbus-send got its reply.
        const std::string command = "dbus-send --bus=" + bus_address_ +
                                    " --print-reply --dest=org.freedesktop.login1 /org/freedesktop/login1 " +
                                    interface_method + " " + arguments + " >/dev/null";
        return std::system(command.c_str());
    }
    // Holds a block inhibitor for `what` until the returned process is reaped.
    pid_t Inhibit(const std::string& what) {
        const pid_t pid = Spawn({"systemd-inhibit", "--what=" + what, "--mode=block", "--who=test-inhibitor",
                                 "--why=a test holds it", "sleep", "60"},
                                environment_, dir_ + "/inhibit.log");
        // Waits until logind lists the lock, so that a key or ignition change sent next meets it.
        WaitFor([&] { return ListInhibitors().find("test-inhibitor") != std::string::npos; }, 5s);
        return pid;
    }
    std::string ListInhibitors() {
        const std::string command = "dbus-send --bus=" + bus_address_ +
                                    " --print-reply --dest=org.freedesktop.login1 /org/freedesktop/login1 "
                                    "org.freedesktop.login1.Manager.ListInhibitors";
        std::string out;
        if (FILE* pipe = ::popen(command.c_str(), "r")) {
            char buffer[256];
            while (std::fgets(buffer, sizeof buffer, pipe)) out += buffer;
            ::pclose(pipe);
        }
        return out;
    }
    // How many entries of this MESSAGE_ID the agent wrote.
    int Entries(const std::string& message_id) const {
        const std::string log = AgentLog();
        int count = 0;
        for (auto at = log.find(message_id); at != std::string::npos; at = log.find(message_id, at + 1)) ++count;
        return count;
    }
    // The agent's processor time in seconds (user and system).
    double CpuSeconds() const {
        std::ifstream stat("/proc/" + std::to_string(agent_) + "/stat");
        std::string text((std::istreambuf_iterator<char>(stat)), std::istreambuf_iterator<char>());
        // The second field, the program's name in parentheses, may hold spaces or parentheses
        // itself, so counting starts behind the last one. Skipping ") " lands on field 3.
        std::istringstream fields(text.substr(text.rfind(')') + 2));
        std::string field;
        double ticks = 0;
        for (int i = 3; i <= 15 && fields >> field; ++i) {
            // Fields 14 and 15 are user and system time in clock ticks; at 100 ticks a second, 30
            // and 20 of them make 0.5 s.
            if (i == 14 || i == 15) ticks += std::stod(field);
        }
        return ticks / static_cast<double>(::sysconf(_SC_CLK_TCK));
    }
    void SetDelay(uint8_t option) {
        board_->Model([option](morvane::sim::BoardModel& m) { m.settings.delay_option = option; });
    }
    // Runs the installed tool's command with the agent's state file; its standard output.
    std::string Morvane(const std::string& arguments, int* status = nullptr, bool board = false) {
        // Unless `board` is true, MORVANE_PORT names a path that is not there, so what the tool
        // prints has to come from the state file. Standard error is merged in so that warnings can
        // be matched too.
        const std::string command = "MORVANE_STATE_FILE=" + dir_ +
                                    "/state.json MORVANE_PORT=" + (board ? socket_link() : dir_ + "/no-board") +
                                    " " MORVANE_CLI " " + arguments + " 2>&1";
        std::string out;
        FILE* pipe = ::popen(command.c_str(), "r");
        char buffer[512];
        while (pipe && std::fgets(buffer, sizeof buffer, pipe)) out += buffer;
        const int result = pipe ? ::pclose(pipe) : -1;
        if (status) *status = WIFEXITED(result) ? WEXITSTATUS(result) : -1;
        return out;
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

    // The agent goes first, while the daemon and board still answer, so that its clean stop can
    // reach the watchdog; the bus goes last because logind and the agent are its clients. This
    // also runs after a SetUp that failed halfway, where pids still at -1 are passed over by Reap.
    void TearDown() override {
        Reap(agent_, SIGTERM);
        for (pid_t inhibitor : inhibitors_) Reap(inhibitor, SIGTERM);
        daemon_.reset();
        board_.reset();
        Reap(logind_, SIGTERM);
        Reap(bus_, SIGTERM);
        std::filesystem::remove_all(dir_);
    }

    // Writes the configuration, starts the agent and returns once its state file exists and,
    // unless told otherwise, shows the board as reachable. For a second agent in one case the old
    // state file has to be removed first, or its contents could satisfy both waits.
    void StartAgent(const std::string& config, bool wait_for_board = true) {
        // The temporary stream is closed at the end of this statement, so the file is complete
        // before the agent opens it.
        std::ofstream(dir_ + "/agent.conf") << config;
        std::vector<std::string> environment = environment_;
        environment.push_back("MORVANE_PORT=" + socket_link());
        // Its history in the test's directory, never the host's /var/lib/morvane.
        agent_ = Spawn({MORVANE_AGENT, "--config", dir_ + "/agent.conf", "--state-file", dir_ + "/state.json",
                        "--history", dir_ + "/history.db"},
                       environment, dir_ + "/agent.log");
        ASSERT_TRUE(WaitFor([&] { return std::filesystem::exists(dir_ + "/state.json"); }, 10s)) << AgentLog();
        if (wait_for_board) {
            // Its first poll reads the whole board, which a sanitized agent and daemon on a
            // loaded machine may take a good while over.
            ASSERT_TRUE(WaitFor([&] { return State().find("\"board_reachable\": true") != std::string::npos; }, 30s))
                << AgentLog();
        }
    }

    std::string AgentLog() const { return ReadAll(dir_ + "/agent.log"); }
    std::string Calls() const { return ReadAll(dir_ + "/logind_calls.log"); }
    std::string State() const { return ReadAll(dir_ + "/state.json"); }
    // The time of the first notice that contains `text`, or nothing. Repeats are not seen, so a
    // case that runs into a second one has to look at the board's model instead.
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

    // SetUp reads this flag and the time scale, so a derived fixture sets them in its constructor;
    // the case's body would be too late.
    bool with_logind_ = true;
    double time_scale_ = 10;  // the board's timers; the agent is not told
    std::string dir_;
    std::string bus_address_;
    std::vector<std::string> environment_;
    pid_t bus_ = -1;
    pid_t logind_ = -1;
    // Set back to -1 by a case that reaps the agent for good, so TearDown does not signal a number
    // that the system may have given to another process.
    pid_t agent_ = -1;
    // Kept here so that TearDown ends them even when an assertion leaves the case early. A case
    // that reaps one takes it off the list.
    std::vector<pid_t> inhibitors_;
    std::unique_ptr<morvane::sim::BoardSimulator> board_;
    std::unique_ptr<morvane::test::DaemonProcess> daemon_;
    // Guards notices_, which the board's sink fills. TearDown destroys the board before these
    // members go, as the sink holds a pointer to the fixture.
    std::mutex notices_mutex_;
    std::vector<std::pair<Clock::time_point, std::string>> notices_;
};

// The off delay of 3 s and the budget of 1 s fit into the 6 s that the board's 1 min delay lasts
// at ten times the speed. The short poll lets the agent notice a change within about 0.2 s.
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
    // The mock just logs PowerOff and nothing shuts down, so the simulated board still goes on to
    // its cut.
    EXPECT_TRUE(WaitFor([&] { return NoticeAt("power cut").has_value(); }, 8s));
    EXPECT_NE(AgentLog().find("MORVANE_ACTION=poweroff"), std::string::npos);
    EXPECT_NE(AgentLog().find("MORVANE_REASON=ignition_off"), std::string::npos);
}

TEST_F(AgentProcessTest, IgnitionBackOnWithinTheDelayCancels) {
    StartAgent(kFast);
    Ignition(false);
    // The countdown has to be under way before the ignition returns; a dip that falls between two
    // polls would leave nothing to cancel.
    ASSERT_TRUE(WaitFor([&] { return State().find("\"reason\": \"ignition_off\"") != std::string::npos; }, 3s))
        << AgentLog();
    Ignition(true);
    ASSERT_TRUE(WaitFor([&] { return AgentLog().find("is cancelled") != std::string::npos; }, 3s)) << AgentLog();
    // Longer than the whole 3 s delay, so a countdown that was still running would have ended in
    // PowerOff by now.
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
    // More than two time-outs of 3 s, so the watchdog has to be fed again and again to stay quiet;
    // setting it once is not enough.
    std::this_thread::sleep_for(8s);
    EXPECT_FALSE(NoticeAt("watchdog timed out")) << AgentLog();
    // An exit status of 0 means that the agent handled SIGTERM; death by the signal would give 128
    // + 15 = 143.
    EXPECT_EQ(Reap(agent_, SIGTERM), 0);
    agent_ = -1;
    EXPECT_FALSE(board_->Model([](morvane::sim::BoardModel& m) { return m.settings.watchdog_control != 0; }));
    EXPECT_NE(AgentLog().find("watchdog is switched off"), std::string::npos);
}

TEST_F(AgentWatchdogTest, AStoppedAgentLetsTheBoardTimeOut) {
    StartAgent("[Board]\nPollSec=0.5\n[Watchdog]\nEnable=yes\nTimeoutSec=3\n");
    ASSERT_TRUE(WaitFor([&] { return State().find("\"owner\": \"agent\"") != std::string::npos; }, 5s)) << AgentLog();
    ::kill(agent_, SIGSTOP);
    // The last feed came before the stop, so the time-out falls at most 3 s after this moment; the
    // check allows 500 ms more.
    const auto stopped = Clock::now();
    ASSERT_TRUE(WaitFor([&] { return NoticeAt("watchdog timed out").has_value(); }, 5s));
    // The SIGCONT that follows lets TearDown's SIGTERM take effect, since a stopped process leaves
    // it pending.
    EXPECT_LE(*NoticeAt("watchdog timed out") - stopped, 3500ms);
    ::kill(agent_, SIGCONT);
}

TEST_F(AgentProcessTest, StateFileIsAlwaysWholeAndValid) {
    StartAgent(kFast);
    const auto end = Clock::now() + 10s;
    int reads = 0;
    // No pause between reads, to meet as many moments of a rewrite as possible. A file that is cut
    // off or empty does not parse.
    while (Clock::now() < end) {
        const std::string text = State();
        ASSERT_FALSE(nlohmann::json::parse(text, nullptr, false).is_discarded()) << text;
        ++reads;
    }
    EXPECT_GT(reads, 10);
    const std::string check = std::string("python3 ") + CHECK_SCHEMA + " " + SCHEMA + " =" + dir_ + "/state.json";
    EXPECT_EQ(std::system(check.c_str()), 0);
    // Its board is what morvane --json status prints, valid against the tool's own schema.
    std::ofstream(dir_ + "/board.json") << nlohmann::json::parse(State())["board"].dump();
    const std::string board =
        std::string("python3 ") + CHECK_SCHEMA + " " + TOOL_SCHEMA + " status=" + dir_ + "/board.json";
    EXPECT_EQ(std::system(board.c_str()), 0);
}

// Message ids of the entries the cases look for.
constexpr char kActionFailed[] = "MESSAGE_ID=38ebf765dc214d949b152cdccc5d8ff6";
constexpr char kBoardLost[] = "MESSAGE_ID=39b1c12303df4357ba101d46edb64159";
constexpr char kBoardBack[] = "MESSAGE_ID=f06e1092840344b9887d290651ecbb67";
constexpr char kDeadlineTooShort[] = "MESSAGE_ID=06a8e11a436c43dcbc5455616767317f";
constexpr char kKeyIgnored[] = "MESSAGE_ID=11e284b75b834ea9a7baaa448ee89542";
constexpr char kCancelled[] = "MESSAGE_ID=f4fe75d8eb7b434aa6f4a4b2686bdf12";
constexpr char kHeld[] = "MESSAGE_ID=abaa3dc0930c482895208d3b13e2a6a2";
constexpr char kBootGuard[] = "MESSAGE_ID=94faa9f6215b4da685cabbe37bf46275";
constexpr char kFeedFailed[] = "MESSAGE_ID=9f6391b1f7ed4fd7a716053058cfc8c5";
constexpr char kConfigProblem[] = "MESSAGE_ID=7841145493be465eb6978117fe242c81";

bool Has(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

TEST_F(AgentProcessTest, ADipShorterThanTheDelayDoesNothing) {
    StartAgent(kFast);
    Ignition(false);
    std::this_thread::sleep_for(1s);
    Ignition(true);
    // The dip took 1 s; 1 s plus 3.5 s passes the point where the 3 s delay would have ended.
    std::this_thread::sleep_for(3500ms);
    EXPECT_FALSE(Has(Calls(), "PowerOff"));
    // One entry shows that the agent saw the dip and dropped its countdown, rather than missing it
    // between polls.
    EXPECT_EQ(Entries(kCancelled), 1) << AgentLog();
}

// The board's own speed, where a case's times are the agent's.
class AgentRealTimeTest : public AgentProcessTest {
protected:
    AgentRealTimeTest() { time_scale_ = 1; }
};

// The budget does not fit: 20 s less 25 s is -5 s, a moment already gone, so the power-off is due
// as soon as the 5 s guard allows, not after the OffDelaySec= of 30 s.
TEST_F(AgentRealTimeTest, AShortBoardDelayBringsThePowerOffForwardAndWarns) {
    SetDelay(0x40);  // delayed power-off on, 20 s: less than OffDelaySec=30 plus BudgetSec=25
    StartAgent("[Board]\nPollSec=0.2\n");
    ASSERT_TRUE(WaitFor([&] { return Has(State(), "morvane delay set off-delay 1min"); }, 5s)) << State();
    EXPECT_EQ(Entries(kDeadlineTooShort), 1);
    EXPECT_TRUE(Has(Morvane("agent"), "Warning:   The board cuts the power 20 s after the ignition goes off"));
    const auto off = Clock::now();
    Ignition(false);
    ASSERT_TRUE(WaitFor([&] { return Has(Calls(), "PowerOff"); }, 10s)) << AgentLog();
    // Never sooner than 5 s (the cranking guard), and long before the board's 20 s.
    EXPECT_GE(Clock::now() - off, 4800ms);
    EXPECT_LE(Clock::now() - off, 7s);
    EXPECT_TRUE(Has(AgentLog(), "early: the board cuts the power in"));
    EXPECT_FALSE(NoticeAt("power cut"));
}

TEST_F(AgentProcessTest, DelayedPowerOffSwitchedOffIsAWarning) {
    // 0x01 lacks the 0x40 bit, which the case above sets to switch the delayed power-off on.
    SetDelay(0x01);
    StartAgent(kFast);
    ASSERT_TRUE(WaitFor([&] { return Has(State(), "delayed power-off is off"); }, 5s)) << State();
    EXPECT_EQ(Entries(kDeadlineTooShort), 1);
    EXPECT_TRUE(Has(AgentLog(), "PRIORITY=3"));
}

TEST_F(AgentProcessTest, StartedWithTheIgnitionOffWaitsForTheBootGrace) {
    Ignition(false);
    StartAgent("[Board]\nPollSec=0.2\n[Ignition]\nOffDelaySec=1\nBootGraceSec=3\n");
    // Between the off delay of 1 s and the boot grace of 3 s: without the grace the request would
    // be out by now.
    std::this_thread::sleep_for(2500ms);
    EXPECT_FALSE(Has(Calls(), "PowerOff"));
    EXPECT_EQ(Entries(kBootGuard), 1);
    ASSERT_TRUE(WaitFor([&] { return Has(Calls(), "PowerOff"); }, 5s)) << AgentLog();
}

TEST_F(AgentProcessTest, SleepKeyHoldoffAndInhibitor) {
    StartAgent("[Board]\nPollSec=0.2\n[SleepKey]\nHoldoffSec=1.5\n");
    ASSERT_TRUE(board_->SendKey());  // within the hold-off
    ASSERT_TRUE(WaitFor([&] { return Entries(kKeyIgnored) == 1; }, 3s)) << AgentLog();
    EXPECT_TRUE(Has(AgentLog(), "within HoldoffSec="));
    // Lets the rest of the 1.5 s hold-off pass, so the next key can be refused for the inhibitor
    // alone.
    std::this_thread::sleep_for(1500ms);
    inhibitors_.push_back(Inhibit("sleep"));
    ASSERT_TRUE(board_->SendKey());
    ASSERT_TRUE(WaitFor([&] { return Entries(kKeyIgnored) == 2; }, 3s)) << AgentLog();
    EXPECT_TRUE(Has(AgentLog(), "a block inhibitor is held by test-inhibitor"));
    EXPECT_FALSE(Has(Calls(), "Suspend"));
    Reap(inhibitors_.back(), SIGTERM);
    inhibitors_.pop_back();
    // Logind may drop the lock a little after its holder ends, and the next key must not arrive
    // before that.
    WaitFor([&] { return !Has(ListInhibitors(), "test-inhibitor"); }, 5s);
    ASSERT_TRUE(board_->SendKey());
    EXPECT_TRUE(WaitFor([&] { return Has(Calls(), "Suspend"); }, 3s)) << AgentLog();
}

TEST_F(AgentProcessTest, SleepKeyWithIgnoreInhibitedOrIgnore) {
    StartAgent("[Board]\nPollSec=0.2\n[SleepKey]\nHoldoffSec=0\nIgnoreInhibited=yes\n");
    inhibitors_.push_back(Inhibit("sleep"));
    ASSERT_TRUE(board_->SendKey());
    EXPECT_TRUE(WaitFor([&] { return Has(Calls(), "Suspend"); }, 3s)) << AgentLog();
    Reap(agent_, SIGTERM);
    std::filesystem::remove(dir_ + "/logind_calls.log");
    // The first agent's file could satisfy StartAgent's waits before the new agent has written its
    // own.
    std::filesystem::remove(dir_ + "/state.json");
    StartAgent("[Board]\nPollSec=0.2\n[SleepKey]\nHoldoffSec=0\nAction=ignore\n");
    ASSERT_TRUE(board_->SendKey());
    ASSERT_TRUE(WaitFor([&] { return Entries(kKeyIgnored) == 1; }, 3s)) << AgentLog();
    EXPECT_FALSE(Has(Calls(), "Suspend"));
}

TEST_F(AgentProcessTest, LowerVoltageHeldPowersOff) {
    StartAgent("[Board]\nPollSec=0.2\n[Alarms]\nLowerVoltageDelaySec=1\n");
    const auto raised = Clock::now();
    ASSERT_TRUE(board_->SendSystemAlarm(0x02));
    ASSERT_TRUE(WaitFor([&] { return Has(Calls(), "PowerOff"); }, 4s)) << AgentLog();
    EXPECT_GE(Clock::now() - raised, 1s);
    EXPECT_TRUE(Has(AgentLog(), "Lower voltage [MESSAGE_ID=71ebbb88beec4c71907226830929ed2c PRIORITY=4"));
}

TEST_F(AgentProcessTest, LowerVoltageClearedWithinItsDelayDoesNothing) {
    StartAgent("[Board]\nPollSec=0.2\n[Alarms]\nLowerVoltageDelaySec=1.5\n");
    ASSERT_TRUE(board_->SendSystemAlarm(0x02));
    // A third of the 1.5 s delay, so the alarm clears while the countdown still runs.
    std::this_thread::sleep_for(500ms);
    ASSERT_TRUE(board_->SendSystemAlarm(0x00));
    ASSERT_TRUE(WaitFor([&] { return Entries(kCancelled) == 1; }, 3s)) << AgentLog();
    std::this_thread::sleep_for(2s);
    EXPECT_FALSE(Has(Calls(), "PowerOff"));
}

TEST_F(AgentProcessTest, InputLostPowersOffAfterItsDelay) {
    StartAgent("[Board]\nPollSec=0.2\n[BatteryModule]\nInputLostDelaySec=1.5\n");
    const auto lost = Clock::now();
    board_->Model([](morvane::sim::BoardModel& m) { m.SetSupplyDecivolts(50); });  // the module raises 8
    ASSERT_TRUE(WaitFor([&] { return Has(Calls(), "PowerOff"); }, 5s)) << AgentLog();
    EXPECT_GE(Clock::now() - lost, 1500ms);
    EXPECT_TRUE(Has(AgentLog(), "MORVANE_EVENT=vin_lost"));
}

TEST_F(AgentProcessTest, InputBackCancelsAndLowBatteryActsAtOnce) {
    StartAgent("[Board]\nPollSec=0.2\n[BatteryModule]\nInputLostDelaySec=2\n");
    board_->Model([](morvane::sim::BoardModel& m) { m.SetSupplyDecivolts(50); });
    ASSERT_TRUE(WaitFor([&] { return Has(State(), "\"reason\": \"input_lost\""); }, 3s)) << AgentLog();
    board_->Model([](morvane::sim::BoardModel& m) { m.SetSupplyDecivolts(124); });
    ASSERT_TRUE(WaitFor([&] { return Entries(kCancelled) == 1; }, 3s)) << AgentLog();
    std::this_thread::sleep_for(2s);
    EXPECT_FALSE(Has(Calls(), "PowerOff"));
    const auto low = Clock::now();
    // Bit 0x01 is kBatteryLow. With the input back and its countdown cancelled, the power-off that
    // follows comes from this event.
    ASSERT_TRUE(board_->SendBatteryEvent(0x01));
    ASSERT_TRUE(WaitFor([&] { return Has(Calls(), "PowerOff"); }, 2s)) << AgentLog();
    // Less than InputLostDelaySec=2, so the low battery did not wait out that delay.
    EXPECT_LT(Clock::now() - low, 1500ms);
}

// Without the inhibitor the request would go out after OffDelaySec=3. With it the agent logs the
// hold, waits until 20 - 12 = 8 s and then powers off anyway, since waiting longer would cut into
// the shutdown's budget.
TEST_F(AgentRealTimeTest, AnInhibitorHoldsThePowerOffUntilTheDeadlineMinusTheBudget) {
    SetDelay(0x40);  // 20 s
    StartAgent("[Board]\nPollSec=0.2\n[Ignition]\nOffDelaySec=3\n[Shutdown]\nBudgetSec=12\n");
    inhibitors_.push_back(Inhibit("shutdown"));
    const auto off = Clock::now();
    Ignition(false);
    ASSERT_TRUE(WaitFor([&] { return Entries(kHeld) == 1; }, 5s)) << AgentLog();
    EXPECT_TRUE(Has(AgentLog(), "held back by test-inhibitor"));
    EXPECT_FALSE(Has(Calls(), "PowerOff"));
    ASSERT_TRUE(WaitFor([&] { return Has(Calls(), "PowerOff"); }, 10s)) << AgentLog();
    // The board cuts the power 20 s after the last poll that saw the ignition on; less 12 s.
    EXPECT_GE(Clock::now() - off, 7500ms);
    EXPECT_LE(Clock::now() - off, 9500ms);
    EXPECT_TRUE(Has(AgentLog(), "despite the inhibitor held by test-inhibitor"));
}

class AgentWithoutLogindTest : public AgentProcessTest {
protected:
    AgentWithoutLogindTest() { with_logind_ = false; }
};

TEST_F(AgentWithoutLogindTest, LogindAbsentIsLoggedOnceAndTheAgentDoesNotSpin) {
    // The default PollSec=: the processor time measured is the agent's own at rest.
    StartAgent("[Ignition]\nOffDelaySec=1\n");
    Ignition(false);
    // logind, then the service manager it falls back to: two errors, once.
    ASSERT_TRUE(WaitFor([&] { return Entries(kActionFailed) == 2; }, 6s)) << AgentLog();
    EXPECT_TRUE(Has(AgentLog(), "StartUnit poweroff.target"));
    const double before = CpuSeconds();
    std::this_thread::sleep_for(5s);
    // 0.05 s in 5 s is 1 % of one core; an agent that retried without pausing would use far more.
    EXPECT_LT(CpuSeconds() - before, 0.05) << "more than 1 % of a core";
    EXPECT_EQ(Entries(kActionFailed), 2);
    EXPECT_TRUE(Has(State(), "\"requested\": true"));
}

TEST_F(AgentProcessTest, LogindRefusingIsLoggedAndThePowerOffFallsBack) {
    // Replaces the mock's PowerOff with one that takes a boolean, returns nothing and runs a
    // Python line that raises AccessDenied. The inner quotes keep that line one word for the
    // shell. Done before the agent starts, so its first call is refused.
    ASSERT_EQ(CallLogind("org.freedesktop.DBus.Mock.AddMethod",
                         "string:org.freedesktop.login1.Manager string:PowerOff string:b string: "
                         "string:\"raise dbus.exceptions.DBusException('not now', "
                         "name='org.freedesktop.DBus.Error.AccessDenied')\""),
              0);
    StartAgent("[Board]\nPollSec=0.2\n[Ignition]\nOffDelaySec=1\n");
    Ignition(false);
    ASSERT_TRUE(WaitFor([&] { return Entries(kActionFailed) == 2; }, 4s)) << AgentLog();
    EXPECT_TRUE(Has(AgentLog(), "AccessDenied"));
}

TEST_F(AgentProcessTest, TheBoardLostMidCountdownIsLoggedOnceAndTheCountdownRuns) {
    // The default PollSec=: the processor time measured is the agent's own, reconnecting.
    StartAgent("[Ignition]\nOffDelaySec=4\n");
    Ignition(false);
    // The line is dropped once the countdown shows, so what follows tests a countdown without
    // further readings from the board.
    ASSERT_TRUE(WaitFor([&] { return Has(State(), "\"reason\": \"ignition_off\""); }, 4s));
    board_->Hangup();
    ASSERT_TRUE(WaitFor([&] { return Has(Calls(), "PowerOff"); }, 6s)) << AgentLog();
    EXPECT_EQ(Entries(kBoardLost), 1);
    EXPECT_TRUE(Has(State(), "\"board\": null"));
    const double before = CpuSeconds();
    std::this_thread::sleep_for(5s);
    EXPECT_LT(CpuSeconds() - before, 0.05) << "more than 1 % of a core";
    EXPECT_EQ(Entries(kBoardLost), 1);
}

TEST_F(AgentProcessTest, ADaemonRestartIsLoggedOnceAndNothingIsActedOn) {
    StartAgent(kFast);
    daemon_->Stop();
    ASSERT_TRUE(WaitFor([&] { return Entries(kBoardLost) == 1; }, 3s)) << AgentLog();
    const auto restart = Clock::now();
    StartDaemon();
    ASSERT_TRUE(WaitFor([&] { return Entries(kBoardBack) == 1; }, 5s)) << AgentLog();
    std::printf("a daemon restart: the agent read the board again %.2f s after the new daemon was started\n",
                std::chrono::duration<double>(Clock::now() - restart).count());
    EXPECT_EQ(Entries(kBoardLost), 1);
    EXPECT_TRUE(WaitFor([&] { return Has(State(), "\"board_reachable\": true"); }, 2s));
    EXPECT_FALSE(Has(Calls(), "PowerOff"));
}

TEST_F(AgentProcessTest, BadConfigurationIsNamedAndTheAgentStartsWithTheDefaults) {
    const std::string config = "[Board]\nPollSec=0.2\n[Watchdog]\nTimeoutSec=300\n[Nonsense]\n";
    std::ofstream(dir_ + "/check.conf") << config;
    const std::string command =
        std::string(MORVANE_AGENT) + " --check-config --config " + dir_ + "/check.conf 2>" + dir_ + "/check.err";
    EXPECT_EQ(WEXITSTATUS(std::system(command.c_str())), 1);
    const std::string problems = ReadAll(dir_ + "/check.err");
    EXPECT_TRUE(Has(problems, dir_ + "/check.conf:4: TimeoutSec=: 300 is out of range")) << problems;
    EXPECT_TRUE(Has(problems, dir_ + "/check.conf:5: unknown section [Nonsense]")) << problems;
    StartAgent(config);
    EXPECT_EQ(Entries(kConfigProblem), 2);
    EXPECT_TRUE(Has(State(), "see them with: morvane-agent --check-config"));
}

TEST_F(AgentProcessTest, MorvaneReadsTheStateFile) {
    StartAgent(kFast);
    Ignition(false);
    ASSERT_TRUE(WaitFor([&] { return Has(State(), "\"reason\": \"ignition_off\""); }, 3s));
    int status = -1;
    const std::string shown = Morvane("agent", &status);
    EXPECT_EQ(status, 0) << shown;
    EXPECT_TRUE(Has(shown, "Pending:   poweroff (ignition_off) in ")) << shown;
    EXPECT_TRUE(Has(shown, "Ignition:  off")) << shown;
    const std::string json = Morvane("agent --json", &status);
    EXPECT_EQ(nlohmann::json::parse(json, nullptr, false)["agent"]["pending"]["action"], "poweroff") << json;
    // The metrics from the file: the same series as read from the board itself (whose own
    // readings also carry the daemon's counters), without touching the line.
    const std::string from_state = Morvane("metrics --from-state", &status);
    EXPECT_EQ(status, 0) << from_state;
    EXPECT_TRUE(Has(from_state, "morvane_ignition_on 0\n")) << from_state;
    EXPECT_TRUE(Has(from_state, "morvane_input_voltage_volts 12.4\n")) << from_state;
    EXPECT_TRUE(Has(from_state, "morvane_board_info{library=\"1.0\"")) << from_state;
    // Reduces metrics text to the set of its series, name and labels without the value, so
    // readings taken at different times compare equal. Left out are comment lines and the series
    // about the daemon and the collecting.
    auto series = [](const std::string& text) {
        std::set<std::string> names;
        std::istringstream lines(text);
        for (std::string line; std::getline(lines, line);) {
            if (line.starts_with("#") || line.starts_with("morvaned_") || line.starts_with("morvane_collect") ||
                line.starts_with("morvane_last_success"))
                continue;
            // The value follows the last space: "morvane_ignition_on 0" leaves
            // "morvane_ignition_on". Labels before it stay, even with spaces in them.
            names.insert(line.substr(0, line.rfind(' ')));
        }
        return names;
    };
    const std::string live = Morvane("metrics", &status, true);
    EXPECT_EQ(series(from_state), series(live)) << live;
    EXPECT_TRUE(Has(live, "morvaned_requests_total"));
    EXPECT_FALSE(Has(from_state, "morvaned_requests_total"));
}

TEST_F(AgentWatchdogTest, FedAgainAfterTheAgentContinues) {
    StartAgent("[Board]\nPollSec=0.5\n[Watchdog]\nEnable=yes\nTimeoutSec=3\n");
    ASSERT_TRUE(WaitFor([&] { return Has(State(), "\"owner\": \"agent\""); }, 5s)) << AgentLog();
    ::kill(agent_, SIGSTOP);
    ASSERT_TRUE(WaitFor([&] { return NoticeAt("watchdog timed out").has_value(); }, 5s));
    ::kill(agent_, SIGCONT);
    // Asks the board's model, since NoticeAt would keep finding the first time-out.
    auto fed = [&] { return !board_->Model([](morvane::sim::BoardModel& m) { return m.WatchdogExpired(); }); };
    EXPECT_TRUE(WaitFor(fed, 3s));
    // Killed (no clean stop: the watchdog stays on and runs out), then started again: the new
    // agent takes it over.
    EXPECT_EQ(Reap(agent_, SIGKILL), 128 + SIGKILL);
    agent_ = -1;
    // Waits for the time-out, so that a fed watchdog afterwards can be put down to the new agent.
    ASSERT_TRUE(WaitFor([&] { return !fed(); }, 5s));
    std::filesystem::remove(dir_ + "/state.json");
    StartAgent("[Board]\nPollSec=0.5\n[Watchdog]\nEnable=yes\nTimeoutSec=3\n");
    EXPECT_TRUE(WaitFor(fed, 3s));
    // Longer than the 3 s time-out, so one feed at the start is not enough to pass.
    std::this_thread::sleep_for(4s);
    EXPECT_TRUE(fed()) << AgentLog();
}

TEST_F(AgentWatchdogTest, KeptOnThroughAShutdownWithRebootTimeoutSec) {
    StartAgent("[Board]\nPollSec=0.5\n[Watchdog]\nEnable=yes\nTimeoutSec=30\nRebootTimeoutSec=120\n");
    ASSERT_TRUE(WaitFor([&] { return Has(State(), "\"owner\": \"agent\""); }, 5s)) << AgentLog();
    // Sets the mock's property that tells a shutdown is under way, so the SIGTERM below comes as
    // part of a shutdown. In the clean stop above, without it, the agent switches the watchdog off
    // instead.
    ASSERT_EQ(CallLogind("org.freedesktop.DBus.Properties.Set",
                         "string:org.freedesktop.login1.Manager string:PreparingForShutdown variant:boolean:true"),
              0);
    EXPECT_EQ(Reap(agent_, SIGTERM), 0);
    agent_ = -1;
    const auto [enabled, timeout] = board_->Model([](morvane::sim::BoardModel& m) {
        return std::pair(m.settings.watchdog_control != 0, m.settings.watchdog_timeout);
    });
    EXPECT_TRUE(enabled);
    EXPECT_EQ(timeout, 120);
}

TEST_F(AgentWatchdogTest, ADaemonRestartFitsInTheTimeOutAndALongerLossDoesNot) {
    StartAgent("[Board]\nPollSec=0.5\n[Watchdog]\nEnable=yes\nTimeoutSec=10\n");
    ASSERT_TRUE(WaitFor([&] { return Has(State(), "\"owner\": \"agent\""); }, 5s)) << AgentLog();
    daemon_->Stop();
    StartDaemon();
    // Longer than the 10 s time-out, so feeding must have resumed through the new daemon.
    std::this_thread::sleep_for(12s);
    EXPECT_FALSE(NoticeAt("watchdog timed out")) << AgentLog();
    // The restart may fall between two feeds, so no entry is as good as one.
    EXPECT_LE(Entries(kFeedFailed), 1);
    // The line gone for longer than the time-out: the board resets, as it promises.
    board_->Hangup();
    EXPECT_TRUE(WaitFor([&] { return NoticeAt("watchdog timed out").has_value(); }, 12s));
}

TEST_F(AgentWatchdogTest, MorvaneWatchdogSetWarnsAndRefusesWhileTheAgentFeedsIt) {
    int status = -1;
    std::string out = Morvane("watchdog set --enable --timeout 60", &status, true);
    EXPECT_EQ(status, 0) << out;
    EXPECT_TRUE(Has(out,
                    "nothing feeds the board's watchdog: the board will reset the computer 60 s after the last "
                    "feed; let morvane-agent feed it"))
        << out;
    // Puts the watchdog back to off, so that it is on below because the agent took it over.
    Morvane("watchdog set --disable", &status, true);

    StartAgent("[Board]\nPollSec=0.5\n[Watchdog]\nEnable=yes\nTimeoutSec=30\n");
    ASSERT_TRUE(WaitFor([&] { return Has(State(), "\"owner\": \"agent\""); }, 5s)) << AgentLog();
    auto on = [&] {
        return board_->Model([](morvane::sim::BoardModel& m) { return m.settings.watchdog_control != 0; });
    };
    out = Morvane("watchdog set --disable", &status, true);
    EXPECT_EQ(status, 6) << out;
    EXPECT_TRUE(Has(out, "feeds the board's watchdog every 15 s (time-out 30 s)")) << out;
    EXPECT_TRUE(Has(out, "refused: switching the watchdog off")) << out;
    EXPECT_TRUE(on());
    // Refused because 10 s is shorter than the 15 s between the agent's feeds: the board would
    // time out in between. The 60 s tried next leave room, so they are accepted with a note.
    out = Morvane("watchdog set --timeout 10", &status, true);
    EXPECT_EQ(status, 6) << out;
    out = Morvane("watchdog set --timeout 60", &status, true);
    EXPECT_EQ(status, 0) << out;
    EXPECT_TRUE(Has(out, "its settings are the agent's")) << out;
    out = Morvane("watchdog set --disable --force", &status, true);
    EXPECT_EQ(status, 0) << out;
    EXPECT_FALSE(on());
}

}  // namespace
