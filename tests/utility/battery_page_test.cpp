// The Battery page against the real library and the simulated board: the texts of the
// reported values, the thirteen load steps at their spacing and the six-value poll that
// carries on where it stopped, the two "Update" buttons, the setting buttons, the
// missing module, and the red event indicators latched until "Clear".
#include "event_router.h"
#include "pages/battery_texts.h"
#include "text_rules.h"
#include "utility_test_support.h"

#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <map>

using namespace morvane;
using namespace morvane::test;
using namespace morvane::utility;
using enum BatteryModulePage::Id;

namespace {

// The load's reads, in step order, by export.
const QStringList kLoadReads{"ExBat_GetMCUVersion",
                             "ExBat_GetHWVersion",
                             "ExBat_GetIgnitionStatus",
                             "ExBat_GetSupplyVoltage",
                             "ExBat_GetMDOStatus",
                             "ExBat_GetPowerType",
                             "ExBat_GetPowerRange",
                             "ExBat_GetBackupBatteryStatus",
                             "ExBat_GetSmartBatteryVoltage",
                             "ExBat_GetSmartBatteryTemperature",
                             "ExBat_GetSmartBatteryCapacity",
                             "ExBat_GetDelayTimeStatus",
                             "ExBat_GetDelayTimeNow"};
// The poll's rotation, and the fields it fills.
const QStringList kPollReads{"ExBat_GetSupplyVoltage",        "ExBat_GetBackupBatteryStatus",
                             "ExBat_GetSmartBatteryVoltage",  "ExBat_GetSmartBatteryTemperature",
                             "ExBat_GetSmartBatteryCapacity", "ExBat_GetDelayTimeNow"};
// Same order as kPollReads, one field per read. A read added to the poll needs its field here, or
// the poll test reports that field as changed without reason.
const std::vector<int> kPollFields{kInputVoltage, kStatusField, kBatteryVoltage, kTemperature, kCapacity, kDelayCount};
// Fourteen fields for the load's thirteen reads, because ExBat_GetMDOStatus fills both kMdo1 and
// kMdo2.
const std::vector<int> kValueFields{kMcuVersion,  kHwVersion, kIgnition,  kInputVoltage, kThreshold,
                                    kPowerMode,   kMdo1,      kMdo2,      kStatusField,  kBatteryVoltage,
                                    kTemperature, kCapacity,  kDelayTime, kDelayCount};
// The indicators and their texts, and "Clear".
const std::map<int, QString> kIndicators{{kLowBattery, "Low Backup Battery"},
                                         {kUnderTemperature, "Under Temperature"},
                                         {kOverTemperature, "Over Temperature"},
                                         {kVinLost, "Vin Lost"}};

// The battery module's requests the board answered after the first `from`.
std::vector<sim::RequestRecord> ModuleRequests(SimulatedBoard& board, std::size_t from) {
    // `from` counts entries of the whole request log, not only the module's, so it has to come
    // from Mark(). The name prefix then drops whatever else the window asks the board meanwhile.
    std::vector<sim::RequestRecord> module;
    for (const auto& record : RequestsSince(*board, from))
        if (record.name.starts_with("ExBat_")) module.push_back(record);
    return module;
}

// Taken just before the action under test, so that ModuleRequests() returns only what that action
// and later timers caused.
std::size_t Mark(SimulatedBoard& board) { return board->requests().Entries().size(); }

// Shows the page, which probes the module and starts its load.
void ShowBattery(MainWindow& window) { Select<BatteryModulePage>(window); }

// The indicators and "Clear" that are not hidden.
QList<int> VisibleIndicators(const BatteryModulePage& page) {
    // The result follows the order of the list below, and callers compare it as an ordered list.
    // isHidden() reports only a widget's own hidden state, so the answer does not depend on
    // whether the page's tab is in front.
    QList<int> shown;
    for (int id : {kLowBattery, kUnderTemperature, kOverTemperature, kVinLost, kClear})
        if (!page.Control(id)->isHidden()) shown << id;
    return shown;
}

// A module whose values stay put for the few seconds of a test.
void SteadyModule(sim::BoardModel& m) {
    // These reach the load test as "50 %" and "25°C", and outputs 0x01 as kMdo1 "High" with kMdo2
    // "Low".
    m.SetBatteryCapacity(50);
    m.SetBatteryTemperature(25);
    m.exbat.settings.outputs = 0x01;
}

}  // namespace

