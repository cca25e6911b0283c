// Texts every page shows the same way.
#pragma once

#include "board_vocabulary/coded_names.h"

#include <QString>
#include <QStringList>
#include <span>
#include <string_view>

namespace morvane::utility {

// The text of a value that no table holds.
inline const QString kUndefinedText = QStringLiteral("Undefined");

// 0 "Disable", 1 "Enable", any other value "Undefined".
QString EnableStateText(int value);

// Ignition: 0 "OFF", 1 "ON", any other value "Undefined".
QString IgnitionText(int value);

// A number as it is: "%d".
QString DecimalText(int value);

// A voltage reported in millivolts, in volts with one decimal: "12.3 V".
QString VoltageText(int millivolts);

// A fact of the board's vocabulary as a text.
QString ViewText(std::string_view text);

// A duration as the pages word it: "20 sec" (with `second_unit` "sec"), "1 Min",
// "5 Mins", "1 Hour", "6 Hours".
QString DurationText(int seconds, const char* second_unit);

// A coded value's text: its name in `names`, or "Undefined" for a code without one.
QString NamedText(std::span<const std::string_view> names, int value);

// The items of a list whose items are the names, in code order.
QStringList NamedItems(std::span<const std::string_view> names);

// The text of row `value` of a table of values (seconds, voltages), as `show` words it;
// "Undefined" beyond the table.
template <class Table, class Show>
QString RowText(const Table& table, int value, Show show) {
    const auto row = vocabulary::ValueOf(table, value);
    return row ? show(*row) : kUndefinedText;
}

// The items of a list whose items are a table's rows, as `show` words them.
template <class Table, class Show>
QStringList RowItems(const Table& table, Show show) {
    QStringList items;
    for (const auto& row : table) items << show(row);
    return items;
}

}  // namespace morvane::utility
