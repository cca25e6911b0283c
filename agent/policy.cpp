/*
 * Keeps at most one countdown per reason and turns the due one into a request. Observations,
 * alarms and battery events start or cancel countdowns; Tick picks the earliest that is due,
 * weighs it against inhibitors and the board's deadline, and hands out the request. The sleep key
 * skips the countdowns and requests at once. Both paths set latched_, which blocks further
 * requests and new countdowns until Resumed clears it. Callers pass times from one clock, run Tick
 * by the time NextDue gives, and carry out the returned effects themselves.
 */
#include "policy.h"

#include "board_vocabulary/battery_module.h"
#include "board_vocabulary/power.h"
#include "board_vocabulary/system_events.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <limits>

namespace morvane::agent {
namespace {

namespace v = vocabulary;

// Never sooner than this after the ignition went off: a cranking dip is never acted on.
constexpr double kCrankingGuardSeconds = 5;
// These masks belong to two different bytes: the first two are tested against the flags given to
// Alarm, the last two against the value given to Battery.
constexpr uint8_t kLowerVoltage = 0x02;
constexpr uint8_t kOverTemperature = 0x04;
constexpr uint8_t kLowBattery = 0x01;
constexpr uint8_t kInputLost = 0x08;

// Rounds up so that a wait is not understated: 4.2 gives "5 s". The tiny subtraction keeps
// floating-point noise just above 30 from printing "31 s", and a time already past prints "0 s".
std::string Seconds(double seconds) {
    char text[32];
    std::snprintf(text, sizeof text, "%.0f s", std::max(0.0, std::ceil(seconds - 1e-9)));
    return text;
}

// A delay as the command line takes it: "20s", "1min", "6h".
std::string DelayWord(int32_t seconds) {
    // The largest unit that divides evenly wins: 7200 gives "2h", 120 gives "2min", and 90 stays
    // "90s".
    if (seconds % 3600 == 0) return std::to_string(seconds / 3600) + "h";
    if (seconds % 60 == 0) return std::to_string(seconds / 60) + "min";
    return std::to_string(seconds) + "s";
}

// The shortest delay of the board that leaves `needed` seconds.
std::string DelayFor(double needed) {
    // The first match is the shortest only while the table is in ascending order; the fallback
    // below relies on the same order to yield the longest.
    for (int32_t seconds : v::kPowerOffDelaySeconds) {
        if (seconds >= needed) return DelayWord(seconds);
    }
    return DelayWord(v::kPowerOffDelaySeconds.back());
}

int64_t Usec(double seconds) { return static_cast<int64_t>(std::llround(seconds * 1e6)); }

// Times go out in whole microseconds, so 12.5 s becomes 12500000. deadline_usec is left out when
// no deadline is known, so readers must not expect it.
nlohmann::ordered_json Details(const Countdown& c) {
    nlohmann::ordered_json details = {{"action", std::string(ActionName(c.action))},
                                      {"reason", std::string(ReasonName(c.reason))},
                                      {"at_usec", Usec(c.at)}};
    if (c.deadline) details["deadline_usec"] = Usec(*c.deadline);
    return details;
}

}  // namespace

std::string_view ReasonName(Reason reason) {
    switch (reason) {
    case Reason::kIgnitionOff:
        return "ignition_off";
    case Reason::kLowerVoltage:
        return "lower_voltage";
    case Reason::kOverTemperature:
        return "over_temperature";
    case Reason::kInputLost:
        return "input_lost";
    case Reason::kLowBattery:
        return "low_battery";
    }
    return "ignition_off";
}

// Keeps the order of the entries. The first request wins, so merging cannot replace a request
// already made.
void Effects::Add(Effects&& more) {
    for (JournalEntry& entry : more.entries) entries.push_back(std::move(entry));
    if (more.request && !request) request = more.request;
}

// The grace counts from the boot's first start, so a restart does not extend it: with boot_start
// 100, a grace of 60 and a restart at 130, it ends at 160. The key's hold-off counts from this
// start instead.
Policy::Policy(const AgentConfig& config, double now, double boot_start, bool ignition_seen_on)
    : config_(config),
      boot_grace_end_(boot_start + config.boot_grace_s),
      holdoff_until_(now + config.key_holdoff_s),
      ignition_seen_on_(ignition_seen_on) {}

Action Policy::ActionFor(Reason reason) const {
    switch (reason) {
    case Reason::kIgnitionOff:
        return config_.off_action;
    case Reason::kLowerVoltage:
        return config_.lower_voltage_action;
    case Reason::kOverTemperature:
        return config_.over_temperature_action;
    case Reason::kInputLost:
        return config_.input_lost_action;
    case Reason::kLowBattery:
        return config_.low_battery_action;
    }
    return Action::kIgnore;
}

Effects Policy::Start(double now, Action action, Reason reason, double at, std::optional<double> deadline,
                      std::string why) {
    Effects effects;
    // A running countdown is left as it is, so repeated reports do not postpone it: an alarm at
    // 100 with a delay of 30 is due at 130, even if it is reported again at 110.
    if (action == Action::kIgnore || countdowns_.contains(reason) || latched_) return effects;
    const Countdown& c = countdowns_[reason] = Countdown{action, reason, now, at, deadline};
    std::string text =
        std::string(ReasonName(reason)) + ": " + std::string(ActionName(action)) + " in " + Seconds(at - now);
    if (!why.empty()) text += " (" + why + ")";
    effects.entries.emplace_back("countdown_started", text, Details(c));
    return effects;
}

Effects Policy::Cancel(Reason reason, const std::string& why) {
    Effects effects;
    const auto found = countdowns_.find(reason);
    // A requested countdown stays, since its request has already been handed out; Resumed removes
    // it.
    if (found == countdowns_.end() || found->second.requested) return effects;
    effects.entries.emplace_back("countdown_cancelled",
                                 why + ": the " + std::string(ActionName(found->second.action)) + " is cancelled",
                                 Details(found->second));
    countdowns_.erase(found);
    return effects;
}

Effects Policy::StartIgnitionCountdown(double now, std::optional<double> deadline) {
    double at = now + config_.off_delay_s;
    std::string why;
    // The action moves forward when the normal delay would leave less than the budget before the
    // power cut. With a delay of 30, a budget of 20 and the cut in 40, it comes after 20 instead
    // of 30. With the cut in 22 the result would be 2, so the cranking guard raises it to 5, or to
    // the configured delay if that is shorter.
    if (deadline && *deadline - config_.budget_s < at) {
        at = std::max(now + std::min(config_.off_delay_s, kCrankingGuardSeconds), *deadline - config_.budget_s);
        why = "early: the board cuts the power in " + Seconds(*deadline - now) + " and shutting down takes " +
              Seconds(config_.budget_s);
    }
    return Start(now, config_.off_action, Reason::kIgnitionOff, at, deadline, why);
}

Effects Policy::Observe(double now, const Observation& o) {
    Effects effects;
    // A missing reading keeps the last known value, which Battery needs for its deadline when an
    // event arrives between polls.
    if (o.battery_delay_s) battery_delay_s_ = o.battery_delay_s;
    // The input is back once the supply reads above the module's low threshold.
    if (countdowns_.contains(Reason::kInputLost) && o.supply_mv && o.battery_low_threshold_mv &&
        *o.supply_mv > *o.battery_low_threshold_mv) {
        effects.entries.emplace_back("input_back", "Input voltage back",
                                     nlohmann::ordered_json{{"event", "input_back"}});
        effects.Add(Cancel(Reason::kInputLost, "Input voltage back"));
    }
    if (!o.ignition) return effects;
    // An unknown ignition equals neither true nor false, so the first reading, or the first after
    // BoardLost, writes no on or off entry.
    const bool was_on = ignition_ == true;
    const bool was_off = ignition_ == false;
    ignition_ = *o.ignition;
    if (*o.ignition) {
        if (was_off)
            effects.entries.emplace_back("ignition_on", "Ignition on",
                                         nlohmann::ordered_json{{"event", "ignition_on"}});
        // Having been on once ends the boot guard for good: a later switch-off starts the
        // countdown even within the grace.
        ignition_seen_on_ = true;
        boot_guard_waiting_ = false;
        last_seen_on_ = now;
        effects.Add(Cancel(Reason::kIgnitionOff, "Ignition back on"));
        return effects;
    }
    if (was_on)
        effects.entries.emplace_back("ignition_off", "Ignition off", nlohmann::ordered_json{{"event", "ignition_off"}});
    if (countdowns_.contains(Reason::kIgnitionOff) || config_.off_action == Action::kIgnore) return effects;
    // The guard holds only while the ignition has not been seen on. Tick starts the countdown when
    // the grace ends, and the waiting flag keeps the journal entry from repeating at each poll.
    if (!ignition_seen_on_ && now < boot_grace_end_) {
        if (!boot_guard_waiting_) {
            effects.entries.emplace_back("boot_guard",
                                         "Ignition off since boot: nothing is done until it has been on, or for " +
                                             Seconds(boot_grace_end_ - now),
                                         nlohmann::ordered_json{{"event", "boot_guard"}});
        }
        boot_guard_waiting_ = true;
        return effects;
    }
    // The board cuts the power its delay after the ignition went off, at the earliest
    // after the last poll that saw it on.
    std::optional<double> deadline;
    // Counting from the last "on" poll errs on the early side. With polls on at 10 and off at 12
    // and a delay of 60, the deadline is 70, while the real cut comes between 70 and 72. Without a
    // preceding "on" reading the switch-off time is unknown, and so is the deadline.
    if (was_on && last_seen_on_ && delay_ && delay_->delay_off) deadline = *last_seen_on_ + delay_->delay_s;
    effects.Add(StartIgnitionCountdown(now, deadline));
    return effects;
}

Effects Policy::BoardLost(double) {
    // No new countdown starts from stale readings; those started keep running.
    ignition_.reset();
    return {};
}

Effects Policy::Delay(double, const DelaySetting& setting) {
    Effects effects;
    // The warning's text is compared before and after, so reading the same setting again adds no
    // entry, while a change that alters the sentence does.
    const auto before = DeadlineWarning();
    delay_ = setting;
    const auto after = DeadlineWarning();
    if (after && after != before) {
        effects.entries.emplace_back(
            "deadline_too_short", *after,
            nlohmann::ordered_json{
                {"event", "deadline_too_short"}, {"delay_off", setting.delay_off}, {"delay_s", setting.delay_s}});
    }
    return effects;
}

Effects Policy::SleepKey(double now, const Inhibitors& inhibitors) {
    Effects effects;
    const nlohmann::ordered_json key = {{"event", "sleep_key"},
                                        {"action", std::string(ActionName(config_.key_action))}};
    effects.entries.emplace_back("sleep_key", "Sleep Key", key);
    std::string why;
    // Power-off is checked against shutdown inhibitors, suspend and hibernate against sleep
    // inhibitors.
    const bool blocked = config_.key_action == Action::kPowerOff ? inhibitors.shutdown : inhibitors.sleep;
    // The order of the tests decides which reason is journalled. A refused press is dropped rather
    // than queued: it is not acted on later, when the hold-off ends or the inhibitor goes.
    if (config_.key_action == Action::kIgnore) {
        why = "SleepKey Action=ignore";
    } else if (now < holdoff_until_) {
        why = "within HoldoffSec= of the start or a resume, " + Seconds(holdoff_until_ - now) + " left";
    } else if (blocked && !config_.key_ignore_inhibited) {
        why = "a block inhibitor is held by " + inhibitors.who;
    } else if (latched_) {
        why = "an action was already requested";
    }
    if (!why.empty()) {
        effects.entries.emplace_back("key_ignored", "Sleep key not acted on: " + why, key);
        return effects;
    }
    // A key request has no countdown, so the latch alone stops a second press or a due countdown
    // from requesting again.
    latched_ = true;
    effects.request = Request{config_.key_action, std::nullopt};
    effects.entries.emplace_back(
        "action_requested", "Requesting " + std::string(ActionName(config_.key_action)) + " for the sleep key", key);
    return effects;
}

Effects Policy::Alarm(double now, uint8_t flags) {
    Effects effects;
    for (const v::EventBit& bit : v::kSystemAlarmBits) {
        // Only newly set bits are journalled: going from 0x02 to 0x06 adds an entry for 0x04
        // alone. The previous flags must therefore be stored after this loop and the cleared
        // check.
        if (flags & bit.mask && !(alarm_flags_ & bit.mask)) {
            effects.entries.emplace_back("alarm_" + std::string(bit.id), std::string(bit.name),
                                         nlohmann::ordered_json{{"event", std::string(bit.id)}, {"flags", flags}});
        }
    }
    if (flags == 0 && alarm_flags_ != 0) {
        effects.entries.emplace_back("alarm_cleared", "Alarms cleared",
                                     nlohmann::ordered_json{{"event", "alarm_cleared"}, {"flags", flags}});
    }
    alarm_flags_ = flags;
    // Runs on each report, whether or not the bit changed: Start ignores a countdown already
    // running, and Cancel does nothing when there is none.
    if (flags & kLowerVoltage) {
        effects.Add(Start(now, config_.lower_voltage_action, Reason::kLowerVoltage, now + config_.lower_voltage_delay_s,
                          std::nullopt));
    } else {
        effects.Add(Cancel(Reason::kLowerVoltage, "Lower-voltage alarm cleared"));
    }
    if (flags & kOverTemperature) {
        // Due at once: the next Tick may request it, with no delay in which the alarm could clear.
        effects.Add(Start(now, config_.over_temperature_action, Reason::kOverTemperature, now, std::nullopt));
    } else {
        effects.Add(Cancel(Reason::kOverTemperature, "Over-temperature alarm cleared"));
    }
    return effects;
}

Effects Policy::Battery(double now, uint8_t value) {
    Effects effects;
    // These bits are events, not a lasting state, so they are not compared with an earlier value
    // and a repeated event is journalled again.
    for (const v::EventBit& bit : v::kBatteryEventBits) {
        if (value & bit.mask) {
            effects.entries.emplace_back("battery_" + std::string(bit.id), std::string(bit.name),
                                         nlohmann::ordered_json{{"event", std::string(bit.id)}, {"flags", value}});
        }
    }
    std::optional<double> deadline;
    // Without a known battery delay there is no deadline, and Tick then lets an inhibitor hold the
    // action without limit.
    if (battery_delay_s_) deadline = now + *battery_delay_s_;
    if (value & kInputLost) {
        effects.Add(
            Start(now, config_.input_lost_action, Reason::kInputLost, now + config_.input_lost_delay_s, deadline));
    }
    if (value & kLowBattery) {
        effects.Add(Start(now, config_.low_battery_action, Reason::kLowBattery, now, deadline));
    }
    return effects;
}

Effects Policy::Resumed(double now) {
    // A press soon after waking is ignored, just as after the agent's start.
    holdoff_until_ = now + config_.key_holdoff_s;
    latched_ = false;
    // Requested countdowns are finished and would otherwise block a new one for the same reason.
    // Those not yet requested survive, and may be due at the next Tick.
    std::erase_if(countdowns_, [](const auto& entry) { return entry.second.requested; });
    return {};
}

bool Policy::Due(double now) const {
    if (latched_) return false;
    // A held countdown still counts as due, so the caller keeps fetching fresh inhibitors for Tick
    // and notices when they are released.
    return std::any_of(countdowns_.begin(), countdowns_.end(),
                       [now](const auto& entry) { return !entry.second.requested && now >= entry.second.at; });
}

Effects Policy::Tick(double now, const Inhibitors& inhibitors) {
    Effects effects;
    if (boot_guard_waiting_ && now >= boot_grace_end_) {
        boot_guard_waiting_ = false;
        ignition_seen_on_ = true;  // the grace is over: the ignition counts as known
        // An ignition unknown at this moment starts nothing; a later "off" reading does so through
        // Observe. No deadline is given, as the switch-off was not witnessed.
        if (ignition_ == false) effects.Add(StartIgnitionCountdown(now, std::nullopt));
    }
    if (latched_) return effects;
    Countdown* due = nullptr;
    for (auto& [reason, c] : countdowns_) {
        // The earliest due time wins; on a tie the strict comparison keeps the first in the map,
        // which is the order of the Reason enumerators.
        if (!c.requested && now >= c.at && (!due || c.at < due->at)) due = &c;
    }
    if (!due) return effects;
    const bool blocked = due->action == Action::kPowerOff ? inhibitors.shutdown : inhibitors.sleep;
    std::string despite;
    if (blocked) {
        // An inhibitor is respected until just enough time is left to shut down: with a deadline
        // at 100 and a budget of 20, the action is held until 80 and then requested regardless.
        // Without a deadline the limit is infinite.
        const double limit =
            due->deadline ? *due->deadline - config_.budget_s : std::numeric_limits<double>::infinity();
        if (now < limit) {
            // The held flag limits the journal to one entry per countdown, and tells NextDue to
            // wait for the limit instead of the due time already past.
            if (!due->held) {
                effects.entries.emplace_back(
                    "action_held", "The " + std::string(ActionName(due->action)) + " is held back by " + inhibitors.who,
                    Details(*due));
            }
            due->held = true;
            return effects;
        }
        despite = ", despite the inhibitor held by " + inhibitors.who + ": the board's deadline is near";
    }
    due->requested = true;
    latched_ = true;
    effects.request = Request{due->action, due->reason};
    effects.entries.emplace_back("action_requested",
                                 "Requesting " + std::string(ActionName(due->action)) + " (" +
                                     std::string(ReasonName(due->reason)) + ")" + despite,
                                 Details(*due));
    return effects;
}

std::optional<double> Policy::NextDue() const {
    std::optional<double> next;
    auto consider = [&next](double t) { next = next ? std::min(*next, t) : t; };
    if (boot_guard_waiting_) consider(boot_grace_end_);
    if (latched_) return next;
    for (const auto& [reason, c] : countdowns_) {
        if (c.requested) continue;
        // A held countdown next matters when its budget starts to run out. Without a deadline it
        // contributes no time, since when the inhibitor will go cannot be known here. A result in
        // the past means Tick is due now.
        if (!c.held) {
            consider(c.at);
        } else if (c.deadline) {
            consider(*c.deadline - config_.budget_s);
        }
    }
    return next;
}

const Countdown* Policy::Pending() const {
    const Countdown* shown = nullptr;
    for (const auto& [reason, c] : countdowns_) {
        // A requested countdown is shown ahead of waiting ones, even earlier ones; within the same
        // state the earliest wins. The pointer is valid until that countdown is erased, and null
        // when there is none.
        if (!shown || (c.requested && !shown->requested) || (c.requested == shown->requested && c.at < shown->at))
            shown = &c;
    }
    return shown;
}

std::optional<std::string> Policy::DeadlineWarning() const {
    if (!delay_ || config_.off_action == Action::kIgnore) return std::nullopt;
    const double needed = config_.off_delay_s + config_.budget_s;
    // Tested first because the board's delay length means nothing while the delay is switched off.
    if (!delay_->delay_off) {
        return "The board's delayed power-off is off: the power goes with the ignition and no clean shutdown is "
               "possible; switch it on with: morvane delay set off on off-delay " +
               DelayFor(needed);
    }
    // An exact fit gives no warning: with a delay of 30 and a budget of 20, a board delay of 50 is
    // enough and 40 is not. This is the same margin StartIgnitionCountdown works with.
    if (needed > delay_->delay_s) {
        return "The board cuts the power " + Seconds(delay_->delay_s) +
               " after the ignition goes off, less than OffDelaySec= plus BudgetSec= (" + Seconds(needed) +
               "): the agent acts early; give the board a longer delay with: morvane delay set off-delay " +
               DelayFor(needed);
    }
    return std::nullopt;
}

std::vector<std::string> Policy::Warnings() const {
    std::vector<std::string> warnings;
    if (auto warning = DeadlineWarning()) warnings.push_back(*warning);
    return warnings;
}

}  // namespace morvane::agent
