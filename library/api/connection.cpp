// Connect, ConnectPort and Disconnect: the serial link's exports.
#include "Morvane.h"
#include "device_link.h"
#include "relay_messages.h"

#include <cerrno>
#include <string_view>

// The public header restates the daemon's default socket for programs; it is the
// protocol's.
static_assert(std::string_view(MORVANE_DEFAULT_SOCKET) == morvane::relay::kDefaultSocket);

namespace {

// On failure errno holds the reason: the port's own (SerialPort::Open), or EAGAIN when
// the receive thread could not be started.
int32_t ConnectTo(const char* device) {
    using morvane::link::Connected;
    errno = 0;
    switch (morvane::link::DeviceLink::Instance().Connect(device)) {
    case Connected::kYes:
        return RC_SUCCESS;
    case Connected::kNoLine:
        if (errno == 0) errno = ENODEV;
        return RC_NOT_CONNECTED;
    case Connected::kNoThread:
        break;
    }
    errno = EAGAIN;
    return RC_THREAD_FAILED;
}

}  // namespace

extern "C" {

MORVANE_API int32_t Connect(void) { return ConnectTo(nullptr); }
MORVANE_API int32_t ConnectPort(const char* device) { return ConnectTo(device); }
MORVANE_API void Disconnect(void) { morvane::link::DeviceLink::Instance().Disconnect(); }

}  // extern "C"
