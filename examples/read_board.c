/* Reads the board through libMorvane and prints what it finds: a plain C program, as an
 * application would use the library. "--port DEVICE" names the serial device (else the
 * library's own choice); with "--watch SECONDS" it then prints the board's events for
 * that long. Exits 0 when every read succeeded, 2 on a bad option.
 *
 * Build it against the installed kit (the package libmorvane-dev):
 *   $ cc -Wall -Wextra read_board.c $(pkg-config --cflags --libs morvane) -o read_board
 */
#include "Morvane.h"

#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <time.h>

/* Reads that failed once connected; any such failure makes the exit status 1. Only the main thread
   touches it, since the callbacks do nothing but print, so it needs no lock. */
static int failures;

/* Callbacks run on threads of their own; each prints one whole line. */
static void on_key(void) {
    printf("event: sleep key\n");
    /* Into a pipe or file stdout is block-buffered; without the flush an event would show up only
       when the buffer fills or the program ends. */
    fflush(stdout);
}
static void on_alarm(uint8_t flags) {
    printf("event: system alarm 0x%02X\n", flags);
    fflush(stdout);
}
static void on_battery(uint8_t value) {
    printf("event: battery module 0x%02X\n", value);
    fflush(stdout);
}

/* Called after every read on the connected board, successful or not: it stays silent on
   RC_SUCCESS, because the caller has then already printed the value. */
static void report(const char* what, int32_t result) {
    if (result != RC_SUCCESS) {
        printf("%-28s failed: %s (%d)\n", what, GetResultText(result), (int)result);
        ++failures;
    }
}

