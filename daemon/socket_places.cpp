/*
 * Counts the admitted programs of a socket, in total and per user, and remembers which refusals
 * were logged until a release ends the episode.
 */
#include "socket_places.h"

#include <utility>

namespace morvane::daemon {

SocketPlaces::Verdict SocketPlaces::Take(uid_t uid) {
    // Checked before by_user_[uid] can create an entry, so a full socket leaves no zero count
    // behind for a refused user.
    if (taken_ >= capacity_) return Verdict::kSocketFull;
    std::size_t& mine = by_user_[uid];
    if (user_share_ != 0 && mine >= user_share_) return Verdict::kUserFull;
    ++mine;
    ++taken_;
    return Verdict::kAdmitted;
}

void SocketPlaces::Release(uid_t uid) {
    const auto user = by_user_.find(uid);
    if (user == by_user_.end() || user->second == 0) return;
    --taken_;
    full_logged_ = false;
    if (--user->second < user_share_) user_full_logged_.erase(uid);
    if (user->second == 0) by_user_.erase(user);
}

bool SocketPlaces::FirstOfEpisode(Verdict refusal, uid_t uid) {
    if (refusal == Verdict::kSocketFull) return !std::exchange(full_logged_, true);
    return user_full_logged_.insert(uid).second;
}

}  // namespace morvane::daemon
