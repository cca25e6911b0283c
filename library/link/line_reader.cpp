#include "line_reader.h"

#include "trace.h"

#include <algorithm>
#include <cerrno>
#include <poll.h>
#include <sys/epoll.h>
#include <sys/eventfd.h>
#include <system_error>
#include <unistd.h>

namespace morvane::link {
namespace {

constexpr std::chrono::milliseconds kWriteLimit{1500};

const char* DropReason(wire::Decoded result) {
    return result == wire::Decoded::kBadCrc ? "dropped: bad CRC" : "dropped: malformed";
}

timespec ToTimespec(std::chrono::nanoseconds left) {
    const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(left);
    return {static_cast<time_t>(seconds.count()), static_cast<long>((left - seconds).count())};
}

}  // namespace

LineReader::LineReader(std::unique_ptr<const SerialPort> port, UnsolicitedSink sink)
    : sink_(sink), port_(std::move(port)) {
    stop_fd_ = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    epoll_fd_ = epoll_create1(EPOLL_CLOEXEC);
    epoll_event stop{EPOLLIN, {.fd = stop_fd_}};
    epoll_event bytes{EPOLLIN, {.fd = port_->fd()}};
    if (stop_fd_ < 0 || epoll_fd_ < 0 || epoll_ctl(epoll_fd_, EPOLL_CTL_ADD, stop_fd_, &stop) != 0 ||
        epoll_ctl(epoll_fd_, EPOLL_CTL_ADD, port_->fd(), &bytes) != 0) {
        const int error = errno;
        if (stop_fd_ >= 0) ::close(stop_fd_);
        if (epoll_fd_ >= 0) ::close(epoll_fd_);
        throw std::system_error(error, std::generic_category(), "line reader");
    }
}

LineReader::~LineReader() {
    ::close(epoll_fd_);
    ::close(stop_fd_);
}

void LineReader::Stop() {
    stopped_.store(true, std::memory_order_release);
    const uint64_t one = 1;
    (void)!::write(stop_fd_, &one, sizeof one);  // stays readable: wakes every wait, now and later
    // A waiting call wakes at once and lets go of the line; the port closes here and not
    // when the last holder of this reader lets go of it, which may be later.
    std::lock_guard lock(mutex_);
    if (port_ && !line_lost_) (void)epoll_ctl(epoll_fd_, EPOLL_CTL_DEL, port_->fd(), nullptr);
    port_.reset();
}

bool LineReader::ServeWhileNoCallWaits() {
    epoll_event events[2];
    if (epoll_wait(epoll_fd_, events, 2, -1) < 0 && errno != EINTR) return false;
    if (Stopped()) return false;
    // A transaction that took the line meanwhile holds this until its answer is in, and
    // may have read what woke us: look again before reading, since a read of a line with
    // nothing waiting says the same as a line that went away.
    std::lock_guard lock(mutex_);
    if (!Serving()) return true;  // the port has left the set; only the stop wakes us now
    pollfd port{port_->fd(), POLLIN, 0};
    if (::poll(&port, 1, 0) <= 0) return true;
    bool unused = false;
    (void)ReadAndDispatch(nullptr, nullptr, unused);
    return true;
}

Exchanged LineReader::Exchange(std::span<const uint8_t> frame, const Expected& expected,
                               std::chrono::milliseconds wait, Reply& reply) {
    std::lock_guard lock(mutex_);
    if (Stopped()) return Exchanged::kWriteFailed;
    WatchPort(false);
    const auto outcome = [&] {
        TraceBytes("tx", frame);
        if (!port_->WriteAll(frame, kWriteLimit)) return Exchanged::kWriteFailed;
        const auto deadline = std::chrono::steady_clock::now() + wait;
        bool answered = false;
        while (!line_lost_) {
            const auto left = deadline - std::chrono::steady_clock::now();
            if (left <= decltype(left)::zero()) break;
            const timespec limit = ToTimespec(left);
            pollfd fds[2] = {{stop_fd_, POLLIN, 0}, {port_->fd(), POLLIN, 0}};
            const int ready = ::ppoll(fds, 2, &limit, nullptr);
            if (ready < 0 && errno != EINTR) break;
            if (fds[0].revents != 0) break;
            if (ready <= 0 || fds[1].revents == 0) continue;
            if (ReadAndDispatch(&expected, &reply, answered) == Read::kBytes && answered) return Exchanged::kAnswered;
        }
        return Exchanged::kTimedOut;
    }();
    WatchPort(true);
    return outcome;
}

LineReader::Read LineReader::ReadAndDispatch(const Expected* expected, Reply* reply, bool& answered) {
    const ssize_t n = port_->ReadSome(input_);
    if (n > 0) {
        Dispatch({input_.data(), static_cast<std::size_t>(n)}, expected, reply, answered);
        return Read::kBytes;
    }
    if (n < 0 && errno == EAGAIN) return Read::kNothing;
    // End of line, EIO or a hang-up without data: the device went away.
    LoseLine();
    return Read::kLineLost;
}

void LineReader::Dispatch(std::span<const uint8_t> bytes, const Expected* expected, Reply* reply, bool& answered) {
    while (!bytes.empty()) {
        const auto step = collector_.Feed(bytes);
        bytes = bytes.subspan(step.consumed);
        if (step.outcome == wire::FrameCollector::Outcome::kOverflow) TraceBytes("rx", {}, "dropped: overflow");
        if (step.outcome != wire::FrameCollector::Outcome::kFrame) continue;
        wire::DecodedFrame frame;
        const wire::Decoded result = wire::DecodeFrame(collector_.Collected(), body_, frame);
        TraceCollected(collector_.Collected(), result == wire::Decoded::kFrame ? "" : DropReason(result));
        if (result != wire::Decoded::kFrame) continue;
        if (expected != nullptr && !answered && expected->AnsweredBy(frame)) {
            reply->count = std::min(frame.payload.size(), reply->bytes.size());
            std::copy_n(frame.payload.begin(), reply->count, reply->bytes.begin());
            answered = true;
        } else {
            sink_(frame);
        }
    }
}

void LineReader::WatchPort(bool watch) {
    if (line_lost_) return;
    epoll_event bytes{watch ? static_cast<uint32_t>(EPOLLIN) : 0u, {.fd = port_->fd()}};
    (void)epoll_ctl(epoll_fd_, EPOLL_CTL_MOD, port_->fd(), &bytes);
}

void LineReader::LoseLine() {
    line_lost_ = true;
    (void)epoll_ctl(epoll_fd_, EPOLL_CTL_DEL, port_->fd(), nullptr);
    TraceBytes("line lost", {});
}

}  // namespace morvane::link
