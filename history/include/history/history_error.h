// What goes wrong with a history database, in a sentence for a person: the file's path
// and what is the matter with it ("... is not a database", "... cannot be read: ...").
#pragma once

#include <stdexcept>
#include <string>

namespace morvane::history {

class HistoryError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

}  // namespace morvane::history
