// What the utility's GUI tests share: the simulated board in this process on a real
// pseudo-terminal, message boxes answered as they come, the main window opened as the
// program opens it, a wait until the window's board work is done and shown, and the
// simulator's record of the requests it answered.
#pragma once

#include "application.h"
#include "board_simulator.h"
#include "main_window.h"
#include "page.h"
#include "page_tabs.h"
#include "pages/battery_module_page.h"
#include "pages/event_log_page.h"
#include "pages/gsensor_page.h"
#include "pages/inputs_and_outputs_page.h"
#include "pages/poe_page.h"
#include "pages/power_management_page.h"
#include "pages/system_and_radios_page.h"

#include <QMessageBox>
#include <QStringList>
#include <QTimer>
#include <QtTest>
#include <chrono>
#include <memory>
#include <vector>

namespace morvane::test {

// Answers every message box the program shows, after `linger` (as a person would leave
// it open), noting its text, its owner, the thread it was shown on and when it closed.
class AnsweredMessageBoxes final : public QObject {
public:
    explicit AnsweredMessageBoxes(std::chrono::milliseconds linger = std::chrono::milliseconds(0)) : linger_(linger) {
        qApp->installEventFilter(this);
    }
    ~AnsweredMessageBoxes() override { qApp->removeEventFilter(this); }

    const QStringList& Texts() const { return texts_; }
    QWidget* LastOwner() const { return last_owner_; }
    bool AllOnUiThread() const { return all_on_ui_thread_; }
    bool Closed() const { return closed_; }
    std::chrono::steady_clock::time_point ClosedAt() const { return closed_at_; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        auto* box = qobject_cast<QMessageBox*>(watched);
        if (box == nullptr || event->type() != QEvent::Show) return false;
        texts_ << box->text();
        last_owner_ = box->parentWidget();
        all_on_ui_thread_ = all_on_ui_thread_ && QThread::currentThread() == qApp->thread();
        QTimer::singleShot(linger_, box, [this, box] {
            closed_at_ = std::chrono::steady_clock::now();
            closed_ = true;
            box->done(QMessageBox::Ok);
        });
        return false;
    }

private:
    const std::chrono::milliseconds linger_;
    QStringList texts_;
    QWidget* last_owner_ = nullptr;
    bool all_on_ui_thread_ = true;
    bool closed_ = false;
    std::chrono::steady_clock::time_point closed_at_;
};

// The simulated board, named by MORVANE_PORT for the window's Connect.
class SimulatedBoard {
public:
    explicit SimulatedBoard(sim::SimulatorOptions options = {}) : sim_(std::move(options)) {
        qputenv("MORVANE_PORT", QByteArray::fromStdString(sim_.port()));
    }
    sim::BoardSimulator& operator*() { return sim_; }
    sim::BoardSimulator* operator->() { return &sim_; }

private:
    sim::BoardSimulator sim_;
};

// No board: MORVANE_PORT names a device that does not exist, so Connect fails.
inline void NoBoard() { qputenv("MORVANE_PORT", "/nonexistent/morvane-test-port"); }

// The application's event router.
inline utility::EventRouter& Events() { return static_cast<utility::UtilityApplication*>(qApp)->Events(); }

// Waits (serving events) until every job the window has given its board thread so far
// has run and its outcome has been shown.
inline bool Settle(utility::MainWindow& window, int timeout_ms = 20000) {
    const auto settled = std::make_shared<bool>(false);
    window.Board().AfterJobs(&window, [settled] { *settled = true; });
    return QTest::qWaitFor([settled] { return *settled; }, timeout_ms);
}

// The main window, created and shown as the program does, its start-up over.
inline std::unique_ptr<utility::MainWindow> OpenWindow() {
    auto window = std::make_unique<utility::MainWindow>(Events());
    window->show();
    Settle(*window);
    return window;
}

// Clicks `button` and waits until the work it gave the board thread has been shown.
inline void Click(utility::MainWindow& window, QWidget* button) {
    QTest::mouseClick(button, Qt::LeftButton);
    Settle(window);
}

// A page of the window, by its class.
template <class P>
P& PageOf(const utility::MainWindow& window) {
    return *window.findChild<P*>();
}

// The tab of the window's page of class P.
template <class P>
int TabOf(const utility::MainWindow& window) {
    const auto& pages = window.Pages();
    for (std::size_t i = 0; i < pages.size(); ++i)
        if (qobject_cast<P*>(pages[i]) != nullptr) return static_cast<int>(i);
    return -1;
}

// Selects the page of class P and returns it.
template <class P>
P& Select(utility::MainWindow& window) {
    window.Tabs().setCurrentIndex(TabOf<P>(window));
    return PageOf<P>(window);
}

// Waits (processing events) until the page has run `steps` load steps.
inline bool WaitForLoad(const utility::Page& page, int steps, int timeout_ms = 5000) {
    return QTest::qWaitFor([&] { return page.LoadStep() >= steps && !page.Loading(); }, timeout_ms);
}

// The requests the board answered after the first `from`.
inline std::vector<sim::RequestRecord> RequestsSince(sim::BoardSimulator& board, std::size_t from) {
    auto all = board.requests().Entries();
    if (from >= all.size()) return {};
    return {all.begin() + static_cast<std::ptrdiff_t>(from), all.end()};
}

inline QStringList Names(const std::vector<sim::RequestRecord>& records) {
    QStringList names;
    for (const auto& record : records) names << QString::fromStdString(record.name);
    return names;
}

// Milliseconds between consecutive requests.
inline std::vector<double> Spacings(const std::vector<sim::RequestRecord>& records) {
    std::vector<double> gaps;
    for (std::size_t i = 1; i < records.size(); ++i)
        gaps.push_back(std::chrono::duration<double, std::milli>(records[i].at - records[i - 1].at).count());
    return gaps;
}

}  // namespace morvane::test

// A QtTest main with the utility's own application object (its font and style).
#define MORVANE_GUI_TEST_MAIN(TestClass)                      \
    int main(int argc, char** argv) {                         \
        qputenv("QT_QPA_PLATFORM", "offscreen");              \
        morvane::utility::UtilityApplication app(argc, argv); \
        TestClass test;                                       \
        return QTest::qExec(&test, argc, argv);               \
    }
