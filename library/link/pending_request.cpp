#include "pending_request.h"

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

bool Matches(const Expected& expected, const wire::DecodedFrame& frame) {
    return frame.target == expected.target && frame.kind == expected.kind &&
           (!expected.command || frame.command == *expected.command) &&
           (expected.answers == nullptr || expected.answers(frame.payload));
}

}  // namespace

void PendingRequest::Expect(const Expected& expected) {
    std::lock_guard lock(mutex_);
    expected_ = expected;
    answered_ = false;
    abandoned_ = false;
    wake_hint_.store(false, std::memory_order_relaxed);
}

void PendingRequest::Forget() {
    std::lock_guard lock(mutex_);
    expected_.reset();
}

bool PendingRequest::Offer(const wire::DecodedFrame& frame) {
    {
        std::lock_guard lock(mutex_);
        if (!expected_ || !Matches(*expected_, frame)) return false;
        // A second answer before the caller woke replaces the first, as a newer reply would.
        answer_.count = std::min(frame.payload.size(), answer_.bytes.size());
        std::copy_n(frame.payload.begin(), answer_.count, answer_.bytes.begin());
        answered_ = true;
        wake_hint_.store(true, std::memory_order_release);
    }
    answered_cv_.notify_all();
    return true;
}

void PendingRequest::Abandon() {
    {
        std::lock_guard lock(mutex_);
        if (!expected_) return;
        abandoned_ = true;
        wake_hint_.store(true, std::memory_order_release);
    }
    answered_cv_.notify_all();
}

bool PendingRequest::WaitFor(std::chrono::milliseconds limit, Reply& reply) {
    const auto spin_end = std::chrono::steady_clock::now() + std::min<std::chrono::microseconds>(kSpinBeforeBlocking, limit);
    while (!wake_hint_.load(std::memory_order_acquire) && std::chrono::steady_clock::now() < spin_end) CpuRelax();
    std::unique_lock lock(mutex_);
    answered_cv_.wait_for(lock, limit, [this] { return answered_ || abandoned_; });
    if (!answered_) return false;
    reply.count = answer_.count;
    std::copy_n(answer_.bytes.begin(), answer_.count, reply.bytes.begin());
    return true;
}

}  // namespace morvane::link
