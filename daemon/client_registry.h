// The programs connected to the daemon: the listening sockets, the places on each per
// socket and per user (socket_places.h), each program's session, how fast each user may
// connect and how often each program may have the counters. It decides who is admitted
// and keeps the sessions; the loop does the reading and writing.
#pragma once

#include "client_session.h"
#include "relay_messages.h"
#include "socket_places.h"

#include <chrono>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <sys/types.h>
#include <variant>
#include <vector>

namespace morvane::daemon {

struct Listener {
    int fd;
    relay::Access access;
    std::string path;  // for the log
};

// A user other than root and the daemon's group connects at most this many times a second,
// after a burst of 16 (its share of the default places); connections past that are closed
// at once. Such an episode is logged when it begins and when it ends (with its count);
// the connections admitted meanwhile are not logged one by one.
inline constexpr double kConnectionsPerSecond = 10;
// A program has the counters at most this often; asked more often, it has them when the
// time comes, once for all it asked meanwhile.
inline constexpr std::chrono::milliseconds kCountersEvery{250};

class ClientRegistry {
public:
    using Clock = std::chrono::steady_clock;
    using ClientId = uint64_t;

    // `max_clients`: the places on each socket, a quarter of them per user, an eighth kept
    // for root and `own_group`.
    ClientRegistry(std::vector<Listener> listeners, std::size_t max_clients, gid_t own_group);

    std::size_t SocketCount() const { return sockets_.size(); }
    const Listener& listener(std::size_t socket) const { return sockets_[socket].listener; }
    // Out of descriptors: a socket is not watched until a program leaves.
    bool& paused(std::size_t socket) { return sockets_[socket].paused; }

    enum class Refusal { kSocketFull, kUserFull, kTooFast };
    // Takes the program accepted as `fd` at `socket` when it has a place and comes within
    // its user's rate (logging the first refusal of each episode): its session, which owns
    // `fd` from then on; or why not (the caller closes `fd`).
    std::variant<ClientId, Refusal> Admit(std::size_t socket, int fd, Clock::time_point now);
    ClientSession* Find(ClientId id);
    // Ends the session and frees its place.
    void Remove(ClientId id);
    std::vector<ClientId> Everyone() const;
    std::size_t size() const { return clients_.size(); }

    // Whether `id` may have the counters now. When not, it has them when due (once for
    // all it asks meanwhile): `newly_due` tells when that is, the first time it is put off.
    bool CountersNow(ClientId id, Clock::time_point now, std::optional<Clock::time_point>& newly_due);
    // The programs due the counters by `now`, and when the next is.
    std::vector<ClientId> TakeCountersDue(Clock::time_point now);
    std::optional<Clock::time_point> NextCountersDue() const;

private:
    struct Socket {
        Listener listener;
        SocketPlaces places;
        bool paused = false;
    };
    struct Rate {
        double tokens;
        Clock::time_point at;
        uint64_t refused = 0;  // in the episode that goes on
        uint64_t quiet = 0;    // admitted in it, not logged one by one
    };
    enum class Pace { kLogged, kQuietly, kTooFast };
    bool Privileged(const std::optional<ucred>& peer) const;
    // Whether a connection of `uid` now comes within its rate, and is logged.
    Pace Paced(uid_t uid, Clock::time_point now);

    std::vector<Socket> sockets_;
    gid_t own_group_;
    ClientId next_id_ = 1;
    std::map<ClientId, std::unique_ptr<ClientSession>> clients_;
    std::map<uid_t, Rate> rates_;
};

}  // namespace morvane::daemon
