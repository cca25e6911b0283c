// Files that a reader sees whole or not at all, and that survive a power cut once written:
// a new file beside the old one, synced, renamed over it, and the directory synced.
#pragma once

#include <optional>
#include <string>
#include <sys/types.h>

namespace morvane::publish {

// Writes `text` to `path` as above; false (errno set) when it could not, the old file then
// left as it was.
bool WriteFileAtomically(const std::string& path, const std::string& text, mode_t mode, bool sync = true);

// Removes the temporary files that runs stopped in the middle of a write left beside `path`.
void RemoveUnfinishedWrites(const std::string& path);

// The whole file, or nothing when it cannot be read (errno set).
std::optional<std::string> ReadWholeFile(const std::string& path);

}  // namespace morvane::publish
