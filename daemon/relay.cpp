/*
 * Runs a single-threaded epoll loop that shares one serial line among many connected programs. A
 * program's request passes from ReadClient through HandleRequest into queue_, and StartNextRequest
 * writes one at a time to the port. Frames from the port go through ReadLine to OnLineFrame, which
 * sends an answer to its asker alone and other frames to everyone. on_line_, settling_until_ and
 * port_ together decide whether the next request may go. OpenLine has to be called once before
 * Run, since the reopen timer is armed only after a failed open or a lost line.
 */
#include "relay.h"

#include "daemon_log.h"
#include "inner_frame.h"
#include "read_only_requests.h"
#include "write_all.h"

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
constexpr uint64_t kFirstListenerKey = 16;
// Client keys start at 2^32, far above the listeners' 16 plus index, so one comparison in Run
// tells the two apart.
constexpr uint64_t kFirstClientKey = uint64_t{1} << 32;

// A lost port is tried again after 100 ms, then twice as long each time up to 5 s, and
// the daemon gives up after this many attempts (about ten minutes; systemd restarts it).
constexpr std::chrono::milliseconds kFirstReopenDelay{100};
constexpr std::chrono::milliseconds kLongestReopenDelay{5000};
constexpr int kReopenAttempts = 125;
// Out of descriptors, the sockets are watched again when a program leaves, or after this.
constexpr std::chrono::milliseconds kResumeAccepting{1000};
// A read-only socket's places that one user may hold: a quarter.
constexpr std::size_t kUserShareDivisor = 4;

// What Drop counts and logs for one way of leaving. Two ways may share a counter and differ only
// in their text, as the two kinds of garbage do.
struct LeavingRow {
    Count count;
    Priority priority;
    const char* text;
};
// Indexed by Leaving.
constexpr LeavingRow kLeavingRows[] = {
    {Count::kLeftDisconnected, Priority::kInfo, "disconnected"},
    {Count::kLeftSentGarbage, Priority::kNotice, "dropped: it sent something that is no request"},
    {Count::kLeftSentGarbage, Priority::kNotice, "dropped: it sent a request that is not one well-formed frame"},
    {Count::kLeftAskedNothing, Priority::kNotice,
     "dropped: it sent a frame that asks nothing (an event or an unknown kind)"},
    {Count::kLeftSecondRequest, Priority::kNotice, "dropped: it sent a second request before its answer"},
    {Count::kLeftStoppedReading, Priority::kNotice, "dropped: it stopped reading"},
    {Count::kLeftSocketFailed, Priority::kWarning, "disconnected: its socket failed"},
    {Count::kLeftLineLost, Priority::kInfo, "disconnected: the line went away"},
};
// This catches a missing or extra row, but not rows in the wrong order: a new Leaving value needs
// its row at the same position.
static_assert(std::size(kLeavingRows) == static_cast<std::size_t>(Leaving::kLineLost) + 1);

// Fires once after `after`, then repeats if `every` is not zero. A timespec wants whole seconds
// and the rest apart: 1.5 s becomes 1 s and 500000000 ns.
void Arm(int timer_fd, std::chrono::nanoseconds after, std::chrono::nanoseconds every = {}) {
    const auto to_timespec = [](std::chrono::nanoseconds span) {
        const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(span);
        return timespec{static_cast<time_t>(seconds.count()), static_cast<long>((span - seconds).count())};
    };
    itimerspec when{to_timespec(every), to_timespec(after)};
    if (when.it_value.tv_sec == 0 && when.it_value.tv_nsec == 0) when.it_value.tv_nsec = 1;  // zero disarms
    (void)timerfd_settime(timer_fd, 0, &when, nullptr);
}

// Reading takes the expiry count, without which epoll would report the timer as ready again and
// again. The timers are non-blocking, so a read with nothing to take returns at once.
void Drain(int timer_fd) {
    uint64_t expirations;
    (void)!::read(timer_fd, &expirations, sizeof expirations);
}

