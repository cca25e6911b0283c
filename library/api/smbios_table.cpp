#include "smbios_table.h"

#include <algorithm>
#include <cstring>
#include <vector>

namespace morvane::api {
namespace {

constexpr uint8_t kBiosInformation = 0;
constexpr std::size_t kLengthOffset = 1;
constexpr std::size_t kBiosVersionOffset = 5;

// Bytes that read as zero past their end, as the table and the copied structure do.
class ZeroExtended {
public:
    explicit ZeroExtended(std::span<const uint8_t> bytes) : bytes_(bytes) {}
    uint8_t operator[](std::size_t i) const { return i < bytes_.size() ? bytes_[i] : 0; }

private:
    std::span<const uint8_t> bytes_;
};

// Where the first pair of zero bytes at or after a position begins (kNoPair when none
// begins before the table's last byte). Past the bytes given every position begins one
// (the rest reads as zero), so one pass over the given bytes serves the whole walk,
// which thus stays linear in the table's size whatever it holds.
constexpr std::size_t kNoPair = kSmbiosTableSize;

class ZeroPairs {
public:
    explicit ZeroPairs(std::span<const uint8_t> data) : next_(data.size()) {
        static_assert(kSmbiosTableSize <= UINT16_MAX);
        const ZeroExtended bytes(data);
        for (std::size_t i = data.size(); i-- > 0;) {
            const bool pair = i + 1 < kSmbiosTableSize && bytes[i] == 0 && bytes[i + 1] == 0;
            next_[i] = static_cast<uint16_t>(pair ? i : At(i + 1));
        }
    }
    std::size_t At(std::size_t position) const {
        if (position < next_.size()) return next_[position];
        return position + 1 < kSmbiosTableSize ? position : kNoPair;
    }

private:
    std::vector<uint16_t> next_;
};

}  // namespace

uint8_t CopyTerminated(std::string_view text, char* buffer, int32_t size) {
    if (buffer == nullptr || size <= 0 || text.size() >= static_cast<std::size_t>(size)) return 0;
    std::memcpy(buffer, text.data(), text.size());
    buffer[text.size()] = '\0';
    return 1;
}

std::optional<std::string> GetSmbiosString(uint8_t number, std::span<const uint8_t> structure) {
    const ZeroExtended bytes(structure);
    std::size_t start = bytes[kLengthOffset];
    if (number == 0 || (bytes[start] == 0 && bytes[start + 1] == 0)) return std::string();
    for (unsigned index = 1;; ++index) {
        std::size_t end = start;
        while (bytes[end] != 0) ++end;  // stops at the structure's end at the latest
        if (index == number) {
            if (index > kMaxSmbiosStrings || end - start > kMaxSmbiosStringLength) return std::nullopt;
            return std::string(structure.begin() + static_cast<std::ptrdiff_t>(start),
                               structure.begin() + static_cast<std::ptrdiff_t>(end));
        }
        start = end + 1;
        if (bytes[start] == 0) return std::string();  // the extra zero ends the set
    }
}

uint8_t FindBiosVersion(std::span<const uint8_t> table, char* buffer, int32_t size) {
    const std::span<const uint8_t> data = table.first(std::min(table.size(), kSmbiosTableSize));
    const ZeroExtended bytes(data);
    const ZeroPairs pairs(data);
    std::size_t position = 0;
    while (position < kSmbiosTableSize) {
        const uint8_t type = bytes[position];
        const std::size_t length = bytes[position + kLengthOffset];
        const std::size_t strings_at = position + length;
        // The string set runs to its closing pair of zeros; without one it counts 0.
        const std::size_t pair = pairs.At(strings_at);
        const std::size_t strings = pair == kNoPair ? 0 : pair - strings_at + 2;
        const std::size_t structure_size = length + strings;
        if (type == kBiosInformation) {
            if (length <= kBiosVersionOffset || structure_size >= kSmbiosTableSize) return 0;
            // The structure alone: whatever follows it in the table reads as zero.
            const std::size_t end = std::min(position + structure_size, data.size());
            const std::span<const uint8_t> structure =
                position < end ? data.subspan(position, end - position) : std::span<const uint8_t>();
            const std::optional<std::string> version = GetSmbiosString(bytes[position + kBiosVersionOffset], structure);
            return version ? CopyTerminated(*version, buffer, size) : 0;
        }
        if (structure_size == 0) return 0;
        position += structure_size;
    }
    return 0;  // walked off the table
}

}  // namespace morvane::api