// Tests that need a page declare the board before the window. Locals are destroyed in reverse
// order, so the window is gone before the board it talks to.
class BatteryPageTest : public QObject {
    Q_OBJECT
private slots:
    // Qt Test calls init() and cleanup() around every data row, not just every function, so a
    // message box from one row cannot show up in the Texts() of the next.
    void init() { boxes_ = std::make_unique<AnsweredMessageBoxes>(); }
    void cleanup() { boxes_.reset(); }

    // The texts are computed here, while the rows are built, so the test body only compares two
    // strings and needs neither a board nor a window.
    void TextsOfReportedValues_data() {
        using namespace battery;
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("expected");
        // The number is padded to two digits: 7 gives R07, while 12 stays as it is.
        QTest::newRow("firmware 7") << ModuleVersionText(7) << "Pellix_R07";
        QTest::newRow("firmware 12") << ModuleVersionText(12) << "Pellix_R12";
        // Revisions count letters from A, so 25 is Z, the last valid one; 26 and -1 sit just
        // outside both ends of the range.
        QTest::newRow("revision 0") << ModuleRevisionText(0) << "A";
        QTest::newRow("revision 2") << ModuleRevisionText(2) << "C";
        QTest::newRow("revision 25") << ModuleRevisionText(25) << "Z";
        QTest::newRow("revision 26, past Z") << ModuleRevisionText(26) << "Undefined";
        QTest::newRow("revision -1") << ModuleRevisionText(-1) << "Undefined";
        QTest::newRow("ignition 1") << IgnitionText(1) << "ON";
        QTest::newRow("ignition 2") << IgnitionText(2) << "Undefined";
        // Millivolts become volts with one decimal: 12340 / 1000 = 12.34, shown as 12.3.
        QTest::newRow("12340 mV") << VoltageText(12340) << "12.3 V";
        QTest::newRow("9600 mV") << VoltageText(9600) << "9.6 V";
        QTest::newRow("threshold 0") << ThresholdText(0) << "12.5V  11.5V  /  25.0V   23.0V";
        QTest::newRow("threshold 1") << ThresholdText(1) << "13.0V  12.0V  /  26.0V   24.0V";
        QTest::newRow("threshold 2") << ThresholdText(2) << "Undefined";
        QTest::newRow("power mode 0") << PowerModeText(0) << "12V";
        QTest::newRow("power mode 1") << PowerModeText(1) << "24V";
        QTest::newRow("power mode 2") << PowerModeText(2) << "Undefined";
        QTest::newRow("output 0") << OutputLevelText(0) << "Low";
        QTest::newRow("output 1") << OutputLevelText(1) << "High";
        // Unlike ignition and power mode, where 2 is "Undefined", an output level of 2 still
        // counts as "High".
        QTest::newRow("output 2") << OutputLevelText(2) << "High";
        QTest::newRow("state 0") << BatteryStateText(0) << "N/A";
        QTest::newRow("states 1 to 4")
            << QStringList{BatteryStateText(1), BatteryStateText(2), BatteryStateText(3), BatteryStateText(4)}.join(',')
            << "Charge Finish.,Charge Now.,Discharge Now.,Charge Stop.";
        QTest::newRow("state 5") << BatteryStateText(5) << "Idle.";
        QTest::newRow("state 6") << BatteryStateText(6) << "Undefined";
        QTest::newRow("state -1") << BatteryStateText(-1) << "Undefined";
        QTest::newRow("25 degrees") << TemperatureText(25) << QString::fromUtf8("25\u00B0C");
        QTest::newRow("-5 degrees") << TemperatureText(-5) << QString::fromUtf8("-5\u00B0C");
        QTest::newRow("87 percent") << CapacityText(87) << "87 %";
        // The option code is the position in DelayTimeItems(): 0 is the first item and 5 the last,
        // so 6 has no text. The delay list's index can therefore be compared with the module's
        // option code, as the setting test does with 4 and "30 Mins".
        QTest::newRow("delay 0") << DelayTimeText(0) << "5 Mins";
        QTest::newRow("delay 5") << DelayTimeText(5) << "45 Mins";
        QTest::newRow("delay 6") << DelayTimeText(6) << "Undefined";
        QTest::newRow("count 600") << DelayCountText(600) << "600 Sec";
        QTest::newRow("delay items") << DelayTimeItems().join(',') << "5 Mins,10 Mins,15 Mins,20 Mins,30 Mins,45 Mins";
    }
    void TextsOfReportedValues() {
        QFETCH(QString, text);
        QFETCH(QString, expected);
        QCOMPARE(text, expected);
    }

