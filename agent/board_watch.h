// The board as the agent watches it, through morvaned and the library: connecting and
// reconnecting, the board's events (which the library delivers on threads of its own)
// queued for the loop behind a descriptor it polls, and the readings of the status
// report, the live ones every poll and the settings now and then, kept as the object
// `morvane --json status` prints.
#pragma once

#include "policy.h"
#include "report.h"

#include <nlohmann/json.hpp>

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace morvane::agent {

struct BoardEvent {
    enum class Type { kKey, kAlarm, kBattery } type;
    uint8_t value;
};

class BoardWatch {
public:
    BoardWatch();
    ~BoardWatch();
    BoardWatch(const BoardWatch&) = delete;
    BoardWatch& operator=(const BoardWatch&) = delete;

    // Connects as every program does (MORVANE_SOCKET, then the library's order). The
    // errno text of the failure otherwise.
    std::optional<std::string> Connect();
    bool connected() const { return connected_; }

    // Reads the live sections, and the settings too when `settings` is set or they were
    // never read. False when the line is gone (the readings are then stale).
    bool Poll(bool settings);

    // The status object; null members for what was never read.
    nlohmann::ordered_json Board() const;
    Observation Observed() const;
    std::optional<DelaySetting> Delay() const;

    // Readable when events wait; TakeEvents empties it.
    int event_descriptor() const { return event_fd_; }
    std::vector<BoardEvent> TakeEvents();

private:
    bool connected_ = false;
    int event_fd_;
    std::map<std::string, cli::SectionOutcome, std::less<>> sections_;
    nlohmann::ordered_json board_;
};

}  // namespace morvane::agent
