// How the board's numbers are shown: each helper makes the Presentation of one item from
// the index of its value in the reading's outputs. The text gives the value's meaning
// with its unit; JSON gives numbers in the unit the key names, switches as true and
// false, and a coded value as its meaning (null when the code has none) beside the code.
#pragma once

#include "report.h"

#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace morvane::cli {

// The meaning of a code as text; none when the board does not define the code.
using Meaning = std::function<std::optional<std::string>(int32_t code)>;

// "%d" and the unit: "60 s", "87 %".
Presentation Integer(std::size_t index, std::string_view unit = {});
// The value divided by `divisor` with `decimals` decimals and the unit: mV as "12.4 V".
Presentation Scaled(std::size_t index, double divisor, int decimals, std::string_view unit);
// A coded value: its meaning ("undefined (n)" in text), and in JSON the meaning under
// the key and the code under key + "_code".
Presentation Coded(std::size_t index, Meaning meaning);
// Coded, the meanings a table of names (vocabulary::NameOf).
Presentation Named(std::size_t index, std::span<const std::string_view> names);
// A delay code whose meaning is a duration: "1 min"; JSON key + "_s" and key + "_code".
Presentation Duration(std::size_t index, std::span<const int32_t> seconds);
// A value that is 0 or 1, shown as `zero` or `one` and in JSON as false or true; another
// value "undefined (n)" and null.
Presentation TwoState(std::size_t index, std::string_view zero, std::string_view one);
// A switch: "on" or "off".
Presentation Switch(std::size_t index);
// A digital line: "low" or "high", JSON false or true (high).
Presentation Level(std::size_t index);
// "0x" and `digits` upper-case hexadecimal digits; JSON the number.
Presentation Hexadecimal(std::size_t index, int digits);
// A revision number as its letter, 0 as A; JSON the letter.
Presentation RevisionLetter(std::size_t index);
// A firmware release number after its product prefix: "KM730R" and 5 give KM730R05;
// JSON that text, and the number under key + "_release".
Presentation Release(std::size_t index, std::string_view prefix);
// Hour, minute and second at index, index + 1 and index + 2, as "06:30:00" in both.
Presentation TimeOfDayAt(std::size_t index);
// The text of the readout, or "unknown" (null in JSON) when there is none.
Presentation TextOrUnknown();

// How a delay reads: "20 s", "1 min", "6 h".
std::string DurationText(int32_t seconds);
// Millivolts as volts with one decimal: "12.5 V".
std::string VoltsText(int32_t millivolts);
// The text in lower case: "Vin Lost" as "vin lost".
std::string Lowered(std::string_view text);

}  // namespace morvane::cli
