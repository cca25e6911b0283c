// The board events and agent decisions the history keeps, one row each.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

namespace morvane::history {

// What an event is about: the sleep key, a system alarm, a battery-module event, the
// ignition, or a decision of the agent.
inline constexpr std::array<std::string_view, 5> kEventKinds{"key", "alarm", "battery", "ignition", "action"};

bool IsEventKind(std::string_view kind);

struct Event {
    int64_t id = 0;   // the order they happened in; never reused
    double time = 0;  // epoch seconds, when the agent saw it
    std::string boot_id;
    int64_t seq = 0;  // counts from 1 within one boot id
    std::string kind;
    std::string name;  // its journal message: "sleep_key", "alarm_lower_voltage", "ignition_off"
    std::string text;  // as the command-line tool prints it
    std::string data;  // a JSON object of its details

    // Unique across vehicles' boots: "<boot id>-<seq>".
    std::string event_id() const { return boot_id + "-" + std::to_string(seq); }
};

}  // namespace morvane::history
