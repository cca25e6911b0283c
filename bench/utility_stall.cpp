// How long the utility's event loop stalls while the board does not answer: the real
// window (offscreen) against the simulated board in this process, with a 10 ms timer on
// the UI thread whose longest lateness is the longest stall. Two cases: the Battery
// page's System "Update" while the battery module is silent (six reads of two seconds),
// and Config 1's poll while the whole board is silent.
#include "application.h"
#include "board_simulator.h"
#include "main_window.h"
#include "page.h"
#include "page_tabs.h"
#include "pages/battery_module_page.h"
#include "stall_meter.h"

#include <QElapsedTimer>
#include <QPushButton>
#include <cstdio>
#include <functional>

using namespace morvane;
using namespace morvane::utility;
using morvane::measure::StallMeter;

namespace {

// Serves events until `done` holds or `limit_ms` have passed; the time it took.
qint64 ServeUntil(const std::function<bool()>& done, qint64 limit_ms) {
    QElapsedTimer clock;
    clock.start();
    while (!done() && clock.elapsed() < limit_ms) QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    return clock.elapsed();
}

void Report(const char* what, qint64 worst_ms, qint64 span_ms) {
    std::printf("%-58s longest stall %6lld ms over %5.1f s\n", what, static_cast<long long>(worst_ms),
                span_ms / 1000.0);
}

}  // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    UtilityApplication app(argc, argv);
    sim::BoardSimulator board;
    MainWindow window(app.Events(), QString::fromStdString(board.port()));
    window.show();
    const std::vector<Page*>& pages = window.Pages();
    std::printf("Morvane_Utility: the event loop while the board is silent (a 10 ms timer's longest lateness)\n");

    // Config 1 loaded and polling; then nothing answers.
    ServeUntil([&] { return pages.front()->LoadStep() >= 10 && !pages.front()->Loading(); }, 10000);
    board.SetFault(sim::FaultPlan::kAll, {sim::FaultKind::kNoReply});
    {
        const StallMeter meter;
        const qint64 span = ServeUntil([] { return false; }, 5000);
        Report("silent board, Config 1 polling", meter.WorstLatenessMs(), span);
    }
    board.faults().ClearAll();
    ServeUntil([] { return false; }, 1500);  // the last unanswered poll runs out

    // The Battery page loaded; then the module is silent and its System "Update" asks
    // six values of it.
    auto* battery = window.findChild<BatteryModulePage*>();
    window.Tabs().setCurrentIndex(static_cast<int>(std::find(pages.begin(), pages.end(), battery) - pages.begin()));
    ServeUntil([&] { return battery->LoadStep() >= 13 && !battery->Loading(); }, 10000);
    for (const char* name : {"ExBat_GetMCUVersion", "ExBat_GetHWVersion", "ExBat_GetIgnitionStatus",
                             "ExBat_GetSupplyVoltage", "ExBat_GetPowerType", "ExBat_GetPowerRange"})
        board.SetFault(name, {sim::FaultKind::kNoReply});
    {
        const StallMeter meter;
        qobject_cast<QPushButton*>(battery->Control(1002))->click();
        const qint64 span = ServeUntil([&] { return battery->Text(1010) == kUnknown; }, 30000);
        Report("silent battery module, Battery System \"Update\"", meter.WorstLatenessMs(), span);
    }
    return 0;
}
