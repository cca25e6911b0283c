// The board's end of the line: reads and decodes the host's frames on a thread of its
// own and writes frames (or any raw bytes) back.
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <mutex>
#include <span>
#include <thread>
#include <vector>

namespace morvane::sim {

struct ReceivedFrame {
    uint8_t target = 0;
    uint8_t kind = 0;
    uint8_t command = 0;
    std::vector<uint8_t> payload;
    std::vector<uint8_t> wire;  // the frame as it came: F1, escaped body, F2
};

class FramePeer {
public:
    using Handler = std::function<void(const ReceivedFrame&)>;

    // Serves `fd` (not owned). Frames that fail to decode are ignored, as the
    // firmware would.
    explicit FramePeer(int fd);
    ~FramePeer();
    FramePeer(const FramePeer&) = delete;
    FramePeer& operator=(const FramePeer&) = delete;

    // Starts the reader thread; `handler` runs on it for every decoded frame.
    void Start(Handler handler);
    // Stops and joins the reader thread. Safe to call twice.
    void Stop();

    // Encodes and writes one frame; false when the line is down.
    bool Send(uint8_t target, uint8_t kind, uint8_t command, std::span<const uint8_t> payload);
    // Writes bytes exactly as given (noise, broken frames).
    bool SendRaw(std::span<const uint8_t> bytes);

    // Paces what is sent to the speed of a real line of `baud` bits per second with 10
    // bits a byte (8N1): 86.8 us a byte at 115200. 0, the default, sends at once.
    void SetPacing(unsigned baud);

private:
    using Clock = std::chrono::steady_clock;

    void ReadLoop();
    bool WriteAll(std::span<const uint8_t> bytes);

    int fd_;
    int wake_fd_;
    Handler handler_;
    std::thread reader_;
    std::mutex write_mutex_;
    unsigned pace_baud_ = 0;       // guarded by write_mutex_
    Clock::time_point line_free_;  // when the last paced byte has left the line
};

}  // namespace morvane::sim
