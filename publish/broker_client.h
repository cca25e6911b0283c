// One connection to the broker through libmosquitto, driven by the publisher's own loop
// (no thread of libmosquitto's): MQTT 5, so that the broker says when it refuses a
// message; TLS with the broker's host name checked; the last will set before connecting.
// What happens (connected, refused, lost, acknowledged) is collected for the loop to take.
#pragma once

#include "publish_config.h"

#include <memory>
#include <optional>
#include <string>
#include <vector>

struct mosquitto;

namespace morvane::publish {

// Why a connection failed or ended; `reason` is a short label (for the metrics and the
// journal's MORVANE_PUBLISH_REASON=), `detail` a sentence for people. Neither names the
// broker's address or a credential.
struct BrokerFailure {
    std::string reason;
    std::string detail;
};

struct Happening {
    enum class What { kConnected, kFailed, kAcknowledged, kRefused } what;
    int mid = 0;            // kAcknowledged, kRefused: the message
    BrokerFailure failure;  // kFailed, kRefused
};

struct Will {
    std::string topic;
    std::string payload;
};

class BrokerClient {
public:
    // Starts connecting; a failure to start is the first happening.
    BrokerClient(const BrokerSettings& settings, const std::string& client_id, const Will& will);
    ~BrokerClient();
    BrokerClient(const BrokerClient&) = delete;
    BrokerClient& operator=(const BrokerClient&) = delete;

    // The socket to wait on (-1 when there is none) and whether to wait for it to be
    // writable too.
    int Socket() const;
    bool WantWrite() const;
    // After the wait: reads and writes what is ready, and keeps the connection alive;
    // `hung_up`: the socket reported an error or its end.
    void Service(bool readable, bool writable, bool hung_up);

    // Queues a message at QoS 1; its id, or none when the connection is gone.
    std::optional<int> Publish(const std::string& topic, const std::string& payload, bool retain);
    // Disconnects on purpose (the broker then drops the last will).
    void Disconnect();

    std::vector<Happening> TakeHappenings();
    bool dead() const { return dead_; }

    // libmosquitto's callbacks.
    void OnConnect(int reason_code);
    void OnDisconnect(int rc);
    void OnPublish(int mid, int reason_code);
    void OnLog(int level, const char* text);

private:
    void Fail(BrokerFailure failure);
    BrokerFailure FailureOf(int rc, int error) const;

    mosquitto* mosq_ = nullptr;
    bool connected_ = false;
    bool closing_ = false;
    bool dead_ = false;
    std::string last_tls_error_;
    std::vector<Happening> happenings_;
};

// The client id: an id of this machine for this application (never the machine id
// itself), so that the broker knows the vehicle again.
std::string ClientId();

// libmosquitto's one-time set-up, for the life of the program.
class BrokerLibrary {
public:
    BrokerLibrary();
    ~BrokerLibrary();
    BrokerLibrary(const BrokerLibrary&) = delete;
    BrokerLibrary& operator=(const BrokerLibrary&) = delete;
};

}  // namespace morvane::publish
