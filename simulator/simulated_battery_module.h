// The external battery module: its controller (versions, input power, two digital
// outputs, the delay before it cuts the computer's power when running on battery) and
// the smart battery inside it, whose charge, voltage, current and temperature follow
// the input power over time.
#pragma once

#include <cstdint>
#include <utility>

namespace morvane::sim {

// The module's own settings, kept in its own flash.
struct ExbatSettings {
    uint8_t outputs;       // bit 0 output 1, bit 1 output 2
    uint8_t delay_option;  // 0 to 5: 5, 10, 15, 20, 30 or 45 minutes
    static ExbatSettings Defaults();
    bool operator==(const ExbatSettings&) const = default;
};

// Event bits the module reports.
inline constexpr uint8_t kBatteryLow = 0x01;
inline constexpr uint8_t kBatteryOverTemperature = 0x02;
inline constexpr uint8_t kBatteryUnderTemperature = 0x04;
inline constexpr uint8_t kBatteryVinLost = 0x08;

class BatteryModule {
public:
    enum ChargeState : uint8_t { kNotAvailable, kChargeFinish, kChargeNow, kDischargeNow, kChargeStop, kIdle };
    static constexpr uint8_t kMaxDelayOption = 5;

    BatteryModule();

    bool present = true;  // plugged into the board's connector
    uint8_t mcu_version;
    uint8_t hw_version;
    uint8_t dtp_version;
    uint8_t bl_version;
    uint8_t power_range;  // 0 or 1: which pair of thresholds applies
    ExbatSettings settings;
    ExbatSettings flash;

    // Lets `seconds` pass. Returns the event bits that came up meanwhile.
    uint8_t Advance(double seconds);
    // The module's input voltage changed (tenths of a volt). Returns event bits.
    uint8_t SetInput(uint16_t decivolts);
    // Overrides for demonstrations; both return the event bits they raise.
    uint8_t SetCapacity(double percent);
    uint8_t SetTemperature(double celsius);
    // The module restarts: its settings come back from its flash.
    void Restart() { settings = flash; }

    uint16_t InputCentivolts() const { return static_cast<uint16_t>(input_decivolts_ * 10); }
    uint8_t PowerType() const { return system_24v_ ? 1 : 0; }  // 0: 12 V, 1: 24 V vehicle
    ChargeState State() const;
    uint16_t Millivolts() const;
    int16_t CurrentMilliamps() const;
    int8_t TemperatureCelsius() const;
    uint8_t CapacityPercent() const;
    uint16_t StatusWord() const;  // smart-battery status bits
    // High and low threshold in tens of millivolts for the vehicle's system voltage.
    std::pair<uint16_t, uint16_t> Thresholds() const;
    // Seconds until the module cuts the power while on battery; the whole configured
    // delay while input power is present.
    int16_t DelaySecondsNow() const;

private:
    uint16_t DelaySeconds() const;
    uint8_t Crossings(double old_capacity, double old_temperature) const;

    uint16_t input_decivolts_;
    bool on_battery_ = false;
    bool system_24v_ = false;
    double seconds_on_battery_ = 0;
    double capacity_;
    double temperature_;
};

}  // namespace morvane::sim
