// Morvane_Utility: the technician's desktop tool for the Morvane board.
#include "application.h"
#include "logind_suspend.h"
#include "system_suspend.h"
#include "utility_options.h"

#include <cstdio>
#include <optional>

int main(int argc, char** argv) {
    using namespace morvane::utility;
    const UtilityOptions options = ParseUtilityOptions(argc, argv);
    if (!options.error.empty()) {
        std::fprintf(stderr, "Morvane_Utility: %s\n%s", options.error.c_str(), UtilityUsage(argv[0]).c_str());
        return 2;
    }
    if (options.help) {
        std::fputs(UtilityUsage(argv[0]).c_str(), stdout);
        return 0;
    }
    if (options.version) {
        std::puts("Morvane_Utility " MORVANE_VERSION);
        return 0;
    }
    if (const std::string missing = MissingDisplay(); !missing.empty()) {
        std::fprintf(stderr, "Morvane_Utility: %s\n", missing.c_str());
        return 1;
    }
    // The sleep key's suspend: the stand-in when one was asked for, else the login manager.
    LogindSuspend logind;
    std::optional<SuspendStandIn> stand_in;
    if (options.suspend_stand_in) stand_in.emplace(*options.suspend_stand_in);
    InstallSystemSuspend(stand_in ? static_cast<SystemSuspend*>(&*stand_in) : &logind);

    CMorvane_UtilityApp app(argc, argv);
    return app.InitInstance(options);
}
