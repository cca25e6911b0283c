#include "events_command.h"

#include "Morvane.h"
#include "argument_parsing.h"
#include "board_connection.h"
#include "board_failure.h"
#include "board_vocabulary/battery_module.h"
#include "board_vocabulary/system_events.h"
#include "reading_commands.h"
#include "time_texts.h"
#include "value_texts.h"

#include <nlohmann/json.hpp>

#include <array>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdint>
#include <deque>
#include <fcntl.h>
#include <iostream>
#include <memory>
#include <mutex>
#include <optional>
#include <poll.h>
#include <span>
#include <string>
#include <string_view>
#include <system_error>
#include <unistd.h>
#include <vector>

namespace morvane::cli {
namespace {

// The events and the meaning of their bits.
struct EventKind {
    std::string_view text;
    std::string_view json;
    std::span<const vocabulary::EventBit> bits;  // the meanings of its bits
    bool has_value;                              // false: the event carries no value
};

const EventKind kSleepKey{"sleep key", "sleep_key", {}, false};
const EventKind kSystemAlarm{"system alarm", "system_alarm", vocabulary::kSystemAlarmBits, true};
const EventKind kBatteryEvent{"battery event", "battery", vocabulary::kBatteryEventBits, true};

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

std::string Hex(uint8_t value) {
    std::array<char, 8> text{};
    std::snprintf(text.data(), text.size(), "0x%02X", value);
    return text.data();
}

// The names of the set bits, in bit order, as text and for machines; bits without a
// meaning as "bit n".
std::vector<std::pair<std::string, std::string>> FlagNames(const Event& event) {
    std::vector<std::pair<std::string, std::string>> names;
    for (int bit = 0; bit < 8; ++bit) {
        const auto mask = static_cast<uint8_t>(1u << bit);
        if (!(event.value & mask)) continue;
        std::pair<std::string, std::string> name{"bit " + std::to_string(bit), "bit" + std::to_string(bit)};
        for (const vocabulary::EventBit& known : event.kind->bits) {
            if (known.mask == mask) name = {Lowered(known.name), std::string(known.id)};
        }
        names.push_back(std::move(name));
    }
    return names;
}

void PrintEvent(const Event& event, bool json) {
    const bool has_value = event.kind->has_value;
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
    std::string count_text;
    std::string timeout_text;
    std::optional<long> count;
    std::optional<double> timeout;
    bool json = false;
    bool reconnect = false;
};

using Clock = std::chrono::steady_clock;

// While no event comes, the line is tried this often with a query, so that a line that
// goes away is noticed within a second.
constexpr auto kProbeInterval = std::chrono::milliseconds(500);
constexpr auto kReconnectInterval = std::chrono::seconds(1);
// Queries in a row without an answer after which the board counts as gone silent.
constexpr int kSilentProbesToStop = 3;

// The watch: prints what arrives until stopped, the count reached or the time is up, and
// keeps an eye on the line.
class EventWatch {
public:
    EventWatch(const Arguments& args, const std::optional<std::string>& port) : args_(args), port_(port) {
        if (args.timeout) {
            deadline_ = Clock::now() +
                        std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(*args.timeout));
        }
    }

    int Run() {
        if (!Connect(true)) return exit_code_;
        auto next_probe = Clock::now() + kProbeInterval;
        while (!Finished()) {
            WaitAndPrint(std::min(next_probe, deadline_.value_or(next_probe)));
            if (Finished() || Clock::now() < next_probe) continue;
            if (!ProbeLine()) {
                if (!args_.reconnect) return exit_code_;
                connection_.reset();
                std::cerr << "morvane: events: trying to connect again every second" << std::endl;
                if (!Connect(false)) return exit_code_;
            }
            next_probe = Clock::now() + kProbeInterval;
        }
        return EndStatus();
    }

private:
    bool Finished() const {
        return Queue().stop || (args_.count && printed_ >= *args_.count) || (deadline_ && Clock::now() >= *deadline_);
    }

