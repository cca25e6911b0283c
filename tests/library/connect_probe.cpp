// Connects from a process of its own: prints the result of Connect (or, with "port PATH"
// first, of ConnectPort on PATH), with the name of errno when it failed, and, with the
// argument "version", of GetMCUVersion; with "hold", keeps the port until stdin closes.
#include "Morvane.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

int main(int argc, char** argv) {
    int first = 1;
    int32_t connected;
    if (argc > 2 && std::strcmp(argv[1], "port") == 0) {
        connected = ConnectPort(argv[2]);
        first = 3;
    } else {
        connected = Connect();
    }
    if (connected == RC_SUCCESS) {
        std::printf("connect %d\n", connected);
    } else {
        const char* reason = strerrorname_np(errno);
        std::printf("connect %d %s\n", connected, reason ? reason : "no errno");
    }
    for (int i = first; i < argc; ++i) {
        if (std::strcmp(argv[i], "version") == 0) {
            int32_t version = -1;
            const int32_t result = GetMCUVersion(&version);
            std::printf("version %d %d\n", result, version);
        } else if (std::strcmp(argv[i], "hold") == 0) {
            std::fflush(stdout);
            while (std::getchar() != EOF) {
            }
        }
    }
    std::fflush(stdout);
    Disconnect();
    return 0;
}
