// The pages Config 1, Config 2 and Config 3 against the real library and the simulated
// board: what each staged load asks and shows, what each button sends and re-reads,
// what a refusing or missing board gives, Config 1's poll and SIM card lists, and
// Config 3's clock-then-alarm button.
#include "smbios_builder.h"
#include "utility_test_support.h"

#include <QComboBox>
#include <QEvent>
#include <QLineEdit>
#include <QTime>
#include <atomic>
#include <functional>
#include <thread>

using namespace morvane;
using namespace morvane::test;
using namespace morvane::utility;

namespace {

using System = SystemAndRadiosPage;  // "Config 1"
using Io = InputsAndOutputsPage;     // "Config 2"
using Power = PowerManagementPage;   // "Config 3"
using FieldTexts = std::vector<std::pair<int, QString>>;

// Indexed by tab number. A step is not the same as a request: Config 1 sends eleven requests in
// ten steps, because its two GetSIMCardStatus queries share one step. Configs 2 and 3 send one
// request per step. A change to a page's load must change its number here too, as the waits below
// rely on it.
constexpr int kLoadSteps[] = {10, 6, 5};  // of Config 1, 2, 3
const QString kBiosVersion = QStringLiteral("MV-1.07");

// The tab must be 0, 1 or 2, as the index is not checked here. The reference is into the window,
// so it must not be used after the window is gone.
Page& PageAt(const MainWindow& window, int tab) { return *window.Pages()[static_cast<std::size_t>(tab)]; }

// The id must name a list of this very page: the cast gives null for any other kind of control,
// and the result is dereferenced without a check.
QComboBox& List(const Page& page, int id) { return *qobject_cast<QComboBox*>(page.Control(id)); }

// Clicks a page's button and waits until what it asked of the board is shown.
void Click(MainWindow& window, const Page& page, int button) { test::Click(window, page.Control(button)); }

// The page's read-only value fields (not the edit fields inside its lists).
QList<QLineEdit*> ValueFields(const Page& page) {
    // findChildren searches the whole tree below the page, and an editable combo box holds a
    // QLineEdit of its own as a direct child. Testing the parent drops those, so what is left can
    // be counted against a LoadCase's fields.
    QList<QLineEdit*> fields;
    for (QLineEdit* edit : page.findChildren<QLineEdit*>())
        if (!qobject_cast<QComboBox*>(edit->parentWidget())) fields << edit;
    return fields;
}

// Shows the page of `tab` and waits for its staged load (Config 1's too, so that its
// requests are over).
bool ShowLoaded(MainWindow& window, int tab) {
    // Config 1 is waited for first even when another tab is wanted, since it is the page that
    // loads when the window opens. Switching earlier would mix its requests with those of the page
    // under test. With tab 0 both waits name the same page.
    if (!WaitForLoad(PageAt(window, 0), kLoadSteps[0])) return false;
    window.Tabs().setCurrentIndex(tab);
    return WaitForLoad(PageAt(window, tab), kLoadSteps[tab]);
}

// The requests of a click on `tab`, without Config 1's poll, whose ticks may come
// between the click and the end of its work.
QStringList ClickRequests(SimulatedBoard& board, std::size_t from, int tab) {
    // The filter goes by name, so on tab 0 it also drops a voltage or frequency query that the
    // click itself made. That suits the setting buttons, but not Update, whose test looks at the
    // unfiltered names.
    QStringList names = Names(RequestsSince(*board, from));
    if (tab == 0)
        names.removeIf([](const QString& name) { return name == "GetSupplyVoltage" || name == "GetInputFrequency"; });
    return names;
}

// Raw SMBIOS table naming the BIOS version shown by Config 1.
Bytes BiosTable(const std::string& version) { return Table({Bios(2, {"Morvane", version})}); }

// ---- The staged loads ----

struct LoadCase {
    // The row name that Qt Test prints. The tests fetch the row's index and look the case up
    // again, so names are not used for finding it.
    const char* name;
    int tab;
    // Applied to the simulated board before the window opens, so that the first load already sees
    // it.
    std::function<void(sim::BoardModel&)> state;
    QStringList requests;  // in order
    // Must be complete: the test compares its size with the number of value fields found on the
    // page, so a field added to a page without an entry here fails the test.
    FieldTexts fields;     // every value field of the page
};

// The function-local static is built on first use and then stays, so the _data slot and the test
// see the same cases in the same order, and references to a case remain valid.
const std::vector<LoadCase>& LoadCases() {
    static const std::vector<LoadCase> cases = {
        {"Config 1",
         0,
         [](sim::BoardModel& m) {
             // Shown with at least two digits: 5 gives KM730R05 here, and 123 gives KM730R123 in
             // the Update test.
             m.identity.mcu_version = 5;
             // A value with no text of its own, which must come out as Undefined and not as ON or
             // OFF.
             m.ignition = 2;
             // Tenths of a volt: 95 is shown as 9.5 V.
             m.SetSupplyDecivolts(95);
             m.input_frequency = 50;
             // The top bit is the on switch, the same 0x80 that the WDT button leaves on the board
             // when Enable is chosen.
             m.settings.watchdog_control = 0x80;
             m.settings.watchdog_timeout = 60;
             m.settings.wwan = 0x09;  // WWAN 1 off, its wake-up on, WWAN 2 on
             m.settings.wifi = 0x02;  // WiFi 1 off, WiFi 2 on
             m.settings.bluetooth = 0;
             m.settings.gps = 3;
             // Each number is an index into the cards that this WWAN can use, not a card number.
             // WWAN 1 has cards 2 and 3, so its 1 means card 3; WWAN 2 has cards 1 and 2, so its 0
             // means card 1.
             m.settings.sim_select = {1, 0};
         },
         {"GetMCUVersion", "GetIgnitionStatus", "GetSupplyVoltage", "GetInputFrequency", "GetWatchdogConfig",
          "GetWWANStatus", "GetWiFiStatus", "GetBTStatus", "GetGPSStatus", "GetSIMCardStatus", "GetSIMCardStatus"},
         {{System::kBiosVersion, kBiosVersion},
          {System::kMcuVersion, "KM730R05"},
          {System::kIgnition, "Undefined"},
          {System::kInputVoltage, "9.5 V"},
          {System::kInputFrequency, "50 Hz"},
          {System::kWatchdog, "Enable"},
          {System::kWatchdogTimeout, "60 Sec"},
          {System::kWwan1, "Disable"},
          {System::kWwanWakeup, "Enable"},
          {System::kWwan2, "Enable"},
          {System::kWifi1, "Disable"},
          {System::kWifi2, "Enable"},
          {System::kBt, "Disable"},
          {System::kGps, "Undefined"},
          {System::kSimRouting, "WWAN 1 (CN11) => SIM Card 3,   WWAN 2 (CN12) => SIM Card 1"}}},
        {"Config 2",
         1,
         [](sim::BoardModel& m) {
             // One bit per output, lowest first: 0x05 is binary 0101, so GPO1 and GPO3 are High.
             // The inputs and LEDs below are laid out alike: 0x08 sets GPI4, and 0x06 lights LED2
             // and LED3.
             m.settings.outputs = 0x05;
             m.digital_inputs = 0x08;
             m.settings.leds = 0x06;
             m.settings.wake_on_lan = 2;
             m.settings.external_12v = 0;
             m.settings.pcie_mode = 1;
         },
         {"GetMDOStatus", "GetMDIStatus", "GetProgramLEDStatus", "GetWakeOnLanStatus", "GetExternal12VStatus",
          "GetPCIE_SATA_Mode"},
         {{Io::kGpo1, "High"},
          {Io::kGpo2, "Low"},
          {Io::kGpo3, "High"},
          {Io::kGpo4, "Low"},
          {Io::kGpi1, "Low"},
          {Io::kGpi2, "Low"},
          {Io::kGpi3, "Low"},
          {Io::kGpi4, "High"},
          {Io::kLed1, "LED OFF"},
          {Io::kLed2, "LED ON"},
          {Io::kLed3, "LED ON"},
          {Io::kLed4, "LED OFF"},
          {Io::kWakeOnLan, "Undefined"},
          {Io::kExternal12V, "Disable"},
          {Io::kCn9, "PCIE"}}},
        {"Config 3",
         2,
         [](sim::BoardModel& m) {
             // An index into the four voltage rows of the protection level list, counted from 0,
             // so 2 shows the third row.
             m.settings.protection_level = 2;
             m.power_type = 1;
             // Bits 0 to 2 hold the off delay, bits 3 to 5 the on delay, bit 6 switches the
             // delayed off and bit 7 the delayed on. 0x50 is 0x40 + (2 << 3): both timer indexes
             // can be told apart, and so can the two switches.
             m.settings.delay_option = 0x50;  // off delay 0, on delay 2, delayed off on, delayed on off
             m.settings.alarm = {23, 59, 59};
             m.settings.rtc_wakeup = 1;
         },
         {"GetStartupShutdownOption", "GetPowerType", "GetDelayTimeOption", "GetAlarmTimer", "GetRTCStatus"},
         {{Power::kProtectionLevel, "12.5V  11.0V    25.0V   22.0V"},
          {Power::kPowerType, "Reserved(9~36)"},
          {Power::kPowerOffTimer, "20 sec"},
          {Power::kPowerOnTimer, "1 Min"},
          {Power::kDelayOff, "Enable"},
          {Power::kDelayOn, "Disable"},
          {Power::kAlarmHour, "23"},
          {Power::kAlarmMinute, "59"},
          {Power::kAlarmSecond, "59"},
          {Power::kRtcFunction, "Enable"}}},
        {"Config 3 values outside the tables",
         2,
         [](sim::BoardModel& m) {
             // One past the last of the four rows (0 to 3), the nearest value that must give
             // Undefined.
             m.settings.protection_level = 4;
             m.power_type = 7;
             // Both timer indexes become 7, the last of their eight items, and both switches are
             // on. Three bits cannot exceed eight items, so this byte has no value that shows as
             // Undefined, unlike its neighbours.
             m.settings.delay_option = 0xFF;
             // The alarm is shown as plain numbers without leading zeros: 6, 30 and 0.
             m.settings.alarm = {6, 30, 0};
             m.settings.rtc_wakeup = 2;
         },
         {"GetStartupShutdownOption", "GetPowerType", "GetDelayTimeOption", "GetAlarmTimer", "GetRTCStatus"},
         {{Power::kProtectionLevel, "Undefined"},
          {Power::kPowerType, "Undefined"},
          {Power::kPowerOffTimer, "18 Hours"},
          {Power::kPowerOnTimer, "1 Hour"},
          {Power::kDelayOff, "Enable"},
          {Power::kDelayOn, "Enable"},
          {Power::kAlarmHour, "6"},
          {Power::kAlarmMinute, "30"},
          {Power::kAlarmSecond, "0"},
          {Power::kRtcFunction, "Undefined"}}},
    };
    return cases;
}

// ---- The buttons that send a setting ----

struct ButtonCase {
    const char* name;
    int tab;
    int button;
    // Applied in the order written, which matters for the SIM case: choosing a WWAN refills the
    // card list and puts it back to its first item, so the card has to be chosen after it.
    std::vector<std::pair<int, int>> choices;      // list, index chosen
    // The first entry has a second use: it is the request that the board is told to refuse in the
    // failing half of the test. It must therefore be the one whose refusal gives the failure text.
    QStringList requests;                          // of a successful click, in order
    // Runs on the board's own model, so a wrong value sent cannot be hidden by a page that shows
    // what was chosen. Where a setting has several parts they are folded into one number: the SIM
    // case gives first * 10 + second, so 0 and 1 make 1.
    std::function<int(sim::BoardModel&)> setting;  // as the board then holds it
    int expected;
    FieldTexts fields;  // what the re-read shows
    QString success;
    // For the alarm this is the clock's failure text, as the clock request goes first; the alarm's
    // own failure is covered by the Config 3 test.
    QString failure;  // also when the board refuses the first request
};

const std::vector<ButtonCase>& ButtonCases() {
    // Expected values follow from the indexes chosen. The time-out list starts at 3, so item 0
    // sends 3 and item 252 sends 255. Outputs and LEDs are bits, lowest first: Low, High, High,
    // High is 0x0E. For the delays, 7 + (2 << 3) + (1 << 7) is 0x97, with bit 6 clear for the
    // switched-off delayed off. The alarm is folded into seconds: 23 * 3600 + 59 * 60 + 59 is
    // 86399.
    static const std::vector<ButtonCase> cases = {
        {"WWAN",
         0,
         System::kSetWwan,
         {{System::kWwan1List, 0}, {System::kWwanWakeupList, 1}, {System::kWwan2List, 1}},
         {"SetWWANControl", "GetWWANStatus"},
         [](sim::BoardModel& m) { return int{m.settings.wwan}; },
         0x09,
         {{System::kWwan1, "Disable"}, {System::kWwanWakeup, "Enable"}, {System::kWwan2, "Enable"}},
         "Set WWAN Control Success.",
         "Set WWAN Control Failed!!!"},
        {"WiFi",
         0,
         System::kSetWifi,
         {{System::kWifi1List, 0}, {System::kWifi2List, 1}},
         {"SetWiFiControl", "GetWiFiStatus"},
         [](sim::BoardModel& m) { return int{m.settings.wifi}; },
         0x1A,  // WiFi 2, and flags 3 and 4 always set
         {{System::kWifi1, "Disable"}, {System::kWifi2, "Enable"}},
         "Set WiFi Control Success.",
         "Set WiFi Control Failed!!!"},
        {"BT",
         0,
         System::kSetBt,
         {{System::kBtList, 0}},
         {"SetBTControl", "GetBTStatus"},
         [](sim::BoardModel& m) { return int{m.settings.bluetooth}; },
         0,
         {{System::kBt, "Disable"}},
         "Set BT Control Success.",
         "Set BT Control Failed!!!"},
        {"GPS",
         0,
         System::kSetGps,
         {{System::kGpsList, 0}},
         {"SetGPSControl", "GetGPSStatus"},
         [](sim::BoardModel& m) { return int{m.settings.gps}; },
         0,
         {{System::kGps, "Disable"}},
         "Set GPS Control Success.",
         "Set GPS Control Failed!!!"},
        {"WDT",
         0,
         System::kSetWatchdog,
         {{System::kWatchdogList, 1}},
         {"SetWatchdogControl", "GetWatchdogConfig"},
         [](sim::BoardModel& m) { return int{m.settings.watchdog_control}; },
         0x80,
         {{System::kWatchdog, "Enable"}, {System::kWatchdogTimeout, "60 Sec"}},
         "Set Watchdog Control Success.",
         "Set Watchdog Control Failed!!!"},
        {"WDT timeout, last item",
         0,
         System::kSetWatchdogTimeout,
         {{System::kWatchdogTimeoutList, 252}},
         {"SetWatchdogTimer", "GetWatchdogConfig"},
         [](sim::BoardModel& m) { return int{m.settings.watchdog_timeout}; },
         255,
         {{System::kWatchdog, "Disable"}, {System::kWatchdogTimeout, "255 Sec"}},
         "Set Watchdog Timer Success.",
         "Set Watchdog Timer Failed!!!"},
        {"WDT timeout, first item",
         0,
         System::kSetWatchdogTimeout,
         {{System::kWatchdogTimeoutList, 0}},
         {"SetWatchdogTimer", "GetWatchdogConfig"},
         [](sim::BoardModel& m) { return int{m.settings.watchdog_timeout}; },
         3,
         {{System::kWatchdog, "Disable"}, {System::kWatchdogTimeout, "3 Sec"}},
         "Set Watchdog Timer Success.",
         "Set Watchdog Timer Failed!!!"},
        {"SIM",
         0,
         System::kSetSim,
         {{System::kSimWwanList, 1}, {System::kSimCardList, 1}},
         {"SetSIMCardSelect", "GetSIMCardStatus", "GetSIMCardStatus"},
         [](sim::BoardModel& m) { return m.settings.sim_select[0] * 10 + m.settings.sim_select[1]; },
         1,
         {{System::kSimRouting, "WWAN 1 (CN11) => SIM Card 2,   WWAN 2 (CN12) => SIM Card 2"}},
         "Set SIM Card Select Success.",
         "Set SIM Card Select Failed!!!"},

        {"GPO",
         1,
         Io::kSetGpo,
         {{Io::kGpo1List, 0}, {Io::kGpo2List, 1}, {Io::kGpo3List, 1}, {Io::kGpo4List, 1}},
         {"SetMDOControl", "GetMDOStatus"},
         [](sim::BoardModel& m) { return int{m.settings.outputs}; },
         0x0E,
         {{Io::kGpo1, "Low"}, {Io::kGpo2, "High"}, {Io::kGpo3, "High"}, {Io::kGpo4, "High"}},
         "Set MDO Success.",
         "Set MDO Failed!!!"},
        {"LED",
         1,
         Io::kSetLed,
         {{Io::kLed1List, 1}, {Io::kLed2List, 0}, {Io::kLed3List, 1}, {Io::kLed4List, 0}},
         {"SetProgramLEDControl", "GetProgramLEDStatus"},
         [](sim::BoardModel& m) { return int{m.settings.leds}; },
         0x05,
         {{Io::kLed1, "LED ON"}, {Io::kLed2, "LED OFF"}, {Io::kLed3, "LED ON"}, {Io::kLed4, "LED OFF"}},
         "Set Program LED Control Success.",
         "Set Program LED Control Failed!!!"},
        {"Wake On LAN",
         1,
         Io::kSetWakeOnLan,
         {{Io::kWakeOnLanList, 1}},
         {"SetWakeOnLanControl", "GetWakeOnLanStatus"},
         [](sim::BoardModel& m) { return int{m.settings.wake_on_lan}; },
         1,
         {{Io::kWakeOnLan, "Enable"}},
         "Set Wake On Lan Success.",
         "Set Wake On Lan Failed!!!"},
        {"External 12V",
         1,
         Io::kSetExternal12V,
         {{Io::kExternal12VList, 0}},
         {"SetExternal12VControl", "GetExternal12VStatus"},
         [](sim::BoardModel& m) { return int{m.settings.external_12v}; },
         0,
         {{Io::kExternal12V, "Disable"}},
         "Set External 12V Control Success.",
         "Set External1 2V Control Failed!!!"},
        {"CN9",
         1,
         Io::kSetCn9,
         {{Io::kCn9List, 1}},
         {"SetPCIE_SATA_Mode", "GetPCIE_SATA_Mode"},
         [](sim::BoardModel& m) { return int{m.settings.pcie_mode}; },
         1,
         {{Io::kCn9, "PCIE"}},
         "Set PCIE SATA Mode Success.",
         "Set PCIE SATA Mode Failed!!!"},

        {"Protection level",
         2,
         Power::kSetProtectionLevel,
         {{Power::kProtectionLevelList, 3}},
         {"SetStartupShutdownOption", "GetStartupShutdownOption"},
         [](sim::BoardModel& m) { return int{m.settings.protection_level}; },
         3,
         {{Power::kProtectionLevel, "12.5V  11.5V    25.0V   23.0V"}},
         "Set Startup Shutdown Option Success.",
         "Set Startup Shutdown Option Failed!!!"},
        {"Delay timers",
         2,
         Power::kSetDelay,
         {{Power::kPowerOffTimerList, 7},
          {Power::kDelayOffList, 0},
          {Power::kPowerOnTimerList, 2},
          {Power::kDelayOnList, 1}},
         {"SetDelayTimeOption", "GetDelayTimeOption"},
         [](sim::BoardModel& m) { return int{m.settings.delay_option}; },
         0x97,  // off delay 7, on delay 2 << 3, delayed on 1 << 7
         {{Power::kPowerOffTimer, "18 Hours"},
          {Power::kPowerOnTimer, "1 Min"},
          {Power::kDelayOff, "Disable"},
          {Power::kDelayOn, "Enable"}},
         "Set Delay Time Option Success.",
         "Set Delay Time Option Failed!!!"},
        {"RTC wake up function",
         2,
         Power::kSetRtcFunction,
         {{Power::kRtcFunctionList, 1}},
         {"SetRTCControl", "GetRTCStatus"},
         [](sim::BoardModel& m) { return int{m.settings.rtc_wakeup}; },
         1,
         {{Power::kRtcFunction, "Enable"}},
         "Set RTC Control Success.",
         "Set RTC Control Failed!!!"},
        {"Alarm",
         2,
         Power::kSetAlarm,
         {{Power::kAlarmHourList, 23}, {Power::kAlarmMinuteList, 59}, {Power::kAlarmSecondList, 59}},
         {"SetRTCTimer", "SetAlarmTimer", "GetAlarmTimer"},
         [](sim::BoardModel& m) { return m.settings.alarm[0] * 3600 + m.settings.alarm[1] * 60 + m.settings.alarm[2]; },
         86399,
         {{Power::kAlarmHour, "23"}, {Power::kAlarmMinute, "59"}, {Power::kAlarmSecond, "59"}},
         "Set Alarm Timer Success.",
         "Set RTC Timer Failed!!!"},
    };
    return cases;
}

// Records a field's text each time it is painted.
class PaintedTexts final : public QObject {
public:
    // Qt drops an event filter when the filter object is destroyed, so this one can be a local
    // that goes before the field does.
    explicit PaintedTexts(QLineEdit& field) : field_(field) { field.installEventFilter(this); }
    QStringList texts;

protected:
    // The text is taken as the paint event arrives, before the field draws itself. Returning false
    // passes the event on; returning true would stop the field from being painted at all.
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (watched == &field_ && event->type() == QEvent::Paint) texts << field_.text();
        return false;
    }

private:
    // Not owned: the field must outlive the recording.
    QLineEdit& field_;
};

}  // namespace

