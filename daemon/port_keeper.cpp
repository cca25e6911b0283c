/*
 * Opens the first candidate port that will open, paces the attempts after a loss and holds frames
 * until the port takes them. A successful Open resets the back-off and the memory of logged
 * failures; a failed one leaves the reason to tell the programs. Queue only stores bytes and Flush
 * writes them, so a caller needs both.
 */
#include "port_keeper.h"

#include "daemon_log.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <unistd.h>

namespace morvane::daemon {
namespace {

// A lost port is tried again after 100 ms, then twice as long each time up to 5 s, and
// the daemon gives up after this many attempts (about ten minutes; systemd restarts it).
constexpr std::chrono::milliseconds kFirstReopenDelay{100};
constexpr std::chrono::milliseconds kLongestReopenDelay{5000};
// The first six delays add up to 6.3 s and the other 119 are 5 s each: 601.3 s in all.
constexpr int kReopenAttempts = 125;
// The same reason for the same port is logged again after this long.
constexpr std::chrono::seconds kSameReasonQuiet{60};

}  // namespace

bool PortKeeper::Open(Clock::time_point now) {
    std::optional<Reason> deciding;
    for (const std::string& path : candidates_) {
        if (auto port = link::SerialPort::Open(path)) {
            Log(Priority::kNotice, "serving %s", path.c_str());
            port_ = std::move(port);
            path_ = path;
            attempts_ = 0;
            reason_ = {};
            logged_.clear();
            return true;
        }
        // Saved at once, because logging may change errno.
        const int error = errno;
        LogFailure(path, error, now);
        // The first failure stands unless it is ENOENT and a later one is not: ENOENT, EACCES,
        // EBUSY gives EACCES.
        if (!deciding || (deciding->error == ENOENT && error != ENOENT)) deciding = Reason{error, path};
    }
    reason_ = deciding.value_or(Reason{ENOENT, ""});
    return false;
}

void PortKeeper::LogFailure(const std::string& path, int error, Clock::time_point now) {
    const auto same = std::ranges::find_if(logged_, [&](const Logged& l) { return l.path == path; });
    if (same != logged_.end() && same->error == error && now - same->at < kSameReasonQuiet) {
        // The time of the last logged line is not moved, so the quiet minute ends even when
        // failures keep coming.
        ++same->quiet;
        return;
    }
    if (same != logged_.end() && same->quiet > 0) {
        Log(Priority::kError, "cannot open %s: %s (%d more attempts failed alike since it was last logged)",
            path.c_str(), std::strerror(error), same->quiet);
    } else {
        Log(Priority::kError, "cannot open %s: %s", path.c_str(), std::strerror(error));
    }
    if (same != logged_.end()) {
        *same = {path, error, now, 0};
    } else {
        logged_.push_back({path, error, now, 0});
    }
}

void PortKeeper::Close() {
    // Until the next attempt says more: the port is gone.
    reason_ = {ENODEV, path_};
    port_.reset();
    // The rest of a half-written frame must not go to the port opened next.
    unwritten_.clear();
    written_ = 0;
}

std::optional<std::chrono::milliseconds> PortKeeper::NextAttempt() {
    if (attempts_ >= kReopenAttempts) return std::nullopt;
    // The shift stops at 6, where 100 ms times 64 is already past the 5 s cap, so it cannot
    // overflow however many attempts follow.
    const auto delay = std::min(kLongestReopenDelay, kFirstReopenDelay * (1 << std::min(attempts_, 6)));
    ++attempts_;
    return delay;
}

void PortKeeper::Queue(std::span<const uint8_t> frame, Clock::time_point deadline) {
    if (!HasUnwritten()) {
        unwritten_.clear();
        written_ = 0;
        // Replaces the deadline of frames already gone, which the max below would otherwise keep
        // if it were later.
        write_deadline_ = deadline;
    }
    write_deadline_ = std::max(write_deadline_, deadline);
    unwritten_.insert(unwritten_.end(), frame.begin(), frame.end());
}

PortKeeper::Wrote PortKeeper::Flush() {
    while (HasUnwritten()) {
        const ssize_t n = ::write(port_->fd(), unwritten_.data() + written_, unwritten_.size() - written_);
        if (n > 0) {
            written_ += static_cast<std::size_t>(n);
            continue;
        }
        if (n < 0 && errno == EINTR) continue;
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) return Wrote::kMore;
        // A write of 0 bytes sets no errno, yet the caller reports errno for kFailed.
        if (n == 0) errno = EIO;
        return Wrote::kFailed;
    }
    unwritten_.clear();
    written_ = 0;
    return Wrote::kAll;
}

}  // namespace morvane::daemon
