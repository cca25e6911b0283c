// The daemon's log: one line on standard error per event. Under systemd each line starts
// with its syslog priority ("<3>"), which the journal takes as the line's priority
// (SyslogLevelPrefix=); by hand, lines read "morvaned: ..." instead.
#pragma once

namespace morvane::daemon {

enum class Priority { kError = 3, kWarning = 4, kNotice = 5, kInfo = 6 };

[[gnu::format(printf, 2, 3)]] void Log(Priority priority, const char* format, ...);

}  // namespace morvane::daemon
