// The library's one serial connection: the port, its receive thread and the one pending
// request. The link knows frames, not exports: a transaction (transaction.h) says which
// frame answers its request, and every frame that answers nothing pending goes to the
// sink for unsolicited frames (the events, device_events.h).
//
// Locks, and the only ways they nest:
//   the transaction lock (transaction.cpp), held by one export across its whole exchange,
//   wait included, then briefly port_mutex_ or the pending request's mutex, one at a time;
//   control_mutex_, held by Connect and Disconnect, then briefly port_mutex_ or the
//   pending request's mutex, one at a time.
// Connect and Disconnect never take the transaction lock, so a disconnect ends a waiting
// call at once instead of queueing behind it. The receive thread takes the pending
// request's mutex and, never nested with it, the events' own (device_events.cpp).
// Callbacks run on threads of their own that hold none of these.
#pragma once

#include "pending_request.h"
#include "serial_port.h"

#include <memory>
#include <mutex>
#include <span>
#include <thread>

namespace morvane::link {

enum class Connected { kYes, kNoPort, kNoThread };

class DeviceLink {
public:
    // The process-wide link (never destroyed; the library's unload hook disconnects it).
    static DeviceLink& Instance();

    // Opens `device`, or with null the port that MORVANE_PORT or the defaults name, and
    // returns once the receive thread runs. Any earlier connection is closed first.
    // MORVANE_TRACE and MORVANE_REALTIME are read afresh each time.
    Connected Connect(const char* device);
    void Disconnect();

    bool IsOpen() const;
    // Writes one complete frame within the port's write limit; false when the port is
    // closed or the write fails.
    bool Write(std::span<const uint8_t> frame) const;

    PendingRequest& Pending() { return pending_; }

private:
    DeviceLink() = default;
    void StopReceiver();
    std::shared_ptr<const SerialPort> Port() const;

    std::mutex control_mutex_;
    mutable std::mutex port_mutex_;  // guards port_
    std::shared_ptr<const SerialPort> port_;
    std::thread receiver_;
    int wake_fd_ = -1;  // wakes the receive thread to stop it
    PendingRequest pending_;
};

}  // namespace morvane::link
