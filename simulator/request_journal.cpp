/*
 * One mutex guards a bounded deque, and readers get a copy, so they can walk it while new requests
 * arrive.
 */
#include "request_journal.h"

namespace morvane::sim {

void RequestJournal::Add(std::string name, std::chrono::steady_clock::time_point at) {
    std::lock_guard lock(mutex_);
    // Dropping before adding keeps the size within kCapacity.
    if (entries_.size() == kCapacity) entries_.pop_front();
    entries_.push_back({std::move(name), at});
}

std::vector<RequestRecord> RequestJournal::Entries() const {
    std::lock_guard lock(mutex_);
    return {entries_.begin(), entries_.end()};
}

void RequestJournal::Clear() {
    std::lock_guard lock(mutex_);
    entries_.clear();
}

}  // namespace morvane::sim
