// The receive side of the link: waits on the port, collects and decodes frames and
// routes each to its handler. Runs on the one receive thread of a connection.
#pragma once

#include "frame_codec.h"
#include "frame_collector.h"
#include "serial_port.h"

#include <array>
#include <atomic>
#include <functional>
#include <memory>

namespace morvane::link {

class ReceiveLoop {
public:
    ReceiveLoop(std::shared_ptr<const SerialPort> port, int wake_fd, std::function<void()> on_line_lost)
        : port_(std::move(port)), wake_fd_(wake_fd), on_line_lost_(std::move(on_line_lost)) {}

    // The receive thread's body: runs until the wake-up descriptor is signalled.
    // Sets `run_flag` once it is ready and clears nothing.
    void Run(std::atomic<bool>& run_flag);

private:
    // Blocks until bytes arrive or a wake-up comes; false on the wake-up.
    bool WaitForBytes();
    // Decodes the next complete frame from what has been read: 1 when `frame` is
    // filled, 0 when more bytes are needed, RC_BAD_FRAME / RC_BAD_CRC /
    // RC_FRAME_OVERFLOW for a frame that is dropped.
    int32_t ReadFrame(DecodedFrame& frame);

    std::shared_ptr<const SerialPort> port_;
    int wake_fd_;
    std::function<void()> on_line_lost_;
    bool line_lost_ = false;
    FrameCollector collector_;
    std::array<uint8_t, 4096> input_{};
    std::size_t input_begin_ = 0;
    std::size_t input_end_ = 0;
    std::array<uint8_t, kMaxCollected> body_{};
};

// The body of a connection's receive thread: serves `port` until `wake_fd` is signalled.
// `on_line_lost` runs once if the device goes away (hang-up, EIO).
void ReceiveThread(std::shared_ptr<const SerialPort> port, int wake_fd, std::atomic<bool>& run_flag,
                   std::function<void()> on_line_lost);

// Routes a decoded frame by target and kind; frames of any other pair are dropped.
void DispatchFrame(const DecodedFrame& frame);

}  // namespace morvane::link
