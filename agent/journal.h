// Writes journal entries: to the journal with their MESSAGE_ID, priority and MORVANE_*
// fields, and, where standard error is not the journal (JOURNAL_STREAM unset), also as
// one line on standard error that carries the same fields. Entries of board events and
// decisions also go to the recorder.
#pragma once

#include "journal_entry.h"
#include "recorder.h"

#include <string>

namespace morvane::agent {

class Journal {
public:
    explicit Journal(Recorder& recorder);
    void Write(const JournalEntry& entry);

    // The standard-error line of an entry: "TEXT [MESSAGE_ID=... PRIORITY=... MORVANE_EVENT=...]".
    static std::string Line(const JournalEntry& entry);

private:
    Recorder& recorder_;
    bool to_stderr_;
};

// The field name of a detail: "deadline_usec" gives MORVANE_DEADLINE_USEC.
std::string FieldName(std::string_view detail);

}  // namespace morvane::agent