    // Checks the order of the requests, then their timing, then the texts they produced. All three
    // come from one page opening, since the probe and the load happen when the page is first
    // shown.
    void LoadShowsEveryValueInThirteenStepsThenPolls() {
        SimulatedBoard board;
        auto window = OpenWindow();
        auto& page = PageOf<BatteryModulePage>(*window);
        // Set before the page is shown, because each value outside the poll's rotation is read
        // just once and the texts below are exact.
        board->Model(SteadyModule);
        const std::size_t before = Mark(board);
        ShowBattery(*window);
        QVERIFY(WaitForLoad(page, 13));
        // Fifteen is one probe, thirteen load reads and the first poll.
        QTRY_VERIFY(ModuleRequests(board, before).size() >= 15);
        const auto requests = ModuleRequests(board, before);
        // This is the program's first poll of the module: its rotation starts at the input
        // voltage.
        const QStringList expected =
            QStringList{"ExBat_GetBackupBatteryStatus"} + kLoadReads + QStringList{kPollReads[0]};
        // Further polls may have arrived by now, so only the first fifteen names are compared.
        QCOMPARE(Names(requests).mid(0, 15), expected);
        // The probe, then 13 steps 100 ms apart, then the first poll 500 ms later. The
        // tolerance allows for a slow, loaded machine, never for a missing or doubled step.
        const auto gaps = Spacings(requests);
        // Gap i lies between requests i and i + 1. Request 0 is the probe and 1 to 13 are the
        // load, so gaps 1 to 12 are the twelve pauses between steps. Gap 0, from the probe to the
        // first step, is left unchecked.
        for (std::size_t i = 1; i < 13; ++i)
            QVERIFY2(gaps[i] >= 95 && gaps[i] < 400, qPrintable(QString::number(gaps[i])));
        // Gap 13 runs from the last load read, request 13, to the first poll, request 14.
        QVERIFY2(gaps[13] >= 450 && gaps[13] < 1500, qPrintable(QString::number(gaps[13])));

        // "10 Mins" is delay option 1, and the count of 600 seconds is the same ten minutes. The
        // comparison is made after the first poll, which rereads the input voltage, so that field
        // must show the same text from either read.
        const std::map<int, QString> texts{{kMcuVersion, "Pellix_R12"},
                                           {kHwVersion, "A"},
                                           {kIgnition, "ON"},
                                           {kInputVoltage, "12.4 V"},
                                           {kMdo1, "High"},
                                           {kMdo2, "Low"},
                                           {kPowerMode, "12V"},
                                           {kThreshold, "12.5V  11.5V  /  25.0V   23.0V"},
                                           {kStatusField, "Charge Now."},
                                           {kBatteryVoltage, "11.2 V"},
                                           {kTemperature, QString::fromUtf8("25\u00B0C")},
                                           {kCapacity, "50 %"},
                                           {kDelayTime, "10 Mins"},
                                           {kDelayCount, "600 Sec"}};
        for (const auto& [id, text] : texts) QCOMPARE(page.Text(id), text);
        QVERIFY(boxes_->Texts().isEmpty());
    }

