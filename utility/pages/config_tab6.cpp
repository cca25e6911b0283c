/*
 * Gives the parent to Page and sets up nothing further.
 */
#include "pages/config_tab6.h"

namespace morvane::utility {

CDialogConfigTab6::CDialogConfigTab6(QWidget* parent) : Page(parent) {}

}  // namespace morvane::utility
