/*
 * Turns a library result code into what the tool's user sees: a name, a line on standard error and
 * an exit code. ResultName feeds DescribeResult, which feeds both PrintFailure and BoardFailure,
 * so a code reads the same wherever it ends up. ExitCodeFor may query the board again after a
 * time-out, so it belongs right after the failed call.
 */
#include "board_failure.h"

#include "Morvane.h"

#include <array>
#include <iostream>

namespace morvane::cli {
namespace {

struct NamedResult {
    int32_t result;
    std::string_view name;
};

constexpr std::array kResultNames{
    NamedResult{RC_SUCCESS, "RC_SUCCESS"},
    NamedResult{RC_FAILED, "RC_FAILED"},
    NamedResult{RC_NOT_CONNECTED, "RC_NOT_CONNECTED"},
    NamedResult{RC_WRITE_FAILED, "RC_WRITE_FAILED"},
    NamedResult{RC_TIMEOUT, "RC_TIMEOUT"},
    NamedResult{RC_THREAD_FAILED, "RC_THREAD_FAILED"},
    NamedResult{RC_BAD_ARGUMENT, "RC_BAD_ARGUMENT"},
    NamedResult{RC_BAD_FRAME, "RC_BAD_FRAME"},
    NamedResult{RC_BAD_CRC, "RC_BAD_CRC"},
    NamedResult{RC_FRAME_OVERFLOW, "RC_FRAME_OVERFLOW"},
    NamedResult{RC_NULL_POINTER, "RC_NULL_POINTER"},
    NamedResult{RC_READ_ONLY, "RC_READ_ONLY"},
};

}  // namespace

std::string ResultName(int32_t result) {
    for (const NamedResult& row : kResultNames) {
        if (row.result == result) return std::string(row.name);
    }
    // Control acknowledgements pass the board's status byte through.
    return "status " + std::to_string(result);
}

std::string DescribeResult(int32_t result) { return ResultName(result) + ": " + GetResultText(result); }

bool LineIsGone(int32_t result) { return result == RC_NOT_CONNECTED || result == RC_WRITE_FAILED; }

bool LineWentAway() {
    int32_t version = 0;
    // The version is thrown away: a second time-out still counts as a line that is there.
    return LineIsGone(GetMCUVersion(&version));
}

ExitCode ExitCodeFor(int32_t result) {
    if (result == RC_SUCCESS) return kExitSuccess;
    // `&&` spends the extra query on a time-out only; other results are decided without touching
    // the board.
    if (LineIsGone(result) || (result == RC_TIMEOUT && LineWentAway())) return kExitNoConnection;
    if (result == RC_READ_ONLY) return kExitReadOnly;
    return kExitBoardFailed;
}

void PrintFailure(std::string_view call, int32_t result) {
    std::cerr << "morvane: " << call << ": " << DescribeResult(result) << std::endl;
}

void PrintLineGone() {
    std::cerr << "morvane: the line to the board is gone (the port was closed or the device went away)" << std::endl;
}

ExitCode EndWithFailure(std::string_view call, int32_t result) {
    PrintFailure(call, result);
    const ExitCode code = ExitCodeFor(result);
    // RC_TIMEOUT alone does not tell that the line is gone, so it is said here; RC_NOT_CONNECTED
    // and RC_WRITE_FAILED stand without it.
    if (code == kExitNoConnection && result == RC_TIMEOUT) PrintLineGone();
    return code;
}

BoardFailure::BoardFailure(std::string_view call, int32_t result)
    : std::runtime_error(std::string(call) + ": " + DescribeResult(result)), call_(call), result_(result) {}

void Require(std::string_view call, int32_t result) {
    if (result != RC_SUCCESS) throw BoardFailure(call, result);
}

}  // namespace morvane::cli