    // Overwrites every field with a marker, lets the poll make a full round and sees which markers
    // are gone. The second half hides the page in the middle of the rotation to show that the
    // position survives.
    void PollRotatesThroughItsSixFieldsAndCarriesOnAfterBeingHidden() {
        SimulatedBoard board;
        auto window = OpenWindow();
        auto& page = PageOf<BatteryModulePage>(*window);
        ShowBattery(*window);
        QVERIFY(WaitForLoad(page, 13));
        // Written only after the load has ended, so that a field without the marker later can only
        // have been filled by the poll.
        for (int id : kValueFields) page.SetText(id, QStringLiteral("mark"));
        std::size_t from = Mark(board);
        // Six polls at 500 ms take about three seconds; the limit leaves as much again for a slow
        // machine.
        QTRY_VERIFY_WITH_TIMEOUT(ModuleRequests(board, from).size() >= 6, 6000);
        QVERIFY(Settle(*window));  // the last one shown too
        auto polls = Names(ModuleRequests(board, from));
        // Where the rotation stands at the mark depends on the polls already made, so each name is
        // checked against the one before it. After index 5, ExBat_GetDelayTimeNow, (5 + 1) % 6 = 0
        // leads back to the supply voltage.
        for (qsizetype i = 1; i < polls.size(); ++i)
            QCOMPARE(polls[i], kPollReads[(kPollReads.indexOf(polls[i - 1]) + 1) % 6]);
        for (int id : kValueFields) {
            const bool polled = std::find(kPollFields.begin(), kPollFields.end(), id) != kPollFields.end();
            // The two conditions must differ: a polled field has lost its marker and any other
            // field still carries it. Six consecutive polls reach each of the six fields at least
            // once.
            QVERIFY2((page.Text(id) == QStringLiteral("mark")) != polled, qPrintable(QString::number(id)));
        }

        // Hidden, the poll keeps its timer but reads nothing.
        window->Tabs().setCurrentIndex(0);
        QVERIFY(Settle(*window));
        // Has to be taken before `from` moves on, since the new mark excludes the polls made so
        // far.
        const QString last = Names(ModuleRequests(board, from)).last();
        from = Mark(board);
        // Long enough for three 500 ms ticks, so a poll that still read while hidden would be
        // caught.
        QTest::qWait(1600);
        QVERIFY(ModuleRequests(board, from).empty());
        QVERIFY(page.PollTimer().isActive());
        QCOMPARE(page.PollTimer().interval(), 500);
        // Shown again, it reads the value after the last one it read.
        ShowBattery(*window);
        QTRY_VERIFY_WITH_TIMEOUT(!ModuleRequests(board, from).empty(), 2000);
        // If the last read was the capacity, index 4, the next must be index 5, the delay count.
        // The first request has to be this one, so a page that is already loaded is expected to
        // carry on without a new probe or load.
        QCOMPARE(Names(ModuleRequests(board, from)).first(), kPollReads[(kPollReads.indexOf(last) + 1) % 6]);
    }

