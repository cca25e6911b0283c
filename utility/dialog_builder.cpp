/*
 * Builds a page's widgets from its layout rows in passes that depend on each other. The first pass
 * makes and places one widget per row, so `made` runs parallel to `controls`. Labels are then tied
 * to their targets, which needs every control to exist, and object names follow because they draw
 * on the names the labels gave. Lists are filled next, and the tab order is worked out last from
 * the pixel rectangles kept in the first pass. The page is the parent of each widget and owns it;
 * the returned map only points to them.
 */
#include "dialog_builder.h"

#include <QComboBox>
#include <QFontMetrics>
#include <QGroupBox>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QTreeWidget>
#include <algorithm>

namespace morvane::utility {
namespace {

// Collapses runs of white space, then strips colons and spaces from the end, so "MCU  DTP :"
// becomes "MCU DTP". A text of nothing but colons gives an empty name.
QString SpokenName(const QString& label) {
    QString name = label.simplified();
    while (name.endsWith(QLatin1Char(':')) || name.endsWith(QLatin1Char(' '))) name.chop(1);
    return name;
}

// Makes the widget with its text and behaviour only; BuildDialog adds place, id and names. A new
// control kind needs its own case, since the caller uses the result unchecked.
QWidget* MakeWidget(QWidget& page, const Control& row) {
    switch (row.kind) {
    case ControlKind::kGroupBox:
        return new QGroupBox(row.text, &page);
    case ControlKind::kLabel: {
        auto* label = new QLabel(row.text, &page);
        // A template height above 10 units leaves room for more than one line. Placement reads
        // this flag to decide whether the label grows downwards or to the right.
        label->setWordWrap(row.place.h > 10);
        return label;
    }
    case ControlKind::kField:
    case ControlKind::kEdit: {
        auto* edit = new QLineEdit(row.text, &page);
        edit->setReadOnly(row.kind == ControlKind::kField);
        if (row.style & kCentred) edit->setAlignment(Qt::AlignCenter);
        if (row.style & kRedText) {
            QPalette palette = edit->palette();
            palette.setColor(QPalette::Text, QColor(255, 0, 0));
            edit->setPalette(palette);
        }
        return edit;
    }
    case ControlKind::kButton: {
        auto* button = new QPushButton(row.text, &page);
        button->setAutoDefault(false);  // Enter in a field presses nothing
        return button;
    }
    case ControlKind::kList: {
        auto* list = new QComboBox(&page);
        list->setEditable(true);
        // Text the operator types never becomes an item, so the indexes stay those of the layout's
        // list.
        list->setInsertPolicy(QComboBox::NoInsert);
        return list;
    }
    case ControlKind::kListView: {
        auto* view = new QTreeWidget(&page);
        view->setRootIsDecorated(false);
        view->setUniformRowHeights(true);
        // A tree widget starts with one column; this one starts with none.
        view->setColumnCount(0);
        return view;
    }
    case ControlKind::kListBox: {
        auto* box = new QListWidget(&page);
        box->setSelectionMode(QAbstractItemView::SingleSelection);
        box->setSortingEnabled(false);
        return box;
    }
    }
    return nullptr;
}

QRect Placement(const QWidget& widget, const Control& row, const DialogUnits& units) {
    QRect rect = units.ToPixels(row.place);
    if (row.kind == ControlKind::kLabel) {
        // A label is never cut: where this font sets its text wider or taller than the
        // template allows, it grows to the right and downwards.
        const auto& label = static_cast<const QLabel&>(widget);
        const QFontMetrics metrics(widget.font());
        // Collapses the rectangle so that the width taken below is the text's own. Eight vertical
        // units are exactly one font height: with a base of 13, 8 * 13 / 8 = 13 pixels.
        if (row.place.w == 0 || row.place.h == 0) rect.setSize(QSize(0, units.Y(8)));
        if (label.wordWrap())
            rect.setHeight(std::max(rect.height(), label.heightForWidth(rect.width())));
        else
            rect.setWidth(std::max(rect.width(), metrics.horizontalAdvance(row.text) + 1));
    }
    // The template's height covers the opened list; used as it stands, it would stretch the closed
    // box over whatever lies beneath.
    if (row.kind == ControlKind::kList) rect.setHeight(widget.sizeHint().height());
    return rect;
}

QString KindName(ControlKind kind) {
    switch (kind) {
    case ControlKind::kGroupBox:
        return QStringLiteral("Group");
    case ControlKind::kLabel:
        return QStringLiteral("Label");
    case ControlKind::kField:
        return QStringLiteral("Field");
    case ControlKind::kEdit:
        return QStringLiteral("Edit");
    case ControlKind::kButton:
        return QStringLiteral("Button");
    case ControlKind::kList:
        return QStringLiteral("List");
    case ControlKind::kListView:
        return QStringLiteral("Table");
    case ControlKind::kListBox:
        return QStringLiteral("ListBox");
    }
    return {};
}

// "Set WWAN" and a button: "setWwanButton".
QString ObjectName(const QString& words, const QString& kind) {
    // Letters and digits in runs; each run after the first starts with a capital.
    QString name;
    bool new_word = false;
    for (const QChar character : words) {
        const char16_t c = character.unicode();
        const bool alphanumeric = (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z') || (c >= u'0' && c <= u'9');
        if (!alphanumeric) {
            // Separators before the first letter don't count, so the name still starts in lower
            // case. Letters outside ASCII act as separators too.
            new_word = !name.isEmpty();
            continue;
        }
        // Capitals inside a run are lowered: "MCU DTP 2" gives "mcuDtp2".
        name += new_word ? character.toUpper() : character.toLower();
        new_word = false;
    }
    // Without a usable letter or digit the kind alone is the name, "ListBox" becoming "listBox".
    return name.isEmpty() ? kind.left(1).toLower() + kind.mid(1) : name + kind;
}

// Read-only fields count as well, so their text can be reached from the keyboard.
bool TakesFocus(ControlKind kind) { return kind != ControlKind::kGroupBox && kind != ControlKind::kLabel; }

}  // namespace

std::map<int, QWidget*> BuildDialog(QWidget& page, const DialogUnits& units, const std::vector<Control>& controls,
                                    const std::vector<ListItems>& lists) {
    struct Placed {
        QWidget* widget;
        QRect rect;
    };
    std::vector<Placed> focus_chain;
    std::vector<QWidget*> made;
    std::map<int, QWidget*> by_id;
    for (const Control& row : controls) {
        QWidget* widget = MakeWidget(page, row);
        made.push_back(widget);
        if (row.id != kNoId) {
            widget->setProperty("controlId", row.id);
            // Should two rows share an id, the later one is found by it, though both carry the
            // property.
            by_id[row.id] = widget;
        }
        if (!row.name.isEmpty()) widget->setAccessibleName(row.name);
        const QRect rect = Placement(*widget, row, units);
        widget->setGeometry(rect);
        if (row.style & kHidden) widget->hide();
        // Hidden controls join the chain too, so their place in the tab order is ready if they are
        // shown later.
        if (TakesFocus(row.kind)) focus_chain.push_back({widget, rect});
    }
    // Labels name their controls once every control exists; then every widget is named
    // for what it says or holds.
    for (std::size_t i = 0; i < controls.size(); ++i) {
        const Control& row = controls[i];
        if (row.kind != ControlKind::kLabel || row.labels == kNoId) continue;
        const auto target = by_id.find(row.labels);
        if (target == by_id.end()) continue;
        static_cast<QLabel*>(made[i])->setBuddy(target->second);
        // A name given in the row wins, and among several labels for one control the first wins.
        if (target->second->accessibleName().isEmpty()) target->second->setAccessibleName(SpokenName(row.text));
    }
    for (std::size_t i = 0; i < controls.size(); ++i) {
        // The accessible name comes first, so a field labelled "MCU DTP :" becomes "mcuDtpField"
        // whatever text it holds.
        const QString words =
            made[i]->accessibleName().isEmpty() ? SpokenName(controls[i].text) : made[i]->accessibleName();
        made[i]->setObjectName(ObjectName(words, KindName(controls[i].kind)));
    }
    for (const ListItems& list : lists) {
        const auto found = by_id.find(list.id);
        auto* combo = found != by_id.end() ? qobject_cast<QComboBox*>(found->second) : nullptr;
        // An id that is not in the layout, or that belongs to another kind of control, is skipped.
        if (combo == nullptr) continue;
        combo->clear();
        for (int i = 0; i < list.items.size(); ++i) combo->insertItem(i, list.items[i]);
        combo->setCurrentIndex(list.selected);
    }
    // Reading order: rows from top to bottom (controls within half a text line of a
    // row's first control belong to it), left to right within a row.
    std::stable_sort(focus_chain.begin(), focus_chain.end(),
                     [](const Placed& a, const Placed& b) { return a.rect.top() < b.rect.top(); });
    // The slack is measured from the row's first control, not from the previous one, so a
    // staircase of controls doesn't merge into one row. With a vertical base of 16 it is 12
    // pixels: tops 100 and 110 share a row, 115 starts the next.
    const int row_slack = units.Y(6);
    for (std::size_t start = 0; start < focus_chain.size();) {
        std::size_t end = start + 1;
        while (end < focus_chain.size() && focus_chain[end].rect.top() <= focus_chain[start].rect.top() + row_slack)
            ++end;
        std::stable_sort(focus_chain.begin() + static_cast<std::ptrdiff_t>(start),
                         focus_chain.begin() + static_cast<std::ptrdiff_t>(end),
                         [](const Placed& a, const Placed& b) { return a.rect.left() < b.rect.left(); });
        start = end;
    }
    // Each call puts the second widget right after the first, so the pairs must be linked from
    // front to back.
    for (std::size_t i = 1; i < focus_chain.size(); ++i)
        QWidget::setTabOrder(focus_chain[i - 1].widget, focus_chain[i].widget);
    return by_id;
}

// Typing in the edit field can leave the current index on the old item, so the index counts only
// while its text matches. With items "1" and "2", the first selected and "2" typed, the search
// returns 1; a typed "7" returns -1.
int SelectedIndex(const QWidget& list) {
    const auto* combo = qobject_cast<const QComboBox*>(&list);
    if (combo == nullptr) return -1;
    const int current = combo->currentIndex();
    if (current >= 0 && combo->itemText(current) == combo->currentText()) return current;
    return combo->findText(combo->currentText(), Qt::MatchExactly);
}

// Both ends are included: 1 and 3 give "1", "2", "3". A first number above the last gives an empty
// list.
QStringList NumberItems(int first, int last) {
    QStringList items;
    for (int n = first; n <= last; ++n) items << QString::number(n);
    return items;
}

}  // namespace morvane::utility
