#include "pages/config_tab7.h"

namespace morvane::utility {

CDialogConfigTab7::CDialogConfigTab7(QWidget* parent) : Page(parent) {}

}  // namespace morvane::utility
