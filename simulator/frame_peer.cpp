/*
 * Turns the byte stream on a descriptor into decoded frames for a handler, and writes frames back
 * to it. The reader thread polls the descriptor together with an eventfd that Stop signals, so it
 * can block without a timeout and still be woken to end. Sending ends in SendRaw, where one mutex
 * covers both the pacing state and the whole write, so frames from different threads do not
 * interleave.
 */
#include "frame_peer.h"

#include "frame_codec.h"
#include "frame_collector.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <poll.h>
#include <sys/eventfd.h>
#include <system_error>
#include <unistd.h>

namespace morvane::sim {
namespace {

constexpr unsigned kBitsPerByte = 10;  // start bit, 8 data bits, stop bit

}  // namespace

FramePeer::FramePeer(int fd) : fd_(fd), wake_fd_(eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK)) {
    if (wake_fd_ < 0) throw std::system_error(errno, std::generic_category(), "eventfd");
}

FramePeer::~FramePeer() {
    Stop();
    ::close(wake_fd_);
}

// The handler is stored before the thread exists, so the reader can use it without a lock. Start
// must not be called while a reader is running.
void FramePeer::Start(Handler handler) {
    handler_ = std::move(handler);
    reader_ = std::thread([this] { ReadLoop(); });
}

// Joins the reader, so it must not be called from the handler, which runs on that thread.
void FramePeer::Stop() {
    if (!reader_.joinable()) return;
    // The count is not read back, so it stays raised and whichever poll in ReadLoop comes next
    // sees it.
    const uint64_t one = 1;
    (void)!::write(wake_fd_, &one, sizeof one);
    reader_.join();
}

void FramePeer::ReadLoop() {
    // Lives outside the loop so that a frame split over several reads is still put together.
    wire::FrameCollector collector;
    std::array<uint8_t, 4096> input{};
    std::array<uint8_t, wire::kMaxCollected> body{};
    for (;;) {
        pollfd fds[2] = {{wake_fd_, POLLIN, 0}, {fd_, POLLIN, 0}};
        if (::poll(fds, 2, -1) < 0 && errno != EINTR) return;
        if (fds[0].revents != 0) return;
        if (fds[1].revents == 0) continue;
        const ssize_t n = ::read(fd_, input.data(), input.size());
        if (n < 0 && (errno == EAGAIN || errno == EINTR)) continue;
        if (n <= 0) {
            // The host side is closed (a pty master reads EIO then); wait for it to come back.
            (void)::poll(fds, 1, 20);
            // Polling only the eventfd gives a pause of up to 20 ms that Stop can cut short.
            // Without it, a hung-up descriptor would make the main poll return at once and the
            // loop spin.
            if (fds[0].revents != 0) return;
            continue;
        }
        std::span<const uint8_t> pending(input.data(), static_cast<std::size_t>(n));
        // One read may hold several frames, or the end of one and the start of the next, so the
        // rest is fed again after each step.
        while (!pending.empty()) {
            const auto step = collector.Feed(pending);
            pending = pending.subspan(step.consumed);
            if (step.outcome != wire::FrameCollector::Outcome::kFrame) continue;
            wire::DecodedFrame frame;
            if (wire::DecodeFrame(collector.Collected(), body, frame) != wire::Decoded::kFrame) continue;
            ReceivedFrame received{
                frame.target, frame.kind, frame.command, {frame.payload.begin(), frame.payload.end()}, {}};
            received.wire.push_back(wire::FRAME_START);
            received.wire.insert(received.wire.end(), collector.Collected().begin(), collector.Collected().end());
            received.wire.push_back(wire::FRAME_END);
            handler_(received);
        }
    }
}

bool FramePeer::Send(uint8_t target, uint8_t kind, uint8_t command, std::span<const uint8_t> payload) {
    return SendRaw(wire::EncodeFrame(target, kind, command, payload));
}

void FramePeer::SetPacing(unsigned baud) {
    std::lock_guard lock(write_mutex_);
    pace_baud_ = baud;
}

bool FramePeer::SendRaw(std::span<const uint8_t> bytes) {
    std::lock_guard lock(write_mutex_);
    if (pace_baud_ == 0) return WriteAll(bytes);
    // Each byte is handed over when its last bit would have arrived: byte i (from 0) at
    // i + 1 byte times after the line is free, in chunks of about a millisecond so the
    // sleeps stay meaningful.
    const auto byte_time = std::chrono::duration<double>(kBitsPerByte / static_cast<double>(pace_baud_));
    // At 115200 baud this is 11 bytes, about 955 us; below 10000 baud the division gives 0 and the
    // minimum of 1 keeps the loop advancing.
    const std::size_t chunk = std::max<std::size_t>(1, pace_baud_ / kBitsPerByte / 1000);
    // A frame sent while the line is still busy starts when the previous one ends, not now.
    const Clock::time_point start = std::max(Clock::now(), line_free_);
    for (std::size_t sent = 0; sent < bytes.size(); sent += chunk) {
        const std::size_t count = std::min(chunk, bytes.size() - sent);
        // Deadlines count from the start, so oversleeping on one chunk does not add up over the
        // frame.
        std::this_thread::sleep_until(start + std::chrono::duration_cast<Clock::duration>(byte_time * (sent + count)));
        if (!WriteAll(bytes.subspan(sent, count))) return false;
    }
    line_free_ = start + std::chrono::duration_cast<Clock::duration>(byte_time * bytes.size());
    return true;
}

// The caller holds write_mutex_. Partial writes are continued; on false, some of the bytes may
// already be out.
bool FramePeer::WriteAll(std::span<const uint8_t> bytes) {
    while (!bytes.empty()) {
        const ssize_t n = ::write(fd_, bytes.data(), bytes.size());
        if (n > 0) {
            bytes = bytes.subspan(static_cast<std::size_t>(n));
        } else if (n < 0 && (errno == EAGAIN || errno == EINTR)) {
            pollfd p{fd_, POLLOUT, 0};
            if (::poll(&p, 1, 1000) <= 0) return false;
        } else {
            return false;
        }
    }
    return true;
}

}  // namespace morvane::sim
