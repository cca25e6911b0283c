/*
 * Morvane device library: the C interface of libMorvane.so.
 *
 * The board's MCU, its PoE controller and the external battery module are reached
 * over one serial line. Call Connect() once, then any export below from any thread
 * (calls are serialised: one request is on the wire at a time), then Disconnect().
 *
 * Results. Every transaction export returns a MorvaneResult:
 *   RC_SUCCESS (1)        done; outputs are written (outputs are written only then)
 *   RC_FAILED (0)         the device answered without a valid result
 *   2 to 255              a control's acknowledgement byte, passed through (the device refused)
 *   negative              RC_NOT_CONNECTED, RC_WRITE_FAILED, RC_TIMEOUT, RC_BAD_ARGUMENT,
 *                         RC_BAD_FRAME, RC_BAD_CRC, RC_NULL_POINTER
 * A call waits at most 1000 ms for its reply (2000 ms for ExBat_ exports). Input values
 * are compared as unsigned numbers, so a negative value is always out of range. The
 * link state is checked first: before Connect every transaction returns RC_NOT_CONNECTED,
 * whatever its arguments. Nothing is sent when an argument check fails.
 *
 * Port. Connect opens the device named by the environment variable MORVANE_PORT when it
 * is set, otherwise /dev/ttyS5, then /dev/morvane-mcu. The port is taken exclusively.
 * MORVANE_TRACE, when set, prints every frame in hex to standard error.
 */
#ifndef MORVANE_H
#define MORVANE_H

#include <stdint.h>
#ifndef __cplusplus
#include <uchar.h>
#endif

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
    RC_NULL_POINTER = -13
};

/* Event callbacks. Each runs on a thread of its own and may call any export. */
typedef void (*KeyCallback)(void);                   /* the sleep key was pressed */
typedef void (*SystemAlarmCallback)(uint8_t flags);  /* bit 0 over voltage, 1 lower voltage,
                                                        2 over temperature, 3 lower temperature,
                                                        4 fan error */
typedef void (*BatteryCallback)(uint8_t value);      /* an event of the battery module */

/* ---- Connection ------------------------------------------------------------------ */

/* Opens and configures the port (115200 8N1, raw) and starts the receive thread.
 * RC_SUCCESS, RC_NOT_CONNECTED (no port, or it is in use by another process) or
 * RC_THREAD_FAILED. Calling it again reconnects. */
MORVANE_API int32_t Connect(void);
/* Stops the receive thread and closes the port. Harmless when not connected. */
MORVANE_API void Disconnect(void);

/* ---- Events ------------------------------------------------------------------------ */

/* Register (or, with NULL, stop) a callback; any time, any thread, before or after Connect.
 * Events that arrive while none is registered are dropped, not kept for later. Each event
 * starts a new thread that calls the callback registered at that moment, so callbacks of
 * quick successive events may run at the same time and in any order. Disconnect does not
 * wait for a running callback (its later calls return RC_NOT_CONNECTED); when the library
 * is unloaded, or the process exits while connected, it disconnects and gives running
 * callbacks up to 3 s to return. */
MORVANE_API void RegisterKeyCallBackFunction(KeyCallback callback);
MORVANE_API void RegisterSystemAlarmCallBackFunction(SystemAlarmCallback callback);
MORVANE_API void ExBat_RegisterBatteryCallBackFunction(BatteryCallback callback);

/* ---- MCU queries: outputs are written on RC_SUCCESS only --------------------------- */

MORVANE_API int32_t GetMCUVersion(int32_t* version);      /* MCU firmware release, 0-255 */
MORVANE_API int32_t GetHWVersion(int32_t* revision);      /* PCB revision: 0 = A, 1 = B, ... */
MORVANE_API int32_t GetDTPVersion(int32_t* version);      /* MCU DTP version, 0-255 */
MORVANE_API int32_t GetBLVersion(int32_t* version);       /* MCU boot loader version, 0-255 */
MORVANE_API int32_t GetIgnitionStatus(int32_t* ignition); /* 0 off, 1 on */
MORVANE_API int32_t GetSupplyVoltage(int32_t* millivolts); /* input voltage in mV, 0-6553500 */
MORVANE_API int32_t GetPowerType(int32_t* type);          /* power-input type code */
/* Delay codes 0-7 and their switches 0/1. */
MORVANE_API int32_t GetDelayTimeOption(int32_t* power_off_delay, int32_t* power_on_delay,
                                       int32_t* delay_off_switch, int32_t* delay_on_switch);
MORVANE_API int32_t GetStartupShutdownOption(int32_t* level); /* low-battery protection 0-3 */
MORVANE_API int32_t GetAlarmTimer(int32_t* hour, int32_t* minute, int32_t* second); /* RTC wake-up */
MORVANE_API int32_t GetWWANStatus(int32_t* wwan1, int32_t* wwan1_wakeup, int32_t* wwan2); /* 0/1 */
MORVANE_API int32_t GetWiFiStatus(int32_t* wifi1, int32_t* wifi2, int32_t* flag3, int32_t* flag4);
MORVANE_API int32_t GetBTStatus(int32_t* state);          /* 0/1 */
MORVANE_API int32_t GetGPSStatus(int32_t* state);         /* the whole status byte, 0-255 */
MORVANE_API int32_t GetUSBStatus(int32_t* flag1, int32_t* flag2, int32_t* flag3);
MORVANE_API int32_t GetRTCStatus(int32_t* state);         /* RTC wake-up: 0 disabled, 1 enabled */
MORVANE_API int32_t GetWatchdogConfig(int32_t* enabled, int32_t* timeout_seconds);
MORVANE_API int32_t GetMDOStatus(int32_t* out1, int32_t* out2, int32_t* out3, int32_t* out4);
MORVANE_API int32_t GetMDIStatus(int32_t* in1, int32_t* in2, int32_t* in3, int32_t* in4);
/* Reads count (1-127) consecutive G-sensor registers from first_register (0-57) into
 * buffer. If the device returns fewer, only those are copied; the rest of buffer is
 * left as it was. Register 0 is the chip id, 50-55 the X/Y/Z samples (int16 LE). */
