// One program connected to the daemon: its socket, who it is (SO_PEERCRED), the
// messages it sends as they are split from its stream, and what waits to be sent to it,
// bounded so that a program that stops reading never holds the daemon up.
#pragma once

#include "relay_messages.h"

#include <chrono>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <sys/socket.h>
#include <sys/types.h>
#include <vector>

namespace morvane::daemon {

// A program that lets this much wait unread is disconnected.
inline constexpr std::size_t kMaxUnsent = 64 * 1024;

// Who is at the other end of a Unix socket (SO_PEERCRED); nothing when it cannot be told.
std::optional<ucred> PeerOf(int fd);

class ClientSession {
public:
    // `listener`: the index of the socket it came through.
    // `privileged`: root or the daemon's own group; `quiet`: its coming and going is not
    // logged (it came in a flood of connections, which is logged as one).
    ClientSession(int fd, std::size_t listener, relay::Access access, const std::optional<ucred>& peer, bool privileged,
                  bool quiet);
    ~ClientSession();
    ClientSession(const ClientSession&) = delete;
    ClientSession& operator=(const ClientSession&) = delete;

    int fd() const { return fd_; }
    std::size_t listener() const { return listener_; }
    relay::Access access() const { return access_; }
    uid_t uid() const { return uid_; }
    bool privileged() const { return privileged_; }
    bool quiet() const { return quiet_; }
    // "pid 1234 (name) uid 1000", for the log.
    const std::string& who() const { return who_; }

    relay::MessageCollector& input() { return input_; }
    // When it last had the counters, and when it is due them again after asking too soon.
    std::chrono::steady_clock::time_point counters_last{};
    std::optional<std::chrono::steady_clock::time_point> counters_due;

    // Queues `message` and sends what the socket takes now. False when the program has
    // let too much wait (TooMuchUnread), or its socket failed (errno): it is to be dropped.
    bool Send(std::span<const uint8_t> message);
    // Sends more of what waits (the socket became writable). False when the socket failed.
    bool Flush();
    bool HasUnsent() const { return sent_ < unsent_.size(); }
    bool TooMuchUnread() const { return too_much_unread_; }

private:
    int fd_;
    std::size_t listener_;
    relay::Access access_;
    uid_t uid_;
    bool privileged_;
    bool quiet_;
    std::string who_;
    relay::MessageCollector input_{relay::kClientTypes};
    std::vector<uint8_t> unsent_;
    std::size_t sent_ = 0;  // bytes of unsent_ already written
    bool too_much_unread_ = false;
};

}  // namespace morvane::daemon
