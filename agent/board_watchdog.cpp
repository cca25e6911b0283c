/*
 * Arms the board's hardware watchdog, feeds it and lets go of it through library calls whose
 * result codes decide what is journalled. The constructor checks the settings and warns; TakeOver
 * arms the watchdog and sets on_; Feed renews the time-out while on_ holds and otherwise goes
 * through TakeOver again; Release switches it off or leaves it guarding a shutdown. on_ means that
 * the board read back what was asked. TakeOver and Feed share failure_logged_, so a run of
 * failures across both gives one entry.
 */
#include "board_watchdog.h"

#include "Morvane.h"
#include "board_failure.h"

#include <systemd/sd-daemon.h>

namespace morvane::agent {
namespace {

// A restart of morvaned must fit in the time-out, with a feed to spare.
constexpr double kShortestSafeTimeout = 10;

}  // namespace

BoardWatchdog::BoardWatchdog(const AgentConfig& config, Journal& journal)
    : config_(config), journal_(journal), enabled_(config.watchdog_enable), timeout_s_(config.watchdog_timeout_s) {
    uint64_t systemd_usec = 0;
    // sd_watchdog_enabled returns more than 0 when systemd expects keep-alives from this process,
    // and gives WatchdogSec= in microseconds. With 30,000,000, which is 30 s, a board time-out of
    // 20 or 30 warns and one of 31 does not. The time-out is used as configured either way.
    if (enabled_ && sd_watchdog_enabled(0, &systemd_usec) > 0 && systemd_usec / 1e6 >= timeout_s_) {
        warnings_.push_back("The board's watchdog time-out of " + std::to_string(static_cast<int>(timeout_s_)) +
                            " s is not longer than the unit's WatchdogSec= (" +
                            std::to_string(systemd_usec / 1'000'000) +
                            " s): the board may reset the computer before systemd restarts a hung agent; set a "
                            "longer TimeoutSec= in [Watchdog] of /etc/morvane/agent.conf");
        journal_.Write({"watchdog_warning", warnings_.back(), {{"timeout_s", timeout_s_}}});
    }
    // 9 s warns and 10 s does not. Both warnings can come together: 8 s under WatchdogSec=10 meets
    // this test and the one above.
    if (enabled_ && timeout_s_ < kShortestSafeTimeout) {
        warnings_.push_back("The board's watchdog time-out of " + std::to_string(static_cast<int>(timeout_s_)) +
                            " s leaves no room for a restart of morvaned: the board may reset the computer; set "
                            "TimeoutSec=10 or more in [Watchdog] of /etc/morvane/agent.conf");
        journal_.Write({"watchdog_warning", warnings_.back(), {{"timeout_s", timeout_s_}}});
    }
}

void BoardWatchdog::TakeOver(double now) {
    if (!enabled_) return;
    // The library takes whole seconds, so a fraction is cut, and the read-back is compared with
    // the cut value: 12.5 is sent as 12 and must read back as 12.
    const auto timeout = static_cast<int32_t>(timeout_s_);
    // The time-out is set before the watchdog is switched on, so that it does not start counting
    // with an older value. Each step runs only if the one before succeeded, so `result` holds the
    // first failure.
    int32_t result = SetWatchdogTimer(timeout);
    if (result == RC_SUCCESS) result = SetWatchdogControl(1);
    int32_t enabled = 0, read_back = 0;
    if (result == RC_SUCCESS) result = GetWatchdogConfig(&enabled, &read_back);
    if (result != RC_SUCCESS || enabled != 1 || read_back != timeout) {
        if (!failure_logged_) {
            journal_.Write({"watchdog_warning",
                            "The board's watchdog could not be switched on with " + std::to_string(timeout) + " s: " +
                                (result != RC_SUCCESS ? cli::DescribeResult(result) : "it reads back otherwise"),
                            {{"timeout_s", timeout}}});
            failure_logged_ = true;
        }
        // With on_ false the next Feed runs this whole sequence again.
        on_ = false;
        return;
    }
    // After a reconnect on_ can still be true from before the line was lost; the watchdog is then
    // set up anew without a second "watchdog_on" entry.
    const bool was_on = on_;
    on_ = true;
    last_fed_ = now;
    failure_logged_ = false;
    if (!was_on) {
        journal_.Write({"watchdog_on",
                        "Feeding the board's watchdog every " + std::to_string(static_cast<int>(interval())) +
                            " s (time-out " + std::to_string(timeout) + " s)",
                        {{"timeout_s", timeout}}});
    }
}

bool BoardWatchdog::Feed(double now) {
    // A disabled watchdog has nothing to feed, which is not reported as a failure.
    if (!enabled_) return true;
    if (!on_) {
        TakeOver(now);
        return on_;
    }
    // Setting the same time-out again is the feed. A failure leaves on_ true, so the next call
    // tries just this step and not the full take-over.
    const int32_t result = SetWatchdogTimer(static_cast<int32_t>(timeout_s_));
    if (result == RC_SUCCESS) {
        last_fed_ = now;
        failure_logged_ = false;
        return true;
    }
    if (!failure_logged_) {
        journal_.Write({"watchdog_feed_failed",
                        "The board's watchdog could not be fed: " + cli::DescribeResult(result),
                        {{"result", result}}});
        failure_logged_ = true;
    }
    return false;
}

void BoardWatchdog::Release(bool shutting_down) {
    if (!enabled_ || !on_) return;
    const auto reboot = static_cast<int32_t>(config_.watchdog_reboot_timeout_s);
    // On this path on_ stays true, since the watchdog keeps running. A reboot time-out of 0, or
    // one below 1 such as 0.5, which is cut to 0, falls through and switches the watchdog off even
    // in a shutdown.
    if (shutting_down && reboot > 0) {
        const int32_t result = SetWatchdogTimer(reboot);
        journal_.Write({"watchdog_kept",
                        "The system is going down: the board's watchdog stays on with " + std::to_string(reboot) +
                            " s" +
                            (result == RC_SUCCESS ? "" : " (could not be set: " + cli::DescribeResult(result) + ")"),
                        {{"timeout_s", reboot}}});
        return;
    }
    const int32_t result = SetWatchdogControl(0);
    // on_ is cleared only once the board has accepted; after a failure State still names the agent
    // as owner.
    if (result == RC_SUCCESS) {
        on_ = false;
        journal_.Write({"watchdog_off", "The board's watchdog is switched off", {}});
    } else {
        journal_.Write(
            {"watchdog_warning", "The board's watchdog could not be switched off: " + cli::DescribeResult(result), {}});
    }
}

nlohmann::ordered_json BoardWatchdog::State(const nlohmann::ordered_json& board) const {
    nlohmann::ordered_json state = {
        {"enabled", false}, {"owner", nullptr}, {"timeout_s", nullptr}, {"last_fed", nullptr}};
    // What the agent set itself comes before the board's reading, which can be older because the
    // watchdog section is not among those read on every poll.
    if (on_) {
        state["enabled"] = true;
        state["owner"] = "agent";
        state["timeout_s"] = static_cast<int>(timeout_s_);
    } else if (board.is_object() && board.contains("watchdog") && board["watchdog"].is_object()) {
        // On by someone else's hand, or off.
        const auto& read = board["watchdog"];
        // A missing or non-boolean "enabled" counts as off. The owner stays null on this path.
        const bool enabled = read.contains("enabled") && read["enabled"] == true;
        state["enabled"] = enabled;
        if (enabled && read.contains("timeout_s") && read["timeout_s"].is_number_integer())
            state["timeout_s"] = read["timeout_s"];
    }
    // Kept after the watchdog goes off; null until a first take-over or feed has succeeded.
    if (last_fed_) state["last_fed"] = *last_fed_;
    return state;
}

}  // namespace morvane::agent
