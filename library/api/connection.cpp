// Connect and Disconnect: the serial link's exports.
#include "Morvane.h"
#include "device_link.h"

extern "C" {

MORVANE_API int32_t Connect(void) { return morvane::link::DeviceLink::Instance().Connect(); }
MORVANE_API void Disconnect(void) { morvane::link::DeviceLink::Instance().Disconnect(); }

}  // extern "C"
