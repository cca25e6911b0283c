#include "connection_failure.h"

#include "board_failure.h"
#include "port_holders.h"

#include <array>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <grp.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

namespace morvane::cli {
namespace {

// The daemon that shares the board among programs, and where it listens.
constexpr std::string_view kDaemonName = "morvaned";
constexpr std::string_view kDefaultSocket = "/run/morvane/morvane.sock";

std::string GroupOf(const std::string& device) {
    struct stat file {};
    if (::stat(device.c_str(), &file) != 0) return {};
    const group* entry = ::getgrgid(file.st_gid);
    return entry ? entry->gr_name : std::to_string(file.st_gid);
}

std::string UserName() {
    const passwd* entry = ::getpwuid(::geteuid());
    return entry ? entry->pw_name : "$USER";
}

std::vector<std::string> NoSuchDevice(const std::string& device) {
    return {"no device " + device + ": is the board (or its USB serial adapter) connected? "
            "Name its port with --port DEVICE or MORVANE_PORT"};
}

std::vector<std::string> NoPermission(const std::string& device) {
    const std::string group = GroupOf(device);
    if (group.empty() || group == "root") return {device + " may be opened by root only"};
    return {device + " is open to the group " + group + ": add yourself to it (sudo adduser " + UserName() + " " + group +
            ") and log in again"};
}

std::vector<std::string> HeldByAnother(const std::string& device) {
    const std::vector<PortHolder> holders = PortHolders(device);
    if (holders.empty()) return {"another program holds " + device + " (only root sees the programs of other users)"};
    std::vector<std::string> hints;
    for (const PortHolder& holder : holders) {
        std::string hint = device + " is held by PID " + std::to_string(holder.pid) + " (" + holder.name + ")";
        if (holder.name == kDaemonName) {
            const char* socket = std::getenv("MORVANE_SOCKET");
            hint += ": the daemon morvaned owns the port, and programs share the board through its socket, " +
                    (socket ? "MORVANE_SOCKET=" + std::string(socket)
                            : std::string(kDefaultSocket) + " (unless MORVANE_SOCKET names another)");
        } else {
            hint += "; stop it, or let programs share the board through the daemon morvaned, which then owns the port"
                    " (sudo systemctl enable --now morvaned.socket, then start that program again)";
        }
        hints.push_back(std::move(hint));
    }
    return hints;
}

std::vector<std::string> NotSerial(const std::string& device) {
    return {device + " is not a serial device; name the board's serial port (such as /dev/ttyS5 or /dev/ttyUSB0)"};
}

std::vector<std::string> Directory(const std::string& device) {
    return {device + " is a directory; name the board's serial port (such as /dev/ttyS5 or /dev/ttyUSB0)"};
}

std::vector<std::string> DeviceFailed(const std::string& device) {
    return {device + " is there but does not work: was the adapter unplugged, or is there no UART behind it?"};
}

std::vector<std::string> NoDaemon(const std::string& socket) {
    return {"no daemon listens at " + socket + ": start it (sudo systemctl start morvaned.socket), or name the port"
            " itself with --port DEVICE"};
}

std::vector<std::string> DaemonWithoutPort(const std::string&) {
    return {"the daemon morvaned has no open port now: is the board (or its USB serial adapter) connected? It opens"
            " the port again as soon as it is back"};
}

std::vector<std::string> NotTheDaemon(const std::string& socket) {
    return {"what listens at " + socket + " is no morvaned of this version"};
}

struct Reason {
    int error;
    std::function<std::vector<std::string>(const std::string& device)> hints;
};

const std::array<Reason, 11> kReasons{{
    {ENOENT, NoSuchDevice},
    {EACCES, NoPermission},
    {EPERM, NoPermission},
    {EBUSY, HeldByAnother},
    {ENOTTY, NotSerial},
    {EISDIR, Directory},
    {EIO, DeviceFailed},
    {ENXIO, DeviceFailed},
    {ECONNREFUSED, NoDaemon},
    {ENODEV, DaemonWithoutPort},
    {EPROTO, NotTheDaemon},
}};

}  // namespace

std::vector<std::string> ExplainConnectionFailure(const std::string& attempt, const std::string& device, int32_t result,
                                                  int error) {
    const char* name = strerrorname_np(error);
    std::vector<std::string> lines{attempt + ": " + ResultName(result) + ": " + std::strerror(error) + " (" +
                                   (name ? name : std::to_string(error)) + ")"};
    for (const Reason& reason : kReasons) {
        if (reason.error != error) continue;
        for (const std::string& hint : reason.hints(device)) lines.push_back("hint: " + hint);
    }
    return lines;
}

}  // namespace morvane::cli
