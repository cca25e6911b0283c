// The events of the agent's history database, read-only beside the agent's writes (the
// database is in WAL mode; the agent commits each event at once): the rows through the
// history library's reader, and the few counts the publisher needs beside them (how many
// wait, where the live events begin, how much of a backlog is too old) on a read-only
// connection of its own.
#pragma once

#include "history/events.h"
#include "history/reader.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

struct sqlite3;

namespace morvane::publish {

inline constexpr const char* kDefaultHistory = "/var/lib/morvane/history.db";

// A row of the events table, as the history library reads it.
using Event = history::Event;

class EventHistory {
public:
    explicit EventHistory(std::string path) : path_(std::move(path)) {}
    ~EventHistory();
    EventHistory(const EventHistory&) = delete;
    EventHistory& operator=(const EventHistory&) = delete;

    // Opens the database when it is not open; false while it is not there or cannot be
    // read (Problem() says why).
    bool Open();
    const std::string& Problem() const { return problem_; }

    // Up to `limit` events after `after` and at most `through`, in order.
    std::vector<Event> After(std::int64_t after, std::int64_t through, int limit);
    // The last event's id (0 for none).
    std::int64_t LastId();
    // How many events there are after `after`.
    std::int64_t CountAfter(std::int64_t after);
    // Of the events after `after` and at most `through`: the last one seen before `time`
    // with no event at or after `time` before it, and how many those leading old ones are.
    struct Leading {
        std::int64_t last_id = 0;
        std::int64_t count = 0;
    };
    Leading OlderThan(std::int64_t after, std::int64_t through, double time);

private:
    // A failed read closes the database so that the next Open() starts afresh.
    void Fail(const std::string& why);

    std::string path_;
    std::unique_ptr<history::Reader> reader_;
    sqlite3* db_ = nullptr;
    std::string problem_;
};

}  // namespace morvane::publish
