#include "reply_slot.h"

#include <algorithm>

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#endif

namespace morvane::link {
namespace {

// Over a fast line (a pty, a USB adapter) the reply is often back within tens of
// microseconds; waiting that long awake saves the wake-up of a sleeping caller, which on
// an idle machine costs more than the whole exchange. Beyond it the caller blocks.
constexpr std::chrono::microseconds kSpinBeforeBlocking{100};

void CpuRelax() {
#if defined(__x86_64__) || defined(__i386__)
    _mm_pause();
#endif
}

}  // namespace

void ReplySlot::Reset() {
    std::lock_guard lock(mutex_);
    status_ = 0;
    count_ = 0;
    signalled_ = false;
    abandoned_ = false;
    wake_hint_.store(false, std::memory_order_relaxed);
}

void ReplySlot::Complete(int32_t status, std::span<const uint8_t> bytes) {
    {
        std::lock_guard lock(mutex_);
        count_ = std::min(bytes.size(), bytes_.size());
        std::copy_n(bytes.begin(), count_, bytes_.begin());
        status_ = status;
        signalled_ = true;
        wake_hint_.store(true, std::memory_order_release);
    }
    signalled_cv_.notify_all();
}

void ReplySlot::Signal() {
    {
        std::lock_guard lock(mutex_);
        signalled_ = true;
        wake_hint_.store(true, std::memory_order_release);
    }
    signalled_cv_.notify_all();
}

void ReplySlot::Abandon() {
    {
        std::lock_guard lock(mutex_);
        abandoned_ = true;
        wake_hint_.store(true, std::memory_order_release);
    }
    signalled_cv_.notify_all();
}

bool ReplySlot::WaitFor(std::chrono::milliseconds limit, SlotReply& reply) {
    const auto spin_end = std::chrono::steady_clock::now() + std::min<std::chrono::microseconds>(kSpinBeforeBlocking, limit);
    while (!wake_hint_.load(std::memory_order_acquire) && std::chrono::steady_clock::now() < spin_end) CpuRelax();
    std::unique_lock lock(mutex_);
    signalled_cv_.wait_for(lock, limit, [this] { return signalled_ || abandoned_; });
    if (!signalled_) return false;
    reply.status = status_;
    reply.count = count_;
    std::copy_n(bytes_.begin(), count_, reply.bytes.begin());
    return true;
}

}  // namespace morvane::link
