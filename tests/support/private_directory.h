// A directory of this test process's own for the files it writes, made with mkdtemp under
// TEST_TMPDIR (or /tmp/), so that two trees tested at once on one machine never share a
// file name. It is removed when the process that made it exits (a forked child leaves it).
#pragma once

#include <cstdlib>
#include <filesystem>
#include <gtest/gtest.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace morvane::test {

// The directory's path, ending in '/'; made on first use.
inline const std::string& PrivateTempDir() {
    static const std::string directory = [] {
        std::string pattern = testing::TempDir() + "morvane-test-XXXXXX";
        if (::mkdtemp(pattern.data()) == nullptr) std::abort();
        // Searchable by all, as /tmp/ is: some tests run commands as another user on its files.
        ::chmod(pattern.c_str(), 0755);
        static std::string made = pattern;
        static const pid_t maker = ::getpid();
        std::atexit([] {
            if (::getpid() == maker) {
                std::error_code ignored;
                std::filesystem::remove_all(made, ignored);
            }
        });
        return pattern + '/';
    }();
    return directory;
}

}  // namespace morvane::test
