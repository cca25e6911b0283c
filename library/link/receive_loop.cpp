#include "receive_loop.h"

#include "Morvane.h"
#include "frame_handlers.h"
#include "trace.h"

#include <cerrno>
#include <poll.h>
#include <pthread.h>
#include <sched.h>
#include <sys/resource.h>
#include <unistd.h>

namespace morvane::link {
namespace {

// Replies should be seen as soon as they arrive: ask for the highest priority the
// system grants, and carry on with what we have when refused.
void RaiseOwnPriority() {
    sched_param param{};
    param.sched_priority = sched_get_priority_max(SCHED_FIFO);
    if (pthread_setschedparam(pthread_self(), SCHED_FIFO, &param) == 0) return;
    for (int nice_value = -20; nice_value < 0; nice_value += 5) {
        if (setpriority(PRIO_PROCESS, static_cast<id_t>(gettid()), nice_value) == 0) return;
    }
}

const char* DropReason(int32_t result) {
    switch (result) {
        case RC_BAD_CRC: return "dropped: bad CRC";
        case RC_FRAME_OVERFLOW: return "dropped: overflow";
        default: return "dropped: malformed";
    }
}

}  // namespace

void ReceiveLoop::Run(std::atomic<bool>& run_flag) {
    RaiseOwnPriority();
    run_flag.store(true);
    DecodedFrame frame;
    while (WaitForBytes()) {
        for (int32_t result; (result = ReadFrame(frame)) != 0;) {
            if (result == 1) {
                DispatchFrame(frame);
            }
        }
    }
}

bool ReceiveLoop::WaitForBytes() {
    for (;;) {
        // After a hang-up the port is no longer watched, so the thread sleeps until stopped.
        pollfd fds[2] = {{wake_fd_, POLLIN, 0}, {line_lost_ ? -1 : port_->fd(), POLLIN, 0}};
        if (::poll(fds, 2, -1) < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        if (fds[0].revents != 0) return false;
        if (fds[1].revents == 0) continue;
        const ssize_t n = port_->ReadSome(input_);
        if (n > 0) {
            input_begin_ = 0;
            input_end_ = static_cast<std::size_t>(n);
            return true;
        }
        if (n < 0 && errno == EAGAIN) continue;
        // End of line, EIO or POLLHUP without data: the device went away.
        line_lost_ = true;
        TraceBytes("line lost", {});
        on_line_lost_();
    }
}

int32_t ReceiveLoop::ReadFrame(DecodedFrame& frame) {
    const std::span<const uint8_t> pending(input_.data() + input_begin_, input_end_ - input_begin_);
    const auto step = collector_.Feed(pending);
    input_begin_ += step.consumed;
    switch (step.outcome) {
        case FrameCollector::Outcome::kNothing:
            return 0;
        case FrameCollector::Outcome::kOverflow:
            TraceBytes("rx", {}, DropReason(RC_FRAME_OVERFLOW));
            return RC_FRAME_OVERFLOW;
        case FrameCollector::Outcome::kFrame:
            break;
    }
    const int32_t result = DecodeFrame(collector_.Collected(), body_, frame);
    TraceCollected(collector_.Collected(), result == RC_SUCCESS ? "" : DropReason(result));
    return result;
}

void ReceiveThread(std::shared_ptr<const SerialPort> port, int wake_fd, std::atomic<bool>& run_flag,
                   std::function<void()> on_line_lost) {
    ReceiveLoop(std::move(port), wake_fd, std::move(on_line_lost)).Run(run_flag);
}

void DispatchFrame(const DecodedFrame& frame) {
    const auto route = [&](uint8_t target, uint8_t kind) { return frame.target == target && frame.kind == kind; };
    if (route(TARGET_MCU, KIND_QUERY)) {
        OnQueryReply(frame.command, frame.payload);
    } else if (route(TARGET_MCU, KIND_CONTROL)) {
        OnControlAck(frame.command, frame.payload);
    } else if (route(TARGET_MCU, KIND_EVENT)) {
        OnDeviceEvent(frame.command, frame.payload);
    } else if (route(TARGET_POE, KIND_QUERY)) {
        OnPseReply(frame.command, frame.payload);
    } else if (route(TARGET_EXBAT, KIND_TUNNEL)) {
        OnTunnelFrame(frame.command, frame.payload);
    }
}

}  // namespace morvane::link
