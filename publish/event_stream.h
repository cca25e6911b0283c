// The events of one stream (the backlog, or the live events), sent in order and
// acknowledged by the broker in any order: how far every one of them is acknowledged.
#pragma once

#include <algorithm>
#include <cstdint>
#include <deque>

namespace morvane::publish {

// Messages of one stream in the order they were sent; each stands for the events up to
// `last_id`.
struct InFlight {
    int mid;
    std::int64_t last_id;
    bool acknowledged = false;
};

// The events after `next_after` up to `through`, sent in order.
struct Stream {
    std::int64_t next_after = 0;
    std::int64_t through = 0;
    std::int64_t acknowledged_through = 0;  // all of them up to here acknowledged
    std::deque<InFlight> in_flight;

    bool Exhausted() const { return next_after >= through; }
    bool Done() const { return Exhausted() && in_flight.empty(); }
    bool Acknowledge(int mid) {
        const auto found =
            std::find_if(in_flight.begin(), in_flight.end(), [mid](const InFlight& m) { return m.mid == mid; });
        if (found == in_flight.end()) return false;
        found->acknowledged = true;
        while (!in_flight.empty() && in_flight.front().acknowledged) {
            acknowledged_through = in_flight.front().last_id;
            in_flight.pop_front();
        }
        return true;
    }
};

}  // namespace morvane::publish
