// An exclusively held serial device in raw 115200 8N1 mode, non-blocking underneath.
#pragma once

#include <chrono>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <sys/types.h>

namespace morvane::link {

// The board's MCU port (COM6 in Linux numbering), then the name a udev rule can give it:
// where the library and morvaned look when no port is named.
inline constexpr const char* kBoardPorts[] = {"/dev/ttyS5", "/dev/morvane-mcu"};

class SerialPort {
public:
    // Opens and configures `path`; null with the reason in errno when it cannot: the
    // errors of open(2) (ENOENT, EACCES, EISDIR ...), ENOTTY for a file that is not a
    // terminal device, EBUSY for a port another process holds, or the error of the
    // line settings.
    static std::unique_ptr<SerialPort> Open(const std::string& path);
    ~SerialPort();
    SerialPort(const SerialPort&) = delete;
    SerialPort& operator=(const SerialPort&) = delete;

    int fd() const { return fd_; }

    // Writes all of `bytes`, waiting for room at most `limit` (write_all.h); false on
    // error or time-out.
    bool WriteAll(std::span<const uint8_t> bytes, std::chrono::milliseconds limit) const;
    // Reads what is waiting without blocking: byte count, 0 at end of line, -1 with errno.
    ssize_t ReadSome(std::span<uint8_t> buffer) const;

private:
    explicit SerialPort(int fd) : fd_(fd) {}
    int fd_;
};

}  // namespace morvane::link
