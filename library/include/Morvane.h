/*
 * Morvane device library: the C interface of libMorvane.so.
 *
 * The board's MCU, its PoE controller and the external battery module are reached
 * over one serial line. Call Connect() once, then any other export from any thread,
 * then Disconnect(). Link with -lMorvane (pkg-config morvane, or the CMake package
 * Morvane with its target Morvane::Morvane).
 *
 * Connecting. Connect opens, in this order: the daemon morvaned at the socket named by
 * MORVANE_SOCKET, when it is set and a daemon listens there; the device named by
 * MORVANE_PORT, when it is set (and then no other); the daemon at its default socket
 * /run/morvane/morvane.sock, when one listens there; /dev/ttyS5, the board's MCU port;
 * /dev/morvane-mcu, a name a udev rule can give the port. ConnectPort opens the device
 * or daemon socket it is given and no other. The line is set to 115200 baud, 8N1, raw;
 * the port is taken exclusively (an advisory lock and TIOCEXCL), so a second process
 * that opens it gets RC_NOT_CONNECTED.
 *
 * Daemon. Several programs share one board through morvaned, which owns the port.
 * Through the daemon every export, result, wait, callback and Disconnect behaves as on
 * the port itself; the daemon serves the programs' calls in turn, first come, first
 * served. On the daemon's read-only socket, every request that would change the board
 * returns RC_READ_ONLY and is not sent.
 *
 * Threads and callbacks. Calls may come from any thread; they are served one at a time
 * (one request is on the wire at a time), in the order they were made, callbacks' calls
 * included. Events of the board (the sleep key, system alarms, the battery module's
 * events) reach the callbacks registered for them at once, one event at a time and in
 * the order the board sent them, on one delivery thread per kind of event, which the
 * first Connect starts and which may call any export (see Events below).
 *
 * Reconnecting. A request whose wait a Disconnect or Connect cut short may still be
 * answered. The next request on the same port goes out once that answer has come, or
 * once the request's whole wait and 250 ms after it have passed, so that no call is
 * ever given the answer to another.
 *
 * Forking. After fork, a child process starts disconnected and leaves its parent's
 * connection alone: its calls return RC_NOT_CONNECTED, it exits whether or not it calls
 * Disconnect, and its own Connect makes a connection of its own (to another line: a
 * port is held by one process at a time). It has no delivery thread until it connects.
 *
 * Waits. A call waits at most 1000 ms for its reply (2000 ms for ExBat_ exports). If the
 * line goes away while connected (a USB adapter unplugged, the daemon stopped), a
 * waiting call ends at once with RC_TIMEOUT and later calls return RC_WRITE_FAILED,
 * until Connect succeeds again. Disconnect likewise ends a waiting call at once.
 *
 * Results. Every transaction export returns a MorvaneResult; GetResultText gives a
 * static English text for each, as strerror does for errno. Outputs are written only on
 * RC_SUCCESS.
 *   RC_SUCCESS (1)         done; outputs are written
 *   RC_FAILED (0)          the device answered without a valid result
 *   2 to 255               a control's acknowledgement byte, passed through (the device
 *                          refused)
 *   RC_NOT_CONNECTED (-1)  not connected: before Connect every transaction returns it,
 *                          whatever its arguments
 *   RC_WRITE_FAILED (-2)   the request could not be written (the line went away)
 *   RC_TIMEOUT (-4)        no reply in time
 *   RC_THREAD_FAILED (-5)  Connect could not start the receive thread
 *   RC_BAD_ARGUMENT (-6)   an argument is out of range; nothing was sent
 *   RC_BAD_FRAME (-7)      the battery module's reply is not a well-formed frame
 *   RC_BAD_CRC (-8)        the battery module's reply has a wrong checksum
 *   RC_NULL_POINTER (-13)  a required pointer is null; nothing was sent
 *   RC_READ_ONLY (-14)     refused by the daemon's read-only socket; nothing was sent
 * Input values are compared as unsigned numbers, so a negative value is always out of
 * range. The link state is checked first, then the arguments.
 *
 * Errors. When Connect or ConnectPort fails, errno says why: of several candidates, the
 * first that exists but would not open; ENOENT when none exists.
 *   ENOENT        no such device
 *   EACCES        no permission to read and write it (on Debian: not in the group
 *                 dialout), or to use the daemon's socket (not in its group)
 *   EBUSY         another process holds the port
 *   ENOTTY        the file is not a serial port (a regular file, /dev/null ...)
 *   EISDIR        the name is a directory
 *   EAGAIN        RC_THREAD_FAILED: the receive thread could not be started
 *   ECONNREFUSED  no daemon listens at the socket
 *   ENODEV        the daemon has no port open now
 *   EPROTO        the daemon speaks another protocol version
 * Otherwise errno is what open(2) or the line settings (tcsetattr(3)) reported.
 *
 * Environment. The library reads these variables with secure_getenv(3): a process
 * running with AT_SECURE (a set-user-ID or set-group-ID program, or one with file
 * capabilities) ignores them all, so that its caller cannot point it at another device,
 * socket or file, nor switch on the trace.
 *   MORVANE_PORT          the device (or a daemon's socket) Connect opens, and no other
 *   MORVANE_SOCKET        a daemon's socket Connect tries first
 *   MORVANE_TRACE         when set, every frame written, received and dropped is
 *                         printed in hex to standard error
 *   MORVANE_REALTIME      when set to anything but "" or "0", the receive thread asks
 *                         for SCHED_FIFO at the highest priority (which needs the
 *                         privilege to), else for the highest nice value the system
 *                         grants; otherwise the library leaves the thread's priority as
 *                         the process has it
 *   MORVANE_SMBIOS_TABLE  a file holding a raw SMBIOS table, which Get_BIOS_Version and
 *                         Get_BIOS_Version_W read instead of the computer's
 * The first four are read at each Connect or ConnectPort, the last at each call that
 * reads the BIOS version.
 *
 * Unloading. When the library is unloaded, or the process exits while connected, it
 * disconnects, drops the events still waiting for their callbacks, gives running
 * callbacks up to 3 s to return and ends its delivery threads.
 */
