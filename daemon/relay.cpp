#include "relay.h"

#include "access_policy.h"
#include "daemon_log.h"

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <sys/epoll.h>
#include <sys/signalfd.h>
#include <sys/socket.h>
#include <sys/timerfd.h>
#include <system_error>
#include <unistd.h>

namespace morvane::daemon {
namespace {

// What woke the loop, kept in each descriptor's epoll data.
constexpr uint64_t kSignalKey = 1;
constexpr uint64_t kRequestTimerKey = 2;
constexpr uint64_t kReopenTimerKey = 3;
constexpr uint64_t kPortKey = 4;
constexpr uint64_t kFirstListenerKey = 16;
constexpr uint64_t kFirstClientKey = uint64_t{1} << 32;

// A lost port is tried again after 100 ms, then twice as long each time up to 5 s, and
// the daemon gives up after this many attempts (about ten minutes; systemd restarts it).
constexpr std::chrono::milliseconds kFirstReopenDelay{100};
constexpr std::chrono::milliseconds kLongestReopenDelay{5000};
constexpr int kReopenAttempts = 125;
constexpr std::chrono::milliseconds kWriteLimit{1500};

void Arm(int timer_fd, std::chrono::nanoseconds after) {
    itimerspec when{};
    const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(after);
    when.it_value = {static_cast<time_t>(seconds.count()), static_cast<long>((after - seconds).count())};
    if (when.it_value.tv_sec == 0 && when.it_value.tv_nsec == 0) when.it_value.tv_nsec = 1;  // zero disarms
    (void)timerfd_settime(timer_fd, 0, &when, nullptr);
}

void Drain(int timer_fd) {
    uint64_t expirations;
    (void)!::read(timer_fd, &expirations, sizeof expirations);
}

std::vector<uint8_t> Welcome(relay::Access access) {
    const uint8_t body[] = {relay::kProtocolVersion, static_cast<uint8_t>(access)};
    return relay::Message(relay::Type::kWelcome, body);
}

}  // namespace

Relay::Relay(std::vector<std::string> ports, std::vector<Listener> listeners)
    : ports_(std::move(ports)), listeners_(std::move(listeners)) {
    sigset_t stop;
    sigemptyset(&stop);
    sigaddset(&stop, SIGTERM);
    sigaddset(&stop, SIGINT);
    pthread_sigmask(SIG_BLOCK, &stop, nullptr);
    epoll_fd_ = epoll_create1(EPOLL_CLOEXEC);
    signal_fd_ = signalfd(-1, &stop, SFD_CLOEXEC | SFD_NONBLOCK);
    request_timer_fd_ = timerfd_create(CLOCK_MONOTONIC, TFD_CLOEXEC | TFD_NONBLOCK);
    reopen_timer_fd_ = timerfd_create(CLOCK_MONOTONIC, TFD_CLOEXEC | TFD_NONBLOCK);
    if (epoll_fd_ < 0 || signal_fd_ < 0 || request_timer_fd_ < 0 || reopen_timer_fd_ < 0) {
        throw std::system_error(errno, std::generic_category(), "relay");
    }
    Watch(signal_fd_, EPOLLIN, kSignalKey);
    Watch(request_timer_fd_, EPOLLIN, kRequestTimerKey);
    Watch(reopen_timer_fd_, EPOLLIN, kReopenTimerKey);
    for (std::size_t i = 0; i < listeners_.size(); ++i) Watch(listeners_[i].fd, EPOLLIN, kFirstListenerKey + i);
}

Relay::~Relay() {
    clients_.clear();
    for (int fd : {epoll_fd_, signal_fd_, request_timer_fd_, reopen_timer_fd_}) {
        if (fd >= 0) ::close(fd);
    }
}

void Relay::Watch(int fd, uint32_t events, uint64_t key) {
    epoll_event event{events, {.u64 = key}};
    if (epoll_ctl(epoll_fd_, EPOLL_CTL_ADD, fd, &event) != 0 && errno == EEXIST) {
        (void)epoll_ctl(epoll_fd_, EPOLL_CTL_MOD, fd, &event);
    }
}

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
                Log("stopping on %s", strsignal(static_cast<int>(info.ssi_signo)));
                return true;
            } else if (key == kRequestTimerKey) {
                Drain(request_timer_fd_);
                OnRequestTimeLimit();
            } else if (key == kReopenTimerKey) {
                Drain(reopen_timer_fd_);
                OpenLine();
            } else if (key == kPortKey) {
                if (port_) ReadLine();
            } else if (key >= kFirstClientKey) {
                const ClientId id = key - kFirstClientKey;
                const auto client = clients_.find(id);
                if (client == clients_.end()) continue;
                if ((what & EPOLLOUT) != 0) {
                    if (!client->second->Flush()) {
                        Drop(id, "its socket failed");
                        continue;
                    }
                    if (!client->second->HasUnsent()) Watch(client->second->fd(), EPOLLIN, key);
                }
                if ((what & (EPOLLIN | EPOLLHUP | EPOLLERR)) != 0) ReadClient(id);
            } else {
                Accept(listeners_[key - kFirstListenerKey]);
            }
        }
    }
    return false;
}

