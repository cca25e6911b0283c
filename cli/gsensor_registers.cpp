/*
 * Translates between G-sensor register numbers and names through one ordered table, in which a
 * name's position plus 29 is its number. Register 0 lies outside that table, so both directions
 * treat it apart.
 */
#include "gsensor_registers.h"

#include "argument_parsing.h"

#include <array>
#include <cctype>

namespace morvane::cli {
namespace {

// Registers 29 to 57 in order.
constexpr std::array<std::string_view, 29> kSettingRegisters{
    "THRESH_TAP",  "OFSX",       "OFSY",        "OFSZ",    "DUR",     "Latent",  "Window",     "THRESH_ACT",
    "THRESH_INACT", "TIME_INACT", "ACT_INACT_CTL", "THRESH_FF", "TIME_FF", "TAP_AXES", "ACT_TAP_STATUS",
    "BW_RATE",     "POWER_CTL",  "INT_ENABLE",  "INT_MAP", "INT_SOURCE", "DATA_FORMAT", "DATAX0", "DATAX1",
    "DATAY0",      "DATAY1",     "DATAZ0",      "DATAZ1",  "FIFO_CTL", "FIFO_STATUS"};

// The casts matter because toupper is undefined for negative char values other than EOF.
bool SameName(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        if (std::toupper(static_cast<unsigned char>(a[i])) != std::toupper(static_cast<unsigned char>(b[i]))) return false;
    }
    return true;
}

}  // namespace

std::string_view GsensorRegisterName(int32_t number) {
    if (number == 0) return "DEVID";
    if (number >= kFirstSettingRegister && number <= kLastGsensorRegister) {
        // For 45 the index is 45 - 29 = 16, which is POWER_CTL.
        return kSettingRegisters[static_cast<std::size_t>(number - kFirstSettingRegister)];
    }
    return "Reserved";
}

std::optional<int32_t> GsensorRegisterNumber(std::string_view text) {
    // Text that parses as a number is never tried as a name. 58 gives nullopt, being past the last
    // register.
    if (const auto number = ParseInteger(text)) {
        if (*number <= kLastGsensorRegister) return static_cast<int32_t>(*number);
        return std::nullopt;
    }
    if (SameName(text, "DEVID")) return 0;
    for (std::size_t i = 0; i < kSettingRegisters.size(); ++i) {
        // OFSX is at index 1, so it gives 30.
        if (SameName(text, kSettingRegisters[i])) return kFirstSettingRegister + static_cast<int32_t>(i);
    }
    return std::nullopt;
}

}  // namespace morvane::cli
