// The reading end of one connection (a serial port or morvaned's socket, line_end.h),
// with one reader at a time. While a transaction waits for its answer, its own thread
// reads the line: it writes the request, sleeps in ppoll until bytes come, collects and
// decodes frames, keeps the answer and hands every other frame to the sink for
// unsolicited frames (the events, which start threads of their own), just as the
// receive thread would. No thread is woken to pass the answer on.
//
// The receive thread sleeps in an epoll set that holds the stop descriptor, the line and
// a timer. The first transaction of a run takes the line out of that set's interest (the
// line is lent to the callers) and sets the timer; later transactions find it lent and
// make no system call beyond their write, wait and read. Bytes that come during a call
// therefore wake only the caller. The receive thread takes the line back when the timer
// finds that no transaction has used it for kLendFor, and dispatches what came meanwhile
// (a call that follows within that time reads and dispatches it first). So events come
// at once during a call, within kLendFor just after one, and at once when the library is
// idle, which costs no wake-up at all.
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

private:
    enum class Read { kBytes, kNothing, kLineLost };
    // What a turn on the line waits for: the answer `rule` takes, or the daemon's counters.
    struct Pending {
        const wire::AnswerRule* rule = nullptr;
        Reply* reply = nullptr;
        std::vector<relay::Counter>* counters = nullptr;
        std::optional<Exchanged> outcome;
    };
    // A turn: takes the line from the receive thread, sends with `send`, reads the line
    // until `pending` has its outcome or `wait` is over, and gives the line back.
    template <class Send>
    Exchanged TakeTurn(const Pending& pending, std::chrono::milliseconds wait, Send&& send);
    // Reads and dispatches on the calling thread until `deadline` (true), the waiting
    // call has its outcome (true), or the line is stopped or lost (false). Holds mutex_.
    bool ReadUntil(std::chrono::steady_clock::time_point deadline);
    // Reads what is waiting and dispatches every complete frame; the answer `pending_.rule` takes
    // (while a call waits) goes into its reply. Holds mutex_.
    Read ReadAndDispatch();
    // LineInput, called under mutex_ by the line end while it splits what was read.
    void OnFrame(std::span<const uint8_t> collected, Origin origin) override;
    void OnOverflow() override;
    void OnVerdict(Exchanged verdict) override;
    void OnCounters(std::vector<relay::Counter> counters) override;
    // Takes the line out of the receive thread's epoll interest for a run of
    // transactions, unless it is out already, and sets the timer that takes it back.
    // Holds mutex_.
    void LendLine();
    // Receive thread, at its timer or any wake while the line is lent: puts the line back
    // into its interest when no transaction has used it for kLendFor, or `at_once` (a
    // hang-up or error to read), and is true; else sets the timer for the moment that
    // will be so and is false. Holds mutex_.
    bool TakeLineBack(bool at_once);
    void ArmTimer(std::chrono::steady_clock::time_point when);
    void ClearTimer();
    // The line went away: it and the timer leave the epoll set for good. Holds mutex_.
    void LoseLine();
    // Whether the line is still there to read (not stopped, not lost). Holds mutex_.
    bool Serving() const { return end_ && !line_lost_; }
    bool Stopped() const { return stopped_.load(std::memory_order_acquire); }

    // How long the line stays lent to callers after a transaction: a caller that calls
    // again within it pays no system call to borrow the line.
    static constexpr std::chrono::milliseconds kLendFor{10};

    const UnsolicitedSink sink_;
    const int line_fd_;  // the line's descriptor, as the epoll set reports it
    int stop_fd_ = -1;   // an eventfd, readable once stopped
    int timer_fd_ = -1;  // a timerfd: when to take the line back from the callers
    int epoll_fd_ = -1;  // the receive thread's: stop_fd_, timer_fd_ and, unless lent, the line
    std::atomic<bool> stopped_{false};

    std::mutex mutex_;              // held by whoever reads the line; guards everything below
    std::unique_ptr<LineEnd> end_;  // null once stopped
    bool line_lost_ = false;
    bool line_lent_ = false;  // out of the receive thread's interest, for callers
    std::chrono::steady_clock::time_point last_turn_end_{};
    Pending pending_;  // the waiting turn's
    // No request goes out before this: the line settles after one that got no answer.
    std::chrono::steady_clock::time_point settled_at_{};
    std::array<uint8_t, 4096> input_{};
    std::array<uint8_t, wire::kMaxCollected> body_{};
};

}  // namespace morvane::link
