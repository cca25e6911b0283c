// The daemon's counters, as text for the caller: one line a counter.
#include "Morvane.h"
#include "family_transaction.h"

#include <cstring>
#include <string>
#include <vector>

extern "C" {

MORVANE_API int32_t GetDaemonCounters(char* buffer, int32_t size) {
    using namespace morvane;
    link::Transaction transaction;
    if (!transaction.LinkOpen()) return RC_NOT_CONNECTED;
    if (buffer == nullptr) return RC_NULL_POINTER;
    if (size <= 0) return RC_BAD_ARGUMENT;
    // Counters are gathered and formatted in full first, so the caller's buffer is untouched on
    // each failing path.
    std::vector<relay::Counter> counters;
    if (const auto exchanged = transaction.ReadDaemonCounters(counters); exchanged != link::Exchanged::kAnswered) {
        return api::ResultOf(exchanged);
    }
    std::string text;
    for (const relay::Counter& counter : counters) {
        text += counter.name + '\t' + counter.label + '\t' + std::to_string(counter.value) + '\n';
    }
    // The terminator needs a byte too, hence `>=`: 20 characters of text need a size of at least
    // 21.
    if (text.size() >= static_cast<std::size_t>(size)) return RC_BAD_ARGUMENT;
    // The extra byte copies the terminator; with no counters the caller gets an empty string.
    std::memcpy(buffer, text.c_str(), text.size() + 1);
    return RC_SUCCESS;
}

}  // extern "C"
