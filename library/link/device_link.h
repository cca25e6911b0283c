// The library's one connection to the board: its line (the serial port, or morvaned's
// socket), the line's reader and the receive thread.
// The link knows frames, not exports: a transaction (transaction.h) says which frame
// answers its request and reads the line itself while it waits (line_reader.h); every
// frame that answers nothing pending goes to the sink for unsolicited frames (the
// events, device_events.h).
//
// Locks, and the only ways they nest:
//   the transaction lock (transaction.cpp), held by one export across its whole exchange,
//   wait included, then briefly line_mutex_, then the line reader's own for the exchange;
//   control_mutex_, held by Connect and Disconnect, then briefly line_mutex_.
// Connect and Disconnect never take the transaction lock, so a disconnect ends a waiting
// call at once instead of queueing behind it. The receive thread takes only the line
// reader's lock, and the events' own (device_events.cpp) under it, as a waiting caller
// does. Callbacks run on the events' delivery threads (device_events.h), which hold none
// of these while a callback runs.
#pragma once

#include "line_reader.h"

#include <memory>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

namespace morvane::link {

enum class Connected { kYes, kNoLine, kNoThread };

class DeviceLink {
public:
    // The process-wide link (never destroyed; the library's unload hook disconnects it).
    static DeviceLink& Instance();

    // Opens `device` (a serial port or morvaned's socket), or with null the first line
    // of the search order (device_link.cpp), and returns once the receive thread runs. Any earlier connection is closed
    // first. MORVANE_TRACE and MORVANE_REALTIME are read afresh each time.
    Connected Connect(const char* device);
    void Disconnect();

    bool IsOpen() const { return Line() != nullptr; }
    // The open connection's reader, kept alive by the caller while it uses it; null when
    // closed.
    std::shared_ptr<LineReader> Line() const;

    // Around fork (fork_safety.cpp): the parent holds line_mutex_ across the fork, so that
    // the child finds line_ whole; the child then forgets the parent's connection without
    // touching it, and is disconnected.
    void BeforeFork();
    void AfterForkInParent();
    void AfterForkInChild();

    // Which device a line is, whatever path named it: a later connection to the same one
    // takes over its settling.
    struct LineIdentity {
        unsigned long long device = 0;
        unsigned long long inode = 0;
        bool operator==(const LineIdentity&) const = default;
    };

private:
    template <class T>
    friend T& NeverDestroyed();
    DeviceLink() = default;
    void StopReceiver();

    std::mutex control_mutex_;
    mutable std::mutex line_mutex_;  // guards line_
    std::shared_ptr<LineReader> line_;
    LineIdentity line_identity_;
    std::thread receiver_;
    // In a child after fork: the parent's readers, inert, kept rather than destroyed.
    std::vector<std::shared_ptr<LineReader>> abandoned_;
    // What the last connection left unsettled, and on which line.
    std::optional<LineReader::Unsettled> unsettled_;
    LineIdentity unsettled_line_;
};

}  // namespace morvane::link
