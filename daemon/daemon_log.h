// The daemon's log: one line on standard error per event, as systemd's journal takes it.
#pragma once

#include <cstdio>
#include <utility>

namespace morvane::daemon {

template <class... Args>
void Log(const char* format, Args&&... args) {
    std::fputs("morvaned: ", stderr);
    if constexpr (sizeof...(Args) == 0) {
        std::fputs(format, stderr);
    } else {
        std::fprintf(stderr, format, std::forward<Args>(args)...);
    }
    std::fputc('\n', stderr);
    std::fflush(stderr);
}

}  // namespace morvane::daemon
