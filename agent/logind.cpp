/*
 * Turns requests into blocking D-Bus calls over one shared connection, and two of logind's signals
 * into a flag and a callback. Methods get the connection from Bus(), which reopens it and
 * subscribes again after a loss, so callers need no set-up call. Methods that ask for an action
 * report failure as text; queries fall back to an empty or false answer.
 */
#include "logind.h"

#include <cstring>
#include <sstream>

namespace morvane::agent {
namespace {

constexpr char kLogind[] = "org.freedesktop.login1";
constexpr char kLogindPath[] = "/org/freedesktop/login1";
constexpr char kManager[] = "org.freedesktop.login1.Manager";
// Calls here block the caller, so a peer that does not answer holds up the event loop for about
// five seconds per call, not for sd-bus's longer default.
constexpr uint64_t kCallTimeoutUsec = 5'000'000;

// An sd-bus error freed when it goes.
struct BusError {
    sd_bus_error error = SD_BUS_ERROR_NULL;
    ~BusError() { sd_bus_error_free(&error); }
    // sd-bus returns a negative errno, hence the sign change; the D-Bus error's own name and
    // message, when set, say more and are preferred.
    std::string Text(int result) const {
        if (sd_bus_error_is_set(&error)) return std::string(error.name) + ": " + (error.message ? error.message : "");
        return std::strerror(-result);
    }
};

struct Reply {
    sd_bus_message* message = nullptr;
    ~Reply() { sd_bus_message_unref(message); }
};

// Compares whole words of a colon-separated list: "sleep" is found in "shutdown:sleep" but not in
// "sleepy:idle".
bool Contains(const std::string& list, std::string_view what) {
    std::stringstream words(list);
    std::string word;
    while (std::getline(words, word, ':')) {
        if (word == what) return true;
    }
    return false;
}

}  // namespace

// Opening the bus here subscribes to the signals before any call is made; a failure is tolerated,
// as the next Bus() tries again.
Logind::Logind(sd_event* loop, std::function<void()> resumed) : loop_(loop), resumed_(std::move(resumed)) { Bus(); }

Logind::~Logind() { Lost(); }

void Logind::Lost() {
    if (!bus_) return;
    // Detached first, so that the loop no longer watches the connection when it closes. Nulling
    // bus_ below makes a second Lost() do nothing.
    sd_bus_detach_event(bus_);
    sd_bus_flush_close_unref(bus_);
    bus_ = nullptr;
}

sd_bus* Logind::Bus() {
    if (bus_ && sd_bus_is_open(bus_) > 0) return bus_;
    Lost();
    sd_bus* bus = nullptr;
    if (sd_bus_open_system(&bus) < 0) return nullptr;
    sd_bus_set_method_call_timeout(bus, kCallTimeoutUsec);
    if (sd_bus_attach_event(bus, loop_, SD_EVENT_PRIORITY_NORMAL) < 0) {
        sd_bus_unref(bus);
        return nullptr;
    }
    // With no slot asked for, a match lives as long as its connection, so a reopened bus needs
    // both again. They carry `this`: the object must keep its address and close the bus before it
    // goes.
    sd_bus_match_signal(bus, nullptr, kLogind, kLogindPath, kManager, "PrepareForShutdown", OnPrepareForShutdown, this);
    sd_bus_match_signal(bus, nullptr, kLogind, kLogindPath, kManager, "PrepareForSleep", OnPrepareForSleep, this);
    bus_ = bus;
    return bus_;
}

int Logind::OnPrepareForShutdown(sd_bus_message* message, void* self, sd_bus_error*) {
    // sd-bus writes a D-Bus boolean as an int; a C++ bool would be too small for it.
    int going = 0;
    if (sd_bus_message_read(message, "b", &going) >= 0 && going) static_cast<Logind*>(self)->shutdown_seen_ = true;
    return 0;
}

int Logind::OnPrepareForSleep(sd_bus_message* message, void* self, sd_bus_error*) {
    int going = 0;
    // logind sends true before sleeping and false after waking, so false marks the resume.
    if (sd_bus_message_read(message, "b", &going) >= 0 && !going) static_cast<Logind*>(self)->resumed_();
    return 0;
}

std::optional<std::string> Logind::Act(Action action) {
    const char* method = action == Action::kPowerOff    ? "PowerOff"
                         : action == Action::kHibernate ? "Hibernate"
                                                        : "Suspend";
    sd_bus* bus = Bus();
    if (!bus) return std::string("the system bus cannot be reached");
    BusError error;
    // The 0 is logind's `interactive` argument: polkit may not prompt a user, and a call that
    // needs authorisation fails instead.
    const int result = sd_bus_call_method(bus, kLogind, kLogindPath, kManager, method, &error.error, nullptr, "b", 0);
    if (result < 0) return std::string(method) + ": " + error.Text(result);
    return std::nullopt;
}

std::optional<std::string> Logind::StartPowerOffTarget() {
    sd_bus* bus = Bus();
    if (!bus) return std::string("the system bus cannot be reached");
    BusError error;
    const int result = sd_bus_call_method(bus, "org.freedesktop.systemd1", "/org/freedesktop/systemd1",
                                          "org.freedesktop.systemd1.Manager", "StartUnit", &error.error, nullptr, "ss",
                                          "poweroff.target", "replace-irreversibly");
    if (result < 0) return "StartUnit poweroff.target: " + error.Text(result);
    return std::nullopt;
}

std::optional<std::string> Logind::ScheduleShutdown(uint64_t usec) {
    sd_bus* bus = Bus();
    if (!bus) return std::string("the system bus cannot be reached");
    BusError error;
    const int result = sd_bus_call_method(bus, kLogind, kLogindPath, kManager, "ScheduleShutdown", &error.error,
                                          nullptr, "st", "poweroff", usec);
    if (result < 0) return "ScheduleShutdown: " + error.Text(result);
    return std::nullopt;
}

void Logind::CancelScheduledShutdown() {
    sd_bus* bus = Bus();
    if (!bus) return;
    sd_bus_call_method(bus, kLogind, kLogindPath, kManager, "CancelScheduledShutdown", nullptr, nullptr, "");
}

Inhibitors Logind::BlockInhibitors() {
    Inhibitors held;
    sd_bus* bus = Bus();
    if (!bus) return held;
    Reply reply;
    if (sd_bus_call_method(bus, kLogind, kLogindPath, kManager, "ListInhibitors", nullptr, &reply.message, "") < 0)
        return held;
    if (sd_bus_message_enter_container(reply.message, 'a', "(ssssuu)") < 0) return held;
    // These strings point into the reply and stay valid while `reply` lives; held.who copies what
    // it keeps.
    const char *what, *who, *why, *mode;
    uint32_t uid, pid;
    while (sd_bus_message_read(reply.message, "(ssssuu)", &what, &who, &why, &mode, &uid, &pid) > 0) {
        // A "delay" inhibitor postpones logind for a limited time and does not refuse the action,
        // so it is left out.
        if (std::string_view(mode) != "block") continue;
        const bool shutdown = Contains(what, "shutdown");
        const bool sleep = Contains(what, "sleep");
        if (!shutdown && !sleep) continue;
        held.shutdown = held.shutdown || shutdown;
        held.sleep = held.sleep || sleep;
        if (!held.who.empty()) held.who += ", ";
        held.who += std::string(who) + " (" + why + ", pid " + std::to_string(pid) + ")";
    }
    return held;
}

bool Logind::ShuttingDown() {
    if (shutdown_seen_) return true;
    sd_bus* bus = Bus();
    if (!bus) return false;
    int preparing = 0;
    BusError error;
    if (sd_bus_get_property_trivial(bus, kLogind, kLogindPath, kManager, "PreparingForShutdown", &error.error, 'b',
                                    &preparing) < 0)
        return false;
    return preparing != 0;
}

}  // namespace morvane::agent
