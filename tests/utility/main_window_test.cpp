// The main window against the real library and the simulated board: start-up texts and
// the order of its version queries, what each page does when its tab is selected,
// "Save" and "Load Default", the Battery probe, geometry and names, the page engine's
// staged load and poll as the board saw them, and the hand-over to the UI thread.
#include "dialog_builder.h"
#include "event_router.h"
#include "text_rules.h"
#include "utility_test_support.h"

#include "Morvane.h"

#include <QComboBox>
#include <QLineEdit>
#include <QRegularExpression>
#include <QSignalSpy>
#include <thread>

using namespace morvane;
using namespace morvane::test;
using namespace morvane::utility;

namespace {

// A page whose load is three real queries, each shown in a field of its own, and whose
// poll reads the MCU version into field 1003.
class ProbePage final : public Page {
public:
    explicit ProbePage(BoardThread& board) : Page(QStringLiteral("Probe"), board) {
        Build({{ControlKind::kField, 1003, {10, 10, 40, 14}, {}, kPlain, kNoId, QStringLiteral("MCU version")},
               {ControlKind::kField, 1004, {10, 30, 40, 14}, {}, kPlain, kNoId, QStringLiteral("Loaded version")},
               {ControlKind::kField, 1005, {10, 50, 40, 14}, {}, kPlain, kNoId, QStringLiteral("Ignition")},
               {ControlKind::kField, 1006, {10, 70, 40, 14}, {}, kPlain, kNoId, QStringLiteral("Voltage")}});
        // The readers are declared further down but are ready here, because member initializers
        // run before the constructor's body. With these numbers the steps start 100 ms apart, the
        // first poll follows the load without a pause, and later polls come every 200 ms.
        Plan({.steps = {Step(loaded_version_), Step(ignition_), Step(voltage_)},
              .step_delay_ms = 100,
              .poll_after_load_ms = 0,
              .poll_period_ms = 200,
              .poll = [this] { Read(version_); },
              .reloads_after_defaults = false});
    }
    // The poll and the first load step send the same query but fill different fields. Text in 1003
    // therefore proves that the poll ran, and text in 1004 that the load did.
    const Reader version_ = ExportReader(GetMCUVersion, {{1003, DecimalText}});
    const Reader loaded_version_ = ExportReader(GetMCUVersion, {{1004, DecimalText}});
    const Reader ignition_ = ExportReader(GetIgnitionStatus, {{1005, DecimalText}});
    const Reader voltage_ = ExportReader(GetSupplyVoltage, {{1006, DecimalText}});
};

// How often each page of the window starts its staged load from the first step.
class LoadStarts {
public:
    // Counting begins at construction, so a test creates this object after the loads it wants to
    // leave out. The connections are bound to context_ and end with it, so a page that outlives
    // this counter does not call into a destroyed object.
    explicit LoadStarts(const MainWindow& window) {
        for (Page* page : window.Pages())
            QObject::connect(page, &Page::LoadStepStarting, &context_, [this, page](int step) {
                if (step == 0) ++counts_[page];
            });
    }
    // A page gets an entry at its first start, so a missing entry means zero.
    int Of(const Page& page) const {
        const auto found = counts_.find(&page);
        return found != counts_.end() ? found->second : 0;
    }

private:
    QObject context_;
    std::map<const Page*, int> counts_;
};

}  // namespace

class MainWindowTest : public QObject {
    Q_OBJECT
private slots:
    // Qt Test calls init() and cleanup() around each case and each data row, so the texts
    // collected belong to that run alone.
    void init() { boxes_ = std::make_unique<AnsweredMessageBoxes>(); }
    void cleanup() { boxes_.reset(); }

