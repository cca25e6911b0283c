/*
 * Runs one epoll loop over the serial line, the programs' sockets, the timers and the stop
 * signals. A request is parsed, checked against its socket's access and given to the scheduler;
 * StartNextRequest puts it on the line. The frame that answers it goes to its asker alone, while
 * other well-formed frames go to everyone. Sessions exist only while the port is open: LoseLine
 * drops them all, and Accept turns newcomers away until OpenLine succeeds. OpenLine has to be
 * called once before Run, which by itself only retries on a timer. Sending can end in Drop, so
 * programs are passed around by id and looked up again.
 */
#include "relay.h"

#include "daemon_log.h"
#include "inner_frame.h"
#include "read_only_requests.h"
#include "rows_in_order.h"

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <sys/epoll.h>
#include <sys/signalfd.h>
#include <sys/socket.h>
#include <sys/timerfd.h>
#include <system_error>
#include <systemd/sd-daemon.h>
#include <unistd.h>
#include <utility>

namespace morvane::daemon {
namespace {

// What woke the loop, kept in each descriptor's epoll data.
constexpr uint64_t kSignalKey = 1;
constexpr uint64_t kRequestTimerKey = 2;
constexpr uint64_t kReopenTimerKey = 3;
constexpr uint64_t kPortKey = 4;
constexpr uint64_t kResumeTimerKey = 5;
constexpr uint64_t kWatchdogKey = 6;
constexpr uint64_t kCountersTimerKey = 7;
constexpr uint64_t kFirstListenerKey = 16;
// Listener i has the key 16 + i and a program 2^32 + its id, so program 3 has 4294967299. With an
// id in the key instead of a pointer, an event left over for a dropped program finds no session.
constexpr uint64_t kFirstClientKey = uint64_t{1} << 32;

// Out of descriptors, the sockets are watched again when a program leaves, or after this.
constexpr std::chrono::milliseconds kResumeAccepting{1000};
// Connections taken from one socket per wake-up: a flood of them leaves the loop to the
// others between. When as many came too fast within kFloodWindow, the socket rests
// kRestAfterAFlood, so that a flood of connections, one at a time or many at once, costs
// the daemon a bounded share of its time.
constexpr int kAcceptsPerWake = 32;
constexpr std::chrono::milliseconds kFloodWindow{100};
// The rest uses the same timer as a pause for want of descriptors, and when it fires every paused
// socket is watched again.
constexpr std::chrono::milliseconds kRestAfterAFlood{20};

struct LeavingRow {
    Leaving why;
    Count count;
    Priority priority;
    const char* text;
};
// Drop uses the value of Leaving as the index here, so the rows must stand in the order of the
// enum; a misplaced row would log and count the wrong reason. Two reasons share kLeftSentGarbage
// and differ only in their text.
constexpr LeavingRow kLeavingRows[] = {
    {Leaving::kDisconnected, Count::kLeftDisconnected, Priority::kInfo, "disconnected"},
    {Leaving::kSentGarbage, Count::kLeftSentGarbage, Priority::kNotice,
     "dropped: it sent something that is no request"},
    {Leaving::kNotOneFrame, Count::kLeftSentGarbage, Priority::kNotice,
     "dropped: it sent a request that is not one well-formed frame"},
    {Leaving::kAskedNothing, Count::kLeftAskedNothing, Priority::kNotice,
     "dropped: it sent a frame that asks nothing (an event or an unknown kind)"},
    {Leaving::kSecondRequest, Count::kLeftSecondRequest, Priority::kNotice,
     "dropped: it sent a second request before its answer"},
    {Leaving::kStoppedReading, Count::kLeftStoppedReading, Priority::kNotice, "dropped: it stopped reading"},
    {Leaving::kSocketFailed, Count::kLeftSocketFailed, Priority::kWarning, "disconnected: its socket failed"},
    {Leaving::kLineLost, Count::kLeftLineLost, Priority::kInfo, "disconnected: the line went away"},
};
static_assert(RowsInOrder(kLeavingRows, &LeavingRow::why, Leaving::kLineLost));

// Sets a timer relative to now, once or, with `every`, repeating. The span is split into whole
// seconds and the remaining nanoseconds: 1500 ms becomes 1 s and 500000000 ns. Arming a timer
// again replaces its earlier setting.
void Arm(int timer_fd, std::chrono::nanoseconds after, std::chrono::nanoseconds every = {}) {
    const auto to_timespec = [](std::chrono::nanoseconds span) {
        const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(span);
        return timespec{static_cast<time_t>(seconds.count()), static_cast<long>((span - seconds).count())};
    };
    itimerspec when{to_timespec(every), to_timespec(after)};
    if (when.it_value.tv_sec == 0 && when.it_value.tv_nsec == 0) when.it_value.tv_nsec = 1;  // zero disarms
    (void)timerfd_settime(timer_fd, 0, &when, nullptr);
}

// A timer stays readable until its count is read, and epoll would report it again at once, so each
// timer's branch in Run drains it first. The descriptors are non-blocking, so a read with nothing
// there returns without waiting.
void Drain(int timer_fd) {
    uint64_t expirations;
    (void)!::read(timer_fd, &expirations, sizeof expirations);
}

std::vector<uint8_t> Welcome(relay::Access access) {
    const uint8_t body[] = {relay::kProtocolVersion, static_cast<uint8_t>(access)};
    return relay::Message(relay::Type::kWelcome, body);
}

// Which kind of frame goes to everyone, for the counters.
Count KindOf(const wire::DecodedFrame& frame) {
    // An event from TARGET_MCU with any other command falls through to kFrameOther, as does a
    // tunnel frame whose payload is no battery event.
    if (frame.target == wire::TARGET_MCU && frame.kind == wire::KIND_EVENT) {
        if (frame.command == wire::EVENT_KEY) return Count::kFrameKey;
        if (frame.command == wire::EVENT_SYSTEM_ALARM) return Count::kFrameSystemAlarm;
    }
    if (frame.target == wire::TARGET_EXBAT && frame.kind == wire::KIND_TUNNEL && wire::IsBatteryEvent(frame.payload)) {
        return Count::kFrameBatteryEvent;
    }
    return Count::kFrameOther;
}

}  // namespace

Relay::Relay(std::vector<std::string> ports, std::vector<Listener> listeners, std::size_t max_clients, gid_t own_group)
    : clients_(std::move(listeners), max_clients, own_group), port_(std::move(ports)), floods_(clients_.SocketCount()) {
    sigset_t stop;
    sigemptyset(&stop);
    sigaddset(&stop, SIGTERM);
    sigaddset(&stop, SIGINT);
    // Blocked, SIGTERM and SIGINT no longer end the process by themselves but wait to be read from
    // signal_fd_, so the loop can return and the caller can clean up.
    pthread_sigmask(SIG_BLOCK, &stop, nullptr);
    epoll_fd_ = epoll_create1(EPOLL_CLOEXEC);
    signal_fd_ = signalfd(-1, &stop, SFD_CLOEXEC | SFD_NONBLOCK);
    const std::array timers = {&request_timer_fd_, &reopen_timer_fd_, &resume_timer_fd_, &watchdog_timer_fd_,
                               &counters_timer_fd_};
    for (int* timer : timers) *timer = timerfd_create(CLOCK_MONOTONIC, TFD_CLOEXEC | TFD_NONBLOCK);
    if (epoll_fd_ < 0 || signal_fd_ < 0 || std::ranges::any_of(timers, [](const int* fd) { return *fd < 0; })) {
        throw std::system_error(errno, std::generic_category(), "relay");
    }
    Watch(signal_fd_, EPOLLIN, kSignalKey);
    Watch(request_timer_fd_, EPOLLIN, kRequestTimerKey);
    Watch(reopen_timer_fd_, EPOLLIN, kReopenTimerKey);
    Watch(resume_timer_fd_, EPOLLIN, kResumeTimerKey);
    Watch(watchdog_timer_fd_, EPOLLIN, kWatchdogKey);
    Watch(counters_timer_fd_, EPOLLIN, kCountersTimerKey);
    for (std::size_t i = 0; i < clients_.SocketCount(); ++i)
        Watch(clients_.listener(i).fd, EPOLLIN, kFirstListenerKey + i);
    // Under systemd's watchdog, the loop says it is alive twice per interval.
    if (uint64_t usec = 0; sd_watchdog_enabled(0, &usec) > 0) {
        const auto half = std::chrono::microseconds(usec) / 2;
        // The sign of life is sent from the loop itself, so a loop that is stuck stops sending it.
        // An interval of 10 s gives one every 5 s.
        Arm(watchdog_timer_fd_, half, half);
    }
}

Relay::~Relay() {
    // Sessions are removed directly, not through Drop: at the end nothing is logged or counted for
    // each program and no socket is watched again. The listening sockets are not closed here; they
    // belong to the caller.
    for (const ClientId id : clients_.Everyone()) clients_.Remove(id);
    for (int fd : {epoll_fd_, signal_fd_, request_timer_fd_, reopen_timer_fd_, resume_timer_fd_, watchdog_timer_fd_,
                   counters_timer_fd_}) {
        if (fd >= 0) ::close(fd);
    }
}

void Relay::Watch(int fd, uint32_t events, uint64_t key) {
    epoll_event event{events, {.u64 = key}};
    // Adds the descriptor, or changes its events when it is watched already, so callers need not
    // know which applies. The new events replace the old set, so a caller names all it wants.
    // Watching is level-triggered: whatever is left unread wakes the loop again.
    if (epoll_ctl(epoll_fd_, EPOLL_CTL_ADD, fd, &event) != 0 && errno == EEXIST) {
        (void)epoll_ctl(epoll_fd_, EPOLL_CTL_MOD, fd, &event);
    }
}

// Returns true when a signal stops it and false when the attempts to reopen the port are used up.
// gave_up_ is looked at only between batches, so the events already fetched are still handled.
bool Relay::Run() {
    std::array<epoll_event, 32> events;
    while (!gave_up_) {
        const int ready = epoll_wait(epoll_fd_, events.data(), static_cast<int>(events.size()), -1);
        if (ready < 0) {
            if (errno == EINTR) continue;
            throw std::system_error(errno, std::generic_category(), "epoll_wait");
        }
        for (int i = 0; i < ready; ++i) {
            const uint64_t key = events[static_cast<std::size_t>(i)].data.u64;
            const uint32_t what = events[static_cast<std::size_t>(i)].events;
            if (key == kSignalKey) {
                signalfd_siginfo info{};
                (void)!::read(signal_fd_, &info, sizeof info);
                Log(Priority::kNotice, "stopping on %s", strsignal(static_cast<int>(info.ssi_signo)));
                return true;
            } else if (key == kRequestTimerKey) {
                Drain(request_timer_fd_);
                // Forgotten before the handler runs: ArmRequestTimer leaves the timer alone while
                // an earlier time is noted, so a time already past would keep it from being set
                // again.
                request_timer_due_.reset();
                OnRequestTimer();
            } else if (key == kReopenTimerKey) {
                Drain(reopen_timer_fd_);
                OpenLine();
            } else if (key == kResumeTimerKey) {
                Drain(resume_timer_fd_);
                ResumeAccepting();
            } else if (key == kWatchdogKey) {
                Drain(watchdog_timer_fd_);
                sd_notify(0, "WATCHDOG=1");
            } else if (key == kCountersTimerKey) {
                Drain(counters_timer_fd_);
                OnCountersTimer();
            } else if (key == kPortKey) {
                if (port_.IsOpen() && (what & EPOLLOUT) != 0) WriteLine();
                // WriteLine may have just lost the line, so the port is asked again before it is
                // read.
                if (port_.IsOpen() && (what & (EPOLLIN | EPOLLHUP | EPOLLERR)) != 0) ReadLine();
            } else if (key >= kFirstClientKey) {
                const ClientId id = key - kFirstClientKey;
                ClientSession* client = clients_.Find(id);
                // An earlier event of the same batch may have dropped this program.
                if (client == nullptr) continue;
                if ((what & EPOLLOUT) != 0) {
                    if (!client->Flush()) {
                        Drop(id,
                             errno == EPIPE || errno == ECONNRESET ? Leaving::kDisconnected : Leaving::kSocketFailed,
                             errno);
                        continue;
                    }
                    // A socket with room is always writable, so EPOLLOUT left on with nothing to
                    // send would wake the loop without end.
                    if (!client->HasUnsent()) Watch(client->fd(), EPOLLIN, key);
                }
                if ((what & (EPOLLIN | EPOLLHUP | EPOLLERR)) != 0) ReadClient(id);
            } else {
                Accept(key - kFirstListenerKey);
            }
        }
    }
    return false;
}

// ---- Programs ---------------------------------------------------------------------

void Relay::Accept(std::size_t index) {
    const Listener& listener = clients_.listener(index);
    Flood& flood = floods_[index];
    // Ends when nothing waits, on an error, when the socket is to rest, or after kAcceptsPerWake
    // connections; those left over wake the loop again. Each turned-away connection counts as one
    // taken.
    for (int taken = 0; taken < kAcceptsPerWake; ++taken) {
        const int fd = ::accept4(listener.fd, nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC);
        if (fd < 0) {
            if (errno == EINTR) continue;
            if (errno == EMFILE || errno == ENFILE || errno == ENOBUFS || errno == ENOMEM)
                PauseAccepting(index, errno);
            else if (errno != EAGAIN)
                Log(Priority::kWarning, "accept at %s: %s", listener.path.c_str(), std::strerror(errno));
            return;
        }
        if (!port_.IsOpen()) {
            // No port now: the program's Connect fails, and the reason is the daemon's.
            const auto& reason = port_.reason();
            const auto message =
                relay::Message(relay::Type::kUnavailable, relay::UnavailableBody({reason.error, reason.path}));
            (void)::send(fd, message.data(), message.size(), MSG_NOSIGNAL | MSG_DONTWAIT);
            ::close(fd);
            counters_.Add(Count::kTurnedAwayNoPort);
            continue;
        }
        // From here a success means the session owns `fd` and closes it; a refusal leaves it to
        // TurnAway.
        const auto admitted = clients_.Admit(index, fd, Clock::now());
        if (const auto* why = std::get_if<ClientRegistry::Refusal>(&admitted)) {
            TurnAway(fd, *why);
            // Refusals for want of a place do not count towards a flood.
            if (*why != ClientRegistry::Refusal::kTooFast) continue;
            const auto now = Clock::now();
            if (now - flood.since > kFloodWindow) flood = {now, 0};
            // The window opens at the first connection that is too fast. If 32 come within 100 ms
            // of it, the 32nd pauses the socket; if only 20 do and the next comes at 150 ms,
            // counting starts again from that one.
            if (++flood.too_fast < kAcceptsPerWake) continue;
            flood = {now, 0};
            clients_.paused(index) = true;
            (void)epoll_ctl(epoll_fd_, EPOLL_CTL_DEL, listener.fd, nullptr);
            Arm(resume_timer_fd_, kRestAfterAFlood);
            return;
        }
        const ClientId id = std::get<ClientId>(admitted);
        ClientSession& client = *clients_.Find(id);
        if (!client.quiet()) Log(Priority::kInfo, "%s connected", client.who().c_str());
        counters_.Add(Count::kProgramConnected);
        // Has to come before the welcome: SendTo may add EPOLLOUT or drop the program, and
        // watching for EPOLLIN alone afterwards would undo the first. `client` is not used past
        // SendTo for the same reason.
        Watch(fd, EPOLLIN, kFirstClientKey + id);
        SendTo(id, Welcome(listener.access));
        ReportStatus();
    }
}

// A program with no place is told so (its Connect fails with EAGAIN) and closed.
void Relay::TurnAway(int fd, ClientRegistry::Refusal why) {
    // Sent once without waiting and with its result ignored: a peer that cannot take it is closed
    // just the same. This closes `fd`, so the caller must not touch it again.
    const auto message = relay::Message(relay::Type::kBusy);
    (void)::send(fd, message.data(), message.size(), MSG_NOSIGNAL | MSG_DONTWAIT);
    ::close(fd);
    switch (why) {
    case ClientRegistry::Refusal::kSocketFull:
        return counters_.Add(Count::kTurnedAwaySocketFull);
    case ClientRegistry::Refusal::kUserFull:
        return counters_.Add(Count::kTurnedAwayUserFull);
    case ClientRegistry::Refusal::kTooFast:
        return counters_.Add(Count::kTurnedAwayTooFast);
    }
}

// Out of descriptors (or kernel memory), accepting again at once would fail again at once:
// the socket is left unwatched until a program leaves, or a second has passed.
void Relay::PauseAccepting(std::size_t index, int error) {
    if (clients_.paused(index)) return;
    clients_.paused(index) = true;
    counters_.Add(Count::kAcceptPaused);
    (void)epoll_ctl(epoll_fd_, EPOLL_CTL_DEL, clients_.listener(index).fd, nullptr);
    Arm(resume_timer_fd_, kResumeAccepting);
    // Logged once until a program leaves, when Drop clears the flag. Otherwise a lasting shortage
    // would add a line for every retry, about one a second.
    if (std::exchange(short_of_descriptors_logged_, true)) return;
    Log(Priority::kWarning, "accept at %s: %s; new programs wait until one leaves",
        clients_.listener(index).path.c_str(), std::strerror(error));
}

// Called by the resume timer and after each Drop. It ends every pause together, whatever its
// cause, and a socket that still cannot accept is simply paused again.
void Relay::ResumeAccepting() {
    for (std::size_t i = 0; i < clients_.SocketCount(); ++i) {
        if (!clients_.paused(i)) continue;
        clients_.paused(i) = false;
        Watch(clients_.listener(i).fd, EPOLLIN, kFirstListenerKey + i);
    }
}

// One read per wake-up: what is left wakes the loop again.
void Relay::ReadClient(ClientId id) {
    std::array<uint8_t, 4096> input;
    // The caller must know that the program is still there: Run has just found it, and goes on to
    // the next event if its flush dropped it.
    ClientSession& client = *clients_.Find(id);
    ssize_t n;
    do {
        n = ::recv(client.fd(), input.data(), input.size(), 0);
    } while (n < 0 && errno == EINTR);
    if (n == 0) return Drop(id, Leaving::kDisconnected);
    if (n < 0) {
        // A program that closes with a message of ours still unread resets the connection.
        if (errno == ECONNRESET) return Drop(id, Leaving::kDisconnected);
        if (errno != EAGAIN) Drop(id, Leaving::kSocketFailed, errno);
        return;
    }
    std::span<const uint8_t> bytes(input.data(), static_cast<std::size_t>(n));
    // One read may hold several messages, or only part of one, which the session's collector keeps
    // for the next read.
    while (!bytes.empty()) {
        const auto step = client.input().Feed(bytes);
        bytes = bytes.subspan(step.consumed);
        if (step.outcome == relay::MessageCollector::Outcome::kBad) return Drop(id, Leaving::kSentGarbage);
        if (step.outcome == relay::MessageCollector::Outcome::kMessage) {
            Handle(id, client.input().MessageType(), client.input().Body());
            // Handling a message can drop this program, which destroys the session `client` refers
            // to, so it is looked up before the loop feeds it again.
            if (clients_.Find(id) == nullptr) return;
        }
    }
}

void Relay::Handle(ClientId id, relay::Type type, std::span<const uint8_t> body) {
    if (type == relay::Type::kRequest) return HandleRequest(id, body);
    // A type other than kRequest is taken as asking for the counters, and such a message carries
    // no body.
    if (!body.empty()) return Drop(id, Leaving::kSentGarbage);
    std::optional<Clock::time_point> due;
    if (clients_.CountersNow(id, Clock::now(), due)) return SendCounters(id);
    if (due && (!counters_timer_due_ || *due < *counters_timer_due_)) {
        counters_timer_due_ = due;
        Arm(counters_timer_fd_, *due - Clock::now());
    }
}

void Relay::SendCounters(ClientId id) {
    // Taken at the time of sending, so a program that was put off gets the figures of now, not
    // those of when it asked.
    const auto counters = counters_.Snapshot();
    SendTo(id, relay::Message(relay::Type::kCounters, relay::CountersBody(counters)));
}

void Relay::OnCountersTimer() {
    const auto now = Clock::now();
    for (const ClientId id : clients_.TakeCountersDue(now)) SendCounters(id);
    counters_timer_due_ = clients_.NextCountersDue();
    if (counters_timer_due_) Arm(counters_timer_fd_, *counters_timer_due_ - Clock::now());
}

// The request is judged by its frame alone: whether it may go on the line from this
// socket, what answers it and how long it may wait.
void Relay::HandleRequest(ClientId id, std::span<const uint8_t> body) {
    ClientSession& client = *clients_.Find(id);
    const auto request = relay::ParseRequest(body, body_);
    if (!request) return Drop(id, Leaving::kNotOneFrame);
    // A request refused here never reaches the scheduler, and the program stays connected; a
    // malformed one or one that asks nothing costs it its connection.
    if (client.access() == relay::Access::kReadOnly && !wire::ReadOnlyAllows(request->decoded)) {
        counters_.Add(Count::kRequestRefused);
        return SendTo(id, relay::Message(relay::Type::kRefused));
    }
    const auto& decoded = request->decoded;
    const auto rule = wire::AnswerRuleFor(decoded.target, decoded.kind, decoded.command);
    if (!rule) return Drop(id, Leaving::kAskedNothing);
    switch (scheduler_.Take(id, client.uid(), client.privileged(), *rule, request->frame, Clock::now())) {
    case RequestScheduler::Taken::kSecondRequest:
        return Drop(id, Leaving::kSecondRequest);
    case RequestScheduler::Taken::kUnansweredAtOnce:
        counters_.Add(Count::kRequestUnansweredAtOnce);
        return SendTo(id, relay::Message(relay::Type::kNoAnswer));
    case RequestScheduler::Taken::kQueued:
        // Tries the line at once. If that write fails, LoseLine has dropped every program, this
        // one included, so `client` must not be used after it.
        StartNextRequest();
        return ArmRequestTimer();
    }
}

// Its queued request goes; one already on the line stays there until it is answered or
// its wait is over, so that its answer can reach nobody else.
void Relay::Drop(ClientId id, Leaving why, int error) {
    ClientSession* client = clients_.Find(id);
    // A program already gone is no error, so a second Drop for the same id does nothing.
    if (client == nullptr) return;
    const LeavingRow& row = kLeavingRows[static_cast<std::size_t>(why)];
    if (why == Leaving::kSocketFailed) {
        Log(row.priority, "%s %s: %s", client->who().c_str(), row.text, std::strerror(error));
    } else if (!client->quiet() || row.priority != Priority::kInfo) {
        Log(row.priority, "%s %s", client->who().c_str(), row.text);
    }
    counters_.Add(row.count);
    (void)epoll_ctl(epoll_fd_, EPOLL_CTL_DEL, client->fd(), nullptr);
    // Closes the socket and frees the place, so it comes after the lines that use `client` and
    // before ResumeAccepting, which then finds a descriptor free.
    clients_.Remove(id);
    scheduler_.Forget(id);
    short_of_descriptors_logged_ = false;
    ResumeAccepting();
    ReportStatus();
}

void Relay::SendTo(ClientId id, const std::vector<uint8_t>& message) {
    ClientSession* client = clients_.Find(id);
    if (client == nullptr) return;
    if (!client->Send(message)) {
        // Asked first, because a message refused for its size in the queue sets no errno; only a
        // failed send does.
        if (client->TooMuchUnread()) return Drop(id, Leaving::kStoppedReading);
        return Drop(id, errno == EPIPE || errno == ECONNRESET ? Leaving::kDisconnected : Leaving::kSocketFailed, errno);
    }
    // Writability is watched only while something waits; Run turns it off again once all is sent.
    if (client->HasUnsent()) Watch(client->fd(), EPOLLIN | EPOLLOUT, kFirstClientKey + id);
}

void Relay::SendToEveryone(const std::vector<uint8_t>& message) {
    // The ids are a copy, so a program dropped while the message goes round does not upset the
    // loop.
    for (const ClientId id : clients_.Everyone()) SendTo(id, message);
}

void Relay::ReportStatus() const {
    if (port_.IsOpen()) {
        sd_notifyf(0, "STATUS=Serving %s to %zu programs", port_.path().c_str(), clients_.size());
    } else {
        const auto& reason = port_.reason();
        sd_notifyf(0, "STATUS=Waiting for the port: cannot open %s: %s", reason.path.c_str(),
                   std::strerror(reason.error));
    }
}

// ---- The line ---------------------------------------------------------------------

void Relay::OpenLine() {
    if (port_.Open(Clock::now())) {
        // Half a frame left from the line that was lost must not be joined to the first bytes of
        // the new one.
        collector_ = {};
        Watch(port_.fd(), EPOLLIN, kPortKey);
        return ReportStatus();
    }
    ReportStatus();
    ScheduleReopen();
}

void Relay::ScheduleReopen() {
    const auto delay = port_.NextAttempt();
    if (!delay) {
        Log(Priority::kError, "the port stayed away through every attempt; giving up");
        // Only marks the end; Run returns false after the batch in hand, or at once if it has not
        // begun.
        gave_up_ = true;
        return;
    }
    Arm(reopen_timer_fd_, *delay);
}

// One read per wake-up: a raw tty with nothing waiting reads as 0 bytes, the same as a
// line that went away, so only a read that follows readiness tells the two apart.
void Relay::ReadLine() {
    std::array<uint8_t, 4096> input;
    const ssize_t n = port_.ReadSome(input);
    if (n < 0 && errno == EAGAIN) return;
    if (n <= 0) return LoseLine(n == 0 ? "end of line" : std::strerror(errno));
    std::span<const uint8_t> bytes(input.data(), static_cast<std::size_t>(n));
    // A frame can end one request and start the next, and a failed write then closes the port. The
    // bytes left over belong to the lost line and are not read on.
    while (!bytes.empty() && port_.IsOpen()) {
        const auto step = collector_.Feed(bytes);
        bytes = bytes.subspan(step.consumed);
        if (step.outcome == wire::FrameCollector::Outcome::kFrame) OnLineFrame(collector_.Collected());
    }
}

// The port has room again for what waits.
void Relay::WriteLine() {
    const auto wrote = port_.Flush();
    if (wrote == PortKeeper::Wrote::kFailed)
        return LoseLine(std::string("a request could not be written: ") + std::strerror(errno));
    // While some still waits, EPOLLOUT stays on and the next wake-up carries on from there.
    if (wrote == PortKeeper::Wrote::kAll) Watch(port_.fd(), EPOLLIN, kPortKey);
}

void Relay::OnLineFrame(std::span<const uint8_t> collected) {
    wire::DecodedFrame frame;
    if (wire::DecodeFrame(collected, body_, frame) != wire::Decoded::kFrame) return;  // as a direct reader drops it
    // A frame that ends a request is not passed to everyone, even when its asker has left: it is
    // then only counted. Either way the line is free for the next request.
    if (const auto ended = scheduler_.Answer(frame, Clock::now())) {
        if (!ended->asker_left && clients_.Find(ended->program) != nullptr) {
            counters_.Add(Count::kRequestAnswered);
            SendTo(ended->program, relay::Message(relay::Type::kAnswer, collected));
        } else {
            counters_.Add(Count::kRequestAskerLeft);
        }
        StartNextRequest();
        return ArmRequestTimer();
    }
    counters_.Add(KindOf(frame));
    SendToEveryone(relay::Message(relay::Type::kFrame, collected));
}

void Relay::StartNextRequest() {
    if (!port_.IsOpen()) return;
    const auto sending = scheduler_.Next(Clock::now());
    if (!sending) return;
    port_.Queue(sending->frame, sending->deadline);
    // Written at once, so a port with room needs no further wake-up; EPOLLOUT is watched only for
    // what is left over.
    const auto wrote = port_.Flush();
    if (wrote == PortKeeper::Wrote::kFailed)
        return LoseLine(std::string("a request could not be written: ") + std::strerror(errno));
    if (wrote == PortKeeper::Wrote::kMore) Watch(port_.fd(), EPOLLIN | EPOLLOUT, kPortKey);
}

void Relay::EndUnanswered(const RequestScheduler::Ended& ended) {
    if (ended.asker_left || clients_.Find(ended.program) == nullptr) return counters_.Add(Count::kRequestAskerLeft);
    counters_.Add(Count::kRequestUnanswered);
    SendTo(ended.program, relay::Message(relay::Type::kNoAnswer));
}

// The timer is set for the scheduler's next wake or the port's write deadline, whichever
// comes first. A request answered leaves it as it is: when it fires early for a later
// one, it is set again for what is left, which costs less than setting it every time.
void Relay::ArmRequestTimer() {
    const auto now = Clock::now();
    auto due = scheduler_.NextWake(now);
    if (const auto write = port_.WriteDeadline(); write && (!due || *write < *due)) due = write;
    // With the timer set for 500 ms, a new time of 800 ms changes nothing: it fires at 500 and is
    // then set for the rest. A new time of 300 ms sets it anew.
    if (!due || (request_timer_due_ && *request_timer_due_ <= *due)) return;
    request_timer_due_ = due;
    // A time already past gives zero, which Arm turns into 1 ns, so the timer fires at once
    // instead of being disarmed.
    Arm(request_timer_fd_, std::max(Clock::duration::zero(), *due - now));
}

// A write that did not finish by its request's deadline means a port that takes nothing:
// it is let go and opened again. Requests past their wait end unanswered; then the next
// one goes.
void Relay::OnRequestTimer() {
    const auto now = Clock::now();
    if (const auto write = port_.WriteDeadline(); write && *write <= now) {
        // Nothing is armed after this: LoseLine clears the scheduler and the unwritten bytes, so
        // no request is left to time.
        return LoseLine("a request could not be written in its time: the port takes nothing");
    }
    for (const auto& ended : scheduler_.Expire(now)) EndUnanswered(ended);
    // Runs after the expired requests have ended, since the next one can take the line only when
    // it is free.
    StartNextRequest();
    ArmRequestTimer();
}

void Relay::LoseLine(const std::string& why) {
    Log(Priority::kError, "lost %s (%s); every program is disconnected", port_.path().c_str(), why.c_str());
    counters_.Add(Count::kLineLost);
    (void)epoll_ctl(epoll_fd_, EPOLL_CTL_DEL, port_.fd(), nullptr);
    port_.Close();
    // Emptied before the drops: no request made for the old line may be sent on the one opened
    // next.
    scheduler_.Clear();
    // A closed connection is what a program sees of a line that went away: its waiting
    // call ends, its later calls fail, and a new Connect reaches the daemon again.
    for (const ClientId id : clients_.Everyone()) Drop(id, Leaving::kLineLost);
    // Drop reports too, but with no program connected this is the only report of the loss.
    ReportStatus();
    ScheduleReopen();
}

}  // namespace morvane::daemon
