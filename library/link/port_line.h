// The serial port as the library's line: requests go out as they are, frames are
// collected from the bytes as they come in.
#pragma once

#include "answer_rule.h"
#include "frame_collector.h"
#include "line_end.h"
#include "serial_port.h"

#include <memory>

namespace morvane::link {

class PortLine final : public LineEnd {
public:
    explicit PortLine(std::unique_ptr<const SerialPort> port) : port_(std::move(port)) {}

    int fd() const override { return port_->fd(); }
    bool Send(std::span<const uint8_t> frame) override;
    bool AskCounters() override { return false; }
    bool ThroughDaemon() const override { return false; }
    ssize_t ReadSome(std::span<uint8_t> buffer) override { return port_->ReadSome(buffer); }
    bool Feed(std::span<const uint8_t> bytes, LineInput& input) override;
    std::chrono::milliseconds WaitLimit(std::chrono::milliseconds wait) const override { return wait; }
    bool SilenceLosesLine() const override { return false; }
    std::chrono::milliseconds LateAnswerGrace() const override { return wire::kLateAnswerGrace; }

private:
    std::unique_ptr<const SerialPort> port_;
    wire::FrameCollector collector_;
};

}  // namespace morvane::link
