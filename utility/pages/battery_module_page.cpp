/*
 * Lays out the battery module's page and fills it from ExBat calls. The first selection asks
 * whether the module answers; if it does, the staged load runs each reader once and the poll then
 * re-reads one value per tick. The "Update" and "Set" buttons and the poll share the load's
 * readers, so a value is shown by one text rule whatever caused the read. Events take a separate
 * path: the router's signal reveals indicators, which stay until "Clear" hides them.
 */
#include "pages/battery_module_page.h"

#include "Morvane.h"
#include "board_vocabulary/battery_module.h"
#include "event_router.h"
#include "pages/battery_texts.h"
#include "text_rules.h"

namespace morvane::utility {
namespace {

using enum BatteryModulePage::Id;

// Rows the page later reads or writes carry an id; the rest have kNoId. A label row names the
// field it describes, and buttons that share a caption end in a fuller text, such as "Set MDO" and
// "Set Delay Time", to tell them apart.
std::vector<Control> BatteryModuleLayout() {
    using enum ControlKind;
    // The indicators have their text from the start and are only shown and hidden, so an event
    // never writes to them.
    const unsigned indicator = kRedText | kHidden;
    return {
        {kGroupBox, kNoId, {7, 7, 204, 122}, QStringLiteral("System")},
        {kLabel, kNoId, {13, 21, 46, 8}, QStringLiteral("MCU Version :"), kPlain, kMcuVersion},
        {kField, kMcuVersion, {63, 18, 44, 14}},
        {kLabel, kNoId, {123, 21, 42, 8}, QStringLiteral("HW Version :"), kPlain, kHwVersion},
        {kField, kHwVersion, {169, 18, 36, 14}},
        {kLabel, kNoId, {29, 39, 30, 8}, QStringLiteral("Ignition :"), kPlain, kIgnition},
        {kField, kIgnition, {63, 37, 44, 14}},
        {kLabel, kNoId, {116, 39, 49, 8}, QStringLiteral("Input Voltage :"), kPlain, kInputVoltage},
        {kField, kInputVoltage, {169, 37, 36, 14}},
        {kLabel, kNoId, {115, 65, 52, 8}, QStringLiteral("12V       /     24V")},
        {kLabel, kNoId, {100, 77, 82, 8}, QStringLiteral("High / Low       High / Low")},
        {kLabel, kNoId, {11, 90, 62, 8}, QStringLiteral("Threshold Setting :"), kPlain, kThreshold},
        {kField, kThreshold, {77, 87, 129, 14}, {}, kCentred},
        {kLabel, kNoId, {11, 110, 71, 8}, QStringLiteral("Battery Power Mode :"), kPlain, kPowerMode},
        {kField, kPowerMode, {88, 107, 41, 14}},
        {kButton,
         kSystemUpdate,
         {155, 106, 41, 18},
         QStringLiteral("Update"),
         kPlain,
         kNoId,
         QStringLiteral("Update System")},

        {kGroupBox, kNoId, {7, 133, 204, 49}, QStringLiteral("MDO")},
        {kLabel, kNoId, {18, 146, 27, 8}, QStringLiteral("MDO 1 :"), kPlain, kMdo1},
        {kField, kMdo1, {50, 143, 40, 14}},
        {kList, kMdo1Choice, {96, 143, 48, 50}, {}, kPlain, kNoId, QStringLiteral("MDO 1 setting")},
        {kLabel, kNoId, {18, 166, 27, 8}, QStringLiteral("MDO 2 :"), kPlain, kMdo2},
        {kField, kMdo2, {50, 162, 40, 14}},
        {kList, kMdo2Choice, {96, 162, 48, 50}, {}, kPlain, kNoId, QStringLiteral("MDO 2 setting")},
        {kButton, kMdoSet, {151, 146, 50, 26}, QStringLiteral("Set"), kPlain, kNoId, QStringLiteral("Set MDO")},

        {kGroupBox, kNoId, {217, 7, 242, 163}, QStringLiteral("Battery")},
        {kLabel, kNoId, {274, 37, 26, 8}, QStringLiteral("Status :"), kPlain, kStatusField},
        {kField, kStatusField, {304, 35, 92, 14}},
        {kLabel, kNoId, {270, 56, 30, 8}, QStringLiteral("Voltage :"), kPlain, kBatteryVoltage},
        {kField, kBatteryVoltage, {304, 53, 92, 14}},
        {kLabel, kNoId, {253, 75, 47, 8}, QStringLiteral("Temperature :"), kPlain, kTemperature},
        {kField, kTemperature, {304, 72, 92, 14}},
        {kLabel, kNoId, {266, 94, 34, 8}, QStringLiteral("Capacity :"), kPlain, kCapacity},
        {kField, kCapacity, {304, 91, 92, 14}},
        {kButton,
         kBatteryUpdate,
         {410, 49, 36, 40},
         QStringLiteral("Update"),
         kPlain,
         kNoId,
         QStringLiteral("Update Battery")},
        {kLabel, kNoId, {260, 114, 40, 8}, QStringLiteral("Delay Time :"), kPlain, kDelayTime},
        {kField, kDelayTime, {304, 111, 36, 14}},
        {kList, kDelayChoice, {348, 111, 48, 150}, {}, kPlain, kNoId, QStringLiteral("Delay Time setting")},
        {kButton,
         kDelaySet,
         {410, 111, 36, 14},
         QStringLiteral("Set"),
         kPlain,
         kNoId,
         QStringLiteral("Set Delay Time")},
        {kLabel, kNoId, {229, 132, 71, 8}, QStringLiteral("Delay Time Counting :"), kPlain, kDelayCount},
        {kField, kDelayCount, {304, 129, 92, 14}},

        {kGroupBox, kNoId, {217, 176, 242, 52}, QStringLiteral("Event")},
        {kField,
         kLowBattery,
         {247, 188, 74, 14},
         QStringLiteral("Low Backup Battery"),
         indicator,
         kNoId,
         QStringLiteral("Low Backup Battery")},
        {kField,
         kUnderTemperature,
         {331, 188, 74, 14},
         QStringLiteral("Under Temperature"),
         indicator,
         kNoId,
         QStringLiteral("Under Temperature")},
        {kField,
         kOverTemperature,
         {247, 206, 74, 14},
         QStringLiteral("Over Temperature"),
         indicator,
         kNoId,
         QStringLiteral("Over Temperature")},
        {kField,
         kVinLost,
         {331, 206, 74, 14},
         QStringLiteral("Vin Lost"),
         indicator,
         kNoId,
         QStringLiteral("Vin Lost")},
        {kButton, kClear, {419, 188, 34, 32}, QStringLiteral("Clear"), kHidden},
        {kLabel,
         kNoId,
         {11, 196, 170, 18},
         QStringLiteral("Remark : The ExBat APIs are used for Pellix which connect to 2x4 Double Row 8 Pin "
                        "Connector socket.")},
        {kButton, kSave, {183, 192, 30, 27}, QStringLiteral("Save")},
    };
}

using namespace battery;

// A list's selected index is what its "Set" button sends, so the order of the items has to match
// the values the board call takes.
std::vector<ListItems> BatteryModuleChoices() {
    return {{kMdo1Choice, OutputLevelItems()}, {kMdo2Choice, OutputLevelItems()}, {kDelayChoice, DelayTimeItems()}};
}

// One call brings both levels: its first output goes to MDO 1 and its second to MDO 2, and a
// failure puts "?" in both.
Reader OutputLevelsReader() {
    return ExportReader(ExBat_GetMDOStatus, {{kMdo1, OutputLevelText}, {kMdo2, OutputLevelText}});
}

// The values the poll re-reads, one per tick, in rotation.
using Value = BatteryModulePage::Value;
// Six values at 500 ms a tick bring each one round after about 3 seconds, plus the time the reads
// take. A value left out, such as the MDO levels, changes on screen only through the load or a
// button.
constexpr Value kPollRotation[] = {Value::kInputVoltage, Value::kBatteryState, Value::kBatteryVoltage,
                                   Value::kTemperature,  Value::kCapacity,     Value::kDelayCount};

// The bit of the battery event the board names so; a name it does not know fails the build.
consteval uint8_t EventBitNamed(std::string_view name) {
    // Matching by name keeps the masks themselves in the board's vocabulary alone.
    for (const vocabulary::EventBit& bit : vocabulary::kBatteryEventBits)
        if (bit.name == name) return bit.mask;
    // A throw cannot be evaluated at compile time, and a consteval function has no other time to
    // run.
    throw "the battery module names no such event";
}

// The indicator of each event flag, in the order "Clear" hides them.
struct Indicator {
    uint8_t bit;
    int field;
};
constexpr Indicator kIndicators[] = {{EventBitNamed("Low Backup Battery"), kLowBattery},
                                     {EventBitNamed("Over Temperature"), kOverTemperature},
                                     {EventBitNamed("Under Temperature"), kUnderTemperature},
                                     {EventBitNamed("Vin Lost"), kVinLost}};

constexpr std::chrono::milliseconds kPauseBetweenReads{50};

// Whether the module answers at all.
bool ModuleAnswers() {
    // Only the result code counts here; the status itself is read again by the load.
    int32_t status = 0;
    return ExBat_GetBackupBatteryStatus(&status) == RC_SUCCESS;
}

}  // namespace

// readers_ is filled before the body runs and has to keep its size afterwards: the load steps hold
// references to its elements, and the commands and re-reads hold pointers to them. Its order is
// the order of the load.
BatteryModulePage::BatteryModulePage(const PageServices& services, QWidget* parent)
    : Page(QStringLiteral("Battery"), services.board, parent),
      readers_{
          ExportReader(ExBat_GetMCUVersion, {{kMcuVersion, ModuleVersionText}}),
          ExportReader(ExBat_GetHWVersion, {{kHwVersion, ModuleRevisionText}}),
          ExportReader(ExBat_GetIgnitionStatus, {{kIgnition, IgnitionText}}),
          ExportReader(ExBat_GetSupplyVoltage, {{kInputVoltage, VoltageText}}),
          OutputLevelsReader(),
          ExportReader(ExBat_GetPowerType, {{kPowerMode, PowerModeText}}),
          ExportReader(ExBat_GetPowerRange, {{kThreshold, ThresholdText}}),
          ExportReader(ExBat_GetBackupBatteryStatus, {{kStatusField, BatteryStateText}}),
          ExportReader(ExBat_GetSmartBatteryVoltage, {{kBatteryVoltage, VoltageText}}),
          ExportReader(ExBat_GetSmartBatteryTemperature, {{kTemperature, TemperatureText}}),
          ExportReader(ExBat_GetSmartBatteryCapacity, {{kCapacity, CapacityText}}),
          ExportReader(ExBat_GetDelayTimeStatus, {{kDelayTime, DelayTimeText}}),
          ExportReader(ExBat_GetDelayTimeNow, {{kDelayCount, DelayCountText}}),
      } {
    Build(BatteryModuleLayout(), BatteryModuleChoices());

    // Every reader once, 100 ms apart; then one of the six polled values every 500 ms.
    std::vector<std::function<void()>> steps;
    // Thirteen readers give thirteen steps with twelve waits of 100 ms between them, so the load
    // takes at least 1.2 seconds.
    for (const Reader& reader : readers_) steps.push_back(Step(reader));
    // reloads_after_defaults is left false, so "Load Default" does not make this page load again.
    Plan({.steps = std::move(steps), .poll_after_load_ms = 500, .poll_period_ms = 500, .poll = [this] { Poll(); }});

    // The choices are read at the click, on the UI thread, and travel to the board thread as plain
    // numbers. "Save" has no reader to run afterwards, so its outcome shows in the status line
    // alone.
    Bind(std::vector<Command>{
        {kMdoSet, [this] { return Bound(ExBat_SetMDOControl, Selected(kMdo1Choice), Selected(kMdo2Choice)); },
         QStringLiteral("Set MCU GPO Success."), QStringLiteral("Set MCU GPO Failed!!!"), &ReaderOf(Value::kMdoLevels)},
        {kDelaySet, [this] { return Bound(ExBat_SetDelayTimeControl, Selected(kDelayChoice)); },
         QStringLiteral("Set Delay Time Control Success."), QStringLiteral("Set Delay Time Control Failed!!!"),
         &ReaderOf(Value::kDelayTime)},
        {kSave, [] { return Bound(ExBat_SetFlashUpdate); }, QStringLiteral("Update Flash Success."),
         QStringLiteral("Update Flash Failed!!!")},
    });
    // Each group's "Update": its fields emptied, then read one by one with a pause
    // between reads. The MDO levels belong to neither.
    Bind(std::vector<Reread>{
        {.button = kSystemUpdate,
         .readers = {&ReaderOf(Value::kMcuVersion), &ReaderOf(Value::kHwVersion), &ReaderOf(Value::kIgnition),
                     &ReaderOf(Value::kInputVoltage), &ReaderOf(Value::kPowerMode), &ReaderOf(Value::kThreshold)},
         .emptied = {kMcuVersion, kHwVersion, kIgnition, kInputVoltage, kPowerMode, kThreshold},
         .clears_status = true,
         .pause = kPauseBetweenReads},
        {.button = kBatteryUpdate,
         .readers = {&ReaderOf(Value::kBatteryState), &ReaderOf(Value::kBatteryVoltage), &ReaderOf(Value::kTemperature),
                     &ReaderOf(Value::kCapacity), &ReaderOf(Value::kDelayTime), &ReaderOf(Value::kDelayCount)},
         .emptied = {kStatusField, kBatteryVoltage, kTemperature, kCapacity, kDelayCount},
         .pause = kPauseBetweenReads},
    });
    // Clearing touches the page only; it makes no board call.
    Bind(std::vector<Action>{{kClear, [this] { ClearIndicators(); }}});

    connect(&services.events, &EventRouter::BatteryEventRaised, this, &BatteryModulePage::ShowIndicators);
}

void BatteryModulePage::OnSelected() {
    // This marks the load as started before the module has answered, so the question is asked at
    // the first selection only. A module that does not answer then leaves the page without a
    // staged load and without a poll.
    if (!BeginLoad()) return;
    // Asked as a board job, since a call made here would hold up the window.
    OnBoard(ModuleAnswers, [this](bool answers) {
        if (answers)
            RunLoad();
        else
            SetText(kStatusField, QStringLiteral("N/A"));
    });
}

void BatteryModulePage::Poll() {
    // The remainder wraps the rotation: polls 0 to 5 go through the six values in turn, and poll 7
    // gives 7 % 6 = 1, the battery state.
    Read(ReaderOf(kPollRotation[polls_ % std::size(kPollRotation)]));
    ++polls_;
}

// Flags add up: a bit that is clear in this event hides nothing, so an indicator from an earlier
// event stays beside the new ones.
void BatteryModulePage::ShowIndicators(uint8_t value) {
    for (const Indicator& indicator : kIndicators)
        if (value & indicator.bit) Control(indicator.field)->show();
    // A value with only bits that have no indicator still shows "Clear", while zero shows nothing.
    if (value != 0) Control(kClear)->show();
}

void BatteryModulePage::ClearIndicators() {
    for (const Indicator& indicator : kIndicators) Control(indicator.field)->hide();
    // The button goes with the indicators, and the next event with a value other than zero brings
    // it back.
    Control(kClear)->hide();
}

}  // namespace morvane::utility
