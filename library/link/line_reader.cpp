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

const char* DropReason(wire::Decoded result) {
    return result == wire::Decoded::kBadCrc ? "dropped: bad CRC" : "dropped: malformed";
}

timespec ToTimespec(std::chrono::nanoseconds left) {
    const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(left);
    return {static_cast<time_t>(seconds.count()), static_cast<long>((left - seconds).count())};
}

}  // namespace

LineReader::LineReader(std::unique_ptr<LineEnd> end, UnsolicitedSink sink)
    : sink_(sink), line_fd_(end->fd()), end_(std::move(end)) {
    stop_fd_ = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    epoll_fd_ = epoll_create1(EPOLL_CLOEXEC);
    const auto watch = [this](int fd) {
        epoll_event readable{EPOLLIN, {.fd = fd}};
        return epoll_ctl(epoll_fd_, EPOLL_CTL_ADD, fd, &readable) == 0;
    };
    if (stop_fd_ < 0 || epoll_fd_ < 0 || !watch(stop_fd_) || !watch(end_->fd())) {
        const int error = errno;
        for (int fd : {stop_fd_, epoll_fd_}) {
            if (fd >= 0) ::close(fd);
        }
        throw std::system_error(error, std::generic_category(), "line reader");
    }
}

LineReader::~LineReader() {
    for (int fd : {epoll_fd_, stop_fd_}) {
        if (fd >= 0) ::close(fd);
    }
}

void LineReader::AbandonInChild() {
    stopped_.store(true, std::memory_order_relaxed);
    // Stop has not run (the link hands over a reader it has not stopped yet), so the
    // line's descriptor is still this reader's. The line end is kept, never destroyed:
    // its destructor would close the descriptor a second time and may act on the device
    // (a serial port gives up its exclusive use, which is the parent's).
    abandoned_end_ = end_.release();
    for (int* fd : {&epoll_fd_, &stop_fd_}) {
        ::close(*fd);
        *fd = -1;
    }
    ::close(line_fd_);
}

std::optional<LineReader::Unsettled> LineReader::LeftUnsettled() {
    std::lock_guard lock(mutex_);
    return unsettled_;
}

void LineReader::CarryOver(const Unsettled& unsettled) {
    std::lock_guard lock(mutex_);
    unsettled_ = unsettled;
}

void LineReader::Stop() {
    stopped_.store(true, std::memory_order_release);
    const uint64_t one = 1;
    (void)!::write(stop_fd_, &one, sizeof one);  // stays readable: wakes every wait, now and later
    // A waiting call wakes at once and lets go of the line; the line closes here and not
    // when the last holder of this reader lets go of it, which may be later.
    std::lock_guard lock(mutex_);
    if (Serving()) (void)epoll_ctl(epoll_fd_, EPOLL_CTL_DEL, end_->fd(), nullptr);
    end_.reset();
}

bool LineReader::ServeWhileNoCallWaits() {
    epoll_event events[2];
    const int ready = epoll_wait(epoll_fd_, events, 2, -1);
    if (ready < 0 && errno != EINTR) return false;
    if (Stopped()) return false;
    // The line is in the set only between turns; only a hang-up or an error wakes this
    // thread during one, and the turn's own reading sees to that. Either way this thread
    // waits for the turn to end, then looks at the line again: a read of a line with
    // nothing waiting says the same as a line that went away.
    std::lock_guard lock(mutex_);
    if (Stopped()) return false;
    if (!Serving()) return true;  // the line has left the set; only the stop wakes us now
    pollfd line{end_->fd(), POLLIN, 0};
    if (::poll(&line, 1, 0) <= 0) return true;
    (void)ReadAndDispatch();
    return true;
}

template <class Send>
Exchanged LineReader::TakeTurn(const Pending& pending, std::chrono::milliseconds wait, Send&& send) {
    using Clock = std::chrono::steady_clock;
    std::lock_guard lock(mutex_);
    if (Stopped() || line_lost_) return Exchanged::kWriteFailed;
    LendLine();
    const auto outcome = [&] {
        if (!Settle()) return Exchanged::kWriteFailed;
        pending_ = pending;
        if (!send()) return Exchanged::kWriteFailed;
        const auto deadline = Clock::now() + end_->WaitLimit(wait);
        const bool waited = ReadUntil(deadline, [this] { return pending_.outcome.has_value(); });
        if (pending_.outcome) return *pending_.outcome;
        if (waited && end_->SilenceLosesLine()) LoseLine();
        // Unanswered in its whole wait, or cut short by a Stop: its answer may yet come
        // until the end of its wait and the grace after it (not on a line that is gone).
        if (pending.rule != nullptr && !line_lost_ && end_->LateAnswerGrace().count() > 0) {
            unsettled_ = Unsettled{*pending.rule, (waited ? Clock::now() : deadline) + end_->LateAnswerGrace()};
        }
        return Exchanged::kTimedOut;
    }();
    pending_ = {};
    TakeLineBack();
    return outcome;
}

