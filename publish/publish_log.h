// The publisher's log. Under systemd each entry goes to the journal, the entries that an
// operator may want to find with a MESSAGE_ID of their kind and the reason as
// MORVANE_PUBLISH_REASON=; by hand each is one line on standard error that ends with those
// fields. No entry names the broker's address or a credential.
#pragma once

#include <span>
#include <string>
#include <string_view>

namespace morvane::publish {

enum class Priority { kError = 3, kWarning = 4, kNotice = 5, kInfo = 6 };

// The kinds of entries that carry a MESSAGE_ID.
enum class Entry { kPlain, kConnected, kDisconnected, kRefused, kBacklogSkipped };

// One kind of entry with a MESSAGE_ID, and what the journal's catalog says of it (the
// catalog file is written from these rows by the build).
struct EntryRow {
    Entry entry;
    std::string_view id;
    std::string_view subject;
    std::string_view explanation;  // what happened and what to do
};
std::span<const EntryRow> EntryRows();

void Log(Priority priority, Entry entry, const std::string& message, const std::string& reason = {});

}  // namespace morvane::publish
