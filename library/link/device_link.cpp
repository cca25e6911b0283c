#include "device_link.h"

#include "device_events.h"
#include "receive_loop.h"
#include "receive_priority.h"
#include "trace.h"

#include <cstdlib>
#include <latch>
#include <string>
#include <sys/eventfd.h>
#include <system_error>
#include <unistd.h>
#include <vector>

namespace morvane::link {
namespace {

constexpr std::chrono::milliseconds kWriteLimit{1500};

// A device named by the caller is the only candidate; else MORVANE_PORT names it when
// set; otherwise the board's fixed port, then the name a udev rule can give it.
std::vector<std::string> PortCandidates(const char* device) {
    if (device != nullptr) return {device};
    if (const char* named = std::getenv("MORVANE_PORT")) return {named};
    return {"/dev/ttyS5", "/dev/morvane-mcu"};
}

std::unique_ptr<SerialPort> OpenFirstPort(const char* device) {
    for (const std::string& path : PortCandidates(device)) {
        if (auto port = SerialPort::Open(path)) return port;
    }
    return nullptr;
}

// Releases the link when the library is unloaded (or the process exits) while still
// connected, so that no receive thread runs on in unmapped code, and gives callback
// threads a bounded time to return (after the disconnect, an export they call fails fast).
constexpr std::chrono::milliseconds kCallbackDrainLimit{3000};
[[gnu::destructor]] void DisconnectAtUnload() {
    DeviceLink::Instance().Disconnect();
    (void)WaitForCallbacks(kCallbackDrainLimit);
}

}  // namespace

DeviceLink& DeviceLink::Instance() {
    static DeviceLink* const link = new DeviceLink;
    return *link;
}

Connected DeviceLink::Connect(const char* device) {
    std::lock_guard control(control_mutex_);
    RefreshTraceSetting();
    const bool real_time = RealTimeRequested();
    // The old receive thread and port go first: the port is held exclusively, so
    // reopening the same device needs the old descriptor closed.
    StopReceiver();
    std::shared_ptr<const SerialPort> port = OpenFirstPort(device);
    if (!port) return Connected::kNoPort;
    const int wake_fd = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    if (wake_fd < 0) return Connected::kNoThread;
    // Shared, so that the latch outlives a count-down still returning when Connect goes on.
    const auto running = std::make_shared<std::latch>(1);
    try {
        receiver_ = std::thread([this, port, wake_fd, real_time, running] {
            ReceiveLoop loop(port, wake_fd, pending_, &OnUnsolicitedFrame, [this] { pending_.Abandon(); });
            if (real_time) RaiseToRealTime();
            running->count_down();
            loop.Run();
        });
    } catch (const std::system_error&) {
        ::close(wake_fd);
        return Connected::kNoThread;
    }
    running->wait();
    wake_fd_ = wake_fd;
    std::lock_guard lock(port_mutex_);
    port_ = std::move(port);
    return Connected::kYes;
}

void DeviceLink::Disconnect() {
    std::lock_guard control(control_mutex_);
    StopReceiver();
}

void DeviceLink::StopReceiver() {
    {
        std::lock_guard lock(port_mutex_);
        port_.reset();  // the descriptor closes once an in-flight write lets go of it
    }
    pending_.Abandon();
    if (receiver_.joinable()) {
        const uint64_t one = 1;
        (void)!::write(wake_fd_, &one, sizeof one);
        receiver_.join();
        ::close(wake_fd_);
        wake_fd_ = -1;
    }
}

std::shared_ptr<const SerialPort> DeviceLink::Port() const {
    std::lock_guard lock(port_mutex_);
    return port_;
}

bool DeviceLink::IsOpen() const { return Port() != nullptr; }

bool DeviceLink::Write(std::span<const uint8_t> frame) const {
    const auto port = Port();
    if (!port) return false;
    TraceBytes("tx", frame);
    return port->WriteAll(frame, kWriteLimit);
}

}  // namespace morvane::link
