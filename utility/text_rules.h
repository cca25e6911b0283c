// Texts every page shows the same way.
#pragma once

#include <QString>
#include <cstddef>

namespace morvane::utility {

// 0 "Disable", 1 "Enable", any other value "Undefined".
QString EnableStateText(int value);

// The text of a table of values: entry `value`, or "Undefined" outside the table.
template <std::size_t N>
QString TableText(const char* const (&texts)[N], int value) {
    if (value < 0 || static_cast<std::size_t>(value) >= N || texts[value] == nullptr)
        return QStringLiteral("Undefined");
    return QString::fromUtf8(texts[value]);
}

}  // namespace morvane::utility