// The first message an admitted program gets: two bytes, the protocol version and the access its
// socket gives.
std::vector<uint8_t> Welcome(relay::Access access) {
    const uint8_t body[] = {relay::kProtocolVersion, static_cast<uint8_t>(access)};
    return relay::Message(relay::Type::kWelcome, body);
}

// Which kind of frame goes to everyone, for the counters.
Count KindOf(const wire::DecodedFrame& frame) {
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

Relay::Relay(std::vector<std::string> ports, std::vector<Listener> listeners, std::size_t max_clients)
    : ports_(std::move(ports)) {
    for (Listener& listener : listeners) {
        // With 64 places one user may hold 16 of a read-only socket. With 3 places the division
        // gives 0, which is raised to 1 so that a user can still connect.
        const std::size_t share =
            listener.access == relay::Access::kReadOnly ? std::max<std::size_t>(1, max_clients / kUserShareDivisor) : 0;
        sockets_.push_back({std::move(listener), SocketPlaces(max_clients, share)});
    }
    sigset_t stop;
    sigemptyset(&stop);
    sigaddset(&stop, SIGTERM);
    sigaddset(&stop, SIGINT);
    // A signal must be blocked to arrive through signalfd; otherwise SIGTERM's default action
    // would end the process before the loop could stop in order.
    pthread_sigmask(SIG_BLOCK, &stop, nullptr);
    epoll_fd_ = epoll_create1(EPOLL_CLOEXEC);
    signal_fd_ = signalfd(-1, &stop, SFD_CLOEXEC | SFD_NONBLOCK);
    for (int* timer : {&request_timer_fd_, &reopen_timer_fd_, &resume_timer_fd_, &watchdog_timer_fd_}) {
        *timer = timerfd_create(CLOCK_MONOTONIC, TFD_CLOEXEC | TFD_NONBLOCK);
    }
    if (epoll_fd_ < 0 || signal_fd_ < 0 || request_timer_fd_ < 0 || reopen_timer_fd_ < 0 || resume_timer_fd_ < 0 ||
        watchdog_timer_fd_ < 0) {
        throw std::system_error(errno, std::generic_category(), "relay");
    }
    Watch(signal_fd_, EPOLLIN, kSignalKey);
    Watch(request_timer_fd_, EPOLLIN, kRequestTimerKey);
    Watch(reopen_timer_fd_, EPOLLIN, kReopenTimerKey);
    Watch(resume_timer_fd_, EPOLLIN, kResumeTimerKey);
    Watch(watchdog_timer_fd_, EPOLLIN, kWatchdogKey);
    for (std::size_t i = 0; i < sockets_.size(); ++i) Watch(sockets_[i].listener.fd, EPOLLIN, kFirstListenerKey + i);
    // Under systemd's watchdog, the loop says it is alive twice per interval.
    if (uint64_t usec = 0; sd_watchdog_enabled(0, &usec) > 0) {
        // An interval of 30 s is 30000000 microseconds, so the timer fires every 15 s. The message
        // is sent from the loop itself, so a stuck loop falls silent and systemd notices.
        const auto half = std::chrono::microseconds(usec) / 2;
        Arm(watchdog_timer_fd_, half, half);
    }
}

// Closes the six descriptors the constructor made. The listeners' descriptors are left open, as
// main closes those.
Relay::~Relay() {
    clients_.clear();
    for (int fd : {epoll_fd_, signal_fd_, request_timer_fd_, reopen_timer_fd_, resume_timer_fd_, watchdog_timer_fd_}) {
        if (fd >= 0) ::close(fd);
    }
}

// Adds the descriptor, or changes its events if it is already watched. This is how waiting for
// room to write is switched on and off for a program.
void Relay::Watch(int fd, uint32_t events, uint64_t key) {
    epoll_event event{events, {.u64 = key}};
    if (epoll_ctl(epoll_fd_, EPOLL_CTL_ADD, fd, &event) != 0 && errno == EEXIST) {
        (void)epoll_ctl(epoll_fd_, EPOLL_CTL_MOD, fd, &event);
    }
}

// Returns true when a signal stops the loop and false when the port has been given up; main turns
// these into exit status 0 and 1. gave_up_ is looked at only between batches, so the events
// already fetched are still handled.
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
                // This has to be cleared before OnRequestTimer: ArmRequestTimer would otherwise
                // take the expired time for a timer still running, and leave the next deadline
                // without one.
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
            } else if (key == kPortKey) {
                // An earlier event in this batch may have lost the line, through a failed write
                // for example, and left this one stale.
                if (port_) ReadLine();
            } else if (key >= kFirstClientKey) {
                const ClientId id = key - kFirstClientKey;
                // The program may have been dropped by an earlier event in the same batch. Ids
                // count up and are not given out again, so a stale key cannot hit a newer program.
                const auto client = clients_.find(id);
                if (client == clients_.end()) continue;
                if ((what & EPOLLOUT) != 0) {
                    if (!client->second->Flush()) {
                        Drop(id,
                             errno == EPIPE || errno == ECONNRESET ? Leaving::kDisconnected : Leaving::kSocketFailed,
                             errno);
                        continue;
                    }
                    // A socket with room to write is ready all the time, so waiting for that with
                    // nothing to send would keep the loop spinning.
                    if (!client->second->HasUnsent()) Watch(client->second->fd(), EPOLLIN, key);
                }
                // Hang-ups and errors go to ReadClient too, where recv tells an orderly end from a
                // failure.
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
    Socket& socket = sockets_[index];
    // Takes all the pending connections in one go, until accept4 reports EAGAIN or another error.
    for (;;) {
        const int fd = ::accept4(socket.listener.fd, nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC);
        if (fd < 0) {
            if (errno == EINTR) continue;
            if (errno == EMFILE || errno == ENFILE || errno == ENOBUFS || errno == ENOMEM)
                PauseAccepting(index, errno);
            else if (errno != EAGAIN)
                Log(Priority::kWarning, "accept at %s: %s", socket.listener.path.c_str(), std::strerror(errno));
            return;
        }
        const auto peer = PeerOf(fd);
        // Peers whose credentials cannot be read are all counted under the one uid -1, so they
        // share one user's places.
        const uid_t uid = peer ? peer->uid : static_cast<uid_t>(-1);
        // Only an admitted program holds a place. Each place taken here is given back once, either
        // by Drop or by the refusal below.
        if (const auto verdict = socket.places.Take(uid); verdict != SocketPlaces::Verdict::kAdmitted) {
            ::close(fd);
            const bool full = verdict == SocketPlaces::Verdict::kSocketFull;
            counters_.Add(full ? Count::kTurnedAwaySocketFull : Count::kTurnedAwayUserFull);
            // Each program turned away is counted, but the log gets a line only where the places
            // report the first of an episode, so a program that keeps retrying does not fill it.
            if (socket.places.FirstOfEpisode(verdict, uid)) {
                if (full) {
                    Log(Priority::kWarning, "%s has all its %zu places taken: new programs are turned away",
                        socket.listener.path.c_str(), socket.places.capacity());
                } else {
                    Log(Priority::kWarning,
                        "uid %u holds %zu places at %s, its share: its new programs are turned away",
                        static_cast<unsigned>(uid), socket.places.user_share(), socket.listener.path.c_str());
                }
            }
            continue;
        }
        auto client = std::make_unique<ClientSession>(fd, index, socket.listener.access, peer);
        // This session never enters clients_, so Drop will not see it: its place is given back
        // here, and it ends with this turn of the loop.
        if (!port_) {
            // No port now: the program's Connect fails as on a missing device.
            socket.places.Release(uid);
            (void)client->Send(relay::Message(relay::Type::kUnavailable));
            Log(Priority::kInfo, "%s refused: the port is not open", client->who().c_str());
            continue;
        }
        const ClientId id = next_id_++;
        Log(Priority::kInfo, "%s connected", client->who().c_str());
        counters_.Add(Count::kProgramConnected);
        Watch(fd, EPOLLIN, kFirstClientKey + id);
        clients_.emplace(id, std::move(client));
        // The session must be in clients_ by now, because SendTo looks it up there. A failed send
        // drops it at once, so nothing after this may count on the id still being there.
        SendTo(id, Welcome(socket.listener.access));
        ReportStatus();
    }
}

