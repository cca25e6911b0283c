// The threads of this process, as /proc lists them.
#pragma once

#include <cstdlib>
#include <dirent.h>
#include <set>
#include <sys/types.h>

namespace morvane::test {

inline std::set<pid_t> ThreadIds() {
    std::set<pid_t> ids;
    if (DIR* dir = opendir("/proc/self/task")) {
        while (const dirent* entry = readdir(dir)) {
            if (entry->d_name[0] != '.') ids.insert(static_cast<pid_t>(std::atoi(entry->d_name)));
        }
        closedir(dir);
    }
    return ids;
}

}  // namespace morvane::test
