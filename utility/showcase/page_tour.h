// A guided run of the window for the demo and the README: shows each of the seven pages
// in turn, waits for its load to finish and the page to settle, saves a picture of the
// window for each, prints where it went, and closes the window at the end.
#pragma once

#include <QDir>
#include <QObject>
#include <QTimer>

namespace morvane::utility {

class MainWindow;

class PageTour : public QObject {
    Q_OBJECT
public:
    // `settle_ms`: how long a loaded page is left to show its polls before the picture.
    PageTour(MainWindow& window, QDir directory, int settle_ms = 1500);

private:
    void Visit(int tab);
    void AwaitLoad(int tab);

    MainWindow& window_;
    QDir directory_;
    int settle_ms_;
};

}  // namespace morvane::utility
