// What the agent decides, as a pure function of time and of what it has observed: the
// ignition's countdown with the board's deadline and the boot guard, the sleep key with
// its hold-off, the alarms and the battery module's events, inhibitors. The loop feeds it
// observations and the time (seconds of a monotonic clock); it answers with journal
// entries and at most one request to act. Unit tests drive it with a fake clock.
#pragma once

#include "agent_config.h"
#include "journal_entry.h"

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace morvane::agent {

enum class Reason { kIgnitionOff, kLowerVoltage, kOverTemperature, kInputLost, kLowBattery };

// "ignition_off", "lower_voltage", "over_temperature", "input_lost", "low_battery".
std::string_view ReasonName(Reason reason);

// One poll's fresh readings; none where a reading failed.
struct Observation {
    std::optional<bool> ignition;
    std::optional<double> supply_mv;
    std::optional<double> battery_low_threshold_mv;  // none: no battery module
    std::optional<double> battery_delay_s;           // how long the module runs the computer on battery
};

// The board's delayed power-off, as GetDelayTimeOption reads.
struct DelaySetting {
    bool delay_off = false;
    double delay_s = 0;
    bool operator==(const DelaySetting&) const = default;
};

// logind's block inhibitors now held.
struct Inhibitors {
    bool shutdown = false;
    bool sleep = false;
    std::string who;  // who holds them, for the journal
};

// An action to come: requested at `at` unless its cause goes away first.
struct Countdown {
    Action action;
    Reason reason;
    double started;
    double at;
    std::optional<double> deadline;  // when the board cuts the power
    bool requested = false;
    bool held = false;  // an inhibitor holds it back
};

struct Request {
    Action action;
    std::optional<Reason> reason;  // none: the sleep key
};

struct Effects {
    std::vector<JournalEntry> entries;
    std::optional<Request> request;
    void Add(Effects&& more);
};

class Policy {
public:
    // `now` the agent's start; `boot_start` when the agent first started in this boot
    // (earlier after a restart); `ignition_seen_on` as a previous run in this boot knew it.
    Policy(const AgentConfig& config, double now, double boot_start, bool ignition_seen_on);

    Effects Observe(double now, const Observation& observation);
    // The board cannot be reached: what is known is stale.
    Effects BoardLost(double now);
    Effects Delay(double now, const DelaySetting& setting);
    Effects SleepKey(double now, const Inhibitors& inhibitors);
    Effects Alarm(double now, uint8_t flags);
    Effects Battery(double now, uint8_t value);
    // The computer resumed from a suspend or hibernation the agent may have requested.
    Effects Resumed(double now);
    // Time passes: requests what is due unless an inhibitor may still hold it.
    Effects Tick(double now, const Inhibitors& inhibitors);

    // Whether Tick would act at `now` (the loop then asks logind for its inhibitors).
    bool Due(double now) const;
    // When Tick must run next; none while nothing waits.
    std::optional<double> NextDue() const;
    // The countdown shown: the earliest.
    const Countdown* Pending() const;
    // Sentences naming the command that mends each.
    std::vector<std::string> Warnings() const;
    bool ignition_seen_on() const { return ignition_seen_on_; }
    std::optional<bool> ignition() const { return ignition_; }

private:
    Effects Start(double now, Action action, Reason reason, double at, std::optional<double> deadline,
                  std::string why = {});
    Effects Cancel(Reason reason, const std::string& why);
    Effects StartIgnitionCountdown(double now, std::optional<double> deadline);
    std::optional<std::string> DeadlineWarning() const;
    Action ActionFor(Reason reason) const;

    AgentConfig config_;
    double boot_grace_end_;
    double holdoff_until_;
    bool ignition_seen_on_;
    std::optional<bool> ignition_;
    std::optional<double> last_seen_on_;
    bool boot_guard_waiting_ = false;
    std::optional<DelaySetting> delay_;
    std::optional<double> battery_delay_s_;
    uint8_t alarm_flags_ = 0;
    bool latched_ = false;
    std::map<Reason, Countdown> countdowns_;
};

}  // namespace morvane::agent
