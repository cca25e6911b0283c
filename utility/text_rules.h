// Texts every page shows the same way.
#pragma once

#include <QString>
#include <QStringList>
#include <cstddef>

namespace morvane::utility {

// 0 "Disable", 1 "Enable", any other value "Undefined".
QString EnableStateText(int value);

// Ignition: 0 "OFF", 1 "ON", any other value "Undefined".
QString IgnitionText(int value);

// A number as it is: "%d".
QString DecimalText(int value);

// A voltage reported in millivolts, in volts with one decimal: "12.3 V".
QString VoltageText(int millivolts);

// The text of a table of values: entry `value`, or "Undefined" outside the table.
template <std::size_t N>
QString TableText(const char* const (&texts)[N], int value) {
    if (value < 0 || static_cast<std::size_t>(value) >= N || texts[value] == nullptr)
        return QStringLiteral("Undefined");
    return QString::fromUtf8(texts[value]);
}

// The items of a list whose item texts are a table's texts, in order.
template <std::size_t N>
QStringList TableItems(const char* const (&texts)[N]) {
    QStringList items;
    for (const char* text : texts) items << QString::fromUtf8(text);
    return items;
}

}  // namespace morvane::utility