// ---- Programs ---------------------------------------------------------------------

void Relay::Accept(const Listener& listener) {
    for (;;) {
        const int fd = ::accept4(listener.fd, nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC);
        if (fd < 0) {
            if (errno != EAGAIN && errno != EINTR) Log("accept: %s", std::strerror(errno));
            if (errno != EINTR) return;
            continue;
        }
        auto client = std::make_unique<ClientSession>(fd, listener.access);
        if (!port_) {
            // No port now: the program's Connect fails as on a missing device.
            const auto unavailable = relay::Message(relay::Type::kUnavailable);
            (void)client->Send(unavailable);
            Log("%s refused: the port is not open", client->who().c_str());
            continue;
        }
        const ClientId id = next_id_++;
        Log("%s connected", client->who().c_str());
        Watch(fd, EPOLLIN, kFirstClientKey + id);
        clients_.emplace(id, std::move(client));
        SendTo(id, Welcome(listener.access));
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
    if (n == 0) return Drop(id, "disconnected");
    if (n < 0) {
        if (errno != EAGAIN) Drop(id, "disconnected: its socket failed");
        return;
    }
    std::span<const uint8_t> bytes(input.data(), static_cast<std::size_t>(n));
    while (!bytes.empty()) {
        const auto step = client.input().Feed(bytes);
        bytes = bytes.subspan(step.consumed);
        if (step.outcome == relay::MessageCollector::Outcome::kBad) {
            return Drop(id, "dropped: it sent something that is no request");
        }
        if (step.outcome == relay::MessageCollector::Outcome::kMessage) {
            Handle(id, client.input().Body());
            if (!clients_.contains(id)) return;
        }
    }
}

void Relay::Handle(ClientId id, std::span<const uint8_t> body) {
    ClientSession& client = *clients_.at(id);
    const auto request = relay::ParseRequest(body, body_);
    if (!request) return Drop(id, "dropped: it sent a request that is not one well-formed frame");
    if (client.waiting) return Drop(id, "dropped: it sent a second request before its answer");
    if (client.access() == relay::Access::kReadOnly && !OnlyReads(request->decoded)) {
        return SendTo(id, relay::Message(relay::Type::kRefused));
    }
    client.waiting = true;
    relay::RequestHeader header = request->header;
    header.wait = std::min(header.wait, relay::kLongestWait);
    queue_.push_back({id, header, {request->frame.begin(), request->frame.end()}});
    if (!on_line_) StartNextRequest();
}

void Relay::Drop(ClientId id, const char* why) {
    const auto client = clients_.find(id);
    if (client == clients_.end()) return;
    Log("%s %s", client->second->who().c_str(), why);
    (void)epoll_ctl(epoll_fd_, EPOLL_CTL_DEL, client->second->fd(), nullptr);
    clients_.erase(client);
    // Its queued request goes. One already on the line is given up at once, as a caller
    // that disconnects gives up its wait: the next program's request goes out now, and a
    // late answer is one more frame that answers no request.
    std::erase_if(queue_, [id](const Queued& queued) { return queued.client == id; });
    if (on_line_ && on_line_->client == id) {
        FinishRequest();
        StartNextRequest();
    }
}

void Relay::SendTo(ClientId id, const std::vector<uint8_t>& message) {
    const auto client = clients_.find(id);
    if (client == clients_.end()) return;
    if (!client->second->Send(message)) {
        const bool unread = client->second->TooMuchUnread();
        return Drop(id, unread ? "dropped: it stopped reading" : "disconnected: its socket failed");
    }
    if (client->second->HasUnsent()) Watch(client->second->fd(), EPOLLIN | EPOLLOUT, kFirstClientKey + id);
}

// ---- The line ---------------------------------------------------------------------

void Relay::OpenLine() {
    for (const std::string& path : ports_) {
        if (auto port = SerialPort::Open(path)) {
            Log("serving %s", path.c_str());
            port_ = std::move(port);
            collector_ = {};
            reopen_attempts_ = 0;
            Watch(port_->fd(), EPOLLIN, kPortKey);
            return;
        }
    }
    if (reopen_attempts_ == 0) Log("cannot open the port; trying again");
    ScheduleReopen();
}

void Relay::ScheduleReopen() {
    if (reopen_attempts_ >= kReopenAttempts) {
        Log("the port stayed away; giving up");
        gave_up_ = true;
        return;
    }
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
    while (!bytes.empty() && port_) {
        const auto step = collector_.Feed(bytes);
        bytes = bytes.subspan(step.consumed);
        if (step.outcome == wire::FrameCollector::Outcome::kFrame) OnLineFrame(collector_.Collected());
    }
}

void Relay::OnLineFrame(std::span<const uint8_t> collected) {
    wire::DecodedFrame frame;
    if (wire::DecodeFrame(collected, body_, frame) != wire::Decoded::kFrame) return;  // as a direct reader drops it
    if (on_line_ && on_line_->header.AnsweredBy(frame)) {
        const ClientId asker = on_line_->client;
        FinishRequest();
        SendTo(asker, relay::Message(relay::Type::kAnswer, collected));
        StartNextRequest();
        return;
    }
    const auto copy = relay::Message(relay::Type::kFrame, collected);
    std::vector<ClientId> everyone;
    for (const auto& [id, client] : clients_) everyone.push_back(id);
    for (ClientId id : everyone) SendTo(id, copy);
}

void Relay::StartNextRequest() {
    while (!on_line_ && !queue_.empty() && port_) {
        Queued next = std::move(queue_.front());
        queue_.pop_front();
        if (!clients_.contains(next.client)) continue;
        if (!port_->WriteAll(next.frame, kWriteLimit)) return LoseLine("the request could not be written");
        on_line_ = OnLine{next.client, next.header, Clock::now() + next.header.wait};
        Arm(request_timer_fd_, next.header.wait);
    }
}

void Relay::FinishRequest() {
    if (!on_line_) return;
    if (const auto client = clients_.find(on_line_->client); client != clients_.end()) client->second->waiting = false;
    // The timer stays armed: when it fires it finds the next request's deadline not yet
    // reached and sets itself again, which costs less than a disarm per answer.
    on_line_.reset();
}

void Relay::OnRequestTimeLimit() {
    if (!on_line_) return;
    if (const auto left = on_line_->deadline - Clock::now(); left > Clock::duration::zero()) {
        return Arm(request_timer_fd_, left);
    }
    const ClientId asker = on_line_->client;
    FinishRequest();
    SendTo(asker, relay::Message(relay::Type::kNoAnswer));
    StartNextRequest();
}

void Relay::LoseLine(const char* why) {
    Log("lost the port (%s); every program is disconnected", why);
    (void)epoll_ctl(epoll_fd_, EPOLL_CTL_DEL, port_->fd(), nullptr);
    port_.reset();
    on_line_.reset();
    queue_.clear();
    // A closed connection is what a program sees of a line that went away: its waiting
    // call ends, its later calls fail, and a new Connect reaches the daemon again.
    std::vector<ClientId> everyone;
    for (const auto& [id, client] : clients_) everyone.push_back(id);
    for (ClientId id : everyone) Drop(id, "disconnected: the line went away");
    ScheduleReopen();
}

}  // namespace morvane::daemon
