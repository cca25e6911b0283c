#include "pages/gsensor_registers.h"

namespace morvane::utility {
namespace {

constexpr std::array<const char*, 30> kChoices{
    "00 : DEVID",      "29 : THRESH_TAP",   "30 : OFSX",       "31 : OFSY",
    "32 : OFSZ",       "33 : DUR",          "34 : Latent",     "35 : Window",
    "36 : THRESH_ACT", "37 : THRESH_INACT", "38 : TIME_INACT", "39 : ACT_INACT_CTL",
    "40 : THRESH_FF",  "41 : TIME_FF",      "42 : TAP_AXES",   "43 : ACT_TAP_STATUS",
    "44 : BW_RATE",    "45 : POWER_CTL",    "46 : INT_ENABLE", "47 : INT_MAP",
    "48 : INT_SOURCE", "49 : DATA_FORMAT",  "50 : DATA_X0",    "51 : DATA_X1",
    "52 : DATA_Y0",    "53 : DATA_Y1",      "54 : DATA_Z0",    "55 : DATA_Z1",
    "56 : FIFO_CTL",   "57 : FIFO_STATUS",
};

constexpr int kChoiceOffset = 28;  // choice 1 is register 29

}  // namespace

const std::array<RegisterRow, 31> kRegisterRows{{
    {"0", "DEVID", "R", "Device ID"},
    {"1~28", "Reserved", "", "Reserved; do not access"},
    {"29", "THRESH_TAP", "R/W", "Tap threshold"},
    {"30", "OFSX", "R/W", "X-axis offset"},
    {"31", "OFSY", "R/W", "Y-axis offset"},
    {"32", "OFSZ", "R/W", "Z-axis offset"},
    {"33", "DUR", "R/W", "Tap duration"},
    {"34", "Latent", "R/W", "Tap latency"},
    {"35", "Window", "R/W", "Tap window"},
    {"36", "THRESH_ACT", "R/W", "Activity threshold"},
    {"37", "THRESH_INACT", "R/W", "Inactivity threshold"},
    {"38", "TIME_INACT", "R/W", "Inactivity time"},
    {"39", "ACT_INACT_CTL", "R/W", "Axis enable control for activity and inactivity detection"},
    {"40", "THRESH_FF", "R/W", "Free-fall threshold"},
    {"41", "TIME_FF", "R/W", "Free-fall time"},
    {"42", "TAP_AXES", "R/W", "Axis control for single tap/double tap"},
    {"43", "ACT_TAP_STATUS", "R", "Source of single tap/double tap"},
    {"44", "BW_RATE", "R/W", "Data rate and power mode control"},
    {"45", "POWER_CTL", "R/W", "Power-saving features control"},
    {"46", "INT_ENABLE", "R/W", "Interrupt enable control"},
    {"47", "INT_MAP", "R/W", "Interrupt mapping control"},
    {"48", "INT_SOURCE", "R", "Source of interrupts"},
    {"49", "DATA_FORMAT", "R/W", "Data format control"},
    {"50", "DATAX0", "R", "X-Axis Data 0"},
    {"51", "DATAX1", "R", "X-Axis Data 1"},
    {"52", "DATAY0", "R", "Y-Axis Data 0"},
    {"53", "DATAY1", "R", "Y-Axis Data 1"},
    {"54", "DATAZ0", "R", "Z-Axis Data 0"},
    {"55", "DATAZ1", "R", "Z-Axis Data 1"},
    {"56", "FIFO_CTL", "R/W", "FIFO control"},
    {"57", "FIFO_STATUS", "R", "FIFO status"},
}};

QStringList RegisterChoices() {
    QStringList items;
    for (const char* choice : kChoices) items << QString::fromLatin1(choice);
    return items;
}

std::optional<uint8_t> RegisterAddress(int choice) {
    if (choice < 0 || choice >= static_cast<int>(kChoices.size())) return std::nullopt;
    return static_cast<uint8_t>(choice == 0 ? 0 : choice + kChoiceOffset);
}

std::array<int16_t, 3> Axes(const uint8_t* data) {
    std::array<int16_t, 3> axes{};
    for (std::size_t axis = 0; axis < axes.size(); ++axis)
        axes[axis] = static_cast<int16_t>(data[2 * axis] | (data[2 * axis + 1] << 8));
    return axes;
}

QString RegisterValueText(uint8_t value) { return QStringLiteral("%1 ").arg(value, 2, 16, QLatin1Char('0')).toUpper(); }

int ParseHexValue(const QString& text) {
    static constexpr char16_t kDigits[] = u"0123456789ABCDEF";
    const QString read = text.left(kValueFieldChars);
    int sum = 0;
    for (const QChar character : read) {
        // Each place multiplies what came before by 16, so a character's weight is 16 to
        // the power of the places after it.
        const char16_t upper = character.toUpper().unicode();
        int digit = 0;
        for (int value = 0; value < 16; ++value)
            if (kDigits[value] == upper) digit = value;
        sum = sum * 16 + digit;
    }
    return sum;
}

}  // namespace morvane::utility
