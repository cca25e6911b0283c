// The reading end of one connection (a serial port or morvaned's socket, line_end.h),
// with one reader at a time. While a transaction waits for its answer, its own thread
// reads the line: it writes the request, sleeps in ppoll until bytes come, collects and
// decodes frames, keeps the answer and hands every other frame to the sink for
// unsolicited frames (the events, device_events.h), just as the receive thread would. No
// thread is woken to pass the answer on.
//
// The receive thread sleeps in an epoll set that holds the stop descriptor and the line.
// For its turn a transaction takes the line out of that set's interest and puts it back
// at the end, so that bytes that come during a call wake only the caller, and bytes that
// come after it wake the receive thread at once.
//
// Frames carry no sequence number: after a request that got no answer, in its whole wait
// or because the wait was cut short (a Stop), its answer may still come. The line is left
// to settle until then (or until that answer comes) before the next request goes out;
// the next connection to the same line takes the settling over (CarryOver).
#pragma once

#include "answer_rule.h"
#include "frame_codec.h"
#include "line_end.h"
#include "reply.h"

#include <array>
#include <atomic>
#include <chrono>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <vector>

namespace morvane::link {

using UnsolicitedSink = void (*)(const wire::DecodedFrame& frame);

class LineReader final : private LineInput {
public:
    // Throws std::system_error when the descriptors it needs cannot be made.
    LineReader(std::unique_ptr<LineEnd> end, UnsolicitedSink sink);
    ~LineReader();
    LineReader(const LineReader&) = delete;
    LineReader& operator=(const LineReader&) = delete;

    // Receive thread: sleeps until bytes come or Stop, then reads and dispatches what
    // is there unless a transaction holds the line. False once stopped.
    bool ServeWhileNoCallWaits();

    // A transaction's turn: once the line has settled after an unanswered request (its
    // late answer, if any, goes to the sink), writes `frame`, then reads the line on the
    // calling thread until a frame that `rule` takes comes (copied into `reply`), the
    // rule's wait passes (or the daemon says so), the line goes away or Stop is called.
    Exchanged Exchange(std::span<const uint8_t> frame, const wire::AnswerRule& rule, Reply& reply);

    // Asks the daemon for its counters and waits for them as a call waits for its answer:
    // kAnswered with `counters` filled, kNoDaemon on a serial port, else as Exchange.
    Exchanged ReadDaemonCounters(std::vector<relay::Counter>& counters);

    // Ends the receive thread's service and any wait in progress, at once, and closes
    // the line as soon as that wait has let go of it, so that a serial port can be
    // opened again when Stop returns; later exchanges fail their write. Any thread but
    // one inside an exchange.
    void Stop();

    // A request that got no answer: no request goes out on its line before `until`
    // unless a frame that `rule` takes comes first.
    struct Unsettled {
        wire::AnswerRule rule;
        std::chrono::steady_clock::time_point until;
    };
    // After Stop: what a later connection to the same line must wait for, if anything.
    std::optional<Unsettled> LeftUnsettled();
    // Before the first exchange: the settling an earlier connection to this line left.
    void CarryOver(const Unsettled& unsettled);

    // In a child process after fork: closes this process's copies of the descriptors
    // without touching what they refer to (the epoll set and the stop descriptor are the
    // parent's too), takes no lock (its holder may be a thread the child does not have)
    // and leaves the reader inert.
    void AbandonInChild();

private:
    enum class Read { kBytes, kNothing, kLineLost };
    // What a turn on the line waits for: the answer `rule` takes, or the daemon's counters.
    struct Pending {
        const wire::AnswerRule* rule = nullptr;
        Reply* reply = nullptr;
        std::vector<relay::Counter>* counters = nullptr;
        std::optional<Exchanged> outcome;
    };
    // A turn: takes the line from the receive thread, lets the line settle, sends with
    // `send`, reads the line until `pending` has its outcome or `wait` is over, and gives
    // the line back.
    template <class Send>
    Exchanged TakeTurn(const Pending& pending, std::chrono::milliseconds wait, Send&& send);
    // Reads and dispatches on the calling thread until `deadline` or `done()` (true), or
    // the line is stopped or lost (false). Holds mutex_.
    template <class Done>
    bool ReadUntil(std::chrono::steady_clock::time_point deadline, Done done);
    // Waits until the line has settled after an unanswered request; false when stopped
    // or lost meanwhile. Holds mutex_.
    bool Settle();
    // Reads what is waiting and dispatches every complete frame; the answer `pending_.rule` takes
    // (while a call waits) goes into its reply. Holds mutex_.
    Read ReadAndDispatch();
    // LineInput, called under mutex_ by the line end while it splits what was read.
    void OnFrame(std::span<const uint8_t> collected, Origin origin) override;
    void OnOverflow() override;
    void OnVerdict(Exchanged verdict) override;
    void OnCounters(std::vector<relay::Counter> counters) override;
    // Takes the line out of the receive thread's epoll interest for a turn, and puts it
    // back. Hold mutex_.
    void LendLine();
    void TakeLineBack();
    // The line went away: it leaves the epoll set for good. Holds mutex_.
    void LoseLine();
    // Whether the line is still there to read (not stopped, not lost). Holds mutex_.
    bool Serving() const { return end_ && !line_lost_; }
    bool Stopped() const { return stopped_.load(std::memory_order_acquire); }

    const UnsolicitedSink sink_;
    const int line_fd_;  // the line's descriptor, as the epoll set reports it
    int stop_fd_ = -1;   // an eventfd, readable once stopped
    int epoll_fd_ = -1;  // the receive thread's: stop_fd_ and, unless lent, the line
    std::atomic<bool> stopped_{false};

    std::mutex mutex_;                  // held by whoever reads the line; guards everything below
    std::unique_ptr<LineEnd> end_;      // null once stopped
    LineEnd* abandoned_end_ = nullptr;  // in a child after fork: the parent's line end, left as it is
    bool line_lost_ = false;
    Pending pending_;  // the waiting turn's
    std::optional<Unsettled> unsettled_;
    std::array<uint8_t, 4096> input_{};
    std::array<uint8_t, wire::kMaxCollected> body_{};
};

}  // namespace morvane::link
