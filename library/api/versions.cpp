// The library's own version and the computer's BIOS version. No connection, no
// transaction lock: each BIOS call reads the SMBIOS source afresh.
#include "Morvane.h"
#include "library_version.h"
#include "smbios_source.h"
#include "smbios_table.h"
#include "wide_text.h"

#include <algorithm>
#include <array>
#include <cstring>

extern "C" {

MORVANE_API void Get_DLL_Version(int32_t* major, int32_t* minor) {
    if (major == nullptr || minor == nullptr) return;
    *major = morvane::kLibraryMajor;
    *minor = morvane::kLibraryMinor;
}

MORVANE_API uint8_t Get_BIOS_Version(char* buffer, int32_t size) {
    return morvane::api::ReadBiosVersion(morvane::api::CurrentSmbiosSources(), buffer, size);
}

// The caller's buffer must hold as many code units as the narrow string has bytes,
// plus the terminator; the wide text is never longer than that.
MORVANE_API uint8_t Get_BIOS_Version_W(char16_t* buffer, uint32_t size) {
    using namespace morvane::api;
    std::array<char, kMaxSmbiosStringLength + 1> narrow{};
    if (buffer == nullptr ||
        !ReadBiosVersion(CurrentSmbiosSources(), narrow.data(), static_cast<int32_t>(narrow.size())))
        return 0;
    const std::size_t length = std::strlen(narrow.data());
    if (length >= size) return 0;
    const std::u16string wide = WidenSmbiosText({narrow.data(), length});
    std::copy(wide.begin(), wide.end(), buffer);
    buffer[wide.size()] = u'\0';
    return 1;
}

}  // extern "C"