// Out of descriptors (or kernel memory), accepting again at once would fail again at once:
// the socket is left unwatched until a program leaves, or a second has passed.
void Relay::PauseAccepting(std::size_t index, int error) {
    Socket& socket = sockets_[index];
    if (socket.paused) return;
    socket.paused = true;
    counters_.Add(Count::kAcceptPaused);
    (void)epoll_ctl(epoll_fd_, EPOLL_CTL_DEL, socket.listener.fd, nullptr);
    // One timer serves all the sockets, so a later pause moves the resumption of the earlier ones
    // to a second from now.
    Arm(resume_timer_fd_, kResumeAccepting);
    // Logged once for all the sockets together; Drop clears the flag when a program leaves.
    if (std::exchange(short_of_descriptors_logged_, true)) return;
    Log(Priority::kWarning, "accept at %s: %s; new programs wait until one leaves", socket.listener.path.c_str(),
        std::strerror(error));
}

// Only puts the paused sockets back under watch. Connections still pending make them ready at
// once, so the loop calls Accept, which pauses them again if descriptors are still short.
void Relay::ResumeAccepting() {
    for (std::size_t i = 0; i < sockets_.size(); ++i) {
        if (!sockets_[i].paused) continue;
        sockets_[i].paused = false;
        Watch(sockets_[i].listener.fd, EPOLLIN, kFirstListenerKey + i);
    }
}

