// Handlers that the receive thread calls for each routed frame (target and kind in
// the name). They run on the receive thread and take no transaction lock.
#pragma once

#include <cstdint>
#include <span>

namespace morvane::link {

void OnQueryReply(uint8_t command, std::span<const uint8_t> payload);    // MCU, query
void OnControlAck(uint8_t command, std::span<const uint8_t> payload);    // MCU, control
void OnDeviceEvent(uint8_t command, std::span<const uint8_t> payload);   // MCU, event
void OnPseReply(uint8_t command, std::span<const uint8_t> payload);      // PoE, query
void OnTunnelFrame(uint8_t command, std::span<const uint8_t> payload);   // battery tunnel

}  // namespace morvane::link
