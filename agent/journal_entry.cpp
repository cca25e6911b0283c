/*
 * Builds an entry by looking its message up by name, so the priority and kind come from the
 * message table.
 */
#include "journal_entry.h"

namespace morvane::agent {

// An unknown name throws here, before anything is written. Details that are not an object, such as
// the null of an omitted argument, become an empty object, which lets Journal walk them without a
// check.
JournalEntry::JournalEntry(std::string_view message_name, std::string entry_text, nlohmann::ordered_json entry_details)
    : message(&Message(message_name)),
      text(std::move(entry_text)),
      details(entry_details.is_object() ? std::move(entry_details) : nlohmann::ordered_json::object()) {}

}  // namespace morvane::agent
