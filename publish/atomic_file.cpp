/*
 * Replaces files by writing a temporary beside the target and renaming it over the old one, and
 * reads files whole. WriteFileAtomically names the temporary after the target and the process id;
 * RemoveUnfinishedWrites finds leftovers by the same prefix, so both must go on using
 * TemporaryPrefix.
 */
#include "atomic_file.h"

#include <cerrno>
#include <dirent.h>
#include <fcntl.h>
#include <fstream>
#include <sstream>
#include <unistd.h>

namespace morvane::publish {
namespace {

// "/run/a.json" gives "/run", "/a" gives "/", and a bare "a" gives ".".
std::string DirectoryOf(const std::string& path) {
    const auto slash = path.rfind('/');
    if (slash == std::string::npos) return ".";
    return slash == 0 ? "/" : path.substr(0, slash);
}

std::string TemporaryPrefix(const std::string& path) { return path + ".tmp."; }

bool WriteAll(int fd, const std::string& text) {
    for (std::size_t done = 0; done < text.size();) {
        const ssize_t n = ::write(fd, text.data() + done, text.size() - done);
        // A signal may interrupt the write before any byte is taken; it is tried again. A short
        // write goes on from `done`.
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        done += static_cast<std::size_t>(n);
    }
    return true;
}

}  // namespace

bool WriteFileAtomically(const std::string& path, const std::string& text, mode_t mode, bool sync) {
    const std::string temporary = TemporaryPrefix(path) + std::to_string(::getpid());
    const int fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, mode);
    if (fd < 0) return false;
    // The data is synced before the rename; otherwise a power cut could leave the new name on
    // incomplete contents.
    bool written = WriteAll(fd, text) && (!sync || ::fsync(fd) == 0);
    // Saved now, because close and unlink may overwrite errno before the caller sees it.
    int error = errno;
    if (::close(fd) != 0 && written) {
        written = false;
        error = errno;
    }
    if (written && ::rename(temporary.c_str(), path.c_str()) == 0) {
        if (sync) {
            // The rename itself lasts only once the directory is on the disk.
            const int directory = ::open(DirectoryOf(path).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
            if (directory >= 0) {
                (void)::fsync(directory);
                ::close(directory);
            }
        }
        return true;
    }
    if (written) error = errno;
    ::unlink(temporary.c_str());
    errno = error;
    return false;
}

void RemoveUnfinishedWrites(const std::string& path) {
    const std::string directory = DirectoryOf(path);
    // readdir gives bare names, so the directory is cut off; without a slash, npos + 1 is 0 and
    // the whole path is kept. The prefix matches any process id, a running writer's included.
    const std::string prefix = TemporaryPrefix(path.substr(path.rfind('/') + 1));
    DIR* dir = ::opendir(directory.c_str());
    if (dir == nullptr) return;
    while (const dirent* entry = ::readdir(dir)) {
        const std::string name = entry->d_name;
        if (name.starts_with(prefix)) ::unlinkat(::dirfd(dir), name.c_str(), 0);
    }
    ::closedir(dir);
}

std::optional<std::string> ReadWholeFile(const std::string& path) {
    std::ifstream file(path, std::ios::binary);
    if (!file) return std::nullopt;
    std::ostringstream text;
    text << file.rdbuf();
    // An empty file gives an empty string, not nothing.
    return text.str();
}

}  // namespace morvane::publish