    // Revision 0 is shown as A, 1 as B and 2 as C, so 25 would be Z and 26 is the first without a
    // letter. The failure rows use revision 0: "PCB : ?" there can only come from the failed
    // query, since an answered one would show A.
    void StartupShowsVersionsOfTheBoard_data() {
        QTest::addColumn<int>("revision");
        QTest::addColumn<QString>("failing");
        QTest::addColumn<QString>("status");
        QTest::newRow("revision B") << 1 << QString() << "DLL ver : 1.0, PCB : B, MCU DTP : 3, MCU BL : 2";
        QTest::newRow("revision C") << 2 << QString() << "DLL ver : 1.0, PCB : C, MCU DTP : 3, MCU BL : 2";
        QTest::newRow("revision 26, past Z") << 26 << QString() << "DLL ver : 1.0, PCB : ?, MCU DTP : 3, MCU BL : 2";
        QTest::newRow("PCB fails") << 0 << "GetHWVersion"
                                   << "DLL ver : 1.0, PCB : ?, MCU DTP : 3, MCU BL : 2";
        QTest::newRow("DTP fails") << 0 << "GetDTPVersion"
                                   << "DLL ver : 1.0, PCB : A, MCU DTP : ?, MCU BL : 2";
        QTest::newRow("BL fails") << 0 << "GetBLVersion"
                                  << "DLL ver : 1.0, PCB : A, MCU DTP : 3, MCU BL : ?";
    }
    void StartupShowsVersionsOfTheBoard() {
        QFETCH(int, revision);
        QFETCH(QString, failing);
        QFETCH(QString, status);
        SimulatedBoard board;
        // The revision and the fault are set before the window opens, because the version queries
        // are part of its start-up.
        board->Model([&](sim::BoardModel& m) { m.identity.hw_version = static_cast<uint8_t>(revision); });
        // The fault is tied to one request name. The expected texts show a "?" for that value
        // alone, so one failed query must not keep the others from being asked or shown.
        if (!failing.isEmpty()) board->SetFault(failing.toStdString(), {sim::FaultKind::kWrongLength});
        auto window = OpenWindow();
        QCOMPARE(window->windowTitle(), QStringLiteral("Morvane Utility x64"));
        QCOMPARE(window->StatusText(), status);
        QVERIFY(boxes_->Texts().isEmpty());
        QVERIFY(PageOf<SystemAndRadiosPage>(*window).Loaded());
    }

    void StartupAsksTheVersionsHwDtpBlInThatOrder() {
        SimulatedBoard board;
        auto window = OpenWindow();
        // Only the first three entries are compared, because the first page's staged load adds
        // requests of its own after them.
        QCOMPARE(Names(board->requests().Entries()).mid(0, 3),
                 (QStringList{"GetHWVersion", "GetDTPVersion", "GetBLVersion"}));
    }

    void StartupWithoutBoardKeepsTheLibraryVersionAndStillLoadsConfig1() {
        NoBoard();
        auto window = OpenWindow();
        QCOMPARE(boxes_->Texts(), QStringList{"Connect to device failed!!!"});
        QCOMPARE(window->StatusText(), QStringLiteral("DLL ver : 1.0"));
        const Page& config1 = PageOf<SystemAndRadiosPage>(*window);
        // Loaded() tells that the load has been started, not that it has finished. The next check
        // therefore accepts both a load still under way and one that has already passed a step.
        QVERIFY(config1.Loaded());
        QVERIFY(config1.Loading() || config1.LoadStep() > 0);
    }

    void ANamedPortIsOpenedWhateverTheEnvironmentSays() {
        SimulatedBoard board;
        // The port is read before NoBoard() is called and then handed to the window directly. The
        // board's versions in the status line show that this argument was used to connect.
        const QString port = QString::fromStdString(board->port());
        NoBoard();
        MainWindow window(Events(), port);
        QVERIFY(Settle(window));
        QVERIFY(boxes_->Texts().isEmpty());
        QCOMPARE(window.StatusText(), QStringLiteral("DLL ver : 1.0, PCB : B, MCU DTP : 3, MCU BL : 2"));
    }