#ifndef MORVANE_H
#define MORVANE_H

#include <stdint.h>
#ifndef __cplusplus
#include <uchar.h>
#endif

/* The daemon's socket: where Connect looks for morvaned when MORVANE_SOCKET names none,
 * and where morvaned listens unless its command line names another. */
#define MORVANE_DEFAULT_SOCKET "/run/morvane/morvane.sock"

#if defined(MORVANE_BUILDING_LIBRARY)
#define MORVANE_API __attribute__((visibility("default")))
#else
#define MORVANE_API
#endif

#ifdef __cplusplus
extern "C" {
#endif

enum MorvaneResult {
    RC_SUCCESS = 1,
    RC_FAILED = 0,
    RC_NOT_CONNECTED = -1,
    RC_WRITE_FAILED = -2,
    RC_TIMEOUT = -4,
    RC_THREAD_FAILED = -5,
    RC_BAD_ARGUMENT = -6,
    RC_BAD_FRAME = -7,
    RC_BAD_CRC = -8,
    RC_FRAME_OVERFLOW = -9, /* receive side only; never returned by an export */
    RC_NULL_POINTER = -13,
    RC_READ_ONLY = -14 /* refused by the daemon's read-only socket; nothing was sent */
};

/* ---- Connection ------------------------------------------------------------------ */

/* Opens and configures the port (115200 8N1, raw) and starts the receive thread; returns
 * once that thread runs. RC_SUCCESS, RC_NOT_CONNECTED (no port, or it is in use by another
 * process) or RC_THREAD_FAILED (the thread cannot be started; the port is closed again).
 * Calling it again reconnects. On failure errno says why (see Errors above). */
MORVANE_API int32_t Connect(void);
/* Connect on the named device (a path such as "/dev/ttyUSB0"), ignoring MORVANE_PORT and
 * the default ports; with NULL it is Connect(). An empty or missing name, or a device in
 * use by another process, gives RC_NOT_CONNECTED (errno as for Connect); otherwise as Connect, reconnecting
 * included (an existing connection is closed first, whatever the outcome). */
MORVANE_API int32_t ConnectPort(const char* device);
/* Stops the receive thread and closes the port. Harmless when not connected. */
MORVANE_API void Disconnect(void);

/* ---- Events ------------------------------------------------------------------------
 * The board's events (the sleep key, system alarms, the battery module's events) reach
 * the callbacks an application registers, one type of callback for each. */

typedef void (*KeyCallback)(void);                  /* the sleep key was pressed */
typedef void (*SystemAlarmCallback)(uint8_t flags); /* bit 0 over voltage, 1 lower voltage,
                                                       2 over temperature, 3 lower temperature,
                                                       4 fan error */
typedef void (*BatteryCallback)(uint8_t value);     /* an event of the battery module */

/* Register (or, with NULL, stop) a callback; any time, any thread, before or after Connect.
 * Events that arrive while none is registered are dropped, not kept for later. Each kind
 * of event has one delivery thread, started by the first Connect and kept until the
 * library is unloaded: it calls the callback registered at that moment for one event at
 * a time, in the order the board sent them, so the same callback never runs twice at
 * once, and a slow callback holds up only events of its own kind. Up to 1024 events of a
 * kind wait for their callback; when one more comes, the oldest waiting is dropped and
 * counted (GetDroppedEvents; with MORVANE_TRACE set, each is also traced). Disconnect
 * does not wait for a running callback (its later calls return RC_NOT_CONNECTED), and
 * events that came before it are still delivered; unloading drops the events still
 * waiting and gives a running callback time to return (see Unloading above). */
MORVANE_API void RegisterKeyCallBackFunction(KeyCallback callback);
MORVANE_API void RegisterSystemAlarmCallBackFunction(SystemAlarmCallback callback);
MORVANE_API void ExBat_RegisterBatteryCallBackFunction(BatteryCallback callback);

/* How many events of each kind were dropped since the library was loaded, because 1024
 * of their kind were already waiting for a callback that had not returned. Works whether
 * or not connected. Results: RC_SUCCESS; RC_NULL_POINTER. */
MORVANE_API int32_t GetDroppedEvents(uint32_t* keys, uint32_t* alarms, uint32_t* battery);

/* ---- MCU queries ------------------------------------------------------------------------
 * Each reads one piece of the MCU's state. Every output pointer must be non-null and is
 * written on RC_SUCCESS only. Results: RC_SUCCESS; RC_FAILED when the MCU answered with a
 * reply of the wrong length; RC_NOT_CONNECTED, RC_WRITE_FAILED, RC_TIMEOUT (no reply in
 * 1000 ms), RC_NULL_POINTER; RC_BAD_ARGUMENT where an input has a range (inputs are
 * checked before outputs). "0/1" outputs are single bits; "0-255" a whole status byte. */

MORVANE_API int32_t GetMCUVersion(int32_t* version);      /* MCU firmware release number, 0-255 */
MORVANE_API int32_t GetHWVersion(int32_t* revision);      /* PCB revision, 0-255: 0 = A, 1 = B, ... */
MORVANE_API int32_t GetDTPVersion(int32_t* version);      /* MCU DTP version number, 0-255 */
MORVANE_API int32_t GetBLVersion(int32_t* version);       /* MCU BL (boot loader) version number, 0-255 */
MORVANE_API int32_t GetIgnitionStatus(int32_t* ignition); /* 0 ignition off, 1 on (whole byte, 0-255) */
/* Input supply voltage in millivolts, 0-6553500, in steps of 100 mV. */
MORVANE_API int32_t GetSupplyVoltage(int32_t* millivolts);
MORVANE_API int32_t GetPowerType(int32_t* type); /* power-input type code, 0-255 */
/* Delayed power-off and power-on: delay codes 0-7, then their switches 0/1. Note the
 * order differs from SetDelayTimeOption (delays first here, each with its switch there). */
MORVANE_API int32_t GetDelayTimeOption(int32_t* power_off_delay, int32_t* power_on_delay, int32_t* delay_off_switch,
                                       int32_t* delay_on_switch);
MORVANE_API int32_t GetStartupShutdownOption(int32_t* level); /* low-battery protection level 0-3 */
/* RTC wake-up alarm time as the MCU holds it: hour, minute, second (each 0-255 as stored;
 * SetAlarmTimer writes 0-23, 0-59, 0-59). */
MORVANE_API int32_t GetAlarmTimer(int32_t* hour, int32_t* minute, int32_t* second);
/* Switches of WWAN module 1, its wake-up, and WWAN module 2: each 0 off, 1 on. */
MORVANE_API int32_t GetWWANStatus(int32_t* wwan1, int32_t* wwan1_wakeup, int32_t* wwan2);
/* Switches of WiFi module 1, WiFi module 2 and two further flags: each 0/1. */
MORVANE_API int32_t GetWiFiStatus(int32_t* wifi1, int32_t* wifi2, int32_t* flag3, int32_t* flag4);
MORVANE_API int32_t GetBTStatus(int32_t* state); /* Bluetooth: 0 off, 1 on */
/* GPS: the whole state byte, 0-255, unmasked (SetGPSControl writes 0 off or 1 on). */
MORVANE_API int32_t GetGPSStatus(int32_t* state);
MORVANE_API int32_t GetUSBStatus(int32_t* flag1, int32_t* flag2, int32_t* flag3); /* USB flags, each 0/1 */
MORVANE_API int32_t GetRTCStatus(int32_t* state); /* RTC wake-up: 0 disabled, 1 enabled */
/* Hardware watchdog: enabled 0/1, and its time-out in seconds, 0-255. */
MORVANE_API int32_t GetWatchdogConfig(int32_t* enabled, int32_t* timeout_seconds);
/* Digital outputs 1-4: each 0 low, 1 high. */
MORVANE_API int32_t GetMDOStatus(int32_t* out1, int32_t* out2, int32_t* out3, int32_t* out4);
/* Digital inputs 1-4: each 0 low, 1 high. */
MORVANE_API int32_t GetMDIStatus(int32_t* in1, int32_t* in2, int32_t* in3, int32_t* in4);
/* Reads count (1-127) consecutive G-sensor registers from first_register (0-57) into
 * buffer (at least count bytes). If the device returns fewer, only those are copied; the
 * rest of buffer is left as it was. Register 0 is the chip id, 50-55 the X/Y/Z samples
 * (int16 LE). Checked in order: first_register (RC_BAD_ARGUMENT), buffer
 * (RC_NULL_POINTER), count (RC_BAD_ARGUMENT). */
MORVANE_API int32_t GetGsensorData(int32_t first_register, uint8_t* buffer, int32_t count);
MORVANE_API int32_t GetInputFrequency(int32_t* hertz); /* input frequency in hertz, 0-65535 */
/* SIM selection (0/1) of WWAN module 0 or 1; another module gives RC_BAD_ARGUMENT. */
MORVANE_API int32_t GetSIMCardStatus(int32_t module, int32_t* selection);
/* Programmable LEDs 1-4: each 0 off, 1 on. */
MORVANE_API int32_t GetProgramLEDStatus(int32_t* led1, int32_t* led2, int32_t* led3, int32_t* led4);
MORVANE_API int32_t GetWakeOnLanStatus(int32_t* state);   /* wake-on-LAN: 0 disabled, 1 enabled */
MORVANE_API int32_t GetExternal12VStatus(int32_t* state); /* external 12 V output: 0 disabled, 1 enabled */
MORVANE_API int32_t GetPCIE_SATA_Mode(int32_t* mode);     /* mini-PCIe slot mode, 0-255 (0 or 1 as set) */

/* ---- MCU controls -----------------------------------------------------------------------
 * Each changes one setting of the MCU or makes it act; the Get of the same name reads the
 * setting back. Arguments are checked in order before anything is sent: a value outside
 * its range (switches: 0 or 1; negative values always) gives RC_BAD_ARGUMENT. The result
 * is the MCU's acknowledgement: 1 accepted; 0 or 2-255 refused, passed through as sent
 * (0 also when the acknowledgement is malformed). Further: RC_NOT_CONNECTED,
 * RC_WRITE_FAILED, RC_TIMEOUT (no acknowledgement in 1000 ms; the command may still have
 * taken effect). */

MORVANE_API int32_t SetLoadDefault(void); /* MCU returns to its default settings */
/* Sets the time of day of the MCU's clock (no date): hour 0-23, minute 0-59, second 0-59. */
MORVANE_API int32_t SetRTCTimer(int32_t hour, int32_t minute, int32_t second);
/* Delayed power-off and power-on: delays 0-7 (codes), switches 0/1. Note the argument
 * order differs from GetDelayTimeOption: each delay is followed by its switch. */
MORVANE_API int32_t SetDelayTimeOption(int32_t power_off_delay, int32_t delay_off_switch, int32_t power_on_delay,
                                       int32_t delay_on_switch);
MORVANE_API int32_t SetStartupShutdownOption(int32_t level); /* low-battery protection level 0-3 */
/* RTC wake-up alarm time: hour 0-23, minute 0-59, second 0-59. */
MORVANE_API int32_t SetAlarmTimer(int32_t hour, int32_t minute, int32_t second);
/* Switches of WWAN module 1, its wake-up, and WWAN module 2: each 0 off, 1 on. */
MORVANE_API int32_t SetWWANControl(int32_t wwan1, int32_t wwan1_wakeup, int32_t wwan2);
/* Switches of WiFi module 1, WiFi module 2 and two further flags: each 0/1. */
MORVANE_API int32_t SetWiFiControl(int32_t wifi1, int32_t wifi2, int32_t flag3, int32_t flag4);
MORVANE_API int32_t SetBTControl(int32_t state);                                /* Bluetooth: 0 off, 1 on */
MORVANE_API int32_t SetGPSControl(int32_t state);                               /* GPS: 0 off, 1 on */
MORVANE_API int32_t SetUSBControl(int32_t flag1, int32_t flag2, int32_t flag3); /* USB flags, each 0/1 */
MORVANE_API int32_t SetRTCControl(int32_t state);                               /* RTC wake-up: 0 disabled, 1 enabled */
MORVANE_API int32_t SetWatchdogControl(int32_t enabled);       /* hardware watchdog: 0 disabled, 1 enabled */
MORVANE_API int32_t SetWatchdogTimer(int32_t timeout_seconds); /* watchdog time-out, 3-255 seconds */
MORVANE_API int32_t SetFlashUpdate(void);                      /* MCU stores its current settings in its flash */
/* Digital outputs 1-4: each 0 low, 1 high. */
MORVANE_API int32_t SetMDOControl(int32_t out1, int32_t out2, int32_t out3, int32_t out4);
/* Writes count (1-64) bytes from data to consecutive G-sensor registers from
 * first_register (1-57; register 0, the chip id, is read-only). Checked in order:
 * first_register (RC_BAD_ARGUMENT), data (RC_NULL_POINTER), count (RC_BAD_ARGUMENT). */
MORVANE_API int32_t SetGsensorData(int32_t first_register, const uint8_t* data, int32_t count);
/* Routes SIM selection 0/1 to WWAN module 0/1. */
MORVANE_API int32_t SetSIMCardSelect(int32_t module, int32_t selection);
/* Programmable LEDs 1-4: each 0 off, 1 on. */
MORVANE_API int32_t SetProgramLEDControl(int32_t led1, int32_t led2, int32_t led3, int32_t led4);
MORVANE_API int32_t SetWakeOnLanControl(int32_t state);   /* wake-on-LAN: 0 disabled, 1 enabled */
MORVANE_API int32_t SetExternal12VControl(int32_t state); /* external 12 V output: 0 disabled, 1 enabled */
MORVANE_API int32_t SetPCIE_SATA_Mode(int32_t mode);      /* mini-PCIe slot mode 0/1 */

/* ---- PoE controller (ports 1-8) ---------------------------------------------------------
 * Queries of the power-sourcing controller for the eight PoE ports; pointers, outputs and
 * results as for the MCU queries. */

/* Controller firmware version: its two version bytes, 0-255 each, as it reports them. */
MORVANE_API int32_t GetPSEFWVersion(int32_t* major, int32_t* minor);
/* The controller's two temperature readings, signed, -128 to 127, as it reports them. */
MORVANE_API int32_t GetPSETemperature(int32_t* first, int32_t* second);
MORVANE_API int32_t GetTotalConsumption(int32_t* watts); /* output power of all ports, 0-255 W */
/* Writes exactly one byte: bit n-1 is 1 when port n is powered. */
MORVANE_API int32_t GetPOEStatus(uint8_t* powered);
/* Output power of one port, 0-255 W. Port 1-8 (else RC_BAD_ARGUMENT, checked before watts). */
MORVANE_API int32_t GetPortPowerConsumption(int32_t port, int32_t* watts);
/* Writes 8 bytes, port 1 first. Bits 0-2 detection: 0 unknown, 1 short, 2 Cpd too high,
 * 3 RSIG too low, 4 good, 5 RSIG too high, 6 open circuit. Bits 4-6 class: 0 unknown,
 * 1-4 class 1-4, 6 class 0, 7 over-current. */
MORVANE_API int32_t GetAllPortLinkStatus(uint8_t* link_record);

/* ---- External battery module (through the MCU; 2000 ms wait) ------------------------ */
/* Beyond the codes above: RC_FAILED (0) when the MCU answers without a module frame or
 * the module's reply has the wrong length; RC_BAD_FRAME for a reply that is not a
 * well-formed frame (or is longer than 128 bytes) or answers another command; RC_BAD_CRC
 * for a reply with a wrong checksum. The Set functions return the module's
 * acknowledgement byte (1 accepted, 0 or 2-255 refused). */

MORVANE_API int32_t ExBat_GetMCUVersion(int32_t* version);
MORVANE_API int32_t ExBat_GetHWVersion(int32_t* version);
MORVANE_API int32_t ExBat_GetDTPVersion(int32_t* version);
MORVANE_API int32_t ExBat_GetBLVersion(int32_t* version);
MORVANE_API int32_t ExBat_GetIgnitionStatus(int32_t* ignition);
MORVANE_API int32_t ExBat_GetSupplyVoltage(int32_t* millivolts);
MORVANE_API int32_t ExBat_GetPowerType(int32_t* type);
MORVANE_API int32_t ExBat_GetPowerRange(int32_t* range);
MORVANE_API int32_t ExBat_GetMDOStatus(int32_t* out1, int32_t* out2);
MORVANE_API int32_t ExBat_SetFlashUpdate(void);                      /* module saves its settings */
MORVANE_API int32_t ExBat_SetMDOControl(int32_t out1, int32_t out2); /* each 0/1 */
MORVANE_API int32_t ExBat_GetBackupBatteryStatus(int32_t* status);
MORVANE_API int32_t ExBat_GetSmartBatteryVoltage(int32_t* millivolts);
MORVANE_API int32_t ExBat_GetSmartBatteryTemperature(int32_t* celsius); /* signed */
MORVANE_API int32_t ExBat_GetSmartBatteryStatus(int32_t* status);       /* 16-bit status word */
MORVANE_API int32_t ExBat_GetSmartBatteryCapacity(int32_t* percent);
MORVANE_API int32_t ExBat_GetSmartBatteryCurrent(int32_t* current); /* signed 16-bit */
MORVANE_API int32_t ExBat_GetThresholdSetting(int32_t* first_millivolts, int32_t* second_millivolts);
MORVANE_API int32_t ExBat_GetDelayTimeStatus(int32_t* status);
MORVANE_API int32_t ExBat_GetDelayTimeNow(int32_t* seconds);   /* signed */
MORVANE_API int32_t ExBat_SetDelayTimeControl(int32_t option); /* 0-5 */

/* ---- The daemon ------------------------------------------------------------------------ */

/* When connected through morvaned (see Daemon above): its counters since it started, as
 * text, one counter a line: its name, a tab, the label that says which of its kind
 * ("outcome=answered", "reason=stopped_reading", or empty), a tab and its value; the
 * text ends with a NUL. The counters are the requests by outcome (answered, unanswered,
 * refused, asker_left), programs_connected, programs_turned_away and programs_left by
 * reason, frames_to_everyone by kind (key, system_alarm, battery_event, other),
 * line_losses and accept_pauses. 2 KiB hold them all. RC_SUCCESS; RC_NOT_CONNECTED;
 * RC_NULL_POINTER; RC_BAD_ARGUMENT when size cannot hold the text; RC_FAILED when the
 * connection is the port itself; RC_WRITE_FAILED or RC_TIMEOUT when the daemon cannot be
 * asked or does not answer. */
MORVANE_API int32_t GetDaemonCounters(char* buffer, int32_t size);

/* ---- Result texts (no connection needed) -------------------------------------------- */

/* A short English text for a result code, like strerror: "Success", "Not connected", ...;
 * 2-255 share one text (a refused command), and any code not listed above gives
 * "Unknown result code". The text is static: never freed or changed by the caller. */
MORVANE_API const char* GetResultText(int32_t code);

/* ---- Versions (no connection needed) ------------------------------------------------- */

/* Writes 1 and 0 (library version 1.0) when both pointers are non-null. */
MORVANE_API void Get_DLL_Version(int32_t* major, int32_t* minor);
/* Copies the BIOS version string with its terminating zero into buffer (size bytes).
 * 1 on success (an empty string when the firmware names none); 0 when it cannot be read,
 * is longer than 999 bytes or does not fit (buffer then unchanged). Source: the raw
 * SMBIOS table /sys/firmware/dmi/tables/DMI (root only), else
 * /sys/class/dmi/id/bios_version; MORVANE_SMBIOS_TABLE, when set, names a table file to
 * read instead, and then nothing else is read. */
MORVANE_API uint8_t Get_BIOS_Version(char* buffer, int32_t size);
/* The same as UTF-16 code units: decoded as UTF-8 when the bytes are valid UTF-8, else
 * one code unit per byte (Latin-1). size counts code units and must exceed the string's
 * length in bytes. */
MORVANE_API uint8_t Get_BIOS_Version_W(char16_t* buffer, uint32_t size);

#ifdef __cplusplus
}
#endif

#endif /* MORVANE_H */
