// The About box: the program's name, version and icon, and the device library's version.
#pragma once

#include <QDialog>

namespace morvane::utility {

class AboutBox : public QDialog {
    Q_OBJECT
public:
    // `library_version`: "major.minor" as the library reported it at start-up.
    explicit AboutBox(const QString& library_version, QWidget* parent = nullptr);
};

}  // namespace morvane::utility
