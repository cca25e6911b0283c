// The receive side of the link: waits on the port, collects and decodes frames and
// hands each to the pending request or, when it answers nothing pending, to the sink
// for unsolicited frames. Runs on the one receive thread of a connection.
#pragma once

#include "frame_codec.h"
#include "frame_collector.h"
#include "pending_request.h"
#include "serial_port.h"

#include <array>
#include <functional>
#include <memory>
#include <optional>

namespace morvane::link {

using UnsolicitedSink = void (*)(const wire::DecodedFrame& frame);

class ReceiveLoop {
public:
    ReceiveLoop(std::shared_ptr<const SerialPort> port, int wake_fd, PendingRequest& pending, UnsolicitedSink sink,
                std::function<void()> on_line_lost)
        : port_(std::move(port)), wake_fd_(wake_fd), pending_(pending), sink_(sink),
          on_line_lost_(std::move(on_line_lost)) {}

    // Runs until the wake-up descriptor is signalled. `on_line_lost` runs once if the
    // device goes away (hang-up, EIO); the thread then sleeps until it is stopped.
    void Run();

private:
    // Blocks until bytes arrive or a wake-up comes; false on the wake-up.
    bool WaitForBytes();
    // Takes the next complete frame from what has been read; false when more bytes are
    // needed. `frame` is left empty when that frame was dropped (malformed, bad CRC,
    // overflow).
    bool ReadFrame(std::optional<wire::DecodedFrame>& frame);

    std::shared_ptr<const SerialPort> port_;
    int wake_fd_;
    PendingRequest& pending_;
    UnsolicitedSink sink_;
    std::function<void()> on_line_lost_;
    bool line_lost_ = false;
    wire::FrameCollector collector_;
    std::array<uint8_t, 4096> input_{};
    std::size_t input_begin_ = 0;
    std::size_t input_end_ = 0;
    std::array<uint8_t, wire::kMaxCollected> body_{};
};

}  // namespace morvane::link
