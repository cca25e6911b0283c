/* A C caller of GetMCUVersion, the baseline of the Python binding's overhead per call:
 * connects to PORT, makes CALLS calls and prints the mean time of one in microseconds.
 * With PORT "-" it does not connect: each call then returns RC_NOT_CONNECTED at once, and
 * the time is the call's own cost, without the line.
 *   mcu_version_calls PORT|- CALLS */
#include <Morvane.h>
#include <stdbool.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <time.h>

static double Seconds(void) {
    struct timespec now;
    clock_gettime(CLOCK_MONOTONIC, &now);
    return (double)now.tv_sec + (double)now.tv_nsec / 1e9;
}

int main(int argc, char** argv) {
    if (argc != 3) {
        fprintf(stderr, "usage: mcu_version_calls PORT|- CALLS\n");
        return 2;
    }
    const long calls = strtol(argv[2], NULL, 10);
    const bool connect = strcmp(argv[1], "-") != 0;
    if (connect && ConnectPort(argv[1]) != RC_SUCCESS) {
        fprintf(stderr, "cannot connect to %s\n", argv[1]);
        return 1;
    }
    const int32_t expected = connect ? RC_SUCCESS : RC_NOT_CONNECTED;
    int32_t version = 0;
    const double start = Seconds();
    for (long i = 0; i < calls; ++i) {
        if (GetMCUVersion(&version) != expected) {
            fprintf(stderr, "GetMCUVersion failed\n");
            return 1;
        }
    }
    printf("%.3f\n", (Seconds() - start) / (double)calls * 1e6);
    Disconnect();
    return 0;
}
