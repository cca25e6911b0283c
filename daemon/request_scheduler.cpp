/*
 * Queues requests per user and lets one at a time hold the line, so that nobody can tie it up with
 * requests that go unanswered. Take files a request, Next moves one into on_line_, and Answer or
 * Expire ends it. An expiry also charges the user for the lost time and starts a pause in
 * settling_until_. The caller passes the time in and learns from NextWake when a step may be due.
 */
#include "request_scheduler.h"

#include <algorithm>

namespace morvane::daemon {
namespace {

// What an unanswered request of this rule costs the line: its whole wait and the settling.
std::chrono::milliseconds Hold(const wire::AnswerRule& rule) { return rule.wait + wire::kLateAnswerGrace; }

}  // namespace

RequestScheduler::Taken RequestScheduler::Take(ProgramId program, uid_t user, bool privileged,
                                               const wire::AnswerRule& rule, std::span<const uint8_t> frame,
                                               Clock::time_point now) {
    // A program has at most one request open, on the line or waiting. One whose asker has left no
    // longer counts against its id.
    if (on_line_ && on_line_->program == program && !on_line_->asker_left) return Taken::kSecondRequest;
    User& mine = users_[user];
    mine.privileged = privileged;
    if (std::ranges::any_of(mine.waiting, [program](const Waiting& w) { return w.program == program; }))
        return Taken::kSecondRequest;
    (void)Held(mine, now);  // forgets what is past the window
    // Age runs from when the frame was sent, not from when its wait ran out. Only byte-for-byte
    // equal frames match.
    const bool just_unanswered = !privileged && std::ranges::any_of(mine.unanswered, [&](const Unanswered& u) {
        return now - u.at < kRecentlyUnanswered && std::ranges::equal(u.frame, frame);
    });
    if (just_unanswered) return Taken::kUnansweredAtOnce;
    mine.waiting.push_back({program, rule, {frame.begin(), frame.end()}, now});
    // A user holds one place in turns_ however many requests wait, so a second program of the same
    // user gains no extra turn.
    if (std::ranges::find(turns_, user) == turns_.end()) turns_.push_back(user);
    return Taken::kQueued;
}

std::optional<RequestScheduler::Sending> RequestScheduler::Next(Clock::time_point now) {
    if (on_line_) return std::nullopt;
    if (settling_until_) {
        if (now < *settling_until_) return std::nullopt;
        settling_until_.reset();
    }
    // The first user in turn that may go, one whose last request was answered before one
    // whose was not.
    auto chosen = turns_.end();
    // Users passed over keep their place. With A (last unanswered) ahead of B (last answered), B
    // goes first and A stays at the front.
    for (auto turn = turns_.begin(); turn != turns_.end(); ++turn) {
        User& user = users_[*turn];
        if (user.waiting.empty() || !WithinShare(user, now)) continue;
        if (!user.last_unanswered) {
            chosen = turn;
            break;
        }
        if (chosen == turns_.end()) chosen = turn;
    }
    if (chosen == turns_.end()) return std::nullopt;
    // Copied out because the erase invalidates the iterator.
    const uid_t uid = *chosen;
    turns_.erase(chosen);
    User& user = users_[uid];
    Waiting next = std::move(user.waiting.front());
    user.waiting.pop_front();
    if (!user.waiting.empty()) turns_.push_back(uid);
    on_line_ = OnLine{next.program, uid, next.rule, next.frame, now + next.rule.wait};
    return Sending{next.program, std::move(next.frame), on_line_->deadline};
}

std::optional<RequestScheduler::Ended> RequestScheduler::Answer(const wire::DecodedFrame& frame,
                                                                Clock::time_point now) {
    if (!on_line_ || !on_line_->rule.AnsweredBy(frame)) return std::nullopt;
    const Ended ended{on_line_->program, on_line_->asker_left};
    // Puts the user back among those Next prefers. An answer starts no settling pause, so the next
    // request can go at once.
    users_[on_line_->user].last_unanswered = false;
    on_line_.reset();
    Tidy(now);
    return ended;
}

std::vector<RequestScheduler::Ended> RequestScheduler::Expire(Clock::time_point now) {
    std::vector<Ended> ended;
    if (on_line_ && now >= on_line_->deadline) {
        User& user = users_[on_line_->user];
        // Deadline less wait gives back the time of sending. The frame is moved out here, so
        // on_line_ may only be reset further down.
        user.unanswered.push_back(
            {on_line_->deadline - on_line_->rule.wait, Hold(on_line_->rule), std::move(on_line_->frame)});
        user.last_unanswered = true;
        if (!user.privileged)
            user.not_before = now + wire::kLateAnswerGrace + kUnansweredSpacing * Hold(on_line_->rule);
        ended.push_back({on_line_->program, on_line_->asker_left});
        on_line_.reset();
        settling_until_ = now + wire::kLateAnswerGrace;
    }
    // Queued requests age out even while the line is busy. Their asker is still there, since
    // Forget removes the waiting requests of programs that leave.
    for (auto& [uid, user] : users_) {
        std::erase_if(user.waiting, [&](const Waiting& waiting) {
            if (now - waiting.since < kLongestQueueWait) return false;
            ended.push_back({waiting.program, false});
            return true;
        });
    }
    Tidy(now);
    return ended;
}

std::optional<RequestScheduler::Clock::time_point> RequestScheduler::NextWake(Clock::time_point now) const {
    std::optional<Clock::time_point> wake;
    const auto consider = [&wake](Clock::time_point at) { wake = wake ? std::min(*wake, at) : at; };
    if (on_line_) consider(on_line_->deadline);
    if (settling_until_) consider(*settling_until_);
    for (const uid_t uid : turns_) {
        const User& user = users_.at(uid);
        if (user.waiting.empty()) continue;
        // The front request is the user's oldest, so its limit comes first.
        consider(user.waiting.front().since + kLongestQueueWait);
        // A user held back by its share goes when the share frees, if nothing comes sooner.
        if (!on_line_ && !settling_until_) consider(std::max(now, ShareFrees(user)));
    }
    return wake;
}

void RequestScheduler::Forget(ProgramId program) {
    // The request stays on the line, because its answer or expiry must still be matched and
    // charged to the user.
    if (on_line_ && on_line_->program == program) on_line_->asker_left = true;
    for (auto& [uid, user] : users_)
        std::erase_if(user.waiting, [program](const Waiting& waiting) { return waiting.program == program; });
    std::erase_if(turns_, [this](uid_t uid) { return users_[uid].waiting.empty(); });
}

// Drops the requests without reporting them as ended. Users keep their unanswered records and
// not_before, so clearing does not renew their share.
void RequestScheduler::Clear() {
    on_line_.reset();
    settling_until_.reset();
    turns_.clear();
    for (auto& [uid, user] : users_) user.waiting.clear();
}

std::size_t RequestScheduler::Queued() const {
    std::size_t count = 0;
    for (const auto& [uid, user] : users_) count += user.waiting.size();
    return count;
}

std::chrono::milliseconds RequestScheduler::Held(User& user, Clock::time_point now) {
    // A hold counts until a whole window has passed since it ended, so that no window
    // that saw part of it misses it.
    std::erase_if(user.unanswered, [now](const Unanswered& u) { return u.at + u.held + kUnansweredWindow <= now; });
    std::chrono::milliseconds held{0};
    for (const Unanswered& u : user.unanswered) held += u.held;
    return held;
}

bool RequestScheduler::WithinShare(User& user, Clock::time_point now) {
    if (user.privileged) return true;
    // Counts the next request as if it too will go unanswered. Were the share 10 s, with 4 s held,
    // a 6 s request would pass and a 7 s one would wait. Needs a non-empty queue.
    return now >= user.not_before && Held(user, now) + Hold(user.waiting.front().rule) <= kUnansweredShare;
}

RequestScheduler::Clock::time_point RequestScheduler::ShareFrees(const User& user) {
    std::chrono::milliseconds held{0};
    for (const Unanswered& u : user.unanswered) held += u.held;
    // Oldest holds lapse first, so they are taken off until the request fits. With a 10 s share,
    // two 4 s holds and a 4 s request, the excess is 2 s and the first hold's lapse is enough.
    auto excess = held + Hold(user.waiting.front().rule) - kUnansweredShare;
    Clock::time_point frees{};
    for (const Unanswered& u : user.unanswered) {
        if (excess <= std::chrono::milliseconds::zero()) break;
        excess -= u.held;
        frees = u.at + u.held + kUnansweredWindow;
    }
    return std::max(frees, user.not_before);
}

void RequestScheduler::Tidy(Clock::time_point now) {
    // Turns go before users, so turns_ never names an erased user, on which NextWake's at() would
    // throw.
    std::erase_if(turns_, [this](uid_t uid) { return users_[uid].waiting.empty(); });
    for (auto user = users_.begin(); user != users_.end();) {
        // The user on the line is kept even when idle, or Expire would charge a fresh entry
        // lacking the privileged flag Take stored.
        const bool on_line = on_line_ && on_line_->user == user->first;
        const bool idle =
            user->second.waiting.empty() && !user->second.last_unanswered && user->second.not_before <= now;
        if (!on_line && idle && Held(user->second, now).count() == 0) {
            user = users_.erase(user);
        } else {
            ++user;
        }
    }
}

}  // namespace morvane::daemon
