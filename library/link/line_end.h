// The far end of the library's one line: the serial port itself (port_line.h), or
// morvaned's socket when the daemon owns the port (daemon_line.h). The line reader
// reads and writes through this and nothing else, so exports and transactions never know
// which line they use.
#pragma once

#include "relay_messages.h"

#include <chrono>
#include <cstdint>
#include <span>
#include <sys/types.h>
#include <vector>

namespace morvane::link {

enum class Exchanged {
    kAnswered,     // the reply holds the answer's payload
    kWriteFailed,  // the request could not be written (the line closed meanwhile, too)
    kTimedOut,     // no answer in time, or the line went away or was stopped meanwhile
    kRefused,      // the daemon's read-only socket refused a request that changes the board
    kNoDaemon,     // a question for the daemon, on a line that is the port itself
};

// Where a frame read from the line comes from.
enum class Origin {
    kLine,    // straight off the serial line: the reader tells answers from events
    kAnswer,  // the daemon's answer to this client's request
    kOther,   // the daemon's copy of a frame that answered no request
};

// What the bytes read carry, one piece at a time, in order.
class LineInput {
public:
    virtual void OnFrame(std::span<const uint8_t> collected, Origin origin) = 0;
    virtual void OnOverflow() = 0;
    // The daemon's verdict on the pending request: kTimedOut or kRefused.
    virtual void OnVerdict(Exchanged verdict) = 0;
    // The daemon's counters, which this client asked for.
    virtual void OnCounters(std::vector<relay::Counter> counters) = 0;

protected:
    ~LineInput() = default;
};

class LineEnd {
public:
    virtual ~LineEnd() = default;

    virtual int fd() const = 0;
    // Writes one request frame.
    virtual bool Send(std::span<const uint8_t> frame) = 0;
    // Asks the daemon for its counters; false on the port itself (no daemon) or when the
    // request could not be written.
    virtual bool AskCounters() = 0;
    // Whether the far end is morvaned rather than the port itself.
    virtual bool ThroughDaemon() const = 0;
    // Reads what is waiting without blocking: byte count, 0 at end of line, -1 with errno.
    virtual ssize_t ReadSome(std::span<uint8_t> buffer) = 0;
    // Splits bytes read into frames and verdicts; false when they make no sense (the
    // daemon's stream is broken), which loses the line.
    virtual bool Feed(std::span<const uint8_t> bytes, LineInput& input) = 0;
    // How long a call waits for its answer or verdict. Through the daemon the request may
    // queue behind other programs' calls first, and the daemon gives the verdict.
    virtual std::chrono::milliseconds WaitLimit(std::chrono::milliseconds wait) const = 0;
    // Whether a wait that ran out of time leaves the line unusable: the daemon owes a
    // verdict and has gone silent.
    virtual bool SilenceLosesLine() const = 0;
    // How long the line is left to settle after a request that got no answer, before
    // the next one goes out (wire::kLateAnswerGrace); none where the daemon does it.
    virtual std::chrono::milliseconds LateAnswerGrace() const = 0;
};

}  // namespace morvane::link
