// The tunnel to the external battery module: one inner frame out, one inner reply back,
// carried in frames of target 0x80, kind 0x06.
#pragma once

#include "tunnel_format.h"

#include <cstdint>
#include <span>

namespace morvane::api {

using link::EXBAT_TARGET_MODULE;
using link::EXBAT_TARGET_SMART_BATTERY;
using link::InnerLengthField;
using link::kTunnelCommand;

inline constexpr std::size_t kMinInnerReply = 7;

// Sends `inner` (an unescaped inner frame) and waits up to 2000 ms for the inner reply.
// On entry `reply_length` is the capacity of `reply`; on success it is the reply's
// length. RC_SUCCESS, or RC_NOT_CONNECTED, RC_NULL_POINTER, RC_WRITE_FAILED,
// RC_TIMEOUT, RC_FAILED (answer without a battery frame), RC_BAD_FRAME (malformed or
// longer than the buffer), RC_BAD_CRC.
int32_t TunnelTransact(const uint8_t* inner, std::size_t inner_length, uint8_t* reply, std::size_t& reply_length);

}  // namespace morvane::api