    void StatusLineIsShownAndTabChangesClearIt() {
        SimulatedBoard board;
        auto window = OpenWindow();
        auto* status = window->findChild<QLineEdit*>(QStringLiteral("statusLine"));
        QVERIFY(status != nullptr && status->isVisible());
        // The window opens on tab 0 and each entry differs from the one before it, so each round
        // is a real change of tab.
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
        const std::vector<Page*>& pages = window->Pages();
        const int gsensor = TabOf<GSensorPage>(*window);
        const int event_log = TabOf<EventLogPage>(*window);
        // Tab 0 is left out because the window starts that page's load when it opens; the others
        // wait until they are shown.
        for (int tab = 1; tab < 7; ++tab) QVERIFY(!pages[static_cast<std::size_t>(tab)]->Loaded());
        // The first round shows the pages for the first time, the second shows them again. The
        // G-Sensor poll must be running at its 400 ms interval both times, and the Loaded() flags
        // must not change in the second round.
        for (int round = 0; round < 2; ++round) {
            for (int tab = 0; tab < 7; ++tab) {
                tabs.setCurrentIndex(tab);
                QVERIFY(tabs.widget(tab)->isVisible());
                if (tab == gsensor) {
                    QVERIFY(pages[static_cast<std::size_t>(tab)]->PollTimer().isActive());
                    QCOMPARE(pages[static_cast<std::size_t>(tab)]->PollTimer().interval(), 400);
                }
                QTest::qWait(20);
            }
            // Every page but the event log, which has no load.
            for (int tab = 0; tab < 7; ++tab)
                QCOMPARE(pages[static_cast<std::size_t>(tab)]->Loaded(), tab != event_log);
        }
        // Once every load has run, later showings start none again.
        for (int tab = 0; tab < 6; ++tab) QVERIFY(WaitForLoad(*pages[static_cast<std::size_t>(tab)], 1, 10000));
        // Created after the waits above, so the first loads are not counted and the expected
        // number for each page is zero.
        LoadStarts starts(*window);
        for (int tab = 0; tab < 7; ++tab) tabs.setCurrentIndex(tab);
        // Gives a load started by mistake time to announce its first step before the counts are
        // read.
        QTest::qWait(300);
        for (Page* page : pages) QCOMPARE(starts.Of(*page), 0);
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
        // Changed behind the window's back, after it has opened, so the board's working settings
        // differ from its flash. Finding 0 in flash at the end shows that Save stored the current
        // settings.
        board->Model([](sim::BoardModel& m) { m.settings.bluetooth = 0; });
        if (refuse) board->SetFault("SetFlashUpdate", {sim::FaultKind::kRefuse, 2});
        Click(*window, window->findChild<QWidget*>(QStringLiteral("saveButton")));
        QCOMPARE(window->StatusText(), status);
        // A refusal spoils only the acknowledgement; the board stores either way.
        QVERIFY(board->Model([](sim::BoardModel& m) { return m.flash.bluetooth == 0; }));
    }

