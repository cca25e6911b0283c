/*
 * Turns relay messages into bytes and back. The body builders and Message produce what one end
 * sends; MessageCollector cuts the received stream into messages, whose bodies then go to
 * ParseRequest, ParseCounters or ParseUnavailable. The parsers refuse a body that is cut short or
 * has bytes left over. The collector keeps its place between calls, so a message may arrive in
 * pieces of any size.
 */
#include "relay_messages.h"

#include "frame_collector.h"

#include <algorithm>

namespace morvane::relay {
namespace {

// The length must fit 16 bits, as higher bits are dropped: 300 goes out as 2C 01.
void PutHeader(std::vector<uint8_t>& out, Type type, std::size_t length) {
    out.push_back(static_cast<uint8_t>(type));
    out.push_back(static_cast<uint8_t>(length & 0xFF));
    out.push_back(static_cast<uint8_t>(length >> 8));
}

// Appends a length byte and `text`, cut to what the byte can count.
void PutText(std::vector<uint8_t>& out, std::string_view text) {
    const std::size_t length = std::min<std::size_t>(text.size(), 0xFF);
    out.push_back(static_cast<uint8_t>(length));
    out.insert(out.end(), text.begin(), text.begin() + static_cast<std::ptrdiff_t>(length));
}

// Takes a length byte and that many bytes from the front of `bytes`.
std::optional<std::string> TakeText(std::span<const uint8_t>& bytes) {
    // The length byte counts itself out: a length of 5 needs 6 bytes here. On failure `bytes` is
    // left where it was.
    if (bytes.empty() || bytes.size() < 1u + bytes[0]) return std::nullopt;
    std::string text(bytes.begin() + 1, bytes.begin() + 1 + bytes[0]);
    bytes = bytes.subspan(1u + bytes[0]);
    return text;
}

}  // namespace

std::vector<uint8_t> Message(Type type, std::span<const uint8_t> body) {
    std::vector<uint8_t> out;
    out.reserve(kHeaderSize + body.size());
    PutHeader(out, type, body.size());
    out.insert(out.end(), body.begin(), body.end());
    return out;
}

// The result owns nothing: `frame` points into `body` and the decoded payload into `scratch`, so
// both must outlive it.
std::optional<Request> ParseRequest(std::span<const uint8_t> body, std::span<uint8_t, wire::kMaxCollected> scratch) {
    // Exactly one frame: the start byte first, and the collector completes it on the last byte.
    if (body.size() < 2 || body.front() != wire::FRAME_START) return std::nullopt;
    wire::FrameCollector collector;
    const auto step = collector.Feed(body);
    // The collector stops at the first end byte, so a second frame behind it leaves consumed short
    // of the body's size and is refused.
    if (step.outcome != wire::FrameCollector::Outcome::kFrame || step.consumed != body.size()) return std::nullopt;
    Request request{.frame = body, .decoded = {}};
    if (wire::DecodeFrame(collector.Collected(), scratch, request.decoded) != wire::Decoded::kFrame)
        return std::nullopt;
    return request;
}

std::vector<uint8_t> CountersBody(std::span<const Counter> counters) {
    std::vector<uint8_t> out;
    for (const Counter& counter : counters) {
        PutText(out, counter.name);
        PutText(out, counter.label);
        for (int shift = 0; shift < 64; shift += 8) out.push_back(static_cast<uint8_t>(counter.value >> shift));
    }
    return out;
}

std::optional<std::vector<Counter>> ParseCounters(std::span<const uint8_t> body) {
    std::vector<Counter> counters;
    while (!body.empty()) {
        auto name = TakeText(body);
        // The label is read only if the name was, so the one test below covers both.
        auto label = name ? TakeText(body) : std::nullopt;
        if (!label || body.size() < 8) return std::nullopt;
        uint64_t value = 0;
        // From the highest byte down, undoing the little-endian order: 02 01 and six zeros give
        // 0x0102.
        for (int i = 7; i >= 0; --i) value = (value << 8) | body[static_cast<std::size_t>(i)];
        body = body.subspan(8);
        counters.push_back({std::move(*name), std::move(*label), value});
    }
    return counters;
}

// Only the low 16 bits of the error are sent.
std::vector<uint8_t> UnavailableBody(const Unavailable& reason) {
    std::vector<uint8_t> out{static_cast<uint8_t>(reason.error & 0xFF), static_cast<uint8_t>(reason.error >> 8)};
    PutText(out, reason.path);
    return out;
}

std::optional<Unavailable> ParseUnavailable(std::span<const uint8_t> body) {
    if (body.size() < 2) return std::nullopt;
    const int error = body[0] | (body[1] << 8);
    body = body.subspan(2);
    auto path = TakeText(body);
    if (!path || !body.empty()) return std::nullopt;
    return Unavailable{error, std::move(*path)};
}

MessageCollector::Step MessageCollector::Feed(std::span<const uint8_t> input) {
    // Once bad, the collector swallows all input: after a wrong header there is no way to tell
    // where the next message starts.
    if (bad_) return {input.size(), Outcome::kBad};
    std::size_t used = 0;
    while (used < input.size()) {
        if (header_count_ < kHeaderSize) {
            header_[header_count_++] = input[used++];
            if (header_count_ < kHeaderSize) continue;
            length_ = header_[1] | (header_[2] << 8);
            body_count_ = 0;
            const bool known = std::ranges::find(accepted_, static_cast<Type>(header_[0])) != accepted_.end();
            if (!known || length_ > kMaxBody) {
                bad_ = true;
                return {input.size(), Outcome::kBad};
            }
        } else {
            // Takes what the body still lacks or what the input still has, whichever is less;
            // length_ was checked against kMaxBody, so the copy stays inside body_.
            const std::size_t take = std::min(length_ - body_count_, input.size() - used);
            std::copy_n(input.begin() + static_cast<std::ptrdiff_t>(used), take,
                        body_.begin() + static_cast<std::ptrdiff_t>(body_count_));
            body_count_ += take;
            used += take;
        }
        // Tested after the header as well, so a message without a body completes on its third
        // byte.
        if (header_count_ == kHeaderSize && body_count_ == length_) {
            // Only the count is reset: header_ and length_ must stay for MessageType and Body
            // until the caller feeds the rest of its input.
            header_count_ = 0;
            return {used, Outcome::kMessage};
        }
    }
    return {used, Outcome::kNothing};
}

}  // namespace morvane::relay
