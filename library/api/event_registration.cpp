// Registration of the event callbacks (a null callback stops that kind of delivery), and
// the count of events dropped while their callbacks fell behind.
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

MORVANE_API int32_t GetDroppedEvents(uint32_t* keys, uint32_t* alarms, uint32_t* battery) {
    if (keys == nullptr || alarms == nullptr || battery == nullptr) return RC_NULL_POINTER;
    const morvane::link::DroppedEvents dropped = morvane::link::DroppedCounts();
    *keys = dropped.keys;
    *alarms = dropped.alarms;
    *battery = dropped.battery;
    return RC_SUCCESS;
}

}  // extern "C"
