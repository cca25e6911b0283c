/*
 * Names a connected program for the log and holds the bytes it has not taken yet. Send puts a
 * message behind what already waits and lets Flush write as much as the socket accepts; Flush is
 * called again once there is room. A message can leave in pieces, but the order of the bytes is
 * kept.
 */
#include "client_session.h"

#include <cerrno>
#include <fstream>
#include <sys/socket.h>
#include <unistd.h>

namespace morvane::daemon {
namespace {

std::string ProcessName(pid_t pid) {
    std::ifstream comm("/proc/" + std::to_string(pid) + "/comm");
    std::string name;
    std::getline(comm, name);
    // A process that has already ended has no comm file, so the name stays empty and the log shows
    // "?".
    return name.empty() ? "?" : name;
}

std::string Describe(const std::optional<ucred>& peer, relay::Access access) {
    std::string who =
        peer ? "pid " + std::to_string(peer->pid) + " (" + ProcessName(peer->pid) + ") uid " + std::to_string(peer->uid)
             : "an unknown peer";
    if (access == relay::Access::kReadOnly) who += " on the read-only socket";
    return who;
}

}  // namespace

std::optional<ucred> PeerOf(int fd) {
    ucred peer{};
    socklen_t size = sizeof peer;
    if (::getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &peer, &size) != 0) return std::nullopt;
    return peer;
}

ClientSession::ClientSession(int fd, std::size_t listener, relay::Access access, const std::optional<ucred>& peer,
                             bool privileged, bool quiet)
    : fd_(fd),
      listener_(listener),
      access_(access),
      uid_(peer ? peer->uid : static_cast<uid_t>(-1)),
      privileged_(privileged),
      quiet_(quiet),
      who_(Describe(peer, access)) {}

ClientSession::~ClientSession() { ::close(fd_); }

bool ClientSession::Send(std::span<const uint8_t> message) {
    // Only bytes still waiting count: with 60000 queued and 50000 of them written, a message of up
    // to 55536 bytes fits. One that does not fit is left out whole.
    if (unsent_.size() - sent_ + message.size() > kMaxUnsent) {
        too_much_unread_ = true;
        return false;
    }
    unsent_.insert(unsent_.end(), message.begin(), message.end());
    return Flush();
}

bool ClientSession::Flush() {
    while (HasUnsent()) {
        const ssize_t n = ::send(fd_, unsent_.data() + sent_, unsent_.size() - sent_, MSG_NOSIGNAL | MSG_DONTWAIT);
        if (n > 0) {
            sent_ += static_cast<std::size_t>(n);
            continue;
        }
        if (n < 0 && errno == EINTR) continue;
        // A full socket is no failure: the rest stays queued from sent_ on.
        return n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK);
    }
    unsent_.clear();
    sent_ = 0;
    return true;
}

}  // namespace morvane::daemon
