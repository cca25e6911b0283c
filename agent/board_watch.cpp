/*
 * Keeps the latest readings of the board and a queue of its events for the loop. The library's
 * callbacks push events from their own threads into one process-wide queue, whose mutex guards
 * both the vector and the descriptor number; a push makes the descriptor readable, and TakeEvents
 * empties both. Poll needs a connected line: it merges the sections it read into a cache and
 * rebuilds one JSON object from it. Observed and Delay pick typed values out of that object
 * without touching the line.
 */
#include "board_watch.h"

#include "Morvane.h"
#include "board_sections.h"

#include <sys/eventfd.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstring>
#include <mutex>
#include <string_view>

namespace morvane::agent {
namespace {

using cli::BoardSection;
using cli::ReportOutcome;
using cli::Section;
using cli::SectionOutcome;
using cli::StatusSectionKeys;

// Read every poll: what the policy acts on and what changes by the second.
constexpr std::array<std::string_view, 3> kLiveSections{"system", "battery", "poe"};

// The library calls its callbacks without a context, on threads of its own: one queue
// for the one watch a process has.
struct EventQueue {
    std::mutex mutex;
    std::vector<BoardEvent> events;
    int fd = -1;

    // The event is queued before the descriptor is written, and both under the lock, so a loop
    // that wakes finds the event waiting. With fd at -1 the event is queued without a wake-up.
    void Push(BoardEvent event) {
        std::lock_guard lock(mutex);
        events.push_back(event);
        const uint64_t one = 1;
        if (fd >= 0) [[maybe_unused]]
            auto written = ::write(fd, &one, sizeof one);
    }
};

EventQueue& Queue() {
    static EventQueue* queue = new EventQueue;  // callbacks may outlive the watch at exit
    return *queue;
}

void OnKey() { Queue().Push({BoardEvent::Type::kKey, 0}); }
void OnAlarm(uint8_t flags) { Queue().Push({BoardEvent::Type::kAlarm, flags}); }
void OnBattery(uint8_t value) { Queue().Push({BoardEvent::Type::kBattery, value}); }

std::optional<double> Number(const nlohmann::ordered_json& value) {
    if (value.is_number()) return value.get<double>();
    return std::nullopt;
}

// Gives null for a missing key or a non-object, so that lookups can be chained: on a board never
// read, "system" and then "ignition" both come out null. The reference points into `object` or to
// the static null, so `object` must outlive it.
const nlohmann::ordered_json& Member(const nlohmann::ordered_json& object, std::string_view key) {
    static const nlohmann::ordered_json null;
    if (!object.is_object()) return null;
    const auto found = object.find(key);
    return found == object.end() ? null : *found;
}

}  // namespace

BoardWatch::BoardWatch() : event_fd_(::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK)) {
    {
        // The descriptor is in place before the callbacks are registered, so that the first event
        // already wakes the loop.
        std::lock_guard lock(Queue().mutex);
        Queue().fd = event_fd_;
    }
    RegisterKeyCallBackFunction(OnKey);
    RegisterSystemAlarmCallBackFunction(OnAlarm);
    ExBat_RegisterBatteryCallBackFunction(OnBattery);
}

BoardWatch::~BoardWatch() {
    RegisterKeyCallBackFunction(nullptr);
    RegisterSystemAlarmCallBackFunction(nullptr);
    ExBat_RegisterBatteryCallBackFunction(nullptr);
    Disconnect();
    {
        // Cleared under the lock before the close: a callback still running then sees -1, not a
        // closed number that the process may have given to another file.
        std::lock_guard lock(Queue().mutex);
        Queue().fd = -1;
    }
    ::close(event_fd_);
}

std::optional<std::string> BoardWatch::Connect() {
    // Cleared so that the text returned below cannot stem from an earlier, unrelated failure.
    errno = 0;
    connected_ = ::Connect() == RC_SUCCESS;
    if (connected_) return std::nullopt;
    return std::strerror(errno);
}

bool BoardWatch::Poll(bool settings) {
    std::vector<const Section*> sections;
    for (const std::string_view key : StatusSectionKeys()) {
        const bool live = std::find(kLiveSections.begin(), kLiveSections.end(), key) != kLiveSections.end();
        // A section that is not live is read when asked for or when the cache lacks it, so the
        // first Poll reads them all and a later Poll(false) just the live ones.
        if (live || settings || !sections_.contains(key)) sections.push_back(&BoardSection(key));
    }
    const ReportOutcome outcome = RunReport(sections, false, false);
    // Leaves before the merge, so sections_ and board_ keep the readings of the last poll that
    // succeeded.
    if (outcome.line_gone) {
        connected_ = false;
        return false;
    }
    for (const SectionOutcome& section : outcome.sections) sections_.insert_or_assign(section.section->key, section);
    ReportOutcome whole;
    // Built from the cache in the report's order, so settings read earlier stand beside fresh live
    // readings. The lookup relies on RunReport having given an outcome for each key, in this poll
    // or an earlier one.
    for (const std::string_view key : StatusSectionKeys()) whole.sections.push_back(sections_.find(key)->second);
    board_ = ReportJson(whole);
    return true;
}

nlohmann::ordered_json BoardWatch::Board() const { return board_; }

Observation BoardWatch::Observed() const {
    Observation o;
    const auto& system = Member(board_, "system");
    if (Member(system, "ignition").is_boolean()) o.ignition = Member(system, "ignition").get<bool>();
    o.supply_mv = Number(Member(system, "input_voltage_mv"));
    const auto& battery = Member(board_, "battery");
    o.battery_low_threshold_mv = Number(Member(battery, "threshold2_mv"));
    o.battery_delay_s = Number(Member(battery, "delay_time_s"));
    return o;
}

std::optional<DelaySetting> BoardWatch::Delay() const {
    const auto& power = Member(board_, "power");
    const auto& on = Member(power, "delay_off");
    const auto seconds = Number(Member(power, "power_off_delay_s"));
    // The switch and the seconds count only together; with either one missing, the setting is
    // taken as not read.
    if (!on.is_boolean() || !seconds) return std::nullopt;
    return DelaySetting{on.get<bool>(), *seconds};
}

std::vector<BoardEvent> BoardWatch::TakeEvents() {
    uint64_t count = 0;
    // The counter is reset before the queue is taken. An event pushed in between is returned now
    // and leaves the descriptor readable, which costs one empty call; the other way round, its
    // wake-up would be wiped and it would wait for the next event. The descriptor is non-blocking,
    // so a call with nothing queued returns at once.
    [[maybe_unused]] auto got = ::read(event_fd_, &count, sizeof count);
    std::lock_guard lock(Queue().mutex);
    return std::exchange(Queue().events, {});
}

}  // namespace morvane::agent
