// The daemon's Unix stream sockets: made here with their file's mode and group, or
// handed over by systemd's socket activation (sd_listen_fds), by name.
#pragma once

#include <optional>
#include <string>
#include <sys/types.h>

namespace morvane::daemon {

// Binds and listens at `path` with the file's `mode` and group `group`. A stale socket
// file is replaced; one where a daemon still listens is not. -1 after logging why.
int ListenAt(const std::string& path, mode_t mode, gid_t group);

// The socket systemd passed under FileDescriptorName=`name`, if any.
std::optional<int> ActivatedSocket(const char* name);

// The path a listening socket is bound to, for the log.
std::string SocketPath(int fd);

// The group named `name` (nothing, after logging why), or the group of the file at `path`.
std::optional<gid_t> GroupNamed(const std::string& name);
std::optional<gid_t> GroupOfFile(const std::string& path);

}  // namespace morvane::daemon
