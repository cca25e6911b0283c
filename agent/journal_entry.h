// One entry the agent writes to the journal: its message (MESSAGE_ID, priority, kind),
// its text and its details, which become the MORVANE_* fields ("event": MORVANE_EVENT=).
#pragma once

#include "journal_messages.h"

#include <nlohmann/json.hpp>

#include <string>
#include <string_view>

namespace morvane::agent {

struct JournalEntry {
    JournalEntry(std::string_view message, std::string text, nlohmann::ordered_json details = {});

    const MessageRow* message;
    std::string text;
    nlohmann::ordered_json details;  // an object

    std::string_view name() const { return message->name; }
    std::string_view kind() const { return message->kind; }
};

}  // namespace morvane::agent
