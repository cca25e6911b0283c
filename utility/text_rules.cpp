#include "text_rules.h"

namespace morvane::utility {

QString EnableStateText(int value) {
    static const char* const kTexts[] = {"Disable", "Enable"};
    return TableText(kTexts, value);
}

QString IgnitionText(int value) {
    static const char* const kTexts[] = {"OFF", "ON"};
    return TableText(kTexts, value);
}

QString DecimalText(int value) { return QString::number(value); }

QString VoltageText(int millivolts) { return QString::asprintf("%2.1f V", millivolts / 1000.0); }

}  // namespace morvane::utility
