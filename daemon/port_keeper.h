// The board's serial port as the daemon keeps it: opened from its candidates, opened again
// after a loss with back-off, every failure logged with its reason (the same reason once a
// minute at most), and the last reason kept to tell the programs. Frames are written
// without blocking: what the port does not take at once waits for its room, by the
// deadline of the request it belongs to, and the loop never stalls on a port that does
// not drain.
#pragma once

#include "serial_port.h"

#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace morvane::daemon {

class PortKeeper {
public:
    using Clock = std::chrono::steady_clock;

    explicit PortKeeper(std::vector<std::string> candidates) : candidates_(std::move(candidates)) {}

    // Tries each candidate once; true when one opened.
    bool Open(Clock::time_point now);
    // Lets go of the port (it went away, or a write could not finish in its time).
    void Close();
    // The delay before the next attempt to open, counting it; nothing once the attempts
    // are used up.
    std::optional<std::chrono::milliseconds> NextAttempt();

    bool IsOpen() const { return port_ != nullptr; }
    int fd() const { return port_->fd(); }
    const std::string& path() const { return path_; }

    // Why no port is open: the error and the port of the deciding failure of the last
    // attempt (a port that exists but would not open says more than one never made).
    struct Reason {
        int error = 0;
        std::string path;
    };
    const Reason& reason() const { return reason_; }

    // Appends `frame` to what waits to be written; it is to be written by `deadline`.
    void Queue(std::span<const uint8_t> frame, Clock::time_point deadline);
    enum class Wrote { kAll, kMore, kFailed };
    // Writes what the port takes now; kFailed with errno on an error.
    Wrote Flush();
    bool HasUnwritten() const { return written_ < unwritten_.size(); }
    // When what waits must have gone.
    std::optional<Clock::time_point> WriteDeadline() const {
        return HasUnwritten() ? std::optional(write_deadline_) : std::nullopt;
    }

    ssize_t ReadSome(std::span<uint8_t> buffer) const { return port_->ReadSome(buffer); }

private:
    // Logs a failure to open `path`: at once when its reason is new, else once a minute.
    void LogFailure(const std::string& path, int error, Clock::time_point now);

    std::vector<std::string> candidates_;
    std::unique_ptr<const link::SerialPort> port_;
    std::string path_;
    Reason reason_;
    int attempts_ = 0;  // since the port was last open
    struct Logged {
        std::string path;
        int error;
        Clock::time_point at;
        int quiet;  // failures not logged since
    };
    std::vector<Logged> logged_;
    std::vector<uint8_t> unwritten_;
    std::size_t written_ = 0;
    Clock::time_point write_deadline_{};
};

}  // namespace morvane::daemon
