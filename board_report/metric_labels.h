// A Prometheus label as the text exposition format writes it: name="value", with the
// value's backslashes, double quotes and line feeds escaped.
#pragma once

#include <string>
#include <string_view>

namespace morvane::cli {

std::string LabelPair(std::string_view name, std::string_view value);

}  // namespace morvane::cli
