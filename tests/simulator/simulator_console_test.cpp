// The simulator's command language, and morvane-sim run by hand: its port, its
// symbolic link, commands on its standard input reaching the library, a clean stop.
#include "Morvane.h"
#include "board_defaults.h"
#include "board_simulator.h"
#include "command_console.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <functional>
#include <poll.h>
#include <spawn.h>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

using namespace morvane::sim;
using namespace std::chrono_literals;
namespace fs = std::filesystem;

// Covers two things: CommandConsole executed in-process against a BoardSimulator, and the
// morvane-sim program run as a child process with this process's environment. SimProcess owns the
// child and the pipe ends that talk to it, and its readers give up after three seconds, so a
// silent child fails a test instead of blocking it. The library reaches the child through
// MORVANE_PORT, which has to be set before Connect. The link test needs no child: it makes
// BoardSimulator objects directly and watches the file system.
extern char** environ;

namespace {

// ---- The command language ---------------------------------------------------------------

struct ConsoleCase {
    const char* line;
    bool ok;
    // A refused line may have an effect too: it then checks that the board kept its earlier state,
    // as "poe 6 1 9" does.
    std::function<bool(BoardSimulator&)> effect;  // null: only the result is checked
};

TEST(CommandConsoleTest, LinesChangeTheBoardOrSayWhatIsWrong) {
    BoardSimulator board;
    CommandConsole console(board);
    const auto model = [&board](auto read) { return board.Model(read); };
    // The order of the rows matters, because they share one board. "input 2 low" proves something
    // only after "input 2 high", "poe 6 1 9" looks for the 5 W set by the row before it, and the
    // second "key sleep" needs the line still down from "hangup".
    const ConsoleCase cases[] = {
        {"", true, nullptr},
        {"   # only a comment", true, nullptr},
        {"ignition off", true, [&](auto&) { return model([](BoardModel& m) { return m.ignition == 0; }); }},
        {"ignition maybe", false, nullptr},
        {"voltage 24.5", true, [&](auto&) { return model([](BoardModel& m) { return m.SupplyDecivolts() == 245; }); }},
        {"voltage twelve", false, nullptr},
        {"voltage -1", false, nullptr},
        {"input 2 high", true, [&](auto&) { return model([](BoardModel& m) { return m.digital_inputs == 0x02; }); }},
        {"input 2 low", true, [&](auto&) { return model([](BoardModel& m) { return m.digital_inputs == 0x00; }); }},
        {"input 5 high", false, nullptr},
        {"frequency 0x32", true, [&](auto&) { return model([](BoardModel& m) { return m.input_frequency == 50; }); }},
        {"frequency 70000", false, nullptr},
        {"tilt 1000 0 0", true,
         [&](auto&) {
             // The registers are read first and the sample is looked at afterwards. X must then
             // lie within the jitter of kCountsPerG, so an argument of 1000 stands for 1 g.
             return model([](BoardModel& m) {
                 m.gsensor.Read(GSensor::kDataX0, 6);
                 return std::abs(m.gsensor.LastSample()[0] - defaults::kCountsPerG) <= defaults::kSampleJitter;
             });
         }},
        {"poe 6 2 5", true,
         [&](auto&) { return model([](BoardModel& m) { return m.poe.Port(6).OutputWatts() == 5; }); }},
        {"poe 6 1 9", false, [&](auto&) { return model([](BoardModel& m) { return m.poe.Port(6).watts == 5; }); }},
        {"poe 2 open", true, [&](auto&) { return model([](BoardModel& m) { return !m.poe.Port(2).Powered(); }); }},
        {"poe 9 open", false, nullptr},
        {"exbat absent", true, [&](auto&) { return model([](BoardModel& m) { return !m.exbat.present; }); }},
        {"exbat present", true, [&](auto&) { return model([](BoardModel& m) { return m.exbat.present; }); }},
        {"exbat capacity 42.5", true,
         [&](auto&) { return model([](BoardModel& m) { return m.exbat.CapacityPercent() == 42; }); }},
        {"exbat capacity 101", false, nullptr},
        {"exbat temperature 31", true,
         [&](auto&) { return model([](BoardModel& m) { return m.exbat.TemperatureCelsius() == 31; }); }},
        {"fault GetMCUVersion delay 300 times 2", true,
         [](BoardSimulator& b) {
             // The rules are copied into a local so that the iterator from find() stays valid for
             // the checks below.
             const auto rules = b.faults().Rules();
             const auto rule = rules.find("GetMCUVersion");
             // "delay 300 times 2" splits into the fault's value 300 and a remaining count of 2.
             // The test against end() must come first, or a missing rule would be dereferenced.
             return rule != rules.end() && rule->second.fault == Fault{FaultKind::kDelay, 300} &&
                    rule->second.remaining == 2u;
         }},
        {"fault all refuse", true,
         [](BoardSimulator& b) {
             // The command gave no status, so the 2 is the value a refusal gets by default.
             return b.faults().Rules().at("all").fault == Fault{FaultKind::kRefuse, 2};
         }},
        {"fault BatteryEvent bad-inner-crc", true,
         [](BoardSimulator& b) { return b.faults().Rules().contains("BatteryEvent"); }},
        {"fault GetNothing no-reply", false, nullptr},
        {"fault all delay", false, nullptr},
        {"fault all refuse 256", false, nullptr},
        {"fault all bogus", false, nullptr},
        {"fault all no-reply times 0", false, nullptr},
        {"fault clear all", true, [](BoardSimulator& b) { return !b.faults().Rules().contains("all"); }},
        {"fault clear", true, [](BoardSimulator& b) { return b.faults().Rules().empty(); }},
        {"reset", true, [&](auto&) { return model([](BoardModel& m) { return m.settings == m.flash; }); }},
        {"key sleep", true, nullptr},
        {"key 0x80", true, nullptr},
        {"key 300", false, nullptr},
        {"alarm 0x05", true, nullptr},
        {"battery 1", true, nullptr},
        {"trace on", true, nullptr},
        {"trace off", true, nullptr},
        {"state", true, nullptr},
        {"help", true, nullptr},
        {"commands", true, nullptr},
        {"hangup", true, [](BoardSimulator& b) { return !b.LineUp(); }},
        {"key sleep", true, nullptr},  // says that the line is down
        {"replug", true, [](BoardSimulator& b) { return b.LineUp(); }},
        {"bogus", false, nullptr},
    };
    for (const ConsoleCase& c : cases) {
        const auto result = console.Execute(c.line);
        EXPECT_EQ(result.ok, c.ok) << c.line << ": " << result.text;
        EXPECT_FALSE(result.quit) << c.line;
        if (c.effect) {
            EXPECT_TRUE(c.effect(board)) << c.line;
        }
    }
    // Quitting is just a flag in the result for the caller to act on: the same console goes on to
    // execute the two lines below.
    EXPECT_TRUE(console.Execute("quit").quit);
    // In the table "key sleep" had to succeed with the line up and down alike. Here the line is up
    // again after "replug", so the text must say that the key went out.
    EXPECT_NE(console.Execute("key sleep").text.find("sent"), std::string::npos);
    EXPECT_NE(console.Execute("state").text.find("battery module"), std::string::npos);
}

// ---- morvane-sim by hand ------------------------------------------------------------------

// morvane-sim with pipes on its standard input and output.
class SimProcess {
public:
    // When a pipe or the spawn fails, pid_ is left at -1 and the constructor returns normally, so
    // a test has to assert Started() before it uses the object.
    explicit SimProcess(std::vector<std::string> args) {
        int in[2], out[2];
        if (pipe(in) != 0 || pipe(out) != 0) return;
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        // The child performs these actions in the order they are added: its ends become
        // descriptors 0 and 1, then the parent's ends are closed. If the child kept in[1], it
        // would hold its own input open and see no end of file after CloseInput().
        posix_spawn_file_actions_adddup2(&actions, in[0], STDIN_FILENO);
        posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
        posix_spawn_file_actions_addclose(&actions, in[1]);
        posix_spawn_file_actions_addclose(&actions, out[0]);
        // The program name goes in before the pointers are taken, since inserting can move the
        // strings that argv points into.
        args.insert(args.begin(), MORVANE_SIM);
        std::vector<char*> argv;
        for (std::string& a : args) argv.push_back(a.data());
        argv.push_back(nullptr);
        // posix_spawn returns an error number instead of setting -1, and pid_ cannot be relied on
        // after a failure, so it is reset by hand.
        if (posix_spawn(&pid_, MORVANE_SIM, &actions, nullptr, argv.data(), environ) != 0) pid_ = -1;
        posix_spawn_file_actions_destroy(&actions);
        ::close(in[0]);
        ::close(out[1]);
        input_ = in[1];
        output_ = out[0];
    }
    // Finish() sets pid_ to -1 once it has collected the child, so the kill here cannot hit a
    // process that was given the same number later.
    ~SimProcess() {
        CloseInput();
        if (pid_ > 0) {
            ::kill(pid_, SIGKILL);
            ::waitpid(pid_, nullptr, 0);
        }
        if (output_ >= 0) ::close(output_);
    }

