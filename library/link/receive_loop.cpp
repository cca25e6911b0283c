/*
 * Two nested loops on one thread: the outer one sleeps in poll until the port or the wake-up
 * descriptor has something, the inner one takes frames out of input_ until the collector wants
 * more bytes. A partial frame stays in the collector between reads, which is why each read may
 * overwrite input_ from its start. A failing poll ends Run just as a wake-up does.
 */
#include "receive_loop.h"

#include "trace.h"

#include <cerrno>
#include <poll.h>
#include <unistd.h>

namespace morvane::link {
namespace {

const char* DropReason(wire::Decoded result) {
    return result == wire::Decoded::kBadCrc ? "dropped: bad CRC" : "dropped: malformed";
}

}  // namespace

void ReceiveLoop::Run() {
    std::optional<wire::DecodedFrame> frame;
    while (WaitForBytes()) {
        while (ReadFrame(frame)) {
            // A dropped frame arrives here as an empty optional; the loop goes on, since good
            // frames may follow it in the same read.
            if (frame && !pending_.Offer(*frame)) sink_(*frame);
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
        // Checked before the port, so a stop wins even while bytes are waiting.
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
        // line_lost_ is already set, so poll skips the port from now on and the callback cannot
        // run twice.
        TraceBytes("line lost", {});
        on_line_lost_();
    }
}

bool ReceiveLoop::ReadFrame(std::optional<wire::DecodedFrame>& frame) {
    frame.reset();
    const std::span<const uint8_t> pending(input_.data() + input_begin_, input_end_ - input_begin_);
    const auto step = collector_.Feed(pending);
    input_begin_ += step.consumed;
    switch (step.outcome) {
        case wire::FrameCollector::Outcome::kNothing:
            return false;
        case wire::FrameCollector::Outcome::kOverflow:
            TraceBytes("rx", {}, "dropped: overflow");
            return true;
        case wire::FrameCollector::Outcome::kFrame:
            break;
    }
    wire::DecodedFrame decoded;
    const wire::Decoded result = wire::DecodeFrame(collector_.Collected(), body_, decoded);
    TraceCollected(collector_.Collected(), result == wire::Decoded::kFrame ? "" : DropReason(result));
    if (result == wire::Decoded::kFrame) frame = decoded;
    return true;
}

}  // namespace morvane::link
