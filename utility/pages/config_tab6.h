/*
 * Declares a page that extends Page by a constructor alone.
 */
#pragma once

#include "page.h"

namespace morvane::utility {

class CDialogConfigTab6 : public Page {
    Q_OBJECT
public:
    explicit CDialogConfigTab6(QWidget* parent = nullptr);
};

}  // namespace morvane::utility
