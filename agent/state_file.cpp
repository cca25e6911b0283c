/*
 * Saves a JSON document through a temporary file and loads it back; the first failure skips the
 * remaining steps, so the previous file stays in place.
 */
#include "state_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>

namespace morvane::agent {

std::optional<std::string> WriteStateFile(const std::string& path, const nlohmann::ordered_json& document) {
    // Invalid UTF-8 in a string is replaced, where the default handler would throw.
    const std::string text = document.dump(2, ' ', false, nlohmann::ordered_json::error_handler_t::replace) + "\n";
    const std::filesystem::path target(path);
    // Same directory as the target, because rename cannot cross file systems: state.json gives
    // .state.json.XXXXXX.
    std::string temporary =
        (target.parent_path() / (std::string(".") + target.filename().string() + ".XXXXXX")).string();
    const int fd = ::mkostemp(temporary.data(), O_CLOEXEC);
    if (fd < 0) return std::strerror(errno);
    std::size_t done = 0;
    int error = 0;
    while (done < text.size()) {
        const ssize_t wrote = ::write(fd, text.data() + done, text.size() - done);
        if (wrote < 0 && errno == EINTR) continue;
        if (wrote <= 0) {
            // A write of zero bytes sets no errno, so EIO stands in.
            error = wrote < 0 ? errno : EIO;
            break;
        }
        done += static_cast<std::size_t>(wrote);
    }
    // Readable by everyone: readers need no privilege.
    if (error == 0 && ::fchmod(fd, 0644) != 0) error = errno;
    if (error == 0 && ::fsync(fd) != 0) error = errno;
    if (::close(fd) != 0 && error == 0) error = errno;
    if (error == 0 && ::rename(temporary.c_str(), path.c_str()) != 0) error = errno;
    if (error != 0) {
        ::unlink(temporary.c_str());
        // Uses the saved code, since unlink may have changed errno.
        return std::strerror(error);
    }
    return std::nullopt;
}

nlohmann::ordered_json ReadStateFile(const std::string& path) {
    std::ifstream in(path);
    if (!in) return nullptr;
    // With exceptions off, malformed text does not throw.
    return nlohmann::ordered_json::parse(in, nullptr, false);
}

}  // namespace morvane::agent
