/*
 * Starts a program with both of its outputs on pipes, gathers what it prints into two buffers, and
 * hands that back line by line or as one result at the end. The constructors spawn the child;
 * after that ReadLine, ReadErrorLine and Wait share Pump, which drains both pipes, so waiting on
 * one output does not leave the child stuck on the other when its pipe is full. Wait reaps the
 * child, and destroying a process that was not waited for kills it. ListCommands uses the same
 * machinery to walk the tool's help texts.
 */
#include "morvane_process.h"

#include <cerrno>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sstream>
#include <stdexcept>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace morvane::test {
namespace {

using Clock = std::chrono::steady_clock;

// The test's environment with MORVANE_PORT replaced and no frame trace.
std::vector<std::string> Environment(const std::string& port) {
    std::vector<std::string> variables;
    for (char** variable = environ; *variable; ++variable) {
        const std::string text = *variable;
        // An inherited entry has to go before the new one is appended: with two of the same name,
        // getenv may find the old one.
        if (!text.starts_with("MORVANE_PORT=") && !text.starts_with("MORVANE_TRACE=")) variables.push_back(text);
    }
    variables.push_back("MORVANE_PORT=" + port);
    return variables;
}

// The result points into `texts`, which must stay alive and unchanged while it is used; the
// closing null ends the array, as posix_spawn requires.
std::vector<char*> Pointers(std::vector<std::string>& texts) {
    std::vector<char*> pointers;
    for (std::string& text : texts) pointers.push_back(text.data());
    pointers.push_back(nullptr);
    return pointers;
}

}  // namespace

MorvaneProcess::MorvaneProcess(const std::vector<std::string>& args, const std::string& port)
    : MorvaneProcess(
          FullCommand{},
          [&args] {
              std::vector<std::string> command{MORVANE_CLI};
              command.insert(command.end(), args.begin(), args.end());
              return command;
          }(),
          port) {}

std::unique_ptr<MorvaneProcess> MorvaneProcess::Command(const std::vector<std::string>& command,
                                                        const std::string& port) {
    // make_unique cannot call the private constructor.
    return std::unique_ptr<MorvaneProcess>(new MorvaneProcess(FullCommand{}, command, port));
}

MorvaneProcess::MorvaneProcess(FullCommand, const std::vector<std::string>& command, const std::string& port) {
    int out[2];
    int err[2];
    // Close-on-exec keeps these descriptors out of other children, where a stray write end would
    // hold back the end of file; the copies dup2 makes lose the flag.
    if (::pipe2(out, O_CLOEXEC) != 0 || ::pipe2(err, O_CLOEXEC) != 0) throw std::runtime_error("pipe");
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
    posix_spawn_file_actions_adddup2(&actions, err[1], STDERR_FILENO);
    posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    std::vector<std::string> argv = command;
    std::vector<std::string> env = Environment(port);
    // posix_spawn searches no PATH, so the first word must be a path; it returns the error number
    // instead of setting errno.
    const int spawned =
        posix_spawn(&pid_, argv.front().c_str(), &actions, nullptr, Pointers(argv).data(), Pointers(env).data());
    // The parent then gives up its own write ends, or reading would never reach the end of file.
    posix_spawn_file_actions_destroy(&actions);
    ::close(out[1]);
    ::close(err[1]);
    out_fd_ = out[0];
    err_fd_ = err[0];
    if (spawned != 0) throw std::runtime_error(std::string("posix_spawn: ") + std::strerror(spawned));
}

MorvaneProcess::~MorvaneProcess() {
    // Wait sets pid_ to -1, so a child already reaped is not signalled here.
    if (pid_ > 0) {
        ::kill(pid_, SIGKILL);
        ::waitpid(pid_, nullptr, 0);
    }
    if (out_fd_ >= 0) ::close(out_fd_);
    if (err_fd_ >= 0) ::close(err_fd_);
}

