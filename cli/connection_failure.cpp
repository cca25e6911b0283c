/*
 * Turns the attempts to reach the board, each with its errno, into lines for the user: what failed
 * first, then hints on what to do. ExplainConnectionFailure writes the failure lines, lets
 * DecidingAttempt pick one attempt, and looks up that attempt's errno in kReasons to find the
 * function that words the hints. Most of these functions only build text from the path, but some
 * ask the system more: the owning group of a file, the processes holding a port, or the daemon
 * itself over a short new connection. No state is kept between calls.
 */
#include "connection_failure.h"

#include "Morvane.h"
#include "board_failure.h"
#include "port_holders.h"
#include "relay_messages.h"

#include <array>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <grp.h>
#include <optional>
#include <poll.h>
#include <pwd.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

namespace morvane::cli {
namespace {

// The daemon that shares the board among programs, and where it listens.
constexpr std::string_view kDaemonName = "morvaned";
// Serves only as text in a hint here; the sockets that were really tried come in with the
// attempts.
constexpr std::string_view kDefaultSocket = MORVANE_DEFAULT_SOCKET;
constexpr std::string_view kReadOnlySocket = "/run/morvane/morvane-read-only.sock";

// Empty when the file cannot be examined. A group id without an entry in the group database comes
// back as its number in decimal, so an empty result means only that stat failed.
std::string GroupOf(const std::string& path) {
    struct stat file {};
    if (::stat(path.c_str(), &file) != 0) return {};
    const group* entry = ::getgrgid(file.st_gid);
    return entry ? entry->gr_name : std::to_string(file.st_gid);
}

// Looks up the effective user. Without a passwd entry the literal $USER goes into the suggested
// command, where the user's shell fills it in.
std::string UserName() {
    const passwd* entry = ::getpwuid(::geteuid());
    return entry ? entry->pw_name : "$USER";
}

// Gives the message and the symbolic name, for example "No such file or directory (ENOENT)".
// strerrorname_np returns null for a number it does not know, and then the number itself stands in
// the brackets.
std::string ErrnoText(int error) {
    const char* name = strerrorname_np(error);
    return std::string(std::strerror(error)) + " (" + (name ? name : std::to_string(error)) + ")";
}

std::vector<std::string> NotThere(const LineAttempt& attempt) {
    if (attempt.daemon) {
        return {"no daemon listens at " + attempt.path +
                " (there is no socket): start it (sudo systemctl start "
                "morvaned.socket), or name the board's port with --port DEVICE or MORVANE_PORT"};
    }
    return {"no device " + attempt.path +
            ": is the board (or its USB serial adapter) connected? "
            "Name its port with --port DEVICE or MORVANE_PORT"};
}

std::vector<std::string> NoPermission(const LineAttempt& attempt) {
    const std::string group = GroupOf(attempt.path);
    std::vector<std::string> hints;
    // An empty group (stat failed) is worded like root, since there is no group name to put into
    // the adduser command.
    if (group.empty() || group == "root") {
        hints.push_back(attempt.path + " may be opened by root only");
    } else {
        hints.push_back(attempt.path + " is open to the group " + group + ": add yourself to it (sudo adduser " +
                        UserName() + " " + group + ") and log in again");
    }
    // Reading needs no group: the daemon's read-only socket is open to every user.
    if (attempt.daemon) {
        hints.push_back(
            "to read the board only, use the daemon's read-only socket, which every user may: MORVANE_SOCKET=" +
            std::string(kReadOnlySocket) + " morvane status (settings are then refused)");
    }
    return hints;
}

std::vector<std::string> HeldByAnother(const LineAttempt& attempt) {
    const std::string& device = attempt.path;
    const std::vector<PortHolder> holders = PortHolders(device);
    // An empty list does not mean the port is free: holders run by other users may be hidden from
    // this one.
    if (holders.empty()) return {"another program holds " + device + " (only root sees the programs of other users)"};
    std::vector<std::string> hints;
    for (const PortHolder& holder : holders) {
        std::string hint = device + " is held by PID " + std::to_string(holder.pid);
        if (!holder.name.empty()) hint += " (" + holder.name + ")";
        if (holder.name == kDaemonName) {
            // This is the variable in the tool's own environment, not the daemon's, so it names
            // the socket this user's programs would be pointed to.
            const char* socket = std::getenv("MORVANE_SOCKET");
            hint += ": the daemon morvaned owns the port, and programs share the board through its socket, " +
                    (socket ? "MORVANE_SOCKET=" + std::string(socket)
                            : std::string(kDefaultSocket) + " (unless MORVANE_SOCKET names another)");
        } else {
            hint +=
                "; stop it, or let programs share the board through the daemon morvaned, which then owns the port"
                " (sudo systemctl enable --now morvaned.socket, then start that program again)";
        }
        hints.push_back(std::move(hint));
    }
    return hints;
}

std::vector<std::string> NotSerial(const LineAttempt& attempt) {
    return {attempt.path +
            " is not a serial device; name the board's serial port (such as /dev/ttyS5 or /dev/ttyUSB0)"};
}

std::vector<std::string> Directory(const LineAttempt& attempt) {
    return {attempt.path + " is a directory; name the board's serial port (such as /dev/ttyS5 or /dev/ttyUSB0)"};
}

std::vector<std::string> DeviceFailed(const LineAttempt& attempt) {
    return {attempt.path + " is there but does not work: was the adapter unplugged, or is there no UART behind it?"};
}

std::vector<std::string> NoDaemon(const LineAttempt& attempt) {
    return {"no daemon listens at " + attempt.path +
            " (a socket left behind): start it (sudo systemctl start "
            "morvaned.socket), or name the board's port with --port DEVICE or MORVANE_PORT"};
}

// Why the daemon at `path` has no port, as its greeting says: asked again, since Connect's
// errno (ENODEV) cannot carry it. Nothing from a daemon that does not say.
std::optional<relay::Unavailable> DaemonsReason(const std::string& path) {
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    // Refuses a path that would fill sun_path completely. The address starts zeroed, so a shorter
    // path copied without its terminator is still followed by a zero byte.
    if (path.size() >= sizeof address.sun_path) return std::nullopt;
    path.copy(address.sun_path, path.size());
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return std::nullopt;
    std::optional<relay::Unavailable> reason;
    relay::MessageCollector collector(relay::kDaemonTypes);
    if (::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0) {
        std::array<uint8_t, relay::kHeaderSize + relay::kMaxBody> input;
        // The 1000 ms limit applies to each wait, not to the whole exchange: a message arriving in
        // pieces starts a new wait after each piece. A time-out or a poll error ends the loop with
        // no reason found.
        for (pollfd p{fd, POLLIN, 0}; ::poll(&p, 1, 1000) > 0;) {
            const ssize_t n = ::recv(fd, input.data(), input.size(), 0);
            if (n <= 0) break;
            const auto step = collector.Feed(std::span<const uint8_t>(input.data(), static_cast<std::size_t>(n)));
            // The bytes so far do not complete a message; the collector keeps them, so read on.
            if (step.outcome == relay::MessageCollector::Outcome::kNothing) continue;
            if (step.outcome == relay::MessageCollector::Outcome::kMessage &&
                collector.MessageType() == relay::Type::kUnavailable) {
                reason = relay::ParseUnavailable(collector.Body());
            }
            // The first outcome other than kNothing settles it: a message of another type, or
            // input the collector rejects, leaves the reason empty.
            break;
        }
    }
    ::close(fd);
    return reason;
}

std::vector<std::string> DaemonWithoutPort(const LineAttempt& attempt) {
    const auto reason = DaemonsReason(attempt.path);
    // Without a usable reason the hint stays general. This covers a daemon that cannot be reached
    // this second time, one that sends something else, and a reason without a path.
    if (!reason || reason->path.empty()) {
        return {"the daemon at " + attempt.path +
                " has no open port now: is the board (or its USB serial adapter) "
                "connected? It opens the port again as soon as it is back"};
    }
    std::vector<std::string> hints = {"the daemon at " + attempt.path + " cannot open " + reason->path + ": " +
                                      std::strerror(reason->error)};
    // Both errors mean the device is absent, so the advice is to check the cable. With any other,
    // such as EACCES, the device may well be there, and the daemon's log is the place to look.
    if (reason->error == ENOENT || reason->error == ENODEV) {
        hints.push_back(
            "is the board (or its USB serial adapter) connected? The daemon opens the port again as soon "
            "as it is back");
    } else {
        hints.push_back(
            "the daemon tries it again, less often each time; its log says each reason (journalctl -u "
            "morvaned)");
    }
    return hints;
}

std::vector<std::string> DaemonFull(const LineAttempt& attempt) {
    return {"the daemon at " + attempt.path +
            " has no place for this program now: every place is taken, or this user holds its share or connects "
            "too fast; try again when programs have left (the daemon's log names who holds the places)"};
}

std::vector<std::string> OtherProtocol(const LineAttempt& attempt) {
    return {"the daemon at " + attempt.path +
            " speaks another protocol version: install matching versions of "
            "libmorvane1 and morvaned"};
}

struct Reason {
    int error;
    std::function<std::vector<std::string>(const LineAttempt&)> hints;
};

// Searched by errno, and several errnos may share a function. The array size must match the rows:
// a spare element would have error 0 and an empty function, which throws when called.
const std::array<Reason, 12> kReasons{{
    {ENOENT, NotThere},
    {EACCES, NoPermission},
    {EPERM, NoPermission},
    {EBUSY, HeldByAnother},
    {ENOTTY, NotSerial},
    {EISDIR, Directory},
    {EIO, DeviceFailed},
    {ENXIO, DeviceFailed},
    {ECONNREFUSED, NoDaemon},
    {ENODEV, DaemonWithoutPort},
    {EPROTO, OtherProtocol},
    {EAGAIN, DaemonFull},
}};

}  // namespace

// Needs at least one attempt, as back() on an empty span is undefined. With the errors ENOENT,
// EACCES, EBUSY the second attempt is returned; with ENOENT throughout, the last. The reference
// points into the caller's attempts and lives no longer than they do.
const LineAttempt& DecidingAttempt(std::span<const LineAttempt> attempts) {
    for (const LineAttempt& attempt : attempts) {
        if (attempt.error != ENOENT) return attempt;
    }
    return attempts.back();
}

std::vector<std::string> ExplainConnectionFailure(const std::string& call, std::span<const LineAttempt> attempts,
                                                  int32_t result) {
    std::vector<std::string> lines;
    // A single attempt puts its name and reason on the first line; several get a summary line and
    // then one line each, in the order given.
    if (attempts.size() == 1) {
        lines.push_back(call + "(" + attempts.front().named + "): " + ResultName(result) + ": " +
                        ErrnoText(attempts.front().error));
    } else {
        lines.push_back(call + ": " + ResultName(result) + ": nothing answered");
        for (const LineAttempt& attempt : attempts)
            lines.push_back("tried " + attempt.named + ": " + ErrnoText(attempt.error));
    }
    const LineAttempt& deciding = DecidingAttempt(attempts);
    // The loop does not stop at a match, so a second row for the same errno would add its hints
    // too. An errno without a row gives no hints, and the lines above stand alone.
    for (const Reason& reason : kReasons) {
        if (reason.error != deciding.error) continue;
        for (const std::string& hint : reason.hints(deciding)) lines.push_back("hint: " + hint);
    }
    return lines;
}

}  // namespace morvane::cli
