/*
 * Formats board settings as single texts and as selector lists. Coded settings go through
 * NamedText or RowText to a vocabulary table, and their lists draw on the same table. The SIM
 * texts build on each other: SimRoutingText joins two SimRouteText results, and each of those
 * picks from the module and card lists.
 */
#include "pages/config_texts.h"

#include "board_vocabulary/io.h"
#include "board_vocabulary/power.h"
#include "board_vocabulary/sim_routing.h"
#include "board_vocabulary/versions.h"
#include "text_rules.h"

#include <array>

namespace morvane::utility {
namespace v = vocabulary;
namespace {

constexpr std::array<std::string_view, 2> kLed{"LED OFF", "LED ON"};

// Dividing by 1000.0 keeps the tenths that the "%.1f" formats show: 9500 gives 9.5.
double Volts(int32_t millivolts) { return millivolts / 1000.0; }

}  // namespace

QString McuVersionText(int version) { return ViewText(v::kMcuFirmwarePrefix) + QString::asprintf("%02d", version); }

QString FrequencyText(int hertz) { return QString::asprintf("%d Hz", hertz); }

QString SecondsText(int seconds) { return QString::asprintf("%d Sec", seconds); }

QStringList SimWwanItems() {
    return RowItems(v::kSimRouting, [](const v::WwanModule& module) {
        return QStringLiteral("WWAN %1 (%2)").arg(module.number).arg(ViewText(module.connector));
    });
}

QStringList SimCardItems(int wwan) {
    // Any wwan other than 0 selects the second module, so the table index stays at 0 or 1 even for
    // a negative argument.
    const v::WwanModule& module = v::kSimRouting[wwan == 0 ? 0 : 1];
    return RowItems(module.cards, [](int32_t card) { return QStringLiteral("SIM Card %1").arg(card); });
}

QString SimRouteText(int wwan, int selection) {
    const QStringList modules = SimWwanItems();
    const QStringList cards = SimCardItems(wwan);
    // Both bounds are checked before either list is indexed. SimCardItems alone would not reveal a
    // bad wwan: for -1 it returns the second module's cards, and this test turns the result into
    // kUndefinedText.
    if (wwan < 0 || wwan >= modules.size() || selection < 0 || selection >= cards.size()) return kUndefinedText;
    return modules[wwan] + QStringLiteral(" => ") + cards[selection];
}

// Each selection is a position in that module's own card list, not a card number. The two are
// checked separately, so one can be undefined while the other still shows its route.
QString SimRoutingText(int wwan1_selection, int wwan2_selection) {
    return SimRouteText(0, wwan1_selection) + QStringLiteral(",   ") + SimRouteText(1, wwan2_selection);
}

// Passes the level on unchanged, unlike the Battery page's OutputLevelText, which folds nonzero
// values to 1.
QString LevelText(int level) { return NamedText(v::kLevels, level); }

QStringList LevelItems() { return NamedItems(v::kLevels); }

QString LedText(int state) { return NamedText(kLed, state); }

QString Cn9Text(int type) { return NamedText(v::kCn9Modes, type); }

QStringList Cn9Items() { return NamedItems(v::kCn9Modes); }

// 12 V system start-up and shut-down, then 24 V system start-up and shut-down.
QString ProtectionLevelText(int level) {
    return RowText(v::kProtectionLevels, level, [](const v::ProtectionLevel& row) {
        return QString::asprintf("%.1fV  %.1fV    %.1fV   %.1fV", Volts(row.startup_12v_mv), Volts(row.shutdown_12v_mv),
                                 Volts(row.startup_24v_mv), Volts(row.shutdown_24v_mv));
    });
}

QStringList ProtectionLevelItems() {
    // Calls the field's own formatter for each row number, so item 2 is exactly the text of level
    // 2.
    return ItemsOf(ProtectionLevelText, static_cast<int>(v::kProtectionLevels.size()));
}

QString PowerTypeText(int type) { return NamedText(v::kPowerTypes, type); }

// The delay fields write seconds "sec", the delay lists "Sec".
QString PowerOffDelayText(int code) {
    return RowText(v::kPowerOffDelaySeconds, code, [](int32_t seconds) { return DurationText(seconds, "sec"); });
}

QString PowerOnDelayText(int code) {
    return RowText(v::kPowerOnDelaySeconds, code, [](int32_t seconds) { return DurationText(seconds, "sec"); });
}

QStringList PowerOffDelayItems() {
    return RowItems(v::kPowerOffDelaySeconds, [](int32_t seconds) { return DurationText(seconds, "Sec"); });
}

// The power-on list spells its one-minute item without the blank.
QStringList PowerOnDelayItems() {
    return RowItems(v::kPowerOnDelaySeconds, [](int32_t seconds) {
        // Just the value 60 is special here; PowerOnDelayText sends it through DurationText like
        // the rest, so do not match list items against field texts.
        return seconds == 60 ? QStringLiteral("1Min") : DurationText(seconds, "Sec");
    });
}

// A count of 3 asks for text(0), text(1) and text(2); zero or a negative count gives an empty
// list. The parameter is a plain function pointer, so a capturing lambda will not convert to it.
QStringList ItemsOf(QString (*text)(int), int count) {
    QStringList items;
    for (int value = 0; value < count; ++value) items << text(value);
    return items;
}

}  // namespace morvane::utility
