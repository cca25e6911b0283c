/*
 * Simulates the board's state under a clock that the caller moves. Advance steps the battery, then
 * checks the alarm, watchdog and power cut against the new time; the setters work at the time of
 * the last Advance. What happens on the way gathers in battery_events_, notices_ and power_cut_
 * until a Take call collects and clears it.
 */
#include "board_model.h"

#include "board_defaults.h"
#include "board_vocabulary/power.h"

#include <cstdio>
#include <utility>

namespace morvane::sim {
namespace {

constexpr uint32_t kSecondsPerDay = 24 * 3600;
constexpr uint8_t kWatchdogEnabled = 0x80;

std::string TimeText(uint32_t seconds_of_day) {
    char text[16];
    std::snprintf(text, sizeof text, "%02u:%02u:%02u", seconds_of_day / 3600, seconds_of_day / 60 % 60,
                  seconds_of_day % 60);
    return text;
}

}  // namespace

McuSettings McuSettings::Defaults() {
    using namespace defaults;
    // Filled by position, so the order must match the members of McuSettings; two swapped bytes
    // would still compile.
    return {kDelayOption,
            kProtectionLevel,
            kAlarm,
            kRtcWakeup,
            kWwan,
            kWifi,
            kBluetooth,
            kGps,
            kUsb,
            kWatchdogControl,
            kWatchdogTimeout,
            kDigitalOutputs,
            kSimSelect,
            kProgramLeds,
            kWakeOnLan,
            kExternal12V,
            kPcieMode};
}

McuIdentity McuIdentity::Defaults() {
    return {defaults::kMcuVersion, defaults::kHwVersion, defaults::kDtpVersion, defaults::kBlVersion};
}

// Members are initialised in the order they are declared, so settings must stay declared before
// flash, which copies it.
BoardModel::BoardModel(Clock::time_point start, uint32_t rtc_seconds, uint32_t seed)
    : identity(McuIdentity::Defaults()),
      settings(McuSettings::Defaults()),
      flash(settings),
      ignition(defaults::kIgnition),
      power_type(defaults::kPowerType),
      digital_inputs(defaults::kDigitalInputs),
      input_frequency(defaults::kInputFrequencyHz),
      gsensor(seed),
      now_(start),
      supply_decivolts_(defaults::kSupplyDecivolts),
      rtc_reference_(start),
      rtc_reference_seconds_(rtc_seconds % kSecondsPerDay),
      watchdog_kicked_(start) {}

void BoardModel::Advance(Clock::time_point now) {
    if (now <= now_) return;
    // Both clock readings and the battery's elapsed time need the old now_, so they are taken
    // before it moves.
    const uint64_t from = RtcSecondsAt(now_);
    const uint64_t to = RtcSecondsAt(now);
    battery_events_ |= exbat.Advance(std::chrono::duration<double>(now - now_).count());
    now_ = now;
    CheckAlarm(from, to);
    CheckWatchdog();
    CheckPowerCut();
}

uint8_t BoardModel::TakeBatteryEvents() { return std::exchange(battery_events_, 0); }

std::vector<std::string> BoardModel::TakeNotices() { return std::exchange(notices_, {}); }

// The flash keeps its old copy, so without a SaveToFlash a later Restart undoes this. The watchdog
// count starts afresh because its timeout may just have changed.
void BoardModel::LoadDefaults() {
    settings = McuSettings::Defaults();
    KickWatchdog();
}

void BoardModel::Restart() {
    settings = flash;
    KickWatchdog();
}

void BoardModel::SetSupplyDecivolts(uint16_t decivolts) {
    supply_decivolts_ = decivolts;
    battery_events_ |= exbat.SetInput(decivolts);
}

// Not wrapped at midnight, so that CheckAlarm sees a growing count across days; RtcTime does the
// wrapping. `when` must not lie before the reference, or the unsigned cast would give a huge
// value.
uint64_t BoardModel::RtcSecondsAt(Clock::time_point when) const {
    return rtc_reference_seconds_ +
           static_cast<uint64_t>(std::chrono::duration_cast<std::chrono::seconds>(when - rtc_reference_).count());
}

std::array<uint8_t, 3> BoardModel::RtcTime() const {
    const auto seconds = static_cast<uint32_t>(RtcSecondsAt(now_) % kSecondsPerDay);
    return {static_cast<uint8_t>(seconds / 3600), static_cast<uint8_t>(seconds / 60 % 60),
            static_cast<uint8_t>(seconds % 60)};
}

void BoardModel::SetRtcTime(uint8_t hour, uint8_t minute, uint8_t second) {
    // Moving the reference makes the next Advance measure both ends of its step on the new clock,
    // so times skipped by setting it do not fire the alarm.
    rtc_reference_ = now_;
    rtc_reference_seconds_ = hour * 3600u + minute * 60u + second;
}

// The wake-up alarm fires when the clock passes its time of day while the function is on.
void BoardModel::CheckAlarm(uint64_t from, uint64_t to) {
    if (settings.rtc_wakeup == 0 || to <= from) return;
    const uint32_t alarm = settings.alarm[0] * 3600u + settings.alarm[1] * 60u + settings.alarm[2];
    // The first alarm time after `from`: with from 86390 (23:59:50), to 86410 and an alarm at
    // 00:00:05, the sum is 5, a day is added, and 86405 falls inside the step. A time equal to
    // `from` belongs to the step before, so it does not fire twice. A step of several days gives
    // one notice.
    uint64_t next = from - from % kSecondsPerDay + alarm;
    if (next <= from) next += kSecondsPerDay;
    if (next <= to) {
        notices_.push_back("RTC wake-up alarm " + TimeText(alarm) + ": the board would power the computer on");
    }
}

void BoardModel::SetIgnition(bool on) {
    const bool was_on = ignition != 0;
    ignition = on ? 1 : 0;
    if (on) {
        power_cut_at_.reset();
        return;
    }
    // Repeating "off" must not restart a delay that is already running.
    if (!was_on) return;
    constexpr uint8_t kDelayedOffSwitch = 0x40;
    // The low three bits choose the delay and bit 6 turns it on: the default 0x41 gives code 1,
    // delayed.
    const auto code = static_cast<std::size_t>(settings.delay_option & 0x07);
    const bool delayed = (settings.delay_option & kDelayedOffSwitch) != 0;
    power_cut_at_ = now_ + std::chrono::seconds(delayed ? vocabulary::kPowerOffDelaySeconds[code] : 0);
    // With no delay the cut is due now, so it happens here without waiting for Advance.
    CheckPowerCut();
}

void BoardModel::CheckPowerCut() {
    // Clearing the deadline below makes each ignition-off cut the power once.
    if (!power_cut_at_ || now_ < *power_cut_at_) return;
    power_cut_at_.reset();
    power_cut_ = true;
    notices_.push_back("power cut");
}

void BoardModel::KickWatchdog() {
    watchdog_kicked_ = now_;
    watchdog_expired_ = false;
}

void BoardModel::CheckWatchdog() {
    // The expired flag holds back further notices until KickWatchdog clears it.
    if ((settings.watchdog_control & kWatchdogEnabled) == 0 || watchdog_expired_) return;
    // Reaching the timeout exactly counts as expired: at 60 s, a kick 59 s ago is still in time
    // and one 60 s ago is not.
    if (now_ - watchdog_kicked_ < std::chrono::seconds(settings.watchdog_timeout)) return;
    watchdog_expired_ = true;
    notices_.push_back("watchdog timed out after " + std::to_string(settings.watchdog_timeout) +
                       " s: the board would reset the computer");
}

}  // namespace morvane::sim
