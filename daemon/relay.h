// The daemon's one loop: it owns the serial line and moves frames between it and the
// programs on its sockets. Requests go on the line one at a time, in arrival order across
// programs; what answers each and how long it may hold the line follow from its frame
// (answer_rule.h). The frame that answers goes to its asker alone, every other frame
// (every event among them) to every program. A request stays on the line until it is
// answered or its wait is over, whether its asker is still there or not, and after one
// that got no answer the line settles before the next goes out: nobody ever gets an
// answer meant for another. Nothing wakes the loop but the line, the programs, a
// request's time limit, a reopen attempt, the watchdog and the stop signals.
#pragma once

#include "answer_rule.h"
#include "client_session.h"
#include "frame_collector.h"
#include "relay_counters.h"
#include "relay_messages.h"
#include "serial_port.h"
#include "socket_places.h"

#include <array>
#include <chrono>
#include <cstdint>
#include <deque>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace morvane::daemon {

using link::SerialPort;

struct Listener {
    int fd;
    relay::Access access;
    std::string path;  // for the log
};

// Why a program's connection ends.
enum class Leaving {
    kDisconnected,
    kSentGarbage,
    kNotOneFrame,
    kAskedNothing,
    kSecondRequest,
    kStoppedReading,
    kSocketFailed,
    kLineLost,
};

class Relay {
public:
    // `ports`: the devices to try, in order; `max_clients`: the places on each socket (a
    // quarter of them per user on a read-only one). Throws std::system_error when its own
    // descriptors cannot be made.
    Relay(std::vector<std::string> ports, std::vector<Listener> listeners, std::size_t max_clients);
    ~Relay();
    Relay(const Relay&) = delete;
    Relay& operator=(const Relay&) = delete;

    // Tries the port once; later attempts follow its loss or this failure with backoff.
    void OpenLine();
    // Serves until SIGTERM or SIGINT (true), or until the port stayed away through every
    // reopen attempt (false).
    bool Run();

private:
    using Clock = std::chrono::steady_clock;
    using ClientId = uint64_t;

    struct Socket {
        Listener listener;
        SocketPlaces places;
        bool paused = false;  // out of descriptors: not watched until a program leaves
    };
    struct Queued {
        ClientId client;
        wire::AnswerRule rule;
        std::vector<uint8_t> frame;
    };
    struct OnLine {
        ClientId client;  // may have left meanwhile
        wire::AnswerRule rule;
        Clock::time_point deadline;
    };

    void Watch(int fd, uint32_t events, uint64_t key);
    void Accept(std::size_t socket);
    void PauseAccepting(std::size_t socket, int error);
    void ResumeAccepting();
    void ReadClient(ClientId id);
    void Handle(ClientId id, relay::Type type, std::span<const uint8_t> body);
    void HandleRequest(ClientId id, std::span<const uint8_t> body);
    void Drop(ClientId id, Leaving why, int error = 0);
    // Sends to one program; a program that has let too much wait, or whose socket
    // failed, is dropped.
    void SendTo(ClientId id, const std::vector<uint8_t>& message);
    void SendToEveryone(const std::vector<uint8_t>& message);
    void ReportStatus() const;

    void ReadLine();
    void OnLineFrame(std::span<const uint8_t> collected);
    void StartNextRequest();
    void ArmRequestTimer(Clock::time_point due);
    void OnRequestTimer();
    void LoseLine(const char* why);
    void ScheduleReopen();

    std::vector<std::string> ports_;
    std::vector<Socket> sockets_;
    int epoll_fd_ = -1;
    int signal_fd_ = -1;
    int request_timer_fd_ = -1;
    std::optional<Clock::time_point> request_timer_due_;  // when it fires, while it is set
    int reopen_timer_fd_ = -1;
    int resume_timer_fd_ = -1;
    int watchdog_timer_fd_ = -1;

    std::unique_ptr<const SerialPort> port_;
    std::string port_path_;
    wire::FrameCollector collector_;
    std::array<uint8_t, wire::kMaxCollected> body_{};
    int reopen_attempts_ = 0;
    bool gave_up_ = false;

    ClientId next_id_ = 1;
    std::map<ClientId, std::unique_ptr<ClientSession>> clients_;
    std::deque<Queued> queue_;
    std::optional<OnLine> on_line_;
    // After a request that got no answer: no request goes out before this.
    std::optional<Clock::time_point> settling_until_;
    RelayCounters counters_;
    bool short_of_descriptors_logged_ = false;  // once until a program leaves
};

}  // namespace morvane::daemon
