// Connect, ConnectPort and Disconnect: the serial link's exports.
#include "Morvane.h"
#include "device_link.h"

extern "C" {

MORVANE_API int32_t Connect(void) { return morvane::link::DeviceLink::Instance().Connect(nullptr); }
MORVANE_API int32_t ConnectPort(const char* device) { return morvane::link::DeviceLink::Instance().Connect(device); }
MORVANE_API void Disconnect(void) { morvane::link::DeviceLink::Instance().Disconnect(); }

}  // extern "C"
