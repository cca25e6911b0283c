/*
 * Finds the processes that hold a device by comparing file system and inode numbers, so a symbolic
 * link to the port matches as well as its own name. PortHolders asks the kernel's lock list first
 * and searches the open descriptors of the processes when no lock is listed. It then drops this
 * process and repeats, and looks up the names of the rest.
 */
#include "port_holders.h"

#include <algorithm>
#include <charconv>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

namespace morvane::cli {
namespace {

namespace fs = std::filesystem;

// The program's name: its first argument without the directory; the kernel's command
// name (at most 15 characters) when there is none.
std::string ProgramName(pid_t pid) {
    const std::string process = "/proc/" + std::to_string(pid);
    std::ifstream command_line(process + "/cmdline");
    std::string name;
    // The arguments are separated by zero bytes, so this reads just the first. Kernel threads have
    // none and fall through to comm.
    std::getline(command_line, name, '\0');
    if (!name.empty()) return fs::path(name).filename().string();
    std::ifstream comm(process + "/comm");
    std::getline(comm, name);
    return name;
}

bool SameFile(const struct stat& a, const struct stat& b) { return a.st_dev == b.st_dev && a.st_ino == b.st_ino; }

// /proc/locks: "1: FLOCK  ADVISORY  WRITE 1234 00:05:87 0 EOF", the lock's process and
// its file as the file system's major and minor number (hexadecimal) and inode.
std::vector<pid_t> LockHolders(const struct stat& port) {
    std::vector<pid_t> pids;
    std::ifstream locks("/proc/locks");
    for (std::string line; std::getline(locks, line);) {
        std::istringstream fields(line);
        std::string number, kind, mode, access, file;
        pid_t pid = 0;
        // A process that still waits for a lock is listed with "->" before the kind, so it fails
        // this test and is not taken for a holder.
        if (!(fields >> number >> kind >> mode >> access >> pid >> file) || kind != "FLOCK") continue;
        unsigned major_number = 0, minor_number = 0;
        unsigned long inode = 0;
        if (std::sscanf(file.c_str(), "%x:%x:%lu", &major_number, &minor_number, &inode) != 3) continue;
        // With 00:05:87 the file system is major 0, minor 5 and the inode 87. The numbers are
        // those of the device node's file, hence st_dev and not st_rdev.
        if (makedev(major_number, minor_number) == port.st_dev && inode == port.st_ino) pids.push_back(pid);
    }
    return pids;
}

// Every process with a descriptor open on the port.
std::vector<pid_t> OpenHolders(const struct stat& port) {
    std::vector<pid_t> pids;
    std::error_code error;
    for (const fs::directory_entry& process : fs::directory_iterator("/proc", error)) {
        const std::string name = process.path().filename();
        pid_t pid = 0;
        const auto [end, parsed] = std::from_chars(name.data(), name.data() + name.size(), pid);
        // The whole name must be a number: "1234" passes, "self" does not parse, and "12a" stops
        // before its end.
        if (parsed != std::errc() || end != name.data() + name.size()) continue;
        std::error_code unreadable;
        // With an error code, a directory that may not be opened, or whose process has ended,
        // gives an empty loop instead of an exception.
        for (const fs::directory_entry& fd : fs::directory_iterator(process.path() / "fd", unreadable)) {
            struct stat target {};
            // stat follows the descriptor's link to the open file itself.
            if (::stat(fd.path().c_str(), &target) == 0 && SameFile(target, port)) {
                pids.push_back(pid);
                break;
            }
        }
    }
    return pids;
}

}  // namespace

std::vector<PortHolder> PortHolders(const std::string& path) {
    struct stat port {};
    if (::stat(path.c_str(), &port) != 0) return {};
    std::vector<pid_t> pids = LockHolders(port);
    // The search is skipped as soon as any lock is listed, even this process's own; the result is
    // then empty although others may have the port open.
    if (pids.empty()) pids = OpenHolders(port);
    std::vector<PortHolder> holders;
    for (const pid_t pid : pids) {
        // A process can appear twice in the lock list but is returned once.
        const bool listed =
            std::any_of(holders.begin(), holders.end(), [pid](const PortHolder& h) { return h.pid == pid; });
        if (pid != ::getpid() && !listed) holders.push_back({pid, ProgramName(pid)});
    }
    return holders;
}

}  // namespace morvane::cli
