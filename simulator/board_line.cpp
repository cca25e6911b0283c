/*
 * Opens a pseudo-terminal or a named device, keeps it as a member and runs a FramePeer on its
 * descriptor until destruction.
 */
#include "board_line.h"

#include "serial_port.h"

#include <cerrno>
#include <system_error>

namespace morvane::sim {

BoardLine::BoardLine(const std::string& device, unsigned pace_baud, FramePeer::Handler handler) {
    int fd = -1;
    if (device.empty()) {
        pty_.emplace();
        fd = pty_->master_fd();
        path_ = pty_->slave_path();
    } else {
        device_ = link::SerialPort::Open(device);
        // An errno of 0 would produce an exception that reports success, so EIO replaces it.
        if (!device_) throw std::system_error(errno ? errno : EIO, std::generic_category(), device);
        fd = device_->fd();
        path_ = device;
    }
    peer_ = std::make_unique<FramePeer>(fd);
    peer_->SetPacing(pace_baud);
    // Started last, once pacing is set.
    peer_->Start(std::move(handler));
}

BoardLine::~BoardLine() {
    peer_->Stop();  // before the descriptor it reads is closed
}

}  // namespace morvane::sim
