/*
 * Decides from a decoded request alone whether a read-only socket may send it: a listed query on
 * the MCU line, or one wrapped in a battery tunnel request.
 */
#include "read_only_requests.h"

#include "command_catalog.h"
#include "inner_frame.h"

namespace morvane::wire {

bool ReadOnlyAllows(const DecodedFrame& request) {
    if (request.kind == KIND_QUERY)
        return IsListedQuery(Route::kMcuLine, request.target, request.command, request.payload);
    if (request.target != TARGET_EXBAT || request.kind != KIND_TUNNEL || request.command != kTunnelCommand)
        return false;
    const auto inner = TunnelRequestInner(request.payload);
    DecodedFrame frame;
    // `frame` is filled only on kFrame, so its fields are read last.
    return inner && ParseInnerFrame(*inner, frame) == Decoded::kFrame && frame.kind == KIND_QUERY &&
           IsListedQuery(Route::kBatteryTunnel, frame.target, frame.command, frame.payload);
}

}  // namespace morvane::wire
