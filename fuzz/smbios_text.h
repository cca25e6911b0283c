// The check that the narrow-to-wide conversion of SMBIOS text keeps to its rule, against
// a reading of UTF-8 of its own: text that is well-formed UTF-8 comes out as the UTF-16
// that encodes back to the very same bytes; any other text comes out as Latin-1, one
// code unit per byte.
#pragma once

#include "property.h"
#include "wide_text.h"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace morvane::fuzz {

// The well-formed byte sequences of the Unicode standard, one row per range of first
// bytes: the range of the second byte depends on the first, which rules out overlong
// forms, surrogates and values past U+10FFFF; later bytes are 0x80 to 0xBF.
struct Utf8Sequence {
    uint8_t first_low, first_high;
    std::size_t length;
    uint8_t second_low, second_high;
};
inline constexpr Utf8Sequence kWellFormedUtf8[] = {
    {0x00, 0x7F, 1, 0x00, 0x00}, {0xC2, 0xDF, 2, 0x80, 0xBF}, {0xE0, 0xE0, 3, 0xA0, 0xBF},
    {0xE1, 0xEC, 3, 0x80, 0xBF}, {0xED, 0xED, 3, 0x80, 0x9F}, {0xEE, 0xEF, 3, 0x80, 0xBF},
    {0xF0, 0xF0, 4, 0x90, 0xBF}, {0xF1, 0xF3, 4, 0x80, 0xBF}, {0xF4, 0xF4, 4, 0x80, 0x8F},
};

inline bool WellFormedUtf8(std::string_view text) {
    const auto at = [&](std::size_t i) { return static_cast<uint8_t>(text[i]); };
    for (std::size_t i = 0; i < text.size();) {
        const Utf8Sequence* sequence = nullptr;
        for (const Utf8Sequence& row : kWellFormedUtf8)
            if (at(i) >= row.first_low && at(i) <= row.first_high) sequence = &row;
        if (sequence == nullptr || sequence->length > text.size() - i) return false;
        for (std::size_t k = 1; k < sequence->length; ++k) {
            const uint8_t low = k == 1 ? sequence->second_low : 0x80;
            const uint8_t high = k == 1 ? sequence->second_high : 0xBF;
            if (at(i + k) < low || at(i + k) > high) return false;
        }
        i += sequence->length;
    }
    return true;
}

// UTF-16 to UTF-8; nothing for a surrogate without its partner.
inline std::optional<std::string> EncodeUtf8(std::u16string_view wide) {
    std::string out;
    for (std::size_t i = 0; i < wide.size(); ++i) {
        char32_t value = wide[i];
        if (value >= 0xDC00 && value <= 0xDFFF) return std::nullopt;
        if (value >= 0xD800 && value <= 0xDBFF) {
            if (i + 1 == wide.size() || wide[i + 1] < 0xDC00 || wide[i + 1] > 0xDFFF) return std::nullopt;
            value = 0x10000 + ((value - 0xD800) << 10) + (wide[++i] - 0xDC00);
        }
        if (value < 0x80) {
            out += static_cast<char>(value);
        } else if (value < 0x800) {
            out += static_cast<char>(0xC0 | (value >> 6));
            out += static_cast<char>(0x80 | (value & 0x3F));
        } else if (value < 0x10000) {
            out += static_cast<char>(0xE0 | (value >> 12));
            out += static_cast<char>(0x80 | ((value >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (value & 0x3F));
        } else {
            out += static_cast<char>(0xF0 | (value >> 18));
            out += static_cast<char>(0x80 | ((value >> 12) & 0x3F));
            out += static_cast<char>(0x80 | ((value >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (value & 0x3F));
        }
    }
    return out;
}

inline void CheckWidened(std::string_view narrow) {
    const std::u16string wide = api::WidenSmbiosText(narrow);
    PROPERTY(wide.size() <= narrow.size());
    if (WellFormedUtf8(narrow)) {
        PROPERTY(EncodeUtf8(wide) == narrow);
        return;
    }
    PROPERTY(wide.size() == narrow.size());
    for (std::size_t i = 0; i < narrow.size(); ++i) PROPERTY(wide[i] == static_cast<uint8_t>(narrow[i]));
}

}  // namespace morvane::fuzz
