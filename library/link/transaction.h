// One transaction on the link: the library-wide lock that keeps a single request on the
// wire, and the exchange of one request frame for the frame that answers it. What the
// request carries and what the answer means is the caller's; the link only reports how
// the exchange went, in its own terms.
#pragma once

#include "line_reader.h"
#include "reply.h"
#include "ticket_lock.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <mutex>
#include <span>
#include <vector>

namespace morvane::link {

inline constexpr std::size_t kMaxRequestPayload = 256;

// One request: its header and a payload built into a zeroed buffer.
struct Request {
    uint8_t target = 0;
    uint8_t kind = 0;
    uint8_t command = 0;
    std::array<uint8_t, kMaxRequestPayload> bytes{};
    std::size_t length = 0;
    std::span<const uint8_t> Payload() const { return {bytes.data(), length}; }
};

// Holds the transaction lock for its lifetime. The lock is held across the whole wait,
// so callers on other threads (event callbacks too) queue behind it, in the order they
// asked.
class Transaction {
public:
    Transaction();
    Transaction(const Transaction&) = delete;
    Transaction& operator=(const Transaction&) = delete;

    // Whether the line is open: a transaction checks it before its argument checks.
    bool LinkOpen() const;
    // Writes `request` and waits for the frame that answers it, as long as its kind of
    // request may wait (answer_rule.h).
    Exchanged Exchange(const Request& request, Reply& reply);
    // Asks morvaned for its counters (LineReader::ReadDaemonCounters).
    Exchanged ReadDaemonCounters(std::vector<relay::Counter>& counters);

    // The transaction lock around fork (fork_safety.cpp).
    static TicketLock& Lock();

private:
    std::unique_lock<TicketLock> lock_;
};

}  // namespace morvane::link
