/*
 * Reports the publisher's state in two places: a status line to systemd and the counters as JSON
 * in a file. StatusReport keeps the last of each, so an Update that changes neither does no
 * output. The two are compared separately, so a new line alone leaves the file untouched.
 */
#include "publisher_status.h"

#include "atomic_file.h"
#include "publish_log.h"

#include <cerrno>
#include <cstring>
#include <nlohmann/json.hpp>
#include <systemd/sd-daemon.h>
#include <unistd.h>

namespace morvane::publish {

std::string StatusPathFor(const std::string& cursor_path) {
    constexpr std::string_view kCursor = ".cursor";
    // Only a suffix at the very end is replaced: a.cursor becomes a.status, while a.cursor.bak
    // becomes a.cursor.bak.status.
    if (cursor_path.ends_with(kCursor)) return cursor_path.substr(0, cursor_path.size() - kCursor.size()) + ".status";
    return cursor_path + ".status";
}

void StatusReport::Update(const PublisherCounters& counters, const std::string& line, double now) {
    if (line != line_) {
        line_ = line;
        sd_notifyf(0, "STATUS=%s", line.c_str());
    }
    // Nothing has been written at first, so the first call writes even default counters. The time
    // is not compared, so the file's "time" is that of the last change, not of the last call.
    if (written_ == counters) return;
    nlohmann::json status = {
        {"time", now},
        {"pid", ::getpid()},
        {"connected", counters.connected},
        {"down_reason", counters.connected ? nlohmann::json() : nlohmann::json(counters.down_reason)},
        {"waiting", counters.waiting},
        {"sent_total", counters.sent_total},
        {"last_ack", counters.last_ack ? nlohmann::json(*counters.last_ack) : nlohmann::json()},
        {"failures", counters.failures},
    };
    // A file that cannot be written is said once and tried again at the next change.
    if (!WriteFileAtomically(path_, status.dump() + "\n", 0644, false) && !warned_) {
        Log(Priority::kWarning, Entry::kPlain, "cannot write " + path_ + ": " + std::strerror(errno));
        warned_ = true;
    }
    written_ = counters;
}

}  // namespace morvane::publish
