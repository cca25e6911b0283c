#include "pages/poe_texts.h"

#include <array>

namespace morvane::utility {
namespace {

constexpr std::array<const char*, 8> kDetections{
    "Unknow", "Short", "Cpd too high", "RSIG too low", "Good", "RSIG too high", "Open Circuit", "",
};

constexpr std::array<const char*, 8> kClasses{
    "Unknow", "Class 1", "Class 2", "Class 3", "Class 4", "", "Class 0", "Over-Current",
};

}  // namespace

QString PowerStateText(uint8_t states, int port) {
    const bool on = port >= 1 && port <= 8 && (states >> (port - 1) & 1) != 0;
    return on ? QStringLiteral("Power on") : QStringLiteral("Power off");
}

QString FormatLinkStatus(uint8_t status) {
    return QString::fromLatin1(kDetections[status & 0x07]) + QStringLiteral(", ") +
           QString::fromLatin1(kClasses[(status >> 4) & 0x07]);
}

}  // namespace morvane::utility
