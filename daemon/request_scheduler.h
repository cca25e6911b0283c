// Which program's request goes on the line next, and when: pure policy over a clock that
// the caller reads (so that it is tested with a clock of its own).
//
// One request is on the line at a time, until its answer comes or its wait is over; after
// one that got no answer the line settles before the next goes out, so that a late answer
// reaches nobody as an answer. A request stays on the line whether its asker is still
// there or not.
//
// The line is shared by user first, then by program: users take turns, one request each,
// and within a user its programs take turns (each has at most one request at a time), so a
// user's share does not grow with its connections. An unanswered request costs the line a
// whole wait and the settling, so that cost is rationed for every user but root and the
// daemon's own group (the system's own programs, such as the agent that feeds the
// watchdog, are never held back by their own unanswered queries): a user's unanswered
// requests may hold the line at most kUnansweredShare of any kUnansweredWindow (its
// requests wait while one more would pass that); after each, the user waits
// kUnansweredSpacing times its hold before its next request goes, so that its share is
// spread rather than spent at once; and a request identical to one of the same user that
// went unanswered in the last kRecentlyUnanswered is answered "no answer" at once, without
// the line. For every user, one whose last request went unanswered is served after every
// other until it has an answer again. A request waits in the queue at most
// kLongestQueueWait, then it too is answered "no answer", so that its asker hears before
// it gives up on the daemon.
#pragma once

#include "answer_rule.h"
#include "frame_codec.h"

#include <chrono>
#include <cstdint>
#include <deque>
#include <map>
#include <optional>
#include <span>
#include <sys/types.h>
#include <vector>

namespace morvane::daemon {

inline constexpr std::chrono::seconds kUnansweredWindow{60};
inline constexpr std::chrono::milliseconds kUnansweredShare{6000};  // 10 % of the window
inline constexpr int kUnansweredSpacing = 9;
inline constexpr std::chrono::seconds kRecentlyUnanswered{30};
inline constexpr std::chrono::seconds kLongestQueueWait{20};

class RequestScheduler {
public:
    using Clock = std::chrono::steady_clock;
    using ProgramId = uint64_t;

    enum class Taken {
        kQueued,
        kUnansweredAtOnce,  // the same request went unanswered just now: "no answer" at once
        kSecondRequest,     // the program has one queued or on the line already
    };
    // `privileged`: root or the daemon's own group, whose unanswered requests are not rationed.
    Taken Take(ProgramId program, uid_t user, bool privileged, const wire::AnswerRule& rule,
               std::span<const uint8_t> frame, Clock::time_point now);

    // The request to write to the line now, if one may go: it is on the line from now.
    struct Sending {
        ProgramId program;
        std::vector<uint8_t> frame;
        Clock::time_point deadline;
    };
    std::optional<Sending> Next(Clock::time_point now);

    // A request's end: its program, and whether that program is still there to hear it.
    struct Ended {
        ProgramId program;
        bool asker_left;
    };
    // The request on the line, when `frame` answers it.
    std::optional<Ended> Answer(const wire::DecodedFrame& frame, Clock::time_point now);
    // The requests that end unanswered by `now`: the one on the line past its wait (the line
    // then settles) and those that waited in the queue too long.
    std::vector<Ended> Expire(Clock::time_point now);
    // When Expire or Next next has something to do; nothing while only a frame or a new
    // request can change anything.
    std::optional<Clock::time_point> NextWake(Clock::time_point now) const;

    // The program has gone: its queued request goes, one on the line stays to its end.
    void Forget(ProgramId program);
    // The line has gone: nothing is queued or on the line any more.
    void Clear();

    bool LineBusy() const { return on_line_.has_value(); }
    std::size_t Queued() const;

private:
    struct Waiting {
        ProgramId program;
        wire::AnswerRule rule;
        std::vector<uint8_t> frame;
        Clock::time_point since;
    };
    struct Unanswered {
        Clock::time_point at;
        std::chrono::milliseconds held;
        std::vector<uint8_t> frame;
    };
    struct User {
        std::deque<Waiting> waiting;        // in arrival: one per program, so its programs take turns
        std::deque<Unanswered> unanswered;  // within the window
        bool last_unanswered = false;
        bool privileged = false;
        Clock::time_point not_before{};  // spaced after an unanswered request
    };
    struct OnLine {
        ProgramId program;
        uid_t user;
        wire::AnswerRule rule;
        std::vector<uint8_t> frame;
        Clock::time_point deadline;
        bool asker_left = false;
    };

    // The line time `user`'s unanswered requests have held within the window before `now`.
    std::chrono::milliseconds Held(User& user, Clock::time_point now);
    // Whether one more unanswered request of `user` would stay within its share.
    bool WithinShare(User& user, Clock::time_point now);
    // When the share of `user` lets its first waiting request go.
    static Clock::time_point ShareFrees(const User& user);
    // Takes users with nothing waiting out of the turns, and users with nothing to
    // remember out of the map.
    void Tidy(Clock::time_point now);

    std::map<uid_t, User> users_;
    std::deque<uid_t> turns_;  // the users with waiting requests, whose turn comes first first
    std::optional<OnLine> on_line_;
    std::optional<Clock::time_point> settling_until_;
};

}  // namespace morvane::daemon
