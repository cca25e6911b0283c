/*
 * Writes each event to standard error as a prefix, the formatted text and a newline, then flushes;
 * the prefix depends on whether the journal is reading.
 */
#include "daemon_log.h"

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <sys/stat.h>
#include <unistd.h>

namespace morvane::daemon {
namespace {

// Whether standard error is the journal's stream: systemd names it in JOURNAL_STREAM
// as "device:inode".
bool ToJournal() {
    const char* stream = std::getenv("JOURNAL_STREAM");
    struct stat st {};
    if (stream == nullptr || ::fstat(STDERR_FILENO, &st) != 0) return false;
    unsigned long long device = 0, inode = 0;
    // The variable can be inherited while standard error is redirected elsewhere, so its device
    // and inode must match the open stream.
    return std::sscanf(stream, "%llu:%llu", &device, &inode) == 2 && device == st.st_dev && inode == st.st_ino;
}

}  // namespace

void Log(Priority priority, const char* format, ...) {
    // Determined once, at the first line logged.
    static const bool journal = ToJournal();
    if (journal) {
        std::fprintf(stderr, "<%d>", static_cast<int>(priority));
    } else {
        std::fputs("morvaned: ", stderr);
    }
    va_list args;
    va_start(args, format);
    std::vfprintf(stderr, format, args);
    va_end(args);
    std::fputc('\n', stderr);
    std::fflush(stderr);
}

}  // namespace morvane::daemon
