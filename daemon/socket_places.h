// The places on one of the daemon's sockets: at most `capacity` programs at once, and,
// where a share is set, at most that many of them from any one user, so that one user
// cannot lock everyone else (the monitoring agents on the read-only socket) out. Each
// refusal is worth one log line per episode: a socket that was full and has had a place
// free again, or a user who was at the share and has dropped below it, starts a new one.
#pragma once

#include <cstddef>
#include <map>
#include <set>
#include <sys/types.h>

namespace morvane::daemon {

class SocketPlaces {
public:
    // `user_share` 0: no limit per user.
    SocketPlaces(std::size_t capacity, std::size_t user_share) : capacity_(capacity), user_share_(user_share) {}

    enum class Verdict { kAdmitted, kSocketFull, kUserFull };
    // Takes a place for a program of `uid` when there is one.
    Verdict Take(uid_t uid);
    void Release(uid_t uid);
    // Whether this refusal begins an episode (and so is logged); counts it as logged.
    bool FirstOfEpisode(Verdict refusal, uid_t uid);

    std::size_t capacity() const { return capacity_; }
    std::size_t user_share() const { return user_share_; }

private:
    std::size_t capacity_;
    std::size_t user_share_;
    std::size_t taken_ = 0;
    std::map<uid_t, std::size_t> by_user_;
    bool full_logged_ = false;
    std::set<uid_t> user_full_logged_;
};

}  // namespace morvane::daemon
