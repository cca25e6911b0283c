// The board's end of the serial line: a new pseudo-terminal (the library opens its
// slave device) or a real serial device, with the frame reader on it. Destroying it
// stops the reader and closes the line, as pulling the cable would.
#pragma once

#include "frame_peer.h"
#include "pseudo_terminal.h"

#include <memory>
#include <optional>
#include <span>
#include <string>

namespace morvane::link {
class SerialPort;
}

namespace morvane::sim {

class BoardLine {
public:
    // `device` empty: a new pseudo-terminal. Throws std::system_error when the line
    // cannot be opened. `handler` runs on the reader thread for every decoded frame.
    BoardLine(const std::string& device, unsigned pace_baud, FramePeer::Handler handler);
    ~BoardLine();
    BoardLine(const BoardLine&) = delete;
    BoardLine& operator=(const BoardLine&) = delete;

    // The device to give MORVANE_PORT.
    const std::string& path() const { return path_; }
    bool Send(std::span<const uint8_t> wire) { return peer_->SendRaw(wire); }

private:
    std::optional<PseudoTerminal> pty_;
    std::unique_ptr<link::SerialPort> device_;
    std::string path_;
    std::unique_ptr<FramePeer> peer_;
};

}  // namespace morvane::sim
