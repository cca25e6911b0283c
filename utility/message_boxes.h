// The utility's message boxes: modal, an OK button only, owned by a window of the
// program, captioned with the application's title.
#pragma once

#include <QString>

class QWidget;

namespace morvane::utility {

inline const QString kApplicationTitle = QStringLiteral("Morvane_Utility");

// Shows `text` and returns when the box has been closed. On the UI thread.
void ShowMessageBox(QWidget* owner, const QString& text);

}  // namespace morvane::utility
