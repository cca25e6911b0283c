/*
 * Matches a request against the table for its kind and target, and unwraps a battery tunnel
 * request so that the query inside is judged instead.
 */
#include "read_only_requests.h"

#include "inner_frame.h"

namespace morvane::wire {

bool ReadOnlyAllows(const DecodedFrame& request) {
    if (request.kind == KIND_QUERY) {
        // Any target other than TARGET_POE gets the MCU table, whose rows all name TARGET_MCU, so
        // a third target matches nothing.
        const auto& table = request.target == TARGET_POE ? std::span<const ReadOnlyRequest>(kReadOnlyPoeQueries)
                                                         : std::span<const ReadOnlyRequest>(kReadOnlyMcuQueries);
        return Passes(table, request.target, request.command, request.payload);
    }
    if (request.target != TARGET_EXBAT || request.kind != KIND_TUNNEL || request.command != kTunnelCommand)
        return false;
    const auto inner = TunnelRequestInner(request.payload);
    DecodedFrame frame;
    return inner && ParseInnerFrame(*inner, frame) == Decoded::kFrame && frame.kind == KIND_QUERY &&
           Passes(kReadOnlyBatteryQueries, frame.target, frame.command, frame.payload);
}

}  // namespace morvane::wire
