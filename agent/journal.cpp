/*
 * Turns an entry into journal fields and sends them to journald, then to standard error where that
 * is not the journal, then to the recorder if the message has a kind. Write and Line name and
 * format the details through the same FieldName and DetailText, so both outputs carry the same
 * pairs.
 */
#include "journal.h"

#include <sys/uio.h>
#include <systemd/sd-journal.h>

#include <cctype>
#include <chrono>
#include <cstdlib>
#include <iostream>
#include <vector>

namespace morvane::agent {
namespace {

// A string goes out bare, as dump() would add quotes and escapes; other values are dumped, so 30
// gives "30" and null gives "null".
std::string DetailText(const nlohmann::ordered_json& value) {
    if (value.is_string()) return value.get<std::string>();
    return value.dump();
}

double EpochNow() { return std::chrono::duration<double>(std::chrono::system_clock::now().time_since_epoch()).count(); }

}  // namespace

// The journal accepts capitals, digits and underscores in field names, so "fan.speed" becomes
// MORVANE_FAN_SPEED. Details that differ just in case or punctuation end up under the same name.
// The cast to unsigned char is needed because isalnum is undefined for negative values.
std::string FieldName(std::string_view detail) {
    std::string name = "MORVANE_";
    for (char c : detail)
        name += std::isalnum(static_cast<unsigned char>(c)) ? static_cast<char>(std::toupper(c)) : '_';
    return name;
}

Journal::Journal(Recorder& recorder) : recorder_(recorder), to_stderr_(std::getenv("JOURNAL_STREAM") == nullptr) {}

std::string Journal::Line(const JournalEntry& entry) {
    std::string line = entry.text + " [MESSAGE_ID=" + std::string(entry.message->id) +
                       " PRIORITY=" + std::to_string(entry.message->priority);
    for (const auto& [key, value] : entry.details.items())
        line.append(" ").append(FieldName(key)).append("=").append(DetailText(value));
    return line + "]";
}

void Journal::Write(const JournalEntry& entry) {
    std::vector<std::string> fields = {"MESSAGE=" + entry.text, "MESSAGE_ID=" + std::string(entry.message->id),
                                       "PRIORITY=" + std::to_string(entry.message->priority),
                                       "SYSLOG_IDENTIFIER=morvane-agent"};
    for (const auto& [key, value] : entry.details.items()) fields.push_back(FieldName(key) + "=" + DetailText(value));
    // The vectors point into the strings of `fields`, so they are made once that list is complete;
    // a later push_back could move the strings and leave the pointers dangling.
    std::vector<iovec> vector;
    for (std::string& field : fields) vector.push_back({field.data(), field.size()});
    sd_journal_sendv(vector.data(), static_cast<int>(vector.size()));
    if (to_stderr_) std::cerr << "morvane-agent: " << Line(entry) << std::endl;
    // An empty kind, as "board_lost" or "agent_started" has, keeps an entry out of the recorder.
    // The time is wall-clock seconds since the Unix epoch.
    if (!entry.kind().empty()) recorder_.Entry(EpochNow(), entry);
}

}  // namespace morvane::agent
