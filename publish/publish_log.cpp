/*
 * Turns a message, its priority, its kind and an optional reason into one log entry. The first
 * call to Log decides where entries go for the rest of the run: to the journal as separate fields
 * when standard error is the journal's own stream, otherwise to standard error as a single line.
 * Both forms look up the message id in the same table, which EntryRows also hands out for the
 * catalog, so the logged ids and the catalog's texts cannot drift apart.
 */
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

// kPlain has no row, which is how an entry without a MESSAGE_ID is told. An id is what searches
// and the catalog match on, so it must be unique here and stay the same when the wording changes.
constexpr EntryRow kEntryRows[] = {
    {Entry::kConnected, "2a26c716c1f345b68f6cae30c35ad78c", "morvane-publish is connected to its broker",
     "The broker took the publisher's first message on this connection. What was recorded while it was out of "
     "reach (the backlog) goes out now, in order, at BacklogPerSecond= (morvane-publish.conf(5))."},
    {Entry::kDisconnected, "edf8e96f8d5c42fc8d64cc46d5d29021", "morvane-publish is not connected to its broker",
     "The broker went out of reach (MORVANE_PUBLISH_REASON= unreachable, lost or timeout), or the publisher went "
     "offline on purpose before a shutdown the agent asked for (the agent's reason). Nothing is lost: the events "
     "wait in the agent's history database, and the publisher tries again after 1 s, then twice as long each time, "
     "up to 5 min. morvane metrics shows how many wait (morvane_publish_waiting)."},
    {Entry::kRefused, "387dd8f44ef64d33bb5063dd52891384", "The broker refused morvane-publish",
     "MORVANE_PUBLISH_REASON= says what: tls (the broker's certificate is not signed by CAFile=, or does not name "
     "the host in Address=), bad_credentials or not_authorized (Username=, PasswordFile=, the client certificate), "
     "password_file (others may read the password file: chmod 600), publish_refused (the broker's ACL does not let "
     "this vehicle write its topics). The publisher says it once and tries again at the pace of its back-off; the "
     "events wait. Mend it and check with morvane-publish --check-config; a mended password file is taken at the "
     "next attempt, other settings after systemctl restart morvane-publish."},
    {Entry::kBacklogSkipped, "8eae3fb6888b45d1a1d94856a6828b96", "morvane-publish skipped an old backlog",
     "Events older than MaxAgeDays= were not sent; one event of kind publish, name backlog_skipped, told the fleet "
     "how many. They stay in the agent's history database (morvane history events)."},
};

// Returns null for a kind without a row. The pointer can be used as a C string only because each
// id views a whole string literal, which ends in a NUL.
const char* MessageId(Entry entry) {
    for (const EntryRow& row : kEntryRows) {
        if (row.entry == entry) return row.id.data();
    }
    return nullptr;
}

// Whether standard error is the journal's stream: systemd names it in JOURNAL_STREAM
// as "device:inode".
bool ToJournal() {
    const char* stream = std::getenv("JOURNAL_STREAM");
    struct stat st {};
    // A child process inherits JOURNAL_STREAM even when its standard error was redirected to a
    // file, so the variable alone proves nothing: device and inode must match those of the open
    // descriptor.
    if (stream == nullptr || ::fstat(STDERR_FILENO, &st) != 0) return false;
    unsigned long long device = 0, inode = 0;
    return std::sscanf(stream, "%llu:%llu", &device, &inode) == 2 && device == st.st_dev && inode == st.st_ino;
}

}  // namespace

std::span<const EntryRow> EntryRows() { return kEntryRows; }

void Log(Priority priority, Entry entry, const std::string& message, const std::string& reason) {
    static const bool journal = ToJournal();
    const char* id = MessageId(entry);
    if (journal) {
        // The iovec entries below only point into these strings, so the array must live until the
        // entry is sent. A missing id or reason leaves an empty string, which the loop passes
        // over: a plain entry without a reason is sent with three fields.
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
