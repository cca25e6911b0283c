// Turns a page's template rows into Qt widgets on the page, each named by its template
// id, placed in pixels from dialog units, with assistive names and a tab order that
// follows reading order.
#pragma once

#include "dialog_template.h"

#include <QWidget>
#include <vector>

namespace morvane::utility {

void BuildDialog(QWidget& page, const DialogUnits& units, const std::vector<Control>& controls,
                 const std::vector<ListItems>& lists = {});

// The control of a template id, or null.
QWidget* FindControl(const QWidget& page, int id);

// The index a drop-down list gives its handler: the selected item's, or -1 when the
// text in its edit field matches no item (typed by the operator).
int SelectedIndex(const QWidget& list);

}  // namespace morvane::utility