    // int{...} turns the enumerator into the column's exact type, which Qt Test requires of every
    // value streamed into a row.
    void UpdateEmptiesItsGroupRepaintsAndRereadsItInOrder_data() {
        QTest::addColumn<int>("button");
        QTest::addColumn<QList<int>>("emptied");
        QTest::addColumn<QStringList>("reads");
        QTest::addColumn<bool>("clears_status");
        QTest::newRow("System") << int{kSystemUpdate}
                                << QList<int>{kMcuVersion, kHwVersion, kIgnition, kInputVoltage, kPowerMode, kThreshold}
                                << QStringList{"ExBat_GetMCUVersion",     "ExBat_GetHWVersion",
                                               "ExBat_GetIgnitionStatus", "ExBat_GetSupplyVoltage",
                                               "ExBat_GetPowerType",      "ExBat_GetPowerRange"}
                                << true;
        // The group reads the delay time too, but kDelayTime is not among the emptied fields: it
        // keeps its old text until the new one arrives. The test body allows for that by name.
        QTest::newRow("Battery") << int{kBatteryUpdate}
                                 << QList<int>{kStatusField, kBatteryVoltage, kTemperature, kCapacity, kDelayCount}
                                 << QStringList{"ExBat_GetBackupBatteryStatus",     "ExBat_GetSmartBatteryVoltage",
                                                "ExBat_GetSmartBatteryTemperature", "ExBat_GetSmartBatteryCapacity",
                                                "ExBat_GetDelayTimeStatus",         "ExBat_GetDelayTimeNow"}
                                 << false;
    }
    // Three things are checked for each button: the reads and their order, that the fields were
    // really seen empty in between, and that fields outside the group kept their text.
    void UpdateEmptiesItsGroupRepaintsAndRereadsItInOrder() {
        QFETCH(int, button);
        QFETCH(QList<int>, emptied);
        QFETCH(QStringList, reads);
        QFETCH(bool, clears_status);
        SimulatedBoard board;
        auto window = OpenWindow();
        auto& page = PageOf<BatteryModulePage>(*window);
        ShowBattery(*window);
        QVERIFY(WaitForLoad(page, 13));
        for (int id : kValueFields) page.SetText(id, QStringLiteral("old"));
        window->SetStatusText(QStringLiteral("earlier status"));
        // Each field of the group must have been painted empty before its read filled it.
        PaintedTexts painted;
        // Installed after the fields hold "old", so an empty text in the record can only come from
        // the button's own sequence.
        for (int id : emptied) page.Control(id)->installEventFilter(&painted);
        const std::size_t from = Mark(board);
        // The requests are examined right after this line without any further wait, so the test
        // relies on Click() returning once the whole sequence has run.
        Click(*window, page.Control(button));
        for (int id : emptied) page.Control(id)->removeEventFilter(&painted);

        const auto requests = ModuleRequests(board, from);
        QCOMPARE(Names(requests), reads);
        // Only a lower bound: the pause between reads must be there, but a loaded machine may
        // stretch it.
        for (double gap : Spacings(requests)) QVERIFY2(gap >= 45, qPrintable(QString::number(gap)));
        // In Qt a null QString equals an empty one, so this finds any paint of the field without
        // text. A field that was never painted gets an empty list from the map's operator[] and
        // fails as well.
        for (int id : emptied)
            QVERIFY2(painted.texts[QString::number(id)].contains(QString()), qPrintable(QString::number(id)));
        for (int id : kValueFields) {
            // kDelayTime is the one field that is reread without having been emptied first.
            const bool read = emptied.contains(id) || (button == kBatteryUpdate && id == kDelayTime);
            QVERIFY2((page.Text(id) == QStringLiteral("old")) != read, qPrintable(QString::number(id)));
            // Losing "old" is not enough, as an emptied or failed field would have lost it too;
            // the field has to hold a real value.
            if (read) QVERIFY(!page.Text(id).isEmpty() && page.Text(id) != kUnknown);
        }
        QCOMPARE(window->StatusText(), clears_status ? QString() : QStringLiteral("earlier status"));
    }