    void LoadDefaultReloadsTheShownConfigPageAtOnceAndTheOthersWhenShown() {
        SimulatedBoard board;
        auto window = OpenWindow();
        auto& c1 = PageOf<SystemAndRadiosPage>(*window);
        auto& c2 = PageOf<InputsAndOutputsPage>(*window);
        auto& c3 = PageOf<PowerManagementPage>(*window);
        auto& gs = PageOf<GSensorPage>(*window);
        // This path starts the loads of all four pages and ends on tab 1, so Config 2 is the page
        // on show when the button is clicked.
        for (int tab : {1, 2, 0, 3, 1}) window->Tabs().setCurrentIndex(tab);
        // Each page is paired with the number of steps in its load. Waiting for all of them keeps
        // first loads out of the counter created next.
        for (const auto& [page, steps] : std::vector<std::pair<Page*, int>>{{&c1, 10}, {&c2, 6}, {&c3, 5}, {&gs, 3}})
            QVERIFY(WaitForLoad(*page, steps));
        LoadStarts starts(*window);
        // The default is 1, so a 0 set beforehand lets the check below tell a real reset from no
        // change.
        board->Model([](sim::BoardModel& m) { m.settings.bluetooth = 0; });
        Click(*window, window->findChild<QWidget*>(QStringLiteral("loadDefaultButton")));
        QCOMPARE(boxes_->Texts(), QStringList{"Load default success."});
        QVERIFY(board->Model([](sim::BoardModel& m) { return m.settings.bluetooth == 1; }));
        // The defaults clear the Loaded() mark of the config pages. Config 2 is visible and starts
        // again at once, so it already reads as loaded, while Config 1 and Config 3 stay unmarked
        // until they are shown. The G-Sensor page keeps its mark.
        QVERIFY(!c1.Loaded());
        QVERIFY(c2.Loaded());
        QTRY_COMPARE(starts.Of(c2), 1);  // reloading from its first step
        QVERIFY(!c3.Loaded());
        QVERIFY(gs.Loaded());
        // Showing Config 3 starts its reload. Config 1 has not been shown since the reset, so it
        // must still be unmarked and its count must stay at zero.
        window->Tabs().setCurrentIndex(2);
        QVERIFY(c3.Loaded());
        QTRY_COMPARE(starts.Of(c3), 1);
        QVERIFY(!c1.Loaded());
        QCOMPARE(starts.Of(gs), 0);
        QCOMPARE(starts.Of(c1), 0);
    }

    void FailedLoadDefaultChangesNoPage() {
        SimulatedBoard board;
        auto window = OpenWindow();
        window->Tabs().setCurrentIndex(1);
        board->SetFault("SetLoadDefault", {sim::FaultKind::kRefuse, 3});
        Click(*window, window->findChild<QWidget*>(QStringLiteral("loadDefaultButton")));
        QCOMPARE(boxes_->Texts(), QStringList{"Load default failed!!!"});
        // Config 1 and Config 2 were shown before the failure and keep their marks. Config 3 was
        // never shown, so its mark is still unset; a failed reset neither clears a mark nor starts
        // a load.
        QVERIFY(PageOf<SystemAndRadiosPage>(*window).Loaded());
        QVERIFY(PageOf<InputsAndOutputsPage>(*window).Loaded());
        QVERIFY(!PageOf<PowerManagementPage>(*window).Loaded());
    }

    void BatteryProbeLoadsWithTheModuleAndShowsNotAvailableOnceWithout() {
        {
            // The block ends the first window and its board before the second pair is created.
            // Within it the window is destroyed first, as it was declared last.
            SimulatedBoard board;
            auto window = OpenWindow();
            auto& battery = Select<BatteryModulePage>(*window);
            QVERIFY(battery.Loaded());
            QVERIFY(Settle(*window));
            QVERIFY(battery.LoadStep() > 0 || battery.Loading());
            QVERIFY(battery.Text(BatteryModulePage::kStatusField) != QStringLiteral("N/A"));
        }
        SimulatedBoard board;
        // The module is removed before the window opens, so the first showing of the Battery page
        // already finds it missing.
        board->Model([](sim::BoardModel& m) { m.exbat.present = false; });
        auto window = OpenWindow();
        auto& battery = PageOf<BatteryModulePage>(*window);
        // The size of the request log serves as a bookmark: what is read from it later covers just
        // the requests made since.
        const std::size_t before = board->requests().Entries().size();
        Select<BatteryModulePage>(*window);
        QVERIFY(Settle(*window));
        QCOMPARE(battery.Text(BatteryModulePage::kStatusField), QStringLiteral("N/A"));
        QVERIFY(!battery.Loading());
        // The one ExBat_ request is the probe itself. A started load would have added more.
        QCOMPARE(Names(RequestsSince(*board, before)).filter(QStringLiteral("ExBat_")),
                 QStringList{"ExBat_GetBackupBatteryStatus"});
        // The marker text replaces "N/A". If the second showing reported the missing module again,
        // it would overwrite the marker.
        battery.SetText(BatteryModulePage::kStatusField, QStringLiteral("kept"));
        const std::size_t after_probe = board->requests().Entries().size();
        window->Tabs().setCurrentIndex(0);
        Select<BatteryModulePage>(*window);
        QVERIFY(Settle(*window));
        QCOMPARE(battery.Text(BatteryModulePage::kStatusField), QStringLiteral("kept"));
        // Leaves time for a late request to reach the log before it is searched.
        QTest::qWait(50);
        for (const QString& name : Names(RequestsSince(*board, after_probe)))
            QVERIFY2(!name.startsWith(QStringLiteral("ExBat_")), qPrintable(name));
    }

