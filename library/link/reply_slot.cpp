#include "reply_slot.h"

#include <algorithm>

namespace morvane::link {

void ReplySlot::Reset() {
    std::lock_guard lock(mutex_);
    status_ = 0;
    count_ = 0;
    signalled_ = false;
}

void ReplySlot::Complete(int32_t status, std::span<const uint8_t> bytes) {
    {
        std::lock_guard lock(mutex_);
        count_ = std::min(bytes.size(), bytes_.size());
        std::copy_n(bytes.begin(), count_, bytes_.begin());
        status_ = status;
        signalled_ = true;
    }
    signalled_cv_.notify_all();
}

void ReplySlot::Signal() {
    {
        std::lock_guard lock(mutex_);
        signalled_ = true;
    }
    signalled_cv_.notify_all();
}

bool ReplySlot::WaitFor(std::chrono::milliseconds limit, SlotReply& reply) {
    std::unique_lock lock(mutex_);
    if (!signalled_cv_.wait_for(lock, limit, [this] { return signalled_; })) return false;
    reply.status = status_;
    reply.count = count_;
    std::copy_n(bytes_.begin(), count_, reply.bytes.begin());
    return true;
}

}  // namespace morvane::link
