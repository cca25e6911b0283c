// The board's state as report sections: each a table of library calls with the items
// they show. The reading commands are made of these sections.
#pragma once

#include "report.h"

#include <cstdint>
#include <string_view>

namespace morvane::cli {

// The section of this key: "versions", "system", "watchdog", "radios", "io", "power",
// "gsensor", "axes", "battery" or "poe". Throws std::out_of_range for another key.
const Section& BoardSection(std::string_view key);

// `count` G-sensor registers from `first`, shown as entries `first_entry` onwards of the
// section's "registers" list.
Reading GsensorRegisterReading(int32_t first, int32_t count, std::size_t first_entry);

}  // namespace morvane::cli