    void ClosingTheWindowDisconnects() {
        SimulatedBoard board;
        auto window = OpenWindow();
        int32_t version = 0;
        // The exported functions take no handle, so the test shares the window's connection. The
        // board is still alive after the reset, which means the second result comes from the
        // window closing the connection and not from a lost board.
        QCOMPARE(GetMCUVersion(&version), int32_t{RC_SUCCESS});
        window.reset();
        QCOMPARE(GetMCUVersion(&version), int32_t{RC_NOT_CONNECTED});
    }

    void ControlsLandOnTheirPixelRectangles_data() {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QRect>("pixels");
        // 6 x 13 base units: x * 6 / 4 and y * 13 / 8, both corners rounded half up.
        QTest::newRow("page tabs") << "pageTabs" << QRect(11, 11, 699, 416);
        // The corners are rounded, not the size. A top edge of 268 units is 435.5 pixels and
        // becomes 436, and a bottom edge of 288 is exactly 468, which gives a height of 32; the 20
        // units alone would be 32.5 and round to 33.
        QTest::newRow("status line") << "statusLine" << QRect(11, 436, 496, 32);
        QTest::newRow("Save") << "saveButton" << QRect(617, 429, 93, 39);
        QTest::newRow("Load Default") << "loadDefaultButton" << QRect(516, 429, 93, 39);
    }
    void ControlsLandOnTheirPixelRectangles() {
        QFETCH(QString, name);
        QFETCH(QRect, pixels);
        NoBoard();
        auto window = OpenWindow();
        // The expected pixels hold for base units of 6 x 13 only, so these are checked first. A
        // different font then fails here with a clear cause instead of as a wrong rectangle.
        const DialogUnits units = DialogUnits::ForFont(window->font());
        QCOMPARE(units.base_x(), 6);
        QCOMPARE(units.base_y(), 13);
        QCOMPARE(window->size(), QSize(720, 479));
        QCOMPARE(window->findChild<QWidget*>(name)->geometry(), pixels);
    }

    void PagesFillTheTabControlBelowItsTabs() {
        NoBoard();
        auto window = OpenWindow();
        // The page area: the tab control's client area less the 41-pixel tab strip and
        // a one-pixel frame on the other sides.
        for (int tab = 0; tab < 7; ++tab) {
            window->Tabs().setCurrentIndex(tab);
            QWidget& page = *window->Pages()[static_cast<std::size_t>(tab)];
            // mapTo() gives the page's origin relative to the tab control, however many widgets
            // lie between them. With a tab control of 699 x 416 the width is 699 - 1 - 1 = 697 and
            // the height 416 - 41 - 1 = 374.
            const QRect area(page.mapTo(&window->Tabs(), QPoint(0, 0)), page.size());
            QCOMPARE(area, QRect(1, 41, 697, 374));
        }
    }

    // With base units of 6 x 13 the left edge is 304 * 6 / 4 = 456 and the right edge 396 * 6 / 4
    // = 594, so the width is 138. The top is 56.875, rounded to 57, and the bottom 79.625, rounded
    // to 80, so the height is 23. The result is relative to the page, not the window.
    void PageControlsArePlacedInPageCoordinates() {
        NoBoard();
        auto window = OpenWindow();
        // Battery "Status :" field at 304, 35, 92, 14.
        QCOMPARE(PageOf<BatteryModulePage>(*window).Control(BatteryModulePage::kStatusField)->geometry(),
                 QRect(456, 57, 138, 23));
    }

