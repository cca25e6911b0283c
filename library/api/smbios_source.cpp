#include "smbios_source.h"

#include "smbios_table.h"

#include <cerrno>
#include <cstdlib>
#include <fcntl.h>
#include <optional>
#include <string_view>
#include <unistd.h>
#include <vector>

namespace morvane::api {
namespace {

constexpr const char* kTableOverride = "MORVANE_SMBIOS_TABLE";
constexpr const char* kRawTable = "/sys/firmware/dmi/tables/DMI";
constexpr const char* kBiosVersionAttribute = "/sys/class/dmi/id/bios_version";

// Reads at most `limit` bytes of a file; nothing when it cannot be opened or read.
std::optional<std::vector<uint8_t>> ReadFile(const char* path, std::size_t limit) {
    const int fd = ::open(path, O_RDONLY | O_CLOEXEC);
    if (fd < 0) return std::nullopt;
    std::vector<uint8_t> bytes(limit);
    std::size_t count = 0;
    while (count < limit) {
        const ssize_t got = ::read(fd, bytes.data() + count, limit - count);
        if (got == 0) break;
        if (got < 0) {
            if (errno == EINTR) continue;
            ::close(fd);
            return std::nullopt;
        }
        count += static_cast<std::size_t>(got);
    }
    ::close(fd);
    bytes.resize(count);
    return bytes;
}

// A table of the walk's full size or more is refused, as the walk covers no more.
uint8_t FromTable(const std::vector<uint8_t>& table, char* buffer, int32_t size) {
    return table.size() < kSmbiosTableSize ? FindBiosVersion(table, buffer, size) : 0;
}

// The attribute holds the string and a newline; it is held to the lookup's limits.
uint8_t FromAttribute(const std::vector<uint8_t>& text, char* buffer, int32_t size) {
    std::string_view version(reinterpret_cast<const char*>(text.data()), text.size());
    if (version.ends_with('\n')) version.remove_suffix(1);
    if (version.size() > kMaxSmbiosStringLength || version.find('\0') != std::string_view::npos) return 0;
    return CopyTerminated(version, buffer, size);
}

}  // namespace

SmbiosSources CurrentSmbiosSources() {
    if (const char* named = ::secure_getenv(kTableOverride)) return {named, nullptr};
    return {kRawTable, kBiosVersionAttribute};
}

uint8_t ReadBiosVersion(const SmbiosSources& sources, char* buffer, int32_t size) {
    if (const auto table = ReadFile(sources.table, kSmbiosTableSize)) return FromTable(*table, buffer, size);
    if (sources.attribute == nullptr) return 0;
    const auto text = ReadFile(sources.attribute, kMaxSmbiosStringLength + 2);
    return text ? FromAttribute(*text, buffer, size) : 0;
}

}  // namespace morvane::api
