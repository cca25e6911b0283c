// morvaned's socket as the library's line: the daemon owns the serial port and shares it
// among programs. A request goes out as its frame; the daemon, which works out from the
// frame what answers it and how long to wait, sends back this client's answer, or its
// verdict, and every frame that answered no request (relay_messages.h).
#pragma once

#include "line_end.h"
#include "relay_messages.h"

#include <memory>
#include <string>

namespace morvane::link {

class DaemonLine final : public LineEnd {
public:
    enum class Opened {
        kYes,
        kNoDaemon,     // nothing listens there, it is no morvaned, or one of another protocol version (EPROTO)
        kUnavailable,  // the daemon answered, but has no port open now (ENODEV)
        kBusy,         // the daemon answered, but has no place for this program now (EAGAIN)
    };
    // Connects to the daemon's socket at `path` and waits for its greeting.
    static std::unique_ptr<DaemonLine> Open(const std::string& path, Opened& opened);
    ~DaemonLine() override;
    DaemonLine(const DaemonLine&) = delete;
    DaemonLine& operator=(const DaemonLine&) = delete;

    int fd() const override { return fd_; }
    bool Send(std::span<const uint8_t> frame) override;
    bool AskCounters() override;
    bool ThroughDaemon() const override { return true; }
    ssize_t ReadSome(std::span<uint8_t> buffer) override;
    bool Feed(std::span<const uint8_t> bytes, LineInput& input) override;
    std::chrono::milliseconds WaitLimit(std::chrono::milliseconds wait) const override;
    bool SilenceLosesLine() const override { return true; }
    std::chrono::milliseconds LateAnswerGrace() const override { return {}; }

private:
    explicit DaemonLine(int fd) : fd_(fd) {}
    // Writes one whole message, waiting for room a bounded time.
    bool SendMessage(std::span<const uint8_t> message);
    int fd_;
    relay::MessageCollector collector_{relay::kDaemonTypes};
};

// Whether `path` names a Unix socket (a daemon's) rather than a device.
bool IsSocket(const std::string& path);

}  // namespace morvane::link
