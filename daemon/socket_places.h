// The places on one of the daemon's sockets: at most `capacity` programs at once. The last
// `reserved` places are kept for root and the daemon's own group, so that no other user
// locks them out, and where a share is set, no user holds more than that many (on the
// control socket root and the daemon's group are exempt from the share, whose members
// are the ones the share is for). Each refusal is worth one log line per episode: a
// socket that was full and has had a place free again, or a user who was at the share and
// has dropped below it, starts a new one.
#pragma once

#include <cstddef>
#include <map>
#include <set>
#include <sys/types.h>

namespace morvane::daemon {

class SocketPlaces {
public:
    // `user_share` 0: no limit per user; `share_binds_privileged`: whether root and the
    // daemon's group are held to the share too.
    SocketPlaces(std::size_t capacity, std::size_t reserved, std::size_t user_share, bool share_binds_privileged)
        : capacity_(capacity),
          reserved_(reserved),
          user_share_(user_share),
          share_binds_privileged_(share_binds_privileged) {}

    enum class Verdict {
        kAdmitted,
        kSocketFull,
        kOnlyKeptLeft,  // the places left are kept for root and the daemon's group
        kUserFull,
    };
    // Takes a place for a program of `uid` when there is one; `privileged`: root or the
    // daemon's own group.
    Verdict Take(uid_t uid, bool privileged);
    void Release(uid_t uid, bool privileged);
    // Whether this refusal begins an episode (and so is logged); counts it as logged.
    bool FirstOfEpisode(Verdict refusal, uid_t uid);

    std::size_t capacity() const { return capacity_; }
    std::size_t user_share() const { return user_share_; }

private:
    std::size_t capacity_;
    std::size_t reserved_;
    std::size_t user_share_;
    bool share_binds_privileged_;
    std::size_t taken_ = 0;
    std::size_t taken_by_others_ = 0;  // by neither root nor the daemon's group
    std::map<uid_t, std::size_t> by_user_;
    bool full_logged_ = false;
    bool only_kept_logged_ = false;
    std::set<uid_t> user_full_logged_;
};

}  // namespace morvane::daemon
