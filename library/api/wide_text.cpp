#include "wide_text.h"

#include <optional>

namespace morvane::api {
namespace {

// What a sequence's first byte says: how many continuation bytes follow, its value
// bits, and the smallest value that needs this many bytes.
struct Lead {
    std::size_t extra;
    char32_t value;
    char32_t smallest;
};

std::optional<Lead> ReadLead(uint8_t byte) {
    if (byte < 0x80) return Lead{0, byte, 0};
    if ((byte & 0xE0) == 0xC0) return Lead{1, byte & 0x1Fu, 0x80};
    if ((byte & 0xF0) == 0xE0) return Lead{2, byte & 0x0Fu, 0x800};
    if ((byte & 0xF8) == 0xF0) return Lead{3, byte & 0x07u, 0x10000};
    return std::nullopt;
}

// Strict UTF-8 (no overlong forms, surrogates or values above U+10FFFF) to UTF-16;
// nothing when the bytes are not UTF-8.
std::optional<std::u16string> DecodeUtf8(std::string_view text) {
    std::u16string out;
    for (std::size_t i = 0; i < text.size();) {
        const std::optional<Lead> lead = ReadLead(static_cast<uint8_t>(text[i]));
        if (!lead) return std::nullopt;
        const std::size_t extra = lead->extra;
        char32_t value = lead->value;
        if (extra >= text.size() - i) return std::nullopt;
        for (std::size_t k = 1; k <= extra; ++k) {
            const auto next = static_cast<uint8_t>(text[i + k]);
            if ((next & 0xC0) != 0x80) return std::nullopt;
            value = (value << 6) | (next & 0x3Fu);
        }
        if (value < lead->smallest || value > 0x10FFFF || (value >= 0xD800 && value <= 0xDFFF)) return std::nullopt;
        if (value >= 0x10000) {
            value -= 0x10000;
            out.push_back(static_cast<char16_t>(0xD800 + (value >> 10)));
            out.push_back(static_cast<char16_t>(0xDC00 + (value & 0x3FF)));
        } else {
            out.push_back(static_cast<char16_t>(value));
        }
        i += extra + 1;
    }
    return out;
}

}  // namespace

std::u16string WidenSmbiosText(std::string_view text) {
    if (auto decoded = DecodeUtf8(text)) return *std::move(decoded);
    std::u16string latin1;
    for (char c : text) latin1.push_back(static_cast<uint8_t>(c));
    return latin1;
}

}  // namespace morvane::api
