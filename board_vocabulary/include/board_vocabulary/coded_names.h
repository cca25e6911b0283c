// The shape every coded value of the board shares: a table of names in which the name
// at index n means code n, and an empty name marks a code the board does not define.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string_view>

namespace morvane::vocabulary {

// The meaning of `code` in `names`; none for a code beyond them or without a name.
constexpr std::optional<std::string_view> NameOf(std::span<const std::string_view> names, int64_t code) {
    if (code < 0 || static_cast<uint64_t>(code) >= names.size()) return std::nullopt;
    const std::string_view name = names[static_cast<std::size_t>(code)];
    if (name.empty()) return std::nullopt;
    return name;
}

// The row of `code` in a table of values (seconds, voltages); none beyond it.
template <class Table>
constexpr std::optional<typename Table::value_type> ValueOf(const Table& values, int64_t code) {
    if (code < 0 || static_cast<uint64_t>(code) >= values.size()) return std::nullopt;
    return values[static_cast<std::size_t>(code)];
}

// True when each value is greater than the one before: a table of durations in which a
// duration names one code.
consteval bool Ascending(const auto& values) {
    for (std::size_t i = 1; i < values.size(); ++i) {
        if (values[i] <= values[i - 1]) return false;
    }
    return true;
}

// A bit of an event byte: its mask, the board's name for it and a name for machines.
struct EventBit {
    uint8_t mask;
    std::string_view name;  // "Over voltage"
    std::string_view id;    // "over_voltage"
};

// An inclusive range of accepted values.
struct Range {
    int32_t min;
    int32_t max;
    constexpr bool Holds(int64_t value) const { return value >= min && value <= max; }
};

}  // namespace morvane::vocabulary
