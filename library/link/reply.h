// The payload of the frame that answered a request (which frame that is: answer_rule.h).
#pragma once

#include "wire_protocol.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>

namespace morvane::link {

struct Reply {
    std::size_t count = 0;
    std::array<uint8_t, wire::kMaxCollected> bytes{};
    std::span<const uint8_t> Bytes() const { return {bytes.data(), count}; }
};

}  // namespace morvane::link
