// What the simulated board reports before anybody changes it: one place for every
// starting value of the MCU, the G-sensor, the PoE controller and the battery module,
// and for the rates at which the battery's state moves.
#pragma once

#include <array>
#include <cstdint>

namespace morvane::sim::defaults {

// ---- MCU: identity and inputs (not settings; the flash does not hold them) ----
inline constexpr uint8_t kMcuVersion = 21;  // firmware release
inline constexpr uint8_t kHwVersion = 1;    // PCB revision B
inline constexpr uint8_t kDtpVersion = 3;
inline constexpr uint8_t kBlVersion = 2;
inline constexpr uint8_t kIgnition = 1;            // on
inline constexpr uint16_t kSupplyDecivolts = 124;  // 12.4 V from the vehicle
inline constexpr uint8_t kPowerType = 0;           // 9 to 36 V input
inline constexpr uint8_t kDigitalInputs = 0x00;    // all four low
inline constexpr uint16_t kInputFrequencyHz = 0;

// ---- MCU settings: what SetLoadDefault restores ----
inline constexpr uint8_t kDelayOption = 0x41;   // power-off delay 1 min, on delay 10 s, delayed off enabled
inline constexpr uint8_t kProtectionLevel = 1;  // 12.0 V / 11.0 V start-up / shut-down
inline constexpr std::array<uint8_t, 3> kAlarm = {6, 30, 0};  // wake-up at 06:30:00
inline constexpr uint8_t kRtcWakeup = 0;                      // disabled
inline constexpr uint8_t kWwan = 0x02;                        // WWAN 1 on, its wake-up off, WWAN 2 off
inline constexpr uint8_t kWifi = 0x01;                        // WiFi 1 on
inline constexpr uint8_t kBluetooth = 1;
inline constexpr uint8_t kGps = 1;
inline constexpr uint8_t kUsb = 0x0E;              // all three USB switches on
inline constexpr uint8_t kWatchdogControl = 0x00;  // disabled
inline constexpr uint8_t kWatchdogTimeout = 60;    // seconds
inline constexpr uint8_t kDigitalOutputs = 0x00;
inline constexpr std::array<uint8_t, 2> kSimSelect = {0, 0};
inline constexpr uint8_t kProgramLeds = 0x01;  // LED 1 on
inline constexpr uint8_t kWakeOnLan = 0;
inline constexpr uint8_t kExternal12V = 1;
inline constexpr uint8_t kPcieMode = 0;

// ---- G-sensor: a three-axis accelerometer in +-2 g, 10-bit mode (256 counts per g) ----
inline constexpr uint8_t kGsensorDeviceId = 0xE5;
inline constexpr uint8_t kGsensorBwRate = 0x0A;    // 100 Hz
inline constexpr uint8_t kGsensorPowerCtl = 0x08;  // measuring (the firmware starts it)
inline constexpr uint8_t kGsensorIntSource = 0x02;
inline constexpr int16_t kCountsPerG = 256;
inline constexpr int16_t kSampleJitter = 4;                                 // counts either side of the rest value
inline constexpr std::array<int16_t, 3> kRestSample = {0, 0, kCountsPerG};  // lying flat: 1 g on Z

// ---- PoE controller: eight ports ----
inline constexpr std::array<uint8_t, 2> kPseFirmware = {1, 5};
inline constexpr std::array<int8_t, 2> kPseTemperatures = {38, 41};
struct PoePortDefault {
    uint8_t detection;   // 4 good, 6 open circuit
    uint8_t class_code;  // 1 to 4, 6 for class 0
    uint8_t watts;       // 0 when the port is not powered
};
inline constexpr std::array<PoePortDefault, 8> kPoePorts = {{
    {4, 3, 6},   // IP camera
    {4, 2, 4},   // IP camera
    {4, 4, 13},  // wireless access point
    {6, 0, 0},
    {4, 6, 7},  // passenger-information display
    {6, 0, 0},
    {6, 0, 0},
    {6, 0, 0},
}};

// ---- Battery module (controller and smart battery) ----
inline constexpr uint8_t kExbatMcuVersion = 12;
inline constexpr uint8_t kExbatHwVersion = 0;  // revision A
inline constexpr uint8_t kExbatDtpVersion = 1;
inline constexpr uint8_t kExbatBlVersion = 1;
inline constexpr uint8_t kExbatPowerRange = 0;   // thresholds 12.5 V / 11.5 V (25.0 V / 23.0 V)
inline constexpr uint8_t kExbatOutputs = 0x00;   // its two digital outputs low
inline constexpr uint8_t kExbatDelayOption = 1;  // 10 minutes on battery before power-off
inline constexpr std::array<uint16_t, 6> kExbatDelaySeconds = {300, 600, 900, 1200, 1800, 2700};
inline constexpr uint16_t kVinPresentDecivolts = 90;     // below 9.0 V the module runs on its battery
inline constexpr uint16_t k24VoltSystemDecivolts = 180;  // above 18.0 V it is a 24 V vehicle
inline constexpr double kCapacityPercent = 87.0;
inline constexpr double kTemperatureCelsius = 25.0;
inline constexpr double kChargePercentPerSecond = 0.1;          // 1 % every 10 s
inline constexpr double kDischargePercentPerSecond = 1.0 / 15;  // 1 % every 15 s
inline constexpr double kTemperatureStepPerSecond = 0.1;        // towards the target below
inline constexpr double kChargingTemperature = 28.0;
inline constexpr double kDischargingTemperature = 30.0;
inline constexpr int16_t kChargeCurrentMa = 1500;
inline constexpr int16_t kTopUpCurrentMa = 300;  // above 95 %
inline constexpr int16_t kDischargeCurrentMa = -2000;
inline constexpr uint16_t kEmptyMillivolts = 9600;  // three Li-ion cells
inline constexpr uint16_t kFullMillivolts = 12600;
inline constexpr double kInternalResistanceOhm = 0.05;
inline constexpr double kLowBatteryPercent = 10.0;
inline constexpr double kOverTemperature = 60.0;
inline constexpr double kUnderTemperature = 0.0;
inline constexpr double kChargeStopHigh = 45.0;  // no charging above or below these
inline constexpr double kChargeStopLow = 0.0;

}  // namespace morvane::sim::defaults
