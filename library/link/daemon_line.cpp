/*
 * Connects to a daemon's Unix socket, checks its greeting, and then carries frames and verdicts as
 * relay messages. Open does the greeting with blocking reads under one deadline and hands out an
 * object only after a welcome of the right protocol version. From then on the descriptor is
 * non-blocking: requests leave through SendMessage, while the caller passes what ReadSome returns
 * to Feed. Feed keeps a half-received message in collector_ between calls, so bytes must reach it
 * in stream order, without gaps.
 */
#include "daemon_line.h"

#include "write_all.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

namespace morvane::link {
namespace {

using Clock = std::chrono::steady_clock;

// Covers the whole greeting: the header and the welcome's body share one deadline.
constexpr std::chrono::milliseconds kGreetingLimit{1000};
// A request may queue behind every other program's call; the daemon's verdict ends each.
constexpr std::chrono::milliseconds kQueueAllowance{30000};

// Never negative, because poll takes a negative timeout as "wait forever". Part milliseconds are
// cut off, so 0.9 ms left gives 0 and poll only looks at what is already there.
int MillisecondsLeft(Clock::time_point deadline) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
    return left > 0 ? static_cast<int>(left) : 0;
}

// Reads exactly `out.size()` bytes by `deadline`.
bool ReadExactly(int fd, std::span<uint8_t> out, Clock::time_point deadline) {
    while (!out.empty()) {
        pollfd p{fd, POLLIN, 0};
        const int ready = ::poll(&p, 1, MillisecondsLeft(deadline));
        if (ready < 0 && errno == EINTR) continue;
        // Zero is the deadline passing, below zero a failed poll; the bytes read so far are lost
        // to the caller either way.
        if (ready <= 0) return false;
        const ssize_t n = ::recv(fd, out.data(), out.size(), 0);
        if (n < 0 && errno == EINTR) continue;
        // Zero means the peer closed before sending everything, which counts as failure too.
        if (n <= 0) return false;
        out = out.subspan(static_cast<std::size_t>(n));
    }
    return true;
}

}  // namespace

// Follows symbolic links, and is false for a path that does not exist or cannot be examined.
bool IsSocket(const std::string& path) {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 && S_ISSOCK(st.st_mode);
}

std::unique_ptr<DaemonLine> DaemonLine::Open(const std::string& path, Opened& opened) {
    // Set before anything can fail, so an early return reports kNoDaemon unless a greeting says
    // otherwise.
    opened = Opened::kNoDaemon;
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    // The name must leave room for its terminating null, which the copy below includes; a path
    // that exactly fills sun_path is already too long.
    if (path.empty() || path.size() >= sizeof address.sun_path) {
        errno = path.empty() ? ENOENT : ENAMETOOLONG;
        return nullptr;
    }
    std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return nullptr;
    // The object owns the descriptor from here on, so each later return of null closes it.
    std::unique_ptr<DaemonLine> line(new DaemonLine(fd));
    if (::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) return nullptr;
    // The greeting, read on its own so that frames right behind it stay in the socket.
    const auto deadline = Clock::now() + kGreetingLimit;
    std::array<uint8_t, relay::kHeaderSize> header{};
    if (!ReadExactly(fd, header, deadline)) {
        errno = EPROTO;
        return nullptr;
    }
    const auto type = static_cast<relay::Type>(header[0]);
    // Low byte first: 0x02 then 0x01 is 2 + 256 = 258.
    const std::size_t length = header[1] | (header[2] << 8);
    // Turned away: the daemon has no port (and says why, for whoever asks it again), or no
    // place for this program now.
    if (type == relay::Type::kUnavailable) {
        // OpenFirstLine ends its search on this outcome instead of trying later candidates.
        opened = Opened::kUnavailable;
        errno = ENODEV;
        return nullptr;
    }
    if (type == relay::Type::kBusy) {
        opened = Opened::kBusy;
        errno = EAGAIN;
        return nullptr;
    }
    std::array<uint8_t, 2> welcome{};
    // Type and length are tested before the body is read, so no wait is spent on a body of the
    // wrong size. Both body bytes are taken off the stream, though only the version is checked
    // here; otherwise the second would reach Feed as the start of a message.
    if (type != relay::Type::kWelcome || length != welcome.size() || !ReadExactly(fd, welcome, deadline) ||
        welcome[0] != relay::kProtocolVersion) {
        errno = EPROTO;
        return nullptr;
    }
    if (::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) | O_NONBLOCK) != 0) return nullptr;
    opened = Opened::kYes;
    return line;
}

DaemonLine::~DaemonLine() { ::close(fd_); }

bool DaemonLine::Send(std::span<const uint8_t> frame) {
    return SendMessage(relay::Message(relay::Type::kRequest, frame));
}

bool DaemonLine::AskCounters() { return SendMessage(relay::Message(relay::Type::kCountersRequest)); }

bool DaemonLine::SendMessage(std::span<const uint8_t> message) { return WriteAll(fd_, message, Writer::kSocket); }

// Zero means the daemon closed the connection; below zero with EAGAIN, nothing is waiting just
// now.
ssize_t DaemonLine::ReadSome(std::span<uint8_t> buffer) {
    ssize_t n;
    do {
        n = ::recv(fd_, buffer.data(), buffer.size(), 0);
    } while (n < 0 && errno == EINTR);
    return n;
}

// One read may hold several messages, or end inside one. False means the stream can no longer be
// followed or the daemon sent something out of place. The body handed to `input` lies in the
// collector's buffer and is good only until the next Feed, so it must be used or copied during the
// call.
bool DaemonLine::Feed(std::span<const uint8_t> bytes, LineInput& input) {
    while (!bytes.empty()) {
        const auto step = collector_.Feed(bytes);
        bytes = bytes.subspan(step.consumed);
        if (step.outcome == relay::MessageCollector::Outcome::kBad) return false;
        if (step.outcome != relay::MessageCollector::Outcome::kMessage) continue;
        switch (collector_.MessageType()) {
        case relay::Type::kAnswer:
            input.OnFrame(collector_.Body(), Origin::kAnswer);
            break;
        case relay::Type::kFrame:
            input.OnFrame(collector_.Body(), Origin::kOther);
            break;
        case relay::Type::kNoAnswer:
            input.OnVerdict(Exchanged::kTimedOut);
            break;
        case relay::Type::kRefused:
            input.OnVerdict(Exchanged::kRefused);
            break;
        case relay::Type::kCounters: {
            auto counters = relay::ParseCounters(collector_.Body());
            if (!counters) return false;
            input.OnCounters(std::move(*counters));
            break;
        }
        default:
            return false;  // a second greeting, or a client's message
        }
    }
    return true;
}

// A wait of 500 ms becomes 30500 ms here, since time spent queueing at the daemon counts against
// the caller as well.
std::chrono::milliseconds DaemonLine::WaitLimit(std::chrono::milliseconds wait) const { return wait + kQueueAllowance; }

}  // namespace morvane::link
