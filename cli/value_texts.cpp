/*
 * Builds the functions that turn a reading's raw outputs into display text and a JSON value. The
 * factories capture an index and the formatting choices; the work happens later, when RunReport
 * passes in the readout of a call that succeeded. Units, prefixes and name tables are held as
 * views, so their data must outlive the returned function, and an index must lie within the
 * readout's 128 values because it is not checked.
 */
#include "value_texts.h"

#include "board_vocabulary.h"

#include <array>
#include <cstdio>
#include <string>

namespace morvane::cli {
namespace {

// Output is cut at 63 characters, and the arguments must match the conversions in format.
template <class... Args>
std::string Format(const char* format, Args... args) {
    std::array<char, 64> text{};
    std::snprintf(text.data(), text.size(), format, args...);
    return text.data();
}

}  // namespace

ShowFunction Integer(std::size_t index, std::string_view unit) {
    return [index, unit](const Readout& r) {
        const int32_t value = r.values[index];
        return Shown{std::to_string(value) + (unit.empty() ? "" : " " + std::string(unit)), value};
    };
}

ShowFunction Scaled(std::size_t index, double divisor, int decimals, std::string_view unit) {
    return [=](const Readout& r) {
        const int32_t value = r.values[index];
        // 12400 with divisor 1000, one decimal and "V" shows "12.4 V", while JSON keeps 12400.
        return Shown{Format("%.*f", decimals, value / divisor) + " " + std::string(unit), value};
    };
}

ShowFunction Named(std::size_t index, std::span<const std::string_view> names) {
    return [index, names](const Readout& r) {
        const int32_t value = r.values[index];
        // An empty name marks a gap in the table and is shown as undefined, just like a value
        // beyond its end.
        const bool named = value >= 0 && static_cast<std::size_t>(value) < names.size() &&
                           !names[static_cast<std::size_t>(value)].empty();
        return Shown{named ? std::string(names[static_cast<std::size_t>(value)]) : "undefined (" + std::to_string(value) + ")",
                     value};
    };
}

ShowFunction OnOff(std::size_t index) { return Named(index, vocabulary::kOnOff); }

ShowFunction LowHigh(std::size_t index) { return Named(index, vocabulary::kLowHigh); }

ShowFunction Hexadecimal(std::size_t index, int digits) {
    return [index, digits](const Readout& r) {
        const int32_t value = r.values[index];
        // digits is a minimum: 10 with four digits gives 0x000A, but a negative value fills all
        // eight, -1 being 0xFFFFFFFF.
        return Shown{Format("0x%0*X", digits, static_cast<unsigned>(value)), value};
    };
}

ShowFunction RevisionLetter(std::size_t index) {
    return [index](const Readout& r) {
        const int32_t value = r.values[index];
        // 25 is the last value with a letter, Z; 26 shows "undefined (26)".
        return Shown{value >= 0 && value < 26 ? std::string(1, static_cast<char>('A' + value)) : "undefined (" + std::to_string(value) + ")",
                     value};
    };
}

ShowFunction Release(std::size_t index, std::string_view prefix) {
    return [index, prefix](const Readout& r) {
        const int32_t value = r.values[index];
        // Pads to two digits but does not cut, so 123 stays 123.
        return Shown{std::string(prefix) + Format("%02d", value), value};
    };
}

ShowFunction TimeOfDayAt(std::size_t index) {
    return [index](const Readout& r) {
        // Uses three neighbouring values, so index may be at most 125.
        const std::string text = Format("%02d:%02d:%02d", r.values[index], r.values[index + 1], r.values[index + 2]);
        return Shown{text, text};
    };
}

ShowFunction TextOrUnknown() {
    return [](const Readout& r) {
        return r.text ? Shown{*r.text, *r.text} : Shown{"unknown", nullptr};
    };
}

}  // namespace morvane::cli
