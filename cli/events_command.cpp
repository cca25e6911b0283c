#include "events_command.h"

#include "Morvane.h"
#include "board_failure.h"
#include "reading_commands.h"

#include <nlohmann/json.hpp>

#include <array>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdint>
#include <ctime>
#include <deque>
#include <fcntl.h>
#include <iostream>
#include <memory>
#include <mutex>
#include <optional>
#include <poll.h>
#include <string>
#include <string_view>
#include <system_error>
#include <unistd.h>
#include <vector>

namespace morvane::cli {
namespace {

struct Flag {
    uint8_t bit;
    std::string_view text;
    std::string_view json;
};

// The events and the meaning of their bits.
struct EventKind {
    std::string_view text;
    std::string_view json;
    std::vector<Flag> flags;  // empty: the event carries no value
};

const EventKind kSleepKey{"sleep key", "sleep_key", {}};
const EventKind kSystemAlarm{"system alarm",
                             "system_alarm",
                             {{0x01, "over voltage", "over_voltage"},
                              {0x02, "lower voltage", "lower_voltage"},
                              {0x04, "over temperature", "over_temperature"},
                              {0x08, "lower temperature", "lower_temperature"},
                              {0x10, "fan error", "fan_error"}}};
const EventKind kBatteryEvent{"battery event",
                              "battery",
                              {{0x01, "low backup battery", "low_backup_battery"},
                               {0x02, "over temperature", "over_temperature"},
                               {0x04, "under temperature", "under_temperature"},
                               {0x08, "input voltage lost", "vin_lost"}}};

struct Event {
    const EventKind* kind;
    uint8_t value;
    std::chrono::system_clock::time_point time;
};

// Events travel from the library's callback threads to the main thread through this
// queue; a byte on the pipe wakes the main thread, also from the stop signals' handler.
// It is never destroyed: a callback may still be running when the process ends.
struct EventQueue {
    std::mutex mutex;
    std::deque<Event> events;
    int wake_read = -1;
    int wake_write = -1;
    std::atomic<bool> stop{false};
};

EventQueue& Queue() {
    static EventQueue& queue = *new EventQueue;
    return queue;
}

void Wake() {
    const char byte = 0;
    [[maybe_unused]] const ssize_t written = ::write(Queue().wake_write, &byte, 1);
}

void Deliver(const EventKind& kind, uint8_t value) {
    {
        std::lock_guard lock(Queue().mutex);
        Queue().events.push_back({&kind, value, std::chrono::system_clock::now()});
    }
    Wake();
}

void OnSleepKey() { Deliver(kSleepKey, 0); }
void OnSystemAlarm(uint8_t flags) { Deliver(kSystemAlarm, flags); }
void OnBatteryEvent(uint8_t value) { Deliver(kBatteryEvent, value); }

void OnStopSignal(int) {
    Queue().stop = true;
    Wake();
}

std::string LocalTime(std::chrono::system_clock::time_point time, const char* format) {
    const std::time_t seconds = std::chrono::system_clock::to_time_t(time);
    std::tm local{};
    localtime_r(&seconds, &local);
    std::array<char, 64> text{};
    std::strftime(text.data(), text.size(), format, &local);
    return text.data();
}

// ISO 8601 with the offset as +hh:mm.
std::string IsoTime(std::chrono::system_clock::time_point time) {
    std::string text = LocalTime(time, "%Y-%m-%dT%H:%M:%S%z");
    text.insert(text.size() - 2, ":");
    return text;
}

std::string Hex(uint8_t value) {
    std::array<char, 8> text{};
    std::snprintf(text.data(), text.size(), "0x%02X", value);
    return text.data();
}

// The names of the set bits, in bit order; bits without a meaning as "bit n".
std::vector<std::pair<std::string, std::string>> FlagNames(const Event& event) {
    std::vector<std::pair<std::string, std::string>> names;
    for (int bit = 0; bit < 8; ++bit) {
        const auto mask = static_cast<uint8_t>(1u << bit);
        if (!(event.value & mask)) continue;
        std::pair<std::string, std::string> name{"bit " + std::to_string(bit), "bit" + std::to_string(bit)};
        for (const Flag& flag : event.kind->flags) {
            if (flag.bit == mask) name = {std::string(flag.text), std::string(flag.json)};
        }
        names.push_back(std::move(name));
    }
    return names;
}

void PrintEvent(const Event& event, bool json) {
    const bool has_value = !event.kind->flags.empty();
    if (json) {
        nlohmann::ordered_json line = {{"time", IsoTime(event.time)}, {"event", event.kind->json}};
        if (has_value) {
            line["value"] = event.value;
            line["flags"] = nlohmann::ordered_json::array();
            for (const auto& name : FlagNames(event)) line["flags"].push_back(name.second);
        }
        std::cout << line.dump() << std::endl;
        return;
    }
    std::string line = LocalTime(event.time, "%Y-%m-%d %H:%M:%S ") + std::string(event.kind->text);
    if (has_value) {
        line += " " + Hex(event.value);
        const auto names = FlagNames(event);
        for (std::size_t i = 0; i < names.size(); ++i) line += (i == 0 ? ": " : ", ") + names[i].first;
    }
    std::cout << line << std::endl;
}

struct Arguments {
    std::optional<long> count;
    std::optional<double> timeout;
    bool json = false;
};

int WatchEvents(const Arguments& args) {
    EventQueue& queue = Queue();
    int fds[2];
    if (::pipe2(fds, O_CLOEXEC | O_NONBLOCK) != 0) throw std::system_error(errno, std::generic_category(), "pipe");
    queue.wake_read = fds[0];
    queue.wake_write = fds[1];
    std::signal(SIGINT, OnStopSignal);
    std::signal(SIGTERM, OnStopSignal);
    RegisterKeyCallBackFunction(OnSleepKey);
    RegisterSystemAlarmCallBackFunction(OnSystemAlarm);
    ExBat_RegisterBatteryCallBackFunction(OnBatteryEvent);
    // The board must answer, or no event would ever come: a wrong port fails here.
    int32_t version = 0;
    Require("GetMCUVersion", GetMCUVersion(&version));

    using Clock = std::chrono::steady_clock;
    const auto deadline = args.timeout ? std::optional(Clock::now() + std::chrono::duration_cast<Clock::duration>(
                                                                          std::chrono::duration<double>(*args.timeout)))
                                       : std::nullopt;
    long printed = 0;
    while (!queue.stop && (!args.count || printed < *args.count)) {
        int wait_ms = -1;
        if (deadline) {
            const auto left = std::chrono::ceil<std::chrono::milliseconds>(*deadline - Clock::now()).count();
            if (left <= 0) break;
            wait_ms = static_cast<int>(std::min<long long>(left, 60'000));
        }
        pollfd wake{queue.wake_read, POLLIN, 0};
        if (::poll(&wake, 1, wait_ms) > 0) {
            std::array<char, 64> drain{};
            while (::read(queue.wake_read, drain.data(), drain.size()) > 0) {
            }
        }
        std::deque<Event> arrived;
        {
            std::lock_guard lock(queue.mutex);
            arrived.swap(queue.events);
        }
        for (const Event& event : arrived) {
            if (args.count && printed == *args.count) break;
            PrintEvent(event, args.json);
            ++printed;
        }
    }
    RegisterKeyCallBackFunction(nullptr);
    RegisterSystemAlarmCallBackFunction(nullptr);
    ExBat_RegisterBatteryCallBackFunction(nullptr);
    if (args.count && printed < *args.count && !queue.stop) {
        std::cerr << "morvane: events: " << printed << " of " << *args.count << " events within " << *args.timeout
                  << " s" << std::endl;
        return kExitBoardFailed;
    }
    return kExitSuccess;
}

}  // namespace

void AddEventsCommand(CommandTree& tree) {
    auto args = std::make_shared<Arguments>();
    CLI::App& app = tree.Add("events",
                             "Print each sleep key, system alarm and battery-module event as it arrives, one line "
                             "each, until stopped (Ctrl-C), COUNT events were printed or TIMEOUT has passed",
                             [args] { return WatchEvents(*args); });
    app.add_option("--count", args->count, "Stop after this many events, 1 to 1000000")->check(CLI::Range(1L, 1'000'000L));
    app.add_option("--timeout", args->timeout, "Stop after this many seconds, 0.1 to 86400")
        ->check(CLI::Range(0.1, 86400.0));
    AddJsonFlag(app, args->json);
}

}  // namespace morvane::cli
