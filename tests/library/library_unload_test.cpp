// The library loaded at run time and unloaded again: dlclose disconnects and really
// unmaps it (nothing in it makes the dynamic loader keep it), so the port is free for
// another process at once.
#include "protocol_bytes.h"
#include "run_command.h"
#include "scripted_board.h"

#include <cstdio>
#include <dlfcn.h>
#include <gtest/gtest.h>
#include <string>

namespace {

using morvane::test::RunCommand;
using morvane::test::ScriptedBoard;
using ConnectPortFunction = int32_t (*)(const char*);
using VersionFunction = int32_t (*)(int32_t*);

constexpr int32_t kSuccess = 1;

TEST(LibraryUnload, DlcloseUnloadsAndFreesThePortForAnotherProcess) {
    ScriptedBoard board;
    board.Reply(morvane::test::kMcuVersion, {0x2A});
    for (int round = 0; round < 2; ++round) {
        void* library = dlopen(MORVANE_LIBRARY, RTLD_NOW | RTLD_LOCAL);
        ASSERT_NE(library, nullptr) << dlerror();
        const auto connect_port = reinterpret_cast<ConnectPortFunction>(dlsym(library, "ConnectPort"));
        const auto mcu_version = reinterpret_cast<VersionFunction>(dlsym(library, "GetMCUVersion"));
        ASSERT_NE(connect_port, nullptr);
        ASSERT_NE(mcu_version, nullptr);
        ASSERT_EQ(connect_port(board.port().c_str()), kSuccess);
        int32_t version = 0;
        EXPECT_EQ(mcu_version(&version), kSuccess);
        EXPECT_EQ(version, 0x2A);
        // Held here, the port is refused to another process...
        EXPECT_EQ(RunCommand(std::string(CONNECT_PROBE) + " port " + board.port() + " 2>&1"), "connect -1 EBUSY\n");
        ASSERT_EQ(dlclose(library), 0) << dlerror();
        // ...and once unloaded, the library is gone from the process and the port is free.
        EXPECT_EQ(dlopen(MORVANE_LIBRARY, RTLD_NOW | RTLD_NOLOAD), nullptr) << "still loaded after dlclose";
        EXPECT_EQ(RunCommand(std::string(CONNECT_PROBE) + " port " + board.port() + " version 2>/dev/null"),
                  "connect 1\nversion 1 42\n");
    }
}

}  // namespace
