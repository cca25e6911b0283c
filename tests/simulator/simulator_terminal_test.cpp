// morvane-sim as a user starts it from an interactive shell: "morvane-sim --link PATH &"
// puts it in the background of the shell's terminal. It must neither stop (a background
// read of the terminal stops a job) nor take what the user types for the shell; it keeps
// serving the board. And its --version.
#include "Morvane.h"

#include <gtest/gtest.h>

#include <array>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <string>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <termios.h>
#include <thread>
#include <unistd.h>

using namespace std::chrono_literals;

namespace {

// A terminal with a shell stand-in in its foreground (a process that holds it and
// waits) and the simulator started in the background of the same session.
class BackgroundSimulator {
public:
    explicit BackgroundSimulator(const std::string& link) {
        master_ = posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
        if (master_ < 0 || grantpt(master_) != 0 || unlockpt(master_) != 0) return;
        const std::string terminal = ptsname(master_);
        // Everything the children need, made before fork: after it, system calls only.
        const char* const sleep_argv[] = {"sleep", "600", nullptr};
        const char* const sim_argv[] = {MORVANE_SIM, "--link", link.c_str(), nullptr};
        int to_parent[2];
        if (::pipe2(to_parent, O_CLOEXEC) != 0) return;
        shell_ = ::fork();
        if (shell_ == 0) {
            // The shell: leads a session on the terminal and keeps its foreground.
            ::setsid();
            const int tty = ::open(terminal.c_str(), O_RDWR);
            ::ioctl(tty, TIOCSCTTY, 0);
            ::tcsetpgrp(tty, ::getpgrp());
            const pid_t job = ::fork();
            if (job == 0) {
                // "morvane-sim ... &": a process group of its own, not the foreground one.
                ::setpgid(0, 0);
                ::dup2(tty, 0);
                ::dup2(tty, 1);
                ::dup2(tty, 2);
                ::execv(MORVANE_SIM, const_cast<char* const*>(sim_argv));
                ::_exit(127);
            }
            [[maybe_unused]] const ssize_t written = ::write(to_parent[1], &job, sizeof job);
            ::dup2(tty, 0);
            ::execvp("sleep", const_cast<char* const*>(sleep_argv));
            ::_exit(127);
        }
        ::close(to_parent[1]);
        if (::read(to_parent[0], &job_, sizeof job_) != sizeof job_) job_ = -1;
        ::close(to_parent[0]);
    }

    ~BackgroundSimulator() {
        for (const pid_t pid : {job_, shell_}) {
            if (pid > 0) ::kill(pid, SIGKILL);
        }
        if (shell_ > 0) ::waitpid(shell_, nullptr, 0);
        if (master_ >= 0) ::close(master_);
    }

    // What the user types on the terminal.
    void Type(const std::string& text) {
        [[maybe_unused]] const ssize_t n = ::write(master_, text.data(), text.size());
    }

    // The simulator's state letter in /proc ("T" when stopped); empty when it is gone.
    std::string State() const {
        std::ifstream stat("/proc/" + std::to_string(job_) + "/stat");
        std::string pid, name, state;
        stat >> pid >> name >> state;
        return state;
    }

    pid_t job() const { return job_; }

private:
    int master_ = -1;
    pid_t shell_ = -1;
    pid_t job_ = -1;
};

int32_t McuVersionThrough(const std::string& port) {
    if (ConnectPort(port.c_str()) != RC_SUCCESS) return -100;
    int32_t version = 0;
    const int32_t result = GetMCUVersion(&version);
    Disconnect();
    return result == RC_SUCCESS ? version : result;
}

TEST(SimulatorTerminalTest, InTheBackgroundOfAShellItNeitherStopsNorTakesTheShellsInput) {
    const std::string link = testing::TempDir() + "morvane-background-port-" + std::to_string(::getpid());
    BackgroundSimulator simulator(link);
    ASSERT_GT(simulator.job(), 0);
    for (int i = 0; i < 500 && !std::filesystem::exists(link); ++i) std::this_thread::sleep_for(10ms);
    ASSERT_TRUE(std::filesystem::exists(link));

    // The user types a command for the shell: the simulator must not read it.
    simulator.Type("quit\n");
    std::this_thread::sleep_for(500ms);
    EXPECT_NE(simulator.State(), "T");
    EXPECT_NE(simulator.State(), "");  // still running: it did not take the "quit"
    EXPECT_GT(McuVersionThrough(link), 0);
}

TEST(SimulatorTerminalTest, TellsItsVersion) {
    std::string out;
    if (FILE* pipe = popen(MORVANE_SIM " --version", "r")) {
        std::array<char, 128> buffer{};
        while (fgets(buffer.data(), buffer.size(), pipe)) out += buffer.data();
        EXPECT_EQ(pclose(pipe), 0);
    }
    EXPECT_EQ(out, "morvane-sim " MORVANE_VERSION "\n");
}

}  // namespace
