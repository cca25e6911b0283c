#include "metric_labels.h"

namespace morvane::cli {

std::string LabelPair(std::string_view name, std::string_view value) {
    std::string pair(name);
    pair += "=\"";
    for (const char c : value) {
        if (c == '\\' || c == '"') pair += '\\';
        pair += c == '\n' ? std::string("\\n") : std::string(1, c);
    }
    return pair + '"';
}

}  // namespace morvane::cli
