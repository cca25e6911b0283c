/*
 * Builds and reads length-prefixed messages: a type byte, a two-byte length with the low byte
 * first, then the body. A request's body puts a small header, with the wait and the expected
 * answer, before one wire frame. On the receiving side MessageCollector cuts the byte stream into
 * messages, ParseRequest checks a request body and decodes its frame, and AnsweredBy tests a frame
 * against that header.
 */
#include "relay_messages.h"

#include "frame_collector.h"
#include "inner_frame.h"

#include <algorithm>

namespace morvane::relay {
namespace {

// A length of 300 (0x012C) goes out as 0x2C, 0x01; Feed reassembles it in the same order.
void PutHeader(std::vector<uint8_t>& out, Type type, std::size_t length) {
    out.push_back(static_cast<uint8_t>(type));
    out.push_back(static_cast<uint8_t>(length & 0xFF));
    out.push_back(static_cast<uint8_t>(length >> 8));
}

constexpr uint8_t kKnownMatch = kAnyCommand | kTunnelAnswer;

}  // namespace

// Target and kind must be equal in every case. kAnyCommand drops the command comparison, while
// kTunnelAnswer adds a test of the payload.
bool RequestHeader::AnsweredBy(const wire::DecodedFrame& frame) const {
    return frame.target == target && frame.kind == kind && ((match & kAnyCommand) != 0 || frame.command == command) &&
           ((match & kTunnelAnswer) == 0 || wire::IsTunnelAnswer(frame.payload));
}

std::vector<uint8_t> Message(Type type, std::span<const uint8_t> body) {
    std::vector<uint8_t> out;
    out.reserve(kHeaderSize + body.size());
    PutHeader(out, type, body.size());
    out.insert(out.end(), body.begin(), body.end());
    return out;
}

std::vector<uint8_t> RequestMessage(const RequestHeader& header, std::span<const uint8_t> frame) {
    std::vector<uint8_t> out;
    out.reserve(kHeaderSize + kRequestHeaderSize + frame.size());
    PutHeader(out, Type::kRequest, kRequestHeaderSize + frame.size());
    // The wait travels in 16 bits, so it saturates instead of wrapping: -5 ms becomes 0 and 70000
    // ms becomes 65535.
    const auto wait = static_cast<uint16_t>(std::clamp<long long>(header.wait.count(), 0, 0xFFFF));
    out.insert(out.end(), {static_cast<uint8_t>(wait & 0xFF), static_cast<uint8_t>(wait >> 8), header.target,
                           header.kind, header.command, header.match});
    out.insert(out.end(), frame.begin(), frame.end());
    return out;
}

// The returned frame is a view into body, so body must outlive the Request.
std::optional<Request> ParseRequest(std::span<const uint8_t> body, std::span<uint8_t, wire::kMaxCollected> scratch) {
    if (body.size() < kRequestHeaderSize) return std::nullopt;
    Request request{.header = {.wait = std::chrono::milliseconds(body[0] | (body[1] << 8)),
                               .target = body[2],
                               .kind = body[3],
                               .command = body[4],
                               .match = body[5]},
                    .frame = body.subspan(kRequestHeaderSize),
                    .decoded = {}};
    // Unknown match bits refuse the request, since AnsweredBy would otherwise ignore them.
    if ((request.header.match & ~kKnownMatch) != 0) return std::nullopt;
    // Exactly one frame: the start byte first, and the collector completes it on the last byte.
    const auto frame = request.frame;
    if (frame.size() < 2 || frame.front() != wire::FRAME_START) return std::nullopt;
    wire::FrameCollector collector;
    const auto step = collector.Feed(frame);
    if (step.outcome != wire::FrameCollector::Outcome::kFrame || step.consumed != frame.size()) return std::nullopt;
    if (wire::DecodeFrame(collector.Collected(), scratch, request.decoded) != wire::Decoded::kFrame) return std::nullopt;
    return request;
}

// Stops after one message, so the caller must feed the bytes past the consumed count again.
// Partial headers and bodies carry over between calls.
MessageCollector::Step MessageCollector::Feed(std::span<const uint8_t> input) {
    // Once a header is bad the next message's start is unknown, so all later input is swallowed.
    if (bad_) return {input.size(), Outcome::kBad};
    std::size_t used = 0;
    while (used < input.size()) {
        if (header_count_ < kHeaderSize) {
            header_[header_count_++] = input[used++];
            if (header_count_ < kHeaderSize) continue;
            length_ = header_[1] | (header_[2] << 8);
            body_count_ = 0;
            const bool known = std::ranges::find(accepted_, static_cast<Type>(header_[0])) != accepted_.end();
            // Checked before any body byte is copied, which keeps the writes to body_ within
            // kMaxBody.
            if (!known || length_ > kMaxBody) {
                bad_ = true;
                return {input.size(), Outcome::kBad};
            }
        } else {
            const std::size_t take = std::min(length_ - body_count_, input.size() - used);
            std::copy_n(input.begin() + static_cast<std::ptrdiff_t>(used), take, body_.begin() + static_cast<std::ptrdiff_t>(body_count_));
            body_count_ += take;
            used += take;
        }
        // Also reached right after the last header byte, so a message of length 0 completes
        // without waiting for more input.
        if (header_count_ == kHeaderSize && body_count_ == length_) {
            header_count_ = 0;
            return {used, Outcome::kMessage};
        }
    }
    return {used, Outcome::kNothing};
}

}  // namespace morvane::relay