// Qt Test runs each private slot as a test, once for each row that the slot of the same name
// ending in _data supplies. Most tests have the same shape: set up the board's state, open a
// window, wait for the load, note how many requests were recorded, act, then compare the page's
// texts and the requests made since. The board is declared before the window, so that it outlives
// it.
class ConfigPagesTest : public QObject {
    Q_OBJECT
private slots:
    // Runs before every row, not just once per test, so the texts of the message boxes start
    // afresh each time. The matching cleanup runs after the test's own window has been destroyed.
    void init() { boxes_ = std::make_unique<AnsweredMessageBoxes>(); }
    void cleanup() { boxes_.reset(); }

    void LoadFillsEveryFieldFromTheBoardInStepsOf100Ms_data() {
        QTest::addColumn<int>("row");
        // A row carries just the index of its case, since a column's type must be known to Qt's
        // meta-type system and these structs, with their std::function members, are not.
        for (std::size_t i = 0; i < LoadCases().size(); ++i) QTest::newRow(LoadCases()[i].name) << static_cast<int>(i);
    }
    void LoadFillsEveryFieldFromTheBoardInStepsOf100Ms() {
        QFETCH(int, row);
        const LoadCase& c = LoadCases()[static_cast<std::size_t>(row)];
        // Must be in place before the window opens, because the BIOS version is read from this
        // table and not asked of the board.
        TableFile bios(BiosTable(kBiosVersion.toStdString()));
        SimulatedBoard board;
        board->Model(c.state);
        auto window = OpenWindow();
        QVERIFY(WaitForLoad(PageAt(*window, 0), kLoadSteps[0]));
        // Taken after Config 1's load, so that for the other two pages the requests from this
        // index on belong to the page now shown.
        const std::size_t before = board->requests().Entries().size();
        window->Tabs().setCurrentIndex(c.tab);
        Page& page = PageAt(*window, c.tab);
        QVERIFY(WaitForLoad(page, kLoadSteps[c.tab]));
        // Three load steps long, so a step too many would show up in the requests of Config 2 or
        // 3.
        QTest::qWait(300);  // nothing more comes

        // Config 1 loaded while the window was opening, before the count was taken, so its
        // requests have to be looked for from the very first record.
        auto requests = RequestsSince(*board, c.tab == 0 ? 0 : before);
        if (c.tab == 0) {  // after the window's version queries, and before the poll
            const QStringList all = Names(requests);
            const auto first = all.indexOf(QStringLiteral("GetMCUVersion"));
            // Guards the iterator arithmetic below: with no GetMCUVersion, or with too few
            // requests after it, the slice would run outside the vector.
            QVERIFY(first >= 0 && all.size() >= first + c.requests.size());
            // Keeps the eleven requests from GetMCUVersion on and cuts off the poll ticks that
            // follow during the wait. The new vector is complete before it replaces the one that
            // the iterators point into.
            requests = {requests.begin() + first, requests.begin() + first + c.requests.size()};
        }
        QCOMPARE(Names(requests), c.requests);
        // Gap i lies between requests i and i + 1, which is why the loop may look at the request
        // after i.
        const auto gaps = Spacings(requests);
        for (std::size_t i = 0; i < gaps.size(); ++i) {
            // 100 ms between steps; the two SIM queries of one step 50 ms apart.
            const bool same_step = requests[i].name == "GetSIMCardStatus" && requests[i + 1].name == "GetSIMCardStatus";
            // Five milliseconds are allowed below the nominal time and about 300 above it for a
            // busy machine: 95 up to 395 between steps, 45 up to 345 between the SIM queries.
            const double low = same_step ? 45 : 95;
            QVERIFY2(gaps[i] >= low && gaps[i] < low + 300,
                     qPrintable(QStringLiteral("gap %1: %2 ms").arg(i).arg(gaps[i])));
        }

        // Without this, a field missing from the case would go unchecked, as the loop below looks
        // just at the fields listed.
        QCOMPARE(ValueFields(page).size(), static_cast<qsizetype>(c.fields.size()));
        for (const auto& [field, text] : c.fields)
            QVERIFY2(page.Text(field) == text, qPrintable(QStringLiteral("%1: %2").arg(field).arg(page.Text(field))));
        QVERIFY(!page.LoadTimer().isActive());
        // Retried for a while rather than compared once, since the poll may start a moment after
        // the load is done.
        QTRY_COMPARE(page.PollTimer().isActive(), c.tab == 0);  // only Config 1 polls
    }

