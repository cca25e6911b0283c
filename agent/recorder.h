// Where the agent hands what it sees and decides to a recorder (the history database):
// each poll's readings, and every journal entry about a board event or a decision. The
// default records nothing.
#pragma once

#include "journal_entry.h"

#include <nlohmann/json.hpp>

namespace morvane::agent {

class Recorder {
public:
    virtual ~Recorder() = default;
    // After each poll that reached the board: the time (epoch seconds) and the object
    // `morvane --json status` prints; null at each attempt while the board is lost.
    virtual void Readings(double /*time*/, const nlohmann::ordered_json& /*board*/) {}
    // Each journal entry of a board event or a decision: its kind() is "key", "alarm",
    // "battery", "ignition" or "action"; `time` is when it was written (epoch seconds).
    virtual void Entry(double /*time*/, const JournalEntry& /*entry*/) {}
};

}  // namespace morvane::agent
