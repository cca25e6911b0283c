#include "serial_port.h"

#include "write_all.h"

#include <cerrno>
#include <fcntl.h>
#include <linux/serial.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

namespace morvane::link {
namespace {

bool ConfigureLine(int fd) {
    termios tio{};
    if (tcgetattr(fd, &tio) != 0) return false;
    // Raw: no input or output processing, no echo, no signals, no flow control.
    tio.c_iflag &= ~(IGNBRK | BRKINT | PARMRK | ISTRIP | INLCR | IGNCR | ICRNL | IXON | IXOFF | IXANY | INPCK);
    tio.c_oflag &= ~OPOST;
    tio.c_lflag &= ~(ECHO | ECHONL | ICANON | ISIG | IEXTEN);
    tio.c_cflag &= ~(CSIZE | PARENB | CSTOPB | CRTSCTS | HUPCL);
    tio.c_cflag |= CS8 | CLOCAL | CREAD;
    tio.c_cc[VMIN] = 0;
    tio.c_cc[VTIME] = 0;
    if (cfsetispeed(&tio, B115200) != 0 || cfsetospeed(&tio, B115200) != 0) return false;
    return tcsetattr(fd, TCSANOW, &tio) == 0;
}

// Best effort: pseudo-terminals and some USB adapters do not support it.
void RequestLowLatency(int fd) {
    serial_struct serial{};
    if (ioctl(fd, TIOCGSERIAL, &serial) == 0) {
        serial.flags |= ASYNC_LOW_LATENCY;
        (void)ioctl(fd, TIOCSSERIAL, &serial);
    }
}

}  // namespace

std::unique_ptr<SerialPort> SerialPort::Open(const std::string& path) {
    const int fd = ::open(path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return nullptr;  // errno from open: ENOENT, EACCES, EISDIR, EBUSY (TIOCEXCL) ...
    // Closes the descriptor and leaves `reason` in errno for the caller.
    const auto refuse = [fd](int reason) {
        ::close(fd);
        errno = reason;
        return nullptr;
    };
    if (!isatty(fd)) return refuse(ENOTTY);
    // Exclusive use: an advisory lock that cooperating programs honour, plus TIOCEXCL
    // for the others (some drivers refuse it; the lock still stands).
    if (flock(fd, LOCK_EX | LOCK_NB) != 0) return refuse(errno == EWOULDBLOCK ? EBUSY : errno);
    (void)ioctl(fd, TIOCEXCL);
    if (!ConfigureLine(fd)) {
        const int reason = errno;
        (void)ioctl(fd, TIOCNXCL);
        return refuse(reason);
    }
    RequestLowLatency(fd);
    (void)tcflush(fd, TCIOFLUSH);
    return std::unique_ptr<SerialPort>(new SerialPort(fd));
}

SerialPort::~SerialPort() {
    (void)ioctl(fd_, TIOCNXCL);
    ::close(fd_);
}

bool SerialPort::WriteAll(std::span<const uint8_t> bytes, std::chrono::milliseconds limit) const {
    return link::WriteAll(fd_, bytes, Writer::kDevice, limit);
}

ssize_t SerialPort::ReadSome(std::span<uint8_t> buffer) const {
    ssize_t n;
    do {
        n = ::read(fd_, buffer.data(), buffer.size());
    } while (n < 0 && errno == EINTR);
    return n;
}

}  // namespace morvane::link
