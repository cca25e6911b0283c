// A scripted stand-in for the board on a real pseudo-terminal: it records every request
// and answers the ones it has a rule for, with a payload or with raw wire bytes,
// optionally after a delay. Tests use it to put exact bytes on the line.
#pragma once

#include "frame_peer.h"
#include "protocol_bytes.h"
#include "pseudo_terminal.h"

#include <chrono>
#include <condition_variable>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <thread>
#include <tuple>
#include <vector>

namespace morvane::test {

class ScriptedBoard {
public:
    ScriptedBoard();
    ~ScriptedBoard();

    const std::string& port() const { return pty_.slave_path(); }

    // Every request of `key` is answered with a frame of the same target, kind and
    // command carrying `payload`.
    void Reply(Key key, std::vector<uint8_t> payload, std::chrono::milliseconds delay = {});
    // Every request of `key` is answered with exactly these bytes.
    void ReplyRaw(Key key, std::vector<uint8_t> wire, std::chrono::milliseconds delay = {});
    // Every request of `key` is answered with a frame of the same target, kind and
    // command carrying what `answer` makes of the request's payload.
    void Answer(Key key, std::function<Bytes(const Bytes& request)> answer, std::chrono::milliseconds delay = {});
    // Requests of `key` go unanswered again.
    void Forget(Key key);

    // Writes bytes at once, unprompted (events, noise).
    bool Send(std::span<const uint8_t> wire) { return peer_.SendRaw(wire); }
    bool SendFrame(Key key, std::vector<uint8_t> payload) {
        return peer_.Send(key.target, key.kind, key.command, payload);
    }

    // Requests received so far, in order.
    std::vector<sim::ReceivedFrame> Requests();
    // Their command codes, in order.
    Bytes RequestedCodes();
    // Waits until at least `count` requests have been received.
    bool WaitForRequests(std::size_t count, std::chrono::milliseconds limit = std::chrono::seconds(3));

    // Closes the line as an unplugged cable would.
    void Hangup();

private:
    void OnRequest(const sim::ReceivedFrame& frame);

    struct Rule {
        std::vector<uint8_t> wire;
        std::chrono::milliseconds delay;
        std::function<Bytes(const Bytes& request)> answer = {};  // when set, makes the payload of `wire`
    };

    sim::PseudoTerminal pty_;
    sim::FramePeer peer_;
    std::mutex mutex_;
    std::condition_variable arrived_;
    std::map<Key, Rule> rules_;
    std::vector<sim::ReceivedFrame> requests_;
    std::vector<std::jthread> delayed_;
};

}  // namespace morvane::test
