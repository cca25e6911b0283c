// Acting through systemd-logind on the system bus (sd-bus): power-off, suspend and
// hibernate, its block inhibitors, the scheduled shutdown that tells logged-in users, and
// whether the system is going down or has resumed. When logind cannot act, a power-off
// falls back to starting poweroff.target through the service manager, as systemctl does
// without logind. The bus is the one DBUS_SYSTEM_BUS_ADDRESS names, opened when first
// needed and again after it was lost.
#pragma once

#include "agent_config.h"
#include "policy.h"

#include <systemd/sd-bus.h>
#include <systemd/sd-event.h>

#include <functional>
#include <optional>
#include <string>

namespace morvane::agent {

class Logind {
public:
    // Signals are dispatched on `loop`: `resumed` after a suspend or hibernation ends.
    Logind(sd_event* loop, std::function<void()> resumed);
    ~Logind();
    Logind(const Logind&) = delete;
    Logind& operator=(const Logind&) = delete;

    // Asks logind for the action; the error text when it could not.
    std::optional<std::string> Act(Action action);
    // Starts poweroff.target through systemd's manager.
    std::optional<std::string> StartPowerOffTarget();
    // Shows users the coming power-off (shutdown --show, /run/nologin) at `usec`
    // (CLOCK_REALTIME), or cancels it.
    std::optional<std::string> ScheduleShutdown(uint64_t usec);
    void CancelScheduledShutdown();
    // The block inhibitors for shutdown and sleep now held; none when logind cannot say.
    Inhibitors BlockInhibitors();
    // Whether the system is shutting down: logind's PreparingForShutdown, or its
    // PrepareForShutdown signal seen.
    bool ShuttingDown();

private:
    sd_bus* Bus();
    void Lost();
    static int OnPrepareForShutdown(sd_bus_message* message, void* self, sd_bus_error* error);
    static int OnPrepareForSleep(sd_bus_message* message, void* self, sd_bus_error* error);

    sd_event* loop_;
    std::function<void()> resumed_;
    sd_bus* bus_ = nullptr;
    bool shutdown_seen_ = false;
};

}  // namespace morvane::agent