    // Both pages are loaded once, and the window is left on Config 2, so each of the three
    // switches below changes the page. Config 1 stays hidden, which keeps its poll out of the
    // count. Each stay is longer than one 100 ms step, so a load that began again would have sent
    // something.
    void LaterShowingsAskTheBoardNothing() {
        SimulatedBoard board;
        auto window = OpenWindow();
        QVERIFY(ShowLoaded(*window, 2));
        QVERIFY(ShowLoaded(*window, 1));
        const std::size_t before = board->requests().Entries().size();
        for (int tab : {2, 1, 2}) {
            window->Tabs().setCurrentIndex(tab);
            QTest::qWait(150);
        }
        QCOMPARE(Names(RequestsSince(*board, before)), QStringList());
    }

    void ButtonSendsTheChosenValuesAndRereadsOrReportsARefusal_data() {
        QTest::addColumn<int>("row");
        for (std::size_t i = 0; i < ButtonCases().size(); ++i)
            QTest::newRow(ButtonCases()[i].name) << static_cast<int>(i);
    }
    // Each button is clicked twice. The first click must succeed, change the board and show what
    // was read back; the second has its first request refused, must show the failure text, and
    // must leave both the later requests unsent and the fields alone.
    void ButtonSendsTheChosenValuesAndRereadsOrReportsARefusal() {
        QFETCH(int, row);
        const ButtonCase& c = ButtonCases()[static_cast<std::size_t>(row)];
        SimulatedBoard board;
        auto window = OpenWindow();
        QVERIFY(ShowLoaded(*window, c.tab));
        Page& page = PageAt(*window, c.tab);
        for (const auto& [list, index] : c.choices) List(page, list).setCurrentIndex(index);

        std::size_t before = board->requests().Entries().size();
        Click(*window, page, c.button);
        QCOMPARE(window->StatusText(), c.success);
        QCOMPARE(ClickRequests(board, before, c.tab), c.requests);
        // Asks the model directly, so that the check does not depend on the page's own re-read,
        // which is compared next.
        QCOMPARE(board->Model(c.setting), c.expected);
        for (const auto& [field, text] : c.fields) QCOMPARE(page.Text(field), text);

        // Refused: the failure text, and nothing is read back.
        for (const auto& field : c.fields) page.SetText(field.first, QStringLiteral("kept"));
        // The trailing 1 limits the fault to a single request. For the alarm that is SetRTCTimer,
        // so SetAlarmTimer must not be sent at all.
        board->SetFault(c.requests.first().toStdString(), {sim::FaultKind::kRefuse}, 1);
        before = board->requests().Entries().size();
        Click(*window, page, c.button);
        QCOMPARE(window->StatusText(), c.failure);
        QCOMPARE(ClickRequests(board, before, c.tab), c.requests.mid(0, 1));
        for (const auto& field : c.fields) QCOMPARE(page.Text(field.first), QStringLiteral("kept"));
    }

