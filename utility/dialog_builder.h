// Turns a page's layout rows into Qt widgets on the page, placed in pixels from dialog
// units, with assistive names, object names that say what each widget is
// ("mcuVersionField", "setWwanButton"), and a tab order that follows reading order. The
// layout id of each control stays with it as its "controlId" property.
#pragma once

#include "dialog_template.h"

#include <QWidget>
#include <map>
#include <vector>

namespace morvane::utility {

// Returns the controls that have a layout id, by id.
std::map<int, QWidget*> BuildDialog(QWidget& page, const DialogUnits& units, const std::vector<Control>& controls,
                                    const std::vector<ListItems>& lists = {});

// The index a drop-down list gives its handler: the selected item's, or -1 when the
// text in its edit field matches no item (typed by the operator).
int SelectedIndex(const QWidget& list);

}  // namespace morvane::utility
