// The policy driven with a fake clock: each case feeds observations and events at given
// times and checks what is requested, when, and what is logged.
#include "policy.h"
#include "journal_messages.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <stdexcept>
#include <string>
#include <vector>

namespace morvane::agent {
namespace {

// Drives a Policy by hand with plain numbers as the time, so nothing sleeps and the expected
// moments are exact. Delay, Observe, Alarm and Battery feed in what the board reports, and Tick
// then says whether a request is due at that time. What comes back is an Effects value holding
// journal entries and perhaps a request, which the tests search with Logged. PolicyRun wraps the
// common ignition case, while other tests build a Policy directly to choose its starting state.
// The last test checks the table of journal messages instead.
Observation Ignition(bool on) { return Observation{on, 12400, std::nullopt, std::nullopt}; }

// Compares the whole name, and takes a const reference so that the result of a policy call can be
// passed straight in.
bool Logged(const Effects& effects, std::string_view name) {
    return std::any_of(effects.entries.begin(), effects.entries.end(),
                       [&](const JournalEntry& e) { return e.name() == name; });
}

// A policy at time 0 that has seen the ignition on, with the board's 1 min delay.
struct PolicyRun {
    // config is declared before policy and so is ready when policy is built from it; keep that
    // order. The effects of the two opening calls are dropped, so `all` holds just what happens in
    // Until.
    explicit PolicyRun(AgentConfig c = {}) : config(c), policy(config, 0, 0, false) {
        policy.Delay(0, DelaySetting{true, 60});
        policy.Observe(0, Ignition(true));
    }
    // Polls every `poll` seconds from `from` to `to` with the ignition as given, ticking
    // after each; the first request and when it came.
    std::optional<std::pair<double, Request>> Until(double from, double to, bool ignition, double poll = 1,
                                                    Inhibitors held = {}) {
        // The small margin keeps the last poll when adding a fractional step, such as 0.1, lands
        // slightly above `to`.
        for (double t = from; t <= to + 1e-9; t += poll) {
            all.Add(policy.Observe(t, Ignition(ignition)));
            Effects e = policy.Tick(t, held);
            // Noted before e is moved from; the request itself is then read back from `all`. Since
            // `all` is kept between calls, a later Logged check covers the whole run.
            const bool requested = e.request.has_value();
            all.Add(std::move(e));
            if (requested) return std::pair(t, *all.request);
        }
        return std::nullopt;
    }
    AgentConfig config;
    Policy policy;
    Effects all;
};

// Off is first seen at 1, so the 30 s delay ends at 31. The board's limit, 0 + 60 less the 25 s
// budget, is 35 and does not interfere.
TEST(PolicyTest, IgnitionOffRequestsPowerOffAfterTheDelayNeverBefore) {
    PolicyRun run;
    const auto request = run.Until(1, 100, false);
    ASSERT_TRUE(request);
    EXPECT_DOUBLE_EQ(request->first, 31);
    EXPECT_EQ(request->second.action, Action::kPowerOff);
    EXPECT_EQ(request->second.reason, Reason::kIgnitionOff);
    EXPECT_TRUE(Logged(run.all, "ignition_off"));
    EXPECT_TRUE(Logged(run.all, "countdown_started"));
    EXPECT_TRUE(Logged(run.all, "action_requested"));
    ASSERT_NE(run.policy.Pending(), nullptr);
    EXPECT_TRUE(run.policy.Pending()->requested);
    // Latched: the ignition back on does not take it back.
    EXPECT_FALSE(Logged(run.policy.Observe(40, Ignition(true)), "countdown_cancelled"));
    EXPECT_TRUE(run.policy.Pending()->requested);
}

// The ignition is off from 1 to 20, short of the 30 s needed. Polling on to 100 goes well past 31,
// where the request would have come had the countdown survived.
TEST(PolicyTest, IgnitionBackOnCancelsAndADipDoesNothing) {
    PolicyRun run;
    EXPECT_FALSE(run.Until(1, 20, false));
    EXPECT_FALSE(run.Until(21, 100, true));
    EXPECT_TRUE(Logged(run.all, "countdown_cancelled"));
    EXPECT_EQ(run.policy.Pending(), nullptr);
}

TEST(PolicyTest, AShortBoardDelayBringsTheActionForwardButNotBeforeTheCrankingGuard) {
    struct Case {
        double board_delay;
        double expected_at;
    };
    // OffDelaySec=30, BudgetSec=25: 20 s leaves nothing, so the guard's 5 s; 40 s gives 15.
    for (const Case& c : {Case{20, 6}, Case{40, 15}, Case{60, 31}}) {
        AgentConfig config;
        Policy policy(config, 0, 0, true);
        const Effects delay = policy.Delay(0, DelaySetting{true, c.board_delay});
        // 55 is OffDelaySec 30 plus BudgetSec 25. Delays of 20 and 40 fall short and warn; 60 does
        // not.
        EXPECT_EQ(Logged(delay, "deadline_too_short"), c.board_delay < 55) << c.board_delay;
        EXPECT_EQ(policy.Warnings().size(), c.board_delay < 55 ? 1u : 0u);
        policy.Observe(0, Ignition(true));
        std::optional<double> at;
        for (double t = 1; t < 100 && !at; t += 1) {
            policy.Observe(t, Ignition(false));
            if (policy.Tick(t, {}).request) at = t;
        }
        ASSERT_TRUE(at);
        EXPECT_DOUBLE_EQ(*at, c.expected_at) << c.board_delay;
    }
}

// 60 s would be long enough by itself, so the warning here comes from the delay being switched
// off.
TEST(PolicyTest, DelayedPowerOffSwitchedOffIsAWarningNamingTheCommand) {
    AgentConfig config;
    Policy policy(config, 0, 0, true);
    EXPECT_TRUE(Logged(policy.Delay(0, DelaySetting{false, 60}), "deadline_too_short"));
    ASSERT_EQ(policy.Warnings().size(), 1u);
    EXPECT_NE(policy.Warnings()[0].find("morvane delay set off on off-delay 1min"), std::string::npos);
}

TEST(PolicyTest, BootGuardWaitsForTheIgnitionOrTheGrace) {
    AgentConfig config;
    config.boot_grace_s = 100;
    // The final false means the ignition has not yet been seen on. Off readings from 0 would
    // otherwise lead to a request at 30; the guard moves that to 100 + 30 = 130.
    Policy policy(config, 0, 0, false);
    Effects all;
    std::optional<double> at;
    for (double t = 0; t < 200 && !at; t += 1) {
        all.Add(policy.Observe(t, Ignition(false)));
        if (policy.Tick(t, {}).request) at = t;
    }
    EXPECT_TRUE(Logged(all, "boot_guard"));
    ASSERT_TRUE(at);
    EXPECT_DOUBLE_EQ(*at, 130);  // the grace, then OffDelaySec=
}

// With the ignition already seen on, no grace applies: the countdown starts with the off reading
// at 1000 and ends at 1030. Both sides of that moment are checked.
TEST(PolicyTest, BootGuardResumedFromAnEarlierRunInThisBoot) {
    AgentConfig config;
    Policy policy(config, 1000, 0, true);  // restarted; the ignition was seen on before
    policy.Observe(1000, Ignition(false));
    EXPECT_FALSE(policy.Tick(1029, {}).request);
    EXPECT_TRUE(policy.Tick(1030, {}).request);
}

TEST(PolicyTest, SleepKeyHoldoffInhibitorAndIgnore) {
    AgentConfig config;
    Policy policy(config, 0, 0, true);
    EXPECT_FALSE(policy.SleepKey(5, {}).request);  // within HoldoffSec=
    // The second flag is the one that blocks the sleep key; the first holds the ignition
    // power-off, as a later test shows.
    const Inhibitors held{false, true, "test-inhibitor"};
    const Effects dropped = policy.SleepKey(20, held);
    EXPECT_FALSE(dropped.request);
    EXPECT_TRUE(Logged(dropped, "key_ignored"));
    // One second after the dropped press this one acts, so a press refused for an inhibitor starts
    // no new holdoff.
    const Effects acted = policy.SleepKey(21, {});
    ASSERT_TRUE(acted.request);
    EXPECT_EQ(acted.request->action, Action::kSuspend);
    // Resuming starts the holdoff again: 5 s later is too early, 11 s later is accepted. It also
    // lets a new request through although a suspend was already requested at 21.
    policy.Resumed(100);
    EXPECT_FALSE(policy.SleepKey(105, {}).request);  // the key that woke it
    EXPECT_TRUE(policy.SleepKey(111, {}).request);

    // A new Policy is built after each change to config and the earlier one is no longer used, so
    // the result does not depend on whether Policy keeps a copy.
    config.key_ignore_inhibited = true;
    Policy ignoring(config, 0, 0, true);
    EXPECT_TRUE(ignoring.SleepKey(20, held).request);

    config.key_action = Action::kIgnore;
    Policy ignore(config, 0, 0, true);
    EXPECT_FALSE(ignore.SleepKey(20, {}).request);
}

// The alarm raised at 10 has to last 30 s, so nothing is due at 39 and the request comes at 40. No
// ignition reading is fed in; the alarm alone is enough.
TEST(PolicyTest, LowerVoltageHeldForItsDelayPowersOffClearedWithinItDoesNothing) {
    AgentConfig config;
    Policy policy(config, 0, 0, true);
    EXPECT_TRUE(Logged(policy.Alarm(10, 0x02), "alarm_lower_voltage"));
    EXPECT_FALSE(policy.Tick(39, {}).request);
    EXPECT_TRUE(policy.Tick(40, {}).request);

    Policy cleared(config, 0, 0, true);
    cleared.Alarm(10, 0x02);
    EXPECT_TRUE(Logged(cleared.Alarm(20, 0x00), "countdown_cancelled"));
    // 50 is past the 40 at which the first alarm would have acted, so the silence shows the
    // countdown is gone.
    EXPECT_FALSE(cleared.Tick(50, {}).request);
}

// The loss at 0 leads to a request at 60, not at 59. Recovery is judged by the measured supply:
// 11000 is under the 11500 given beside it and keeps the countdown, while 12400 is over it and
// cancels.
TEST(PolicyTest, InputLostPowersOffAfterItsDelayUnlessTheSupplyComesBack) {
    AgentConfig config;
    Policy policy(config, 0, 0, true);
    EXPECT_TRUE(Logged(policy.Battery(0, 0x08), "battery_vin_lost"));
    EXPECT_FALSE(policy.Tick(59, {}).request);
    EXPECT_TRUE(policy.Tick(60, {}).request);

    Policy back(config, 0, 0, true);
    back.Battery(0, 0x08);
    EXPECT_FALSE(Logged(back.Observe(10, {true, 11000, 11500, 600}), "countdown_cancelled"));  // still below
    EXPECT_TRUE(Logged(back.Observe(20, {true, 12400, 11500, 600}), "countdown_cancelled"));
    EXPECT_FALSE(back.Tick(70, {}).request);
}

TEST(PolicyTest, LowBatteryActsAtOnce) {
    AgentConfig config;
    Policy policy(config, 0, 0, true);
    policy.Battery(10, 0x01);
    // Ticked at the very time of the report, so a delay of even a second would fail the test.
    const Effects effects = policy.Tick(10, {});
    ASSERT_TRUE(effects.request);
    EXPECT_EQ(effects.request->reason, Reason::kLowBattery);
}

TEST(PolicyTest, AnInhibitorHoldsTheIgnitionPowerOffUntilTheDeadlineMinusTheBudget) {
    PolicyRun run;
    // Without the inhibitor the request would come at 31. Holding delays it by 4 s to 35 and no
    // further, because the shutdown still needs its budget before the board cuts the power.
    const Inhibitors held{true, false, "test-inhibitor"};
    // The board cuts at 0 + 60 (the last poll that saw it on), less the budget: 35.
    const auto request = run.Until(1, 100, false, 1, held);
    ASSERT_TRUE(request);
    EXPECT_DOUBLE_EQ(request->first, 35);
    EXPECT_TRUE(Logged(run.all, "action_held"));
}

TEST(PolicyTest, ACountdownKeepsRunningWhileTheBoardIsLostAndNoneStartsFromStaleReadings) {
    PolicyRun run;
    run.Until(1, 10, false);
    // Off was seen at 1, so 31 stays the due time. No ticks happen between 11 and 31: the
    // countdown compares times and does not count calls.
    run.policy.BoardLost(11);
    EXPECT_TRUE(run.policy.Tick(31, {}).request);

    // Here the last reading before the loss was on, so no countdown exists and the missing
    // readings must not be taken for off.
    PolicyRun fresh;
    fresh.policy.BoardLost(1);
    for (double t = 2; t < 100; ++t) EXPECT_FALSE(fresh.policy.Tick(t, {}).request);
}

TEST(JournalMessagesTest, EachMessageHasItsOwnIdAndAKindTheHistoryKnows) {
    std::set<std::string_view> ids;
    for (const MessageRow& row : MessageRows()) {
        EXPECT_EQ(row.id.size(), 32u) << row.name;
        EXPECT_EQ(row.id.find_first_not_of("0123456789abcdef"), std::string_view::npos) << row.name;
        // insert reports false for an id already in the set, which catches a row copied without a
        // new id.
        EXPECT_TRUE(ids.insert(row.id).second) << row.name;
        // A new kind has to be added here as well; the empty string is accepted as a kind.
        const std::set<std::string_view> kinds{"", "key", "alarm", "battery", "ignition", "action"};
        EXPECT_TRUE(kinds.contains(row.kind)) << row.name;
        EXPECT_FALSE(row.explanation.empty()) << row.name;
    }
    // An unknown name throws instead of yielding some default message, so a mistyped name shows up
    // at the call.
    EXPECT_THROW(Message("no_such_message"), std::logic_error);
}

}  // namespace
}  // namespace morvane::agent
