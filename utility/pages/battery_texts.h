// How the Battery page shows the battery module's values (their own namespace: the
// other pages show values of the same names differently).
#pragma once

#include <QString>
#include <QStringList>

namespace morvane::utility::battery {

QString ModuleVersionText(int version);    // "Pellix_R%02d"
QString ModuleRevisionText(int revision);  // the letter 'A' + revision
QString ThresholdText(int range);          // the two pairs of thresholds of a setting
QString PowerModeText(int type);           // "12V", "24V"
QString OutputLevelText(int level);        // 0 "Low", any other "High"
QString BatteryStateText(int state);       // "N/A", "Charge Finish.", ... "Idle."
QString TemperatureText(int celsius);      // "25°C"
QString CapacityText(int percent);         // "87 %"
QString DelayTimeText(int option);         // "5 Mins" ... "45 Mins"
QString DelayCountText(int seconds);       // "%d Sec"

// The items of the selectors: the output levels and the delay times, by value.
QStringList OutputLevelItems();
QStringList DelayTimeItems();

}  // namespace morvane::utility::battery
