#include "device_link.h"

#include "daemon_line.h"
#include "device_events.h"
#include "never_destroyed.h"
#include "port_line.h"
#include "receive_priority.h"
#include "relay_messages.h"
#include "trace.h"

#include <cerrno>
#include <cstdlib>
#include <latch>
#include <new>
#include <string>
#include <sys/stat.h>
#include <system_error>
#include <vector>

namespace morvane::link {
namespace {

// Where to look for the line, in order: a device or daemon socket named by the caller is
// the only candidate. Otherwise the daemon at MORVANE_SOCKET, when set and listening;
// then MORVANE_PORT, when set, as the only one left; then the daemon at its default
// socket, when it is listening; then the board's fixed port and the name a udev rule
// can give it.
struct Candidate {
    std::string path;
    bool daemon;  // a socket, which only a listening daemon makes a candidate
};

std::vector<Candidate> LineCandidates(const char* device) {
    const auto named = [](const std::string& path) { return Candidate{path, IsSocket(path)}; };
    if (device != nullptr) return {named(device)};
    std::vector<Candidate> candidates;
    if (const char* socket = ::secure_getenv("MORVANE_SOCKET")) candidates.push_back({socket, true});
    if (const char* port = ::secure_getenv("MORVANE_PORT")) {
        candidates.push_back(named(port));
        return candidates;
    }
    candidates.push_back({relay::kDefaultSocket, true});
    for (const char* port : kBoardPorts) candidates.push_back({port, false});
    return candidates;
}

// The first line that opens. A daemon that answers but has no port ends the search: it
// holds the device the later candidates would name. When none opens, errno is the first
// reason other than a candidate not being there (a port the user may not open is worth
// more than a udev name that was never made), else ENOENT.
std::unique_ptr<LineEnd> OpenFirstLine(const char* device) {
    int reason = 0;
    const auto failed = [&reason] {
        if (reason == 0 || reason == ENOENT) reason = errno;
    };
    for (const Candidate& candidate : LineCandidates(device)) {
        if (!candidate.daemon) {
            if (auto port = SerialPort::Open(candidate.path)) return std::make_unique<PortLine>(std::move(port));
            failed();
            continue;
        }
        DaemonLine::Opened opened;
        if (auto line = DaemonLine::Open(candidate.path, opened)) return line;
        if (opened == DaemonLine::Opened::kUnavailable) return nullptr;
        failed();
    }
    errno = reason;
    return nullptr;
}

// Releases the link when the library is unloaded (or the process exits) while still
// connected, so that no receive thread runs on in unmapped code, and gives running
// callbacks a bounded time to return (after the disconnect, an export they call fails
// fast) before the delivery threads end.
constexpr std::chrono::milliseconds kCallbackDrainLimit{3000};
[[gnu::destructor]] void DisconnectAtUnload() {
    DeviceLink::Instance().Disconnect();
    StopDelivery(kCallbackDrainLimit);
}

// A character device is told by its device number, anything else by its inode.
DeviceLink::LineIdentity IdentityOf(int fd) {
    struct stat status {};
    if (::fstat(fd, &status) != 0) return {};
    if (S_ISCHR(status.st_mode)) return {status.st_rdev, 0};
    return {status.st_dev, status.st_ino};
}

}  // namespace

DeviceLink& DeviceLink::Instance() { return NeverDestroyed<DeviceLink>(); }

Connected DeviceLink::Connect(const char* device) {
    std::lock_guard control(control_mutex_);
    RefreshTraceSetting();
    const bool real_time = RealTimeRequested();
    // The old receive thread and line go first: the port is held exclusively, so
    // reopening the same device needs the old descriptor closed.
    StopReceiver();
    std::unique_ptr<LineEnd> end = OpenFirstLine(device);
    if (!end) return Connected::kNoLine;
    const LineIdentity identity = IdentityOf(end->fd());
    // Shared, so that the latch outlives a count-down still returning when Connect goes on.
    const auto running = std::make_shared<std::latch>(1);
    std::shared_ptr<LineReader> line;
    try {
        StartDelivery();
        line = std::make_shared<LineReader>(std::move(end), &OnUnsolicitedFrame);
        // The next connection takes the settling over, when it is to the same device.
        if (unsettled_ && unsettled_line_ == identity && unsettled_->until > std::chrono::steady_clock::now()) {
            line->CarryOver(*unsettled_);
        }
        unsettled_.reset();
        receiver_ = std::thread([line, real_time, running] {
            if (real_time) RaiseToRealTime();
            running->count_down();
            while (line->ServeWhileNoCallWaits()) {
            }
        });
    } catch (const std::system_error&) {
        return Connected::kNoThread;
    }
    running->wait();
    std::lock_guard lock(line_mutex_);
    line_ = std::move(line);
    line_identity_ = identity;
    return Connected::kYes;
}

void DeviceLink::Disconnect() {
    std::lock_guard control(control_mutex_);
    StopReceiver();
}

void DeviceLink::StopReceiver() {
    std::shared_ptr<LineReader> line;
    {
        std::lock_guard lock(line_mutex_);
        line.swap(line_);
    }
    // Ends a waiting call too, and returns once the port is closed.
    if (line) {
        line->Stop();
        if (auto unsettled = line->LeftUnsettled()) {
            unsettled_ = unsettled;
            unsettled_line_ = line_identity_;
        }
    }
    if (receiver_.joinable()) receiver_.join();
}

std::shared_ptr<LineReader> DeviceLink::Line() const {
    std::lock_guard lock(line_mutex_);
    return line_;
}

void DeviceLink::BeforeFork() { line_mutex_.lock(); }

void DeviceLink::AfterForkInParent() { line_mutex_.unlock(); }

void DeviceLink::AfterForkInChild() {
    // The control lock may be held by a thread that was not forked: made anew, unlocked.
    // The line lock is this thread's own (BeforeFork), so it is let go as any other.
    new (&control_mutex_) std::mutex;
    line_mutex_.unlock();
    if (line_) {
        line_->AbandonInChild();
        abandoned_.push_back(std::move(line_));
    }
    // The receive thread is the parent's: its handle is dropped, never joined.
    new (&receiver_) std::thread;
    unsettled_.reset();
}

}  // namespace morvane::link
