#include "board_connection.h"

#include "Morvane.h"
#include "connection_failure.h"

#include <cerrno>
#include <cstdlib>
#include <iostream>

namespace morvane::cli {
namespace {

// The attempt, named in the error message so that the user sees which device failed,
// and the device the library's errno is about (of its default ports, the last it tried).
struct Attempt {
    std::string text;
    std::string device;
};

Attempt Describe(const std::optional<std::string>& port) {
    if (port) return {"ConnectPort(" + *port + ")", *port};
    if (const char* named = std::getenv("MORVANE_PORT")) return {std::string("Connect(MORVANE_PORT=") + named + ")", named};
    return {"Connect(/dev/ttyS5, /dev/morvane-mcu)", "/dev/morvane-mcu"};
}

}  // namespace

ConnectionFailure::ConnectionFailure(std::vector<std::string> lines)
    : std::runtime_error(lines.empty() ? std::string() : lines.front()), lines_(std::move(lines)) {}

void ConnectionFailure::Print() const {
    for (const std::string& line : lines_) std::cerr << "morvane: " << line << '\n';
    std::cerr.flush();
}

BoardConnection::BoardConnection(const std::optional<std::string>& port) {
    const int32_t result = port ? ConnectPort(port->c_str()) : Connect();
    if (result == RC_SUCCESS) return;
    const int error = errno;
    const Attempt attempt = Describe(port);
    throw ConnectionFailure(ExplainConnectionFailure(attempt.text, attempt.device, result, error));
}

BoardConnection::~BoardConnection() { Disconnect(); }

}  // namespace morvane::cli
