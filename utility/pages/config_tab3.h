/*
 * Declares a page whose one added member is its constructor.
 */
#pragma once

#include "page.h"

namespace morvane::utility {

class CDialogConfigTab3 : public Page {
    Q_OBJECT
public:
    explicit CDialogConfigTab3(QWidget* parent = nullptr);
};

}  // namespace morvane::utility
