#include "device_link.h"

#include "Morvane.h"
#include "device_events.h"
#include "receive_loop.h"
#include "trace.h"

#include <cstdlib>
#include <string>
#include <sys/eventfd.h>
#include <system_error>
#include <unistd.h>
#include <vector>

namespace morvane::link {
namespace {

constexpr std::chrono::milliseconds kWriteLimit{1500};
constexpr std::chrono::milliseconds kStartWait{5000};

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

int32_t DeviceLink::Connect(const char* device) {
    std::lock_guard control(control_mutex_);
    RefreshTraceSetting();
    // The old receive thread and port go first: the port is held exclusively, so
    // reopening the same device needs the old descriptor closed.
    StopReceiver();
    std::shared_ptr<const SerialPort> port = OpenFirstPort(device);
    if (!port) return RC_NOT_CONNECTED;
    const int wake_fd = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    if (wake_fd < 0) return RC_THREAD_FAILED;
    run_flag_.store(false);
    try {
        receiver_ = std::thread(
            [this, port, wake_fd] { ReceiveThread(port, wake_fd, run_flag_, [this] { AbandonWait(); }); });
    } catch (const std::system_error&) {
        ::close(wake_fd);
        return RC_THREAD_FAILED;
    }
    wake_fd_ = wake_fd;
    {
        std::lock_guard lock(port_mutex_);
        port_ = std::move(port);
    }
    // Wait for the thread to come up, but succeed all the same after the limit.
    const auto deadline = std::chrono::steady_clock::now() + kStartWait;
    while (!run_flag_.load() && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return RC_SUCCESS;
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
    AbandonWait();
    if (receiver_.joinable()) {
        run_flag_.store(false);
        const uint64_t one = 1;
        (void)!::write(wake_fd_, &one, sizeof one);
        receiver_.join();
        ::close(wake_fd_);
        wake_fd_ = -1;
    }
}

void DeviceLink::BeginWait(ReplySlot& slot) {
    std::lock_guard lock(wait_mutex_);
    awaited_ = &slot;
}

void DeviceLink::EndWait() {
    std::lock_guard lock(wait_mutex_);
    awaited_ = nullptr;
}

void DeviceLink::AbandonWait() {
    std::lock_guard lock(wait_mutex_);
    if (awaited_ != nullptr) awaited_->Abandon();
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

std::recursive_mutex& TransactionLock() {
    static std::recursive_mutex* const lock = new std::recursive_mutex;
    return *lock;
}

int32_t ExchangeFrame(SlotKey key, ReplySlot& slot, const RequestPayload& payload,
                      std::chrono::milliseconds wait, SlotReply& reply) {
    std::array<uint8_t, MaxEncodedSize(kMaxRequestPayload)> frame;
    const std::size_t length = EncodeFrame(key.target, key.kind, key.command, payload.Bytes(), frame);
    DeviceLink& link = DeviceLink::Instance();
    // Registered before the write, so that a hang-up right after it still ends the wait.
    link.BeginWait(slot);
    const bool written = link.Write(std::span(frame).first(length));
    const bool answered = written && link.IsOpen() && slot.WaitFor(wait, reply);
    link.EndWait();
    if (!written) return RC_WRITE_FAILED;
    return answered ? reply.status : RC_TIMEOUT;
}

}  // namespace morvane::link
