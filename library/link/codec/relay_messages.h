// The messages between morvaned, which owns the serial line, and its clients on a Unix
// stream socket. Each message is a three-byte header (type, body length as 16 bits
// little-endian) and its body. Frames travel inside as their collected wire bytes (between
// the start and end bytes), so both ends decode them with the frame codec.
//
// The daemon greets each client (kWelcome, or kUnavailable and a close while it has no
// port), then serves requests in arrival order across clients, one on the line at a
// time: the answer goes to its asker alone, every other frame to every client. A client
// has at most one request outstanding. A lost line closes every client's connection.
#pragma once

#include "frame_codec.h"
#include "wire_protocol.h"

#include <array>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

namespace morvane::relay {

inline constexpr uint8_t kProtocolVersion = 1;

enum class Type : uint8_t {
    // client to daemon
    kRequest = 0x01,  // RequestHeader, then the request's whole wire frame
    // daemon to client
    kWelcome = 0x80,      // protocol version, Access
    kUnavailable = 0x81,  // the daemon has no open port now; the connection closes
    kAnswer = 0x82,       // the frame that answers this client's request
    kFrame = 0x83,        // a frame that answered no request: events, late answers
    kNoAnswer = 0x84,     // no answer within the request's wait
    kRefused = 0x85,      // a request that would change the board, on a read-only socket
};

enum class Access : uint8_t { kFull = 0, kReadOnly = 1 };

inline constexpr std::size_t kHeaderSize = 3;
// A request's header: its wait in milliseconds (16 bits, little-endian), the answer's
// target, kind and command, and its Match bits.
inline constexpr std::size_t kRequestHeaderSize = 6;
// No request holds the line longer than the library's longest wait (the battery
// module's), whatever it asks for.
inline constexpr std::chrono::milliseconds kLongestWait{2000};
// No body is longer than a request's header and a frame the receiver could collect.
inline constexpr std::size_t kMaxBody = kRequestHeaderSize + wire::kMaxCollected + 2;

// How the answer is told from other frames of its header.
enum Match : uint8_t {
    kAnyCommand = 0x01,    // an answer of any command byte will do
    kTunnelAnswer = 0x02,  // only a tunnel payload that is no battery event (wire::IsTunnelAnswer)
};

struct RequestHeader {
    std::chrono::milliseconds wait;
    uint8_t target;
    uint8_t kind;
    uint8_t command;
    uint8_t match;

    // Whether `frame` is the answer this header describes.
    bool AnsweredBy(const wire::DecodedFrame& frame) const;
};

// One whole message: header and body.
std::vector<uint8_t> Message(Type type, std::span<const uint8_t> body = {});
std::vector<uint8_t> RequestMessage(const RequestHeader& header, std::span<const uint8_t> frame);

// A request message's body, checked: a known Match, and exactly one well-formed frame
// (start byte first, end byte last, a valid body and CRC). Nothing otherwise.
struct Request {
    RequestHeader header;
    std::span<const uint8_t> frame;  // the whole wire frame, as it goes on the line
    wire::DecodedFrame decoded;      // its payload points into `body`
};
std::optional<Request> ParseRequest(std::span<const uint8_t> body, std::span<uint8_t, wire::kMaxCollected> scratch);

// Splits a byte stream into messages. A type not in `accepted`, or a body longer than
// kMaxBody, makes the stream bad for good.
class MessageCollector {
public:
    explicit MessageCollector(std::span<const Type> accepted) : accepted_(accepted) {}

    enum class Outcome { kNothing, kMessage, kBad };
    struct Step {
        std::size_t consumed;
        Outcome outcome;
    };
    // Consumes bytes up to and including the one that completes a message.
    Step Feed(std::span<const uint8_t> input);

    // After kMessage, until the next Feed.
    Type MessageType() const { return static_cast<Type>(header_[0]); }
    std::span<const uint8_t> Body() const { return {body_.data(), length_}; }

private:
    std::span<const Type> accepted_;
    std::array<uint8_t, kHeaderSize> header_{};
    std::size_t header_count_ = 0;
    std::size_t length_ = 0;
    std::size_t body_count_ = 0;
    bool bad_ = false;
    std::array<uint8_t, kMaxBody> body_{};
};

inline constexpr Type kClientTypes[] = {Type::kRequest};
inline constexpr Type kDaemonTypes[] = {Type::kWelcome, Type::kUnavailable, Type::kAnswer,
                                        Type::kFrame,   Type::kNoAnswer,    Type::kRefused};

}  // namespace morvane::relay
