// A board or battery module that does not answer never stalls the window: while the
// Battery page's "Update" asks a silent module and while Config 1 polls a silent board,
// the event loop keeps serving a 10 ms timer on time.
#include "stall_meter.h"
#include "utility_test_support.h"

using namespace morvane;
using namespace morvane::test;
using morvane::measure::StallMeter;
using namespace morvane::utility;

namespace {

// The module's exports the System group's "Update" reads.
const char* const kSystemGroupReads[] = {"ExBat_GetMCUVersion",    "ExBat_GetHWVersion", "ExBat_GetIgnitionStatus",
                                         "ExBat_GetSupplyVoltage", "ExBat_GetPowerType", "ExBat_GetPowerRange"};

// A window waiting on the board would be late by a whole wait (1000 ms, or 2000 ms for the
// module); anything under half of the shorter one is a busy machine's scheduling (under
// AddressSanitizer beside a build, a few hundred milliseconds).
constexpr int kMostLatenessMs = 400;

}  // namespace

class SilentBoardTest : public QObject {
    Q_OBJECT
private slots:
    void init() { boxes_ = std::make_unique<AnsweredMessageBoxes>(); }
    void cleanup() { boxes_.reset(); }

    void UpdateOfASilentModuleLeavesTheWindowServing() {
        SimulatedBoard board;
        auto window = OpenWindow();
        auto& page = Select<BatteryModulePage>(*window);
        QVERIFY(WaitForLoad(page, 13));
        for (const char* name : kSystemGroupReads) board->SetFault(name, {sim::FaultKind::kNoReply});
        const std::size_t before = board->requests().Entries().size();
        StallMeter meter;
        QTest::mouseClick(page.Control(1002), Qt::LeftButton);
        // Six reads of two seconds each: the last field shows "?" when they are over.
        QTRY_VERIFY_WITH_TIMEOUT(page.Text(1010) == kUnknown, 20000);
        QVERIFY2(meter.WorstLatenessMs() < kMostLatenessMs, qPrintable(QString::number(meter.WorstLatenessMs())));
        for (const char* name : kSystemGroupReads) QVERIFY(Names(RequestsSince(*board, before)).contains(name));
        for (int field : {1001, 1003, 1004, 1012, 1010}) QCOMPARE(page.Text(field), kUnknown);
    }

    void PollOfASilentBoardLeavesTheWindowServing() {
        SimulatedBoard board;
        auto window = OpenWindow();
        QVERIFY(WaitForLoad(PageOf<SystemAndRadiosPage>(*window), 10));
        board->SetFault(sim::FaultPlan::kAll, {sim::FaultKind::kNoReply});
        const std::size_t before = board->requests().Entries().size();
        StallMeter meter;
        QTest::qWait(2500);
        QVERIFY2(meter.WorstLatenessMs() < kMostLatenessMs, qPrintable(QString::number(meter.WorstLatenessMs())));
        // The poll went on asking, one unanswered query at a time.
        const QStringList asked = Names(RequestsSince(*board, before));
        QVERIFY2(asked.size() >= 2, qPrintable(asked.join(' ')));
        for (const QString& name : asked) QVERIFY(name == "GetSupplyVoltage" || name == "GetInputFrequency");
    }

private:
    std::unique_ptr<AnsweredMessageBoxes> boxes_;
};

MORVANE_GUI_TEST_MAIN(SilentBoardTest)
#include "silent_board_test.moc"
