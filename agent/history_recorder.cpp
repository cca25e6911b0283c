/*
 * Stores status readings and journal entries in the history database, as something the agent can
 * do without. OpenHistory builds the recorder or gives null; from then on Readings and Entry send
 * their writes through Guarded, which turns a HistoryError into a message on standard error. The
 * two share failing_, so a run of failures across both is said once.
 */
#include "history_recorder.h"

#include "history/history_error.h"

#include <chrono>
#include <iostream>

namespace morvane::agent {

history::WriterSettings HistorySettings(const AgentConfig& config) {
    history::WriterSettings settings;
    // std::chrono::seconds counts whole seconds, hence the casts here and below: 2.9 would become
    // 2.
    settings.commit_interval = std::chrono::seconds(static_cast<long>(config.history_commit_s));
    settings.keep_days = config.history_keep_days;
    settings.max_megabytes = config.history_max_megabytes;
    settings.sample_interval = std::chrono::seconds(static_cast<long>(config.history_sample_s));
    return settings;
}

HistoryRecorder::HistoryRecorder(const std::string& path, const AgentConfig& config)
    : writer_(path, HistorySettings(config)) {
    for (const std::string& notice : writer_.notices()) std::cerr << "morvane-agent: history: " << notice << std::endl;
}

template <class Write>
void HistoryRecorder::Guarded(Write&& write) {
    // Of four writes that go well, fail, fail and go well, the second prints the error and the
    // fourth prints "is written again". A failed write is not repeated here, and exceptions other
    // than HistoryError pass on to the caller.
    try {
        write();
        if (failing_) std::cerr << "morvane-agent: history: " << writer_.path() << " is written again" << std::endl;
        failing_ = false;
    } catch (const history::HistoryError& error) {
        if (!failing_) std::cerr << "morvane-agent: history: " << error.what() << std::endl;
        failing_ = true;
    }
}

void HistoryRecorder::Readings(double time, const nlohmann::ordered_json& board) {
    Guarded([&] { writer_.RecordStatus(board, time); });
}

void HistoryRecorder::Entry(double time, const JournalEntry& entry) {
    const std::string data = entry.details.is_object() ? entry.details.dump() : "{}";
    Guarded([&] { writer_.RecordEvent({entry.kind(), entry.name(), entry.text, data}, time); });
}

std::unique_ptr<Recorder> OpenHistory(const std::string& path, const AgentConfig& config) {
    try {
        // The constructor opens the file, so a failure to open lands in the catch below, and the
        // caller must be ready for null.
        return std::make_unique<HistoryRecorder>(path, config);
    } catch (const history::HistoryError& error) {
        std::cerr << "morvane-agent: history: " << error.what() << "; nothing is recorded" << std::endl;
        return nullptr;
    }
}

}  // namespace morvane::agent
