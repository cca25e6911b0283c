// The G-Sensor page's value field as an operator may fill it, typed or pasted: the
// result is what the standard library reads from the first seven characters as
// hexadecimal once every character that is no hexadecimal digit (in either case) is
// taken as 0; it never exceeds seven digits' worth; what follows the seventh character
// changes nothing.
#include "pages/gsensor_registers.h"
#include "property.h"

#include <QString>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

using morvane::utility::kValueFieldChars;
using morvane::utility::ParseHexValue;

int Expected(const QString& text) {
    std::string digits;
    for (const QChar character : text.left(kValueFieldChars)) {
        const char16_t upper = character.toUpper().unicode();
        const bool hex = (upper >= u'0' && upper <= u'9') || (upper >= u'A' && upper <= u'F');
        digits += hex ? static_cast<char>(upper) : '0';
    }
    return digits.empty() ? 0 : static_cast<int>(std::strtol(digits.c_str(), nullptr, 16));
}

void Check(const QString& text) {
    const int value = ParseHexValue(text);
    PROPERTY(value == Expected(text));
    PROPERTY(value >= 0 && value <= 0xFFFFFFF);
    PROPERTY(ParseHexValue(text + QStringLiteral("F")) == (text.size() >= kValueFieldChars ? value : value * 16 + 15));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
    // The same bytes as UTF-8 text, and as UTF-16 code units (any of them, unpaired
    // surrogates too).
    Check(QString::fromUtf8(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size)));
    std::u16string units(size / 2, u'\0');
    std::memcpy(units.data(), data, units.size() * sizeof(char16_t));
    Check(QString::fromUtf16(units.data(), static_cast<qsizetype>(units.size())));
    return 0;
}
