/*
 * Runs one MQTT 5 connection through libmosquitto, driven by the caller's event loop. The
 * constructor sets everything up and starts connecting; the caller then polls Socket and WantWrite
 * and calls Service, inside which libmosquitto runs the callbacks. These and Fail queue
 * happenings, which the caller collects with TakeHappenings. A failure makes the client dead for
 * good: a new connection needs a new BrokerClient.
 */
#include "broker_client.h"

#include <cerrno>
#include <cstring>
#include <mosquitto.h>
#include <mqtt_protocol.h>
#include <sys/socket.h>
#include <systemd/sd-id128.h>
#include <utility>

namespace morvane::publish {
namespace {

// This application's key for sd_id128_get_machine_app_specific().
constexpr sd_id128_t kApplication = SD_ID128_MAKE(07, 22, b0, 05, a0, 78, 45, 45, 8d, 29, cd, f8, 24, 6e, cf, 88);

// `object` is the `this` that the constructor gave to mosquitto_new.
BrokerClient& ClientOf(void* object) { return *static_cast<BrokerClient*>(object); }

// A client key protected by a passphrase cannot be used unattended: refused rather than
// asked for on a terminal.
int NoPassphrase(char*, int, int, void*) { return 0; }

std::string ConnackText(int reason_code) {
    const char* text = mosquitto_reason_string(reason_code);
    return text ? text : "reason " + std::to_string(reason_code);
}

}  // namespace

// libmosquitto must be initialised before the first client is made and cleaned up after the last
// is gone, so a BrokerLibrary has to outlive the BrokerClients.
BrokerLibrary::BrokerLibrary() { mosquitto_lib_init(); }
BrokerLibrary::~BrokerLibrary() { mosquitto_lib_cleanup(); }

// Derived from the machine id, so it stays the same across restarts. Empty when that id cannot be
// had; the constructor then passes a null id.
std::string ClientId() {
    sd_id128_t id;
    if (sd_id128_get_machine_app_specific(kApplication, &id) != 0) return {};
    char text[SD_ID128_STRING_MAX];
    // 23 characters, the most that every broker must take.
    return "morvane-" + std::string(sd_id128_to_string(id, text)).substr(0, 15);
}

BrokerClient::BrokerClient(const BrokerSettings& settings, const std::string& client_id, const Will& will) {
    // `true` asks for a clean session, which libmosquitto requires when the id is null. The
    // library keeps `this` for the callbacks, so the object must stay at its address.
    mosq_ = mosquitto_new(client_id.empty() ? nullptr : client_id.c_str(), true, this);
    if (mosq_ == nullptr) {
        Fail({"internal", std::string("no client: ") + std::strerror(errno)});
        return;
    }
    mosquitto_int_option(mosq_, MOSQ_OPT_PROTOCOL_VERSION, MQTT_PROTOCOL_V5);
    mosquitto_connect_v5_callback_set(mosq_, [](mosquitto*, void* object, int rc, int, const mosquitto_property*) {
        ClientOf(object).OnConnect(rc);
    });
    mosquitto_disconnect_v5_callback_set(
        mosq_, [](mosquitto*, void* object, int rc, const mosquitto_property*) { ClientOf(object).OnDisconnect(rc); });
    mosquitto_publish_v5_callback_set(mosq_, [](mosquitto*, void* object, int mid, int rc, const mosquitto_property*) {
        ClientOf(object).OnPublish(mid, rc);
    });
    mosquitto_log_callback_set(
        mosq_, [](mosquitto*, void* object, int level, const char* text) { ClientOf(object).OnLog(level, text); });

    // Must come before the connect call, since the will travels in the CONNECT packet. It is sent
    // with QoS 1 and retained, so those who subscribe later see it too.
    if (mosquitto_will_set_v5(mosq_, will.topic.c_str(), static_cast<int>(will.payload.size()), will.payload.data(), 1,
                              true, nullptr) != MOSQ_ERR_SUCCESS) {
        Fail({"internal", "the last will cannot be set on " + will.topic});
        return;
    }
    if (settings.tls) {
        const char* ca_file = settings.ca_file.empty() ? nullptr : settings.ca_file.c_str();
        // The system's certificates are used only when no CA file is named; with one, that file
        // alone decides whom to trust.
        const char* ca_path = ca_file ? nullptr : "/etc/ssl/certs";
        const char* cert = settings.cert_file.empty() ? nullptr : settings.cert_file.c_str();
        const char* key = settings.key_file.empty() ? nullptr : settings.key_file.c_str();
        if (mosquitto_tls_set(mosq_, ca_file, ca_path, cert, key, NoPassphrase) != MOSQ_ERR_SUCCESS) {
            Fail({"tls", "the CA file, client certificate or key cannot be read (CAFile=, CertFile=, KeyFile=)"});
            return;
        }
        mosquitto_tls_opts_set(mosq_, 1, nullptr, nullptr);  // the broker's certificate verified
        mosquitto_tls_insecure_set(mosq_, false);            // and its host name checked
    }
    // Without a user name the password file is not even looked at.
    if (!settings.username.empty()) {
        std::optional<std::string> password;
        if (!settings.password_file.empty()) {
            // Checked before it is read, so a refused file's contents are never used.
            if (const auto problem = PasswordFileProblem(settings.password_file)) {
                Fail({"password_file", "the password file is refused: " + *problem});
                return;
            }
            password = ReadPassword(settings.password_file);
            if (!password) {
                Fail({"password_file", "the password file cannot be read: " + std::string(std::strerror(errno))});
                return;
            }
        }
        // With no password file the user name goes out alone.
        mosquitto_username_pw_set(mosq_, settings.username.c_str(), password ? password->c_str() : nullptr);
    }
    // Success here only means that the attempt has started. Its end comes later, through OnConnect
    // or a failure found in Service.
    const int rc =
        mosquitto_connect_bind_async(mosq_, settings.address.c_str(), settings.port, settings.keep_alive_s, nullptr);
    if (rc != MOSQ_ERR_SUCCESS) Fail(FailureOf(rc, errno));
}

BrokerClient::~BrokerClient() { mosquitto_destroy(mosq_); }

// -1 tells the event loop that there is nothing to poll.
int BrokerClient::Socket() const { return dead_ || mosq_ == nullptr ? -1 : mosquitto_socket(mosq_); }

bool BrokerClient::WantWrite() const { return !dead_ && mosq_ != nullptr && mosquitto_want_write(mosq_); }

// Reads, then writes, then does the library's periodic work. That last step handles the
// keep-alive, so Service must also be called at intervals when the socket is quiet, with all three
// flags false.
void BrokerClient::Service(bool readable, bool writable, bool hung_up) {
    if (dead_ || mosq_ == nullptr) return;
    if (hung_up && !connected_) {
        // A connection refused or cut during the TLS handshake: libmosquitto's handshake
        // step reports nothing of it, and the socket would wake the loop at once forever.
        int error = 0;
        // Reading SO_ERROR gives the cause of a failed connect; 0 means that the socket holds
        // none, and the general text is used.
        socklen_t length = sizeof error;
        ::getsockopt(mosquitto_socket(mosq_), SOL_SOCKET, SO_ERROR, &error, &length);
        Fail(error != 0
                 ? BrokerFailure{"unreachable", std::string("the broker cannot be reached: ") + std::strerror(error)}
                 : BrokerFailure{"unreachable", "the broker cannot be reached: the connection was refused or cut"});
        return;
    }
    int rc = MOSQ_ERR_SUCCESS;
    if (readable) rc = mosquitto_loop_read(mosq_, 64);
    // Asked again after the read, because handling what came in may have queued a reply that
    // `writable` knew nothing of.
    if (rc == MOSQ_ERR_SUCCESS && (writable || mosquitto_want_write(mosq_))) rc = mosquitto_loop_write(mosq_, 64);
    if (rc == MOSQ_ERR_SUCCESS) rc = mosquitto_loop_misc(mosq_);
    // A callback run inside the loop calls may already have reported the failure and set dead_.
    if (rc != MOSQ_ERR_SUCCESS && !dead_) {
        if (closing_) {
            dead_ = true;
        } else {
            Fail(FailureOf(rc, errno));
        }
    }
}

// Sends with QoS 1. The id returned comes back in a later kAcknowledged or kRefused happening, so
// the caller can match them; nothing is returned when the message was not taken. An error from
// libmosquitto here also ends the client.
std::optional<int> BrokerClient::Publish(const std::string& topic, const std::string& payload, bool retain) {
    if (dead_ || !connected_) return std::nullopt;
    int mid = 0;
    const int rc = mosquitto_publish_v5(mosq_, &mid, topic.c_str(), static_cast<int>(payload.size()), payload.data(), 1,
                                        retain, nullptr);
    if (rc != MOSQ_ERR_SUCCESS) {
        Fail(FailureOf(rc, errno));
        return std::nullopt;
    }
    return mid;
}

void BrokerClient::Disconnect() {
    if (dead_) return;
    // Set before the disconnect call, so that OnDisconnect takes the end as wanted and queues no
    // failure.
    closing_ = true;
    if (mosquitto_disconnect(mosq_) != MOSQ_ERR_SUCCESS) dead_ = true;
    // The DISCONNECT packet goes out now; the socket closes after it.
    if (!dead_) (void)mosquitto_loop_write(mosq_, 1);
    dead_ = true;
}

// Leaves the queue empty, so each happening is handed out once.
std::vector<Happening> BrokerClient::TakeHappenings() { return std::exchange(happenings_, {}); }

// Only a successful reason code allows Publish to work. A refusal goes through Fail; wrong
// credentials and missing rights get codes of their own, so that the caller can tell them from
// other refusals.
void BrokerClient::OnConnect(int reason_code) {
    if (reason_code == MQTT_RC_SUCCESS) {
        connected_ = true;
        happenings_.push_back({Happening::What::kConnected, 0, {}});
        return;
    }
    switch (reason_code) {
    case MQTT_RC_BAD_USERNAME_OR_PASSWORD:
        Fail({"bad_credentials", "the broker refused the user name or password (Username=, PasswordFile=)"});
        break;
    case MQTT_RC_NOT_AUTHORIZED:
        Fail({"not_authorized",
              "the broker refused this client: not authorised (Username=, PasswordFile=, the client certificate)"});
        break;
    default:
        Fail({"refused", "the broker refused the connection: " + ConnackText(reason_code)});
        break;
    }
}

// An end that was asked for, or that follows a failure already reported, adds no happening.
void BrokerClient::OnDisconnect(int rc) {
    if (closing_ || dead_) {
        dead_ = true;
        return;
    }
    Fail(FailureOf(rc, errno));
}

void BrokerClient::OnPublish(int mid, int reason_code) {
    // In MQTT 5, reason codes from 0x80 up are errors. A lower one such as 0x10, no matching
    // subscribers, still means that the broker took the message.
    if (reason_code < 0x80) {
        happenings_.push_back({Happening::What::kAcknowledged, mid, {}});
        return;
    }
    // Queued directly and not through Fail: one refused message does not end the connection.
    happenings_.push_back({Happening::What::kRefused,
                           mid,
                           {"publish_refused", "the broker refused a message: " + ConnackText(reason_code) +
                                                   " (does its ACL let this vehicle write its topics?)"}});
}

void BrokerClient::OnLog(int, const char* text) {
    // OpenSSL's reason, without the address (it names none).
    constexpr std::string_view kOpenSsl = "OpenSSL Error[0]: ";
    const std::string_view line = text;
    // Kept for FailureOf, since the library's return code says only that TLS failed and not why.
    if (line.starts_with(kOpenSsl)) last_tls_error_ = line.substr(kOpenSsl.size());
}

// The first failure wins: later ones are mostly its consequences and are dropped, so at most one
// kFailed is queued.
void BrokerClient::Fail(BrokerFailure failure) {
    if (dead_) return;
    dead_ = true;
    happenings_.push_back({Happening::What::kFailed, 0, std::move(failure)});
}

// `error` is the errno taken right after the failing call; it is used only for MOSQ_ERR_ERRNO. The
// first text is a short code, the second is for people.
BrokerFailure BrokerClient::FailureOf(int rc, int error) const {
    switch (rc) {
    case MOSQ_ERR_TLS:
        return {"tls",
                "the TLS handshake with the broker failed" +
                    (last_tls_error_.empty() ? std::string() : ": " + last_tls_error_) +
                    " (CAFile= must hold the authority that signed the broker's certificate, which must name the "
                    "host in Address=)"};
    case MOSQ_ERR_EAI:
        return {"unreachable", "the broker's name cannot be resolved"};
    case MOSQ_ERR_ERRNO:
        return {"unreachable", std::string("the broker cannot be reached: ") + std::strerror(error)};
    case MOSQ_ERR_KEEPALIVE:
        return {"lost", "the broker stopped answering"};
    case MOSQ_ERR_CONN_LOST:
    case MOSQ_ERR_NO_CONN:
        // A broker or library that rejects the handshake may show up only as a closed connection.
        // If OpenSSL logged a reason before the client was connected, it is told as a TLS failure.
        if (!connected_ && !last_tls_error_.empty()) return FailureOf(MOSQ_ERR_TLS, error);
        return {connected_ ? "lost" : "unreachable",
                connected_ ? "the connection to the broker was lost" : "the broker closed the connection at once"};
    default:
        return {connected_ ? "lost" : "refused", std::string("the connection ended: ") + mosquitto_strerror(rc)};
    }
}

}  // namespace morvane::publish
