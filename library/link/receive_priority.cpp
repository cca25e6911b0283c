/*
 * Reads the request for real-time from the environment, and raises the calling thread by trying
 * the strongest setting first and stopping at the first one granted.
 */
#include "receive_priority.h"

#include <cstdlib>
#include <cstring>
#include <pthread.h>
#include <sched.h>
#include <sys/resource.h>
#include <unistd.h>

namespace morvane::link {

bool RealTimeRequested() {
    const char* asked = ::secure_getenv("MORVANE_REALTIME");
    return asked != nullptr && *asked != '\0' && std::strcmp(asked, "0") != 0;
}

void RaiseToRealTime() {
    sched_param param{};
    param.sched_priority = sched_get_priority_max(SCHED_FIFO);
    if (pthread_setschedparam(pthread_self(), SCHED_FIFO, &param) == 0) return;
    // Tries -20, -15, -10 and -5; on Linux a thread id here changes that thread alone.
    for (int nice_value = -20; nice_value < 0; nice_value += 5) {
        if (setpriority(PRIO_PROCESS, static_cast<id_t>(gettid()), nice_value) == 0) return;
    }
}

}  // namespace morvane::link
