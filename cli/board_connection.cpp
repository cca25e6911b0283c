#include "board_connection.h"

#include "Morvane.h"
#include "board_failure.h"

#include <cstdlib>

namespace morvane::cli {
namespace {

// Names the attempt in the error message, so that the user sees which device failed.
std::string DescribeAttempt(const std::optional<std::string>& port) {
    if (port) return "ConnectPort(" + *port + ")";
    if (const char* named = std::getenv("MORVANE_PORT")) return std::string("Connect(MORVANE_PORT=") + named + ")";
    return "Connect(/dev/ttyS5, /dev/morvane-mcu)";
}

}  // namespace

BoardConnection::BoardConnection(const std::optional<std::string>& port) {
    Require(DescribeAttempt(port), port ? ConnectPort(port->c_str()) : Connect());
}

BoardConnection::~BoardConnection() { Disconnect(); }

}  // namespace morvane::cli
