// "G-Sensor": register-level access to the accelerometer: read or write the chosen
// register, list all registers with their values, and watch the X, Y and Z readings.
#pragma once

#include "page.h"

class QTreeWidget;

namespace morvane::utility {

struct RegisterRow;

class CDialogConfigTab4 : public Page {
    Q_OBJECT
public:
    // Controls of template 132.
    enum Id {
        kValueRead = 1001,
        kReadRegister = 1002,
        kValueToWrite = 1003,
        kDataX = 1004,
        kDataY = 1005,
        kRegisterList = 1006,
        kWriteRegister = 1007,
        kDataZ = 1010,
        kRefresh = 1014,
        kRegisterTable = 1031,
    };

    explicit CDialogConfigTab4(QWidget* parent = nullptr);

private:
    QTreeWidget& Table() const;
    void WriteRegister();
    void ReadAllRegisters();
    void AddTableRow(const RegisterRow& row, const QString& value);
    void ShowReadings();

    const Refresh register_value_;
};

}  // namespace morvane::utility
