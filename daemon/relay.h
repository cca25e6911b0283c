// The daemon's one loop: it owns the serial line and moves frames between it and the
// programs on its sockets. Requests go on the line one at a time, in arrival order across
// programs; the frame that answers goes to its asker alone, every other frame to every
// program. Nothing wakes it but the line, the programs, a request's time limit, a reopen
// attempt and the stop signals.
#pragma once

#include "client_session.h"
#include "frame_collector.h"
#include "relay_messages.h"
#include "serial_port.h"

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
};

class Relay {
public:
    // `ports`: the devices to try, in order. Throws std::system_error when its own
    // descriptors cannot be made.
    Relay(std::vector<std::string> ports, std::vector<Listener> listeners);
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

    struct Queued {
        ClientId client;
        relay::RequestHeader header;
        std::vector<uint8_t> frame;
    };
    struct OnLine {
        ClientId client;
        relay::RequestHeader header;
        Clock::time_point deadline;
    };

    void Watch(int fd, uint32_t events, uint64_t key);
    void Accept(const Listener& listener);
    void ReadClient(ClientId id);
    void Handle(ClientId id, std::span<const uint8_t> body);
    void Drop(ClientId id, const char* why);
    // Sends to one program; a program that has let too much wait, or whose socket
    // failed, is dropped.
    void SendTo(ClientId id, const std::vector<uint8_t>& message);

    void ReadLine();
    void OnLineFrame(std::span<const uint8_t> collected);
    void StartNextRequest();
    void FinishRequest();
    void OnRequestTimeLimit();
    void LoseLine(const char* why);
    void ScheduleReopen();

    std::vector<std::string> ports_;
    std::vector<Listener> listeners_;
    int epoll_fd_ = -1;
    int signal_fd_ = -1;
    int request_timer_fd_ = -1;
    int reopen_timer_fd_ = -1;

    std::unique_ptr<const SerialPort> port_;
    wire::FrameCollector collector_;
    std::array<uint8_t, wire::kMaxCollected> body_{};
    int reopen_attempts_ = 0;
    bool gave_up_ = false;

    ClientId next_id_ = 1;
    std::map<ClientId, std::unique_ptr<ClientSession>> clients_;
    std::deque<Queued> queue_;
    std::optional<OnLine> on_line_;
};

}  // namespace morvane::daemon
