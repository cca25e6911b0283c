#include "pages/battery_texts.h"

#include "text_rules.h"

namespace morvane::utility::battery {
namespace {

const char* const kThresholds[] = {"12.5V  11.5V  /  25.0V   23.0V", "13.0V  12.0V  /  26.0V   24.0V"};
const char* const kPowerModes[] = {"12V", "24V"};
const char* const kOutputLevels[] = {"Low", "High"};
const char* const kBatteryStates[] = {"N/A",          "Charge Finish.", "Charge Now.", "Discharge Now.",
                                      "Charge Stop.", "Idle."};
const char* const kDelayTimes[] = {"5 Mins", "10 Mins", "15 Mins", "20 Mins", "30 Mins", "45 Mins"};

}  // namespace

QString ModuleVersionText(int version) { return QString::asprintf("Pellix_R%02d", version); }

QString ModuleRevisionText(int revision) {
    return QString(QChar(static_cast<char16_t>(65u + static_cast<unsigned>(revision))));
}

QString ThresholdText(int range) { return TableText(kThresholds, range); }

QString PowerModeText(int type) { return TableText(kPowerModes, type); }

QString OutputLevelText(int level) { return TableText(kOutputLevels, level == 0 ? 0 : 1); }

QString BatteryStateText(int state) { return TableText(kBatteryStates, state); }

QString TemperatureText(int celsius) { return QString::number(celsius) + QStringLiteral("\u00B0C"); }

QString CapacityText(int percent) { return QString::asprintf("%d %%", percent); }

QString DelayTimeText(int option) { return TableText(kDelayTimes, option); }

QString DelayCountText(int seconds) { return QString::asprintf("%d Sec", seconds); }

QStringList OutputLevelItems() { return TableItems(kOutputLevels); }

QStringList DelayTimeItems() { return TableItems(kDelayTimes); }

}  // namespace morvane::utility::battery