    void WithoutBoardEveryFieldButTheBiosShowsItsFailureTextAndEveryButtonFails_data() {
        QTest::addColumn<int>("tab");
        QTest::newRow("Config 1") << 0;
        QTest::newRow("Config 2") << 1;
        QTest::newRow("Config 3") << 2;
    }
    // The BIOS version does not come from the board, so it must still be shown; the frequency
    // keeps its unit behind the question mark. The buttons are clicked with the lists as the page
    // created them. For the alarm the clock request already fails, which gives the RTC Timer text.
    void WithoutBoardEveryFieldButTheBiosShowsItsFailureTextAndEveryButtonFails() {
        QFETCH(int, tab);
        TableFile bios(BiosTable(kBiosVersion.toStdString()));
        NoBoard();
        auto window = OpenWindow();
        QVERIFY(ShowLoaded(*window, tab));
        Page& page = PageAt(*window, tab);
        for (QLineEdit* field : ValueFields(page)) {
            const int id = field->property("controlId").toInt();
            // The tab is compared along with the id, because the System ids name controls of
            // Config 1.
            const QString expected = tab == 0 && id == System::kBiosVersion      ? kBiosVersion
                                     : tab == 0 && id == System::kInputFrequency ? QStringLiteral("? Hz")
                                                                                 : QStringLiteral("?");
            QVERIFY2(field->text() == expected, qPrintable(QStringLiteral("%1: %2").arg(id).arg(field->text())));
        }
        for (const ButtonCase& c : ButtonCases()) {
            if (c.tab != tab) continue;
            Click(*window, page, c.button);
            QCOMPARE(window->StatusText(), c.failure);
        }
    }

