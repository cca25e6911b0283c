// The agent's state file, which `morvane agent`, `morvane metrics --from-state`, the web
// console page and the publisher read instead of the line: replaced whole after each poll
// (written beside it, synced, renamed), so that a reader never sees a part of it.
#pragma once

#include <nlohmann/json.hpp>

#include <optional>
#include <string>

namespace morvane::agent {

inline constexpr std::string_view kDefaultStateFile = "/run/morvane/state.json";

// Writes `document` to `path` atomically; the errno text of a failure.
std::optional<std::string> WriteStateFile(const std::string& path, const nlohmann::ordered_json& document);

// The document of a file written before (by an earlier run); null when there is none
// or it cannot be read.
nlohmann::ordered_json ReadStateFile(const std::string& path);

}  // namespace morvane::agent
