// morvaned: owns the board's serial line and shares it among programs through a Unix
// socket (and optionally a read-only one for monitoring). Foreground, systemd style.
#include "daemon_log.h"
#include "daemon_options.h"
#include "listening_socket.h"
#include "relay.h"

#include <cstdlib>
#include <exception>
#include <sys/resource.h>
#include <sys/stat.h>
#include <systemd/sd-daemon.h>
#include <unistd.h>

namespace {

using namespace morvane::daemon;

// The descriptors the daemon needs beside its programs': standard streams, the port, its
// loop's own and the sockets.
constexpr rlim_t kOwnDescriptors = 16;

// Past its open-file limit new programs wait until others leave; an operator who raised
// --max-clients should know when the limit is what turns them away.
void WarnWhenFewDescriptors(const DaemonOptions& options, std::size_t sockets) {
    rlimit open_files{};
    const rlim_t needed = kOwnDescriptors + static_cast<rlim_t>(options.max_clients * sockets);
    if (::getrlimit(RLIMIT_NOFILE, &open_files) == 0 && open_files.rlim_cur < needed) {
        Log(Priority::kWarning, "the open-file limit %llu is below the %llu that %zu programs per socket need",
            static_cast<unsigned long long>(open_files.rlim_cur), static_cast<unsigned long long>(needed),
            options.max_clients);
    }
}

std::vector<std::string> PortsToTry(const DaemonOptions& options) {
    if (options.port) return {*options.port};
    if (const char* named = std::getenv("MORVANE_PORT")) return {named};
    return {std::begin(morvane::link::kBoardPorts), std::end(morvane::link::kBoardPorts)};
}

// The port's own group, so that exactly those who may open the port may use the daemon.
std::optional<gid_t> SocketGroup(const DaemonOptions& options, const std::vector<std::string>& ports) {
    if (options.group) return GroupNamed(*options.group);
    for (const std::string& port : ports) {
        if (const auto group = GroupOfFile(port)) return group;
    }
    return getegid();
}

// A socket handed over by systemd under `name`, or one made at `path`; the second item
// says whether this process made the file (and removes it at exit).
std::pair<int, bool> SocketFor(const char* name, const std::string& path, mode_t mode, std::optional<gid_t> group) {
    if (const auto activated = ActivatedSocket(name)) return {*activated, false};
    if (!group) return {-1, false};
    return {ListenAt(path, mode, *group), true};
}

}  // namespace

int main(int argc, char** argv) {
    DaemonOptions options;
    switch (ParseOptions(argc, argv, options)) {
    case Parsed::kRun:
        break;
    case Parsed::kExitSuccess:
        return 0;
    case Parsed::kExitUsage:
        return 2;
    }
    const std::vector<std::string> ports = PortsToTry(options);
    std::vector<Listener> listeners;
    std::vector<std::string> made;
    // The files this process made go at its end, a failed start's included.
    const auto finish = [&](int status) {
        sd_notify(0, "STOPPING=1");
        for (const std::string& path : made) ::unlink(path.c_str());
        for (const Listener& listener : listeners) ::close(listener.fd);
        return status;
    };
    const auto [control, control_made] = SocketFor("control", options.socket, 0660, SocketGroup(options, ports));
    if (control < 0) return finish(1);
    listeners.push_back({control, morvane::relay::Access::kFull, SocketPath(control)});
    if (control_made) made.push_back(options.socket);
    if (options.read_only_socket || ActivatedSocket("read-only")) {
        const bool grouped = options.read_only_group.has_value();
        const auto group = grouped ? GroupNamed(*options.read_only_group) : std::optional<gid_t>(getegid());
        const auto [read_only, read_only_made] =
            SocketFor("read-only", options.read_only_socket.value_or(""), grouped ? 0660 : 0666, group);
        if (read_only < 0) return finish(1);
        listeners.push_back({read_only, morvane::relay::Access::kReadOnly, SocketPath(read_only)});
        if (read_only_made) made.push_back(*options.read_only_socket);
    }
    int status = 0;
    try {
        Relay relay(ports, listeners, options.max_clients, getegid());
        relay.OpenLine();
        WarnWhenFewDescriptors(options, listeners.size());
        for (const Listener& listener : listeners) {
            Log(Priority::kNotice, "listening at %s%s, for %zu programs", listener.path.c_str(),
                listener.access == morvane::relay::Access::kReadOnly ? " (read-only)" : "", options.max_clients);
        }
        sd_notify(0, "READY=1");
        status = relay.Run() ? 0 : 1;
    } catch (const std::exception& error) {
        Log(Priority::kError, "%s", error.what());
        status = 1;
    }
    return finish(status);
}
