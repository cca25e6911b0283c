// The real suspend: asks systemd-logind on the system bus to suspend the computer to
// memory. Its own library, linked only into the program and into its own test, so that
// nothing else can reach the real request by accident.
#pragma once

#include "system_suspend.h"

namespace morvane::utility {

class LogindSuspend final : public SystemSuspend {
public:
    // Calls org.freedesktop.login1.Manager.Suspend(interactive = true) on the system bus
    // (DBUS_SYSTEM_BUS_ADDRESS when set, read at each request, else the standard
    // socket). No bus, no login manager or an error reply is a failure.
    bool SuspendToMemory() override;
};

}  // namespace morvane::utility