    // Each row names one field to watch. For the save rows, which reread nothing, it is a field
    // that must stay "old"; the column cannot be left empty because the body uses field[0].
    void SettingButtonsReportAndRereadWhatTheyChanged_data() {
        QTest::addColumn<int>("button");
        QTest::addColumn<QList<int>>("choice");  // list, index (-1: a typed text that names no item)
        QTest::addColumn<QString>("refused");    // the export the board refuses, if any
        QTest::addColumn<QString>("status");
        QTest::addColumn<QStringList>("requests");
        QTest::addColumn<QList<int>>("field");  // a field and ...
        QTest::addColumn<QString>("text");      // ... its text afterwards
        const QString mdo = "ExBat_SetMDOControl";
        const QString delay = "ExBat_SetDelayTimeControl";
        const QString save = "ExBat_SetFlashUpdate";
        QTest::newRow("MDO set") << int{kMdoSet} << QList<int>{kMdo1Choice, 1} << QString() << "Set MCU GPO Success."
                                 << QStringList{mdo, "ExBat_GetMDOStatus"} << QList<int>{kMdo1} << "High";
        // The request does go out, but after a refusal the page rereads nothing, so the field
        // keeps its old text.
        QTest::newRow("MDO refused") << int{kMdoSet} << QList<int>{kMdo1Choice, 1} << mdo << "Set MCU GPO Failed!!!"
                                     << QStringList{mdo} << QList<int>{kMdo1} << "old";
        // A text that matches no item fails before anything is sent, hence the empty request list.
        QTest::newRow("MDO typed text") << int{kMdoSet} << QList<int>{kMdo2Choice, -1} << QString()
                                        << "Set MCU GPO Failed!!!" << QStringList{} << QList<int>{kMdo2} << "old";
        // Index 4 of the list is sent as option 4 and comes back from the reread as "30 Mins".
        QTest::newRow("delay set") << int{kDelaySet} << QList<int>{kDelayChoice, 4} << QString()
                                   << "Set Delay Time Control Success."
                                   << QStringList{delay, "ExBat_GetDelayTimeStatus"} << QList<int>{kDelayTime}
                                   << "30 Mins";
        QTest::newRow("delay refused") << int{kDelaySet} << QList<int>{kDelayChoice, 4} << delay
                                       << "Set Delay Time Control Failed!!!" << QStringList{delay}
                                       << QList<int>{kDelayTime} << "old";
        QTest::newRow("save") << int{kSave} << QList<int>{} << QString() << "Update Flash Success." << QStringList{save}
                              << QList<int>{kDelayTime} << "old";
        QTest::newRow("save refused") << int{kSave} << QList<int>{} << save << "Update Flash Failed!!!"
                                      << QStringList{save} << QList<int>{kDelayTime} << "old";
    }
    // Follows one click from the page to the module and back: the status line, the requests sent,
    // the field on the page, and finally the settings the simulated module holds.
    void SettingButtonsReportAndRereadWhatTheyChanged() {
        QFETCH(int, button);
        QFETCH(QList<int>, choice);
        QFETCH(QString, refused);
        QFETCH(QString, status);
        QFETCH(QStringList, requests);
        QFETCH(QList<int>, field);
        QFETCH(QString, text);
        SimulatedBoard board;
        auto window = OpenWindow();
        auto& page = PageOf<BatteryModulePage>(*window);
        ShowBattery(*window);
        QVERIFY(WaitForLoad(page, 13));
        // Changed behind the page's back after its load. Outputs 0x02 and delay option 0 differ
        // from the values the rows set, 0x01 and 4, so a button that did nothing cannot pass.
        board->Model([](sim::BoardModel& m) { m.exbat.settings = {0x02, 0}; });
        if (!choice.isEmpty()) {
            // setEditText() works only on an editable combo box and adds no item, so "Medium"
            // stays a text without an index.
            auto* list = qobject_cast<QComboBox*>(page.Control(choice[0]));
            if (choice[1] >= 0)
                list->setCurrentIndex(choice[1]);
            else
                list->setEditText(QStringLiteral("Medium"));
        }
        // Armed under the name of the set export and only after the load, so the request it meets
        // is the one the button sends.
        if (!refused.isEmpty()) board->SetFault(refused.toStdString(), {sim::FaultKind::kRefuse, 2});
        // The reread, where there is one, replaces this text; where there is none it must still
        // stand after the click.
        page.SetText(field[0], QStringLiteral("old"));
        const std::size_t from = Mark(board);
        Click(*window, page.Control(button));
        QCOMPARE(window->StatusText(), status);
        QCOMPARE(Names(ModuleRequests(board, from)), requests);
        QCOMPARE(page.Text(field[0]), text);
        // What the module now holds; a refusal spoils only the acknowledgement.
        const auto held = board->Model([](sim::BoardModel& m) { return std::pair{m.exbat.settings, m.exbat.flash}; });
        // From 0x02 to 0x01: choosing the first output sets bit 0 and also clears bit 1, so the
        // single request replaces both outputs. The refused row passes here too.
        if (button == kMdoSet && choice[1] >= 0) QCOMPARE(held.first.outputs, uint8_t{0x01});
        // The typed text sent nothing, so the outputs are still those set before the click.
        if (button == kMdoSet && choice[1] < 0) QCOMPARE(held.first.outputs, uint8_t{0x02});
        if (button == kDelaySet) QCOMPARE(held.first.delay_option, uint8_t{4});
        // Saving copies the current settings to flash, and the refused save has stored them as
        // well.
        if (button == kSave) QVERIFY(held.second == held.first);
        QVERIFY(boxes_->Texts().isEmpty());
    }

