// The state of the whole simulated board: the MCU's identity, inputs and settings (with
// the copy in its flash), its real-time clock, wake-up alarm and watchdog, the
// G-sensor, the PoE controller and the battery module. Time moves only through
// Advance, so the model runs the same under a test's clock as under the wall clock.
// Not thread-safe: the simulator serialises access.
#pragma once

#include "battery_module.h"
#include "gsensor.h"
#include "poe_controller.h"

#include <array>
#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace morvane::sim {

// The MCU settings that SetFlashUpdate stores and SetLoadDefault restores, each in the
// packing of its control command.
struct McuSettings {
    uint8_t delay_option;          // bits 0-2 off delay, 3-5 on delay, 6 off switch, 7 on switch
    uint8_t protection_level;      // 0 to 3
    std::array<uint8_t, 3> alarm;  // wake-up hour, minute, second
    uint8_t rtc_wakeup;            // 0/1
    uint8_t wwan;                  // bit 1 WWAN 1, bit 0 its wake-up, bit 3 WWAN 2
    uint8_t wifi;                  // bits 0, 1, 3, 4
    uint8_t bluetooth;
    uint8_t gps;
    uint8_t usb;                        // bits 1 to 3
    uint8_t watchdog_control;           // 0x80 enabled, 0x00 disabled
    uint8_t watchdog_timeout;           // seconds, 3 to 255
    uint8_t outputs;                    // digital outputs, bits 0 to 3
    std::array<uint8_t, 2> sim_select;  // per WWAN module
    uint8_t leds;                       // bits 0 to 3
    uint8_t wake_on_lan;
    uint8_t external_12v;
    uint8_t pcie_mode;

    static McuSettings Defaults();
    bool operator==(const McuSettings&) const = default;
};

struct McuIdentity {
    uint8_t mcu_version;
    uint8_t hw_version;
    uint8_t dtp_version;
    uint8_t bl_version;
    static McuIdentity Defaults();
};

class BoardModel {
public:
    using Clock = std::chrono::steady_clock;

    // `rtc_seconds` is the time of day on the board's clock at `start`.
    BoardModel(Clock::time_point start, uint32_t rtc_seconds, uint32_t seed);

    // Lets time run up to `now` (never backwards): battery, clock, alarm and watchdog.
    void Advance(Clock::time_point now);
    Clock::time_point Now() const { return now_; }

    // Battery event bits raised since the last call, and lines worth telling the user.
    uint8_t TakeBatteryEvents();
    std::vector<std::string> TakeNotices();

    McuIdentity identity;
    McuSettings settings;
    McuSettings flash;
    uint8_t ignition;
    uint8_t power_type;
    uint8_t digital_inputs;
    uint16_t input_frequency;
    GSensor gsensor;
    PoeController poe;
    BatteryModule exbat;

    void SaveToFlash() { flash = settings; }
    void LoadDefaults();
    // The MCU restarts: its settings come back from its flash.
    void Restart();

    uint16_t SupplyDecivolts() const { return supply_decivolts_; }
    void SetSupplyDecivolts(uint16_t decivolts);

    // Battery module changes that may raise events.
    void SetBatteryCapacity(double percent) { battery_events_ |= exbat.SetCapacity(percent); }
    void SetBatteryTemperature(double celsius) { battery_events_ |= exbat.SetTemperature(celsius); }

    // The board's clock: time of day as hour, minute, second.
    std::array<uint8_t, 3> RtcTime() const;
    void SetRtcTime(uint8_t hour, uint8_t minute, uint8_t second);

    // The ignition input. With the delayed power-off on, the board cuts the computer's
    // power its delay after the ignition goes off, and at once with it off; the ignition
    // back on before then keeps the power on.
    void SetIgnition(bool on);
    // Whether the power was cut since the last call.
    bool TakePowerCut() { return std::exchange(power_cut_, false); }

    // A watchdog command restarts its count-down.
    void KickWatchdog();
    bool WatchdogExpired() const { return watchdog_expired_; }

private:
    uint64_t RtcSecondsAt(Clock::time_point when) const;
    void CheckAlarm(uint64_t from, uint64_t to);
    void CheckWatchdog();
    void CheckPowerCut();

    Clock::time_point now_;
    uint16_t supply_decivolts_;
    Clock::time_point rtc_reference_;
    uint32_t rtc_reference_seconds_;
    Clock::time_point watchdog_kicked_;
    bool watchdog_expired_ = false;
    std::optional<Clock::time_point> power_cut_at_;
    bool power_cut_ = false;
    uint8_t battery_events_ = 0;
    std::vector<std::string> notices_;
};

}  // namespace morvane::sim