// One read per wake-up: what is left wakes the loop again.
void Relay::ReadClient(ClientId id) {
    std::array<uint8_t, 4096> input;
    ClientSession& client = *clients_.at(id);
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
    // One read may bring several messages or only part of one. The collector keeps an unfinished
    // message until the next read, and `consumed` says where the following one starts.
    while (!bytes.empty()) {
        const auto step = client.input().Feed(bytes);
        bytes = bytes.subspan(step.consumed);
        if (step.outcome == relay::MessageCollector::Outcome::kBad) return Drop(id, Leaving::kSentGarbage);
        if (step.outcome == relay::MessageCollector::Outcome::kMessage) {
            Handle(id, client.input().MessageType(), client.input().Body());
            // Handling a message may have dropped this program, or every program if the line was
            // lost. `client` would then refer to a destroyed session, so this comes before it is
            // used again.
            if (!clients_.contains(id)) return;
        }
    }
}

// A message that is not a request gets the counters as its answer and must have an empty body. It
// does not touch the queue, so a program may send it while its request is still waiting.
void Relay::Handle(ClientId id, relay::Type type, std::span<const uint8_t> body) {
    if (type == relay::Type::kRequest) return HandleRequest(id, body);
    if (!body.empty()) return Drop(id, Leaving::kSentGarbage);
    const auto counters = counters_.Snapshot();
    SendTo(id, relay::Message(relay::Type::kCounters, relay::CountersBody(counters)));
}

