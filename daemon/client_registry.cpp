/*
 * Decides which connections to the daemon's sockets are let in and keeps a session for each one
 * admitted. Admit looks up the peer's credentials, applies a rate limit per uid, takes a place at
 * the socket and only then creates the session; Remove gives that place back, so every admitted
 * client must end there. Root, the daemon's own user and its group skip the rate limit and are
 * marked as privileged when a place is taken. The registry also spaces out the counters sent to a
 * client: CountersNow answers or postpones a request, and TakeCountersDue collects the postponed
 * ones.
 */
#include "client_registry.h"

#include "daemon_log.h"

#include <algorithm>
#include <unistd.h>

namespace morvane::daemon {
namespace {

constexpr std::size_t kUserShareDivisor = 4;
constexpr std::size_t kReservedDivisor = 8;
// The size of a user's token bucket: 16 connections may come at once before the steady rate
// applies.
constexpr double kConnectionBurst = 16;

}  // namespace

ClientRegistry::ClientRegistry(std::vector<Listener> listeners, std::size_t max_clients, gid_t own_group)
    : own_group_(own_group) {
    // With 64 places a user's share is 16 and 8 are reserved. The lower bound of 1 matters for
    // small limits, where 3 / 4 would give a share of 0.
    const std::size_t share = std::max<std::size_t>(1, max_clients / kUserShareDivisor);
    const std::size_t reserved = std::max<std::size_t>(1, max_clients / kReservedDivisor);
    for (Listener& listener : listeners) {
        // Read before the listener is moved into the socket entry on the next line.
        const bool read_only = listener.access == relay::Access::kReadOnly;
        sockets_.push_back({std::move(listener), SocketPlaces(max_clients, reserved, share, read_only)});
    }
}

bool ClientRegistry::Privileged(const std::optional<ucred>& peer) const {
    // A peer whose credentials are unknown is never privileged. The group test looks only at the
    // gid in those credentials, so supplementary groups do not count.
    return peer && (peer->uid == 0 || peer->uid == ::geteuid() || peer->gid == own_group_);
}

ClientRegistry::Pace ClientRegistry::Paced(uid_t uid, Clock::time_point now) {
    // A uid not yet known starts with a full bucket; a known one keeps its rate, as try_emplace
    // leaves an existing entry alone.
    auto [entry, made] = rates_.try_emplace(uid, Rate{kConnectionBurst, now});
    Rate& rate = entry->second;
    const double seconds = std::chrono::duration<double>(now - rate.at).count();
    rate.tokens = std::min(kConnectionBurst, rate.tokens + seconds * kConnectionsPerSecond);
    rate.at = now;
    const bool in_episode = rate.refused != 0 || rate.quiet != 0;
    // An episode of fast connecting ends only when the bucket is within one token of full, not at
    // the first free token, so a user hovering at the limit does not fill the log with starts and
    // ends.
    if (in_episode && rate.tokens >= kConnectionBurst - 1) {
        Log(Priority::kNotice,
            "uid %u connects slowly enough again; of its connections meanwhile %llu were closed at once and %llu "
            "not logged one by one",
            static_cast<unsigned>(uid), static_cast<unsigned long long>(rate.refused),
            static_cast<unsigned long long>(rate.quiet));
        rate.refused = rate.quiet = 0;
    }
    if (rate.tokens < 1) {
        if (rate.refused++ == 0 && rate.quiet == 0) {
            Log(Priority::kWarning,
                "uid %u connects more than %.0f times a second: its connections past that are closed at once",
                static_cast<unsigned>(uid), kConnectionsPerSecond);
        }
        // A refused connection costs no token, so refusals do not delay the user's recovery.
        return Pace::kTooFast;
    }
    // From a full bucket of 16 this leaves 15, hence the comparison with kConnectionBurst - 1
    // further down. An entry that gets that far has no open episode, so erasing it loses no
    // counts.
    rate.tokens -= 1;
    if (rate.refused != 0 || rate.quiet != 0) {
        ++rate.quiet;
        return Pace::kQuietly;
    }
    // A user at a full bucket need not be remembered.
    if (rate.tokens >= kConnectionBurst - 1 && rates_.size() > 64) rates_.erase(entry);
    return Pace::kLogged;
}

std::variant<ClientRegistry::ClientId, ClientRegistry::Refusal> ClientRegistry::Admit(std::size_t index, int fd,
                                                                                      Clock::time_point now) {
    Socket& socket = sockets_[index];
    const auto peer = PeerOf(fd);
    // Peers without credentials all count as this one uid and so share one rate and one share of
    // places.
    const uid_t uid = peer ? peer->uid : static_cast<uid_t>(-1);
    const bool privileged = Privileged(peer);
    const Pace pace = privileged ? Pace::kLogged : Paced(uid, now);
    // Checked before a place is taken, so a connection that comes too fast has nothing to give
    // back.
    if (pace == Pace::kTooFast) return Refusal::kTooFast;
    if (const auto verdict = socket.places.Take(uid, privileged); verdict != SocketPlaces::Verdict::kAdmitted) {
        // A socket with only reserved places left counts as full in the returned refusal; just the
        // log tells the two cases apart.
        const bool full = verdict != SocketPlaces::Verdict::kUserFull;
        // Limits the log to the first refusal of an episode; the later ones are still refused, but
        // silently.
        if (socket.places.FirstOfEpisode(verdict, uid)) {
            if (verdict == SocketPlaces::Verdict::kSocketFull) {
                Log(Priority::kWarning, "%s has all its %zu places taken: new programs are turned away",
                    socket.listener.path.c_str(), socket.places.capacity());
            } else if (verdict == SocketPlaces::Verdict::kOnlyKeptLeft) {
                Log(Priority::kWarning,
                    "%s has only the places kept for root and the daemon's group left: new programs of other "
                    "users are turned away",
                    socket.listener.path.c_str());
            } else {
                Log(Priority::kWarning, "uid %u holds %zu places at %s, its share: its new programs are turned away",
                    static_cast<unsigned>(uid), socket.places.user_share(), socket.listener.path.c_str());
            }
        }
        return full ? Refusal::kSocketFull : Refusal::kUserFull;
    }
    // From here on the place belongs to this id and is freed by Remove. The session keeps the pace
    // too, as a flag for a connection that is not to be logged by itself.
    const ClientId id = next_id_++;
    clients_.emplace(id, std::make_unique<ClientSession>(fd, index, socket.listener.access, peer, privileged,
                                                         pace == Pace::kQuietly));
    return id;
}

// The registry keeps ownership: the pointer is valid until the client is removed, and is null for
// an unknown id.
ClientSession* ClientRegistry::Find(ClientId id) {
    const auto client = clients_.find(id);
    return client == clients_.end() ? nullptr : client->second.get();
}

void ClientRegistry::Remove(ClientId id) {
    const auto client = clients_.find(id);
    // An unknown id is ignored, so removing a client twice does not release its place twice.
    if (client == clients_.end()) return;
    // Must come before the erase, since the socket index, uid and privilege are read from the
    // session.
    sockets_[client->second->listener()].places.Release(client->second->uid(), client->second->privileged());
    clients_.erase(client);
}

// Returns copies of the ids, so the caller may remove clients while going through them.
std::vector<ClientRegistry::ClientId> ClientRegistry::Everyone() const {
    std::vector<ClientId> everyone;
    for (const auto& [id, client] : clients_) everyone.push_back(id);
    return everyone;
}

// The id must be that of a present client, as at() throws otherwise. True means the counters may
// go out now. A request too soon after the last ones is put off until kCountersEvery after them,
// and newly_due is set only by the request that creates this deadline; further requests before it
// add nothing.
bool ClientRegistry::CountersNow(ClientId id, Clock::time_point now, std::optional<Clock::time_point>& newly_due) {
    ClientSession& client = *clients_.at(id);
    newly_due.reset();
    if (client.counters_due) return false;  // asked already: it has them when due
    if (now - client.counters_last >= kCountersEvery) {
        client.counters_last = now;
        return true;
    }
    client.counters_due = client.counters_last + kCountersEvery;
    newly_due = client.counters_due;
    return false;
}

std::vector<ClientRegistry::ClientId> ClientRegistry::TakeCountersDue(Clock::time_point now) {
    std::vector<ClientId> due;
    for (auto& [id, client] : clients_) {
        if (!client->counters_due || *client->counters_due > now) continue;
        client->counters_due.reset();
        // The next interval runs from the actual time, not from the deadline, so a late call does
        // not bring two sets of counters close together.
        client->counters_last = now;
        due.push_back(id);
    }
    return due;
}

// The earliest deadline among the waiting clients, or nothing when none waits.
std::optional<ClientRegistry::Clock::time_point> ClientRegistry::NextCountersDue() const {
    std::optional<Clock::time_point> next;
    for (const auto& [id, client] : clients_) {
        if (client->counters_due && (!next || *client->counters_due < *next)) next = client->counters_due;
    }
    return next;
}

}  // namespace morvane::daemon
