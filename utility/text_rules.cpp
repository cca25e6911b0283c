/*
 * Turns codes and quantities into display wording; coded values go through one table lookup, and a
 * miss there becomes the undefined text.
 */
#include "text_rules.h"

#include <array>

namespace morvane::utility {

QString EnableStateText(int value) {
    static constexpr std::array<std::string_view, 2> kTexts{"Disable", "Enable"};
    return NamedText(kTexts, value);
}

QString IgnitionText(int value) {
    static constexpr std::array<std::string_view, 2> kTexts{"OFF", "ON"};
    return NamedText(kTexts, value);
}

QString DecimalText(int value) { return QString::number(value); }

// Dividing by 1000.0 keeps the fraction: 12345 becomes 12.345 and prints as "12.3 V".
QString VoltageText(int millivolts) { return QString::asprintf("%2.1f V", millivolts / 1000.0); }

// The length is passed because a view need not end in a null.
QString ViewText(std::string_view text) { return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size())); }

// Whole units, rounded down: 119 gives "1 Min", 3599 "59 Mins", 7199 "1 Hour". Anything below 60,
// negatives included, keeps the second unit.
QString DurationText(int seconds, const char* second_unit) {
    if (seconds < 60) return QString::asprintf("%d %s", seconds, second_unit);
    if (seconds < 3600) return QString::asprintf(seconds < 120 ? "%d Min" : "%d Mins", seconds / 60);
    return QString::asprintf(seconds < 7200 ? "%d Hour" : "%d Hours", seconds / 3600);
}

QString NamedText(std::span<const std::string_view> names, int value) {
    const auto name = vocabulary::NameOf(names, value);
    return name ? ViewText(*name) : kUndefinedText;
}

QStringList NamedItems(std::span<const std::string_view> names) {
    QStringList items;
    for (const std::string_view name : names) items << ViewText(name);
    return items;
}

}  // namespace morvane::utility
