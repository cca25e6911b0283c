#pragma once

#include "page.h"

namespace morvane::utility {

class CDialogConfigTab7 : public Page {
    Q_OBJECT
public:
    explicit CDialogConfigTab7(QWidget* parent = nullptr);
};

}  // namespace morvane::utility
