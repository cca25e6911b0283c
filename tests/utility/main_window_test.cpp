// The main window against the real library and the simulated board: start-up texts,
// the tab-change table, "Save" and "Load Default", the Battery probe, geometry, and
// the page engine's staged load as the board saw it.
#include "dialog_builder.h"
#include "pages/config_tab5.h"
#include "ui_thread.h"
#include "utility_test_support.h"

#include "Morvane.h"

#include <QComboBox>
#include <QLineEdit>
#include <thread>

using namespace morvane;
using namespace morvane::test;
using namespace morvane::utility;

namespace {

// A page whose load is three real queries and whose poll reads the MCU version.
class ProbePage final : public Page {
public:
    ProbePage() {
        Build({{ControlKind::kField, 1003, {10, 10, 40, 14}, {}, kPlain, kNoId, QStringLiteral("MCU version")}});
        Plan({.steps = {[] { int32_t v; GetMCUVersion(&v); }, [] { int32_t v; GetIgnitionStatus(&v); },
                        [] { int32_t v; GetSupplyVoltage(&v); }},
              .step_delay_ms = 100,
              .poll_after_load_ms = 0,
              .poll_period_ms = 200,
              .poll = [this] { Show(version_); }});
    }
    Refresh version_{{1003}, [] () -> std::optional<QStringList> {
        int32_t v = 0;
        if (GetMCUVersion(&v) != RC_SUCCESS) return std::nullopt;
        return QStringList{QString::number(v)};
    }};
};

}  // namespace

class MainWindowTest : public QObject {
    Q_OBJECT
private slots:
    void init() { boxes_ = std::make_unique<RecordedMessageBoxes>(); }
    void cleanup() { boxes_.reset(); }

    void StartupShowsVersionsOfTheBoard_data() {
        QTest::addColumn<int>("revision");
        QTest::addColumn<QString>("failing");
        QTest::addColumn<QString>("status");
        QTest::newRow("revision B") << 1 << QString() << "DLL ver : 1.0, PCB : B, MCU DTP : 3, MCU BL : 2";
        QTest::newRow("revision C") << 2 << QString() << "DLL ver : 1.0, PCB : C, MCU DTP : 3, MCU BL : 2";
        QTest::newRow("PCB fails") << 0 << "GetHWVersion" << "DLL ver : 1.0, PCB : ?, MCU DTP : 3, MCU BL : 2";
        QTest::newRow("DTP fails") << 0 << "GetDTPVersion" << "DLL ver : 1.0, PCB : A, MCU DTP : ?, MCU BL : 2";
        QTest::newRow("BL fails") << 0 << "GetBLVersion" << "DLL ver : 1.0, PCB : A, MCU DTP : 3, MCU BL : ?";
    }
    void StartupShowsVersionsOfTheBoard() {
        QFETCH(int, revision);
        QFETCH(QString, failing);
        QFETCH(QString, status);
        SimulatedBoard board;
        board->Model([&](sim::BoardModel& m) { m.identity.hw_version = static_cast<uint8_t>(revision); });
        if (!failing.isEmpty()) board->SetFault(failing.toStdString(), {sim::FaultKind::kWrongLength});
        auto window = OpenWindow();
        QCOMPARE(window->windowTitle(), QStringLiteral("Morvane Utility x64"));
        QCOMPARE(window->StatusText(), status);
        QVERIFY(boxes_->Texts().isEmpty());
        QVERIFY(window->Config1().m_bLoaded == 1);
    }

    void StartupAsksTheVersionsHwDtpBlInThatOrder() {
        SimulatedBoard board;
        auto window = OpenWindow();
        QCOMPARE(Names(board->requests().Entries()).mid(0, 3),
                 (QStringList{"GetHWVersion", "GetDTPVersion", "GetBLVersion"}));
    }

    void StartupWithoutBoardKeepsTheLibraryVersionAndStillLoadsConfig1() {
        NoBoard();
        auto window = OpenWindow();
        QCOMPARE(boxes_->Texts(), QStringList{"Connect to device failed!!!"});
        QCOMPARE(window->StatusText(), QStringLiteral("DLL ver : 1.0"));
        QCOMPARE(window->Config1().m_bLoaded, 1);
        QVERIFY(window->Config1().TimerActive(ID_TIMER_LOAD) || window->Config1().m_nLoadStep > 0);
    }

