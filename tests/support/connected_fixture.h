// A test fixture whose library is connected to a ScriptedBoard through a real pty.
#pragma once

#include "Morvane.h"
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
        ::setenv("MORVANE_PORT", board_->port().c_str(), 1);
        ASSERT_EQ(Connect(), RC_SUCCESS);
    }
    void TearDown() override {
        Disconnect();
        board_.reset();
    }
    ScriptedBoard& board() { return *board_; }

private:
    std::unique_ptr<ScriptedBoard> board_;
};

}  // namespace morvane::test
