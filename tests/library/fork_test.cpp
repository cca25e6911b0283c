// A process that forks while it is connected: its calls and events go on as if nothing
// happened, while each child finds its library disconnected, calls that fail at once,
// exits at once (whether or not it calls Disconnect first), and can connect to a line of
// its own.
#include "connected_fixture.h"
#include "event_recorder.h"
#include "protocol_bytes.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

using namespace morvane::test;
using namespace std::chrono_literals;

namespace {

// Under the sanitizers the children do not connect again: a thread-sanitized child may
// not start threads after a multi-threaded fork, and this compiler's AddressSanitizer
// does not hold its allocator's locks across fork, so a child that allocates much may
// find one held by a thread it does not have.
#if defined(__SANITIZE_THREAD__) || defined(__SANITIZE_ADDRESS__)
constexpr bool kChildMayConnect = false;
#else
constexpr bool kChildMayConnect = true;
#endif

const pid_t g_parent = ::getpid();

}  // namespace

// A child's memory holds what the parent's other threads were building when it forked;
// LeakSanitizer, when built in, would call that lost at the child's exit.
extern "C" int __lsan_is_turned_off();
extern "C" [[gnu::visibility("default")]] int __lsan_is_turned_off() { return ::getpid() != g_parent; }

namespace {

// Exit codes of a child, each naming what went wrong.
enum ChildFailure { kCallNotRefused = 10, kOwnConnectFailed, kOwnCallFailed };

// The child's whole life: optionally Disconnect; a call that must find the library
// disconnected; then, on even rounds, a connection of its own to `own_port`.
[[noreturn]] void ChildLife(int round, const std::string& own_port) {
    if (round % 2 == 1) Disconnect();
    int32_t version = 0;
    if (GetMCUVersion(&version) != RC_NOT_CONNECTED) ::_exit(kCallNotRefused);
    if (kChildMayConnect && round % 4 == 0) {
        if (ConnectPort(own_port.c_str()) != RC_SUCCESS) ::_exit(kOwnConnectFailed);
        if (GetMCUVersion(&version) != RC_SUCCESS || version != 0x2B) ::_exit(kOwnCallFailed);
        if (round % 8 == 0) Disconnect();
    }
    std::exit(0);  // runs the library's unload hook, as a child returning from main would
}

class ForkTest : public ConnectedTest {};

TEST_F(ForkTest, ChildrenComeAndGoWhileTheParentCallsAndReceives) {
    g_seen.Clear();
    ScriptedBoard childs_board;  // the line children connect to; its thread stays in this process
    childs_board.Reply(kMcuVersion, {0x2B});
    board().Reply(kMcuVersion, {0x2A});
    RegisterSystemAlarmCallBackFunction(RecordAlarm);
    std::atomic<bool> done{false};
    std::atomic<int> answered{0}, failed{0};
    std::vector<std::jthread> threads;
    for (int i = 0; i < 2; ++i) {
        threads.emplace_back([&] {
            while (!done) {
                int32_t version = 0;
                (GetMCUVersion(&version) == RC_SUCCESS && version == 0x2A ? answered : failed)++;
            }
        });
    }
    std::atomic<int> alarms_sent{0};
    threads.emplace_back([&] {
        while (!done) {
            if (board().SendFrame(kAlarmEvent, {static_cast<uint8_t>(alarms_sent.load())})) ++alarms_sent;
            std::this_thread::sleep_for(1ms);
        }
    });

    constexpr int kChildren = 24;
    int late = 0, bad_exits = 0;
    for (int round = 0; round < kChildren; ++round) {
        std::fflush(nullptr);  // nothing buffered for the child to print again
        const pid_t child = ::fork();
        ASSERT_GE(child, 0);
        if (child == 0) ChildLife(round, childs_board.port());
        int status = 0;
        pid_t ended = 0;
        for (const auto end = std::chrono::steady_clock::now() + 3s;
             (ended = ::waitpid(child, &status, WNOHANG)) == 0 && std::chrono::steady_clock::now() < end;) {
            std::this_thread::sleep_for(1ms);
        }
        if (ended == 0) {
            ++late;
            ADD_FAILURE() << "child " << round << " still there after 3 s";
            ::kill(child, SIGKILL);
            ::waitpid(child, &status, 0);
        } else if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
            ++bad_exits;
            ADD_FAILURE() << "child " << round << " ended with status " << status;
        }
    }
    const int answered_during_forks = answered;
    // The parent still calls and receives after the last child has gone.
    std::this_thread::sleep_for(100ms);
    const int alarms_then = alarms_sent;
    done = true;
    threads.clear();
    EXPECT_EQ(late, 0) << "children still there 3 s after they were forked";
    EXPECT_EQ(bad_exits, 0);
    EXPECT_EQ(failed.load(), 0) << "the parent's calls that failed while children came and went";
    EXPECT_GT(answered.load(), answered_during_forks) << "the parent's calls stopped";
    EXPECT_TRUE(g_seen.WaitUntil([&](const EventRecord& s) { return s.alarms.size() >= std::size_t(alarms_then); }))
        << "the parent's events stopped";
    RegisterSystemAlarmCallBackFunction(nullptr);
}

}  // namespace