    void ANamedPortIsOpenedWhateverTheEnvironmentSays() {
        SimulatedBoard board;
        const QString port = QString::fromStdString(board->port());
        NoBoard();
        utility::CMorvane_UtilityDlg window(nullptr, port);
        QVERIFY(boxes_->Texts().isEmpty());
        QCOMPARE(window.StatusText(), QStringLiteral("DLL ver : 1.0, PCB : B, MCU DTP : 3, MCU BL : 2"));
    }

    void StatusLineIsShownAndTabChangesClearIt() {
        SimulatedBoard board;
        auto window = OpenWindow();
        auto* status = window->findChild<QLineEdit*>(QStringLiteral("1001"));
        QVERIFY(status != nullptr && status->isVisible());
        for (int tab : {1, 0, 6, 3}) {
            window->SetStatusText(QStringLiteral("something"));
            window->Tabs().setCurrentIndex(tab);
            QCOMPARE(window->StatusText(), QString());
        }
    }

    void EachPageStartsItsLoadOnceAndGSensorRestartsItsPollEveryTime() {
        SimulatedBoard board;
        auto window = OpenWindow();
        PageTabs& tabs = window->Tabs();
        std::vector<Page*> pages{&window->Config1(), &window->Config2(), &window->Config3(),
                                 &window->GSensor(), &window->Battery(), &window->PoE()};
        for (int tab = 1; tab < 6; ++tab) QCOMPARE(pages[static_cast<std::size_t>(tab)]->m_bLoaded, 0);
        for (int round = 0; round < 2; ++round) {
            for (int tab = 0; tab < 7; ++tab) {
                tabs.setCurrentIndex(tab);
                QVERIFY(tabs.widget(tab)->isVisible());
                if (tab == 3) {
                    QVERIFY(window->GSensor().TimerActive(ID_TIMER_POLL));
                    QCOMPARE(window->GSensor().TimerInterval(ID_TIMER_POLL), 400);
                }
                QTest::qWait(20);
            }
            for (Page* page : pages) QCOMPARE(page->m_bLoaded, 1);
        }
        // A second showing makes no new load: steps never go back to 0 once run.
        for (Page* page : pages) page->m_nLoadStep = 99;
        for (int tab = 0; tab < 7; ++tab) tabs.setCurrentIndex(tab);
        for (Page* page : pages) QCOMPARE(page->m_nLoadStep, 99);
    }

    void SaveReportsTheBoardsAnswer_data() {
        QTest::addColumn<bool>("refuse");
        QTest::addColumn<QString>("status");
        QTest::newRow("stored") << false << "Update Flash Success.";
        QTest::newRow("refused") << true << "Update Flash Failed!!!";
    }
    void SaveReportsTheBoardsAnswer() {
        QFETCH(bool, refuse);
        QFETCH(QString, status);
        SimulatedBoard board;
        auto window = OpenWindow();
        board->Model([](sim::BoardModel& m) { m.settings.bluetooth = 0; });
        if (refuse) board->SetFault("SetFlashUpdate", {sim::FaultKind::kRefuse, 2});
        QTest::mouseClick(window->findChild<QWidget*>(QStringLiteral("1002")), Qt::LeftButton);
        QCOMPARE(window->StatusText(), status);
        // A refusal spoils only the acknowledgement; the board stores either way.
        QVERIFY(board->Model([](sim::BoardModel& m) { return m.flash.bluetooth == 0; }));
    }

    void LoadDefaultReloadsTheShownConfigPageAtOnceAndTheOthersWhenShown() {
        SimulatedBoard board;
        auto window = OpenWindow();
        for (int tab : {1, 2, 0, 3, 1}) window->Tabs().setCurrentIndex(tab);
        auto& c1 = window->Config1();
        auto& c2 = window->Config2();
        auto& c3 = window->Config3();
        auto& gs = window->GSensor();
        c2.m_nLoadStep = 99;
        gs.m_nLoadStep = 99;
        board->Model([](sim::BoardModel& m) { m.settings.bluetooth = 0; });
        QTest::mouseClick(window->findChild<QWidget*>(QStringLiteral("1007")), Qt::LeftButton);
        QCOMPARE(boxes_->Texts(), QStringList{"Load default success."});
        QVERIFY(board->Model([](sim::BoardModel& m) { return m.settings.bluetooth == 1; }));
        QCOMPARE(c1.m_bLoaded, 0);
        QCOMPARE(c2.m_bLoaded, 1);
        QCOMPARE(c2.m_nLoadStep, 0);  // reloading from its first step
        QCOMPARE(c3.m_bLoaded, 0);
        QCOMPARE(gs.m_bLoaded, 1);
        QCOMPARE(gs.m_nLoadStep, 99);
        window->Tabs().setCurrentIndex(2);
        QCOMPARE(c3.m_bLoaded, 1);
        QCOMPARE(c1.m_bLoaded, 0);
    }

