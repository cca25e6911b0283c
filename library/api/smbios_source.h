// Where this system publishes its BIOS version: the raw SMBIOS table, or, when the
// table cannot be read, the kernel's copy of the version string.
#pragma once

#include <cstdint>

namespace morvane::api {

struct SmbiosSources {
    const char* table;      // a raw SMBIOS table
    const char* attribute;  // the version string and a newline; null for none
};

// MORVANE_SMBIOS_TABLE, when set, names a table file and nothing else is read.
// Otherwise /sys/firmware/dmi/tables/DMI (readable by root only), then
// /sys/class/dmi/id/bios_version (world-readable).
SmbiosSources CurrentSmbiosSources();

// Copies the BIOS version string with its terminating zero into `buffer` of `size`
// bytes: from the table when it can be read, otherwise from the attribute. 1 on
// success, 0 when neither can be read, the version cannot be found or it does not fit
// (buffer untouched). Every call reads afresh.
uint8_t ReadBiosVersion(const SmbiosSources& sources, char* buffer, int32_t size);

}  // namespace morvane::api
