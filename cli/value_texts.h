// How the board's numbers are shown: each helper makes the ShowFunction of one item
// from the index of its value in the reading's outputs. JSON carries the number as the
// library gives it (in the unit its key names); the text gives its meaning, with units.
#pragma once

#include "report.h"

#include <span>
#include <string_view>

namespace morvane::cli {

// "%d" and the unit: "60 s", "87 %".
ShowFunction Integer(std::size_t index, std::string_view unit = {});
// The value divided by `divisor` with `decimals` decimals and the unit: mV as "12.4 V".
ShowFunction Scaled(std::size_t index, double divisor, int decimals, std::string_view unit);
// The text of the value in `names`, "undefined (n)" beyond them.
ShowFunction Named(std::size_t index, std::span<const std::string_view> names);
ShowFunction OnOff(std::size_t index);
ShowFunction LowHigh(std::size_t index);
// "0x" and `digits` upper-case hexadecimal digits.
ShowFunction Hexadecimal(std::size_t index, int digits);
// A revision index as its letter: 0 is A, 1 is B.
ShowFunction RevisionLetter(std::size_t index);
// A firmware release number after its product prefix: "KM730R" and 5 give KM730R05.
ShowFunction Release(std::size_t index, std::string_view prefix);
// Hour, minute and second at index, index + 1 and index + 2, as "06:30:00" in both.
ShowFunction TimeOfDayAt(std::size_t index);
// The text of the readout, or "unknown" (null in JSON) when there is none.
ShowFunction TextOrUnknown();

}  // namespace morvane::cli
