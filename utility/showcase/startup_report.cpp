/*
 * Prints timestamps as the window's and first page's signals arrive, then closes the window once
 * that page has loaded. Each line is flushed at once, so a reader on a pipe gets it without delay.
 */
#include "startup_report.h"

#include "main_window.h"
#include "page.h"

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

// Config 1 loads in ten steps.
constexpr int kConfig1LastStep = 9;

}  // namespace

StartupReport::StartupReport(MainWindow& window) : QObject(&window) {
    const Page* first = window.Pages().front();
    connect(&window, &MainWindow::Shown, this, [] { PrintMoment("shown"); });
    connect(first, &Page::LoadStepStarting, this, [](int step) {
        if (step == 0) PrintMoment("config1-first-step");
        if (step == kConfig1LastStep) PrintMoment("config1-last-step");
    });
    connect(first, &Page::LoadCompleted, this, [&window] {
        PrintMoment("config1-loaded");
        // Closing waits for the next event loop pass, letting the signal's other handlers finish
        // first.
        QTimer::singleShot(0, &window, &QDialog::close);
    });
}

}  // namespace morvane::utility
