#include "pages/config_tab4.h"

namespace morvane::utility {

CDialogConfigTab4::CDialogConfigTab4(QWidget* parent) : Page(parent) {}

}  // namespace morvane::utility
