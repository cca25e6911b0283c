/*
 * Joins a tab bar and a stack of pages so that they show the same index. The bar holds the current
 * index: setCurrentIndex, a shortcut or a click changes it there, and its signal first switches
 * the stack and then goes out as currentChanged. Inserting a tab is the exception, as it updates
 * the stack directly and emits nothing.
 */
#include "page_tabs.h"

#include <QFrame>
#include <QShortcut>
#include <QStackedWidget>
#include <QTabBar>

namespace morvane::utility {
namespace {

constexpr int kStripHeight = 41;

class TallTabBar final : public QTabBar {
public:
    using QTabBar::QTabBar;

protected:
    QSize tabSizeHint(int index) const override {
        QSize size = QTabBar::tabSizeHint(index);
        size.setHeight(size.height() + 20);
        return size;
    }
};

}  // namespace

PageTabs::PageTabs(QWidget* parent)
    : QWidget(parent), bar_(new TallTabBar(this)), frame_(new QFrame(this)), pages_(new QStackedWidget(this)) {
    frame_->setFrameStyle(QFrame::StyledPanel | QFrame::Plain);
    bar_->setDrawBase(false);
    bar_->setExpanding(false);
    bar_->setAccessibleName(QStringLiteral("Pages"));
    bar_->raise();  // over the page area's top edge, where the selected tab meets it
    setFocusProxy(bar_);
    connect(bar_, &QTabBar::currentChanged, this, [this](int index) {
        pages_->setCurrentIndex(index);
        emit currentChanged(index);
    });
    const std::pair<QKeySequence, int> moves[] = {
        {QKeySequence(Qt::CTRL | Qt::Key_Tab), 1},
        {QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_Backtab), -1},
        {QKeySequence(Qt::CTRL | Qt::Key_PageDown), 1},
        {QKeySequence(Qt::CTRL | Qt::Key_PageUp), -1},
    };
    for (const auto& [keys, by] : moves) {
        auto* shortcut = new QShortcut(keys, this);
        shortcut->setContext(Qt::WindowShortcut);
        connect(shortcut, &QShortcut::activated, this, [this, by = by] { Step(by); });
    }
}

void PageTabs::insertTab(int index, QWidget* page, const QString& label) {
    // The bar selects the first tab it is given and would announce that as a change; with it
    // silenced, the stack is brought in line by hand below.
    const QSignalBlocker quiet(bar_);
    pages_->insertWidget(index, page);
    bar_->insertTab(index, label);
    pages_->setCurrentIndex(bar_->currentIndex());
}

void PageTabs::setCurrentIndex(int index) { bar_->setCurrentIndex(index); }
int PageTabs::currentIndex() const { return bar_->currentIndex(); }
int PageTabs::count() const { return bar_->count(); }
QWidget* PageTabs::widget(int index) const { return pages_->widget(index); }
QString PageTabs::tabText(int index) const { return bar_->tabText(index); }

void PageTabs::Step(int by) {
    // Adding count() keeps a step back from the first tab in range: with seven tabs, (0 - 1 + 7) %
    // 7 is 6. Without the check, an empty control would divide by zero.
    if (count() > 0) setCurrentIndex((currentIndex() + by + count()) % count());
}

void PageTabs::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    // At 500 by 300 the pages get 498 by 258 at (1, 41), and the frame 500 by 260 at (0, 40).
    const QRect area = rect().adjusted(1, kStripHeight, -1, -1);
    bar_->setGeometry(0, 0, width(), bar_->sizeHint().height());
    frame_->setGeometry(area.adjusted(-1, -1, 1, 1));
    pages_->setGeometry(area);
}

}  // namespace morvane::utility