int main(int argc, char** argv) {
    const char* port = NULL;
    int watch_seconds = 0;
    /* Options come in pairs of name and value. A name at the end without its value fails i + 1 <
       argc in both branches and ends in the usage text: "--port" alone gives argc 2, and 2 < 2 is
       false. */
    for (int i = 1; i < argc; i += 2) {
        if (i + 1 < argc && strcmp(argv[i], "--port") == 0) {
            port = argv[i + 1];
        } else if (i + 1 < argc && strcmp(argv[i], "--watch") == 0) {
            watch_seconds = atoi(argv[i + 1]);
        } else {
            fprintf(stderr, "usage: %s [--port DEVICE] [--watch SECONDS]\n", argv[0]);
            return 2;
        }
    }
    int32_t major = 0, minor = 0;
    Get_DLL_Version(&major, &minor);
    printf("%-28s %d.%d\n", "library version", (int)major, (int)minor);

    char bios[64];
    /* Asked before the port is opened and not passed to report(), so an unknown BIOS version
       leaves the exit status as it is. */
    printf("%-28s %s\n", "BIOS version", Get_BIOS_Version(bios, (int32_t)sizeof bios) ? bios : "unknown");

    int32_t result = ConnectPort(port);
    if (result != RC_SUCCESS) {
        printf("Connect to device failed: %s (%d)\n", GetResultText(result), (int)result);
        return 1;
    }

    /* Shared by the reads below, each overwriting what the one before left. A value is therefore
       printed only under its own RC_SUCCESS, or an older reading could appear under the wrong
       label. */
    int32_t a = 0, b = 0, c = 0, d = 0;
    if ((result = GetMCUVersion(&a)) == RC_SUCCESS) printf("%-28s %d\n", "MCU firmware", (int)a);
    report("MCU firmware", result);
    /* The revision is a number counted from A: 0 prints as A, 2 as C. */
    if ((result = GetHWVersion(&a)) == RC_SUCCESS) printf("%-28s %c\n", "PCB revision", (char)('A' + a));
    report("PCB revision", result);
    if ((result = GetIgnitionStatus(&a)) == RC_SUCCESS) printf("%-28s %s\n", "ignition", a ? "on" : "off");
    report("ignition", result);
    /* The reading is in thousandths of a volt: 12600 prints as 12.6 V. Dividing by 1000.0 rather
       than 1000 keeps the fraction. */
    if ((result = GetSupplyVoltage(&a)) == RC_SUCCESS) printf("%-28s %.1f V\n", "supply voltage", a / 1000.0);
    report("supply voltage", result);
    if ((result = GetWatchdogConfig(&a, &b)) == RC_SUCCESS)
        printf("%-28s %s, %d s\n", "watchdog", a ? "enabled" : "disabled", (int)b);
    report("watchdog", result);
    if ((result = GetWWANStatus(&a, &b, &c)) == RC_SUCCESS)
        printf("%-28s WWAN1 %d (wake-up %d), WWAN2 %d\n", "radios", (int)a, (int)b, (int)c);
    report("radios", result);
    if ((result = GetAlarmTimer(&a, &b, &c)) == RC_SUCCESS)
        printf("%-28s %02d:%02d:%02d\n", "RTC wake-up alarm", (int)a, (int)b, (int)c);
    report("RTC wake-up alarm", result);
    if ((result = GetMDIStatus(&a, &b, &c, &d)) == RC_SUCCESS)
        printf("%-28s %d %d %d %d\n", "digital inputs", (int)a, (int)b, (int)c, (int)d);
    report("digital inputs", result);

    uint8_t gsensor[6];
    if ((result = GetGsensorData(50, gsensor, 6)) == RC_SUCCESS) {
        /* Each axis is two bytes, low byte first. The cast to int16_t brings back the sign: 0x18
           and 0xFC join to 0xFC18, which is 64536 as an int and -1000 after the cast. */
        printf("%-28s X %d  Y %d  Z %d\n", "G-sensor samples", (int)(int16_t)(gsensor[0] | gsensor[1] << 8),
               (int)(int16_t)(gsensor[2] | gsensor[3] << 8), (int)(int16_t)(gsensor[4] | gsensor[5] << 8));
    }
    report("G-sensor samples", result);

    uint8_t powered = 0;
    if ((result = GetPOEStatus(&powered)) == RC_SUCCESS) printf("%-28s 0x%02X\n", "PoE ports powered", powered);
    report("PoE ports powered", result);
    if ((result = GetTotalConsumption(&a)) == RC_SUCCESS) printf("%-28s %d W\n", "PoE total output", (int)a);
    report("PoE total output", result);

    if ((result = ExBat_GetSmartBatteryVoltage(&a)) == RC_SUCCESS)
        printf("%-28s %.2f V\n", "battery module voltage", a / 1000.0);
    report("battery module voltage", result);
    if ((result = ExBat_GetSmartBatteryCapacity(&a)) == RC_SUCCESS) printf("%-28s %d %%\n", "battery capacity", (int)a);
    report("battery capacity", result);
    if ((result = ExBat_GetSmartBatteryTemperature(&a)) == RC_SUCCESS)
        printf("%-28s %d C\n", "battery temperature", (int)a);
    report("battery temperature", result);

    /* Without --watch the count stays 0 and no callback is ever registered. */
    if (watch_seconds > 0) {
        RegisterKeyCallBackFunction(on_key);
        RegisterSystemAlarmCallBackFunction(on_alarm);
        ExBat_RegisterBatteryCallBackFunction(on_battery);
        printf("watching events for %d s\n", watch_seconds);
        /* Pushes out the readings printed so far, which could otherwise sit in the buffer until
           the first event's flush. */
        fflush(stdout);
        const struct timespec pause = {watch_seconds, 0};
        /* The main thread only waits here; events are printed meanwhile from the callbacks' own
           threads. */
        nanosleep(&pause, NULL);
        /* The callbacks are taken back while the port is still open, before Disconnect(). */
        RegisterKeyCallBackFunction(NULL);
        RegisterSystemAlarmCallBackFunction(NULL);
        ExBat_RegisterBatteryCallBackFunction(NULL);
    }

    Disconnect();
    return failures == 0 ? 0 : 1;
}