// The request is judged by its frame alone: whether it may go on the line from this
// socket, what answers it and how long it may wait.
void Relay::HandleRequest(ClientId id, std::span<const uint8_t> body) {
    ClientSession& client = *clients_.at(id);
    const auto request = relay::ParseRequest(body, body_);
    if (!request) return Drop(id, Leaving::kNotOneFrame);
    // With this check a program has at most one request, queued or on the line, so a single
    // `waiting` flag is enough to follow it.
    if (client.waiting) return Drop(id, Leaving::kSecondRequest);
    // A refusal is an answer, not a reason to disconnect: `waiting` stays unset and the program
    // may ask something else.
    if (client.access() == relay::Access::kReadOnly && !wire::ReadOnlyAllows(request->decoded)) {
        counters_.Add(Count::kRequestRefused);
        return SendTo(id, relay::Message(relay::Type::kRefused));
    }
    const auto& decoded = request->decoded;
    const auto rule = wire::AnswerRuleFor(decoded.target, decoded.kind, decoded.command);
    if (!rule) return Drop(id, Leaving::kAskedNothing);
    client.waiting = true;
    // The frame's bytes are copied, since `body` is only a view of the session's input and the
    // request may wait behind others.
    queue_.push_back({id, *rule, {request->frame.begin(), request->frame.end()}});
    // A failed write in here loses the line and drops every program, so `client` must not be used
    // after this call.
    StartNextRequest();
}

// Its queued request goes; one already on the line stays there until it is answered or
// its wait is over, so that its answer can reach nobody else.
void Relay::Drop(ClientId id, Leaving why, int error) {
    const auto client = clients_.find(id);
    // Several paths may drop the same program, so a second call for an id finds nothing and does
    // nothing.
    if (client == clients_.end()) return;
    const LeavingRow& row = kLeavingRows[static_cast<std::size_t>(why)];
    if (why == Leaving::kSocketFailed) {
        Log(row.priority, "%s %s: %s", client->second->who().c_str(), row.text, std::strerror(error));
    } else {
        Log(row.priority, "%s %s", client->second->who().c_str(), row.text);
    }
    counters_.Add(row.count);
    (void)epoll_ctl(epoll_fd_, EPOLL_CTL_DEL, client->second->fd(), nullptr);
    // The place is given back before the erase, as the listener and the uid are read from the
    // session.
    sockets_[client->second->listener()].places.Release(client->second->uid());
    clients_.erase(client);
    std::erase_if(queue_, [id](const Queued& queued) { return queued.client == id; });
    short_of_descriptors_logged_ = false;
    // This only watches the sockets again and accepts nothing itself, so clients_ does not grow
    // while a caller works through its list of ids.
    ResumeAccepting();
    ReportStatus();
}

// Sends to a program if it is still connected. A failed send drops it, so callers have to look the
// id up again before using the session.
void Relay::SendTo(ClientId id, const std::vector<uint8_t>& message) {
    const auto client = clients_.find(id);
    if (client == clients_.end()) return;
    if (!client->second->Send(message)) {
        if (client->second->TooMuchUnread()) return Drop(id, Leaving::kStoppedReading);
        return Drop(id, errno == EPIPE || errno == ECONNRESET ? Leaving::kDisconnected : Leaving::kSocketFailed, errno);
    }
    // What the socket did not take now stays with the session, and Run flushes it when there is
    // room.
    if (client->second->HasUnsent()) Watch(client->second->fd(), EPOLLIN | EPOLLOUT, kFirstClientKey + id);
}

void Relay::SendToEveryone(const std::vector<uint8_t>& message) {
    // The ids are copied first, because SendTo may drop a program and erasing from clients_ would
    // upset a loop running over it.
    std::vector<ClientId> everyone;
    for (const auto& [id, client] : clients_) everyone.push_back(id);
    for (ClientId id : everyone) SendTo(id, message);
}

void Relay::ReportStatus() const {
    if (port_) {
        sd_notifyf(0, "STATUS=Serving %s to %zu programs", port_path_.c_str(), clients_.size());
    } else {
        (void)sd_notify(0, "STATUS=Waiting for the port");
    }
}

// ---- The line ---------------------------------------------------------------------

