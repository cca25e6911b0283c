// The About box: the program's name, version and icon, and the device library's version.
#pragma once

#include <QDialog>

namespace morvane::utility {

class AboutBox : public QDialog {
    Q_OBJECT
public:
    explicit AboutBox(QWidget* parent = nullptr);
};

}  // namespace morvane::utility
