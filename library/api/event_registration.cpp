// Registration of the event callbacks; a null callback stops that kind of delivery.
#include "Morvane.h"
#include "device_events.h"

extern "C" {

MORVANE_API void RegisterKeyCallBackFunction(KeyCallback callback) { morvane::link::SetKeyHandler(callback); }
MORVANE_API void RegisterSystemAlarmCallBackFunction(SystemAlarmCallback callback) {
    morvane::link::SetSystemAlarmHandler(callback);
}
MORVANE_API void ExBat_RegisterBatteryCallBackFunction(BatteryCallback callback) {
    morvane::link::SetBatteryHandler(callback);
}

}  // extern "C"
