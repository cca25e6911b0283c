// A symbolic link at a path the user chose that names the board's current port, so a
// fixed MORVANE_PORT keeps working when the simulator opens a new pseudo-terminal.
#pragma once

#include <string>

namespace morvane::sim {

class PortSymlink {
public:
    // Takes `path`: an existing symbolic link there is replaced, anything else there is
    // left alone and makes the constructor throw std::system_error.
    explicit PortSymlink(std::string path);
    ~PortSymlink();  // removes the link if it still names our port
    PortSymlink(const PortSymlink&) = delete;
    PortSymlink& operator=(const PortSymlink&) = delete;

    void PointAt(const std::string& target);
    // Removes the link if it still names our port, as a device node goes away with its cable.
    void Remove();
    const std::string& path() const { return path_; }

private:
    std::string path_;
    std::string target_;
};

}  // namespace morvane::sim
