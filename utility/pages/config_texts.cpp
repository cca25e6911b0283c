#include "pages/config_texts.h"

#include "text_rules.h"

namespace morvane::utility {
namespace {

const char* const kSimWwan[] = {"WWAN 1 (CN11)", "WWAN 2 (CN12)"};
const char* const kSimCardsOfWwan1[] = {"SIM Card 2", "SIM Card 3"};
const char* const kSimCardsOfWwan2[] = {"SIM Card 1", "SIM Card 2"};
const char* const kLevel[] = {"Low", "High"};
const char* const kLed[] = {"LED OFF", "LED ON"};
const char* const kCn9[] = {"SATA", "PCIE"};
// 12 V system start-up and shut-down, then 24 V system start-up and shut-down.
const char* const kProtectionLevel[] = {
    "11.5V  10.5V    23.0V   21.0V",
    "12.0V  11.0V    24.0V   22.0V",
    "12.5V  11.0V    25.0V   22.0V",
    "12.5V  11.5V    25.0V   23.0V",
};
const char* const kPowerType[] = {"9~36V(default)", "Reserved(9~36)", "24V", "12V"};
// The delay fields and the delay lists spell some values differently.
const char* const kPowerOffDelay[] = {"20 sec",  "1 Min",  "5 Mins",  "10 Mins",
                                      "30 Mins", "1 Hour", "6 Hours", "18 Hours"};
const char* const kPowerOffDelayItems[] = {"20 Sec",  "1 Min",  "5 Mins",  "10 Mins",
                                           "30 Mins", "1 Hour", "6 Hours", "18 Hours"};
const char* const kPowerOnDelay[] = {"10 sec", "30 sec", "1 Min", "5 Mins", "10 Mins", "15 Mins", "30 Mins", "1 Hour"};
const char* const kPowerOnDelayItems[] = {"10 Sec",  "30 Sec",  "1Min",    "5 Mins",
                                          "10 Mins", "15 Mins", "30 Mins", "1 Hour"};

}  // namespace

QString McuVersionText(int version) { return QString::asprintf("KM730R%02d", version); }

QString FrequencyText(int hertz) { return QString::asprintf("%d Hz", hertz); }

QString SecondsText(int seconds) { return QString::asprintf("%d Sec", seconds); }

QStringList SimWwanItems() { return TableItems(kSimWwan); }

QStringList SimCardItems(int wwan) { return wwan == 0 ? TableItems(kSimCardsOfWwan1) : TableItems(kSimCardsOfWwan2); }

QString SimRouteText(int wwan, int selection) {
    const QStringList modules = SimWwanItems();
    const QStringList cards = SimCardItems(wwan);
    if (wwan < 0 || wwan >= modules.size() || selection < 0 || selection >= cards.size())
        return QStringLiteral("Undefined");
    return modules[wwan] + QStringLiteral(" => ") + cards[selection];
}

QString SimRoutingText(int wwan1_selection, int wwan2_selection) {
    return SimRouteText(0, wwan1_selection) + QStringLiteral(",   ") + SimRouteText(1, wwan2_selection);
}

QString LevelText(int level) { return TableText(kLevel, level); }

QString LedText(int state) { return TableText(kLed, state); }

QString Cn9Text(int type) { return TableText(kCn9, type); }

QString ProtectionLevelText(int level) { return TableText(kProtectionLevel, level); }

QString PowerTypeText(int type) { return TableText(kPowerType, type); }

QString PowerOffDelayText(int code) { return TableText(kPowerOffDelay, code); }

QString PowerOnDelayText(int code) { return TableText(kPowerOnDelay, code); }

QStringList PowerOffDelayItems() { return TableItems(kPowerOffDelayItems); }

QStringList PowerOnDelayItems() { return TableItems(kPowerOnDelayItems); }

QStringList ItemsOf(QString (*text)(int), int count) {
    QStringList items;
    for (int value = 0; value < count; ++value) items << text(value);
    return items;
}

}  // namespace morvane::utility
