/*
 * Writes first and polls only when the descriptor takes nothing, so a message that fits never
 * waits. After a false return, part of the message may already have left.
 */
#include "write_all.h"

#include <cerrno>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace morvane::link {

bool WriteAll(int fd, std::span<const uint8_t> bytes, Writer writer, std::chrono::milliseconds limit) {
    // Fixed once, so partial writes do not extend it: with a limit of 1500 ms and 400 ms gone, the
    // next poll waits at most 1100 ms.
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (!bytes.empty()) {
        const ssize_t n = writer == Writer::kSocket ? ::send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL)
                                                    : ::write(fd, bytes.data(), bytes.size());
        if (n > 0) {
            bytes = bytes.subspan(static_cast<std::size_t>(n));
            continue;
        }
        if (n < 0 && errno == EINTR) continue;
        if (n < 0 && errno != EAGAIN) return false;
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0) return false;
        pollfd room{fd, POLLOUT, 0};
        // An interrupted or timed-out poll leaves revents at zero, so the loop tries the write
        // once more before the deadline check gives up.
        if (::poll(&room, 1, static_cast<int>(left.count())) < 0 && errno != EINTR) return false;
        if ((room.revents & (POLLERR | POLLHUP | POLLNVAL)) != 0) return false;
    }
    return true;
}

}  // namespace morvane::link
