// The recorder that keeps what the agent sees in the history database: each poll's
// readings, and every journal entry of a board event or a decision, under its kind and
// its message's name. A history that cannot be written never stops the agent: the
// failure is said once on standard error (the journal, under systemd), and again when
// writing works once more.
#pragma once

#include "agent_config.h"
#include "recorder.h"

#include "history/writer.h"

#include <memory>
#include <string>

namespace morvane::agent {

// The default place of the history.
inline constexpr std::string_view kDefaultHistoryFile = "/var/lib/morvane/history.db";

// The writer's settings from [History].
history::WriterSettings HistorySettings(const AgentConfig& config);

class HistoryRecorder : public Recorder {
public:
    // Opens (or makes) the history at `path`. Throws history::HistoryError when it cannot.
    HistoryRecorder(const std::string& path, const AgentConfig& config);

    void Readings(double time, const nlohmann::ordered_json& board) override;
    void Entry(double time, const JournalEntry& entry) override;

private:
    // Runs one write; says so when it fails for the first time, and when it works again.
    template <class Write>
    void Guarded(Write&& write);

    history::Writer writer_;
    bool failing_ = false;
};

// A HistoryRecorder at `path`, or none when the history cannot be opened (said on
// standard error); what the writer found wrong with the file is said there too.
std::unique_ptr<Recorder> OpenHistory(const std::string& path, const AgentConfig& config);

}  // namespace morvane::agent
