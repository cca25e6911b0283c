// Which replies the simulated board spoils, and how: rules per command (by the name of
// the export that sends it, or of an event) or for every reply, each standing until
// cleared or for a number of uses. Thread-safe.
#pragma once

#include <cstdint>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

namespace morvane::sim {

enum class FaultKind {
    kNoReply,      // the request is ignored
    kDelay,        // the reply comes after `value` milliseconds
    kLate,         // the reply comes after the library stopped waiting
    kWrongLength,  // the payload (the inner one through the tunnel) has a length the command never has
    kRefuse,       // a control is acknowledged with the status byte `value` (2 unless given)
    kBadCrc,       // the frame's CRC is wrong
    kBadEscape,    // the frame holds an escape byte followed by an invalid byte
    kNoise,        // stray bytes before and after the reply
    kOverlong,     // instead of the reply, a frame longer than a receiver takes
    kOneByte,      // through the tunnel: the one-byte answer that carries no battery frame
    kBadInnerCrc,  // through the tunnel: the inner frame's CRC is wrong
    kHangUp,       // the line goes down, as an unplugged cable would
};

struct Fault {
    FaultKind kind;
    uint32_t value = 0;
    bool operator==(const Fault&) const = default;
};

// Names as the command language writes them: "no-reply", "delay", "late", ...
std::string_view FaultKindName(FaultKind kind);
std::optional<FaultKind> ParseFaultKind(std::string_view name);
// The fault with its default value where it takes one ("delay" has none: it needs one).
std::optional<Fault> DefaultFault(FaultKind kind);

class FaultPlan {
public:
    // The selector that covers every reply (events only through rules of their own).
    static constexpr std::string_view kAll = "all";

    struct Rule {
        Fault fault;
        std::optional<uint32_t> remaining;  // uses left; none: until cleared
    };

    // Replaces the selector's rule; zero uses clears it.
    void Set(std::string_view selector, Fault fault, std::optional<uint32_t> times = std::nullopt);
    void Clear(std::string_view selector);
    void ClearAll();
    // The fault for a frame of `name`, using it up once: the command's own rule, else
    // (for replies) the rule for all.
    std::optional<Fault> Take(std::string_view name, bool is_reply);
    std::map<std::string, Rule, std::less<>> Rules() const;

private:
    std::optional<Fault> Use(std::string_view selector);

    mutable std::mutex mutex_;
    std::map<std::string, Rule, std::less<>> rules_;
};

}  // namespace morvane::sim
