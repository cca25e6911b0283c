/*
 * Records incoming frames and answers them by rules looked up by target, kind and command. The
 * peer hands each frame to OnRequest, which copies the matching rule under mutex_ and answers
 * after releasing it, either at once or from a delayed thread. Tests change rules and read
 * requests under the same mutex.
 */
#include "scripted_board.h"

namespace morvane::test {

ScriptedBoard::ScriptedBoard() : peer_(pty_.master_fd()) {
    peer_.Start([this](const sim::ReceivedFrame& frame) { OnRequest(frame); });
}

ScriptedBoard::~ScriptedBoard() {
    // Stopped before the clear, so that OnRequest does not add threads to the vector meanwhile.
    peer_.Stop();
    delayed_.clear();  // joins replies still pending
}

void ScriptedBoard::Reply(Key key, std::vector<uint8_t> payload, std::chrono::milliseconds delay) {
    ReplyRaw(key, Wire(key, payload), delay);
}

void ScriptedBoard::ReplyRaw(Key key, std::vector<uint8_t> wire, std::chrono::milliseconds delay) {
    std::lock_guard lock(mutex_);
    rules_[key] = {std::move(wire), delay};
}

void ScriptedBoard::Answer(Key key, std::function<Bytes(const Bytes& request)> answer,
                           std::chrono::milliseconds delay) {
    std::lock_guard lock(mutex_);
    rules_[key] = {{}, delay, std::move(answer)};
}

void ScriptedBoard::Forget(Key key) {
    std::lock_guard lock(mutex_);
    rules_.erase(key);
}

std::vector<sim::ReceivedFrame> ScriptedBoard::Requests() {
    std::lock_guard lock(mutex_);
    return requests_;
}

Bytes ScriptedBoard::RequestedCodes() {
    Bytes codes;
    for (const auto& request : Requests()) codes.push_back(request.command);
    return codes;
}

bool ScriptedBoard::WaitForRequests(std::size_t count, std::chrono::milliseconds limit) {
    std::unique_lock lock(mutex_);
    // The count is a total since construction: with 2 recorded, asking for 3 waits for one more.
    return arrived_.wait_for(lock, limit, [&] { return requests_.size() >= count; });
}

void ScriptedBoard::Hangup() {
    peer_.Stop();
    pty_.Hangup();
}

void ScriptedBoard::OnRequest(const sim::ReceivedFrame& frame) {
    std::optional<Rule> rule;
    {
        std::lock_guard lock(mutex_);
        requests_.push_back(frame);
        const auto found = rules_.find({frame.target, frame.kind, frame.command});
        // A copy, so a rule replaced or forgotten later leaves this reply unchanged, and `answer`
        // runs without the lock.
        if (found != rules_.end()) rule = found->second;
    }
    arrived_.notify_all();
    if (!rule) return;
    if (rule->answer) rule->wire = Wire({frame.target, frame.kind, frame.command}, rule->answer(frame.payload));
    if (rule->delay.count() == 0) {
        peer_.SendRaw(rule->wire);
        return;
    }
    std::lock_guard lock(mutex_);
    delayed_.emplace_back([this, rule = *rule](std::stop_token stop) {
        std::mutex m;
        std::condition_variable_any cv;
        std::unique_lock wait_lock(m);
        // The predicate is never true, so timeout and stop both return false; stop_requested()
        // tells them apart, and a stopped reply is dropped.
        if (!cv.wait_for(wait_lock, stop, rule.delay, [] { return false; }) && !stop.stop_requested()) {
            peer_.SendRaw(rule.wire);
        }
    });
}

}  // namespace morvane::test
