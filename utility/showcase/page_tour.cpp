/*
 * Walks the window's tabs with chained single-shot timers, so the event loop keeps running while
 * pages load and poll. Visit selects a tab, AwaitLoad checks every 50 ms until its load ends, and
 * after the settling time the picture is saved and the next tab visited; the index after the last
 * closes the window.
 */
#include "page_tour.h"

#include "main_window.h"
#include "page.h"
#include "page_tabs.h"

#include <QPixmap>
#include <cstdio>

namespace morvane::utility {

PageTour::PageTour(MainWindow& window, QDir directory, int settle_ms)
    : QObject(&window), window_(window), directory_(std::move(directory)), settle_ms_(settle_ms) {
    connect(&window_, &MainWindow::Shown, this, [this] { Visit(0); });
}

void PageTour::Visit(int tab) {
    if (tab == window_.Tabs().count()) {
        window_.close();
        return;
    }
    window_.Tabs().setCurrentIndex(tab);
    QTimer::singleShot(50, this, [this, tab] { AwaitLoad(tab); });
}

void PageTour::AwaitLoad(int tab) {
    if (window_.Pages()[static_cast<std::size_t>(tab)]->Loading()) {
        QTimer::singleShot(50, this, [this, tab] { AwaitLoad(tab); });
        return;
    }
    QTimer::singleShot(settle_ms_, this, [this, tab] {
        // A first tab labelled "Config 1" becomes 1-config-1.png.
        const QString name = window_.Tabs().tabText(tab).replace(QLatin1Char(' '), QLatin1Char('-')).toLower();
        const QString path = directory_.filePath(QStringLiteral("%1-%2.png").arg(tab + 1).arg(name));
        if (window_.grab().save(path))
            std::printf("%s\n", qPrintable(path));
        else
            std::fprintf(stderr, "Morvane_Utility: cannot write %s\n", qPrintable(path));
        std::fflush(stdout);
        Visit(tab + 1);
    });
}

}  // namespace morvane::utility
