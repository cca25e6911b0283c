/*
 * Opens the library's line to the board by trying a list of candidates in order and stopping at
 * the first that connects. Candidates makes that list from the named port or from the environment
 * and the defaults. The constructor records why each attempt failed and throws the reasons
 * together as one ConnectionFailure. The object itself has no members: the open line is kept by
 * the library.
 */
#include "board_connection.h"

#include "Morvane.h"
#include "connection_failure.h"

#include <array>
#include <cerrno>
#include <cstdlib>
#include <iostream>
#include <sys/stat.h>

namespace morvane::cli {
namespace {

constexpr std::string_view kDefaultSocket = MORVANE_DEFAULT_SOCKET;
constexpr std::array<std::string_view, 2> kBoardPorts{"/dev/ttyS5", "/dev/morvane-mcu"};

bool IsSocket(const std::string& path) {
    struct stat file {};
    // stat follows links, so a link to a socket counts as a socket; a path it cannot examine does
    // not.
    return ::stat(path.c_str(), &file) == 0 && S_ISSOCK(file.st_mode);
}

struct Candidate {
    std::string path;
    std::string named;
    bool daemon;  // only a daemon's socket: anything else there is no daemon
};

// A path the user named may be a device or a daemon's socket, as the library takes it.
Candidate Named(const std::string& path, const std::string& named) { return {path, named, IsSocket(path)}; }

std::vector<Candidate> Candidates(const std::optional<std::string>& port) {
    // A named port is the whole list: neither the environment nor the defaults are consulted.
    if (port) return {Named(*port, *port)};
    std::vector<Candidate> candidates;
    if (const char* socket = std::getenv("MORVANE_SOCKET")) {
        candidates.push_back({socket, std::string("the daemon at MORVANE_SOCKET=") + socket, true});
    }
    if (const char* named = std::getenv("MORVANE_PORT")) {
        candidates.push_back(Named(named, std::string("MORVANE_PORT=") + named));
        return candidates;
    }
    candidates.push_back(
        {std::string(kDefaultSocket), "the daemon at its default socket " + std::string(kDefaultSocket), true});
    for (const std::string_view path : kBoardPorts)
        candidates.push_back({std::string(path), "the port " + std::string(path), false});
    return candidates;
}

}  // namespace

// The base is initialised before lines_, so what() gets its copy of the first line before the
// vector is moved from.
ConnectionFailure::ConnectionFailure(std::vector<std::string> lines, int error)
    : std::runtime_error(lines.empty() ? std::string() : lines.front()), lines_(std::move(lines)), error_(error) {}

void ConnectionFailure::Print() const {
    for (const std::string& line : lines_) std::cerr << "morvane: " << line << '\n';
    std::cerr.flush();
}

BoardConnection::BoardConnection(const std::optional<std::string>& port) {
    std::vector<LineAttempt> attempts;
    int32_t result = RC_NOT_CONNECTED;
    for (const Candidate& candidate : Candidates(port)) {
        if (candidate.daemon && !IsSocket(candidate.path)) {
            attempts.push_back({candidate.path, candidate.named, true, ENOENT});
            continue;
        }
        result = ConnectPort(candidate.path.c_str());
        if (result == RC_SUCCESS) return;
        // Saved at once, since building the strings of the attempt may change errno.
        const int error = errno;
        attempts.push_back({candidate.path, candidate.named, candidate.daemon, error});
        // A daemon without a port holds the device the later candidates would name.
        if (candidate.daemon && error == ENODEV) break;
    }
    const std::string call = port ? "ConnectPort" : "Connect";
    // Candidates returns at least one entry and each one that fails adds an attempt, so `attempts`
    // is not empty here. After this throw the destructor does not run, so Disconnect is not
    // called.
    throw ConnectionFailure(ExplainConnectionFailure(call, attempts, result), DecidingAttempt(attempts).error);
}

BoardConnection::~BoardConnection() { Disconnect(); }

}  // namespace morvane::cli