    void TypedListTextMatchingNoItemGivesTheFailureText_data() {
        QTest::addColumn<int>("tab");
        QTest::addColumn<int>("list");
        QTest::addColumn<QString>("typed");
        QTest::addColumn<int>("button");
        QTest::addColumn<QString>("call");
        QTest::addColumn<QString>("failure");
        // The braces turn the page's ids into plain int: the column is declared as int, and Qt
        // Test requires the type streamed in to match it exactly.
        QTest::newRow("time-out") << 0 << int{System::kWatchdogTimeoutList} << "0" << int{System::kSetWatchdogTimeout}
                                  << "SetWatchdogTimer"
                                  << "Set Watchdog Timer Failed!!!";
        QTest::newRow("BT") << 0 << int{System::kBtList} << "Off" << int{System::kSetBt} << "SetBTControl"
                            << "Set BT Control Failed!!!";
        QTest::newRow("SIM card") << 0 << int{System::kSimCardList} << "SIM Card 9" << int{System::kSetSim}
                                  << "SetSIMCardSelect"
                                  << "Set SIM Card Select Failed!!!";
        QTest::newRow("CN9") << 1 << int{Io::kCn9List} << "NVMe" << int{Io::kSetCn9} << "SetPCIE_SATA_Mode"
                             << "Set PCIE SATA Mode Failed!!!";
        QTest::newRow("power-off timer") << 2 << int{Power::kPowerOffTimerList} << "Never" << int{Power::kSetDelay}
                                         << "SetDelayTimeOption"
                                         << "Set Delay Time Option Failed!!!";
        // The clock goes through first here, so the text is the alarm's own failure and not the
        // clock's as in ButtonCases.
        QTest::newRow("alarm hour") << 2 << int{Power::kAlarmHourList} << "x" << int{Power::kSetAlarm}
                                    << "SetAlarmTimer"
                                    << "Set Alarm Timer Failed!!!";
    }
    void TypedListTextMatchingNoItemGivesTheFailureText() {
        QFETCH(int, tab);
        QFETCH(int, list);
        QFETCH(QString, typed);
        QFETCH(int, button);
        QFETCH(QString, call);
        QFETCH(QString, failure);
        SimulatedBoard board;
        auto window = OpenWindow();
        QVERIFY(ShowLoaded(*window, tab));
        Page& page = PageAt(*window, tab);
        QComboBox& combo = List(page, list);
        // With the old text selected, the first key replaces it instead of adding to it.
        combo.lineEdit()->selectAll();
        QTest::keyClicks(combo.lineEdit(), typed);
        // An editable combo box may complete what is typed into one of its items. This makes sure
        // that the text stayed as typed and so matches none.
        QCOMPARE(combo.currentText(), typed);
        // No match is reported as -1, and it is this that the click then has to turn into a
        // failure.
        QCOMPARE(page.Selected(list), -1);
        const std::size_t before = board->requests().Entries().size();
        Click(*window, page, button);
        QCOMPARE(window->StatusText(), failure);
        // Looks for the one call and not for an empty list: Config 1's poll goes on meanwhile, and
        // the alarm button sets the clock before it comes to the alarm.
        QVERIFY(!Names(RequestsSince(*board, before)).contains(call));  // the library refuses it unsent
    }

    // ---- Config 1 ----

    void Config1ShowsTheBiosVersionOrUnknown_data() {
        QTest::addColumn<bool>("readable");
        QTest::addColumn<QString>("version");
        QTest::addColumn<QString>("shown");
        QTest::newRow("short") << true << "MV-1.07"
                               << "MV-1.07";
        // 26 letters and 5 digits: the longest version still shown. The next row has one digit
        // more and falls back to unknown as a whole, without being cut short.
        QTest::newRow("31 bytes fill the buffer") << true << "ABCDEFGHIJKLMNOPQRSTUVWXYZ01234"
                                                  << "ABCDEFGHIJKLMNOPQRSTUVWXYZ01234";
        QTest::newRow("32 bytes do not fit") << true << "ABCDEFGHIJKLMNOPQRSTUVWXYZ012345"
                                             << "unknown";
        // The version given here does not matter, since the variable is pointed at another path
        // before the window opens.
        QTest::newRow("unreadable") << false << QString() << "unknown";
    }
    void Config1ShowsTheBiosVersionOrUnknown() {
        QFETCH(bool, readable);
        QFETCH(QString, version);
        QFETCH(QString, shown);
        TableFile table(BiosTable(version.toStdString()));
        // Has to come after the TableFile, whose constructor sets the same variable. Its
        // destructor unsets the variable whatever it holds, so this path does not last into the
        // next row.
        if (!readable) qputenv("MORVANE_SMBIOS_TABLE", "/nonexistent/morvane-smbios");
        NoBoard();
        auto window = OpenWindow();
        // Compared as soon as the window is open, without waiting for the staged load: the version
        // takes no request to the board.
        QCOMPARE(PageAt(*window, 0).Text(System::kBiosVersion), shown);
    }