    void FailedLoadDefaultChangesNoPage() {
        SimulatedBoard board;
        auto window = OpenWindow();
        window->Tabs().setCurrentIndex(1);
        board->SetFault("SetLoadDefault", {sim::FaultKind::kRefuse, 3});
        QTest::mouseClick(window->findChild<QWidget*>(QStringLiteral("1007")), Qt::LeftButton);
        QCOMPARE(boxes_->Texts(), QStringList{"Load default failed!!!"});
        QCOMPARE(window->Config1().m_bLoaded, 1);
        QCOMPARE(window->Config2().m_bLoaded, 1);
        QCOMPARE(window->Config3().m_bLoaded, 0);
    }

    void BatteryProbeLoadsWithTheModuleAndShowsNotAvailableOnceWithout() {
        {
            SimulatedBoard board;
            auto window = OpenWindow();
            window->Tabs().setCurrentIndex(4);
            QCOMPARE(window->Battery().m_bLoaded, 1);
            QVERIFY(window->Battery().m_nLoadStep > 0 || window->Battery().TimerActive(ID_TIMER_LOAD));
            QVERIFY(window->Battery().Text(CDialogConfigTab5::kStatusField) != QStringLiteral("N/A"));
        }
        SimulatedBoard board;
        board->Model([](sim::BoardModel& m) { m.exbat.present = false; });
        auto window = OpenWindow();
        auto& battery = window->Battery();
        const std::size_t before = board->requests().Entries().size();
        window->Tabs().setCurrentIndex(4);
        QCOMPARE(battery.Text(CDialogConfigTab5::kStatusField), QStringLiteral("N/A"));
        QVERIFY(!battery.TimerActive(ID_TIMER_LOAD));
        QCOMPARE(Names(RequestsSince(*board, before)), QStringList{"ExBat_GetBackupBatteryStatus"});
        battery.SetText(CDialogConfigTab5::kStatusField, QStringLiteral("kept"));
        const std::size_t after_probe = board->requests().Entries().size();
        window->Tabs().setCurrentIndex(0);
        window->Tabs().setCurrentIndex(4);
        QCOMPARE(battery.Text(CDialogConfigTab5::kStatusField), QStringLiteral("kept"));
        QTest::qWait(50);
        for (const QString& name : Names(RequestsSince(*board, after_probe)))
            QVERIFY2(!name.startsWith(QStringLiteral("ExBat_")), qPrintable(name));
    }

    void ClosingTheWindowDisconnects() {
        SimulatedBoard board;
        auto window = OpenWindow();
        int32_t version = 0;
        QCOMPARE(GetMCUVersion(&version), int32_t{RC_SUCCESS});
        window.reset();
        QCOMPARE(GetMCUVersion(&version), int32_t{RC_NOT_CONNECTED});
    }

    void ControlsLandOnTheirPixelRectangles_data() {
        QTest::addColumn<int>("id");
        QTest::addColumn<QRect>("pixels");
        // 6 x 13 base units: x * 6 / 4 and y * 13 / 8, both corners rounded half up.
        QTest::newRow("page tabs") << 1000 << QRect(11, 11, 699, 416);
        QTest::newRow("status line") << 1001 << QRect(11, 436, 496, 32);
        QTest::newRow("Save") << 1002 << QRect(617, 429, 93, 39);
        QTest::newRow("Load Default") << 1007 << QRect(516, 429, 93, 39);
    }
    void ControlsLandOnTheirPixelRectangles() {
        QFETCH(int, id);
        QFETCH(QRect, pixels);
        NoBoard();
        auto window = OpenWindow();
        const DialogUnits units = DialogUnits::ForFont(window->font());
        QCOMPARE(units.base_x(), 6);
        QCOMPARE(units.base_y(), 13);
        QCOMPARE(window->size(), QSize(720, 479));
        QCOMPARE(window->findChild<QWidget*>(QString::number(id))->geometry(), pixels);
    }

