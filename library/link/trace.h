// Opt-in frame trace for field debugging: with MORVANE_TRACE set, every frame written,
// received or dropped is printed in hex to standard error. Silent otherwise.
#pragma once

#include <cstdint>
#include <span>

namespace morvane::link {

// Re-reads MORVANE_TRACE; called on each Connect.
void RefreshTraceSetting();
bool TraceEnabled();
// One line: "morvane <direction>: F1 00 02 ..." followed by `note` when it is not empty.
void TraceBytes(const char* direction, std::span<const uint8_t> bytes, const char* note = "");
// The same for the bytes collected between a start and an end byte, shown with both.
void TraceCollected(std::span<const uint8_t> collected, const char* note);

}  // namespace morvane::link
