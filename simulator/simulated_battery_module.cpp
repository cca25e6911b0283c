/*
 * Models a battery pack that charges while input power is present and discharges for a limited
 * time once it is lost. Input voltage, capacity, temperature and time on battery are the shared
 * state; State() derives the charge state from them on demand, and the current, voltage and status
 * readings follow from it. Advance moves the model through time, while the setters change it at
 * once. Both return event bits for the caller to pass on, since nothing here keeps them.
 */
#include "simulated_battery_module.h"

#include "board_defaults.h"

#include <algorithm>
#include <cmath>

namespace morvane::sim {
namespace {

constexpr double kStepSeconds = 1.0;  // state changes are followed in steps of at most this
constexpr uint16_t kStatusInitialized = 0x0080;
constexpr uint16_t kStatusDischarging = 0x0040;
constexpr uint16_t kStatusFullyCharged = 0x0020;
constexpr uint16_t kStatusFullyDischarged = 0x0010;
constexpr uint16_t kStatusOverTemperature = 0x1000;
constexpr uint16_t kStatusTerminateCharge = 0x4000;

}  // namespace

ExbatSettings ExbatSettings::Defaults() { return {defaults::kExbatOutputs, defaults::kExbatDelayOption}; }

// Members initialise in declaration order, so settings must be declared before flash, which copies
// its starting value. The SetInput call then derives the 12 V or 24 V system flag from the default
// supply.
BatteryModule::BatteryModule()
    : mcu_version(defaults::kExbatMcuVersion),
      hw_version(defaults::kExbatHwVersion),
      dtp_version(defaults::kExbatDtpVersion),
      bl_version(defaults::kExbatBlVersion),
      power_range(defaults::kExbatPowerRange),
      settings(ExbatSettings::Defaults()),
      flash(settings),
      input_decivolts_(defaults::kSupplyDecivolts),
      capacity_(defaults::kCapacityPercent),
      temperature_(defaults::kTemperatureCelsius) {
    SetInput(defaults::kSupplyDecivolts);
}

uint16_t BatteryModule::DelaySeconds() const {
    // The option is capped before indexing, so a value above kMaxDelayOption uses the last
    // permitted delay instead of reading past the table.
    return defaults::kExbatDelaySeconds[std::min<uint8_t>(settings.delay_option, kMaxDelayOption)];
}

BatteryModule::ChargeState BatteryModule::State() const {
    if (on_battery_) {
        // Once the delay has run out, or the battery is empty, the module has cut the power.
        return seconds_on_battery_ >= DelaySeconds() || capacity_ <= 0 ? kIdle : kDischargeNow;
    }
    // Temperature is tested before capacity, so a full battery outside the charging range reports
    // kChargeStop, not kChargeFinish.
    if (temperature_ > defaults::kChargeStopHigh || temperature_ < defaults::kChargeStopLow) return kChargeStop;
    return capacity_ >= 100 ? kChargeFinish : kChargeNow;
}

uint8_t BatteryModule::Advance(double seconds) {
    const double old_capacity = capacity_;
    const double old_temperature = temperature_;
    // The state is re-evaluated at each step, so a long interval can pass from discharging to idle
    // partway: 2.5 s runs as 1, 1 and 0.5. Zero or negative time changes nothing.
    while (seconds > 0) {
        const double step = std::min(seconds, kStepSeconds);
        seconds -= step;
        const ChargeState state = State();
        double target = defaults::kTemperatureCelsius;
        if (state == kChargeNow) {
            capacity_ = std::min(100.0, capacity_ + defaults::kChargePercentPerSecond * step);
            target = defaults::kChargingTemperature;
        } else if (state == kDischargeNow) {
            capacity_ = std::max(0.0, capacity_ - defaults::kDischargePercentPerSecond * step);
            target = defaults::kDischargingTemperature;
        }
        if (on_battery_) seconds_on_battery_ += step;
        const double drift = defaults::kTemperatureStepPerSecond * step;
        // Limiting the change to the drift in both directions lets the temperature settle exactly
        // on the target without overshooting.
        temperature_ += std::clamp(target - temperature_, -drift, drift);
    }
    // Only the values at the start and end of the call are compared, so a limit crossed and
    // recrossed within it yields no event.
    return Crossings(old_capacity, old_temperature);
}

uint8_t BatteryModule::SetInput(uint16_t decivolts) {
    input_decivolts_ = decivolts;
    const bool present = decivolts >= defaults::kVinPresentDecivolts;
    if (present) {
        // Updated only while input is present, so Thresholds() keeps using the last system voltage
        // during an outage.
        system_24v_ = decivolts > defaults::k24VoltSystemDecivolts;
        on_battery_ = false;
        return 0;
    }
    // A further low reading during the same outage neither restarts the countdown nor repeats the
    // event.
    if (on_battery_) return 0;
    on_battery_ = true;
    seconds_on_battery_ = 0;
    return kBatteryVinLost;
}

uint8_t BatteryModule::SetCapacity(double percent) {
    const double old_capacity = capacity_;
    capacity_ = std::clamp(percent, 0.0, 100.0);
    return Crossings(old_capacity, temperature_);
}

uint8_t BatteryModule::SetTemperature(double celsius) {
    const double old_temperature = temperature_;
    temperature_ = std::clamp(celsius, -40.0, 100.0);
    return Crossings(capacity_, old_temperature);
}

// Events mark the passage over a limit, not the condition itself: a value that stays beyond the
// limit raises nothing more until it has come back and crossed again.
uint8_t BatteryModule::Crossings(double old_capacity, double old_temperature) const {
    uint8_t events = 0;
    if (old_capacity >= defaults::kLowBatteryPercent && capacity_ < defaults::kLowBatteryPercent) events |= kBatteryLow;
    if (old_temperature <= defaults::kOverTemperature && temperature_ > defaults::kOverTemperature) {
        events |= kBatteryOverTemperature;
    }
    if (old_temperature >= defaults::kUnderTemperature && temperature_ < defaults::kUnderTemperature) {
        events |= kBatteryUnderTemperature;
    }
    return events;
}

int16_t BatteryModule::CurrentMilliamps() const {
    switch (State()) {
    case kChargeNow:
        return capacity_ > 95 ? defaults::kTopUpCurrentMa : defaults::kChargeCurrentMa;
    case kDischargeNow:
        return defaults::kDischargeCurrentMa;
    default:
        return 0;
    }
}

// Interpolates linearly between the empty and full voltages, then adds current times resistance,
// so a positive current raises the reading and a negative one lowers it.
uint16_t BatteryModule::Millivolts() const {
    const double open_circuit =
        defaults::kEmptyMillivolts + (defaults::kFullMillivolts - defaults::kEmptyMillivolts) * capacity_ / 100;
    return static_cast<uint16_t>(std::lround(open_circuit + CurrentMilliamps() * defaults::kInternalResistanceOhm));
}

int8_t BatteryModule::TemperatureCelsius() const { return static_cast<int8_t>(std::lround(temperature_)); }

// The small offset absorbs floating-point error from repeated steps: 49.9999999 reads as 50, while
// 49.9 still reads as 49.
uint8_t BatteryModule::CapacityPercent() const { return static_cast<uint8_t>(std::floor(capacity_ + 1e-6)); }

uint16_t BatteryModule::StatusWord() const {
    uint16_t status = kStatusInitialized;
    // Discharging is recognised by the sign of the current, so kDischargeCurrentMa has to be
    // negative for this bit to appear.
    if (CurrentMilliamps() < 0) status |= kStatusDischarging;
    if (capacity_ >= 100) status |= kStatusFullyCharged;
    if (capacity_ <= 0) status |= kStatusFullyDischarged;
    if (temperature_ > defaults::kOverTemperature) status |= kStatusOverTemperature;
    if (State() == kChargeStop) status |= kStatusTerminateCharge;
    return status;
}

// Returns the high threshold first, doubled for a 24 V system: power range 0 gives 1250 and 1150
// at 12 V, 2500 and 2300 at 24 V.
std::pair<uint16_t, uint16_t> BatteryModule::Thresholds() const {
    const uint16_t high = power_range == 0 ? 1250 : 1300;  // tens of millivolts, 12 V system
    const uint16_t low = power_range == 0 ? 1150 : 1200;
    const uint16_t factor = system_24v_ ? 2 : 1;
    return {static_cast<uint16_t>(high * factor), static_cast<uint16_t>(low * factor)};
}

int16_t BatteryModule::DelaySecondsNow() const {
    if (!on_battery_) return static_cast<int16_t>(DelaySeconds());
    // Counts down to zero and drops the fraction: a 10 s delay with 3.5 s elapsed gives 6.
    return static_cast<int16_t>(std::max(0.0, DelaySeconds() - seconds_on_battery_));
}

}  // namespace morvane::sim