MORVANE_API int32_t GetGsensorData(int32_t first_register, uint8_t* buffer, int32_t count);
MORVANE_API int32_t GetInputFrequency(int32_t* hertz);
MORVANE_API int32_t GetSIMCardStatus(int32_t module, int32_t* selection); /* module 0/1 */
MORVANE_API int32_t GetProgramLEDStatus(int32_t* led1, int32_t* led2, int32_t* led3, int32_t* led4);
MORVANE_API int32_t GetWakeOnLanStatus(int32_t* state);   /* 0 disabled, 1 enabled */
MORVANE_API int32_t GetExternal12VStatus(int32_t* state); /* 0 disabled, 1 enabled */
MORVANE_API int32_t GetPCIE_SATA_Mode(int32_t* mode);     /* mini-PCIe slot mode */

/* ---- MCU controls: the result is the acknowledgement (1 accepted) -------------------- */

MORVANE_API int32_t SetLoadDefault(void);  /* MCU returns to its default settings */
MORVANE_API int32_t SetRTCTimer(int32_t hour, int32_t minute, int32_t second); /* 0-23, 0-59, 0-59 */
/* Note the argument order differs from GetDelayTimeOption. Delays 0-7, switches 0/1. */
MORVANE_API int32_t SetDelayTimeOption(int32_t power_off_delay, int32_t delay_off_switch,
                                       int32_t power_on_delay, int32_t delay_on_switch);
MORVANE_API int32_t SetStartupShutdownOption(int32_t level); /* 0-3 */
MORVANE_API int32_t SetAlarmTimer(int32_t hour, int32_t minute, int32_t second); /* RTC wake-up */
MORVANE_API int32_t SetWWANControl(int32_t wwan1, int32_t wwan1_wakeup, int32_t wwan2); /* each 0/1 */
MORVANE_API int32_t SetWiFiControl(int32_t wifi1, int32_t wifi2, int32_t flag3, int32_t flag4);
MORVANE_API int32_t SetBTControl(int32_t state);
MORVANE_API int32_t SetGPSControl(int32_t state);
MORVANE_API int32_t SetUSBControl(int32_t flag1, int32_t flag2, int32_t flag3);
MORVANE_API int32_t SetRTCControl(int32_t state);
MORVANE_API int32_t SetWatchdogControl(int32_t enabled);
MORVANE_API int32_t SetWatchdogTimer(int32_t timeout_seconds); /* 3-255 */
MORVANE_API int32_t SetFlashUpdate(void);  /* MCU stores its current settings in flash */
MORVANE_API int32_t SetMDOControl(int32_t out1, int32_t out2, int32_t out3, int32_t out4);
/* Writes count (1-64) bytes to G-sensor registers from first_register (1-57). */
MORVANE_API int32_t SetGsensorData(int32_t first_register, const uint8_t* data, int32_t count);
MORVANE_API int32_t SetSIMCardSelect(int32_t module, int32_t selection); /* each 0/1 */
MORVANE_API int32_t SetProgramLEDControl(int32_t led1, int32_t led2, int32_t led3, int32_t led4);
MORVANE_API int32_t SetWakeOnLanControl(int32_t state);
MORVANE_API int32_t SetExternal12VControl(int32_t state);
MORVANE_API int32_t SetPCIE_SATA_Mode(int32_t mode); /* 0/1 */

/* ---- PoE controller (ports 1-8) ----------------------------------------------------- */

MORVANE_API int32_t GetPSEFWVersion(int32_t* major, int32_t* minor);     /* 0-255 each */
MORVANE_API int32_t GetPSETemperature(int32_t* first, int32_t* second);  /* signed, -128-127 */
MORVANE_API int32_t GetTotalConsumption(int32_t* watts);                 /* all ports */
MORVANE_API int32_t GetPOEStatus(uint8_t* powered);  /* writes one byte: bit n-1 = port n powered */
MORVANE_API int32_t GetPortPowerConsumption(int32_t port, int32_t* watts); /* port 1-8 */
/* Writes 8 bytes, port 1 first: bits 0-2 detection code, bits 4-6 class code. */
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
MORVANE_API int32_t ExBat_SetFlashUpdate(void);                       /* module saves its settings */
MORVANE_API int32_t ExBat_SetMDOControl(int32_t out1, int32_t out2);  /* each 0/1 */
MORVANE_API int32_t ExBat_GetBackupBatteryStatus(int32_t* status);
MORVANE_API int32_t ExBat_GetSmartBatteryVoltage(int32_t* millivolts);
MORVANE_API int32_t ExBat_GetSmartBatteryTemperature(int32_t* celsius); /* signed */
MORVANE_API int32_t ExBat_GetSmartBatteryStatus(int32_t* status);       /* 16-bit status word */
MORVANE_API int32_t ExBat_GetSmartBatteryCapacity(int32_t* percent);
MORVANE_API int32_t ExBat_GetSmartBatteryCurrent(int32_t* current);     /* signed 16-bit */
MORVANE_API int32_t ExBat_GetThresholdSetting(int32_t* first_millivolts, int32_t* second_millivolts);
MORVANE_API int32_t ExBat_GetDelayTimeStatus(int32_t* status);
MORVANE_API int32_t ExBat_GetDelayTimeNow(int32_t* seconds);            /* signed */
MORVANE_API int32_t ExBat_SetDelayTimeControl(int32_t option);          /* 0-5 */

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
