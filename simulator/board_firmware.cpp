/*
 * Turns one request frame into the frame the board sends back, or into nothing when it stays
 * silent. Respond separates tunnel requests from direct ones; both paths look up a BoardCommand,
 * run its answer on the model and wrap the result. Silence has two sources: no entry for the key,
 * or an entry that returns nullopt.
 */
#include "board_firmware.h"

#include "board_commands.h"
#include "inner_frame.h"

namespace morvane::sim {
namespace {

constexpr std::string_view kTunnelName = "tunnel";

OutgoingFrame OneByteTunnelAnswer(std::string_view name, uint8_t command) {
    return {std::string(name), true, false, wire::TARGET_EXBAT, wire::KIND_TUNNEL, command, {wire::kTunnelNoFrame}, {}};
}

std::optional<OutgoingFrame> RespondThroughTunnel(BoardModel& model, const ReceivedFrame& request) {
    const auto carried = wire::TunnelRequestInner(request.payload);
    wire::DecodedFrame inner;
    // The optional is tested before it is dereferenced. No command is known yet at this point, so
    // the answer carries the generic name.
    if (!carried || wire::ParseInnerFrame(*carried, inner) != wire::Decoded::kFrame) {
        return OneByteTunnelAnswer(kTunnelName, request.command);
    }
    const BoardCommand* command = FindBoardCommand(true, {inner.target, inner.kind, inner.command});
    if (command == nullptr) return std::nullopt;
    // Comes after the lookup, so an unknown inner request stays silent even without a module, and
    // before the answer, so no control changes an absent module.
    if (!model.exbat.present) return OneByteTunnelAnswer(command->name, request.command);
    auto answer = command->answer(model, inner.payload);
    if (!answer) return std::nullopt;
    return OutgoingFrame{command->name,
                         true,
                         command->IsControl(),
                         wire::TARGET_EXBAT,
                         wire::KIND_TUNNEL,
                         request.command,
                         {},
                         InnerFrame{inner.target, inner.kind, inner.command, std::move(*answer)}};
}

}  // namespace

std::optional<OutgoingFrame> Respond(BoardModel& model, const ReceivedFrame& request) {
    if (request.target == wire::TARGET_EXBAT && request.kind == wire::KIND_TUNNEL) {
        return RespondThroughTunnel(model, request);
    }
    const BoardCommand* command = FindBoardCommand(false, {request.target, request.kind, request.command});
    if (command == nullptr) return std::nullopt;
    auto answer = command->answer(model, request.payload);
    if (!answer) return std::nullopt;
    return OutgoingFrame{command->name,      true, command->IsControl(), request.target, request.kind, request.command,
                         std::move(*answer), {}};
}

}  // namespace morvane::sim