void Relay::OpenLine() {
    // The first candidate that opens is taken, in the order given. After an outage the search
    // starts from the first again, so the daemon may come back on another port.
    for (const std::string& path : ports_) {
        if (auto port = SerialPort::Open(path)) {
            Log(Priority::kNotice, "serving %s", path.c_str());
            port_ = std::move(port);
            port_path_ = path;
            // Half a frame left from before the outage must not be joined to the first bytes of
            // the new connection.
            collector_ = {};
            // The next outage then starts again with the shortest delay and the full number of
            // attempts.
            reopen_attempts_ = 0;
            Watch(port_->fd(), EPOLLIN, kPortKey);
            ReportStatus();
            return;
        }
        // Each candidate's reason once per outage; the attempts that follow are quiet.
        if (reopen_attempts_ == 0) Log(Priority::kError, "cannot open %s: %s", path.c_str(), std::strerror(errno));
    }
    if (reopen_attempts_ == 0) Log(Priority::kNotice, "trying the port again, less often each time");
    ScheduleReopen();
}

void Relay::ScheduleReopen() {
    if (reopen_attempts_ >= kReopenAttempts) {
        Log(Priority::kError, "the port stayed away through %d attempts; giving up", kReopenAttempts);
        gave_up_ = true;
        return;
    }
    // The delays run 100, 200, 400, 800, 1600 and 3200 ms; the seventh would be 6400 and is cut to
    // 5000. With 125 attempts that adds up to about 601 s. Holding the shift at 6 keeps it from
    // overflowing at high attempt counts.
    const auto delay = std::min(kLongestReopenDelay, kFirstReopenDelay * (1 << std::min(reopen_attempts_, 6)));
    ++reopen_attempts_;
    Arm(reopen_timer_fd_, delay);
}

// One read per wake-up: a raw tty with nothing waiting reads as 0 bytes, the same as a
// line that went away, so only a read that follows readiness tells the two apart.
void Relay::ReadLine() {
    std::array<uint8_t, 4096> input;
    const ssize_t n = port_->ReadSome(input);
    if (n < 0 && errno == EAGAIN) return;
    if (n <= 0) return LoseLine(n == 0 ? "end of line" : std::strerror(errno));
    std::span<const uint8_t> bytes(input.data(), static_cast<std::size_t>(n));
    // A frame may start the next request, and if that write fails the line is lost: the remaining
    // bytes are then left alone.
    while (!bytes.empty() && port_) {
        const auto step = collector_.Feed(bytes);
        bytes = bytes.subspan(step.consumed);
        if (step.outcome == wire::FrameCollector::Outcome::kFrame) OnLineFrame(collector_.Collected());
    }
}

void Relay::OnLineFrame(std::span<const uint8_t> collected) {
    wire::DecodedFrame frame;
    if (wire::DecodeFrame(collected, body_, frame) != wire::Decoded::kFrame) return;  // as a direct reader drops it
    // Only the request on the line can be answered, and its rule decides by the decoded frame. The
    // answer goes to the asker alone; if the asker has left, it is counted and goes to nobody.
    if (on_line_ && on_line_->rule.AnsweredBy(frame)) {
        const ClientId asker = on_line_->client;
        on_line_.reset();
        if (const auto client = clients_.find(asker); client != clients_.end()) {
            // Cleared before the answer is sent, so the program may send its next request as soon
            // as it has read this one's answer.
            client->second->waiting = false;
            counters_.Add(Count::kRequestAnswered);
            SendTo(asker, relay::Message(relay::Type::kAnswer, collected));
        } else {
            counters_.Add(Count::kRequestAskerLeft);
        }
        // After a proper answer the line needs no settling, so the next request goes at once.
        StartNextRequest();
        return;
    }
    // Frames that answer nothing end up here, among them an answer that comes after its request
    // was given up.
    counters_.Add(KindOf(frame));
    SendToEveryone(relay::Message(relay::Type::kFrame, collected));
}

