// GetResultText: one static English text for each result code.
#include "Morvane.h"

#include <array>

namespace {

// Looks a code up by linear scan of a constant table, then by a range test for refusals, then
// falls back to a catch-all, so any int32_t yields a non-null text. Nothing here is modified, so
// concurrent calls need no lock.
struct ResultText {
    int32_t code;
    // Must have static storage, since GetResultText hands this pointer out as it is.
    const char* text;
};

// A result code without a row here falls through to the generic texts.
constexpr std::array kResultTexts{
    ResultText{RC_SUCCESS, "Success"},
    ResultText{RC_FAILED, "The device answered without a valid result"},
    ResultText{RC_NOT_CONNECTED, "Not connected"},
    ResultText{RC_WRITE_FAILED, "The request could not be written"},
    ResultText{RC_TIMEOUT, "No reply in time"},
    ResultText{RC_THREAD_FAILED, "The receive thread could not be started"},
    ResultText{RC_BAD_ARGUMENT, "An argument is out of range"},
    ResultText{RC_BAD_FRAME, "The reply is not a well-formed frame"},
    ResultText{RC_BAD_CRC, "The reply's checksum is wrong"},
    ResultText{RC_FRAME_OVERFLOW, "A received frame was too long"},
    ResultText{RC_NULL_POINTER, "A required pointer is null"},
    ResultText{RC_READ_ONLY, "Refused: the daemon's read-only socket does not change the board"},
};

// Control acknowledgements pass the device's refusal byte through as the result.
constexpr int32_t kFirstRefusal = 2;
// The largest value one byte holds; 0 and 1 already have rows.
constexpr int32_t kLastRefusal = 255;

}  // namespace

extern "C" {

MORVANE_API const char* GetResultText(int32_t code) {
    for (const ResultText& row : kResultTexts) {
        if (row.code == code) return row.text;
    }
    // 2 and 255 both match; 256 and -3 go on to the unknown text.
    if (code >= kFirstRefusal && code <= kLastRefusal) return "The device refused the command";
    return "Unknown result code";
}

}  // extern "C"
