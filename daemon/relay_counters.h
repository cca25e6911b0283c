// What the daemon has done since it started, counted for its operators: requests by
// outcome, programs by how they came and left, frames sent to everyone by kind, line
// losses. A client reads them through the socket (relay::Type::kCountersRequest); each
// counter is one row of data: its name and the label that says which of its kind.
#pragma once

#include "relay_messages.h"
#include "rows_in_order.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace morvane::daemon {

enum class Count : std::size_t {
    kRequestAnswered,
    kRequestUnanswered,
    kRequestRefused,
    kRequestAskerLeft,         // settled after its asker had gone
    kRequestUnansweredAtOnce,  // the same request had just gone unanswered
    kProgramConnected,
    kTurnedAwaySocketFull,
    kTurnedAwayUserFull,
    kTurnedAwayTooFast,
    kTurnedAwayNoPort,
    kLeftDisconnected,
    kLeftSentGarbage,
    kLeftAskedNothing,
    kLeftSecondRequest,
    kLeftStoppedReading,
    kLeftSocketFailed,
    kLeftLineLost,
    kFrameKey,
    kFrameSystemAlarm,
    kFrameBatteryEvent,
    kFrameOther,
    kLineLost,
    kAcceptPaused,  // out of descriptors: the sockets wait for a program to leave
};

struct CounterRow {
    Count count;
    const char* name;
    const char* label;
};

inline constexpr CounterRow kCounterRows[] = {
    {Count::kRequestAnswered, "requests", "outcome=answered"},
    {Count::kRequestUnanswered, "requests", "outcome=unanswered"},
    {Count::kRequestRefused, "requests", "outcome=refused"},
    {Count::kRequestAskerLeft, "requests", "outcome=asker_left"},
    {Count::kRequestUnansweredAtOnce, "requests", "outcome=unanswered_at_once"},
    {Count::kProgramConnected, "programs_connected", ""},
    {Count::kTurnedAwaySocketFull, "programs_turned_away", "reason=socket_full"},
    {Count::kTurnedAwayUserFull, "programs_turned_away", "reason=user_full"},
    {Count::kTurnedAwayTooFast, "programs_turned_away", "reason=too_fast"},
    {Count::kTurnedAwayNoPort, "programs_turned_away", "reason=no_port"},
    {Count::kLeftDisconnected, "programs_left", "reason=disconnected"},
    {Count::kLeftSentGarbage, "programs_left", "reason=sent_garbage"},
    {Count::kLeftAskedNothing, "programs_left", "reason=asked_nothing"},
    {Count::kLeftSecondRequest, "programs_left", "reason=second_request"},
    {Count::kLeftStoppedReading, "programs_left", "reason=stopped_reading"},
    {Count::kLeftSocketFailed, "programs_left", "reason=socket_failed"},
    {Count::kLeftLineLost, "programs_left", "reason=line_lost"},
    {Count::kFrameKey, "frames_to_everyone", "kind=key"},
    {Count::kFrameSystemAlarm, "frames_to_everyone", "kind=system_alarm"},
    {Count::kFrameBatteryEvent, "frames_to_everyone", "kind=battery_event"},
    {Count::kFrameOther, "frames_to_everyone", "kind=other"},
    {Count::kLineLost, "line_losses", ""},
    {Count::kAcceptPaused, "accept_pauses", ""},
};
static_assert(RowsInOrder(kCounterRows, &CounterRow::count, Count::kAcceptPaused));

class RelayCounters {
public:
    void Add(Count count) { ++values_[static_cast<std::size_t>(count)]; }
    uint64_t Value(Count count) const { return values_[static_cast<std::size_t>(count)]; }
    std::vector<relay::Counter> Snapshot() const {
        std::vector<relay::Counter> all;
        for (std::size_t i = 0; i < values_.size(); ++i)
            all.push_back({kCounterRows[i].name, kCounterRows[i].label, values_[i]});
        return all;
    }

private:
    std::array<uint64_t, std::size(kCounterRows)> values_{};
};

}  // namespace morvane::daemon
