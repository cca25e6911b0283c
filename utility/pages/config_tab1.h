/*
 * Declares a page that adds only a constructor to Page.
 */
#pragma once

#include "page.h"

namespace morvane::utility {

class CDialogConfigTab1 : public Page {
    Q_OBJECT
public:
    explicit CDialogConfigTab1(QWidget* parent = nullptr);
};

}  // namespace morvane::utility
