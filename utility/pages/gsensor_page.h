// The "G-Sensor" page: register-level access to the accelerometer: read or write the
// chosen register, list all registers with their values, and watch the X, Y and Z
// readings.
#pragma once

#include "page.h"

class QTreeWidget;

namespace morvane::utility {

struct RegisterRow;

class GSensorPage : public Page {
    Q_OBJECT
public:
    // Its controls.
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

    GSensorPage(const PageServices& services, QWidget* parent = nullptr);

    // The staged load once, and the readings' poll restarted at 400 ms every time.
    void OnSelected() override;

private:
    QTreeWidget& Table() const;
    void ReadRegister();
    void ReadAllRegisters();
    void AddTableRow(const RegisterRow& row, const QString& value);

    const Command write_register_;
    const Reader readings_;
};

}  // namespace morvane::utility
