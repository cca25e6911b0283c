/*
 * Sends the events of the agent's history database to the broker and keeps, as a cursor on the
 * disk, the id up to which the broker has acknowledged them. One loop does all the work: Step acts
 * on the state of the connection and on whatever is due, Wait sleeps until a descriptor is ready
 * or the next deadline, and TakeHappenings applies what the client reported. On each connection
 * the events are split into a paced backlog and a live stream, which share one limit on
 * unacknowledged messages. When the agent asks for a shutdown, the publisher says it is offline
 * and stays so until the request is withdrawn. Code that leaves the connected state must take the
 * cursor from the streams before it changes the link.
 */
#include "publisher.h"

#include "agent_state.h"
#include "atomic_file.h"
#include "broker_client.h"
#include "event_history.h"
#include "event_stream.h"
#include "payloads.h"
#include "publish_log.h"
#include "publisher_status.h"

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <chrono>
#include <cmath>
#include <csignal>
#include <cstring>
#include <limits>
#include <map>
#include <memory>
#include <nlohmann/json.hpp>
#include <poll.h>
#include <random>
#include <sys/inotify.h>
#include <sys/signalfd.h>
#include <systemd/sd-daemon.h>
#include <unistd.h>

namespace morvane::publish {
namespace {

using std::int64_t;

constexpr int64_t kNoEnd = std::numeric_limits<int64_t>::max();
// Messages sent and not yet acknowledged, at most: what is not sent stays on the disk.
constexpr std::size_t kMostInFlight = 64;
constexpr double kConnectTimeoutS = 30;
constexpr double kFirstRetryS = 1;
constexpr double kLastRetryS = 300;
// How long going offline waits for the broker's acknowledgements before it disconnects.
constexpr double kGoodbyeS = 3;
// How recent the agent's record of a power action must be to take the publisher offline.
constexpr double kShutdownNewsS = 60;
// The cursor is written at most this often while it moves (and always at the end): a run
// cut off in between sends those events again.
constexpr double kCursorEveryS = 0.5;
constexpr double kStatusEveryS = 1;
constexpr double kRecheckS = 1;
constexpr double kBacklogTickS = 0.05;
// The agent's commit writes its log, syncs it, and only then the index that makes it
// visible (a shared memory map, which inotify does not see): after a change the database
// is looked at again after 10 ms, then twice as long each time up to 640 ms.
constexpr double kFirstLookAgainS = 0.01;
constexpr double kLastLookAgainS = 0.64;

double WallTime() { return std::chrono::duration<double>(std::chrono::system_clock::now().time_since_epoch()).count(); }
double Monotonic() {
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

std::string CurrentBootId() {
    auto text = ReadWholeFile("/proc/sys/kernel/random/boot_id");
    if (!text) return {};
    while (!text->empty() && text->back() == '\n') text->pop_back();
    return *text;
}

// Takes only digits closed by a newline, as WriteCursor writes them: "123\n" gives 123, while
// "123", "12x\n" and "-5\n" give none. The newline shows that the number is whole; without it a
// file cut short to "12" would pass for a smaller id.
std::optional<int64_t> ParseCursor(const std::string& text) {
    int64_t id = 0;
    if (text.empty() || text.back() != '\n') return std::nullopt;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size() - 1, id);
    if (error != std::errc() || end != text.data() + text.size() - 1 || id < 0) return std::nullopt;
    return id;
}

// The value is cut, not rounded, and a unit is kept up to 90 of it: 89 s is "89 s", 90 s is "1
// min", 5399 s is "89 min" and 5400 s is "1 h".
std::string Duration(double seconds) {
    if (seconds < 90) return std::to_string(static_cast<long>(seconds)) + " s";
    if (seconds < 90 * 60) return std::to_string(static_cast<long>(seconds / 60)) + " min";
    return std::to_string(static_cast<long>(seconds / 3600)) + " h";
}

// kDown waits for retry_at_, kConnecting runs until connect_deadline_, kUp sends, and kParked
// makes no attempt until the agent's state is fresh and no longer asks for a shutdown. No client
// is kept in kDown or kParked.
enum class Link { kDown, kConnecting, kUp, kParked };

class Publisher {
public:
    Publisher(const PublishConfig& config, const PublisherPaths& paths)
        : config_(config),
          paths_(paths),
          topics_(MakeTopics(config.topic_prefix, config.vehicle_id)),
          client_id_(ClientId()),
          boot_id_(CurrentBootId()),
          history_(paths.history),
          status_(StatusPathFor(paths.cursor)),
          random_(std::random_device{}()) {}

    int Run();

private:
    // Set-up
    bool SetUpSignals();
    void WatchFiles();
    void ReadCursor();

