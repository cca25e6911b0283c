// The simulated board on a line: answers the library's requests from the board model,
// sends events on demand, spoils replies by the fault plan, paces its output like a
// real line if asked, and lets time run for the battery, the clock and the watchdog.
// Tests, the demo and the command console drive it through this interface; every
// member may be called from any thread.
#pragma once

#include "board_line.h"
#include "board_model.h"
#include "fault_plan.h"
#include "frame_shaping.h"
#include "port_symlink.h"
#include "request_journal.h"
#include "timer_queue.h"
#include "wire_protocol.h"

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>

namespace morvane::sim {

struct SimulatorOptions {
    std::string device;                             // a serial device to serve; empty: a new pseudo-terminal
    std::string link_path;                          // also keep a symbolic link here naming the port
    unsigned pace_baud = 0;                         // pace output to this line speed; 0: unpaced
    std::chrono::microseconds processing_delay{0};  // before each request is answered
    uint32_t seed = 1;                              // of the G-sensor's jitter
    std::chrono::milliseconds tick{250};            // how often time-driven state moves on its own
    double time_scale = 1;                          // the board's timers run this many times as fast
};

// Names under which faults can be set on the events.
inline constexpr std::string_view kKeyEvent = "KeyEvent";
inline constexpr std::string_view kSystemAlarmEvent = "SystemAlarmEvent";
inline constexpr std::string_view kBatteryEvent = "BatteryEvent";

class BoardSimulator {
public:
    // Opens the line; throws std::system_error when it cannot.
    explicit BoardSimulator(SimulatorOptions options = {});
    ~BoardSimulator();
    BoardSimulator(const BoardSimulator&) = delete;
    BoardSimulator& operator=(const BoardSimulator&) = delete;

    // The device to give MORVANE_PORT (the symbolic link when there is one); empty
    // while the line is down.
    std::string port() const;
    // The pseudo-terminal or device itself.
    std::string device() const;

    // Events. False when the line is down or the write failed.
    bool SendKey(uint8_t value = wire::KEY_SLEEP);
    bool SendSystemAlarm(uint8_t flags);
    bool SendBatteryEvent(uint8_t value);

    // Faults, for a command by its export's name, an event by the names above, or
    // "all" replies. False for a name the board does not know.
    bool SetFault(std::string_view selector, Fault fault, std::optional<uint32_t> times = std::nullopt);
    static bool IsFaultSelector(std::string_view selector);
    FaultPlan& faults() { return faults_; }

    // Runs `change` on the model after letting time run up to now, then sends the
    // battery events and reports the notices that came of it. Returns its result.
    template <class F>
    auto Model(F&& change) {
        std::unique_lock lock(model_mutex_);
        model_.Advance(ModelNow());
        if constexpr (std::is_void_v<std::invoke_result_t<F, BoardModel&>>) {
            change(model_);
            Flush(lock);
        } else {
            auto result = change(model_);
            Flush(lock);
            return result;
        }
    }

    // Drops the line as an unplugged cable would; a no-op when it is down.
    void Hangup();
    // Opens a new line (a new pseudo-terminal, or the same device again) and returns
    // port(). Throws std::system_error when it cannot.
    std::string Replug();
    bool LineUp() const;

    // Every request answered so far (or ignored by a fault), oldest first.
    RequestJournal& requests() { return requests_; }

    // Where notices go (events raised by the model, alarms, the trace); none by default.
    void SetNoticeSink(std::function<void(const std::string&)> sink);
    // Reports every frame received and sent as a notice.
    void SetTrace(bool on) { trace_ = on; }

private:
    void OnRequest(const ReceivedFrame& request);
    bool Transmit(OutgoingFrame frame);
    bool SendWire(std::span<const uint8_t> wire, uint64_t generation);
    void OpenLine();
    void Flush(std::unique_lock<std::mutex>& lock);
    void Tick();
    void Notice(const std::string& text);
    // The board's time: the wall clock's, faster by the time scale.
    BoardModel::Clock::time_point ModelNow() const;

    const SimulatorOptions options_;
    const BoardModel::Clock::time_point started_;
    FaultPlan faults_;
    RequestJournal requests_;

    std::mutex model_mutex_;
    BoardModel model_;

    mutable std::mutex line_mutex_;
    std::unique_ptr<BoardLine> line_;
    uint64_t generation_ = 0;  // of the line; delayed replies die with theirs
    std::unique_ptr<PortSymlink> symlink_;

    std::mutex notice_mutex_;
    std::function<void(const std::string&)> notice_sink_;
    std::atomic<bool> trace_{false};

    TimerQueue timer_;  // last: stopped first, before what its tasks touch goes away
};

}  // namespace morvane::sim