    void EveryValueFieldAndListHasASpokenName() {
        NoBoard();
        auto window = OpenWindow();
        for (Page* page : window->Pages())
            for (QWidget* widget : page->findChildren<QWidget*>()) {
                // Labels, buttons and other widgets are passed over; this case looks at edit
                // fields and combo boxes.
                if (!qobject_cast<QLineEdit*>(widget) && !qobject_cast<QComboBox*>(widget)) continue;
                if (qobject_cast<QComboBox*>(widget->parentWidget())) continue;  // a list's own edit field
                QVERIFY2(!widget->accessibleName().isEmpty(),
                         qPrintable(QStringLiteral("%1 control %2").arg(page->Title(), widget->objectName())));
            }
    }

    // Every control of a page is named for what it says or holds, and the name ends with
    // what kind of control it is; no two controls of a page share a name.
    void ControlsAreNamedForWhatTheyAre_data() {
        QTest::addColumn<int>("tab");
        QTest::addColumn<int>("id");
        QTest::addColumn<QString>("name");
        QTest::newRow("Config 1 MCU version") << 0 << int{SystemAndRadiosPage::kMcuVersion} << "mcuVersionField";
        QTest::newRow("Config 1 Set WWAN") << 0 << int{SystemAndRadiosPage::kSetWwan} << "setWwanButton";
        QTest::newRow("Config 1 WWAN 1 list") << 0 << int{SystemAndRadiosPage::kWwan1List} << "wwan1SettingList";
        QTest::newRow("Config 1 Update") << 0 << int{SystemAndRadiosPage::kUpdate} << "updateButton";
        QTest::newRow("G-Sensor value to write") << 3 << int{GSensorPage::kValueToWrite} << "valueToWriteEdit";
        // The doubled word follows from the rule: "registerTable" says what the control holds and
        // "Table" what kind it is.
        QTest::newRow("G-Sensor register table") << 3 << int{GSensorPage::kRegisterTable} << "registerTableTable";
        QTest::newRow("Battery status") << 4 << int{BatteryModulePage::kStatusField} << "statusField";
        QTest::newRow("PoE port 3 output") << 5 << 1028 << "port3OutputField";
        QTest::newRow("event log") << 6 << int{EventLogPage::kEventList} << "eventLogListBox";
    }
    void ControlsAreNamedForWhatTheyAre() {
        QFETCH(int, tab);
        QFETCH(int, id);
        QFETCH(QString, name);
        NoBoard();
        auto window = OpenWindow();
        const Page& page = *window->Pages()[static_cast<std::size_t>(tab)];
        QCOMPARE(page.Control(id)->objectName(), name);
        // The numeric id is kept as a property on the widget, so the object name is free to be
        // readable.
        QCOMPARE(page.Control(id)->property("controlId").toInt(), id);
        // A name starts with a small letter or a digit and ends with one of the listed kinds, as
        // in "port3OutputField".
        const QRegularExpression word(
            QStringLiteral("^[a-z0-9][A-Za-z0-9]*(Group|Label|Field|Edit|Button|List|Table|ListBox)$"));
        QSet<QString> names;
        for (const QWidget* control : page.findChildren<QWidget*>()) {
            // Widgets without the property are inner parts, such as a list's own edit field, and
            // are not bound by the naming rule.
            if (!control->property("controlId").isValid()) continue;
            QVERIFY2(word.match(control->objectName()).hasMatch(), qPrintable(control->objectName()));
            QVERIFY2(!names.contains(control->objectName()), qPrintable(control->objectName()));
            names.insert(control->objectName());
        }
    }

