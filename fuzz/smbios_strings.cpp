// The string lookup of one SMBIOS structure, against a plain reading of the string set
// (the structure zero-extended, split at its zeros up to the empty string that ends
// the set), and the narrow-to-wide conversion of the same bytes taken as text.
#include "property.h"
#include "smbios_table.h"
#include "smbios_text.h"

#include <fuzzer/FuzzedDataProvider.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace {

using namespace morvane;
using Bytes = std::vector<uint8_t>;

// The strings of the set that follows the formatted area (byte 1 gives its length).
std::vector<std::string> StringSet(const Bytes& structure) {
    const std::size_t start = structure.size() > 1 ? structure[1] : 0;
    Bytes bytes = structure;
    bytes.resize(std::max(bytes.size(), start) + 2, 0);
    std::vector<std::string> strings;
    if (bytes[start] == 0 && bytes[start + 1] == 0) return strings;
    for (std::size_t at = start;;) {
        const auto end = std::find(bytes.begin() + static_cast<std::ptrdiff_t>(at), bytes.end(), 0);
        strings.emplace_back(bytes.begin() + static_cast<std::ptrdiff_t>(at), end);
        at = static_cast<std::size_t>(end - bytes.begin()) + 1;
        if (bytes[at] == 0) return strings;
    }
}

std::optional<std::string> Expected(uint8_t number, const Bytes& structure) {
    const std::vector<std::string> strings = StringSet(structure);
    if (number == 0 || number > strings.size()) return std::string();
    const std::string& text = strings[number - 1];
    if (number > api::kMaxSmbiosStrings || text.size() > api::kMaxSmbiosStringLength) return std::nullopt;
    return text;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
    FuzzedDataProvider input(data, size);
    const auto number = input.ConsumeIntegral<uint8_t>();
    const Bytes structure = input.ConsumeRemainingBytes<uint8_t>();

    PROPERTY(api::GetSmbiosString(number, structure) == Expected(number, structure));
    fuzz::CheckWidened({reinterpret_cast<const char*>(structure.data()), structure.size()});
    return 0;
}
