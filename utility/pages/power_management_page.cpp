/*
 * Describes a settings page as tables: a control layout, the list choices, one reader per board
 * query and the buttons that act on them. A load runs the readers in the order given to Plan, and
 * each reader turns the values of its query into field texts. A Set button takes the current list
 * selections as numbers, binds them to a board call and names the reader for the values it
 * changes. The alarm button has its own method because it makes two board calls, each with its own
 * failure text.
 */
#include "pages/power_management_page.h"

#include "Morvane.h"
#include "board_vocabulary/limits.h"
#include "pages/config_texts.h"
#include "text_rules.h"

#include <QTime>

namespace morvane::utility {
namespace {

using enum ControlKind;

// Both headings are drawn once per column, 126 units apart: 123 and 249 here, 102 and 228 for the
// next one. The field at 101 and the list at 227 keep the same distance, so a column has to move
// as a whole.
const QString kVoltageHeading = QStringLiteral("      12V       /     24V");
const QString kStartupShutdownHeading = QStringLiteral("Startup/Shutdown Startup/Shutdown");

// Group boxes stack by hand: the first starts at 7 and is 53 high, so it ends at 60 and the next
// starts at 63. A list's height runs past its row, as with 40 + 50 = 90 in that first box. Labels
// carry the id of the field they describe, while lists and the four buttons that read just "Set"
// carry a longer name that tells them apart.
std::vector<Control> PowerManagementLayout() {
    return {
        {kGroupBox, kNoId, {7, 7, 452, 53}, "Low Battery Voltage Protection"},
        {kLabel, kNoId, {123, 19, 64, 8}, kVoltageHeading},
        {kLabel, kNoId, {249, 19, 64, 8}, kVoltageHeading},
        {kLabel, kNoId, {102, 28, 120, 8}, kStartupShutdownHeading},
        {kLabel, kNoId, {228, 28, 120, 8}, kStartupShutdownHeading},
        {kLabel, kNoId, {49, 42, 48, 8}, "Voltage Level :", kPlain, PowerManagementPage::kProtectionLevel},
        {kField, PowerManagementPage::kProtectionLevel, {101, 40, 120, 14}, {}, kCentred},
        {kList,
         PowerManagementPage::kProtectionLevelList,
         {227, 40, 120, 50},
         {},
         kPlain,
         kNoId,
         "Voltage Level setting"},
        {kButton,
         PowerManagementPage::kSetProtectionLevel,
         {358, 22, 59, 30},
         "Set",
         kPlain,
         kNoId,
         "Set Voltage Level"},

        {kGroupBox, kNoId, {7, 63, 452, 33}, "Power Type"},
        {kLabel, kNoId, {134, 77, 44, 8}, "Power Type :", kPlain, PowerManagementPage::kPowerType},
        {kField, PowerManagementPage::kPowerType, {182, 75, 78, 14}},
        {kButton, PowerManagementPage::kGetPowerType, {265, 72, 65, 19}, "Get", kPlain, kNoId, "Get Power Type"},

        {kGroupBox, kNoId, {7, 99, 452, 51}, "Delay On/Off Timer"},
        {kLabel, kNoId, {39, 113, 36, 8}, "Delay Off :", kPlain, PowerManagementPage::kDelayOff},
        {kField, PowerManagementPage::kDelayOff, {79, 110, 40, 14}},
        {kList, PowerManagementPage::kDelayOffList, {126, 110, 46, 50}, {}, kPlain, kNoId, "Delay Off setting"},
        {kLabel, kNoId, {39, 132, 35, 8}, "Delay On :", kPlain, PowerManagementPage::kDelayOn},
        {kField, PowerManagementPage::kDelayOn, {79, 129, 40, 14}},
        {kList, PowerManagementPage::kDelayOnList, {126, 129, 46, 50}, {}, kPlain, kNoId, "Delay On setting"},
        {kLabel, kNoId, {188, 113, 58, 8}, "Power Off Timer :", kPlain, PowerManagementPage::kPowerOffTimer},
        {kField, PowerManagementPage::kPowerOffTimer, {249, 110, 40, 14}},
        {kList,
         PowerManagementPage::kPowerOffTimerList,
         {294, 110, 46, 100},
         {},
         kPlain,
         kNoId,
         "Power Off Timer setting"},
        {kLabel, kNoId, {188, 132, 56, 8}, "Power On Timer :", kPlain, PowerManagementPage::kPowerOnTimer},
        {kField, PowerManagementPage::kPowerOnTimer, {249, 129, 40, 14}},
        {kList,
         PowerManagementPage::kPowerOnTimerList,
         {294, 129, 46, 100},
         {},
         kPlain,
         kNoId,
         "Power On Timer setting"},
        {kButton, PowerManagementPage::kSetDelay, {359, 114, 88, 26}, "Set", kPlain, kNoId, "Set Delay On/Off Timer"},

        {kGroupBox, kNoId, {7, 154, 452, 74}, "RTC Wake Up Timer"},
        {kLabel, kNoId, {137, 177, 33, 8}, "Function :", kPlain, PowerManagementPage::kRtcFunction},
        {kField, PowerManagementPage::kRtcFunction, {174, 175, 40, 14}},
        {kList,
         PowerManagementPage::kRtcFunctionList,
         {219, 175, 44, 50},
         {},
         kPlain,
         kNoId,
         "RTC wake up function setting"},
        {kButton,
         PowerManagementPage::kSetRtcFunction,
         {268, 172, 50, 19},
         "Set",
         kPlain,
         kNoId,
         "Set RTC wake up function"},
        {kLabel, kNoId, {33, 206, 48, 8}, "Timer Setting :"},
        {kLabel, kNoId, {88, 206, 21, 8}, "Hour :", kPlain, PowerManagementPage::kAlarmHour},
        {kField, PowerManagementPage::kAlarmHour, {113, 204, 24, 14}},
        {kList, PowerManagementPage::kAlarmHourList, {142, 204, 31, 150}, {}, kPlain, kNoId, "Wake up hour setting"},
        {kLabel, kNoId, {180, 206, 16, 8}, "Min :", kPlain, PowerManagementPage::kAlarmMinute},
        {kField, PowerManagementPage::kAlarmMinute, {200, 204, 24, 14}},
        {kList,
         PowerManagementPage::kAlarmMinuteList,
         {229, 204, 31, 150},
         {},
         kPlain,
         kNoId,
         "Wake up minute setting"},
        {kLabel, kNoId, {266, 206, 17, 8}, "Sec :", kPlain, PowerManagementPage::kAlarmSecond},
        {kField, PowerManagementPage::kAlarmSecond, {288, 204, 24, 14}},
        {kList,
         PowerManagementPage::kAlarmSecondList,
         {317, 204, 31, 150},
         {},
         kPlain,
         kNoId,
         "Wake up second setting"},
        {kButton,
         PowerManagementPage::kSetAlarm,
         {355, 201, 68, 19},
         "Set",
         kPlain,
         kNoId,
         "Set RTC clock and wake up time"},
    };
}

// In the order the page fills them; each starts on its first item.
std::vector<ListItems> PowerManagementChoices() {
    // The function that words the switch fields also words the lists, so both show the same text
    // for a state. Item order matters, because the setters receive the item's index and not its
    // text.
    const QStringList switches = ItemsOf(EnableStateText, 2);
    return {
        {PowerManagementPage::kProtectionLevelList, ProtectionLevelItems()},
        {PowerManagementPage::kDelayOffList, switches},
        {PowerManagementPage::kPowerOffTimerList, PowerOffDelayItems()},
        {PowerManagementPage::kDelayOnList, switches},
        {PowerManagementPage::kPowerOnTimerList, PowerOnDelayItems()},
        {PowerManagementPage::kAlarmHourList, NumberItems(vocabulary::kHours.min, vocabulary::kHours.max)},
        {PowerManagementPage::kAlarmMinuteList, NumberItems(vocabulary::kMinutes.min, vocabulary::kMinutes.max)},
        {PowerManagementPage::kAlarmSecondList, NumberItems(vocabulary::kSeconds.min, vocabulary::kSeconds.max)},
        {PowerManagementPage::kRtcFunctionList, switches},
    };
}

}  // namespace

// Fields are matched to a query's results by position, so the order inside each reader must follow
// the order of the query's outputs. The readers hold control ids, not controls, which is why they
// can be made before Build runs. The commands below keep pointers to them, so they have to live as
// long as the page.
PowerManagementPage::PowerManagementPage(const PageServices& services, QWidget* parent)
    : Page(QStringLiteral("Config 3"), services.board, parent),
      protection_level_(ExportReader(GetStartupShutdownOption, {{kProtectionLevel, ProtectionLevelText}})),
      power_type_(ExportReader(GetPowerType, {{kPowerType, PowerTypeText}})),
      // The query yields both delays first, then both switches.
      delay_(ExportReader(GetDelayTimeOption, {{kPowerOffTimer, PowerOffDelayText},
                                               {kPowerOnTimer, PowerOnDelayText},
                                               {kDelayOff, EnableStateText},
                                               {kDelayOn, EnableStateText}})),
      alarm_(ExportReader(GetAlarmTimer,
                          {{kAlarmHour, DecimalText}, {kAlarmMinute, DecimalText}, {kAlarmSecond, DecimalText}})),
      rtc_function_(ExportReader(GetRTCStatus, {{kRtcFunction, EnableStateText}})) {
    Build(PowerManagementLayout(), PowerManagementChoices());

    // No poll is given, so these values are refreshed by a load or a button, not by a timer.
    Plan({.steps = {Step(protection_level_), Step(power_type_), Step(delay_), Step(alarm_), Step(rtc_function_)},
          .reloads_after_defaults = true});

    // Each function here runs when its button is pressed, so it picks up the selections of that
    // moment. Bound then holds plain numbers, and the board call itself needs no access to the
    // lists.
    Bind(std::vector<Command>{
        {kSetProtectionLevel, [this] { return Bound(SetStartupShutdownOption, Selected(kProtectionLevelList)); },
         "Set Startup Shutdown Option Success.", "Set Startup Shutdown Option Failed!!!", &protection_level_},
        // The setter takes each delay followed by its switch.
        {kSetDelay,
         [this] {
             // All four arguments are list indexes, so swapping two would still compile. With the
             // third power-off delay, Delay Off on item 1 and both power-on lists on their first
             // item, the call receives 2, 1, 0, 0.
             return Bound(SetDelayTimeOption, Selected(kPowerOffTimerList), Selected(kDelayOffList),
                          Selected(kPowerOnTimerList), Selected(kDelayOnList));
         },
         "Set Delay Time Option Success.", "Set Delay Time Option Failed!!!", &delay_},
        {kSetRtcFunction, [this] { return Bound(SetRTCControl, Selected(kRtcFunctionList)); },
         "Set RTC Control Success.", "Set RTC Control Failed!!!", &rtc_function_},
    });
    Bind(std::vector<Reread>{{.button = kGetPowerType, .readers = {&power_type_}}});
    // A Command has room for one call and one failure text, which is too little for setting the
    // clock and then the alarm.
    Bind(std::vector<Action>{{kSetAlarm, [this] { SetAlarm(); }}});
}

// Sets the board's clock to the host's time of day, then the wake-up time chosen; the
// alarm time is read back only when both were accepted.
void PowerManagementPage::SetAlarm() {
    // The separate flag keeps two empty readings apart: a refused setting, and an accepted one
    // whose read-back failed. Only the second is passed on to Show.
    struct Outcome {
        QString status;
        bool accepted;
        Reading alarm;
    };
    // The selections are read here, before the board job starts, so the job touches no widget. The
    // indexes go out unchanged, which makes them the hour, minute and second only while those
    // ranges start at 0.
    const BoardCall set_alarm =
        Bound(SetAlarmTimer, Selected(kAlarmHourList), Selected(kAlarmMinuteList), Selected(kAlarmSecondList));
    OnBoard(
        [set_alarm, reread = alarm_.query] {
            // The time is taken inside the job, so any wait before it runs does not make the clock
            // late. One reading supplies all three parts; separate readings around 10:59:59 could
            // combine into 10:00:00.
            const QTime now = QTime::currentTime();
            if (SetRTCTimer(now.hour(), now.minute(), now.second()) != RC_SUCCESS)
                return Outcome{QStringLiteral("Set RTC Timer Failed!!!"), false, std::nullopt};
            // By now the clock has been set, and it stays set even when the alarm is refused.
            if (set_alarm() != RC_SUCCESS)
                return Outcome{QStringLiteral("Set Alarm Timer Failed!!!"), false, std::nullopt};
            return Outcome{QStringLiteral("Set Alarm Timer Success."), true, reread()};
        },
        [this](const Outcome& outcome) {
            ReportStatus(outcome.status);
            // After a refusal the alarm fields keep what they showed before.
            if (outcome.accepted) Show(alarm_, outcome.alarm);
        });
}

}  // namespace morvane::utility
