#include "pseudo_terminal.h"

#include <array>
#include <cerrno>
#include <cstdlib>
#include <fcntl.h>
#include <system_error>
#include <termios.h>
#include <unistd.h>

namespace morvane::sim {

PseudoTerminal::PseudoTerminal() {
    master_fd_ = posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
    std::array<char, 128> name{};
    if (master_fd_ < 0 || grantpt(master_fd_) != 0 || unlockpt(master_fd_) != 0 ||
        ptsname_r(master_fd_, name.data(), name.size()) != 0) {
        const int error = errno;
        if (master_fd_ >= 0) ::close(master_fd_);
        throw std::system_error(error, std::generic_category(), "pseudo-terminal");
    }
    slave_path_ = name.data();
    (void)fcntl(master_fd_, F_SETFL, fcntl(master_fd_, F_GETFL) | O_NONBLOCK);
    // Holding the slave open keeps the master readable while no library is connected,
    // and raw mode keeps the line discipline from echoing or translating bytes.
    slave_keepalive_fd_ = ::open(slave_path_.c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (slave_keepalive_fd_ >= 0) {
        termios tio{};
        if (tcgetattr(slave_keepalive_fd_, &tio) == 0) {
            cfmakeraw(&tio);
            (void)tcsetattr(slave_keepalive_fd_, TCSANOW, &tio);
        }
    }
}

PseudoTerminal::~PseudoTerminal() {
    Hangup();
    if (slave_keepalive_fd_ >= 0) ::close(slave_keepalive_fd_);
}

void PseudoTerminal::Hangup() {
    if (master_fd_ >= 0) ::close(master_fd_);
    master_fd_ = -1;
}

}  // namespace morvane::sim
