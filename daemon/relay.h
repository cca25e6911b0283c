// The daemon's one loop: it owns the serial line and moves frames between it and the
// programs on its sockets. Who is admitted and each program's session are the client
// registry's (client_registry.h), which request goes on the line and when is the request
// scheduler's (request_scheduler.h), the port's opening and writing the port keeper's
// (port_keeper.h); the loop reads and writes and keeps the timers. The frame that answers
// a request goes to its asker alone, every other frame (every event among them) to every
// program. Nothing wakes the loop but the line, the programs, a request's time limit, a
// reopen attempt, a program due the counters, the watchdog and the stop signals.
#pragma once

#include "client_registry.h"
#include "frame_collector.h"
#include "port_keeper.h"
#include "relay_counters.h"
#include "relay_messages.h"
#include "request_scheduler.h"

#include <array>
#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace morvane::daemon {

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
    // `ports`: the devices to try, in order; `max_clients`: the places on each socket;
    // `own_group`: the daemon's group, which keeps places of its own as root does. Throws
    // std::system_error when its own descriptors cannot be made.
    Relay(std::vector<std::string> ports, std::vector<Listener> listeners, std::size_t max_clients, gid_t own_group);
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
    using ClientId = ClientRegistry::ClientId;

    void Watch(int fd, uint32_t events, uint64_t key);
    void Accept(std::size_t socket);
    void TurnAway(int fd, ClientRegistry::Refusal why);
    void PauseAccepting(std::size_t socket, int error);
    void ResumeAccepting();
    void ReadClient(ClientId id);
    void Handle(ClientId id, relay::Type type, std::span<const uint8_t> body);
    void HandleRequest(ClientId id, std::span<const uint8_t> body);
    void SendCounters(ClientId id);
    void OnCountersTimer();
    void Drop(ClientId id, Leaving why, int error = 0);
    // Sends to one program; a program that has let too much wait, or whose socket
    // failed, is dropped.
    void SendTo(ClientId id, const std::vector<uint8_t>& message);
    void SendToEveryone(const std::vector<uint8_t>& message);
    void ReportStatus() const;

    void ReadLine();
    void WriteLine();
    void OnLineFrame(std::span<const uint8_t> collected);
    void StartNextRequest();
    // Tells the asker of a request that ended unanswered (it may have gone).
    void EndUnanswered(const RequestScheduler::Ended& ended);
    void ArmRequestTimer();
    void OnRequestTimer();
    void LoseLine(const std::string& why);
    void ScheduleReopen();

    ClientRegistry clients_;
    RequestScheduler scheduler_;
    PortKeeper port_;
    // Per socket: connections that came too fast, counted since `since`.
    struct Flood {
        Clock::time_point since{};
        int too_fast = 0;
    };
    std::vector<Flood> floods_;
    int epoll_fd_ = -1;
    int signal_fd_ = -1;
    int request_timer_fd_ = -1;
    std::optional<Clock::time_point> request_timer_due_;  // when it fires, while it is set
    int reopen_timer_fd_ = -1;
    int resume_timer_fd_ = -1;
    int watchdog_timer_fd_ = -1;
    int counters_timer_fd_ = -1;
    std::optional<Clock::time_point> counters_timer_due_;

    wire::FrameCollector collector_;
    std::array<uint8_t, wire::kMaxCollected> body_{};
    bool gave_up_ = false;
    RelayCounters counters_;
    bool short_of_descriptors_logged_ = false;  // once until a program leaves
};

}  // namespace morvane::daemon
