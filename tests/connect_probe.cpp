// Connects from a process of its own: prints the result of Connect and, with the
// argument "version", of GetMCUVersion; with "hold", keeps the port until stdin closes.
#include "Morvane.h"

#include <cstdio>
#include <cstring>

int main(int argc, char** argv) {
    const int32_t connected = Connect();
    std::printf("connect %d\n", connected);
    for (int i = 1; i < argc; ++i) {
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
