/*
 * Leaves construction to Page, handing on just the parent widget.
 */
#include "pages/config_tab3.h"

namespace morvane::utility {

CDialogConfigTab3::CDialogConfigTab3(QWidget* parent) : Page(parent) {}

}  // namespace morvane::utility
