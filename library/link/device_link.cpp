#include "device_link.h"

#include "device_events.h"
#include "receive_priority.h"
#include "trace.h"

#include <cstdlib>
#include <latch>
#include <string>
#include <system_error>
#include <vector>

namespace morvane::link {
namespace {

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
    std::unique_ptr<const SerialPort> port = OpenFirstPort(device);
    if (!port) return Connected::kNoPort;
    // Shared, so that the latch outlives a count-down still returning when Connect goes on.
    const auto running = std::make_shared<std::latch>(1);
    std::shared_ptr<LineReader> line;
    try {
        line = std::make_shared<LineReader>(std::move(port), &OnUnsolicitedFrame);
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
    if (line) line->Stop();
    if (receiver_.joinable()) receiver_.join();
}

std::shared_ptr<LineReader> DeviceLink::Line() const {
    std::lock_guard lock(line_mutex_);
    return line_;
}

}  // namespace morvane::link
