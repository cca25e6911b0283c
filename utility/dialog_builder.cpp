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

QString SpokenName(const QString& label) {
    QString name = label.simplified();
    while (name.endsWith(QLatin1Char(':')) || name.endsWith(QLatin1Char(' '))) name.chop(1);
    return name;
}

QWidget* MakeWidget(QWidget& page, const Control& row) {
    switch (row.kind) {
    case ControlKind::kGroupBox:
        return new QGroupBox(row.text, &page);
    case ControlKind::kLabel: {
        auto* label = new QLabel(row.text, &page);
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
        list->setInsertPolicy(QComboBox::NoInsert);
        return list;
    }
    case ControlKind::kListView: {
        auto* view = new QTreeWidget(&page);
        view->setRootIsDecorated(false);
        view->setUniformRowHeights(true);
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
        if (row.place.w == 0 || row.place.h == 0) rect.setSize(QSize(0, units.Y(8)));
        if (label.wordWrap())
            rect.setHeight(std::max(rect.height(), label.heightForWidth(rect.width())));
        else
            rect.setWidth(std::max(rect.width(), metrics.horizontalAdvance(row.text) + 1));
    }
    if (row.kind == ControlKind::kList) rect.setHeight(widget.sizeHint().height());
    return rect;
}

bool TakesFocus(ControlKind kind) {
    return kind != ControlKind::kGroupBox && kind != ControlKind::kLabel;
}

}  // namespace

void BuildDialog(QWidget& page, const DialogUnits& units, const std::vector<Control>& controls,
                 const std::vector<ListItems>& lists) {
    struct Placed {
        QWidget* widget;
        QRect rect;
    };
    std::vector<Placed> focus_chain;
    std::vector<QWidget*> made;
    for (const Control& row : controls) {
        QWidget* widget = MakeWidget(page, row);
        made.push_back(widget);
        if (row.id != kNoId) widget->setObjectName(QString::number(row.id));
        if (!row.name.isEmpty()) widget->setAccessibleName(row.name);
        const QRect rect = Placement(*widget, row, units);
        widget->setGeometry(rect);
        if (row.style & kHidden) widget->hide();
        if (TakesFocus(row.kind)) focus_chain.push_back({widget, rect});
    }
    // Labels name their controls once every control exists.
    for (std::size_t i = 0; i < controls.size(); ++i) {
        const Control& row = controls[i];
        if (row.kind != ControlKind::kLabel || row.labels == kNoId) continue;
        QWidget* target = FindControl(page, row.labels);
        if (target == nullptr) continue;
        static_cast<QLabel*>(made[i])->setBuddy(target);
        if (target->accessibleName().isEmpty()) target->setAccessibleName(SpokenName(row.text));
    }
    for (const ListItems& list : lists) {
        auto* combo = qobject_cast<QComboBox*>(FindControl(page, list.id));
        if (combo == nullptr) continue;
        combo->clear();
        for (int i = 0; i < list.items.size(); ++i) combo->insertItem(i, list.items[i]);
        combo->setCurrentIndex(list.selected);
    }
    // Reading order: rows from top to bottom (controls within half a text line of a
    // row's first control belong to it), left to right within a row.
    std::stable_sort(focus_chain.begin(), focus_chain.end(),
                     [](const Placed& a, const Placed& b) { return a.rect.top() < b.rect.top(); });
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
    for (std::size_t i = 1; i < focus_chain.size(); ++i)
        QWidget::setTabOrder(focus_chain[i - 1].widget, focus_chain[i].widget);
}

QWidget* FindControl(const QWidget& page, int id) {
    return page.findChild<QWidget*>(QString::number(id));
}

int SelectedIndex(const QWidget& list) {
    const auto* combo = qobject_cast<const QComboBox*>(&list);
    if (combo == nullptr) return -1;
    const int current = combo->currentIndex();
    if (current >= 0 && combo->itemText(current) == combo->currentText()) return current;
    return combo->findText(combo->currentText(), Qt::MatchExactly);
}

QStringList NumberItems(int first, int last) {
    QStringList items;
    for (int n = first; n <= last; ++n) items << QString::number(n);
    return items;
}

}  // namespace morvane::utility