    void PagesFillTheTabControlBelowItsTabs() {
        NoBoard();
        auto window = OpenWindow();
        // The page area: the tab control's client area less the 41-pixel tab strip and
        // a one-pixel frame on the other sides.
        for (int tab = 0; tab < 7; ++tab) {
            window->Tabs().setCurrentIndex(tab);
            QWidget& page = window->PageAt(tab);
            const QRect area(page.mapTo(&window->Tabs(), QPoint(0, 0)), page.size());
            QCOMPARE(area, QRect(1, 41, 697, 374));
        }
    }

    void PageControlsArePlacedInPageCoordinates() {
        NoBoard();
        auto window = OpenWindow();
        // Battery "Status :" field at 304, 35, 92, 14.
        QCOMPARE(window->Battery().Control(CDialogConfigTab5::kStatusField)->geometry(), QRect(456, 57, 138, 23));
    }

    void EveryValueFieldAndListHasASpokenName() {
        NoBoard();
        auto window = OpenWindow();
        for (int tab = 0; tab < 7; ++tab)
            for (QWidget* widget : window->PageAt(tab).findChildren<QWidget*>()) {
                if (!qobject_cast<QLineEdit*>(widget) && !qobject_cast<QComboBox*>(widget)) continue;
                if (qobject_cast<QComboBox*>(widget->parentWidget())) continue;  // a list's own edit field
                QVERIFY2(!widget->accessibleName().isEmpty(),
                         qPrintable(QStringLiteral("tab %1 control %2").arg(tab).arg(widget->objectName())));
            }
    }

    void StagedLoadRunsItsStepsInOrderAtTheirSpacingThenPolls() {
        SimulatedBoard board;
        auto window = OpenWindow();
        QTest::qWait(1500);  // Config 1's own load
        window->Tabs().setCurrentIndex(CMorvane_UtilityDlg::kSystemEvent);  // no page polls now
        ProbePage page;
        page.show();
        const std::size_t before = board->requests().Entries().size();
        window->StartPageLoad(page);
        window->StartPageLoad(page);  // already started: nothing more
        QVERIFY(WaitForLoad(page, 3));
        QTRY_VERIFY(!page.Text(1003).isEmpty());
        const auto requests = RequestsSince(*board, before);
        QVERIFY(requests.size() >= 4);
        QCOMPARE(Names(requests).mid(0, 4),
                 (QStringList{"GetMCUVersion", "GetIgnitionStatus", "GetSupplyVoltage", "GetMCUVersion"}));
        const auto gaps = Spacings(requests);
        // 100 ms between steps; the poll's first tick follows at once. The tolerance
        // allows for a slow, loaded machine, never for a missing or doubled step.
        for (std::size_t i = 0; i < 2; ++i) QVERIFY2(gaps[i] >= 95 && gaps[i] < 400, qPrintable(QString::number(gaps[i])));
        QVERIFY2(gaps[2] < 90, qPrintable(QString::number(gaps[2])));
        QCOMPARE(page.Text(1003), QStringLiteral("21"));
    }

    void PollDoesNoWorkWhileThePageIsHidden() {
        SimulatedBoard board;
        auto window = OpenWindow();
        ProbePage page;
        page.m_nLoadStep = 3;  // load done
        page.StartTimer(ID_TIMER_POLL, 0);
        QTest::qWait(300);
        QVERIFY(page.Text(1003).isEmpty());
        QVERIFY(page.TimerActive(ID_TIMER_POLL));
        page.show();
        QTRY_COMPARE(page.Text(1003), QStringLiteral("21"));
    }

    void WorkHandedToTheUiThreadRunsThereAndIsWaitedFor() {
        QThread* ui = QThread::currentThread();
        QThread* ran_on = nullptr;
        QVERIFY(RunOnUiThread([&] { ran_on = QThread::currentThread(); }));
        QCOMPARE(ran_on, ui);
        std::vector<std::thread> threads;
        int count = 0;
        for (int i = 0; i < 8; ++i)
            threads.emplace_back([&] {
                for (int j = 0; j < 50; ++j) RunOnUiThread([&] { ++count; });  // only the UI thread counts
            });
        QTRY_COMPARE(count, 400);
        for (auto& t : threads) t.join();
    }

private:
    std::unique_ptr<RecordedMessageBoxes> boxes_;
};

MORVANE_GUI_TEST_MAIN(MainWindowTest)
#include "main_window_test.moc"