    // Clicks during a sequence wait their turn, as they would on the line: the delay
    // time is sent after the six reads and five pauses of the battery group's "Update".
    void AClickDuringASequenceQueuesBehindIt() {
        SimulatedBoard board;
        auto window = OpenWindow();
        auto& page = PageOf<BatteryModulePage>(*window);
        ShowBattery(*window);
        QVERIFY(WaitForLoad(page, 13));
        window->Tabs().setCurrentIndex(0);  // the page's poll reads nothing now
        QVERIFY(Settle(*window));
        const std::size_t from = Mark(board);
        // The buttons are clicked back to back, with Settle() only after both, so the second click
        // arrives while the first sequence still has reads to make.
        qobject_cast<QPushButton*>(page.Control(kBatteryUpdate))->click();
        qobject_cast<QPushButton*>(page.Control(kDelaySet))->click();
        QVERIFY(Settle(*window));
        // Six reads of the "Update", then the set request, then its own reread. The delay time is
        // thus read twice, the second time after it was changed.
        QCOMPARE(Names(ModuleRequests(board, from)),
                 (QStringList{"ExBat_GetBackupBatteryStatus", "ExBat_GetSmartBatteryVoltage",
                              "ExBat_GetSmartBatteryTemperature", "ExBat_GetSmartBatteryCapacity",
                              "ExBat_GetDelayTimeStatus", "ExBat_GetDelayTimeNow", "ExBat_SetDelayTimeControl",
                              "ExBat_GetDelayTimeStatus"}));
        QCOMPARE(window->StatusText(), QStringLiteral("Set Delay Time Control Success."));
    }

    void WithoutTheModuleStatusIsNotAvailableAndUpdateShowsUnknown() {
        SimulatedBoard board;
        // Removed before the page is shown, because the probe made at that moment decides whether
        // the load starts.
        board->Model([](sim::BoardModel& m) { m.exbat.present = false; });
        auto window = OpenWindow();
        auto& page = PageOf<BatteryModulePage>(*window);
        const std::size_t from = Mark(board);
        ShowBattery(*window);
        // With the module present, this time would have covered several load steps at 100 ms, so a
        // single request shows that the probe alone was sent.
        QTest::qWait(700);
        QCOMPARE(Names(ModuleRequests(board, from)), QStringList{"ExBat_GetBackupBatteryStatus"});
        // Neither timer may run after a failed probe, or the page would go on asking a module that
        // is not there.
        QVERIFY(!page.LoadTimer().isActive() && !page.PollTimer().isActive());
        for (int id : kValueFields) QCOMPARE(page.Text(id), id == kStatusField ? QStringLiteral("N/A") : QString());

        // The button still works without the module: each of its reads fails and turns its field
        // to kUnknown, replacing the "N/A" from the probe. The system group's fields stay empty,
        // as nothing has read them.
        Click(*window, page.Control(kBatteryUpdate));
        for (int id : kValueFields) {
            const bool battery_group =
                QList<int>{kStatusField, kBatteryVoltage, kTemperature, kCapacity, kDelayTime, kDelayCount}.contains(
                    id);
            QCOMPARE(page.Text(id), battery_group ? kUnknown : QString());
        }
    }

