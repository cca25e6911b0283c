#pragma once

#include "page.h"

namespace morvane::utility {

class CDialogConfigTab5 : public Page {
    Q_OBJECT
public:
    static constexpr int kStatusField = 1020;  // "Status :", where a missing module shows "N/A"

    explicit CDialogConfigTab5(QWidget* parent = nullptr);
};

}  // namespace morvane::utility
