// Returns from main while its key callback is still calling exports, without calling
// Disconnect: the library has to end that cleanly as the process exits. Prints
// "callback running" once the callback has started; exits with 0 when all went well.
#include "Morvane.h"

#include <atomic>
#include <chrono>
#include <cstdio>
#include <thread>

namespace {

std::atomic<bool> g_running{false};

void CallUntilDisconnected() {
    g_running = true;
    int32_t version = 0;
    while (GetMCUVersion(&version) != RC_NOT_CONNECTED) {
    }
}

}  // namespace

int main() {
    RegisterKeyCallBackFunction(CallUntilDisconnected);
    if (Connect() != RC_SUCCESS) return 2;
    int32_t version = 0;
    (void)GetMCUVersion(&version);  // lets the board know the line is up
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (!g_running && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    if (!g_running) return 3;
    std::printf("callback running\n");
    return 0;
}
