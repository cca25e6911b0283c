// The tab control that holds the pages: a strip of tabs 20 pixels taller than the style
// makes them, and below it the page area, which is the control's rectangle less 41
// pixels at the top and one pixel on every other side, inside a frame. Ctrl+Tab,
// Ctrl+Shift+Tab, Ctrl+Page Down and Ctrl+Page Up move between pages from anywhere in
// the window; the arrow keys do on the focused tab strip.
#pragma once

#include <QString>
#include <QWidget>

class QFrame;
class QStackedWidget;
class QTabBar;

namespace morvane::utility {

class PageTabs : public QWidget {
    Q_OBJECT
public:
    explicit PageTabs(QWidget* parent = nullptr);

    void insertTab(int index, QWidget* page, const QString& label);
    void setCurrentIndex(int index);
    int currentIndex() const;
    int count() const;
    QWidget* widget(int index) const;
    QString tabText(int index) const;

signals:
    void currentChanged(int index);

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void Step(int by);

    QTabBar* bar_;
    QFrame* frame_;
    QStackedWidget* pages_;
};

}  // namespace morvane::utility
