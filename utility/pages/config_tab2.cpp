/*
 * Forwards the parent to Page and adds no controls here.
 */
#include "pages/config_tab2.h"

namespace morvane::utility {

CDialogConfigTab2::CDialogConfigTab2(QWidget* parent) : Page(parent) {}

}  // namespace morvane::utility
