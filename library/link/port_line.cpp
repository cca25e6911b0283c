/*
 * Sends with the shared write limit, and feeds incoming bytes to the collector until none are
 * left, so one read can report several frames, or none while a frame is incomplete.
 */
#include "port_line.h"

#include "write_all.h"

namespace morvane::link {
bool PortLine::Send(std::span<const uint8_t> frame) { return port_->WriteAll(frame, kWriteLimit); }

bool PortLine::Feed(std::span<const uint8_t> bytes, LineInput& input) {
    while (!bytes.empty()) {
        const auto step = collector_.Feed(bytes);
        bytes = bytes.subspan(step.consumed);
        if (step.outcome == wire::FrameCollector::Outcome::kOverflow) input.OnOverflow();
        if (step.outcome == wire::FrameCollector::Outcome::kFrame) input.OnFrame(collector_.Collected(), Origin::kLine);
    }
    return true;
}

}  // namespace morvane::link
