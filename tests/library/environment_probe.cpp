// Shows what the library made of the environment, from a process of its own (which the
// secure-environment test also runs set-user-ID): whether the process runs with
// AT_SECURE and the BIOS version it reads; with the argument "connect", the result of
// Connect, or with a device, of ConnectPort on it, and once connected the result of a
// query (which a trace would show) and whether a thread of the process runs under
// SCHED_FIFO.
#include "Morvane.h"

#include <cstdio>
#include <dirent.h>
#include <sched.h>
#include <string>
#include <sys/auxv.h>

namespace {

bool SomeThreadIsRealTime() {
    bool found = false;
    if (DIR* tasks = opendir("/proc/self/task")) {
        while (const dirent* task = readdir(tasks)) {
            if (task->d_name[0] != '.' && sched_getscheduler(std::stoi(task->d_name)) == SCHED_FIFO) found = true;
        }
        closedir(tasks);
    }
    return found;
}

}  // namespace

// Under AddressSanitizer, no leak check at exit: it stops the process's threads by tracing
// them, which a set-user-ID process does not allow, and its failure would end the probe
// before its output is written.
extern "C" [[gnu::visibility("default")]] int __lsan_is_turned_off() { return 1; }

int main(int argc, char** argv) {
    std::printf("at_secure %lu\n", getauxval(AT_SECURE));
    char bios[1000];
    std::printf("bios %s\n", Get_BIOS_Version(bios, sizeof bios) ? bios : "(none)");
    if (argc < 2) return 0;
    const int32_t connected = std::string(argv[1]) == "connect" ? Connect() : ConnectPort(argv[1]);
    std::printf("connect %d\n", connected);
    if (connected == RC_SUCCESS) {
        int32_t version = 0;
        std::printf("query %d\n", GetMCUVersion(&version));
        std::printf("realtime %d\n", SomeThreadIsRealTime() ? 1 : 0);
        Disconnect();
    }
    return 0;
}
