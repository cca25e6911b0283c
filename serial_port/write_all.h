// Writing a whole message to a non-blocking descriptor (the serial port, morvaned's
// socket): as much as there is room for at once, then waiting in poll for more room, up
// to a time limit.
#pragma once

#include <chrono>
#include <cstdint>
#include <span>

namespace morvane::link {

// How long a message may take to leave: far more than a frame takes at 115200 baud,
// short of what a caller waits for an answer.
inline constexpr std::chrono::milliseconds kWriteLimit{1500};

// How a descriptor takes bytes: write(2) for a device, send(2) without SIGPIPE for a
// socket (a peer that went away is an error, not a signal).
enum class Writer { kDevice, kSocket };

// False on an error, a hang-up, or when `limit` passes first.
bool WriteAll(int fd, std::span<const uint8_t> bytes, Writer writer, std::chrono::milliseconds limit = kWriteLimit);

}  // namespace morvane::link
