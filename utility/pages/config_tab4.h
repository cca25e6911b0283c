#pragma once

#include "page.h"

namespace morvane::utility {

class CDialogConfigTab4 : public Page {
    Q_OBJECT
public:
    explicit CDialogConfigTab4(QWidget* parent = nullptr);
};

}  // namespace morvane::utility
