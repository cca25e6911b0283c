// The board's state as report sections: each a table of library calls with the items
// and samples they yield. The status report is made of the sections of every part; a
// noun's show command ("morvane wwan") of a section that holds that noun's readings,
// with the same keys as in the status.
#pragma once

#include "report.h"

#include <cstdint>
#include <span>
#include <string_view>

namespace morvane::cli {

// The section of this key: a part of the status ("versions", "system", "watchdog",
// "radios", "io", "power", "gsensor", "battery", "poe"), the G-sensor's "axes", or what a
// noun shows ("wwan", "sim", "battery gpo", ...). Throws std::out_of_range for another key.
const Section& BoardSection(std::string_view key);

// The keys of the status report's sections, in order.
std::span<const std::string_view> StatusSectionKeys();

// `count` G-sensor registers from `first`, shown as entries `first_entry` onwards of the
// section's "registers" list.
Reading GsensorRegisterReading(int32_t first, int32_t count, std::size_t first_entry);

}  // namespace morvane::cli
