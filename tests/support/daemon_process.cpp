/*
 * Runs a daemon as a child process for a test and cleans up after it. The constructor makes a
 * fresh directory, forks, execs the program with both socket paths inside that directory, then
 * polls until both accept a connection. The process id is shared state: it is positive from the
 * fork until the child has been reaped, then -1. The destructor kills and reaps the child before
 * it deletes the directory.
 */
#include "daemon_process.h"

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace morvane::test {
namespace {

bool Answers(const std::string& path) {
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    // The strict bound leaves room for the terminating zero, which the zeroed address supplies
    // since copy() adds none.
    if (path.size() >= sizeof address.sun_path) return false;
    path.copy(address.sun_path, path.size());
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    const bool answered = ::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0;
    ::close(fd);
    return answered;
}

}  // namespace

DaemonProcess::DaemonProcess(const std::string& program, const std::string& port, std::vector<std::string> extra,
                             DaemonSurroundings surroundings) {
    // mkdtemp writes the unique name over the X's in place, so it needs a mutable string.
    std::string pattern = (std::filesystem::temp_directory_path() / "morvaned-test-XXXXXX").string();
    directory_ = ::mkdtemp(pattern.data());
    ::chmod(directory_.c_str(), 0755);  // the socket's own mode and group decide who gets in
    socket_ = directory_ + "/morvane.sock";
    read_only_socket_ = directory_ + "/read-only.sock";
    std::vector<std::string> args = {program,          "--port", port, "--socket", socket_, "--read-only-socket",
                                     read_only_socket_};
    args.insert(args.end(), extra.begin(), extra.end());
    const std::string log = directory_ + "/log";
    pid_ = ::fork();
    if (pid_ == 0) {
        // A test that crashes or is stopped takes its daemon with it, rather than leaving
        // it holding the port of some later test.
        ::prctl(PR_SET_PDEATHSIG, SIGKILL);
        const int out = ::open(log.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
        ::dup2(out, STDOUT_FILENO);
        ::dup2(out, STDERR_FILENO);
        // putenv keeps the pointer instead of copying, so these strings must stay alive until
        // execv.
        for (std::string& variable : surroundings.environment) ::putenv(variable.data());
        if (surroundings.open_files != 0) {
            const rlimit open_files{surroundings.open_files, surroundings.open_files};
            ::setrlimit(RLIMIT_NOFILE, &open_files);
        }
        std::vector<char*> argv;
        for (std::string& arg : args) argv.push_back(arg.data());
        argv.push_back(nullptr);
        ::execv(argv[0], argv.data());
        ::_exit(127);
    }
    // Ready once both sockets answer: the daemon makes the read-only one after the other.
    for (int i = 0; i < 1000 && !(Answers(socket_) && Answers(read_only_socket_)); ++i) {
        // WNOHANG returns 0 while the child runs. An early exit, such as 127 after a failed execv,
        // is reaped here, so the id must be cleared: Stop must not signal a number the system may
        // reuse.
        if (::waitpid(pid_, nullptr, WNOHANG) == pid_) {
            pid_ = -1;
            return;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
}

DaemonProcess::~DaemonProcess() {
    (void)Stop(SIGKILL);
    std::error_code ignored;
    std::filesystem::remove_all(directory_, ignored);
}

int DaemonProcess::Stop(int signal) {
    // Makes a second call harmless, including the destructor's after a test has stopped the daemon
    // itself.
    if (pid_ <= 0) return -1;
    ::kill(pid_, signal);
    int status = 0;
    ::waitpid(pid_, &status, 0);
    pid_ = -1;
    // An exit with 3 gives 3; death by SIGKILL (9) gives 137.
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

std::string DaemonProcess::Log() const {
    // Opened anew on each call, and still readable after Stop, since only the destructor removes
    // the directory.
    std::ifstream in(directory_ + "/log");
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

std::string DaemonUnderTest() {
    const char* daemon = std::getenv("MORVANE_TEST_DAEMON");
    // Unset and set-but-empty look the same to callers.
    return daemon != nullptr ? daemon : "";
}

}  // namespace morvane::test
