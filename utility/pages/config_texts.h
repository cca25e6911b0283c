// The texts of the three Config pages: how a value the board reports reads in a field,
// and the items of the lists from which a new value is chosen. Where an item and the
// text of the same value differ ("20 Sec" against "20 sec"), both are kept here, side
// by side. The texts drawn from a table give "Undefined" for a value outside it.
#pragma once

#include <QString>
#include <QStringList>

namespace morvane::utility {

// ---- Config 1: system information ----
QString McuVersionText(int version);                              // "KM730R%02d"
QString FrequencyText(int hertz);                                 // "%d Hz"
inline const QString kUnknownFrequency = QStringLiteral("? Hz");  // a failed frequency query
QString SecondsText(int seconds);                                 // "%d Sec", the watchdog's time-out

// ---- Config 1: SIM card routing ----
// The WWAN modules as the routing list names them.
QStringList SimWwanItems();
// The SIM cards a module can be routed to, as its list offers them: for WWAN 1 (index 0)
// cards 2 and 3, for any other choice cards 1 and 2.
QStringList SimCardItems(int wwan);
// One module's routing, e.g. "WWAN 1 (CN11) => SIM Card 3"; "Undefined" for a selection
// or module outside 0 and 1.
QString SimRouteText(int wwan, int selection);
// Both modules' routings on one line.
QString SimRoutingText(int wwan1_selection, int wwan2_selection);

// ---- Config 2 ----
QString LevelText(int level);  // digital inputs and outputs: 0 "Low", 1 "High"
QStringList LevelItems();
QString LedText(int state);  // 0 "LED OFF", 1 "LED ON"
QString Cn9Text(int type);   // 0 "SATA", 1 "PCIE"
QStringList Cn9Items();

// ---- Config 3 ----
QString ProtectionLevelText(int level);  // the start-up and shut-down voltages of levels 0 to 3
QStringList ProtectionLevelItems();
QString PowerTypeText(int type);      // 0 "9~36V(default)" ... 3 "12V"
QString PowerOffDelayText(int code);  // 0 "20 sec" ... 7 "18 Hours"
QString PowerOnDelayText(int code);   // 0 "10 sec" ... 7 "1 Hour"
QStringList PowerOffDelayItems();     // "20 Sec", "1 Min", ...
QStringList PowerOnDelayItems();      // "10 Sec", "30 Sec", "1Min", ...

// The texts of values 0 to count - 1, for a list whose items read as its field does.
QStringList ItemsOf(QString (*text)(int), int count);

}  // namespace morvane::utility