    void Config1SimCardListFollowsTheWwanChoice() {
        NoBoard();
        auto window = OpenWindow();
        Page& page = PageAt(*window, 0);
        QComboBox& wwan = List(page, System::kSimWwanList);
        QComboBox& cards = List(page, System::kSimCardList);
        // Reads the list anew on each call, because changing the WWAN replaces its items.
        auto items = [&] {
            QStringList texts;
            for (int i = 0; i < cards.count(); ++i) texts << cards.itemText(i);
            return texts;
        };
        // The extra parentheses are needed because the preprocessor does not see braces as
        // grouping: the commas in the list would otherwise split the macro's arguments.
        QCOMPARE(items(), (QStringList{"SIM Card 2", "SIM Card 3"}));
        wwan.setCurrentIndex(1);
        QCOMPARE(items(), (QStringList{"SIM Card 1", "SIM Card 2"}));
        QCOMPARE(cards.currentIndex(), 0);
        // Moves off the first card, so that the switch back to WWAN 1 has a selection to reset; at
        // index 0 the last check would pass without any reset.
        cards.setCurrentIndex(1);
        wwan.setCurrentIndex(0);
        QCOMPARE(items(), (QStringList{"SIM Card 2", "SIM Card 3"}));
        QCOMPARE(cards.currentIndex(), 0);
    }

    void Config1SimRoutingShowsOnlyAQuestionMarkWhenEitherQueryFails_data() {
        QTest::addColumn<bool>("second");
        QTest::newRow("first query fails") << false;
        QTest::newRow("second query fails") << true;
    }
    // The set request succeeds in both rows, and then one of the two read-backs gets an answer of
    // the wrong length. One half of the routing must not be shown without the other. A fault set
    // beforehand hits the first query; to hit the second, a thread has to set it while the click
    // is still at work.
    void Config1SimRoutingShowsOnlyAQuestionMarkWhenEitherQueryFails() {
        QFETCH(bool, second);
        SimulatedBoard board;
        auto window = OpenWindow();
        QVERIFY(WaitForLoad(PageAt(*window, 0), kLoadSteps[0]));
        Page& page = PageAt(*window, 0);
        const std::size_t before = board->requests().Entries().size();
        // Shared by both threads, hence atomic. It ends the thread's wait if the first query does
        // not come, so that the join below cannot hang.
        std::atomic<bool> done = false;
        std::thread spoiler;
        if (second) {
            // Spoils the second query during the pause after the first one.
            spoiler = std::thread([&] {
                while (!done && !Names(RequestsSince(*board, before)).contains("GetSIMCardStatus"))
                    std::this_thread::sleep_for(std::chrono::milliseconds(1));
                // The first query is recorded and about 50 ms pass before the second. Waiting 20
                // ms lets the first be answered normally and still leaves time to set the fault.
                std::this_thread::sleep_for(std::chrono::milliseconds(20));
                board->SetFault("GetSIMCardStatus", {sim::FaultKind::kWrongLength}, 1);
            });
        } else {
            // Set before the click, it meets the first query. The page then gives up without
            // sending the second, so one query is counted below instead of two.
            board->SetFault("GetSIMCardStatus", {sim::FaultKind::kWrongLength}, 1);
        }
        Click(*window, page, System::kSetSim);
        done = true;
        // Joined before the first comparison: a failing QCOMPARE returns from the test, and
        // destroying a thread that is still joinable ends the whole program. The thread also uses
        // locals of this function by reference.
        if (spoiler.joinable()) spoiler.join();
        // The status speaks of the set request alone, so a failed read-back shows up in the
        // routing field and does not turn success into failure.
        QCOMPARE(window->StatusText(), QStringLiteral("Set SIM Card Select Success."));
        QCOMPARE(page.Text(System::kSimRouting), QStringLiteral("?"));
        const QStringList asked = Names(RequestsSince(*board, before));
        QCOMPARE(asked.count(QStringLiteral("GetSIMCardStatus")), second ? 2 : 1);
    }

    void Config1UpdateEmptiesAndRereadsTheSystemInformation_data() {
        QTest::addColumn<bool>("failing");
        QTest::addColumn<QStringList>("texts");
        QTest::newRow("answered") << false << QStringList{"KM730R123", "OFF", "12.0 V", "60 Hz"};
        QTest::newRow("failing") << true << QStringList{"?", "?", "?", "? Hz"};
    }
    // The board is changed after the load, so the new texts can come just from a re-read. Update
    // must blank its four fields before asking, clear the status line, and leave the other fields
    // as they are.
    void Config1UpdateEmptiesAndRereadsTheSystemInformation() {
        QFETCH(bool, failing);
        QFETCH(QStringList, texts);
        SimulatedBoard board;
        auto window = OpenWindow();
        Page& page = PageAt(*window, 0);
        QVERIFY(WaitForLoad(page, kLoadSteps[0]));
        board->Model([](sim::BoardModel& m) {
            m.identity.mcu_version = 123;
            m.ignition = 0;
            m.SetSupplyDecivolts(120);
            m.input_frequency = 60;
        });
        // Given without a count, the fault stays on for every request, the poll's included, until
        // ClearAll below.
        if (failing) board->SetFault(sim::FaultPlan::kAll, {sim::FaultKind::kWrongLength});
        window->SetStatusText(QStringLiteral("something"));
        page.SetText(System::kWwan1, QStringLiteral("kept"));
        PaintedTexts painted(*qobject_cast<QLineEdit*>(page.Control(System::kMcuVersion)));
        const std::size_t before = board->requests().Entries().size();
        Click(*window, page, System::kUpdate);
        board->faults().ClearAll();
        // The four queries one after the other; a poll tick may come before or after them.
        const QStringList asked = Names(RequestsSince(*board, before));
        // Four names from GetMCUVersion on must follow one another without a gap, so a poll tick
        // between two of them fails the test.
        QCOMPARE(asked.mid(asked.indexOf(QStringLiteral("GetMCUVersion")), 4),
                 (QStringList{"GetMCUVersion", "GetIgnitionStatus", "GetSupplyVoltage", "GetInputFrequency"}));
        QCOMPARE(asked.count(QStringLiteral("GetMCUVersion")), 1);
        const int fields[] = {System::kMcuVersion, System::kIgnition, System::kInputVoltage, System::kInputFrequency};
        for (int i = 0; i < 4; ++i) QCOMPARE(page.Text(fields[i]), texts[i]);
        // The first paint after the click must find the field empty, so the blanking reached the
        // screen before the answer did. The fallback text makes a field that was not painted at
        // all fail too, since it differs from an empty one.
        QCOMPARE(painted.texts.value(0, QStringLiteral("not painted")), QString());  // shown empty while asking
        QCOMPARE(window->StatusText(), QString());
        QCOMPARE(page.Text(System::kWwan1), QStringLiteral("kept"));
        QCOMPARE(page.Text(System::kBiosVersion).isEmpty(), false);
    }