bool MorvaneProcess::Pump(std::chrono::milliseconds wait) {
    if (out_fd_ < 0 && err_fd_ < 0) return false;
    // A closed output stays in the set as -1, which poll skips.
    pollfd fds[2] = {{out_fd_, POLLIN, 0}, {err_fd_, POLLIN, 0}};
    // A time-out or an interrupted poll is not the end of output; callers watch their own
    // deadlines.
    if (::poll(fds, 2, static_cast<int>(wait.count())) <= 0) return true;
    for (int i = 0; i < 2; ++i) {
        // A pipe whose writer has gone may report POLLHUP alone; the read then returns 0, which
        // marks that output as ended.
        if (fds[i].fd < 0 || !(fds[i].revents & (POLLIN | POLLHUP | POLLERR))) continue;
        char buffer[4096];
        const ssize_t n = ::read(fds[i].fd, buffer, sizeof buffer);
        if (n > 0) {
            (i == 0 ? out_ : err_).append(buffer, static_cast<std::size_t>(n));
        } else if (n == 0 || errno != EINTR) {
            ::close(fds[i].fd);
            (i == 0 ? out_fd_ : err_fd_) = -1;
        }
    }
    return out_fd_ >= 0 || err_fd_ >= 0;
}

// `text` must be the buffer Pump appends to, since it grows during the loop. With "a\nb" and
// `read` at 0 this returns "a" and moves `read` to 2.
std::optional<std::string> MorvaneProcess::NextLine(const std::string& text, std::size_t& read,
                                                    std::chrono::milliseconds wait) {
    const auto deadline = Clock::now() + wait;
    for (;;) {
        const auto end = text.find('\n', read);
        if (end != std::string::npos) {
            std::string line = text.substr(read, end - read);
            read = end + 1;
            return line;
        }
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
        // Lines already buffered come back even with a wait of zero; a last line without a newline
        // is not returned.
        if (left.count() <= 0 || !Pump(left)) return std::nullopt;
    }
}

std::optional<std::string> MorvaneProcess::ReadLine(std::chrono::milliseconds wait) {
    return NextLine(out_, out_read_, wait);
}

std::optional<std::string> MorvaneProcess::ReadErrorLine(std::chrono::milliseconds wait) {
    return NextLine(err_, err_read_, wait);
}

void MorvaneProcess::Signal(int signal) { ::kill(pid_, signal); }

Finished MorvaneProcess::Wait(std::chrono::milliseconds limit) {
    const auto deadline = Clock::now() + limit;
    // The short steps let the limit be checked while the child is silent; its pid stays reserved
    // until the waitpid below.
    while (Pump(std::chrono::milliseconds(100))) {
        if (Clock::now() > deadline) ::kill(pid_, SIGKILL);
    }
    int status = 0;
    ::waitpid(pid_, &status, 0);
    pid_ = -1;
    // A child killed by SIGKILL, signal 9, gives 137.
    const int code = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    // Lines taken by ReadLine are left out of the output, while the error text is complete.
    return {code, out_.substr(out_read_), err_};
}

Finished RunMorvane(const std::vector<std::string>& args, const std::string& port) {
    return MorvaneProcess(args, port).Wait();
}

namespace {

// Depth first, a command before its subcommands; the recursion ends at a help text without a
// "Subcommands:" section.
void CollectCommands(const std::string& path, std::vector<ToolCommand>& commands) {
    std::vector<std::string> args;
    std::istringstream words(path);
    for (std::string word; words >> word;) args.push_back(word);
    args.push_back("--help");
    const Finished help = RunMorvane(args, "/nonexistent/morvane-port");
    if (!path.empty()) commands.push_back({path, help.out});
    const auto subcommands = help.out.find("Subcommands:\n");
    if (subcommands == std::string::npos) return;
    // 13 is the length of "Subcommands:\n"; the list runs to the first blank line.
    std::istringstream lines(help.out.substr(subcommands + 13));
    for (std::string line; std::getline(lines, line) && !line.empty();) {
        std::istringstream fields(line);
        std::string name;
        fields >> name;
        if (name.ends_with(",")) name.pop_back();  // "show, get": a command and its alias
        CollectCommands(path.empty() ? name : path + " " + name, commands);
    }
}

}  // namespace

std::vector<ToolCommand> ListCommands() {
    std::vector<ToolCommand> commands;
    CollectCommands("", commands);
    return commands;
}

Finished RunMorvaneUnprivileged(const std::vector<std::string>& args, const std::string& port) {
    if (::geteuid() != 0) return RunMorvane(args, port);
    // setpriv changes the user and then becomes the tool, so the exit status is the tool's own;
    // clearing the groups drops root's supplementary rights.
    std::vector<std::string> command{"/usr/bin/setpriv", "--reuid=65534", "--regid=65534", "--clear-groups",
                                     MORVANE_CLI};
    command.insert(command.end(), args.begin(), args.end());
    return MorvaneProcess::Command(command, port)->Wait();
}

}  // namespace morvane::test
