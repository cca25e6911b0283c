/*
 * Passes the parent to Page and builds no controls itself.
 */
#include "pages/config_tab1.h"

namespace morvane::utility {

CDialogConfigTab1::CDialogConfigTab1(QWidget* parent) : Page(parent) {}

}  // namespace morvane::utility
