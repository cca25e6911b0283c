// GetResultText: a text for every result code, one for the refusal range, and one for
// any code the library never returns.
#include "Morvane.h"

#include <gtest/gtest.h>

#include <climits>
#include <set>
#include <string>

namespace {

// Holds the expected text of each named result code in a table and compares GetResultText with it,
// then checks the two shared texts over their own ranges. The named texts must differ from each
// other and from both shared ones, so an application's message tells a named code apart from a
// refusal or an unknown code.
struct Named {
    int32_t code;
    const char* text;
};

// The documented codes with the texts an application may show.
const Named kNamed[] = {
    {RC_SUCCESS, "Success"},
    {RC_FAILED, "The device answered without a valid result"},
    {RC_NOT_CONNECTED, "Not connected"},
    {RC_WRITE_FAILED, "The request could not be written"},
    {RC_TIMEOUT, "No reply in time"},
    {RC_THREAD_FAILED, "The receive thread could not be started"},
    {RC_BAD_ARGUMENT, "An argument is out of range"},
    {RC_BAD_FRAME, "The reply is not a well-formed frame"},
    {RC_BAD_CRC, "The reply's checksum is wrong"},
    {RC_FRAME_OVERFLOW, "A received frame was too long"},
    {RC_NULL_POINTER, "A required pointer is null"},
    {RC_READ_ONLY, "Refused: the daemon's read-only socket does not change the board"},
};

constexpr const char* kRefused = "The device refused the command";
constexpr const char* kUnknown = "Unknown result code";

}  // namespace

TEST(ResultText, EveryNamedCodeHasItsOwnText) {
    std::set<std::string> seen;
    for (const Named& named : kNamed) {
        const char* text = GetResultText(named.code);
        // A null text has to end the test here, because building the std::string for the set from
        // a null pointer is undefined.
        ASSERT_NE(text, nullptr) << named.code;
        EXPECT_STREQ(text, named.text) << named.code;
        // The insert reports false when an earlier code already gave the same text.
        EXPECT_TRUE(seen.insert(text).second) << "shared text for " << named.code;
    }
    EXPECT_FALSE(seen.contains(kRefused));
    EXPECT_FALSE(seen.contains(kUnknown));
}

TEST(ResultText, EveryAcknowledgementByteAboveOneIsARefusal) {
    for (int32_t code = 2; code <= 255; ++code) EXPECT_STREQ(GetResultText(code), kRefused) << code;
}

TEST(ResultText, CodesTheLibraryNeverReturnsAreUnknown) {
    // 256 is the first value past the one-byte refusal range, and the two limits cover both ends
    // of int32_t.
    for (int32_t code : {-3, -10, -11, -12, -15, 256, 1000, INT32_MIN, INT32_MAX}) {
        EXPECT_STREQ(GetResultText(code), kUnknown) << code;
    }
}
