#include "system_suspend.h"

#include <atomic>
#include <cstdio>

namespace morvane::utility {
namespace {

std::atomic<SystemSuspend*> installed{nullptr};

}  // namespace

std::optional<StandInOutcome> ParseStandInOutcome(std::string_view text) {
    if (text == "succeed") return StandInOutcome::kSucceed;
    if (text == "fail") return StandInOutcome::kFail;
    return std::nullopt;
}

bool SuspendStandIn::SuspendToMemory() {
    const bool succeed = outcome_ == StandInOutcome::kSucceed;
    std::fprintf(stderr, "Morvane_Utility: suspend stand-in: would suspend the system to memory now; reporting %s\n",
                 succeed ? "success" : "failure");
    return succeed;
}

void InstallSystemSuspend(SystemSuspend* suspend) { installed.store(suspend); }

bool RequestSystemSuspend() {
    // Loaded once, so the null check and the call use the same pointer even if another thread
    // installs a different one in between.
    SystemSuspend* suspend = installed.load();
    return suspend != nullptr && suspend->SuspendToMemory();
}

}  // namespace morvane::utility
