// The raw SMBIOS table: the walk to the BIOS Information structure and the lookup of
// a structure's strings. Platform-free; every read stays inside the bytes given,
// whatever they hold (the table reads as zero beyond its end).
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace morvane::api {

// The largest table the walk takes, and the limits of the string lookup.
inline constexpr std::size_t kSmbiosTableSize = 64000;
inline constexpr unsigned kMaxSmbiosStrings = 25;
inline constexpr std::size_t kMaxSmbiosStringLength = 999;

// Copies `text` and a terminating zero into `buffer` of `size` bytes. 0, with the
// buffer untouched, when the buffer is null, `size` is not positive or too small.
uint8_t CopyTerminated(std::string_view text, char* buffer, int32_t size);

// String `number` (counted from 1) of the string set that follows the structure's
// formatted area. Empty for number 0 or beyond the set; nothing when the string lies
// beyond the lookup's limits (past the 25th, or longer than 999 characters).
std::optional<std::string> GetSmbiosString(uint8_t number, std::span<const uint8_t> structure);

// Walks `table` to its first BIOS Information structure (type 0) and copies its BIOS
// Version string into `buffer` under CopyTerminated's rules. 1 on success; 0 when the
// walk meets a structure of size 0 first, runs off the table, finds a type-0 structure
// too short to hold the version's string number (an all-zero table is one), or the
// string exceeds the lookup's limits or the buffer.
uint8_t FindBiosVersion(std::span<const uint8_t> table, char* buffer, int32_t size);

}  // namespace morvane::api
