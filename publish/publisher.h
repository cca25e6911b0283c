// The publisher's loop: events from the history database to the broker at least once, in
// the order they happened, the cursor (the last event the broker acknowledged, with none
// missing before it) kept on disk; availability and state beside them.
#pragma once

#include "publish_config.h"

#include <string>

namespace morvane::publish {

inline constexpr const char* kDefaultCursor = "/var/lib/morvane/publish.cursor";

struct PublisherPaths {
    std::string history;
    std::string state_file;
    std::string cursor;
};

// Runs until SIGTERM or SIGINT; the exit status.
int RunPublisher(const PublishConfig& config, const PublisherPaths& paths);

}  // namespace morvane::publish
