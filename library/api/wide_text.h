// Narrow SMBIOS text to 16-bit code units. Recent SMBIOS tables carry UTF-8; older
// ones carry unspecified 8-bit text, in practice ASCII. A string that is valid UTF-8 is
// decoded as such (ASCII is unchanged either way); any other string is taken as
// Latin-1, each byte one code unit. Never longer than the narrow string.
#pragma once

#include <string>
#include <string_view>

namespace morvane::api {

std::u16string WidenSmbiosText(std::string_view text);

}  // namespace morvane::api
