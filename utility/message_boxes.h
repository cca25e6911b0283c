// The utility's message boxes: modal, an OK button only, owned by a window of the
// program, captioned with the application's title. All go through one interface so
// that tests can answer them.
#pragma once

#include <QString>

class QWidget;

namespace morvane::utility {

inline const QString kApplicationTitle = QStringLiteral("Morvane_Utility");

class MessageBoxes {
public:
    virtual ~MessageBoxes() = default;
    // Shows `text` and returns when the box has been closed. Called on the UI thread.
    virtual void Show(QWidget* owner, const QString& text) = 0;
};

// Shows a message box through the installed interface (the real boxes by default).
void ShowMessageBox(QWidget* owner, const QString& text);
// Installs `boxes` (not owned) in place of the real boxes; null restores them.
void InstallMessageBoxes(MessageBoxes* boxes);

}  // namespace morvane::utility
