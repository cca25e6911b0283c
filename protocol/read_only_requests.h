// What a read-only socket lets through to the board: exactly the queries of the command
// catalog, in shape (target, kind, command and payload length; through the battery
// tunnel, the inner query's) and in value (each payload byte within the catalog's
// range: PoE ports 1-8, the G-sensor's registers and counts, a SIM module 0-1). Anything
// else, a query-kind frame carrying another command, another length or a value no
// export sends included, is refused without reaching the line.
#pragma once

#include "frame_codec.h"

namespace morvane::wire {

// Whether a request frame may go on the line from a read-only socket.
bool ReadOnlyAllows(const DecodedFrame& request);

}  // namespace morvane::wire
