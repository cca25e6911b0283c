#include "board_firmware.h"

#include "board_commands.h"
#include "frame_codec.h"
#include "tunnel_format.h"

namespace morvane::sim {
namespace {

constexpr std::size_t kLengthField = 2;
constexpr std::size_t kShortestInner = 6;  // F1, target, kind, command, CRC, F2
constexpr std::string_view kTunnelName = "tunnel";

OutgoingFrame OneByteTunnelAnswer(std::string_view name, uint8_t command) {
    return {std::string(name), true, false, link::TARGET_EXBAT, link::KIND_TUNNEL, command, {kTunnelNoFrame}, {}};
}

std::optional<OutgoingFrame> RespondThroughTunnel(BoardModel& model, const ReceivedFrame& request) {
    const auto inner = ParseTunnelRequest(request.payload);
    if (!inner) return OneByteTunnelAnswer(kTunnelName, request.command);
    const BoardCommand* command = FindBoardCommand(true, {inner->target, inner->kind, inner->command});
    if (command == nullptr) return std::nullopt;
    if (!model.exbat.present) return OneByteTunnelAnswer(command->name, request.command);
    auto answer = command->answer(model, inner->payload);
    if (!answer) return std::nullopt;
    return OutgoingFrame{command->name,         true,          command->IsControl(), link::TARGET_EXBAT,
                         link::KIND_TUNNEL,     request.command, {},
                         InnerFrame{inner->target, inner->kind, inner->command, std::move(*answer)}};
}

}  // namespace

std::optional<InnerRequest> ParseTunnelRequest(std::span<const uint8_t> outer_payload) {
    if (outer_payload.size() < kLengthField + kShortestInner) return std::nullopt;
    const std::size_t field = outer_payload[0] | (outer_payload[1] << 8);
    const auto inner = outer_payload.subspan(kLengthField);
    const std::size_t n = inner.size();
    if (inner[0] != link::FRAME_START || inner[n - 1] != link::FRAME_END || field != link::InnerLengthField(inner)) {
        return std::nullopt;
    }
    if (link::Crc8(inner.subspan(1, n - 3)) != inner[n - 2]) return std::nullopt;
    return InnerRequest{inner[1], inner[2], inner[3], {inner.begin() + 4, inner.end() - 2}};
}

std::optional<OutgoingFrame> Respond(BoardModel& model, const ReceivedFrame& request) {
    if (request.target == link::TARGET_EXBAT && request.kind == link::KIND_TUNNEL) {
        return RespondThroughTunnel(model, request);
    }
    const BoardCommand* command = FindBoardCommand(false, {request.target, request.kind, request.command});
    if (command == nullptr) return std::nullopt;
    auto answer = command->answer(model, request.payload);
    if (!answer) return std::nullopt;
    return OutgoingFrame{command->name,  true, command->IsControl(), request.target, request.kind, request.command,
                         std::move(*answer), {}};
}

}  // namespace morvane::sim
