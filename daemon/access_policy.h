// What a read-only socket lets through: queries of the MCU and the PoE controller, and
// battery-module queries through the tunnel. Everything else could change the board.
#pragma once

#include "frame_codec.h"

namespace morvane::daemon {

bool OnlyReads(const wire::DecodedFrame& request);

}  // namespace morvane::daemon
