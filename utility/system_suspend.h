// How the sleep key puts the computer to sleep: one small interface with two forms, the
// real request to the system's login manager (its own library, linked only into the
// program) and a stand-in that only says what it would do. The program installs one
// at start; with none installed a request fails.
#pragma once

#include <optional>
#include <string_view>

namespace morvane::utility {

class SystemSuspend {
public:
    virtual ~SystemSuspend() = default;
    // Asks for a suspend to memory (not hibernation), leaving the wake-up sources as
    // they are. True when the request was accepted. May be called on any thread and
    // blocks it until the answer.
    virtual bool SuspendToMemory() = 0;
};

// What the stand-in reports.
enum class StandInOutcome { kSucceed, kFail };

// "succeed" or "fail"; nothing for any other text.
std::optional<StandInOutcome> ParseStandInOutcome(std::string_view text);

// Suspends nothing: writes one line to standard error saying what it would do, and
// reports the outcome it was told.
class SuspendStandIn final : public SystemSuspend {
public:
    explicit SuspendStandIn(StandInOutcome outcome) : outcome_(outcome) {}
    bool SuspendToMemory() override;

private:
    const StandInOutcome outcome_;
};

// Installs `suspend` (not owned) as the form requests go to; null removes it.
void InstallSystemSuspend(SystemSuspend* suspend);

// Requests a suspend to memory through the installed form; false with none installed.
bool RequestSystemSuspend();

}  // namespace morvane::utility
