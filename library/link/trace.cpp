/*
 * Builds each trace line as one string and writes it out when a process-wide flag is on. The flag
 * starts off, so nothing is printed before the first RefreshTraceSetting.
 */
#include "trace.h"

#include "wire_protocol.h"

#include <atomic>
#include <cstdlib>
#include <string>
#include <unistd.h>

namespace morvane::link {
namespace {
std::atomic<bool> g_trace{false};
}

// An empty value or 0 also turns the trace on; just a null result turns it off.
void RefreshTraceSetting() { g_trace.store(::secure_getenv("MORVANE_TRACE") != nullptr); }

// Relaxed is enough: the flag guards no other data.
bool TraceEnabled() { return g_trace.load(std::memory_order_relaxed); }

namespace {

void AppendHex(std::string& line, uint8_t b) {
    static constexpr char kHex[] = "0123456789ABCDEF";
    line += ' ';
    line += kHex[b >> 4];
    line += kHex[b & 0x0F];
}

// For example, direction rx with no bytes and the note "dropped: overflow" gives "morvane rx:
// (dropped: overflow)".
void TraceLine(const char* direction, std::span<const uint8_t> bytes, const char* note, bool framed) {
    std::string line = "morvane ";
    line += direction;
    line += ':';
    if (framed) AppendHex(line, wire::FRAME_START);
    for (uint8_t b : bytes) AppendHex(line, b);
    if (framed) AppendHex(line, wire::FRAME_END);
    if (*note != '\0') {
        line += " (";
        line += note;
        line += ')';
    }
    line += '\n';
    // One write per line so that lines of concurrent threads do not interleave.
    (void)!::write(STDERR_FILENO, line.data(), line.size());
}

}  // namespace

void TraceBytes(const char* direction, std::span<const uint8_t> bytes, const char* note) {
    if (TraceEnabled()) TraceLine(direction, bytes, note, false);
}

void TraceCollected(std::span<const uint8_t> collected, const char* note) {
    if (TraceEnabled()) TraceLine("rx", collected, note, true);
}

}  // namespace morvane::link
