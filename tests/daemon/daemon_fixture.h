// What the daemon's tests share: a program that speaks the daemon's socket protocol byte
// by byte (RawClient), and a simulated board with morvaned in front of it (DaemonTest).
#pragma once

#include "Morvane.h"
#include "board_simulator.h"
#include "daemon_process.h"
#include "protocol_bytes.h"
#include "relay_messages.h"

#include <gtest/gtest.h>

#include <array>
#include <atomic>
#include <chrono>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <poll.h>
#include <sstream>
#include <string>
#include <sys/socket.h>
#include <sys/un.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace morvane::test {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

struct RelayMessage {
    relay::Type type;
    Bytes body;
};

class RawClient {
public:
    explicit RawClient(const std::string& path) {
        fd_ = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        path.copy(address.sun_path, sizeof address.sun_path - 1);
        connected_ = ::connect(fd_, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0;
    }
    ~RawClient() { Close(); }
    RawClient(const RawClient&) = delete;
    RawClient& operator=(const RawClient&) = delete;

    bool connected() const { return connected_; }
    int fd() const { return fd_; }
    // Leaves as a program that dies does: the socket closes, whatever is unread.
    void Close() {
        if (fd_ >= 0) ::close(fd_);
        fd_ = -1;
    }

    bool Write(std::span<const uint8_t> bytes) {
        return ::send(fd_, bytes.data(), bytes.size(), MSG_NOSIGNAL) == static_cast<ssize_t>(bytes.size());
    }
    // Sends one request: `frame` as it goes on the line.
    bool Ask(const Bytes& frame) { return Write(relay::Message(relay::Type::kRequest, frame)); }
    bool AskVersion() { return Ask(Wire(kMcuVersion, {})); }

    // The next message within `limit`; nothing when none came or the daemon closed.
    std::optional<RelayMessage> Next(std::chrono::milliseconds limit) {
        const auto end = Clock::now() + limit;
        while (true) {
            if (!pending_.empty()) {
                RelayMessage message = std::move(pending_.front());
                pending_.erase(pending_.begin());
                return message;
            }
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(end - Clock::now());
            if (left.count() <= 0 || closed_) return std::nullopt;
            pollfd p{fd_, POLLIN, 0};
            if (::poll(&p, 1, static_cast<int>(left.count())) <= 0) continue;
            std::array<uint8_t, 4096> buffer;
            const ssize_t n = ::recv(fd_, buffer.data(), buffer.size(), 0);
            if (n <= 0) {
                closed_ = true;
                continue;
            }
            std::span<const uint8_t> bytes(buffer.data(), static_cast<std::size_t>(n));
            while (!bytes.empty()) {
                const auto step = collector_.Feed(bytes);
                bytes = bytes.subspan(step.consumed);
                if (step.outcome == relay::MessageCollector::Outcome::kBad) closed_ = true;
                if (step.outcome != relay::MessageCollector::Outcome::kMessage) continue;
                const auto body = collector_.Body();
                pending_.push_back({collector_.MessageType(), Bytes(body.begin(), body.end())});
            }
        }
    }
    std::optional<relay::Type> NextMessage(std::chrono::milliseconds limit) {
        const auto message = Next(limit);
        return message ? std::optional(message->type) : std::nullopt;
    }
    // The next message that is not a frame for everyone.
    std::optional<RelayMessage> NextOwn(std::chrono::milliseconds limit) {
        const auto end = Clock::now() + limit;
        while (auto message = Next(std::chrono::duration_cast<std::chrono::milliseconds>(end - Clock::now()))) {
            if (message->type != relay::Type::kFrame) return message;
        }
        return std::nullopt;
    }
    // Whether the daemon has closed the connection, looking for `limit`.
    bool ClosedWithin(std::chrono::milliseconds limit) {
        const auto end = Clock::now() + limit;
        while (!closed_ && Clock::now() < end) (void)Next(10ms);
        return closed_;
    }
    // Reads until the daemon closes the connection or `limit` passes, counting the frames
    // read into `frames`. True when it closed.
    bool ReadUntilClosed(std::chrono::milliseconds limit, std::atomic<int>* frames = nullptr) {
        const auto end = Clock::now() + limit;
        while (!closed_ && Clock::now() < end) {
            if (const auto message = Next(50ms); message && frames != nullptr && message->type == relay::Type::kFrame) {
                ++*frames;
            }
        }
        return closed_;
    }

private:
    int fd_ = -1;
    bool connected_ = false;
    bool closed_ = false;
    relay::MessageCollector collector_{relay::kDaemonTypes};
    std::vector<RelayMessage> pending_;
};

// The frame a message carries (its bytes between the start and end bytes), decoded.
struct CarriedFrame {
    Key key;
    Bytes payload;
    bool operator==(const CarriedFrame&) const = default;
};
inline std::optional<CarriedFrame> FrameOf(const RelayMessage& message) {
    std::array<uint8_t, wire::kMaxCollected> body;
    wire::DecodedFrame frame;
    if (message.body.size() > body.size() || wire::DecodeFrame(message.body, body, frame) != wire::Decoded::kFrame) {
        return std::nullopt;
    }
    return CarriedFrame{{frame.target, frame.kind, frame.command}, Bytes(frame.payload.begin(), frame.payload.end())};
}

// CPU time (user and system) the process has used, from /proc.
inline std::chrono::milliseconds CpuTime(pid_t pid) {
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string text((std::istreambuf_iterator<char>(stat)), std::istreambuf_iterator<char>());
    std::istringstream fields(text.substr(text.rfind(')') + 2));
    std::string field;
    unsigned long long user = 0, system = 0;
    for (int i = 3; i <= 15 && fields >> field; ++i) {
        if (i == 14) user = std::stoull(field);
        if (i == 15) system = std::stoull(field);
    }
    return std::chrono::milliseconds((user + system) * 1000 / static_cast<unsigned long long>(::sysconf(_SC_CLK_TCK)));
}

// A simulated board with morvaned in front of it; `extra` are the daemon's further options.
class DaemonTest : public ::testing::Test {
protected:
    void SetUp() override {
        link_ = (std::filesystem::temp_directory_path() / ("morvaned-board-" + std::to_string(::getpid()))).string();
        board_ = std::make_unique<sim::BoardSimulator>(sim::SimulatorOptions{.device = "", .link_path = link_});
        StartDaemon();
    }
    void TearDown() override {
        Disconnect();
        daemon_.reset();
        board_.reset();
    }
    void StartDaemon(std::vector<std::string> extra = {}, DaemonSurroundings surroundings = {}) {
        if (daemon_) daemon_->Stop(SIGTERM);  // it lets go of the port as it should
        daemon_.reset();
        daemon_ = std::make_unique<DaemonProcess>(MORVANED, link_, std::move(extra), surroundings);
        ASSERT_TRUE(daemon_->running());
        // A daemon started in place of another may find the port not yet let go of, and
        // opens it a moment later.
        for (const auto end = Clock::now() + 5s; daemon_->Log().find("serving ") == std::string::npos;) {
            ASSERT_LT(Clock::now(), end) << daemon_->Log();
            std::this_thread::sleep_for(5ms);
        }
    }
    sim::BoardSimulator& board() { return *board_; }
    DaemonProcess& daemon() { return *daemon_; }
    // Waits until the board has seen `count` requests in all.
    bool BoardSaw(std::size_t count) {
        for (const auto end = Clock::now() + 5s; Clock::now() < end; std::this_thread::sleep_for(1ms)) {
            if (board().requests().Entries().size() >= count) return true;
        }
        return false;
    }

    std::string link_;
    std::unique_ptr<sim::BoardSimulator> board_;
    std::unique_ptr<DaemonProcess> daemon_;
};

}  // namespace morvane::test
