// The agent's journal messages: one row per kind of entry, with its MESSAGE_ID, its
// priority, the kind under which the history records it (none for entries about the
// agent itself) and what the catalog says of it. The catalog file is written from these
// rows.
#pragma once

#include <span>
#include <string_view>

namespace morvane::agent {

enum Priority : int { kError = 3, kWarning = 4, kNotice = 5, kInfo = 6 };

struct MessageRow {
    std::string_view name;
    std::string_view id;  // MESSAGE_ID: 32 hexadecimal digits
    Priority priority;
    std::string_view kind;  // "key", "alarm", "battery", "ignition", "action", or empty
    std::string_view subject;
    std::string_view explanation;  // the catalog's text: what happened and what to do
};

std::span<const MessageRow> MessageRows();

// The row of `name`; throws std::logic_error for a name no row has.
const MessageRow& Message(std::string_view name);

}  // namespace morvane::agent