    // Works in three parts: the poll takes turns while Config 1 is shown, it rests while the page
    // is hidden, and a second load leaves its turn where it was. The last part needs the poll
    // stopped at a known turn, which the loop in the middle brings about.
    void Config1PollAlternatesVoltageAndFrequencyAndKeepsItsCountAcrossASecondLoad() {
        SimulatedBoard board;
        auto window = OpenWindow();
        Page& page = PageAt(*window, 0);
        QVERIFY(WaitForLoad(page, kLoadSteps[0]));
        const auto polls_of = [](const std::vector<sim::RequestRecord>& records) {
            std::vector<sim::RequestRecord> polls;
            for (const auto& record : records)
                if (record.name == "GetSupplyVoltage" || record.name == "GetInputFrequency") polls.push_back(record);
            return polls;
        };

        // While shown: voltage and frequency by turns, 200 ms apart.
        std::size_t before = board->requests().Entries().size();
        // Changed after the load has read the old values, so that 13.1 V and 77 Hz can reach the
        // page through the poll alone.
        board->Model([](sim::BoardModel& m) {
            m.SetSupplyDecivolts(131);
            m.input_frequency = 77;
        });
        // Room for about five ticks of 200 ms; three are enough for the checks, so that a slow
        // machine does not fail them.
        QTest::qWait(1100);
        // Hidden, the poll does no work; what it asked is all answered.
        window->Tabs().setCurrentIndex(1);
        // Waits for a request that was under way when the page was hidden, so that it is counted
        // and its answer is shown.
        QVERIFY(Settle(*window));
        auto polls = polls_of(RequestsSince(*board, before));
        QVERIFY(polls.size() >= 3);
        for (std::size_t i = 1; i < polls.size(); ++i) QVERIFY(polls[i].name != polls[i - 1].name);
        // Some 10 ms may be missing from the 200, and up to 400 may be added when the machine is
        // busy.
        for (double gap : Spacings(polls)) QVERIFY2(gap >= 190 && gap < 600, qPrintable(QString::number(gap)));
        QCOMPARE(page.Text(System::kInputVoltage), QStringLiteral("13.1 V"));
        QCOMPARE(page.Text(System::kInputFrequency), QStringLiteral("77 Hz"));

        // Shown for one more tick when needed, so that the frequency is next: a poll that
        // started again would read the voltage first.
        while (polls.back().name != "GetSupplyVoltage") {
            window->Tabs().setCurrentIndex(0);
            const std::size_t count = polls.size();
            // Waits for a new poll record and not for a fixed time. Since the two queries
            // alternate, one more tick is normally enough; should two come before the page is
            // hidden, the loop goes round again.
            QVERIFY(QTest::qWaitFor([&] { return polls_of(RequestsSince(*board, before)).size() > count; }));
            window->Tabs().setCurrentIndex(1);
            QVERIFY(Settle(*window));
            polls = polls_of(RequestsSince(*board, before));
        }

        // A second load (after "Load Default") does not start the count again.
        const std::string next = "GetInputFrequency";
        before = board->requests().Entries().size();
        test::Click(*window, window->findChild<QWidget*>(QStringLiteral("loadDefaultButton")));
        QCOMPARE(boxes_->Texts(), QStringList{"Load default success."});
        // The defaults were loaded while Config 1 was hidden, so it is marked as not loaded and
        // waits to be shown. Config 2, the page on display, loads again at once, as the next line
        // checks.
        QVERIFY(!page.Loaded());
        QVERIFY(WaitForLoad(PageAt(*window, 1), kLoadSteps[1]));
        QTest::qWait(300);
        // The 300 ms above are longer than a tick, so a poll still working behind a hidden page
        // would have left a record.
        QVERIFY(polls_of(RequestsSince(*board, before)).empty());
        window->Tabs().setCurrentIndex(0);
        QVERIFY(WaitForLoad(page, kLoadSteps[0]));
        QTest::qWait(700);
        window->Tabs().setCurrentIndex(1);
        QVERIFY(Settle(*window));
        // The load's own voltage and frequency come among the poll's ticks; without them,
        // the ticks go on by turns from where they stopped.
        QStringList asked;
        for (const auto& record : polls_of(RequestsSince(*board, before))) asked << QString::fromStdString(record.name);
        // Two for the load itself and at least three ticks, enough to see the turns change twice.
        QVERIFY(asked.size() >= 5);
        // The records do not tell who asked, so each pair of a voltage and a later frequency is
        // tried as the load's own, in the order the load asks them. The rest must start with the
        // frequency and alternate. For frequency, voltage, frequency, voltage, frequency, taking
        // out the second and third leaves frequency, voltage, frequency, which passes.
        bool goes_on = false;
        for (qsizetype v = 0; v < asked.size() && !goes_on; ++v)
            for (qsizetype f = v + 1; f < asked.size() && !goes_on; ++f) {
                if (asked[v] != "GetSupplyVoltage" || asked[f] != "GetInputFrequency") continue;
                QStringList ticks = asked;
                // The later index goes first: removing v before it would shift f down by one.
                ticks.removeAt(f);
                ticks.removeAt(v);
                bool by_turns = ticks.first() == QString::fromStdString(next);
                for (qsizetype i = 1; i < ticks.size(); ++i) by_turns = by_turns && ticks[i] != ticks[i - 1];
                goes_on = by_turns;
            }
        QVERIFY2(goes_on, qPrintable(asked.join(' ')));
    }

    // ---- Config 2 ----

    void Config2GetRereadsOnlyTheInputsAndReportsNothing_data() {
        QTest::addColumn<bool>("connected");
        QTest::addColumn<QStringList>("texts");
        QTest::newRow("board") << true << QStringList{"High", "Low", "High", "Low"};
        QTest::newRow("no board") << false << QStringList{"?", "?", "?", "?"};
    }
    // Get must touch the four inputs and nothing else: the output field keeps its marker, the
    // status line keeps its text, and the board sees a single request. The same holds without a
    // board, where the inputs show question marks but no failure is reported.
    void Config2GetRereadsOnlyTheInputsAndReportsNothing() {
        QFETCH(bool, connected);
        QFETCH(QStringList, texts);
        // Empty in the row without a board, so the board's steps below are skipped; with it, the
        // board lives until the end of the test, past the window.
        std::optional<SimulatedBoard> board;
        if (connected)
            board.emplace();
        else
            NoBoard();
        auto window = OpenWindow();
        QVERIFY(ShowLoaded(*window, 1));
        Page& page = PageAt(*window, 1);
        // Bits 0 and 2 are GPI1 and GPI3, which gives High, Low, High, Low.
        if (board) (*board)->Model([](sim::BoardModel& m) { m.digital_inputs = 0x05; });
        window->SetStatusText(QStringLiteral("unchanged"));
        page.SetText(Io::kGpo1, QStringLiteral("kept"));
        const std::size_t before = board ? (*board)->requests().Entries().size() : 0;
        Click(*window, page, Io::kGetGpi);
        const int fields[] = {Io::kGpi1, Io::kGpi2, Io::kGpi3, Io::kGpi4};
        for (int i = 0; i < 4; ++i) QCOMPARE(page.Text(fields[i]), texts[i]);
        QCOMPARE(window->StatusText(), QStringLiteral("unchanged"));
        QCOMPARE(page.Text(Io::kGpo1), QStringLiteral("kept"));
        if (board) QCOMPARE(Names(RequestsSince(**board, before)), QStringList{"GetMDIStatus"});
    }

    // ---- Config 3 ----

