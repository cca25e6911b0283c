// A test fixture whose library is connected to a ScriptedBoard through a real pty;
// through morvaned between the two when MORVANE_TEST_DAEMON names it.
#pragma once

#include "Morvane.h"
#include "daemon_process.h"
#include "protocol_bytes.h"
#include "scripted_board.h"

#include <cstdlib>
#include <gtest/gtest.h>
#include <memory>

namespace morvane::test {

class ConnectedTest : public ::testing::Test {
protected:
    void SetUp() override {
        board_ = std::make_unique<ScriptedBoard>();
        if (const std::string daemon = DaemonUnderTest(); !daemon.empty()) {
            daemon_ = std::make_unique<DaemonProcess>(daemon, board_->port());
            ASSERT_TRUE(daemon_->running());
            ::setenv("MORVANE_PORT", daemon_->socket().c_str(), 1);
        } else {
            ::setenv("MORVANE_PORT", board_->port().c_str(), 1);
        }
        ASSERT_EQ(Connect(), RC_SUCCESS);
    }
    void TearDown() override {
        Disconnect();
        daemon_.reset();
        board_.reset();
    }
    ScriptedBoard& board() { return *board_; }
    // What the library connects to: the board's port, or the daemon's socket.
    std::string line() const { return daemon_ ? daemon_->socket() : board_->port(); }

private:
    std::unique_ptr<ScriptedBoard> board_;
    std::unique_ptr<DaemonProcess> daemon_;
};

}  // namespace morvane::test
