/*
 * Gets a listening Unix socket in one of two ways: ListenAt makes the socket file itself, and
 * ActivatedSocket picks out one that systemd has already opened. Either way the caller gets a
 * descriptor meant for a non-blocking accept loop, and closes it itself. GroupNamed and
 * GroupOfFile find a group id of the kind ListenAt gives its file. SocketPath asks the kernel for
 * the path, so it works for both kinds of socket.
 */
#include "listening_socket.h"

#include "daemon_log.h"

#include <cerrno>
#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <grp.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <systemd/sd-daemon.h>
#include <unistd.h>

namespace morvane::daemon {
namespace {

bool Address(const std::string& path, sockaddr_un& address) {
    address = {};
    address.sun_family = AF_UNIX;
    // The path needs room for its terminator: Linux's sun_path has 108 bytes, so 107 characters
    // fit and 108 are refused.
    if (path.size() >= sizeof address.sun_path) return false;
    std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
    return true;
}

// Whether a daemon still answers at `path`.
bool SomeoneListens(const sockaddr_un& address) {
    const int probe = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (probe < 0) return false;
    // A socket file outlives the process that bound it, and connecting to such a leftover fails.
    const bool listening = ::connect(probe, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0;
    ::close(probe);
    return listening;
}

}  // namespace

int ListenAt(const std::string& path, mode_t mode, gid_t group) {
    sockaddr_un address;
    if (!Address(path, address)) {
        Log(Priority::kError, "socket path too long: %s", path.c_str());
        return -1;
    }
    struct stat st {};
    // lstat does not follow a symbolic link, so a link at the path is refused as no socket,
    // whatever it points to.
    if (::lstat(path.c_str(), &st) == 0) {
        if (!S_ISSOCK(st.st_mode)) {
            Log(Priority::kError, "%s exists and is not a socket", path.c_str());
            return -1;
        }
        if (SomeoneListens(address)) {
            Log(Priority::kError, "another daemon listens at %s", path.c_str());
            return -1;
        }
        ::unlink(path.c_str());
    }
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (fd < 0) {
        Log(Priority::kError, "socket: %s", std::strerror(errno));
        return -1;
    }
    // The file is made with no access for others, then given its group and mode.
    const mode_t old_mask = ::umask(0177);
    const bool bound = ::bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0;
    ::umask(old_mask);
    // The -1 leaves the owner as it is. The group is set before the mode, so the mode's group bits
    // never apply to the group the file was made with.
    if (!bound || ::chown(path.c_str(), static_cast<uid_t>(-1), group) != 0 || ::chmod(path.c_str(), mode) != 0 ||
        ::listen(fd, SOMAXCONN) != 0) {
        Log(Priority::kError, "cannot listen at %s: %s", path.c_str(), std::strerror(errno));
        ::close(fd);
        // After a failed bind, whatever is at the path is not ours to remove.
        if (bound) ::unlink(path.c_str());
        return -1;
    }
    return fd;
}

std::optional<int> ActivatedSocket(const char* name) {
    char** names = nullptr;
    // The 0 keeps systemd's environment variables, so that a later call can ask for another name.
    const int count = sd_listen_fds_with_names(0, &names);
    std::optional<int> found;
    for (int i = 0; i < count; ++i) {
        // Passed descriptors are numbered from 3, so the second name means descriptor 4. Of two
        // with the same name, the later is taken.
        if (names != nullptr && std::strcmp(names[i], name) == 0) found = SD_LISTEN_FDS_START + i;
    }
    if (names != nullptr) {
        for (int i = 0; i < count; ++i) std::free(names[i]);
        std::free(names);
    }
    // The loop accepts until nothing is pending, which a blocking socket would never say.
    if (found) (void)::fcntl(*found, F_SETFL, ::fcntl(*found, F_GETFL) | O_NONBLOCK);
    return found;
}

std::optional<gid_t> GroupNamed(const std::string& name) {
    if (const group* entry = ::getgrnam(name.c_str())) return entry->gr_gid;
    Log(Priority::kError, "no group named %s", name.c_str());
    return std::nullopt;
}

std::string SocketPath(int fd) {
    sockaddr_un address{};
    socklen_t size = sizeof address;
    // An unbound socket has no path bytes, and a Linux abstract one starts with a zero byte;
    // neither has a file to name.
    if (::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &size) != 0 || address.sun_family != AF_UNIX ||
        size <= offsetof(sockaddr_un, sun_path) || address.sun_path[0] == '\0') {
        return "an unnamed socket";
    }
    // A path that fills sun_path may lack a terminator, so the search is bounded.
    return std::string(address.sun_path, strnlen(address.sun_path, sizeof address.sun_path));
}

std::optional<gid_t> GroupOfFile(const std::string& path) {
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0) return std::nullopt;
    return st.st_gid;
}

}  // namespace morvane::daemon
