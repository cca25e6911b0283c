/*
 * Turns library result codes into names, messages and exit codes. DescribeResult builds the text
 * that both PrintFailure and BoardFailure use, so a printed failure and a thrown one read alike;
 * Require is the shortcut from a failed result to the exception.
 */
#include "board_failure.h"

#include "Morvane.h"

#include <array>
#include <iostream>

namespace morvane::cli {
namespace {

struct ResultName {
    int32_t result;
    std::string_view name;
};

constexpr std::array kResultNames{
    ResultName{RC_SUCCESS, "RC_SUCCESS"},
    ResultName{RC_FAILED, "RC_FAILED"},
    ResultName{RC_NOT_CONNECTED, "RC_NOT_CONNECTED"},
    ResultName{RC_WRITE_FAILED, "RC_WRITE_FAILED"},
    ResultName{RC_TIMEOUT, "RC_TIMEOUT"},
    ResultName{RC_THREAD_FAILED, "RC_THREAD_FAILED"},
    ResultName{RC_BAD_ARGUMENT, "RC_BAD_ARGUMENT"},
    ResultName{RC_BAD_FRAME, "RC_BAD_FRAME"},
    ResultName{RC_BAD_CRC, "RC_BAD_CRC"},
    ResultName{RC_FRAME_OVERFLOW, "RC_FRAME_OVERFLOW"},
    ResultName{RC_NULL_POINTER, "RC_NULL_POINTER"},
    ResultName{RC_READ_ONLY, "RC_READ_ONLY"},
};

// A code missing from the table is no error here: it becomes "status " and its number.
std::string NameOf(int32_t result) {
    for (const ResultName& row : kResultNames) {
        if (row.result == result) return std::string(row.name);
    }
    // Control acknowledgements pass the board's status byte through.
    return "status " + std::to_string(result);
}

}  // namespace

std::string DescribeResult(int32_t result) { return NameOf(result) + ": " + GetResultText(result); }

// RC_TIMEOUT counts as the board's failure here, although LineIsSilent groups it with the lost
// connections: the line was open, but no reply came in time.
ExitCode ExitCodeFor(int32_t result) {
    if (result == RC_SUCCESS) return kExitSuccess;
    if (result == RC_NOT_CONNECTED || result == RC_WRITE_FAILED) return kExitNoConnection;
    return kExitBoardFailed;
}

bool LineIsSilent(int32_t result) {
    return result == RC_NOT_CONNECTED || result == RC_WRITE_FAILED || result == RC_TIMEOUT;
}

void PrintFailure(std::string_view call, int32_t result) {
    std::cerr << "morvane: " << call << ": " << DescribeResult(result) << std::endl;
}

// Call name and code are kept beside the message, so a handler can pick an exit code without
// parsing what().
BoardFailure::BoardFailure(std::string_view call, int32_t result)
    : std::runtime_error(std::string(call) + ": " + DescribeResult(result)), call_(call), result_(result) {}

void Require(std::string_view call, int32_t result) {
    if (result != RC_SUCCESS) throw BoardFailure(call, result);
}

}  // namespace morvane::cli
