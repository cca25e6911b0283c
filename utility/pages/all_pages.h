// The window's seven pages, in tab order: the one place that constructs them.
#pragma once

#include "page.h"

#include <vector>

namespace morvane::utility {

// Pages owned by `parent`, each of which has asked the board thread for what it reads
// at creation.
std::vector<Page*> CreatePages(const PageServices& services, QWidget* parent);

}  // namespace morvane::utility
