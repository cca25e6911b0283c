// What the daemon has done since it started, counted for its operators: requests by
// outcome, programs by how they came and left, frames sent to everyone by kind, line
// losses. A client reads them through the socket (relay::Type::kCountersRequest); each
// counter is one row of data: its name and the label that says which of its kind.
#pragma once

#include "relay_messages.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace morvane::daemon {

enum class Count : std::size_t {
    kRequestAnswered,
    kRequestUnanswered,
    kRequestRefused,
    kRequestAskerLeft,  // settled after its asker had gone
    kProgramConnected,
    kTurnedAwaySocketFull,
    kTurnedAwayUserFull,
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
    kEnd,
};

struct CounterRow {
    const char* name;
    const char* label;
};

inline constexpr std::array<CounterRow, static_cast<std::size_t>(Count::kEnd)> kCounterRows = {{
    {"requests", "outcome=answered"},
    {"requests", "outcome=unanswered"},
    {"requests", "outcome=refused"},
    {"requests", "outcome=asker_left"},
    {"programs_connected", ""},
    {"programs_turned_away", "reason=socket_full"},
    {"programs_turned_away", "reason=user_full"},
    {"programs_left", "reason=disconnected"},
    {"programs_left", "reason=sent_garbage"},
    {"programs_left", "reason=asked_nothing"},
    {"programs_left", "reason=second_request"},
    {"programs_left", "reason=stopped_reading"},
    {"programs_left", "reason=socket_failed"},
    {"programs_left", "reason=line_lost"},
    {"frames_to_everyone", "kind=key"},
    {"frames_to_everyone", "kind=system_alarm"},
    {"frames_to_everyone", "kind=battery_event"},
    {"frames_to_everyone", "kind=other"},
    {"line_losses", ""},
    {"accept_pauses", ""},
}};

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
    std::array<uint64_t, kCounterRows.size()> values_{};
};

}  // namespace morvane::daemon
