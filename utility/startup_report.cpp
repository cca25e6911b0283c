/*
 * Timestamps the window's showing and Config 1's loading from their signals, and ends the run when
 * the load completes. The close is queued with a zero timer, so it happens after the signal has
 * been delivered.
 */
#include "startup_report.h"

#include "main_window.h"
#include "pages/config_tab1.h"

#include <QTimer>
#include <chrono>
#include <cstdio>

namespace morvane::utility {
namespace {

void PrintMoment(const char* what) {
    const auto now = std::chrono::system_clock::now().time_since_epoch();
    std::printf("%s %.6f\n", what, std::chrono::duration<double>(now).count());
    std::fflush(stdout);
}

}  // namespace

StartupReport::StartupReport(CMorvane_UtilityDlg& window) : QObject(&window) {
    connect(&window, &CMorvane_UtilityDlg::Shown, this, [] { PrintMoment("shown"); });
    connect(&window.Config1(), &Page::LoadStepStarting, this, [](int step) {
        if (step == 0) PrintMoment("config1-first-step");
        // Steps count from 0, so 9 is the tenth and must follow the length of the page's load
        // plan.
        if (step == 9) PrintMoment("config1-last-step");
    });
    connect(&window.Config1(), &Page::LoadCompleted, this, [&window] {
        PrintMoment("config1-loaded");
        QTimer::singleShot(0, &window, &QDialog::close);
    });
}

}  // namespace morvane::utility
