// An export's transaction in the public result codes. A family names whom its exports
// address and what answers them; an export hands its row, its argument checks and its
// reading of the answer. The order of every transaction: the link check, the argument
// checks, the exchange, the answer.
#pragma once

#include "Morvane.h"
#include "command_layout.h"
#include "transaction.h"
#include "wire_protocol.h"

#include <chrono>
#include <cstdint>
#include <initializer_list>
#include <span>

namespace morvane::api {

struct Family {
    uint8_t target;
    uint8_t kind;
    std::chrono::milliseconds wait;
    bool answer_command_read = true;   // false: an answer of any command byte will do
    bool tunnel_answer = false;         // only a tunnel answer will do, never a battery event
};

inline constexpr std::chrono::milliseconds kReplyWait{1000};
inline constexpr Family kMcuQueryFamily{wire::TARGET_MCU, wire::KIND_QUERY, kReplyWait};
inline constexpr Family kMcuControlFamily{wire::TARGET_MCU, wire::KIND_CONTROL, kReplyWait};
inline constexpr Family kPoeQueryFamily{wire::TARGET_POE, wire::KIND_QUERY, kReplyWait};

// The public code of an exchange that brought no answer.
int32_t ResultOf(link::Exchanged exchanged);

// Takes the transaction lock, checks the link, runs `prepare` (argument checks in
// order, filling the request's payload; anything but RC_SUCCESS ends the call), sends
// and waits, and hands the answer's payload to `deliver`, whose result is the call's.
template <class Prepare, class Deliver>
int32_t Transact(const Family& family, uint8_t command, Prepare&& prepare, Deliver&& deliver) {
    link::Transaction transaction;
    if (!transaction.LinkOpen()) return RC_NOT_CONNECTED;
    link::Request request{.target = family.target, .kind = family.kind, .command = command};
    if (const int32_t checked = prepare(request); checked != RC_SUCCESS) return checked;
    const link::Expected expected{family.target, family.kind,
                                  family.answer_command_read ? std::optional<uint8_t>(command) : std::nullopt,
                                  family.tunnel_answer};
    link::Reply reply;
    const link::Exchanged exchanged = transaction.Exchange(request, expected, family.wait, reply);
    if (exchanged != link::Exchanged::kAnswered) return ResultOf(exchanged);
    return deliver(reply.Bytes());
}

// A control's acknowledgement: its one status byte (1 accepted), or RC_FAILED when the
// payload is not exactly one byte.
int32_t Acknowledgement(std::span<const uint8_t> payload);

// A query or control of the row's family, all of it from the row: inputs checked, then
// outputs non-null; a query's reply of another length is RC_FAILED.
int32_t RunRow(const Family& family, const CommandLayout& row, std::initializer_list<int32_t> inputs,
               std::initializer_list<int32_t*> outputs);

}  // namespace morvane::api
