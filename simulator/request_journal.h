// The requests the simulated board has answered, by the name of the export that sent
// them and the moment they arrived: lets a test check what a client asked, in which
// order and at what spacing. Bounded: the oldest entries go first. Thread-safe.
#pragma once

#include <chrono>
#include <cstddef>
#include <deque>
#include <mutex>
#include <string>
#include <vector>

namespace morvane::sim {

struct RequestRecord {
    std::string name;  // e.g. "GetMCUVersion"
    std::chrono::steady_clock::time_point at;
};

class RequestJournal {
public:
    static constexpr std::size_t kCapacity = 4096;

    void Add(std::string name, std::chrono::steady_clock::time_point at);
    std::vector<RequestRecord> Entries() const;
    void Clear();

private:
    mutable std::mutex mutex_;
    std::deque<RequestRecord> entries_;
};

}  // namespace morvane::sim
