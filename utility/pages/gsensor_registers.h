// The accelerometer's registers as the G-Sensor page offers them: the list the operator
// picks from and the register each entry addresses, the table of all registers with
// their access types and descriptions, and the texts of register values.
#pragma once

#include "board_vocabulary/gsensor.h"

#include <QString>
#include <QStringList>
#include <array>
#include <cstdint>
#include <optional>
#include <vector>

namespace morvane::utility {

// The register choices, in list order: the device id, then registers 29 to 57.
QStringList RegisterChoices();
inline constexpr int kPowerCtlChoice = 17;  // "45 : POWER_CTL", chosen at creation

// The register a choice addresses; none for an index that names no choice (a typed text
// that matches no item).
std::optional<uint8_t> RegisterAddress(int choice);

// One row of the register table.
struct RegisterRow {
    QString number;
    QString name;
    QString type;
    QString description;
};

// Row 0 is the device id, row 1 the reserved block (never read), then one row for each
// register of the block after it.
const std::vector<RegisterRow>& RegisterRows();
inline constexpr std::size_t kReservedRow = 1;
inline constexpr std::size_t kFirstBlockRow = 2;
inline constexpr uint8_t kFirstBlockRegister = vocabulary::kLastReservedRegister + 1;
inline constexpr int kBlockLength = vocabulary::kLastGsensorRegister - vocabulary::kLastReservedRegister;

// The register table's columns and their widths in pixels.
struct TableColumn {
    const char* title;
    int width;
};
inline constexpr std::array<TableColumn, 5> kRegisterColumns{{
    {"Num", 40},
    {"Name", 110},
    {"Type", 40},
    {"Value", 40},
    {"Description", 300},
}};

// The six data registers from DATAX0: X, Y and Z (vocabulary::DecodeAxes).
inline constexpr uint8_t kDataX0 = vocabulary::kFirstAxisRegister;
inline constexpr int kReadingBytes = vocabulary::kAxisBytes;

// A register value: two upper-case hexadecimal digits and a blank, "E5 ".
QString RegisterValueText(uint8_t value);

// The value field read as hexadecimal: at most its first 7 characters, each weighted by
// its place; a character that is no hexadecimal digit (either case) counts as 0, so a
// leading "0x" adds nothing. The write sends the low byte.
int ParseHexValue(const QString& text);
inline constexpr int kValueFieldChars = 7;

}  // namespace morvane::utility
