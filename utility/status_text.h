// The main window's status line as the pages reach it: through the application's main
// window; when there is none at that moment, the text is dropped.
#pragma once

#include <QString>

namespace morvane::utility {

void SetStatusText(const QString& text);

}  // namespace morvane::utility
