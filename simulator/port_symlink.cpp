#include "port_symlink.h"

#include <filesystem>
#include <system_error>

namespace morvane::sim {

namespace fs = std::filesystem;

PortSymlink::PortSymlink(std::string path) : path_(std::move(path)) {
    const fs::file_status status = fs::symlink_status(path_);
    if (fs::exists(status) && !fs::is_symlink(status)) {
        throw std::system_error(std::make_error_code(std::errc::file_exists),
                                path_ + " exists and is not a symbolic link");
    }
}

PortSymlink::~PortSymlink() { Remove(); }

void PortSymlink::Remove() {
    std::error_code error;
    if (!target_.empty() && fs::read_symlink(path_, error) == target_) fs::remove(path_, error);
    target_.clear();
}

void PortSymlink::PointAt(const std::string& target) {
    // Made under a temporary name and renamed over the old link, so the path never goes missing.
    const std::string staging = path_ + ".new";
    fs::remove(staging);
    fs::create_symlink(target, staging);
    fs::rename(staging, path_);
    target_ = target;
}

}  // namespace morvane::sim