    // Each event adds to what is already shown, and only "Clear" takes it away, so the expected
    // lists grow from step to step until the click.
    void EventsShowRedIndicatorsUntilClear() {
        SimulatedBoard board;
        auto window = OpenWindow();
        auto& page = PageOf<BatteryModulePage>(*window);
        ShowBattery(*window);
        QVERIFY(VisibleIndicators(page).isEmpty());
        // Text and colour are set from the start, so they can be checked while the indicators are
        // still hidden.
        for (const auto& [id, text] : kIndicators) {
            QCOMPARE(page.Text(id), text);
            QCOMPARE(page.Control(id)->palette().color(QPalette::Text), QColor(255, 0, 0));
        }

        // Low battery and under temperature, then over temperature added: none hidden.
        QVERIFY(board->SendBatteryEvent(0x05));
        // Events from the board arrive asynchronously, hence the retrying compare. 0x05 has bits 0
        // and 2 set and shows two indicators at once.
        QTRY_COMPARE(VisibleIndicators(page), (QList<int>{kLowBattery, kUnderTemperature, kClear}));
        QVERIFY(board->SendBatteryEvent(0x02));
        // 0x02 no longer carries the first two bits, yet their indicators must remain.
        QTRY_COMPARE(VisibleIndicators(page), (QList<int>{kLowBattery, kUnderTemperature, kOverTemperature, kClear}));
        QVERIFY(board->SendBatteryEvent(0x08));
        QTRY_COMPARE(VisibleIndicators(page),
                     (QList<int>{kLowBattery, kUnderTemperature, kOverTemperature, kVinLost, kClear}));
        QTest::mouseClick(page.Control(kClear), Qt::LeftButton);
        // The click is handled before mouseClick() returns, so a plain compare is enough here.
        QCOMPARE(VisibleIndicators(page), QList<int>{});

        // A bit without an indicator shows "Clear" alone; no bit at all shows nothing.
        EventRouter::BatteryEvent(0x00);
        // An event that shows nothing leaves a retrying compare nothing to wait for, so this is a
        // plain compare right after a direct call to the router.
        QCOMPARE(VisibleIndicators(page), QList<int>{});
        QVERIFY(board->SendBatteryEvent(0x10));
        QTRY_COMPARE(VisibleIndicators(page), QList<int>{kClear});
        QTest::mouseClick(page.Control(kClear), Qt::LeftButton);
        QCOMPARE(VisibleIndicators(page), QList<int>{});
        // 0x82 is bit 7, which has no indicator, together with bit 1, over temperature: the
        // unknown bit must not keep the known one from showing.
        QVERIFY(board->SendBatteryEvent(0x82));
        QTRY_COMPARE(VisibleIndicators(page), (QList<int>{kOverTemperature, kClear}));
    }

private:
    // Records the texts the watched fields showed whenever they were painted.
    struct PaintedTexts : QObject {
        // The key is the decimal control id, which is how the "Update" test looks a field up with
        // QString::number(id).
        std::map<QString, QStringList> texts;  // by field id
        bool eventFilter(QObject* watched, QEvent* event) override {
            // An event filter runs before the widget's own handler, so text() here is what this
            // paint is about to draw.
            if (auto* field = qobject_cast<QLineEdit*>(watched); field != nullptr && event->type() == QEvent::Paint)
                texts[field->property("controlId").toString()] << field->text();
            // False passes the event on, so the field still paints itself as usual.
            return false;
        }
    };

    // Lives from init() to cleanup(), so it is already in place when a test opens its window.
    std::unique_ptr<AnsweredMessageBoxes> boxes_;
};

// The .moc include after this line is needed because the Q_OBJECT class is defined in a .cpp and
// not in a header.
MORVANE_GUI_TEST_MAIN(BatteryPageTest)
#include "battery_page_test.moc"
