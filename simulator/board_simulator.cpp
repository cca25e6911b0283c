/*
 * Answers board requests over a serial line. A request enters OnRequest on the line's reader
 * thread, is answered from the model under its lock, and goes through Transmit, which applies the
 * fault plan, to SendWire. Events join that path at Transmit. The timer queue runs Tick, delayed
 * frames and the hang-ups that must stay off the reader thread. Flush releases the model's lock
 * before it sends or reports what a change brought about, and generation_ ties a delayed frame to
 * its line.
 */
#include "board_simulator.h"

#include "board_commands.h"
#include "board_firmware.h"

#include <algorithm>
#include <cstdio>
#include <ctime>
#include <thread>

namespace morvane::sim {
namespace {

// The host's time of day: where the board's battery-backed clock starts.
uint32_t LocalSecondsOfDay() {
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    return static_cast<uint32_t>(local.tm_hour * 3600 + local.tm_min * 60 + local.tm_sec);
}

std::string Hex(std::span<const uint8_t> bytes) {
    std::string text;
    char byte[4];
    for (uint8_t b : bytes) {
        std::snprintf(byte, sizeof byte, "%02X ", b);
        text += byte;
    }
    // Drops the space after the last byte; pop_back on an empty string would be undefined.
    if (!text.empty()) text.pop_back();
    return text;
}

std::string HexByte(uint8_t value) {
    char text[8];
    std::snprintf(text, sizeof text, "0x%02X", value);
    return text;
}

}  // namespace

BoardSimulator::BoardSimulator(SimulatorOptions options)
    : options_(std::move(options)),
      started_(BoardModel::Clock::now()),
      model_(started_, LocalSecondsOfDay(), options_.seed) {
    // Must exist before OpenLine, which points the link at the new line's path.
    if (!options_.link_path.empty()) symlink_ = std::make_unique<PortSymlink>(options_.link_path);
    OpenLine();
    timer_.After(options_.tick, [this] { Tick(); });
}

BoardSimulator::~BoardSimulator() {
    // Queued tasks capture this and may use the line, so the queue stops before the line goes.
    timer_.Stop();
    Hangup();
}

std::string BoardSimulator::port() const {
    std::lock_guard lock(line_mutex_);
    if (!line_) return {};
    return symlink_ ? symlink_->path() : line_->path();
}

std::string BoardSimulator::device() const {
    std::lock_guard lock(line_mutex_);
    return line_ ? line_->path() : std::string();
}

bool BoardSimulator::LineUp() const {
    std::lock_guard lock(line_mutex_);
    return line_ != nullptr;
}

void BoardSimulator::OpenLine() {
    // Built before any member changes, so a throw here leaves line_ and generation_ as they were.
    auto line = std::make_unique<BoardLine>(options_.device, options_.pace_baud,
                                            [this](const ReceivedFrame& request) { OnRequest(request); });
    std::lock_guard lock(line_mutex_);
    if (symlink_) symlink_->PointAt(line->path());
    line_ = std::move(line);
    ++generation_;
}

void BoardSimulator::Hangup() {
    // Takes the line out under the lock but destroys it after the release: the reader thread may
    // be waiting for line_mutex_ in Transmit, and joining it with the lock held would deadlock.
    std::unique_ptr<BoardLine> line;
    {
        std::lock_guard lock(line_mutex_);
        line = std::move(line_);
        ++generation_;
        // A link left behind would name a pseudo-terminal number the system may give to
        // somebody else's terminal.
        if (symlink_) symlink_->Remove();
    }
    line.reset();  // joins the reader thread, so never called on it
}

std::string BoardSimulator::Replug() {
    Hangup();
    OpenLine();
    return port();
}

void BoardSimulator::SetNoticeSink(std::function<void(const std::string&)> sink) {
    std::lock_guard lock(notice_mutex_);
    notice_sink_ = std::move(sink);
}

// The sink runs with notice_mutex_ held, so reports from several threads come one at a time. It
// must not cause a notice itself or call SetNoticeSink: the mutex is not recursive.
void BoardSimulator::Notice(const std::string& text) {
    std::lock_guard lock(notice_mutex_);
    if (notice_sink_) notice_sink_(text);
}

bool BoardSimulator::IsFaultSelector(std::string_view selector) {
    return selector == FaultPlan::kAll || selector == kKeyEvent || selector == kSystemAlarmEvent ||
           selector == kBatteryEvent || FindBoardCommand(selector) != nullptr;
}

bool BoardSimulator::SetFault(std::string_view selector, Fault fault, std::optional<uint32_t> times) {
    if (!IsFaultSelector(selector)) return false;
    faults_.Set(selector, fault, times);
    return true;
}

bool BoardSimulator::SendKey(uint8_t value) {
    // The name is what Transmit looks up in the fault plan, so a rule set on KeyEvent finds this
    // frame.
    return Transmit(
        {std::string(kKeyEvent), false, false, wire::TARGET_MCU, wire::KIND_EVENT, wire::EVENT_KEY, {value}, {}});
}

bool BoardSimulator::SendSystemAlarm(uint8_t flags) {
    return Transmit({std::string(kSystemAlarmEvent),
                     false,
                     false,
                     wire::TARGET_MCU,
                     wire::KIND_EVENT,
                     wire::EVENT_SYSTEM_ALARM,
                     {flags},
                     {}});
}

bool BoardSimulator::SendBatteryEvent(uint8_t value) {
    // The outer frame carries no data of its own; the value travels in the inner frame.
    return Transmit(
        {std::string(kBatteryEvent),
         false,
         false,
         wire::TARGET_EXBAT,
         wire::KIND_TUNNEL,
         wire::kTunnelCommand,
         {},
         InnerFrame{wire::EXBAT_TARGET_SMART_BATTERY, wire::KIND_EVENT, wire::kBatteryEventCommand, {value}}});
}

void BoardSimulator::OnRequest(const ReceivedFrame& request) {
    // Taken before the processing delay, so the journal holds the time of arrival, not of the
    // answer.
    const auto arrived = std::chrono::steady_clock::now();
    if (options_.processing_delay.count() > 0) std::this_thread::sleep_for(options_.processing_delay);
    auto reply = Model([&](BoardModel& model) { return Respond(model, request); });
    if (trace_) Notice("rx " + Hex(request.wire) + (reply ? "  " + reply->name : "  (ignored)"));
    if (trace_ && reply && (reply->name == "SetWatchdogTimer" || reply->name == "SetWatchdogControl")) {
        const auto [enabled, timeout] = Model(
            [](BoardModel& m) { return std::pair(m.settings.watchdog_control != 0, m.settings.watchdog_timeout); });
        Notice(enabled ? "watchdog fed: " + std::to_string(timeout) + " s to go" : "watchdog off");
    }
    if (!reply) return;
    // Recorded before sending, so a client that has its reply already finds the request in the
    // journal.
    requests_.Add(reply->name, arrived);
    Transmit(std::move(*reply));
}

// True means that the line was up and the frame was dealt with, not that bytes left: a frame
// withheld by a fault, delayed or turned into a hang-up also counts.
bool BoardSimulator::Transmit(OutgoingFrame frame) {
    const auto fault = faults_.Take(frame.name, frame.is_reply);
    const Transmission out = Shape(std::move(frame), fault);
    uint64_t generation;
    {
        std::lock_guard lock(line_mutex_);
        if (!line_) return false;
        generation = generation_;
    }
    if (out.hang_up) {
        timer_.After({}, [this] { Hangup(); });  // not on the reader thread, which Hangup joins
        return true;
    }
    if (out.wire.empty()) return true;
    if (out.delay.count() > 0) {
        timer_.After(out.delay, [this, wire = out.wire, generation] { SendWire(wire, generation); });
        return true;
    }
    return SendWire(out.wire, generation);
}

// Sends only on the line the frame was made for. A reply delayed at generation 3 is dropped after
// a replug, because Hangup and OpenLine have by then raised the number to 5. Holding the lock
// keeps Hangup from taking the line away during the write.
bool BoardSimulator::SendWire(std::span<const uint8_t> wire, uint64_t generation) {
    bool sent = false;
    {
        std::lock_guard lock(line_mutex_);
        if (line_ && generation == generation_) sent = line_->Send(wire);
    }
    if (trace_) Notice("tx " + Hex(wire) + (sent ? "" : "  (line down)"));
    return sent;
}

// Collects what the model has pending while still locked, then unlocks, because the notice sink
// may call Model again and would otherwise deadlock.
void BoardSimulator::Flush(std::unique_lock<std::mutex>& lock) {
    const uint8_t battery_events = model_.TakeBatteryEvents();
    const auto notices = model_.TakeNotices();
    const bool power_cut = model_.TakePowerCut();
    lock.unlock();
    for (const std::string& notice : notices) Notice(notice);
    // The computer loses its power: its line goes as an unplugged cable's would. Not on
    // the reader thread, which Hangup joins.
    if (power_cut) timer_.After({}, [this] { Hangup(); });
    if (battery_events != 0) {
        Notice("battery module raised event " + HexByte(battery_events));
        SendBatteryEvent(battery_events);
    }
}

BoardModel::Clock::time_point BoardSimulator::ModelNow() const {
    if (options_.time_scale == 1) return BoardModel::Clock::now();
    // At a scale of 60, 2 s after the start count as 120 s.
    const auto elapsed = std::chrono::duration<double>(BoardModel::Clock::now() - started_) * options_.time_scale;
    return started_ + std::chrono::duration_cast<BoardModel::Clock::duration>(elapsed);
}

void BoardSimulator::Tick() {
    // The empty change is enough: Model itself advances time and flushes what came of it.
    Model([](BoardModel&) {});
    // Scaled timers are looked at as much more often, down to every 20 ms.
    const auto tick = std::max<std::chrono::milliseconds>(
        std::chrono::milliseconds(20),
        std::chrono::duration_cast<std::chrono::milliseconds>(options_.tick / std::max(1.0, options_.time_scale)));
    timer_.After(tick, [this] { Tick(); });
}

}  // namespace morvane::sim
