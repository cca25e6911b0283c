/*
 * Declares a Page subclass with no state of its own.
 */
#pragma once

#include "page.h"

namespace morvane::utility {

class CDialogConfigTab2 : public Page {
    Q_OBJECT
public:
    explicit CDialogConfigTab2(QWidget* parent = nullptr);
};

}  // namespace morvane::utility
