#include "frame_collector.h"

namespace morvane::wire {

FrameCollector::Step FrameCollector::Feed(std::span<const uint8_t> input) {
    for (std::size_t i = 0; i < input.size(); ++i) {
        const uint8_t b = input[i];
        if (b == FRAME_START) {  // opens a frame, or restarts the one being collected
            hunting_ = false;
            count_ = 0;
            continue;
        }
        if (hunting_) continue;  // bytes between frames are ignored
        if (b == FRAME_END) {
            hunting_ = true;
            return {i + 1, Outcome::kFrame};
        }
        if (count_ == buffer_.size()) {
            hunting_ = true;  // the rest of the broken frame is discarded by the next hunt
            count_ = 0;
            return {i + 1, Outcome::kOverflow};
        }
        buffer_[count_++] = b;
    }
    return {input.size(), Outcome::kNothing};
}

}  // namespace morvane::wire
