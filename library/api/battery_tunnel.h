// The tunnel to the external battery module: one inner frame out, one inner reply back,
// carried in frames of target 0x80, kind 0x06.
#pragma once

#include <cstdint>
#include <span>

namespace morvane::api {

inline constexpr uint8_t EXBAT_TARGET_MODULE = 0x00;
inline constexpr uint8_t EXBAT_TARGET_SMART_BATTERY = 0x0A;
inline constexpr uint8_t kTunnelCommand = 0x01;
inline constexpr std::size_t kMinInnerReply = 7;

// Sends `inner` (an unescaped inner frame) and waits up to 2000 ms for the inner reply.
// On entry `reply_length` is the capacity of `reply`; on success it is the reply's
// length. RC_SUCCESS, or RC_NOT_CONNECTED, RC_NULL_POINTER, RC_WRITE_FAILED,
// RC_TIMEOUT, RC_FAILED (answer without a battery frame), RC_BAD_FRAME (malformed or
// longer than the buffer), RC_BAD_CRC.
int32_t TunnelTransact(const uint8_t* inner, std::size_t inner_length, uint8_t* reply, std::size_t& reply_length);

// The inner length field: every byte counts once, bytes 0xF0 to 0xF3 twice.
uint16_t InnerLengthField(std::span<const uint8_t> inner);

}  // namespace morvane::api
