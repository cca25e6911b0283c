// What the publisher tells its operator: systemd's STATUS= line, and a small JSON file
// beside its cursor that `morvane metrics` turns into the morvane_publish_* metrics.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>

namespace morvane::publish {

struct PublisherCounters {
    bool connected = false;
    std::string down_reason;   // why not connected: unreachable, tls, bad_credentials, ..., stopped
    std::int64_t waiting = 0;  // events recorded and not yet acknowledged by the broker
    std::int64_t sent_total = 0;
    std::optional<double> last_ack;                // epoch seconds of the broker's last acknowledgement
    std::map<std::string, std::int64_t> failures;  // connections failed or ended, by reason

    bool operator==(const PublisherCounters&) const = default;
};

// The status file that goes with a cursor file: publish.cursor → publish.status.
std::string StatusPathFor(const std::string& cursor_path);

class StatusReport {
public:
    explicit StatusReport(std::string path) : path_(std::move(path)) {}
    // Tells systemd `line` and writes the file when either changed (not synced: it is
    // written again soon).
    void Update(const PublisherCounters& counters, const std::string& line, double now);

private:
    std::string path_;
    std::optional<PublisherCounters> written_;
    std::string line_;
    bool warned_ = false;
};

}  // namespace morvane::publish
