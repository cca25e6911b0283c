#include "publish_log.h"

#include <cstdio>
#include <cstdlib>
#include <iterator>
#include <sys/stat.h>
#include <sys/uio.h>
#include <systemd/sd-journal.h>
#include <unistd.h>

namespace morvane::publish {
namespace {

// The MESSAGE_ID of each kind of entry (fixed: the journal's catalog and searches use them).
const char* MessageId(Entry entry) {
    switch (entry) {
    case Entry::kConnected:
        return "2a26c716c1f345b68f6cae30c35ad78c";
    case Entry::kDisconnected:
        return "edf8e96f8d5c42fc8d64cc46d5d29021";
    case Entry::kRefused:
        return "387dd8f44ef64d33bb5063dd52891384";
    case Entry::kBacklogSkipped:
        return "8eae3fb6888b45d1a1d94856a6828b96";
    case Entry::kPlain:
        break;
    }
    return nullptr;
}

// Whether standard error is the journal's stream: systemd names it in JOURNAL_STREAM
// as "device:inode".
bool ToJournal() {
    const char* stream = std::getenv("JOURNAL_STREAM");
    struct stat st {};
    if (stream == nullptr || ::fstat(STDERR_FILENO, &st) != 0) return false;
    unsigned long long device = 0, inode = 0;
    return std::sscanf(stream, "%llu:%llu", &device, &inode) == 2 && device == st.st_dev && inode == st.st_ino;
}

}  // namespace

void Log(Priority priority, Entry entry, const std::string& message, const std::string& reason) {
    static const bool journal = ToJournal();
    const char* id = MessageId(entry);
    if (journal) {
        std::string fields[] = {"MESSAGE=" + message, "PRIORITY=" + std::to_string(static_cast<int>(priority)),
                                "SYSLOG_IDENTIFIER=morvane-publish",
                                id ? std::string("MESSAGE_ID=") + id : std::string(),
                                reason.empty() ? std::string() : "MORVANE_PUBLISH_REASON=" + reason};
        iovec vector[std::size(fields)];
        int count = 0;
        for (std::string& field : fields) {
            if (!field.empty()) vector[count++] = {field.data(), field.size()};
        }
        sd_journal_sendv(vector, count);
        return;
    }
    std::string line = "morvane-publish: " + message;
    if (id) line += std::string(" MESSAGE_ID=") + id;
    if (!reason.empty()) line += " MORVANE_PUBLISH_REASON=" + reason;
    line += '\n';
    std::fputs(line.c_str(), stderr);
    std::fflush(stderr);
}

}  // namespace morvane::publish
