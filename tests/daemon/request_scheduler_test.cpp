// The daemon's request scheduler on a clock of the test's own: one request on the line at a
// time, the settling after an unanswered one, a vanished asker, the deadlines, and the turns
// across users and across one user's programs.
#include "request_scheduler.h"

#include "protocol_bytes.h"

#include <gtest/gtest.h>

#include <array>

namespace morvane::daemon {
namespace {

using namespace std::chrono_literals;
using Clock = RequestScheduler::Clock;
using test::Bytes;

constexpr uid_t kRoot = 0;
constexpr uid_t kAlice = 1000;
constexpr uid_t kMallory = 1001;

// A query of the MCU with command `command`, its wire frame and the frame that answers it.
struct Query {
    uint8_t command;
    Bytes Frame() const { return test::Wire({wire::TARGET_MCU, wire::KIND_QUERY, command}, {}); }
    // The lookup is dereferenced unchecked, so a Query may only name a command for which
    // AnswerRuleFor has a rule.
    wire::AnswerRule Rule() const { return *wire::AnswerRuleFor(wire::TARGET_MCU, wire::KIND_QUERY, command); }
    // Target, kind and command repeat those of the question, and the payload stays empty: the
    // command alone tells one query's answer from another's here.
    wire::DecodedFrame Answer() const {
        return {.target = wire::TARGET_MCU, .kind = wire::KIND_QUERY, .command = command, .payload = {}};
    }
};
constexpr Query kVersion{0x01};
// What an unanswered query costs the line, and how long an unprivileged user then waits.
constexpr auto kOneHold = wire::kAnswerWait + wire::kLateAnswerGrace;
// Counted from the end of a hold, so a user whose requests all go unanswered can start one at most
// every kOneHold + kSpacing.
constexpr auto kSpacing = kUnansweredSpacing * kOneHold;
constexpr Query kVoltage{0x02};

class SchedulerTest : public ::testing::Test {
protected:
    // The privileged flag follows from the uid, so kRoot is the one user the tests exempt from
    // rationing. The frame is a local that ends with this call, so the scheduler must not keep a
    // reference into it.
    RequestScheduler::Taken Take(RequestScheduler::ProgramId program, uid_t user, Query query = kVersion) {
        const Bytes frame = query.Frame();
        return scheduler.Take(program, user, user == kRoot, query.Rule(), frame, now);
    }
    // The program whose request goes on the line now, or 0.
    RequestScheduler::ProgramId Sent() {
        // Not a mere look: when Next returns a request, that request holds the line until it is
        // answered, expires or is cleared. Since 0 means that nothing was sent, tests number their
        // programs from 1.
        const auto sending = scheduler.Next(now);
        return sending ? sending->program : 0;
    }
    // Answers the request on the line; its program, or 0.
    RequestScheduler::ProgramId Answered(Query query = kVersion) {
        const auto ended = scheduler.Answer(query.Answer(), now);
        return ended ? ended->program : 0;
    }
    // Lets the request on the line go unanswered and the line settle.
    void LeaveUnanswered() {
        // Call this only right after a request was sent at `now`, because the step has to land
        // exactly on its deadline. Together the two steps move the clock by kOneHold.
        now += wire::kAnswerWait;
        // A failed ASSERT leaves only this helper, not the test that called it. The count of one
        // also requires that no queued request reaches its own deadline at the same moment.
        ASSERT_EQ(scheduler.Expire(now).size(), 1u);
        now += wire::kLateAnswerGrace;
    }