    void StagedLoadRunsItsStepsInOrderAtTheirSpacingThenPolls() {
        SimulatedBoard board;
        auto window = OpenWindow();
        // Config 1 loads when the window opens. Its requests must be finished before the bookmark
        // is taken, or they would mix with those of the probe page.
        QVERIFY(WaitForLoad(PageOf<SystemAndRadiosPage>(*window), 10));  // Config 1's own load
        Select<EventLogPage>(*window);                                   // no page polls now
        // The page uses the window's board thread, so its requests reach the same simulated board
        // and appear in the same log.
        ProbePage page(window->Board());
        // The page has to be visible, because its poll does no work while hidden and field 1003
        // would stay empty.
        page.show();
        const std::size_t before = board->requests().Entries().size();
        page.StartPageLoad();
        page.StartPageLoad();  // already started: nothing more
        QVERIFY(WaitForLoad(page, 3));
        // Waits for the first poll's answer, so the log holds at least the three steps and one
        // poll when it is copied.
        QTRY_VERIFY(!page.Text(1003).isEmpty());
        const auto requests = RequestsSince(*board, before);
        QVERIFY(requests.size() >= 4);
        // The fourth request is the poll. Had the second StartPageLoad() call restarted the load,
        // the extra step queries would disturb this order.
        QCOMPARE(Names(requests).mid(0, 4),
                 (QStringList{"GetMCUVersion", "GetIgnitionStatus", "GetSupplyVoltage", "GetMCUVersion"}));
        const auto gaps = Spacings(requests);
        // 100 ms between steps; the poll's first tick follows at once. The tolerance
        // allows for a slow, loaded machine, never for a missing or doubled step.
        for (std::size_t i = 0; i < 2; ++i)
            QVERIFY2(gaps[i] >= 95 && gaps[i] < 400, qPrintable(QString::number(gaps[i])));
        // The third gap lies between the last step and the first poll. Below 90 ms it can be
        // neither another 100 ms step delay nor a full 200 ms poll period.
        QVERIFY2(gaps[2] < 90, qPrintable(QString::number(gaps[2])));
        QCOMPARE(page.Text(1003), QStringLiteral("21"));
        QCOMPARE(page.Text(1004), QStringLiteral("21"));
    }

    void PollDoesNoWorkWhileThePageIsHidden() {
        SimulatedBoard board;
        auto window = OpenWindow();
        ProbePage page(window->Board());
        // The page is deliberately not shown before its load starts.
        page.StartPageLoad();
        QVERIFY(WaitForLoad(page, 3));
        QCOMPARE(page.Text(1004), QStringLiteral("21"));  // the load runs hidden too
        // Longer than the 200 ms poll period, so the timer has had time to tick. The empty field
        // together with the active timer shows that ticks are skipped while hidden, not that the
        // poll was stopped.
        QTest::qWait(300);
        QVERIFY(page.Text(1003).isEmpty());
        QVERIFY(page.PollTimer().isActive());
        // No new load is started here; the timer that is already running fills the field once the
        // page is visible.
        page.show();
        QTRY_COMPARE(page.Text(1003), QStringLiteral("21"));
    }

    void WorkHandedToTheUiThreadRunsThereAndIsWaitedFor() {
        QThread* ui = QThread::currentThread();
        QThread* ran_on = nullptr;
        // Called from the UI thread itself. ran_on is read straight after the call, so the work
        // must be complete when HandOver() returns.
        QVERIFY(EventRouter::HandOver([&] { ran_on = QThread::currentThread(); }));
        QCOMPARE(ran_on, ui);
        std::vector<std::thread> threads;
        // A plain int is enough because the increments all run on the UI thread, where the value
        // is also read. A lost or doubled hand-over would make the total differ from 8 * 50 = 400.
        int count = 0;
        for (int i = 0; i < 8; ++i)
            threads.emplace_back([&] {
                for (int j = 0; j < 50; ++j) EventRouter::HandOver([&] { ++count; });  // only the UI thread counts
            });
        // Waiting here runs the event loop that carries out the handed-over work. The joins must
        // come afterwards: joining first would block this thread while the workers wait for it,
        // and neither side could go on.
        QTRY_COMPARE(count, 400);
        for (auto& t : threads) t.join();
    }

private:
    std::unique_ptr<AnsweredMessageBoxes> boxes_;
};

MORVANE_GUI_TEST_MAIN(MainWindowTest)
#include "main_window_test.moc"
