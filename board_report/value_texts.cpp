#include "value_texts.h"

#include "board_vocabulary/coded_names.h"
#include "board_vocabulary/versions.h"

#include <array>
#include <cctype>
#include <cstdio>

namespace morvane::cli {
namespace {

template <class... Args>
std::string Format(const char* format, Args... args) {
    std::array<char, 64> text{};
    std::snprintf(text.data(), text.size(), format, args...);
    return text.data();
}

std::string Undefined(int32_t value) { return "undefined (" + std::to_string(value) + ")"; }

// The number a member holds, into the readout's value at `index`.
bool NumberInto(const nlohmann::ordered_json& member, Readout& r, std::size_t index) {
    if (!member.is_number_integer()) return false;
    r.values[index] = member.get<int32_t>();
    return true;
}

// The presentation's first member is the value (Integer, Scaled, Hexadecimal); or its
// second is the code (Coded, Named, Duration, Release).
ReadBack ValueAt(std::size_t index, std::size_t member) {
    return [index, member](std::span<const nlohmann::ordered_json> members, Readout& r) {
        return members.size() > member && NumberInto(members[member], r, index);
    };
}

}  // namespace

Presentation TwoState(std::size_t index, std::string_view zero, std::string_view one) {
    return {{""},
            [=](const Readout& r) {
                const int32_t value = r.values[index];
                if (value == 0) return Shown{std::string(zero), {false}};
                if (value == 1) return Shown{std::string(one), {true}};
                return Shown{Undefined(value), {nullptr}};
            },
            [index](std::span<const nlohmann::ordered_json> members, Readout& r) {
                if (members.empty() || !members[0].is_boolean()) return false;
                r.values[index] = members[0].get<bool>() ? 1 : 0;
                return true;
            }};
}

Presentation Integer(std::size_t index, std::string_view unit) {
    return {{""},
            [index, unit](const Readout& r) {
                const int32_t value = r.values[index];
                std::string text = std::to_string(value);
                if (!unit.empty()) text.append(" ").append(unit);
                return Shown{std::move(text), {value}};
            },
            ValueAt(index, 0)};
}

Presentation Scaled(std::size_t index, double divisor, int decimals, std::string_view unit) {
    return {{""},
            [=](const Readout& r) {
                const int32_t value = r.values[index];
                return Shown{Format("%.*f", decimals, value / divisor) + " " + std::string(unit), {value}};
            },
            ValueAt(index, 0)};
}

Presentation Coded(std::size_t index, Meaning meaning) {
    return {{"", "_code"},
            [index, meaning = std::move(meaning)](const Readout& r) {
                const int32_t code = r.values[index];
                const std::optional<std::string> text = meaning(code);
                if (!text) return Shown{Undefined(code), {nullptr, code}};
                return Shown{*text, {*text, code}};
            },
            ValueAt(index, 1)};
}

Presentation Named(std::size_t index, std::span<const std::string_view> names) {
    return Coded(index, [names](int32_t code) -> std::optional<std::string> {
        const auto name = vocabulary::NameOf(names, code);
        if (!name) return std::nullopt;
        return std::string(*name);
    });
}

Presentation Duration(std::size_t index, std::span<const int32_t> seconds) {
    return {{"_s", "_code"},
            [index, seconds](const Readout& r) {
                const int32_t code = r.values[index];
                const auto duration = vocabulary::ValueOf(seconds, code);
                if (!duration) return Shown{Undefined(code), {nullptr, code}};
                return Shown{DurationText(*duration), {*duration, code}};
            },
            ValueAt(index, 1)};
}

Presentation Switch(std::size_t index) { return TwoState(index, "off", "on"); }

Presentation Level(std::size_t index) { return TwoState(index, "low", "high"); }

Presentation Hexadecimal(std::size_t index, int digits) {
    return {{""},
            [index, digits](const Readout& r) {
                const int32_t value = r.values[index];
                return Shown{Format("0x%0*X", digits, static_cast<unsigned>(value)), {value}};
            },
            ValueAt(index, 0)};
}

Presentation RevisionLetter(std::size_t index) {
    return {{""},
            [index](const Readout& r) {
                const int32_t value = r.values[index];
                const auto letter = vocabulary::RevisionLetter(value);
                if (!letter) return Shown{Undefined(value), {nullptr}};
                return Shown{std::string(1, *letter), {std::string(1, *letter)}};
            },
            [index](std::span<const nlohmann::ordered_json> members, Readout& r) {
                if (members.empty() || !members[0].is_string() || members[0].get<std::string>().size() != 1)
                    return false;
                const char letter = members[0].get<std::string>()[0];
                for (int32_t revision = 0; vocabulary::RevisionLetter(revision); ++revision) {
                    if (vocabulary::RevisionLetter(revision) == letter) {
                        r.values[index] = revision;
                        return true;
                    }
                }
                return false;
            }};
}

Presentation Release(std::size_t index, std::string_view prefix) {
    return {{"", "_release"},
            [index, prefix](const Readout& r) {
                const int32_t value = r.values[index];
                const std::string text = std::string(prefix) + Format("%02d", value);
                return Shown{text, {text, value}};
            },
            ValueAt(index, 1)};
}

Presentation TimeOfDayAt(std::size_t index) {
    return {
        {""},
        [index](const Readout& r) {
            const std::string text =
                Format("%02d:%02d:%02d", r.values[index], r.values[index + 1], r.values[index + 2]);
            return Shown{text, {text}};
        },
        [index](std::span<const nlohmann::ordered_json> members, Readout& r) {
            unsigned hour = 0, minute = 0, second = 0;
            char end = 0;
            if (members.empty() || !members[0].is_string() ||
                std::sscanf(members[0].get<std::string>().c_str(), "%u:%u:%u%c", &hour, &minute, &second, &end) != 3)
                return false;
            r.values[index] = static_cast<int32_t>(hour);
            r.values[index + 1] = static_cast<int32_t>(minute);
            r.values[index + 2] = static_cast<int32_t>(second);
            return true;
        }};
}

Presentation TextOrUnknown() {
    return {{""},
            [](const Readout& r) {
                return r.text ? Shown{*r.text, {*r.text}} : Shown{"unknown", {nullptr}};
            },
            [](std::span<const nlohmann::ordered_json> members, Readout& r) {
                if (!members.empty() && members[0].is_string()) r.text = members[0].get<std::string>();
                return true;
            }};
}

std::string DurationText(int32_t seconds) {
    if (seconds < 60 || seconds % 60 != 0) return std::to_string(seconds) + " s";
    if (seconds < 3600 || seconds % 3600 != 0) return std::to_string(seconds / 60) + " min";
    return std::to_string(seconds / 3600) + " h";
}

std::string VoltsText(int32_t millivolts) { return Format("%.1f V", millivolts / 1000.0); }

std::string Lowered(std::string_view text) {
    std::string lowered(text);
    for (char& c : lowered) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return lowered;
}

}  // namespace morvane::cli