    bool Started() const { return pid_ > 0; }
    void Write(const std::string& line) { (void)!::write(input_, (line + "\n").data(), line.size() + 1); }
    // Forgetting the descriptor makes a second call harmless. The destructor calls this again
    // after a test has closed the input itself.
    void CloseInput() {
        if (input_ >= 0) ::close(input_);
        input_ = -1;
    }
    // The next line of its output, or empty after 3 s.
    std::string ReadLine() {
        // The deadline is fixed once for the whole call, so output that trickles in without a
        // newline cannot extend the wait.
        const auto deadline = std::chrono::steady_clock::now() + 3s;
        for (;;) {
            // One read may bring several lines. The buffer is searched before polling, and what
            // follows the newline stays for the next call.
            if (const auto end = buffer_.find('\n'); end != std::string::npos) {
                std::string line = buffer_.substr(0, end);
                buffer_.erase(0, end + 1);
                return line;
            }
            const auto left =
                std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
            pollfd p{output_, POLLIN, 0};
            if (left.count() <= 0 || ::poll(&p, 1, static_cast<int>(left.count())) <= 0) return {};
            char chunk[256];
            const ssize_t n = ::read(output_, chunk, sizeof chunk);
            // Zero means the child closed its output. An unfinished last line stays in the buffer
            // and is not returned.
            if (n <= 0) return {};
            buffer_.append(chunk, static_cast<std::size_t>(n));
        }
    }
    // Sends `signal` (none with 0) and returns the exit status, or -1 when the process
    // did not end within 3 s.
    int Finish(int signal = 0) {
        if (signal != 0) ::kill(pid_, signal);
        // 300 rounds of 10 ms make the 3 s; WNOHANG returns at once while the child still runs.
        for (int i = 0; i < 300; ++i) {
            int status = 0;
            if (::waitpid(pid_, &status, WNOHANG) == pid_) {
                pid_ = -1;
                // A death by signal is reported as 128 plus its number, as shells do: an unhandled
                // SIGTERM (15) gives 143 and so differs from a clean exit with 0.
                return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
            }
            std::this_thread::sleep_for(10ms);
        }
        return -1;
    }

private:
    pid_t pid_ = -1;
    int input_ = -1;
    int output_ = -1;
    std::string buffer_;
};

// Atomic because the test polls it without calling the library, so the count comes from another
// thread.
std::atomic<int> g_keys{0};
void CountKey() { ++g_keys; }

TEST(SimProgramTest, ServesTheLibraryTakesCommandsAndStopsCleanly) {
    const fs::path link = fs::temp_directory_path() / ("morvane-sim-test-" + std::to_string(getpid()));
    SimProcess sim({"--link", link.string()});
    ASSERT_TRUE(sim.Started());
    // Waiting for this line also makes sure the port exists before the link is checked and the
    // library connects.
    ASSERT_EQ(sim.ReadLine(), "MORVANE_PORT=" + link.string());
    ASSERT_TRUE(fs::is_symlink(link));

    ::setenv("MORVANE_PORT", link.c_str(), 1);
    ASSERT_EQ(Connect(), RC_SUCCESS);
    int32_t value = 0;
    ASSERT_EQ(GetMCUVersion(&value), RC_SUCCESS);
    EXPECT_EQ(value, defaults::kMcuVersion);

    RegisterKeyCallBackFunction(CountKey);
    sim.Write("key sleep");
    EXPECT_EQ(sim.ReadLine(), "sent key sleep");
    for (int i = 0; i < 300 && g_keys == 0; ++i) std::this_thread::sleep_for(10ms);
    EXPECT_EQ(g_keys, 1);
    RegisterKeyCallBackFunction(nullptr);

    sim.Write("voltage 24");
    // Reading the confirmation first ensures that the new voltage is in place before the library
    // asks for it.
    EXPECT_EQ(sim.ReadLine(), "supply voltage 24 V");
    ASSERT_EQ(GetSupplyVoltage(&value), RC_SUCCESS);
    EXPECT_EQ(value, 24000);

    // The end of a script's input is not the end of the board.
    sim.CloseInput();
    std::this_thread::sleep_for(100ms);
    EXPECT_EQ(GetMCUVersion(&value), RC_SUCCESS);

    Disconnect();
    // A status of 0 after SIGTERM shows that the program caught the signal and ended by itself.
    EXPECT_EQ(sim.Finish(SIGTERM), 0);
    // symlink_status looks at the link itself. Plain exists(link) would follow it and take a
    // dangling link for a removed one.
    EXPECT_FALSE(fs::exists(fs::symlink_status(link))) << "the link is removed on exit";
}

TEST(PortLinkTest, LinkFollowsTheLineAndNeverReplacesAFile) {
    const fs::path link = fs::temp_directory_path() / ("morvane-link-test-" + std::to_string(getpid()));
    {
        SimulatorOptions options;
        options.link_path = link.string();
        BoardSimulator board(options);
        EXPECT_EQ(board.port(), link.string());
        EXPECT_EQ(fs::read_symlink(link), board.device());
        board.Hangup();
        EXPECT_FALSE(fs::exists(fs::symlink_status(link))) << "no link to a terminal number that may be reused";
        EXPECT_EQ(board.port(), "");
        board.Replug();
        EXPECT_EQ(fs::read_symlink(link), board.device());
    }
    EXPECT_FALSE(fs::exists(fs::symlink_status(link)));

    { std::ofstream(link) << "keep me"; }
    SimulatorOptions options;
    options.link_path = link.string();
    // The path is now taken by an ordinary file. The constructor must throw, and the text read
    // back below proves the file was left as it was.
    EXPECT_THROW(BoardSimulator{options}, std::system_error);
    std::ifstream kept(link);
    std::string text;
    std::getline(kept, text);
    EXPECT_EQ(text, "keep me");
    fs::remove(link);
}

TEST(SimProgramTest, QuitEndsItAndBadArgumentsAreRefused) {
    SimProcess sim({});
    ASSERT_TRUE(sim.Started());
    ASSERT_EQ(sim.ReadLine().rfind("MORVANE_PORT=/dev/", 0), 0u);
    sim.Write("quit");
    // No signal is sent, so the exit must come from the "quit" line.
    EXPECT_EQ(sim.Finish(), 0);

    SimProcess bad({"--pace-baud", "fast"});
    ASSERT_TRUE(bad.Started());
    // A bad argument ends with 2, a device that cannot be opened with 1 below, so a script can
    // tell them apart.
    EXPECT_EQ(bad.Finish(), 2);
    SimProcess missing({"/dev/morvane-no-such-device"});
    ASSERT_TRUE(missing.Started());
    EXPECT_EQ(missing.Finish(), 1);
}

}  // namespace