    // One turn of the loop.
    void Step(double now);
    int PollTimeoutMs(double now) const;
    void Wait(int timeout_ms);
    void TakeHappenings(double now);

    void Connect(double now);
    void OnConnected(double now);
    void SplitBacklog(double now);
    void OnFailed(const BrokerFailure& failure, double now, bool refusal);
    void SendLive(double now);
    void SendBacklog(double now);
    double BacklogBatch() const;
    bool SendEvent(Stream& stream, const Event& event);
    void SendState(double now);
    void ReadAgent(double now);
    void NoteShutdownEvent(const Event& event);
    void GoOffline(double now);
    void FinishParking(double now);
    void OnAcknowledged(int mid);

    int64_t Cursor() const;
    void WriteCursor(double now, bool force);
    void ReportStatus(double now, bool force);
    std::string StatusLine(double now) const;
    double RetryDelay();
    void Stop();

    // Both are references, so the caller's objects must outlive the publisher. The members below
    // are initialised in the order of their declaration, and that order must be kept in step with
    // what their initialisers use.
    const PublishConfig& config_;
    const PublisherPaths& paths_;
    const Topics topics_;
    const std::string client_id_;
    const std::string boot_id_;
    EventHistory history_;
    StatusReport status_;
    std::mt19937 random_;

    int signal_fd_ = -1;
    int inotify_fd_ = -1;
    int history_watch_ = -1;
    int state_watch_ = -1;
    bool stopping_ = false;
    bool history_changed_ = true;
    bool state_changed_ = true;

    std::unique_ptr<BrokerClient> client_;
    Link link_ = Link::kDown;
    // Zero lies in the past of the monotonic clock, so the first Step connects at once.
    double retry_at_ = 0;
    double connect_deadline_ = 0;
    // When the present outage began, on the monotonic clock; 0 until the first failure, which
    // StatusLine shows as "Connecting" rather than "Out of reach".
    double down_since_ = 0;
    int attempt_ = 0;
    bool accepted_ = false;     // the broker has acknowledged a message on this connection
    // The reason of the last failure, cleared by the first acknowledgement of a connection, so
    // that the same reason is reported again after a working spell.
    std::string last_failure_;  // said once until something else happens
    bool history_problem_said_ = false;

    Stream backlog_;
    Stream live_;
    // While false, both streams are empty ranges at the cursor and no event is sent.
    bool split_ = false;  // the backlog and the live events are told apart
    // The allowance of the backlog's pacing: one token pays for one event, and tokens_at_ is when
    // the allowance was last topped up.
    double tokens_ = 0;
    double tokens_at_ = 0;
    double next_history_check_ = 0;
    double look_again_s_ = 0;                    // the next pause of the looks after a change
    std::map<int, std::string> other_messages_;  // availability and state messages in flight, by id

    AgentState agent_;
    double next_agent_read_ = 0;
    bool state_news_ = true;
    double next_state_at_ = 0;

    bool park_wanted_ = false;
    std::string park_reason_;
    std::string park_action_;
    int64_t park_event_ = 0;  // the shutdown event that asked for it; later ones only ask again
    // Used for two waits in turn, first for the events in flight and then for the offline message;
    // 0 means that going offline has not begun.
    double goodbye_deadline_ = 0;
    std::optional<int> offline_mid_;
    bool offline_sent_ = false;