    void Config3SetsTheBoardClockToTheHostTimeBeforeTheAlarm_data() {
        QTest::addColumn<bool>("alarm_refused");
        QTest::addColumn<QString>("status");
        QTest::newRow("accepted") << false << "Set Alarm Timer Success.";
        QTest::newRow("alarm refused") << true << "Set Alarm Timer Failed!!!";
    }
    void Config3SetsTheBoardClockToTheHostTimeBeforeTheAlarm() {
        QFETCH(bool, alarm_refused);
        QFETCH(QString, status);
        SimulatedBoard board;
        auto window = OpenWindow();
        QVERIFY(ShowLoaded(*window, 2));
        Page& page = PageAt(*window, 2);
        // Gives the board's clock a fixed time that the click has to replace with the host's.
        board->Model([](sim::BoardModel& m) { m.SetRtcTime(3, 0, 0); });
        // The alarm lists start at 0, so index and value are the same: this chooses 07:15:00.
        List(page, Power::kAlarmHourList).setCurrentIndex(7);
        List(page, Power::kAlarmMinuteList).setCurrentIndex(15);
        List(page, Power::kAlarmSecondList).setCurrentIndex(0);
        page.SetText(Power::kAlarmHour, QStringLiteral("kept"));
        // The clock request before it is still accepted, so the status must name the alarm and the
        // alarm must not be read back.
        if (alarm_refused) board->SetFault("SetAlarmTimer", {sim::FaultKind::kRefuse}, 1);
        const std::size_t before = board->requests().Entries().size();
        Click(*window, page, Power::kSetAlarm);
        // Seconds since midnight, taken after the click, so the board may already be a little
        // behind or ahead.
        const int host = QTime(0, 0).secsTo(QTime::currentTime());
        QCOMPARE(window->StatusText(), status);
        QCOMPARE(Names(RequestsSince(*board, before)),
                 alarm_refused ? (QStringList{"SetRTCTimer", "SetAlarmTimer"})
                               : (QStringList{"SetRTCTimer", "SetAlarmTimer", "GetAlarmTimer"}));
        QCOMPARE(page.Text(Power::kAlarmHour), alarm_refused ? QStringLiteral("kept") : QStringLiteral("7"));
        const int clock = board->Model([](sim::BoardModel& m) {
            const auto t = m.RtcTime();
            return t[0] * 3600 + t[1] * 60 + t[2];
        });
        // Wraps at midnight: host 1 and board 86399 give 2, not a large negative number. A board
        // one second ahead gives 86399, so the check accepts both ends of the range, within 3
        // seconds either way.
        const int difference = (host - clock + 86400) % 86400;
        QVERIFY2(difference <= 3 || difference >= 86400 - 3, qPrintable(QString::number(difference)));
    }

    void Config3GetRereadsThePowerType() {
        SimulatedBoard board;
        auto window = OpenWindow();
        QVERIFY(ShowLoaded(*window, 2));
        Page& page = PageAt(*window, 2);
        QCOMPARE(page.Text(Power::kPowerType), QStringLiteral("9~36V(default)"));
        board->Model([](sim::BoardModel& m) { m.power_type = 3; });
        window->SetStatusText(QStringLiteral("unchanged"));
        const std::size_t before = board->requests().Entries().size();
        Click(*window, page, Power::kGetPowerType);
        QCOMPARE(page.Text(Power::kPowerType), QStringLiteral("12V"));
        // Compared before the second click adds another request of the same name.
        QCOMPARE(Names(RequestsSince(*board, before)), QStringList{"GetPowerType"});
        // A failed answer replaces the old text with a question mark instead of leaving 12V
        // standing, and the status line still stays as it was.
        board->SetFault("GetPowerType", {sim::FaultKind::kWrongLength}, 1);
        Click(*window, page, Power::kGetPowerType);
        QCOMPARE(page.Text(Power::kPowerType), QStringLiteral("?"));
        QCOMPARE(window->StatusText(), QStringLiteral("unchanged"));
    }

    // ---- The lists as each page creates them ----

    void ListsStartWithTheirItemsAndSelection_data() {
        QTest::addColumn<int>("tab");
        QTest::addColumn<int>("list");
        QTest::addColumn<QStringList>("items");
        QTest::addColumn<int>("selected");
        // Both ends are included: 3 to 255 makes 253 items, so the last one has index 252, as the
        // time-out case in ButtonCases uses it.
        auto numbers = [](int first, int last) {
            QStringList texts;
            for (int n = first; n <= last; ++n) texts << QString::number(n);
            return texts;
        };
        const QStringList switches{"Disable", "Enable"};
        QTest::newRow("WWAN 1") << 0 << int{System::kWwan1List} << switches << 1;
        QTest::newRow("WWAN Wakeup 1") << 0 << int{System::kWwanWakeupList} << switches << 0;
        QTest::newRow("WDT") << 0 << int{System::kWatchdogList} << switches << 0;
        QTest::newRow("GPS") << 0 << int{System::kGpsList} << switches << 1;
        QTest::newRow("time-out") << 0 << int{System::kWatchdogTimeoutList} << numbers(3, 255) << 0;
        QTest::newRow("SIM WWAN") << 0 << int{System::kSimWwanList} << QStringList{"WWAN 1 (CN11)", "WWAN 2 (CN12)"}
                                  << 0;
        QTest::newRow("GPO1") << 1 << int{Io::kGpo1List} << QStringList{"Low", "High"} << 1;
        QTest::newRow("LED4") << 1 << int{Io::kLed4List} << QStringList{"LED OFF", "LED ON"} << 0;
        QTest::newRow("Wake On LAN") << 1 << int{Io::kWakeOnLanList} << switches << 0;
        QTest::newRow("External 12V") << 1 << int{Io::kExternal12VList} << switches << 1;
        QTest::newRow("CN9") << 1 << int{Io::kCn9List} << QStringList{"SATA", "PCIE"} << 1;
        QTest::newRow("protection level")
            << 2 << int{Power::kProtectionLevelList}
            << QStringList{"11.5V  10.5V    23.0V   21.0V", "12.0V  11.0V    24.0V   22.0V",
                           "12.5V  11.0V    25.0V   22.0V", "12.5V  11.5V    25.0V   23.0V"}
            << 0;
        QTest::newRow("power-off timer") << 2 << int{Power::kPowerOffTimerList}
                                         << QStringList{"20 Sec",  "1 Min",  "5 Mins",  "10 Mins",
                                                        "30 Mins", "1 Hour", "6 Hours", "18 Hours"}
                                         << 0;
        QTest::newRow("power-on timer") << 2 << int{Power::kPowerOnTimerList}
                                        << QStringList{"10 Sec",  "30 Sec",  "1Min",    "5 Mins",
                                                       "10 Mins", "15 Mins", "30 Mins", "1 Hour"}
                                        << 0;
        QTest::newRow("alarm hour") << 2 << int{Power::kAlarmHourList} << numbers(0, 23) << 0;
        QTest::newRow("alarm second") << 2 << int{Power::kAlarmSecondList} << numbers(0, 59) << 0;
    }
    void ListsStartWithTheirItemsAndSelection() {
        QFETCH(int, tab);
        QFETCH(int, list);
        QFETCH(QStringList, items);
        QFETCH(int, selected);
        // With no board to ask, the items and selections must come from the page itself. The tabs
        // are not switched either, so the lists of a page that has not been shown are checked as
        // well.
        NoBoard();
        auto window = OpenWindow();
        const QComboBox& combo = List(PageAt(*window, tab), list);
        QStringList texts;
        for (int i = 0; i < combo.count(); ++i) texts << combo.itemText(i);
        QCOMPARE(texts, items);
        QCOMPARE(combo.currentIndex(), selected);
    }

private:
    // Made and released around each row by init and cleanup, so a test may read the recorded texts
    // without clearing those of an earlier one.
    std::unique_ptr<AnsweredMessageBoxes> boxes_;
};

// The moc file is included after it because the class with Q_OBJECT is declared in this source
// file and not in a header; without that include its meta-object code would be missing at link
// time.
MORVANE_GUI_TEST_MAIN(ConfigPagesTest)
#include "config_pages_test.moc"
