// The main window: the pages on a tab control, the status line, "Save" and "Load
// Default", and the start-up that connects to the board. It holds the pages as a list
// and tells them when their tab is selected and when the board's defaults come back;
// what a page does then is the page's own affair. Its board thread makes every device
// call; closing the window closes that thread, which disconnects.
#pragma once

#include "board_thread.h"

#include <QDialog>
#include <QString>
#include <vector>

class QLineEdit;
class QPushButton;

namespace morvane::utility {

class EventRouter;
class Page;
class PageTabs;

inline const QString kWindowCaption = QStringLiteral("Morvane Utility x64");

class MainWindow : public QDialog {
    Q_OBJECT
public:
    // Connects to `port`, or with an empty name to the library's default choice; the
    // board's events reach the pages through `events`.
    explicit MainWindow(EventRouter& events, const QString& port = {}, QWidget* parent = nullptr);
    ~MainWindow() override;

    void SetStatusText(const QString& text);
    QString StatusText() const;

    PageTabs& Tabs() const { return *tabs_; }
    // In tab order.
    const std::vector<Page*>& Pages() const { return pages_; }
    BoardThread& Board() { return board_; }

    void ShowAbout();

signals:
    // The window has been shown for the first time.
    void Shown();

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    void Lay();
    void Start(const QString& port);
    void OnTabChanged(int index);
    void OnSave();
    void OnLoadDefault();

    BoardThread board_;  // first: the pages ask it for work as they are made
    PageTabs* tabs_;
    QLineEdit* status_;
    QPushButton* save_;
    QPushButton* load_default_;
    std::vector<Page*> pages_;
    QString library_version_;  // as the library reported it at start-up
    bool shown_ = false;
};

}  // namespace morvane::utility
