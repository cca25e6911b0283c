// The reading end of one connection, with one reader at a time. While a transaction
// waits for its answer, its own thread reads the line: it writes the request, sleeps in
// poll until bytes come, collects and decodes frames, keeps the answer and hands every
// other frame to the sink for unsolicited frames (the events, which start threads of
// their own), just as the receive thread would. No thread is woken to pass the answer
// on. While no transaction waits, the receive thread serves the line.
//
// The receive thread sleeps in an epoll set that holds the stop descriptor and the port.
// A transaction takes the port out of that set's interest for its turn and puts it back
// after, so bytes that come during a call wake only the caller, and the idle receive
// thread wakes for nothing but bytes and the stop.
#pragma once

#include "expected_reply.h"
#include "frame_codec.h"
#include "frame_collector.h"
#include "serial_port.h"

#include <array>
#include <atomic>
#include <chrono>
#include <memory>
#include <mutex>
#include <span>

namespace morvane::link {

using UnsolicitedSink = void (*)(const wire::DecodedFrame& frame);

enum class Exchanged {
    kAnswered,     // the reply holds the answer's payload
    kWriteFailed,  // the request could not be written (the port closed meanwhile, too)
    kTimedOut,     // no answer in time, or the line went away or was stopped meanwhile
};

class LineReader {
public:
    // Throws std::system_error when the descriptors it needs cannot be made.
    LineReader(std::unique_ptr<const SerialPort> port, UnsolicitedSink sink);
    ~LineReader();
    LineReader(const LineReader&) = delete;
    LineReader& operator=(const LineReader&) = delete;

    // Receive thread: sleeps until bytes come or Stop, then reads and dispatches what
    // is there unless a transaction holds the line. False once stopped.
    bool ServeWhileNoCallWaits();

    // A transaction's turn: writes `frame`, then reads the line on the calling thread
    // until a frame as `expected` comes (copied into `reply`), `wait` passes, the line
    // goes away or Stop is called.
    Exchanged Exchange(std::span<const uint8_t> frame, const Expected& expected, std::chrono::milliseconds wait,
                       Reply& reply);

    // Ends the receive thread's service and any wait in progress, at once, and closes
    // the port as soon as that wait has let go of it, so that the device can be opened
    // again when Stop returns; later exchanges fail their write. Any thread but one
    // inside an exchange.
    void Stop();

private:
    enum class Read { kBytes, kNothing, kLineLost };
    // Reads what is waiting and dispatches every complete frame; an answer as `expected`
    // (when given) goes into `reply` and sets `answered`. Holds mutex_.
    Read ReadAndDispatch(const Expected* expected, Reply* reply, bool& answered);
    void Dispatch(std::span<const uint8_t> bytes, const Expected* expected, Reply* reply, bool& answered);
    // Puts the port into the receive thread's epoll interest, or takes it out. Holds mutex_.
    void WatchPort(bool watch);
    // The device went away: the port leaves the epoll set for good. Holds mutex_.
    void LoseLine();
    // Whether the port is still there to read (not stopped, not lost). Holds mutex_.
    bool Serving() const { return port_ && !line_lost_; }
    bool Stopped() const { return stopped_.load(std::memory_order_acquire); }

    const UnsolicitedSink sink_;
    int stop_fd_ = -1;   // an eventfd, readable once stopped
    int epoll_fd_ = -1;  // the receive thread's: stop_fd_ and, while it serves, the port
    std::atomic<bool> stopped_{false};

    std::mutex mutex_;  // held by whoever reads the line; guards everything below
    std::unique_ptr<const SerialPort> port_;  // null once stopped
    bool line_lost_ = false;
    wire::FrameCollector collector_;
    std::array<uint8_t, 4096> input_{};
    std::array<uint8_t, wire::kMaxCollected> body_{};
};

}  // namespace morvane::link