    RequestScheduler scheduler;
    // Time moves only where a test adds to it, so deadlines can be checked to the millisecond
    // without sleeping.
    Clock::time_point now = Clock::time_point{} + 1000h;
};

TEST_F(SchedulerTest, OneRequestOnTheLineAtATime) {
    ASSERT_EQ(Take(1, kAlice), RequestScheduler::Taken::kQueued);
    ASSERT_EQ(Take(2, kRoot), RequestScheduler::Taken::kQueued);
    EXPECT_EQ(Sent(), 1u);
    EXPECT_EQ(Sent(), 0u) << "a second request went out while one was on the line";
    // The wrong frame must also leave the request in place, which the matching answer on the next
    // line proves.
    EXPECT_EQ(Answered(kVoltage), 0u) << "another command's frame is no answer";
    EXPECT_EQ(Answered(), 1u);
    EXPECT_EQ(Sent(), 2u);
}

TEST_F(SchedulerTest, AProgramHasOneRequestAtATime) {
    ASSERT_EQ(Take(1, kAlice), RequestScheduler::Taken::kQueued);
    // The limit goes by program and not by what is asked: a different command is refused too, both
    // while the first request is queued and, below, while it is on the line.
    EXPECT_EQ(Take(1, kAlice, kVoltage), RequestScheduler::Taken::kSecondRequest);
    ASSERT_EQ(Sent(), 1u);
    EXPECT_EQ(Take(1, kAlice, kVoltage), RequestScheduler::Taken::kSecondRequest);
    ASSERT_EQ(Answered(), 1u);
    EXPECT_EQ(Take(1, kAlice, kVoltage), RequestScheduler::Taken::kQueued);
}

TEST_F(SchedulerTest, TheLineSettlesAfterAnUnansweredRequest) {
    ASSERT_EQ(Take(1, kAlice), RequestScheduler::Taken::kQueued);
    ASSERT_EQ(Take(2, kRoot), RequestScheduler::Taken::kQueued);
    const auto sending = scheduler.Next(now);
    ASSERT_TRUE(sending);
    EXPECT_EQ(sending->deadline, now + wire::kAnswerWait);
    EXPECT_EQ(scheduler.NextWake(now), sending->deadline);
    // One millisecond short of the deadline nothing may end; at the deadline itself the request
    // does.
    now += wire::kAnswerWait - 1ms;
    EXPECT_TRUE(scheduler.Expire(now).empty());
    now += 1ms;
    const auto ended = scheduler.Expire(now);
    ASSERT_EQ(ended.size(), 1u);
    EXPECT_EQ(ended[0].program, 1u);
    EXPECT_FALSE(ended[0].asker_left);
    EXPECT_EQ(Sent(), 0u) << "the next request went out before the line settled";
    // The expired request no longer has an asker, so a matching frame that arrives during the
    // settling is matched to nobody.
    EXPECT_EQ(Answered(), 0u) << "a late answer reached someone as an answer";
    EXPECT_EQ(scheduler.NextWake(now), now + wire::kLateAnswerGrace);
    now += wire::kLateAnswerGrace;
    EXPECT_EQ(Sent(), 2u);
}

TEST_F(SchedulerTest, AVanishedAskersRequestStaysOnTheLineToItsEnd) {
    ASSERT_EQ(Take(1, kAlice), RequestScheduler::Taken::kQueued);
    ASSERT_EQ(Take(2, kAlice, kVoltage), RequestScheduler::Taken::kQueued);
    ASSERT_EQ(Take(3, kRoot), RequestScheduler::Taken::kQueued);
    ASSERT_EQ(Sent(), 1u);
    // The two calls meet different states: program 1's request is on the line and must stay there,
    // while program 2's is still queued and is dropped. That leaves only program 3 in the queue.
    scheduler.Forget(1);
    scheduler.Forget(2);
    EXPECT_EQ(scheduler.Queued(), 1u) << "a queued request of a program that left stayed";
    EXPECT_EQ(Sent(), 0u) << "its request was taken off the line";
    // The old request under id 1 is still on the line, yet it does not count against the newcomer,
    // which would otherwise get kSecondRequest.
    EXPECT_EQ(Take(1, kAlice), RequestScheduler::Taken::kQueued) << "a new program under the same id";
    const auto ended = scheduler.Answer(kVersion.Answer(), now);
    ASSERT_TRUE(ended);
    EXPECT_EQ(ended->program, 1u);
    EXPECT_TRUE(ended->asker_left) << "the answer of the program that left would reach its successor";
    EXPECT_EQ(Sent(), 3u);
}

TEST_F(SchedulerTest, ARequestWaitsInTheQueueAtMostItsLongestWait) {
    // Mallory's unanswered requests use up its share of the line.
    for (uint8_t command = 1; command <= 4; ++command) {
        // Each round asks a different command, since repeating one just left unanswered would be
        // refused with kUnansweredAtOnce instead of being queued.
        ASSERT_EQ(Take(100 + command, kMallory, Query{command}), RequestScheduler::Taken::kQueued);
        if (command > 1) {
            EXPECT_EQ(Sent(), 0u) << "Mallory's unanswered requests were not spread";
            EXPECT_EQ(scheduler.NextWake(now), now + kSpacing);
            now += kSpacing;
        }
        ASSERT_EQ(Sent(), 100u + command);
        LeaveUnanswered();
    }
    ASSERT_EQ(Take(200, kMallory, Query{9}), RequestScheduler::Taken::kQueued);
    EXPECT_EQ(Sent(), 0u) << "a request went out past its user's share";
    const auto since = now;
    const auto wake = scheduler.NextWake(now);
    ASSERT_TRUE(wake);
    // NextWake gives the earlier of two moments, here the end of the queue wait, so the caller
    // wakes in time to tell the asker.
    EXPECT_EQ(*wake, since + kLongestQueueWait) << "its share frees later than its queue's deadline";
    now = *wake - 1ms;
    EXPECT_TRUE(scheduler.Expire(now).empty());
    now = *wake;
    const auto ended = scheduler.Expire(now);
    ASSERT_EQ(ended.size(), 1u);
    EXPECT_EQ(ended[0].program, 200u);
    EXPECT_EQ(scheduler.Queued(), 0u);
    // Others are served meanwhile.
    ASSERT_EQ(Take(1, kAlice), RequestScheduler::Taken::kQueued);
    EXPECT_EQ(Sent(), 1u);
}

TEST_F(SchedulerTest, UsersTakeTurnsWhateverTheirNumberOfPrograms) {
    // Mallory queues sixteen programs before Alice and root ask once each.
    for (RequestScheduler::ProgramId program = 100; program < 116; ++program)
        ASSERT_EQ(Take(program, kMallory), RequestScheduler::Taken::kQueued);
    ASSERT_EQ(Take(1, kAlice), RequestScheduler::Taken::kQueued);
    ASSERT_EQ(Take(2, kRoot), RequestScheduler::Taken::kQueued);
    std::vector<RequestScheduler::ProgramId> order;
    for (int i = 0; i < 5; ++i) {
        order.push_back(Sent());
        ASSERT_NE(Answered(), 0u);
    }
    // Mallory asked first, so 100 leads; Alice and root then get one turn each, in the order they
    // asked and with no precedence for root. Only Mallory is left after that, so 101 and 102
    // follow.
    EXPECT_EQ(order, (std::vector<RequestScheduler::ProgramId>{100, 1, 2, 101, 102}));
}

TEST_F(SchedulerTest, AUsersProgramsTakeTurns) {
    // Program 1 asks again at once each time it is answered; program 2 asked once.
    ASSERT_EQ(Take(1, kAlice), RequestScheduler::Taken::kQueued);
    ASSERT_EQ(Take(2, kAlice), RequestScheduler::Taken::kQueued);
    ASSERT_EQ(Sent(), 1u);
    ASSERT_EQ(Answered(), 1u);
    // Asking again puts program 1 behind program 2, although both belong to the same user.
    ASSERT_EQ(Take(1, kAlice), RequestScheduler::Taken::kQueued);
    EXPECT_EQ(Sent(), 2u);
}

TEST_F(SchedulerTest, AUserWhoseRequestsGoUnansweredComesLast) {
    // The voltage query goes unanswered here so that the version query program 101 sends later is
    // a different request and gets queued.
    ASSERT_EQ(Take(100, kMallory, kVoltage), RequestScheduler::Taken::kQueued);
    ASSERT_EQ(Sent(), 100u);
    LeaveUnanswered();
    // Mallory asks first, Alice after: Alice goes first.
    ASSERT_EQ(Take(101, kMallory), RequestScheduler::Taken::kQueued);
    ASSERT_EQ(Take(1, kAlice), RequestScheduler::Taken::kQueued);
    EXPECT_EQ(Sent(), 1u);
    ASSERT_EQ(Answered(), 1u);
    EXPECT_EQ(Sent(), 0u) << "Mallory's next request was not spaced";
    now += kSpacing;
    EXPECT_EQ(Sent(), 101u) << "with nobody else waiting, Mallory is served";
    ASSERT_EQ(Answered(), 101u);
    // Answered again: Mallory takes its turn as anyone.
    ASSERT_EQ(Take(102, kMallory), RequestScheduler::Taken::kQueued);
    ASSERT_EQ(Take(2, kAlice), RequestScheduler::Taken::kQueued);
    // Mallory asked before Alice and goes first, so the one answer above was enough to end its
    // last place.
    EXPECT_EQ(Sent(), 102u);
}

TEST_F(SchedulerTest, TheSameRequestJustUnansweredIsAnsweredAtOnce) {
    ASSERT_EQ(Take(100, kMallory), RequestScheduler::Taken::kQueued);
    ASSERT_EQ(Sent(), 100u);
    LeaveUnanswered();
    // The match is on user and request, not on the program: a new program id does not get round
    // it, while another user or another command does.
    EXPECT_EQ(Take(101, kMallory), RequestScheduler::Taken::kUnansweredAtOnce) << "another program, the same user";
    EXPECT_EQ(Take(1, kAlice), RequestScheduler::Taken::kQueued) << "another user's is its own";
    EXPECT_EQ(Take(102, kMallory, kVoltage), RequestScheduler::Taken::kQueued) << "another request";
    now += kRecentlyUnanswered;
    EXPECT_EQ(Take(103, kMallory), RequestScheduler::Taken::kQueued) << "after the documented time";
}

TEST_F(SchedulerTest, RootsUnansweredRequestsAreNotRationed) {
    for (int round = 0; round < 8; ++round) {
        ASSERT_EQ(Take(1, kRoot), RequestScheduler::Taken::kQueued) << round;
        ASSERT_EQ(Sent(), 1u) << round;
        // The clock moves by a single hold per round and the query never changes, so spacing,
        // share and the immediate refusal would each show up here if they applied to root.
        LeaveUnanswered();
    }
}

TEST_F(SchedulerTest, AUsersUnansweredRequestsHoldTheLineAtMostItsShare) {
    // Mallory asks a different query each time, all unanswered, for ten minutes; Alice
    // asks once a second and is answered.
    const auto start = now;
    std::vector<std::pair<Clock::time_point, std::chrono::milliseconds>> holds;
    uint8_t command = 1;
    RequestScheduler::ProgramId next_program = 100;
    bool mallory_waits = false;
    bool alice_waits = false;
    auto alice_due = now;
    auto alice_asked = now;
    while (now - start < 10min) {
        if (!mallory_waits) {
            const auto taken = Take(next_program++, kMallory, Query{command++});
            ASSERT_NE(taken, RequestScheduler::Taken::kSecondRequest);
            // A request refused at once leaves this false, so the next pass tries the following
            // command under a new program id.
            mallory_waits = taken == RequestScheduler::Taken::kQueued;
        }
        if (now >= alice_due && !alice_waits) {
            ASSERT_EQ(Take(1, kAlice), RequestScheduler::Taken::kQueued);
            alice_waits = true;
            alice_asked = now;
            alice_due = now + 1s;
        }
        if (const auto sending = scheduler.Next(now)) {
            if (sending->program == 1) {
                // At worst Alice asks just after a request of Mallory's went out and has to sit
                // through its wait and its settling.
                EXPECT_LE(now - alice_asked, kOneHold) << "Alice waited longer than one unanswered request";
                ASSERT_EQ(Answered(), 1u);
                alice_waits = false;
                // The clock stays put and the loop starts over, so a request of Mallory's can take
                // the freed line at the same instant.
                continue;
            }
            holds.emplace_back(now, wire::kAnswerWait + wire::kLateAnswerGrace);
        }
        // This ends requests that timed out on the line as well as those that waited too long in
        // the queue; either way Mallory is free to ask again.
        for (const auto& ended : scheduler.Expire(now))
            if (ended.program != 1) mallory_waits = false;
        const auto wake = scheduler.NextWake(now);
        // While Alice waits, alice_due may already lie behind `now`, and taking the minimum could
        // turn the clock back. Her pending request guarantees a wake time, hence the unchecked
        // dereference.
        now = alice_waits ? *wake : std::min(wake.value_or(alice_due), alice_due);
    }
    // Without enough holds the loop below would pass while proving nothing.
    ASSERT_GT(holds.size(), 20u) << "Mallory was not served at all";
    // In every minute (from each hold's start), Mallory held the line at most 10 %.
    for (const auto& [from, unused] : holds) {
        // Windows that begin at a hold's start are enough, as no other placement can contain more
        // starts. A hold counts in full even if it runs past the window's end.
        std::chrono::milliseconds held{0};
        for (const auto& [at, hold] : holds)
            if (at >= from && at < from + kUnansweredWindow) held += hold;
        EXPECT_LE(held, kUnansweredShare);
    }
}

TEST_F(SchedulerTest, ALostLineForgetsEverything) {
    ASSERT_EQ(Take(1, kAlice), RequestScheduler::Taken::kQueued);
    ASSERT_EQ(Take(2, kRoot), RequestScheduler::Taken::kQueued);
    ASSERT_EQ(Sent(), 1u);
    scheduler.Clear();
    EXPECT_FALSE(scheduler.LineBusy());
    EXPECT_EQ(scheduler.Queued(), 0u);
    EXPECT_EQ(Take(1, kAlice), RequestScheduler::Taken::kQueued);
    // The clock has not moved since the line was cleared, so no settling time remains from the
    // request that was on it.
    EXPECT_EQ(Sent(), 1u);
}

}  // namespace
}  // namespace morvane::daemon
