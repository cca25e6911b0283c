#include "trace.h"

#include <atomic>
#include <cstdlib>
#include <string>
#include <unistd.h>

namespace morvane::link {
namespace {
std::atomic<bool> g_trace{false};
}

void RefreshTraceSetting() { g_trace.store(std::getenv("MORVANE_TRACE") != nullptr); }

bool TraceEnabled() { return g_trace.load(std::memory_order_relaxed); }

void TraceBytes(const char* direction, std::span<const uint8_t> bytes, const char* note) {
    if (!TraceEnabled()) return;
    static constexpr char kHex[] = "0123456789ABCDEF";
    std::string line = "morvane ";
    line += direction;
    line += ':';
    for (uint8_t b : bytes) {
        line += ' ';
        line += kHex[b >> 4];
        line += kHex[b & 0x0F];
    }
    if (*note != '\0') {
        line += " (";
        line += note;
        line += ')';
    }
    line += '\n';
    // One write per line so that lines of concurrent threads do not interleave.
    (void)!::write(STDERR_FILENO, line.data(), line.size());
}

}  // namespace morvane::link
