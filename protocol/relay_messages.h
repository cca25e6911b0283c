// The messages between morvaned, which owns the serial line, and its clients on a Unix
// stream socket. Each message is a three-byte header (type, body length as 16 bits
// little-endian) and its body. Frames travel inside as their wire bytes, so both ends
// decode them with the frame codec.
//
// The daemon greets each client: kWelcome; or, and then it closes, kUnavailable with the
// reason it has no port, or kBusy when it has no place for the client. It serves requests
// one on the line at a time, taking turns by user, then by program within a user: what
// answers a request and how long it may wait follow from its frame alone (answer_rule.h);
// the answer goes to its asker alone, every other frame to every client. A client has at
// most one request outstanding. A lost line closes every client's connection. A library
// and a daemon of different protocol versions do not talk: the library's Connect fails
// with EPROTO.
#pragma once

#include "frame_codec.h"
#include "wire_protocol.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace morvane::relay {

inline constexpr uint8_t kProtocolVersion = 3;

// Where morvaned listens unless its command line names another, and where the library
// looks for it when MORVANE_SOCKET names none.
inline constexpr char kDefaultSocket[] = "/run/morvane/morvane.sock";

enum class Type : uint8_t {
    // client to daemon
    kRequest = 0x01,          // the request's whole wire frame, start and end bytes included
    kCountersRequest = 0x02,  // no body: the daemon answers with kCounters
    // daemon to client
    kWelcome = 0x80,      // protocol version, Access
    kUnavailable = 0x81,  // the daemon has no open port now (UnavailableBody); the connection closes
    kAnswer = 0x82,       // the frame that answers this client's request
    kFrame = 0x83,        // a frame that answered no request: events, late answers
    kNoAnswer = 0x84,     // no answer within the request's wait
    kRefused = 0x85,      // a request that a read-only socket does not pass on
    kCounters = 0x86,     // the daemon's counters (CountersBody)
    kBusy = 0x87,         // no place for this client now (too many programs); the connection closes
};

enum class Access : uint8_t { kFull = 0, kReadOnly = 1 };

inline constexpr std::size_t kHeaderSize = 3;
// No body is longer than this: room for a frame the receiver could collect, with its
// start and end bytes, and for the counters.
inline constexpr std::size_t kMaxBody = 4096;
static_assert(kMaxBody >= wire::kMaxCollected + 2);

// One whole message: header and body.
std::vector<uint8_t> Message(Type type, std::span<const uint8_t> body = {});

// A request message's body, checked: exactly one well-formed frame (start byte first,
// end byte last, a valid body and CRC). Nothing otherwise.
struct Request {
    std::span<const uint8_t> frame;  // the whole wire frame, as it goes on the line
    wire::DecodedFrame decoded;      // its payload points into `scratch`
};
std::optional<Request> ParseRequest(std::span<const uint8_t> body, std::span<uint8_t, wire::kMaxCollected> scratch);

// One of the daemon's counters: a name ("requests_served"), an optional label that says
// which of its kind ("reason=garbage", or empty) and its value since the daemon started.
struct Counter {
    std::string name;
    std::string label;
    uint64_t value;
    bool operator==(const Counter&) const = default;
};
// Each counter as its name's length (one byte), the name, the label's length, the label,
// and the value (64 bits, little-endian). Names and labels longer than 255 bytes are cut.
std::vector<uint8_t> CountersBody(std::span<const Counter> counters);
// Nothing when the body is not such a sequence, to its last byte.
std::optional<std::vector<Counter>> ParseCounters(std::span<const uint8_t> body);

// Why the daemon has no port: the error of its last attempt to open one (an errno
// number, 16 bits little-endian) and the port it tried (a length byte and the path).
struct Unavailable {
    int error;
    std::string path;
    bool operator==(const Unavailable&) const = default;
};
std::vector<uint8_t> UnavailableBody(const Unavailable& reason);
// Nothing when the body is not such a reason, to its last byte.
std::optional<Unavailable> ParseUnavailable(std::span<const uint8_t> body);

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

inline constexpr Type kClientTypes[] = {Type::kRequest, Type::kCountersRequest};
inline constexpr Type kDaemonTypes[] = {Type::kWelcome,  Type::kUnavailable, Type::kAnswer,   Type::kFrame,
                                        Type::kNoAnswer, Type::kRefused,     Type::kCounters, Type::kBusy};

}  // namespace morvane::relay
