// An export's transaction in the public result codes. A family names whom its exports
// address (what answers them, and how long to wait, follow from the request: answer_rule.h);
// an export hands its row, its argument checks and its reading of the answer. The order of every transaction: the link
// check, the argument checks, the exchange, the answer.
#pragma once

#include "Morvane.h"
#include "answer_rule.h"
#include "command_layout.h"
#include "transaction.h"
#include "wire_protocol.h"

#include <cstdint>
#include <initializer_list>
#include <span>

namespace morvane::api {

struct Family {
    uint8_t target;
    uint8_t kind;
};

// Every family's requests are answered: none is of a kind that asks nothing.
constexpr bool Asks(const Family& family) { return wire::AnswerRuleFor(family.target, family.kind, 0).has_value(); }

inline constexpr Family kMcuQueryFamily{wire::TARGET_MCU, wire::KIND_QUERY};
inline constexpr Family kMcuControlFamily{wire::TARGET_MCU, wire::KIND_CONTROL};
inline constexpr Family kPoeQueryFamily{wire::TARGET_POE, wire::KIND_QUERY};
static_assert(Asks(kMcuQueryFamily) && Asks(kMcuControlFamily) && Asks(kPoeQueryFamily));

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
    link::Reply reply;
    const link::Exchanged exchanged = transaction.Exchange(request, reply);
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