    int64_t cursor_ = 0;
    int64_t cursor_written_ = 0;  // no file: nothing acknowledged yet
    double cursor_written_at_ = 0;
    bool cursor_warned_ = false;
    PublisherCounters counters_;
    double waiting_at_ = -1;
    double status_at_ = -1;
};

// The signals are blocked so that they arrive through the descriptor: unblocked, SIGTERM would end
// the process by default, and Stop would never write the cursor or say goodbye. SIGPIPE is ignored
// so that writing to a connection the broker closed gives an error instead of ending the process.
bool Publisher::SetUpSignals() {
    sigset_t stop;
    sigemptyset(&stop);
    sigaddset(&stop, SIGTERM);
    sigaddset(&stop, SIGINT);
    if (sigprocmask(SIG_BLOCK, &stop, nullptr) != 0) return false;
    std::signal(SIGPIPE, SIG_IGN);
    signal_fd_ = signalfd(-1, &stop, SFD_CLOEXEC | SFD_NONBLOCK);
    return signal_fd_ >= 0;
}

// A write of the database or a new state file wakes the loop at once; a check every
// second covers what the watches miss (a directory made later).
void Publisher::WatchFiles() {
    inotify_fd_ = inotify_init1(IN_CLOEXEC | IN_NONBLOCK);
    if (inotify_fd_ < 0) return;
    // The directory is watched rather than the file, because a file replaced by a rename is a new
    // inode that a watch on the old one would not follow. A path without a slash gives ".", and
    // "/history.db" gives "/" because at least one character is kept.
    auto directory = [](const std::string& path) {
        const auto slash = path.rfind('/');
        return slash == std::string::npos ? std::string(".") : path.substr(0, std::max<std::size_t>(slash, 1));
    };
    history_watch_ =
        inotify_add_watch(inotify_fd_, directory(paths_.history).c_str(), IN_MODIFY | IN_CREATE | IN_MOVED_TO);
    state_watch_ = inotify_add_watch(inotify_fd_, directory(paths_.state_file).c_str(), IN_MOVED_TO | IN_CLOSE_WRITE);
}

// Each way out without a valid number leaves the cursor at 0, so all events are sent again:
// repeating events is preferred to losing them. A missing file is the normal first start and is
// not logged.
void Publisher::ReadCursor() {
    RemoveUnfinishedWrites(paths_.cursor);
    const auto text = ReadWholeFile(paths_.cursor);
    if (!text) {
        if (errno != ENOENT) {
            Log(Priority::kWarning, Entry::kPlain,
                "cannot read the cursor " + paths_.cursor + " (" + std::strerror(errno) +
                    "): sending every event again");
        }
        return;
    }
    const auto cursor = ParseCursor(*text);
    if (!cursor) {
        Log(Priority::kWarning, Entry::kPlain,
            "the cursor " + paths_.cursor + " is not a number: sending every event again");
        return;
    }
    cursor_ = cursor_written_ = *cursor;
}

int Publisher::Run() {
    if (!SetUpSignals()) {
        Log(Priority::kError, Entry::kPlain, std::string("cannot take SIGTERM: ") + std::strerror(errno));
        return 1;
    }
    WatchFiles();
    ReadCursor();
    counters_.down_reason = "connecting";
    // Readiness is told before the first connection attempt, so starting the service does not
    // depend on the broker being in reach.
    sd_notify(0, "READY=1");
    while (!stopping_) {
        const double now = Monotonic();
        Step(now);
        // The descriptors are served after Step, and what the client reports is applied with a
        // fresh time, as the wait may have lasted up to about a second.
        Wait(PollTimeoutMs(now));
        TakeHappenings(Monotonic());
    }
    Stop();
    return 0;
}

// The order matters. The agent's wish is read first, so that a shutdown request stops a new
// connection attempt in the same turn. Connect may fail at once and change link_, which is why
// each later block tests it again. The cursor and the status come last and so cover what this turn
// changed.
void Publisher::Step(double now) {
    ReadAgent(now);
    if (link_ == Link::kParked && agent_.fresh && !agent_.requested) {
        Log(Priority::kNotice, Entry::kPlain, "the agent no longer asks for a shutdown: connecting again");
        park_wanted_ = false;
        link_ = Link::kDown;
        retry_at_ = now;
    }
    // Without a working connection there is nobody to say goodbye to, so the publisher parks
    // directly instead of passing through GoOffline.
    if (park_wanted_ && (link_ == Link::kDown || link_ == Link::kConnecting)) {
        client_.reset();
        link_ = Link::kParked;
    }
    if (link_ == Link::kDown && now >= retry_at_) Connect(now);
    if (link_ == Link::kConnecting && now >= connect_deadline_) {
        OnFailed({"timeout", "the broker did not answer within 30 s"}, now, false);
    }
    if (link_ == Link::kUp) {
        // Tried on each turn while connected, but the warning is given once per run, as the flag
        // is not cleared.
        if (!history_.Open() && !history_problem_said_) {
            Log(Priority::kWarning, Entry::kPlain,
                "the history database " + paths_.history + " cannot be read yet: " + history_.Problem());
            history_problem_said_ = true;
        }
        // The database is looked for as often as it is looked at.
        if (!split_ && (history_changed_ || now >= next_history_check_)) {
            history_changed_ = false;
            next_history_check_ = now + kRecheckS;
            SplitBacklog(now);
        }
        // Nothing is published once the offline message is out, so that it stays the last word on
        // this connection.
        if (!offline_sent_) {
            if (split_) SendLive(now);
            // A wanted shutdown stops the backlog but not the live events: the messages in flight
            // can then drain, while what the agent records just before the shutdown still goes
            // out.
            if (split_ && !park_wanted_) SendBacklog(now);
            if (agent_.fresh && (state_news_ || now >= next_state_at_)) SendState(now);
        }
        if (park_wanted_) GoOffline(now);
    }
    WriteCursor(now, false);
    ReportStatus(now, false);
}

// Starts from one second and takes the earliest deadline that applies in the present state. A new
// timed action in Step needs its own line here, or it can run up to a second late.
int Publisher::PollTimeoutMs(double now) const {
    double wait = kRecheckS;
    if (link_ == Link::kDown) wait = std::min(wait, retry_at_ - now);
    if (link_ == Link::kUp && !offline_sent_) wait = std::min(wait, next_history_check_ - now);
    // The time until the tokens reach a batch: at 100 events per second a batch is 5, so with 2
    // tokens in hand the wait is 3 / 100 = 0.03 s.
    if (link_ == Link::kUp && !park_wanted_ && !backlog_.Exhausted() && tokens_ < BacklogBatch()) {
        wait = std::min(wait, (BacklogBatch() - tokens_) / config_.broker.backlog_per_second);
    }
    if (Cursor() != cursor_written_) wait = std::min(wait, cursor_written_at_ + kCursorEveryS - now);
    if (park_wanted_ && link_ == Link::kUp) wait = std::min(wait, 0.05);
    // The added millisecond makes up for the cut to whole milliseconds; without it the loop would
    // wake just before a deadline and spin through zero timeouts. A deadline already past, say by
    // 0.5 s, gives -499 and so 0.
    return std::max(0, static_cast<int>(wait * 1000) + 1);
}

void Publisher::Wait(int timeout_ms) {
    // poll passes over an entry whose descriptor is -1 and reports nothing for it, so a missing
    // inotify or client socket needs no case of its own: the timed checks carry on.
    pollfd fds[3] = {{signal_fd_, POLLIN, 0}, {inotify_fd_, POLLIN, 0}, {-1, 0, 0}};
    const int socket = client_ ? client_->Socket() : -1;
    // POLLOUT is asked for only while the client has something to write; a socket is writable most
    // of the time, and asking always would keep the loop awake.
    if (socket >= 0) fds[2] = {socket, static_cast<short>(POLLIN | (client_->WantWrite() ? POLLOUT : 0)), 0};
    if (::poll(fds, 3, timeout_ms) < 0 && errno != EINTR) return;
    if (fds[0].revents & POLLIN) {
        signalfd_siginfo info;
        while (::read(signal_fd_, &info, sizeof info) == sizeof info) stopping_ = true;
    }
    if (fds[1].revents & POLLIN) {
        alignas(inotify_event) char buffer[4096];
        // The descriptor does not block, so reading goes on until it is empty. One read can hold
        // several records of different lengths, and each step forward must add the length of the
        // name to that of the fixed part.
        for (ssize_t n; (n = ::read(inotify_fd_, buffer, sizeof buffer)) > 0;) {
            for (char* at = buffer; at < buffer + n;) {
                const auto* event = reinterpret_cast<const inotify_event*>(at);
                const std::string name = event->len ? event->name : "";
                // Without a slash rfind gives npos, and npos + 1 wraps to 0, so the whole path is
                // the name.
                const std::string history_name = paths_.history.substr(paths_.history.rfind('/') + 1);
                const std::string state_name = paths_.state_file.substr(paths_.state_file.rfind('/') + 1);
                // A prefix is enough for the database, so that files named after it, such as its
                // log, count as a change too. The state file must match exactly, which leaves out
                // temporary files beside it.
                if (event->wd == history_watch_ && name.starts_with(history_name)) history_changed_ = true;
                if (event->wd == state_watch_ && name == state_name) state_changed_ = true;
                at += sizeof(inotify_event) + event->len;
            }
        }
    }
    if (client_) {
        // An error or a hang-up counts as readable too, so that the client gets to see it. Service
        // is called on every turn that has a client, even after a timeout with nothing ready.
        const bool readable = fds[2].revents & (POLLIN | POLLERR | POLLHUP);
        const bool writable = fds[2].revents & POLLOUT;
        client_->Service(readable, writable, fds[2].revents & (POLLERR | POLLHUP));
    }
}

void Publisher::TakeHappenings(double now) {
    if (!client_) return;
    for (const Happening& happening : client_->TakeHappenings()) {
        switch (happening.what) {
        case Happening::What::kConnected:
            OnConnected(now);
            break;
        case Happening::What::kAcknowledged:
            OnAcknowledged(happening.mid);
            break;
        case Happening::What::kRefused:
            OnFailed(happening.failure, now, true);
            // OnFailed has destroyed the client, so what else it reported belongs to a connection
            // that is gone.
            return;
        case Happening::What::kFailed:
            // Once the offline message is sent, the end of the connection completes the parking;
            // treating it as a failure would log an outage and start the back-off.
            if (offline_sent_) {
                FinishParking(now);
            } else if (link_ == Link::kParked) {
                client_.reset();
            } else {
                OnFailed(happening.failure, now, false);
            }
            return;
        }
    }
    if (client_ && client_->dead() && link_ == Link::kParked) client_.reset();
}

void Publisher::Connect(double now) {
    link_ = Link::kConnecting;
    connect_deadline_ = now + kConnectTimeoutS;
    client_ = std::make_unique<BrokerClient>(config_.broker, client_id_, Will{topics_.availability, WillPayload()});
    // A failure that the client met while it was being made is handled now, not after a wait. On
    // return link_ may already be kDown again and client_ empty.
    TakeHappenings(now);
}

void Publisher::OnConnected(double now) {
    link_ = Link::kUp;
    offline_sent_ = false;
    offline_mid_.reset();
    accepted_ = false;
    counters_.connected = true;
    counters_.down_reason.clear();
    // Messages that are not events are remembered by id, so that OnAcknowledged can tell them from
    // the events and they do not move the cursor.
    if (const auto mid = client_->Publish(topics_.availability, OnlinePayload(), true))
        other_messages_[*mid] = "online";

    state_news_ = true;
    SplitBacklog(now);
    ReportStatus(now, true);
}

// What was recorded until now is the backlog, paced; what comes from now on is live. Until
// the database can be read there is neither, and the split is made when it can.
void Publisher::SplitBacklog(double now) {
    backlog_ = {cursor_, cursor_, cursor_, {}};
    live_ = {cursor_, cursor_, cursor_, {}};
    split_ = history_.Open();
    if (!split_) return;
    const int64_t last = history_.LastId();
    // Ids that end below the cursor mean a different database: with the cursor at 900 and a last
    // id of 40, no event would be sent until the ids passed 900. The cursor goes back to 0
    // instead.
    if (last < cursor_) {
        Log(Priority::kWarning, Entry::kPlain,
            "the history database holds fewer events than were sent (a new database?): sending all of it");
        cursor_ = 0;
    }
    // The two ranges meet at `last` without overlapping: with the cursor at 100 and the last id
    // 500, the backlog is 101 to 500 and live events start at 501. An event recorded after LastId
    // was read falls to the live stream.
    backlog_ = {cursor_, last, cursor_, {}};
    live_ = {last, kNoEnd, last, {}};
    tokens_ = 1;
    tokens_at_ = now;
    if (config_.broker.max_age_days && last > cursor_) {
        const double max_age = *config_.broker.max_age_days;
        const auto old = history_.OlderThan(cursor_, last, WallTime() - max_age * 86400);
        const auto skipped_last =
            old.count > 0 ? history_.After(old.last_id - 1, old.last_id, 1) : std::vector<Event>{};
        if (!skipped_last.empty()) {
            const auto mid =
                client_->Publish(topics_.event_prefix + kSkippedKind,
                                 SkippedPayload(skipped_last.front(), old.count, max_age, WallTime()), false);
            if (!mid) return;
            // The one message stands for all the skipped events by carrying the last skipped id.
            // If 101 to 400 are too old, the backlog goes on after 400, and the cursor can pass
            // them only once the broker has acknowledged the message.
            backlog_.in_flight.push_back({*mid, old.last_id});
            backlog_.next_after = old.last_id;
            char text[160];
            std::snprintf(text, sizeof text, "%lld events older than %g days were not sent",
                          static_cast<long long>(old.count), max_age);
            Log(Priority::kNotice, Entry::kBacklogSkipped, text, "max_age");
        }
    }
}

// Ends the present connection or attempt and plans the next one. A failure is logged when its
// reason differs from the last one or when a working connection was lost, so a broker that stays
// away does not fill the log with each attempt.
void Publisher::OnFailed(const BrokerFailure& failure, double now, bool refusal) {
    counters_.failures[failure.reason]++;
    // A connection on which nothing was acknowledged does not count as up, so down_since_ keeps
    // running through attempts that the broker lets in and then drops.
    const bool was_up = link_ == Link::kUp && accepted_;
    // Cursor() reads the streams only while link_ is kUp, so their progress must be saved before
    // link_ changes below. Events sent but not acknowledged lie beyond it and are sent again on
    // the next connection.
    cursor_ = Cursor();
    WriteCursor(now, true);
    if (was_up) down_since_ = now;
    if (down_since_ == 0) down_since_ = now;
    const bool said = failure.reason == last_failure_;
    if (!said || was_up) {
        const int64_t waiting = history_.CountAfter(cursor_);
        const bool refused = refusal || failure.reason == "tls" || failure.reason == "bad_credentials" ||
                             failure.reason == "not_authorized" || failure.reason == "password_file" ||
                             failure.reason == "refused";
        Log(refused ? Priority::kError : Priority::kWarning, refused ? Entry::kRefused : Entry::kDisconnected,
            failure.detail + "; " + std::to_string(waiting) + " events waiting", failure.reason);
    }
    last_failure_ = failure.reason;
    counters_.connected = false;
    counters_.down_reason = failure.reason;
    if (client_ && !client_->dead()) client_->Disconnect();
    client_.reset();
    other_messages_.clear();
    link_ = Link::kDown;
    retry_at_ = now + RetryDelay();
    ReportStatus(now, true);
}

// Doubles the upper bound with each attempt and draws from its upper half, so that many vehicles
// cut off together do not return together. The first delay is 1 s, the fourth lies between 4 and 8
// s, and from the tenth on it lies between 150 and 300 s. The cap of 16 keeps the power small
// however long the outage lasts.
double Publisher::RetryDelay() {
    const double longest = std::min(kLastRetryS, kFirstRetryS * std::pow(2.0, std::min(attempt_, 16)));
    ++attempt_;
    std::uniform_real_distribution<double> jitter(longest / 2, longest);
    return std::max(kFirstRetryS, jitter(random_));
}

// The stream moves on only when the client took the message; after a false the caller must stop,
// or a later event would overtake this one.
bool Publisher::SendEvent(Stream& stream, const Event& event) {
    const auto mid = client_->Publish(topics_.event_prefix + event.kind, EventPayload(event), false);
    if (!mid) return false;
    stream.in_flight.push_back({*mid, event.id});
    stream.next_after = event.id;
    NoteShutdownEvent(event);
    return true;
}

// Reads new events when a change was seen or a look is due. A change starts a run of looks 10, 20,
// 40 and so on up to 640 ms apart, about 1.3 s in all, after which the check falls back to once a
// second. Each new change starts the run again.
void Publisher::SendLive(double now) {
    if (history_changed_) {
        history_changed_ = false;
        look_again_s_ = kFirstLookAgainS;
    } else if (now < next_history_check_) {
        return;
    }
    if (look_again_s_ > 0 && look_again_s_ <= kLastLookAgainS) {
        next_history_check_ = now + look_again_s_;
        look_again_s_ *= 2;
    } else {
        next_history_check_ = now + kRecheckS;
        look_again_s_ = 0;
    }
    while (client_ && link_ == Link::kUp) {
        const std::size_t busy = backlog_.in_flight.size() + live_.in_flight.size();
        if (busy >= kMostInFlight) {
            history_changed_ = true;  // look again once acknowledgements make room
            return;
        }
        const auto events = history_.After(live_.next_after, kNoEnd, static_cast<int>(kMostInFlight - busy));
        for (const Event& event : events) {
            if (!SendEvent(live_, event)) return;
            // Step calls SendState after SendLive, so an alarm brings a new state message in the
            // same turn, provided the agent's state is fresh.
            if (event.kind == "alarm") state_news_ = true;
        }
        // Fewer events than asked for means that the database holds no more for now; a full answer
        // calls for another look.
        if (events.size() < kMostInFlight - busy) return;
    }
}

// Backlog events go out a few at a time, a tick's worth of BacklogPerSecond=, so that a
// paced backlog costs one read of the database per tick rather than per event.
double Publisher::BacklogBatch() const {
    // At 100 events per second a batch is 100 * 0.05 = 5. A rate of 10 would give 0.5 and is
    // raised to 1; a rate of 1000 would give 50 and is held to 32, half of the messages allowed in
    // flight.
    return std::clamp(config_.broker.backlog_per_second * kBacklogTickS, 1.0, kMostInFlight / 2.0);
}

void Publisher::SendBacklog(double now) {
    if (backlog_.Exhausted()) return;
    // At most one second's worth of tokens is saved up: after a stall of 10 s at 100 per second,
    // 100 events may go at once, not 1000. The lower bound of 1 lets a rate below one event per
    // second still reach a whole token.
    tokens_ = std::min(std::max(1.0, config_.broker.backlog_per_second),
                       tokens_ + (now - tokens_at_) * config_.broker.backlog_per_second);
    tokens_at_ = now;
    const std::size_t busy = backlog_.in_flight.size() + live_.in_flight.size();
    const double free = static_cast<double>(kMostInFlight - std::min(busy, kMostInFlight));
    // Near the end the batch shrinks to what is left, so the last 2 events do not wait for 5
    // tokens. The difference of ids is an upper bound, as ids may have gaps.
    const double batch = std::min(BacklogBatch(), static_cast<double>(backlog_.through - backlog_.next_after));
    if (tokens_ < batch || free < batch) return;
    const int room = static_cast<int>(std::min(tokens_, free));
    for (const Event& event : history_.After(backlog_.next_after, backlog_.through, room)) {
        if (!SendEvent(backlog_, event)) return;
        tokens_ -= 1;
    }
}

void Publisher::SendState(double now) {
    state_news_ = false;
    next_state_at_ = now + config_.state_interval_s;
    // The replace handler puts a substitute character for invalid UTF-8 in the agent's state; the
    // default handler would throw.
    if (const auto mid = client_->Publish(
            topics_.state, agent_.object.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace), true))
        other_messages_[*mid] = "state";
}

void Publisher::ReadAgent(double now) {
    if (!state_changed_ && now < next_agent_read_) return;
    state_changed_ = false;
    next_agent_read_ = now + kRecheckS;
    AgentState state = ReadAgentState(paths_.state_file, WallTime());
    // Must be compared before agent_ is replaced, as it is the old state that shows whether there
    // is news.
    if (!state.SameNews(agent_)) state_news_ = true;
    agent_ = std::move(state);
    // While parked the request is not taken up again; Step clears park_wanted_ when the agent
    // withdraws it.
    if (agent_.fresh && agent_.requested && !park_wanted_ && link_ != Link::kParked) {
        park_wanted_ = true;
        park_action_ = agent_.pending_action;
        park_reason_ = agent_.pending_reason.empty() ? "shutdown" : agent_.pending_reason;
    }
}

// The agent's record that it asked logind for a power action (action_requested) during
// this boot, a moment ago: one found in a backlog after a resume is not news.
void Publisher::NoteShutdownEvent(const Event& event) {
    if (event.kind != "action" || !event.name.ends_with("_requested") || event.boot_id != boot_id_) return;
    // After a reconnection an unacknowledged event is sent a second time; the id test keeps the
    // same request from parking the publisher twice.
    if (event.id <= park_event_ || park_wanted_ || WallTime() - event.time > kShutdownNewsS) return;
    park_event_ = event.id;
    park_wanted_ = true;
    // With exceptions turned off, malformed data gives a value that is not an object, so each text
    // below is empty and the reason falls back to the state file's or "shutdown".
    const nlohmann::json data = nlohmann::json::parse(event.data, nullptr, false);
    auto text = [&data](const char* key) -> std::string {
        return data.is_object() && data.contains(key) && data[key].is_string() ? data[key].get<std::string>() : "";
    };
    park_action_ = text("action");
    // The countdown's reason, else what started it (the sleep key), else the state file's.
    park_reason_ = !text("reason").empty()          ? text("reason")
                   : !text("event").empty()         ? text("event")
                   : !agent_.pending_reason.empty() ? agent_.pending_reason
                                                    : "shutdown";
}

// Before an agent-requested shutdown: the events already sent acknowledged, then the clean
// offline message, then a disconnection that leaves it standing (no last will).
void Publisher::GoOffline(double now) {
    if (goodbye_deadline_ == 0) {
        // What the agent recorded up to now goes first.
        goodbye_deadline_ = now + kGoodbyeS;
        history_changed_ = true;
        return;
    }
    const bool drained = live_.in_flight.empty() && backlog_.in_flight.empty();
    if (!offline_sent_ && (drained || now >= goodbye_deadline_)) {
        offline_mid_ = client_->Publish(topics_.availability, CleanOfflinePayload(park_reason_), true);
        offline_sent_ = true;
        goodbye_deadline_ = now + kGoodbyeS;
        return;
    }
    // A missing id means that the acknowledgement came, or that the client did not take the
    // message; in neither case is there anything left to wait for.
    const bool acknowledged = offline_sent_ && !offline_mid_;
    if (offline_sent_ && (acknowledged || now >= goodbye_deadline_)) FinishParking(now);
}

void Publisher::FinishParking(double now) {
    Log(Priority::kNotice, Entry::kDisconnected,
        "offline: the agent asked for " + (park_action_.empty() ? std::string("a shutdown") : park_action_) + " (" +
            park_reason_ + ")",
        park_reason_);
    // Taken before link_ changes, as in OnFailed. park_wanted_ stays set, and Step clears it when
    // the agent no longer asks.
    cursor_ = Cursor();
    WriteCursor(now, true);
    if (client_) client_->Disconnect();
    client_.reset();
    other_messages_.clear();
    link_ = Link::kParked;
    goodbye_deadline_ = 0;
    offline_sent_ = false;
    offline_mid_.reset();
    counters_.connected = false;
    counters_.down_reason = "parked";
    down_since_ = now;
    ReportStatus(now, true);
}

void Publisher::OnAcknowledged(int mid) {
    counters_.last_ack = WallTime();
    if (!accepted_) {
        // Connected is said once the broker takes a message: one that refuses them all is a
        // refusal, said once, however often it lets the connection in.
        accepted_ = true;
        attempt_ = 0;  // a later failure starts the back-off again
        last_failure_.clear();
        Log(Priority::kNotice, Entry::kConnected,
            "connected to the broker (port " + std::to_string(config_.broker.port) + ") as " +
                topics_.availability.substr(0, topics_.availability.rfind('/')));
    }
    if (offline_mid_ && *offline_mid_ == mid) {
        offline_mid_.reset();
        return;
    }
    // Availability and state messages end here; only events reach the streams and the count of
    // those sent.
    if (other_messages_.erase(mid) > 0) return;
    if (live_.Acknowledge(mid) || backlog_.Acknowledge(mid)) counters_.sent_total++;
    cursor_ = Cursor();
}

// While the backlog is unfinished, only its progress counts. With a backlog up to 500 acknowledged
// to 300, an acknowledged live event 501 leaves the cursor at 300, since a cursor of 501 would
// lose 301 to 500 at the next start. The price is that 501 is sent again if the connection ends
// first.
int64_t Publisher::Cursor() const {
    if (link_ != Link::kUp) return cursor_;
    return backlog_.Done() ? live_.acknowledged_through : backlog_.acknowledged_through;
}

void Publisher::WriteCursor(double now, bool force) {
    const int64_t cursor = Cursor();
    if (cursor == cursor_written_ || (!force && now < cursor_written_at_ + kCursorEveryS)) return;
    // Set before the write, so that a failing disk is tried again every half second and not on
    // every turn. cursor_written_ changes only on success, which keeps the write due.
    cursor_written_at_ = now;
    if (!WriteFileAtomically(paths_.cursor, std::to_string(cursor) + "\n", 0644)) {
        if (!cursor_warned_)
            Log(Priority::kError, Entry::kPlain,
                "cannot write the cursor " + paths_.cursor + ": " + std::strerror(errno));
        cursor_warned_ = true;  // said once until a write succeeds
        return;
    }
    cursor_warned_ = false;
    cursor_written_ = cursor;
}

std::string Publisher::StatusLine(double now) const {
    const std::string waiting = std::to_string(counters_.waiting);
    switch (link_) {
    case Link::kUp:
        return "Connected to broker:" + std::to_string(config_.broker.port) + "; " + waiting + " waiting";
    case Link::kParked:
        return "Offline for the agent's " + (park_action_.empty() ? std::string("shutdown") : park_action_) + "; " +
               waiting + " events waiting";
    case Link::kDown:
    case Link::kConnecting:
        break;
    }
    if (down_since_ == 0)
        return "Connecting to broker:" + std::to_string(config_.broker.port) + "; " + waiting + " events waiting";
    return "Out of reach for " + Duration(now - down_since_) + "; " + waiting + " events waiting" +
           (last_failure_.empty() || last_failure_ == "unreachable" ? "" : " (" + last_failure_ + ")");
}

void Publisher::ReportStatus(double now, bool force) {
    // Counting the waiting events reads the database, so it is done once a second at most unless a
    // change of the connection forces it.
    if (!force && now < status_at_ + kStatusEveryS) return;
    status_at_ = now;
    counters_.waiting = history_.CountAfter(Cursor());
    status_.Update(counters_, StatusLine(now), WallTime());
}

void Publisher::Stop() {
    sd_notify(0, "STOPPING=1");
    const double now = Monotonic();
    if (link_ == Link::kUp && client_) {
        // Going offline on purpose: said, acknowledged (a few seconds at most), then a
        // disconnection without the last will.
        const std::string reason =
            agent_.fresh && agent_.requested && !agent_.pending_reason.empty() ? agent_.pending_reason : "stopped";
        offline_mid_ = client_->Publish(topics_.availability, CleanOfflinePayload(reason), true);
        const double deadline = now + kGoodbyeS;
        // TakeHappenings can drop the client on a failure, so client_ is tested again on each
        // round. Acknowledgements of events that arrive here still move the cursor, which is
        // written below.
        while (offline_mid_ && client_ && !client_->dead() && Monotonic() < deadline) {
            Wait(50);
            TakeHappenings(Monotonic());
        }
        if (client_) client_->Disconnect();
    }
    // The streams are read while link_ is still kUp; the other way round, the progress since the
    // last failure or parking could be missed.
    cursor_ = Cursor();
    link_ = Link::kDown;
    WriteCursor(now, true);
    client_.reset();
    counters_.connected = false;
    counters_.down_reason = "stopped";
    ReportStatus(now, true);
}

}  // namespace

int RunPublisher(const PublishConfig& config, const PublisherPaths& paths) {
    // Declared before the publisher so that it is destroyed after it: the client must be gone
    // before the library is.
    const BrokerLibrary library;
    Publisher publisher(config, paths);
    return publisher.Run();
}

}  // namespace morvane::publish