void Relay::StartNextRequest() {
    // One request at a time, and none while the line settles. The write sets on_line_, so a single
    // call starts one request at most.
    while (!on_line_ && !settling_until_ && !queue_.empty() && port_) {
        Queued next = std::move(queue_.front());
        queue_.pop_front();
        if (!port_->WriteAll(next.frame, link::kWriteLimit)) {
            const std::string why = std::string("a request could not be written: ") + std::strerror(errno);
            // The reason is already a string of its own here, since the calls in LoseLine may
            // change errno. Nothing is put back in the queue, which LoseLine empties anyway.
            return LoseLine(why.c_str());
        }
        // The wait starts once the frame is written, so time spent in the queue does not count
        // against it.
        on_line_ = OnLine{next.client, next.rule, Clock::now() + next.rule.wait};
        ArmRequestTimer(on_line_->deadline);
    }
}

// An answered request leaves the timer as it is: when it fires early for a later request,
// it is set again for what is left, which costs less than setting it for every request.
void Relay::ArmRequestTimer(Clock::time_point due) {
    // Say the timer is due at 1000 ms and its request is answered at 50. A next request with its
    // deadline at 1050 leaves the timer alone; it fires at 1000, and OnRequestTimer sets it for
    // the 50 ms left. An earlier deadline does set it anew.
    if (request_timer_due_ && *request_timer_due_ <= due) return;
    request_timer_due_ = due;
    // A deadline already past becomes zero, which Arm turns into the shortest wait.
    Arm(request_timer_fd_, std::max(Clock::duration::zero(), due - Clock::now()));
}

// The request on the line has had its whole wait (its asker hears so, if still there),
// then the line settles; or the line has settled and the next request goes.
void Relay::OnRequestTimer() {
    // on_line_ and settling_until_ are never set together, so one timer serves both. If neither is
    // set, the timer is a leftover of an answered request or a lost line and is ignored.
    const auto due = on_line_ ? std::optional(on_line_->deadline) : settling_until_;
    if (!due) return;
    if (*due > Clock::now()) return ArmRequestTimer(*due);
    if (!on_line_) {
        settling_until_.reset();
        return StartNextRequest();
    }
    const ClientId asker = on_line_->client;
    on_line_.reset();
    // Without this pause a late answer could be taken for the answer to the next request. While it
    // lasts on_line_ is empty, so such a frame goes to everyone as an ordinary one.
    settling_until_ = Clock::now() + wire::kLateAnswerGrace;
    ArmRequestTimer(*settling_until_);
    if (const auto client = clients_.find(asker); client != clients_.end()) {
        client->second->waiting = false;
        counters_.Add(Count::kRequestUnanswered);
        SendTo(asker, relay::Message(relay::Type::kNoAnswer));
    } else {
        counters_.Add(Count::kRequestAskerLeft);
    }
}

// Needs an open port. The state of the line is cleared before the programs are dropped, so no
// request of the old line can be sent on the new one. The request timer may still be running; it
// will find nothing due.
void Relay::LoseLine(const char* why) {
    Log(Priority::kError, "lost %s (%s); every program is disconnected", port_path_.c_str(), why);
    counters_.Add(Count::kLineLost);
    (void)epoll_ctl(epoll_fd_, EPOLL_CTL_DEL, port_->fd(), nullptr);
    port_.reset();
    on_line_.reset();
    settling_until_.reset();
    queue_.clear();
    // A closed connection is what a program sees of a line that went away: its waiting
    // call ends, its later calls fail, and a new Connect reaches the daemon again.
    std::vector<ClientId> everyone;
    // Drop erases from clients_, so the ids are gathered first.
    for (const auto& [id, client] : clients_) everyone.push_back(id);
    for (ClientId id : everyone) Drop(id, Leaving::kLineLost);
    ScheduleReopen();
}

}  // namespace morvane::daemon
