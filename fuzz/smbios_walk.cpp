// The walk of a raw SMBIOS table, as a file or the firmware may hold it, to the BIOS
// version, then widened as the wide export does: every read stays inside the table,
// the caller's buffer gets the version and its terminator only when both fit (and is
// untouched otherwise), the version is one string of the table of at most 999
// characters, and the buffer's size changes nothing but whether it fits.
#include "property.h"
#include "smbios_table.h"
#include "smbios_text.h"

#include <fuzzer/FuzzedDataProvider.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace {

using namespace morvane;
using Bytes = std::vector<uint8_t>;

constexpr char kUntouched = '\xA5';

// The buffer's bytes from `from` on still hold what they held before the call.
bool UntouchedFrom(const std::vector<char>& buffer, std::size_t from) {
    return std::all_of(buffer.begin() + static_cast<std::ptrdiff_t>(std::min(from, buffer.size())), buffer.end(),
                       [](char c) { return c == kUntouched; });
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
    FuzzedDataProvider input(data, size);
    const auto capacity = input.ConsumeIntegralInRange<int32_t>(-1, 1001);
    const bool null_buffer = input.ConsumeBool();
    const Bytes table = input.ConsumeRemainingBytes<uint8_t>();

    // With room for the longest string the lookup gives, the walk alone decides.
    std::vector<char> roomy(api::kMaxSmbiosStringLength + 1, kUntouched);
    const uint8_t found = api::FindBiosVersion(table, roomy.data(), static_cast<int32_t>(roomy.size()));
    std::string version;
    if (found == 1) {
        version.assign(roomy.data(), strnlen(roomy.data(), roomy.size()));
        PROPERTY(version.size() <= api::kMaxSmbiosStringLength);
        PROPERTY(UntouchedFrom(roomy, version.size() + 1));
        const std::string_view bytes(reinterpret_cast<const char*>(table.data()), table.size());
        PROPERTY(bytes.find(version) != std::string_view::npos);
        fuzz::CheckWidened(version);
    } else {
        PROPERTY(found == 0 && UntouchedFrom(roomy, 0));
    }

    // The caller's buffer, exactly as large as it says, so that a write past it is caught.
    std::vector<char> buffer(static_cast<std::size_t>(std::max(capacity, 0)), kUntouched);
    const uint8_t copied = api::FindBiosVersion(table, null_buffer ? nullptr : buffer.data(), capacity);
    const bool fits = found == 1 && !null_buffer && capacity > 0 && version.size() < static_cast<std::size_t>(capacity);
    PROPERTY(copied == (fits ? 1 : 0));
    if (copied == 1) {
        PROPERTY(std::memcmp(buffer.data(), version.c_str(), version.size() + 1) == 0);
        PROPERTY(UntouchedFrom(buffer, version.size() + 1));
    } else {
        PROPERTY(UntouchedFrom(buffer, 0));
    }
    return 0;
}
