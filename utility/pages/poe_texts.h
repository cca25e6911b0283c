// How the PoE page words what the controller reports for a port.
#pragma once

#include <QString>
#include <cstdint>

namespace morvane::utility {

// "Power on" when port `port` (1 to 8) has its bit (port - 1) set in `states`, else
// "Power off".
QString PowerStateText(uint8_t states, int port);

// The detection text (bits 0-2), ", " and the classification text (bits 4-6); bits 3
// and 7 mean nothing. Detection 7 and class 5 have no text, but the separator stays.
QString FormatLinkStatus(uint8_t status);

}  // namespace morvane::utility