    // Connects and asks the board's version: the board must answer, or no event would
    // ever come. Without --reconnect one failure ends the watch; with it, this tries
    // every second until it works or the watch ends (false then).
    bool Connect(bool first) {
        for (bool retried = !first;; retried = true) {
            const bool last_try = !args_.reconnect;
            try {
                connection_.emplace(port_);
                int32_t version = 0;
                const int32_t result = GetMCUVersion(&version);
                if (result == RC_SUCCESS) {
                    if (retried) std::cerr << "morvane: events: the board answers again" << std::endl;
                    return true;
                }
                if (last_try) {
                    exit_code_ = EndWithFailure("GetMCUVersion", result);
                    return false;
                }
                if (first) PrintFailure("GetMCUVersion", result);
                connection_.reset();
            } catch (const ConnectionFailure& failure) {
                if (last_try || first) failure.Print();
                if (last_try) {
                    exit_code_ = kExitNoConnection;
                    return false;
                }
            }
            if (first) std::cerr << "morvane: events: trying to connect every second" << std::endl;
            first = false;
            WaitAndPrint(Clock::now() + kReconnectInterval);
            if (Finished()) {
                exit_code_ = EndStatus();
                return false;
            }
        }
    }

    // One query: true while the line is there and the board answers.
    bool ProbeLine() {
        for (;;) {
            int32_t version = 0;
            const int32_t result = GetMCUVersion(&version);
            if (result != RC_TIMEOUT) silent_ = 0;
            if (LineIsGone(result)) {
                PrintFailure("GetMCUVersion", result);
                PrintLineGone();
                exit_code_ = kExitNoConnection;
                return false;
            }
            if (result != RC_TIMEOUT) return true;
            // A time-out ends at once when the line goes away during the wait; the next
            // query tells which it was.
            if (++silent_ == kSilentProbesToStop) {
                PrintFailure("GetMCUVersion", result);
                std::cerr << "morvane: events: the board gave no answer to " << kSilentProbesToStop
                          << " queries in a row" << std::endl;
                exit_code_ = kExitBoardFailed;
                silent_ = 0;
                return false;
            }
        }
    }

    // Waits for events until `until` (or a stop) and prints those that came.
    void WaitAndPrint(Clock::time_point until) {
        EventQueue& queue = Queue();
        const auto left = std::chrono::ceil<std::chrono::milliseconds>(until - Clock::now()).count();
        pollfd wake{queue.wake_read, POLLIN, 0};
        if (left > 0 && ::poll(&wake, 1, static_cast<int>(std::min<long long>(left, 60'000))) > 0) {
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
            if (args_.count && printed_ >= *args_.count) break;
            PrintEvent(event, args_.json);
            ++printed_;
        }
    }

    int EndStatus() const {
        if (args_.count && printed_ < *args_.count && !Queue().stop) {
            std::cerr << "morvane: events: " << printed_ << " of " << *args_.count << " events within "
                      << args_.timeout_text << " s" << std::endl;
            return kExitBoardFailed;
        }
        return kExitSuccess;
    }

    const Arguments& args_;
    const std::optional<std::string>& port_;
    std::optional<Clock::time_point> deadline_;
    std::optional<BoardConnection> connection_;
    long printed_ = 0;
    int silent_ = 0;
    int exit_code_ = kExitSuccess;
};

int WatchEvents(const Arguments& args, const std::optional<std::string>& port) {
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
    const int exit_code = EventWatch(args, port).Run();
    RegisterKeyCallBackFunction(nullptr);
    RegisterSystemAlarmCallBackFunction(nullptr);
    ExBat_RegisterBatteryCallBackFunction(nullptr);
    return exit_code;
}

}  // namespace

void AddEventsCommand(CommandTree& tree, const std::optional<std::string>& port) {
    auto args = std::make_shared<Arguments>();
    CLI::App& app = tree.Add(
        "events",
        "Print each sleep key, system alarm and battery-module event as it arrives, one line each, until stopped "
        "(Ctrl-C), COUNT events were printed or TIMEOUT has passed. Ends with status 3 within a second of the line "
        "going away, unless --reconnect is given",
        [args, &port, &json = tree.json()] {
            args->json = json;
            return WatchEvents(*args, port);
        },
        [args] {
            args->count.reset();
            args->timeout.reset();
            if (!args->count_text.empty()) args->count = CheckedInteger(args->count_text, "--count", 1, 1'000'000);
            if (!args->timeout_text.empty())
                args->timeout = CheckedSeconds(args->timeout_text, "--timeout", 0.1, 86400);
        },
        false);
    app.add_option("--count", args->count_text, "Stop after this many events, 1 to 1000000");
    app.add_option("--timeout", args->timeout_text, "Stop after this many seconds, 0.1 to 86400");
    app.add_flag("--reconnect", args->reconnect,
                 "When the line goes away or the board stops answering, say so and try to connect again every second "
                 "(for services); also when the first connection fails");
    AddJsonFlag(tree, app);
}

}  // namespace morvane::cli