bool LineReader::Settle() {
    if (!unsettled_) return true;
    if (!ReadUntil(unsettled_->until, [this] { return !unsettled_; })) return false;
    unsettled_.reset();
    return true;
}

Exchanged LineReader::Exchange(std::span<const uint8_t> frame, const wire::AnswerRule& rule, Reply& reply) {
    return TakeTurn({.rule = &rule, .reply = &reply, .counters = nullptr, .outcome = std::nullopt}, rule.wait, [&] {
        TraceBytes("tx", frame);
        return end_->Send(frame);
    });
}

Exchanged LineReader::ReadDaemonCounters(std::vector<relay::Counter>& counters) {
    {
        std::lock_guard lock(mutex_);
        if (end_ && !end_->ThroughDaemon()) return Exchanged::kNoDaemon;
    }
    return TakeTurn({.rule = nullptr, .reply = nullptr, .counters = &counters, .outcome = std::nullopt},
                    wire::kAnswerWait, [&] { return end_->AskCounters(); });
}

template <class Done>
bool LineReader::ReadUntil(std::chrono::steady_clock::time_point deadline, Done done) {
    while (!line_lost_ && !done()) {
        const auto left = deadline - std::chrono::steady_clock::now();
        if (left <= decltype(left)::zero()) return true;
        const timespec limit = ToTimespec(left);
        pollfd fds[2] = {{stop_fd_, POLLIN, 0}, {end_->fd(), POLLIN, 0}};
        const int ready = ::ppoll(fds, 2, &limit, nullptr);
        if ((ready < 0 && errno != EINTR) || fds[0].revents != 0) return false;
        if (ready > 0 && fds[1].revents != 0) (void)ReadAndDispatch();
    }
    return !line_lost_;
}

LineReader::Read LineReader::ReadAndDispatch() {
    const ssize_t n = end_->ReadSome(input_);
    if (n > 0) {
        if (end_->Feed({input_.data(), static_cast<std::size_t>(n)}, *this)) return Read::kBytes;
        TraceBytes("rx", {}, "dropped: the daemon's stream is broken");
    } else if (n < 0 && errno == EAGAIN) {
        return Read::kNothing;
    }
    // End of line, EIO, a hang-up without data, or a daemon that makes no sense: the
    // line went away.
    LoseLine();
    return Read::kLineLost;
}

void LineReader::OnFrame(std::span<const uint8_t> collected, Origin origin) {
    wire::DecodedFrame frame;
    const wire::Decoded result = wire::DecodeFrame(collected, body_, frame);
    TraceCollected(collected, result == wire::Decoded::kFrame ? "" : DropReason(result));
    if (result != wire::Decoded::kFrame) return;
    const bool waiting = pending_.rule != nullptr && !pending_.outcome;
    // Off the serial line the answer is told by its header; the daemon tells it itself.
    const bool answer = origin == Origin::kAnswer ||
                        (origin == Origin::kLine && pending_.rule != nullptr && pending_.rule->AnsweredBy(frame));
    if (answer && waiting) {
        Reply& reply = *pending_.reply;
        reply.count = std::min(frame.payload.size(), reply.bytes.size());
        std::copy_n(frame.payload.begin(), reply.count, reply.bytes.begin());
        pending_.outcome = Exchanged::kAnswered;
    } else if (origin != Origin::kAnswer) {
        // The answer a settling line waits for settles it: no other can be on its way.
        if (!waiting && origin == Origin::kLine && unsettled_ && unsettled_->rule.AnsweredBy(frame)) unsettled_.reset();
        sink_(frame);
    }
}

void LineReader::OnOverflow() { TraceBytes("rx", {}, "dropped: overflow"); }

void LineReader::OnCounters(std::vector<relay::Counter> counters) {
    if (pending_.counters == nullptr || pending_.outcome) return;
    *pending_.counters = std::move(counters);
    pending_.outcome = Exchanged::kAnswered;
}

void LineReader::OnVerdict(Exchanged verdict) {
    if (pending_.rule != nullptr && !pending_.outcome) pending_.outcome = verdict;
}

void LineReader::LendLine() {
    if (line_lost_) return;
    epoll_event none{0, {.fd = end_->fd()}};
    (void)epoll_ctl(epoll_fd_, EPOLL_CTL_MOD, end_->fd(), &none);
}

void LineReader::TakeLineBack() {
    if (line_lost_) return;
    epoll_event readable{EPOLLIN, {.fd = end_->fd()}};
    (void)epoll_ctl(epoll_fd_, EPOLL_CTL_MOD, end_->fd(), &readable);
}

void LineReader::LoseLine() {
    line_lost_ = true;
    // Only the stop wakes the receive thread from now on.
    (void)epoll_ctl(epoll_fd_, EPOLL_CTL_DEL, end_->fd(), nullptr);
    TraceBytes("line lost", {});
}

}  // namespace morvane::link
