/*
 * Turns the battery module's raw numbers into display strings. Coded settings are looked up in
 * vocabulary tables through RowText or NamedText, while measurements are formatted directly. The
 * selector lists draw on the same tables as the single texts, so a changed row reaches both.
 */
#include "pages/battery_texts.h"

#include "board_vocabulary/battery_module.h"
#include "board_vocabulary/io.h"
#include "board_vocabulary/versions.h"
#include "text_rules.h"

namespace morvane::utility::battery {
namespace v = vocabulary;
namespace {

// The divisor is floating point to keep the fraction: 11500 gives 11.5, where integer division
// would give 11.
double Volts(int32_t millivolts) { return millivolts / 1000.0; }

QString DelayTime(int32_t seconds) { return DurationText(seconds, "Sec"); }

}  // namespace

QString ModuleVersionText(int version) {
    return ViewText(v::kBatteryFirmwarePrefix) + QString::asprintf("%02d", version);
}

QString ModuleRevisionText(int revision) {
    const auto letter = v::RevisionLetter(revision);
    // A revision without a letter shows kUndefinedText, so an empty result is not dereferenced.
    return letter ? QString(QLatin1Char(*letter)) : kUndefinedText;
}

// The high and low thresholds of a 12 V vehicle, then of a 24 V one.
QString ThresholdText(int range) {
    return RowText(v::kBatteryThresholdRanges, range, [](const v::ThresholdRange& row) {
        return QString::asprintf("%.1fV  %.1fV  /  %.1fV   %.1fV", Volts(row.high_12v_mv), Volts(row.low_12v_mv),
                                 Volts(row.high_24v_mv), Volts(row.low_24v_mv));
    });
}

QString PowerModeText(int type) {
    return RowText(v::kBatteryPowerModeVolts, type, [](int32_t volts) { return QString::asprintf("%dV", volts); });
}

// Folds every nonzero level to 1 before the lookup, so 5 reads the same as 1.
QString OutputLevelText(int level) { return NamedText(v::kLevels, level == 0 ? 0 : 1); }

// The page ends each state's name with a full stop; "N/A" names no state.
QString BatteryStateText(int state) {
    const QString text = NamedText(v::kBatteryStates, state);
    // State 0, negative states and undefined ones keep their text without the full stop.
    return state > 0 && text != kUndefinedText ? text + QLatin1Char('.') : text;
}

QString TemperatureText(int celsius) { return QString::number(celsius) + QStringLiteral("\u00B0C"); }

QString CapacityText(int percent) { return QString::asprintf("%d %%", percent); }

QString DelayTimeText(int option) { return RowText(v::kBatteryDelaySeconds, option, DelayTime); }

// Takes the seconds themselves, not a table position as DelayTimeText does.
QString DelayCountText(int seconds) { return QString::asprintf("%d Sec", seconds); }

QStringList OutputLevelItems() { return NamedItems(v::kLevels); }

QStringList DelayTimeItems() { return RowItems(v::kBatteryDelaySeconds, DelayTime); }

}  // namespace morvane::utility::battery
