/*
 * Admits programs to a limited number of places by counts kept in total, for the unprivileged and
 * per user; Release lowers what Take raised and re-arms the flags by which FirstOfEpisode reports
 * a refusal once.
 */
#include "socket_places.h"

#include <utility>

namespace morvane::daemon {

SocketPlaces::Verdict SocketPlaces::Take(uid_t uid, bool privileged) {
    if (taken_ >= capacity_) return Verdict::kSocketFull;
    // With 10 places and 2 reserved, a ninth unprivileged program is refused (8 + 2 >= 10), even
    // while no privileged one holds a place.
    if (!privileged && taken_by_others_ + reserved_ >= capacity_) return Verdict::kOnlyKeptLeft;
    // This may insert a zero count, but the refusal below needs a count of at least a nonzero
    // share, so none is left behind.
    std::size_t& mine = by_user_[uid];
    const bool bound = user_share_ != 0 && (share_binds_privileged_ || !privileged);
    if (bound && mine >= user_share_) return Verdict::kUserFull;
    ++mine;
    ++taken_;
    if (!privileged) ++taken_by_others_;
    return Verdict::kAdmitted;
}

// `privileged` must match the value given to Take, or taken_by_others_ drifts.
void SocketPlaces::Release(uid_t uid, bool privileged) {
    const auto user = by_user_.find(uid);
    if (user == by_user_.end() || user->second == 0) return;
    --taken_;
    if (!privileged) --taken_by_others_;
    full_logged_ = false;
    if (!privileged) only_kept_logged_ = false;
    // The decrement sits in this test; the next line relies on the lowered count.
    if (--user->second < user_share_) user_full_logged_.erase(uid);
    if (user->second == 0) by_user_.erase(user);
}

bool SocketPlaces::FirstOfEpisode(Verdict refusal, uid_t uid) {
    if (refusal == Verdict::kSocketFull) return !std::exchange(full_logged_, true);
    if (refusal == Verdict::kOnlyKeptLeft) return !std::exchange(only_kept_logged_, true);
    return user_full_logged_.insert(uid).second;
}

}  // namespace morvane::daemon
