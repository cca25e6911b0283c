/*
 * Runs one settings page from tables: a layout and list contents make the controls, readers turn
 * board queries into field texts, and a load plan runs those readers in order. Each Set button
 * sends the positions chosen in its lists, not their texts, so the item order in the tables is
 * part of what the board receives. Each command also names the reader for the fields it affects.
 * Polling alternates between two supply readings and refreshes the line on who feeds the watchdog,
 * which combines the watchdog field with the agent's state file.
 */
#include "pages/system_and_radios_page.h"

#include "Morvane.h"
#include "board_vocabulary/limits.h"
#include "pages/config_texts.h"
#include "pages/watchdog_owner.h"
#include "text_rules.h"

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <chrono>

namespace morvane::utility {
namespace {

using enum ControlKind;

// The pause between the two SIM routing queries.
constexpr std::chrono::milliseconds kSimQueryPause{50};

// Labels have no id of their own and end with the id of the field they describe; lists and short
// "Set" buttons end with a descriptive name instead. A list's height is not that of its closed
// box: the first WWAN list starts at 77 and is 50 high, reaching 127, although the next list
// starts at 97. Rows can therefore not be spaced by list heights.
std::vector<Control> SystemAndRadiosLayout() {
    return {
        {kGroupBox, kNoId, {7, 7, 452, 56}, "System Information"},
        {kLabel, kNoId, {23, 23}, "BIOS Version :", kPlain, SystemAndRadiosPage::kBiosVersion},
        {kField, SystemAndRadiosPage::kBiosVersion, {74, 20, 48, 14}},
        {kLabel, kNoId, {141, 23}, "MCU Version :", kPlain, SystemAndRadiosPage::kMcuVersion},
        {kField, SystemAndRadiosPage::kMcuVersion, {191, 20, 48, 14}},
        {kLabel, kNoId, {262, 23}, "Ignition :", kPlain, SystemAndRadiosPage::kIgnition},
        {kField, SystemAndRadiosPage::kIgnition, {296, 20, 48, 14}},
        {kLabel, kNoId, {21, 44}, "Input Voltage :", kPlain, SystemAndRadiosPage::kInputVoltage},
        {kField, SystemAndRadiosPage::kInputVoltage, {74, 41, 48, 14}},
        {kLabel, kNoId, {138, 44}, "Frequency-In :", kPlain, SystemAndRadiosPage::kInputFrequency},
        {kField, SystemAndRadiosPage::kInputFrequency, {191, 41, 48, 14}},
        {kButton, SystemAndRadiosPage::kUpdate, {379, 24, 50, 26}, "Update"},

        {kGroupBox, kNoId, {7, 67, 242, 70}, "WWAN"},
        {kLabel, kNoId, {45, 80}, "WWAN 1 :", kPlain, SystemAndRadiosPage::kWwan1},
        {kField, SystemAndRadiosPage::kWwan1, {83, 77, 40, 14}},
        {kList, SystemAndRadiosPage::kWwan1List, {128, 77, 48, 50}, {}, kPlain, kNoId, "WWAN 1 setting"},
        {kLabel, kNoId, {17, 99}, "WWAN Wakeup 1 :", kPlain, SystemAndRadiosPage::kWwanWakeup},
        {kField, SystemAndRadiosPage::kWwanWakeup, {83, 97, 40, 14}},
        {kList, SystemAndRadiosPage::kWwanWakeupList, {128, 97, 48, 50}, {}, kPlain, kNoId, "WWAN Wakeup 1 setting"},
        {kLabel, kNoId, {45, 119}, "WWAN 2 :", kPlain, SystemAndRadiosPage::kWwan2},
        {kField, SystemAndRadiosPage::kWwan2, {83, 116, 40, 14}},
        {kList, SystemAndRadiosPage::kWwan2List, {128, 116, 48, 50}, {}, kPlain, kNoId, "WWAN 2 setting"},
        {kButton, SystemAndRadiosPage::kSetWwan, {183, 85, 50, 34}, "Set", kPlain, kNoId, "Set WWAN"},

        {kGroupBox, kNoId, {254, 67, 205, 52}, "WiFi"},
        {kLabel, kNoId, {268, 81}, "WiFi 1 :", kPlain, SystemAndRadiosPage::kWifi1},
        {kField, SystemAndRadiosPage::kWifi1, {297, 78, 40, 14}},
        {kList, SystemAndRadiosPage::kWifi1List, {342, 78, 48, 50}, {}, kPlain, kNoId, "WiFi 1 setting"},
        {kLabel, kNoId, {268, 100}, "WiFi 2 :", kPlain, SystemAndRadiosPage::kWifi2},
        {kField, SystemAndRadiosPage::kWifi2, {297, 97, 40, 14}},
        {kList, SystemAndRadiosPage::kWifi2List, {342, 97, 48, 50}, {}, kPlain, kNoId, "WiFi 2 setting"},
        {kButton, SystemAndRadiosPage::kSetWifi, {398, 79, 50, 30}, "Set", kPlain, kNoId, "Set WiFi"},

        {kGroupBox, kNoId, {254, 123, 205, 32}, "Bluetooth"},
        {kLabel, kNoId, {279, 138}, "BT :", kPlain, SystemAndRadiosPage::kBt},
        {kField, SystemAndRadiosPage::kBt, {297, 135, 40, 14}},
        {kList, SystemAndRadiosPage::kBtList, {342, 135, 48, 50}, {}, kPlain, kNoId, "BT setting"},
        {kButton, SystemAndRadiosPage::kSetBt, {398, 135, 50, 14}, "Set", kPlain, kNoId, "Set BT"},

        {kGroupBox, kNoId, {254, 160, 205, 32}, "GPS"},
        {kLabel, kNoId, {275, 174}, "GPS :", kPlain, SystemAndRadiosPage::kGps},
        {kField, SystemAndRadiosPage::kGps, {297, 171, 40, 14}},
        {kList, SystemAndRadiosPage::kGpsList, {342, 171, 48, 50}, {}, kPlain, kNoId, "GPS setting"},
        {kButton, SystemAndRadiosPage::kSetGps, {398, 171, 50, 14}, "Set", kPlain, kNoId, "Set GPS"},

        {kGroupBox, kNoId, {7, 141, 242, 51}, "WDT"},
        {kLabel, kNoId, {36, 155}, "WDT :", kPlain, SystemAndRadiosPage::kWatchdog},
        {kField, SystemAndRadiosPage::kWatchdog, {62, 152, 40, 14}},
        {kList, SystemAndRadiosPage::kWatchdogList, {106, 152, 48, 50}, {}, kPlain, kNoId, "WDT setting"},
        {kButton, SystemAndRadiosPage::kSetWatchdog, {160, 152, 75, 14}, "Set WDT"},
        {kLabel, kNoId, {24, 174}, "Time out :", kPlain, SystemAndRadiosPage::kWatchdogTimeout},
        {kField, SystemAndRadiosPage::kWatchdogTimeout, {62, 171, 40, 14}},
        {kList, SystemAndRadiosPage::kWatchdogTimeoutList, {106, 171, 48, 150}, {}, kPlain, kNoId, "Time out setting"},
        {kButton, SystemAndRadiosPage::kSetWatchdogTimeout, {160, 171, 75, 14}, "Set WDT timeout"},
        {kLabel, SystemAndRadiosPage::kWatchdogOwner, {13, 185, 233, 7}, {}, kPlain, kNoId, "Watchdog owner"},

        {kGroupBox, kNoId, {7, 197, 452, 31}, "SIM Card"},
        {kField, SystemAndRadiosPage::kSimRouting, {13, 208, 242, 14}, {}, kPlain, kNoId, "SIM card routing"},
        {kList, SystemAndRadiosPage::kSimWwanList, {261, 208, 73, 50}, {}, kPlain, kNoId, "SIM card WWAN setting"},
        {kList, SystemAndRadiosPage::kSimCardList, {341, 208, 55, 50}, {}, kPlain, kNoId, "SIM card setting"},
        {kButton, SystemAndRadiosPage::kSetSim, {403, 208, 50, 14}, "Set", kPlain, kNoId, "Set SIM card"},
    };
}

// In the order the page fills them.
std::vector<ListItems> SystemAndRadiosChoices() {
    // A switch list's position is sent to the board unchanged as the flag, so these two items must
    // stay in the order of EnableStateText's arguments, 0 then 1.
    const QStringList switches = ItemsOf(EnableStateText, 2);
    return {
        {SystemAndRadiosPage::kWwan1List, switches, 1},
        {SystemAndRadiosPage::kWwanWakeupList, switches, 0},
        {SystemAndRadiosPage::kWwan2List, switches, 1},
        {SystemAndRadiosPage::kWifi1List, switches, 1},
        {SystemAndRadiosPage::kWifi2List, switches, 1},
        {SystemAndRadiosPage::kBtList, switches, 1},
        {SystemAndRadiosPage::kGpsList, switches, 1},
        {SystemAndRadiosPage::kWatchdogList, switches, 0},
        {SystemAndRadiosPage::kWatchdogTimeoutList,
         NumberItems(vocabulary::kWatchdogTimeoutSeconds.min, vocabulary::kWatchdogTimeoutSeconds.max), 0},
        {SystemAndRadiosPage::kSimWwanList, SimWwanItems(), 0},
        {SystemAndRadiosPage::kSimCardList, SimCardItems(0), 0},
    };
}

// The BIOS version, read from the computer's firmware tables rather than the board.
QString BiosVersionText() {
    char buffer[32] = {};
    if (!Get_BIOS_Version(buffer, sizeof buffer)) return QStringLiteral("unknown");
    // The length search stops at the buffer's size, so a version that fills all 32 bytes without a
    // terminator is still read within bounds; a shorter one ends at its first zero byte.
    return QString::fromUtf8(buffer, static_cast<qsizetype>(qstrnlen(buffer, sizeof buffer)));
}

// Both modules' SIM selections, with a pause between the two queries; either failing
// leaves nothing of the other.
Reading ReadSimRouting() {
    int32_t wwan1 = 0;
    if (GetSIMCardStatus(0, &wwan1) != RC_SUCCESS) return std::nullopt;
    PauseOnBoard(kSimQueryPause);
    int32_t wwan2 = 0;
    if (GetSIMCardStatus(1, &wwan2) != RC_SUCCESS) return std::nullopt;
    // One text for two queries, because sim_routing_ names a single field. The modules are
    // numbered 0 and 1 in the queries, and their results go to SimRoutingText in that order.
    return QStringList{SimRoutingText(wwan1, wwan2)};
}

}  // namespace

// The readers are const members set up before the body runs, because the plan and the commands
// below refer to them, the commands by address. Within a reader, the field pairs follow the order
// of the query's results, which is why WWAN Wakeup stands between WWAN 1 and WWAN 2.
SystemAndRadiosPage::SystemAndRadiosPage(const PageServices& services, QWidget* parent)
    : Page(QStringLiteral("Config 1"), services.board, parent),
      mcu_version_(ExportReader(GetMCUVersion, {{kMcuVersion, McuVersionText}})),
      ignition_(ExportReader(GetIgnitionStatus, {{kIgnition, IgnitionText}})),
      input_voltage_(ExportReader(GetSupplyVoltage, {{kInputVoltage, VoltageText}})),
      input_frequency_(ExportReader(GetInputFrequency, {{kInputFrequency, FrequencyText}}, kUnknownFrequency)),
      watchdog_(ExportReader(GetWatchdogConfig, {{kWatchdog, EnableStateText}, {kWatchdogTimeout, SecondsText}})),
      wwan_(ExportReader(GetWWANStatus,
                         {{kWwan1, EnableStateText}, {kWwanWakeup, EnableStateText}, {kWwan2, EnableStateText}})),
      // The third and fourth flags are not shown.
      wifi_(ExportReader(GetWiFiStatus, {{kWifi1, EnableStateText}, {kWifi2, EnableStateText}})),
      bt_(ExportReader(GetBTStatus, {{kBt, EnableStateText}})),
      gps_(ExportReader(GetGPSStatus, {{kGps, EnableStateText}})),
      sim_routing_{{kSimRouting}, ReadSimRouting} {
    // Has to come before the Control() lookups further down, which use the controls at once
    // without a null check.
    Build(SystemAndRadiosLayout(), SystemAndRadiosChoices());
    // Read once, at creation, from the computer's firmware tables rather than the board.
    OnBoard(BiosVersionText, [this](const QString& text) { SetText(kBiosVersion, text); });

    // The start-up reports depend on this list's length: they take step 0 as the first and step 9,
    // the SIM routing, as the last. Adding or removing a step means changing that number in both
    // of them.
    Plan({.steps = {Step(mcu_version_), Step(ignition_), Step(input_voltage_), Step(input_frequency_), Step(watchdog_),
                    Step(wwan_), Step(wifi_), Step(bt_), Step(gps_), Step(sim_routing_)},
          .poll_after_load_ms = 0,
          .poll_period_ms = 200,
          .poll = [this] { Poll(); },
          .reloads_after_defaults = true});

    // The lambdas read the lists when they are called, not while the page is being built, so a
    // command carries the selections of that moment.
    Bind(std::vector<Command>{
        {kSetWwan,
         [this] {
             // All three settings go out together, taken from the lists and not from the fields
             // beside them. Changing only WWAN 2 still sends whatever the WWAN 1 and wakeup lists
             // have selected, even if the fields show something else.
             return Bound(SetWWANControl, Selected(kWwan1List), Selected(kWwanWakeupList), Selected(kWwan2List));
         },
         "Set WWAN Control Success.", "Set WWAN Control Failed!!!", &wwan_},
        // Flags 3 and 4 are always set.
        {kSetWifi, [this] { return Bound(SetWiFiControl, Selected(kWifi1List), Selected(kWifi2List), 1, 1); },
         "Set WiFi Control Success.", "Set WiFi Control Failed!!!", &wifi_},
        {kSetBt, [this] { return Bound(SetBTControl, Selected(kBtList)); }, "Set BT Control Success.",
         "Set BT Control Failed!!!", &bt_},
        {kSetGps, [this] { return Bound(SetGPSControl, Selected(kGpsList)); }, "Set GPS Control Success.",
         "Set GPS Control Failed!!!", &gps_},
        {kSetWatchdog, [this] { return Bound(SetWatchdogControl, Selected(kWatchdogList)); },
         "Set Watchdog Control Success.", "Set Watchdog Control Failed!!!", &watchdog_},
        // The list starts at the shortest time-out.
        {kSetWatchdogTimeout,
         [this] {
             // Turns a list position into seconds: position 0 sends the minimum itself and
             // position 3 the minimum plus 3. This holds only while the list is filled from that
             // same minimum without gaps.
             return Bound(SetWatchdogTimer, Selected(kWatchdogTimeoutList) + vocabulary::kWatchdogTimeoutSeconds.min);
         },
         "Set Watchdog Timer Success.", "Set Watchdog Timer Failed!!!", &watchdog_},
        {kSetSim, [this] { return Bound(SetSIMCardSelect, Selected(kSimWwanList), Selected(kSimCardList)); },
         "Set SIM Card Select Success.", "Set SIM Card Select Failed!!!", &sim_routing_},
    });
    // The system information again; the emptied fields show while the queries run.
    Bind(std::vector<Reread>{{.button = kUpdate,
                              .readers = {&mcu_version_, &ignition_, &input_voltage_, &input_frequency_},
                              .emptied = {kMcuVersion, kIgnition, kInputVoltage, kInputFrequency},
                              .clears_status = true}});

    // The signal comes only when the module's index changes. The card list therefore starts with
    // the items for module 0, matching the module list's initial choice.
    connect(qobject_cast<QComboBox*>(Control(kSimWwanList)), &QComboBox::currentIndexChanged, this,
            &SystemAndRadiosPage::OnSimWwanChanged);

    // The owner's line fits below the time-out row in a smaller type; it follows each
    // reading of the board's watchdog and each poll (the agent's state file is small and
    // local).
    QWidget* owner = Control(kWatchdogOwner);
    // The line has little room: the time-out row ends at 171 + 14 = 185, where this label starts,
    // and its height of 7 takes it to 192, the bottom of the group box (141 + 51). One point less,
    // such as 8 instead of 9, helps it fit.
    QFont smaller = owner->font();
    smaller.setPointSizeF(smaller.pointSizeF() - 1);
    owner->setFont(smaller);
    // textChanged is emitted only when the text differs, so a reading that repeats the old state
    // does not trigger it. Changes in the agent's file alone are picked up by the poll.
    connect(qobject_cast<QLineEdit*>(Control(kWatchdog)), &QLineEdit::textChanged, this,
            &SystemAndRadiosPage::ShowWatchdogOwner);
}

// The input voltage and the input frequency, by turns, and who feeds the watchdog.
void SystemAndRadiosPage::Poll() {
    // Even counts read the voltage and odd ones the frequency, so at a 200 ms period each is due
    // every 400 ms. The unsigned counter may wrap: its largest value is odd and is followed by 0,
    // which keeps the turns.
    Read(polls_ % 2 == 0 ? input_voltage_ : input_frequency_);
    ++polls_;
    ShowWatchdogOwner();
}

// The board's watchdog as its field shows it, with the agent's state file.
void SystemAndRadiosPage::ShowWatchdogOwner() {
    // The comparison is with the displayed text, so an empty field or any text other than the
    // enabled one counts as off and brings no warning. A time-out the agent reports takes
    // precedence: 30 gives a line with a 15 s feeding interval, whatever the field says.
    qobject_cast<QLabel*>(Control(kWatchdogOwner))
        ->setText(WatchdogOwnerText(AgentFedWatchdogTimeout(), Text(kWatchdog) == EnableStateText(1)));
}

// The card list offers the cards of the WWAN module now chosen.
void SystemAndRadiosPage::OnSimWwanChanged() {
    auto* cards = qobject_cast<QComboBox*>(Control(kSimCardList));
    cards->clear();
    // Emptying the list first keeps the old module's cards from staying among the new ones. The
    // selection then returns to the first card, so a card chosen for the other module is not
    // carried over.
    const QStringList items = SimCardItems(Selected(kSimWwanList));
    for (int i = 0; i < items.size(); ++i) cards->insertItem(i, items[i]);
    cards->setCurrentIndex(0);
}

}  // namespace morvane::utility
