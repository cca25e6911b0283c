// A page's layout written as data: its controls, placed in dialog units, and the items
// of its lists. The dialog builder turns these rows into widgets.
#pragma once

#include "dialog_units.h"

#include <QString>
#include <QStringList>
#include <vector>

namespace morvane::utility {

inline constexpr int kNoId = -1;

enum class ControlKind {
    kGroupBox,  // a framed caption
    kLabel,     // static text; a zero width or height takes the text's own size
    kField,     // single-line edit, read-only, bordered
    kEdit,      // single-line edit the operator types into
    kButton,    // push button
    kList,      // drop-down list with an edit field; its height is that of the open list
    kListView,  // report-mode list view (columns)
    kListBox,   // single-selection list box
};

enum ControlStyle : unsigned {
    kPlain = 0,
    kCentred = 1u << 0,  // text centred in the field
    kHidden = 1u << 1,   // not shown at creation
    kRedText = 1u << 2,  // text drawn in pure red
};

struct Control {
    ControlKind kind;
    int id;             // the layout id the page finds the control by, or kNoId
    DialogRect place;   // dialog units
    QString text = {};  // caption, label text or an edit's initial text
    unsigned style = kPlain;
    int labels = kNoId;  // a label: the control it names for assistive tools
    QString name = {};   // spoken name of a control no label names
};

// A drop-down list's items, in insertion order, and the item selected at creation.
struct ListItems {
    int id;
    QStringList items;
    int selected = 0;
};

// The numbers first..last as texts, "%d".
QStringList NumberItems(int first, int last);

}  // namespace morvane::utility
