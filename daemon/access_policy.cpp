/*
 * Decides whether a request is purely a query, opening a tunnel request to judge the frame inside
 * it; an inner frame that cannot be extracted or parsed counts as not reading.
 */
#include "access_policy.h"

#include "inner_frame.h"
#include "wire_protocol.h"

namespace morvane::daemon {

bool OnlyReads(const wire::DecodedFrame& request) {
    if (request.kind == wire::KIND_QUERY) return request.target == wire::TARGET_MCU || request.target == wire::TARGET_POE;
    if (request.target != wire::TARGET_EXBAT || request.kind != wire::KIND_TUNNEL) return false;
    const auto inner = wire::TunnelRequestInner(request.payload);
    wire::DecodedFrame frame;
    return inner && wire::ParseInnerFrame(*inner, frame) == wire::Decoded::kFrame && frame.kind == wire::KIND_QUERY;
}

}  // namespace morvane::daemon
