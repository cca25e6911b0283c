/*
 * Translates between what the G-Sensor page shows and the register numbers the board takes. One
 * index serves both the choice list and the board's register table, so a choice is turned into an
 * address by a plain lookup, and compile-time checks keep the two in step. The displayed rows have
 * an extra entry for the reserved block, so their indexes differ from the choices'.
 */
#include "pages/gsensor_registers.h"

#include "text_rules.h"

namespace morvane::utility {
namespace {

// The list spells the data registers DATA_X0 to DATA_Z1.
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

// Each choice begins with its register's number, in the board's order.
consteval bool ChoicesNameTheRegisters() {
    for (std::size_t i = 0; i < kChoices.size(); ++i) {
        const char* choice = kChoices[i];
        // Needs exactly two leading digits, hence "00" for the device id: '4' and '5' give 4 * 10
        // + 5 = 45.
        const int number = (choice[0] - '0') * 10 + (choice[1] - '0');
        if (number != vocabulary::kGsensorRegisters[i].number) return false;
    }
    return kChoices.size() == vocabulary::kGsensorRegisters.size();
}
static_assert(ChoicesNameTheRegisters());
static_assert(vocabulary::kGsensorRegisters[kPowerCtlChoice].name == "POWER_CTL");

RegisterRow RowOf(const vocabulary::GsensorRegister& reg) {
    return {QString::number(reg.number), ViewText(reg.name),
            reg.access == vocabulary::RegisterAccess::kReadOnly ? QStringLiteral("R") : QStringLiteral("R/W"),
            ViewText(reg.description)};
}

}  // namespace

const std::vector<RegisterRow>& RegisterRows() {
    // Built at the first call and kept until the program ends, so references to rows stay valid.
    static const std::vector<RegisterRow> rows = [] {
        std::vector<RegisterRow> made{RowOf(vocabulary::kGsensorRegisters.front())};
        made.push_back(
            {QStringLiteral("%1~%2").arg(vocabulary::kFirstReservedRegister).arg(vocabulary::kLastReservedRegister),
             QStringLiteral("Reserved"), QString(), QStringLiteral("Reserved; do not access")});
        // Entry 0 already stands before the reserved row, so entry i lands in row i + 1: POWER_CTL
        // is choice 17 but row 18.
        for (std::size_t i = 1; i < vocabulary::kGsensorRegisters.size(); ++i)
            made.push_back(RowOf(vocabulary::kGsensorRegisters[i]));
        return made;
    }();
    return rows;
}

QStringList RegisterChoices() {
    QStringList items;
    for (const char* choice : kChoices) items << QString::fromLatin1(choice);
    return items;
}

std::optional<uint8_t> RegisterAddress(int choice) {
    // This must come before the lookup, because the cast would turn -1 into a huge index.
    if (choice < 0 || choice >= static_cast<int>(kChoices.size())) return std::nullopt;
    return static_cast<uint8_t>(vocabulary::kGsensorRegisters[static_cast<std::size_t>(choice)].number);
}

// The zero fill keeps small values at two digits: 10 reads "0A ".
QString RegisterValueText(uint8_t value) { return QStringLiteral("%1 ").arg(value, 2, 16, QLatin1Char('0')).toUpper(); }

int ParseHexValue(const QString& text) {
    static constexpr char16_t kDigits[] = u"0123456789ABCDEF";
    // Seven digits need at most 28 bits, so the sum cannot overflow an int.
    const QString read = text.left(kValueFieldChars);
    int sum = 0;
    for (const QChar character : read) {
        // Each place multiplies what came before by 16, so a character's weight is 16 to
        // the power of the places after it.
        const char16_t upper = character.toUpper().unicode();
        // Stays 0 when no digit matches. "0x1F" runs through the sums 0, 0, 1 and 31.
        int digit = 0;
        for (int value = 0; value < 16; ++value)
            if (kDigits[value] == upper) digit = value;
        sum = sum * 16 + digit;
    }
    return sum;
}

}  // namespace morvane::utility
