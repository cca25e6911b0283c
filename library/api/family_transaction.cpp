/*
 * Maps link outcomes and status bytes to public result codes, and runs an export that is wholly
 * described by its row. RunRow gives Transact two lambdas: one fills the request from the inputs,
 * the other reads the answer according to the family's kind.
 */
#include "family_transaction.h"

namespace morvane::api {

int32_t ResultOf(link::Exchanged exchanged) {
    switch (exchanged) {
    case link::Exchanged::kAnswered:
        return RC_SUCCESS;
    case link::Exchanged::kWriteFailed:
        return RC_WRITE_FAILED;
    case link::Exchanged::kTimedOut:
        return RC_TIMEOUT;
    case link::Exchanged::kRefused:
        return RC_READ_ONLY;
    case link::Exchanged::kNoDaemon:
        return RC_FAILED;
    }
    return RC_TIMEOUT;
}

int32_t Acknowledgement(std::span<const uint8_t> payload) {
    return payload.size() == 1 ? static_cast<int32_t>(payload[0]) : static_cast<int32_t>(RC_FAILED);
}

int32_t RunRow(const Family& family, const CommandLayout& row, std::initializer_list<int32_t> inputs,
               std::initializer_list<int32_t*> outputs) {
    return Transact(
        family, row.code,
        [&](link::Request& request) {
            request.length = row.request_length;
            // A bad input wins over a null output pointer when both are present.
            const int32_t packed = PackInputs(row, inputs, request.bytes);
            return packed == RC_SUCCESS ? CheckPointers(outputs) : packed;
        },
        [&](std::span<const uint8_t> payload) -> int32_t {
            // Controls leave here, so a control row's reply_length of 0 is not taken as
            // kAnyLengthAboveOne.
            if (family.kind == wire::KIND_CONTROL) return Acknowledgement(payload);
            if (!row.AcceptsReply(payload.size())) return RC_FAILED;
            WriteOutputs(row, payload, outputs);
            return RC_SUCCESS;
        });
}

}  // namespace morvane::api
