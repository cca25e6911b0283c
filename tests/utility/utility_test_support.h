// What the utility's GUI tests share: the simulated board in this process on a real
// pseudo-terminal, message boxes that answer at once, the main window opened as the
// program opens it, and the simulator's record of the requests it answered.
#pragma once

#include "application.h"
#include "board_simulator.h"
#include "main_window.h"
#include "message_boxes.h"
#include "page.h"
#include "page_tabs.h"
#include "pages/config_tab1.h"
#include "pages/config_tab2.h"
#include "pages/config_tab3.h"
#include "pages/config_tab4.h"
#include "pages/config_tab5.h"
#include "pages/config_tab6.h"
#include "pages/config_tab7.h"

#include <QStringList>
#include <QtTest>
#include <chrono>
#include <memory>
#include <mutex>
#include <vector>

namespace morvane::test {

// Records every message box instead of showing it.
class RecordedMessageBoxes final : public utility::MessageBoxes {
public:
    RecordedMessageBoxes() { utility::InstallMessageBoxes(this); }
    ~RecordedMessageBoxes() override { utility::InstallMessageBoxes(nullptr); }
    void Show(QWidget*, const QString& text) override {
        std::lock_guard lock(mutex_);
        texts_ << text;
    }
    QStringList Texts() const {
        std::lock_guard lock(mutex_);
        return texts_;
    }

private:
    mutable std::mutex mutex_;
    QStringList texts_;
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

// The main window, created and shown as the program does.
inline std::unique_ptr<utility::CMorvane_UtilityDlg> OpenWindow() {
    auto window = std::make_unique<utility::CMorvane_UtilityDlg>();
    window->show();
    return window;
}

// Waits (processing events) until the page has run `steps` load steps.
inline bool WaitForLoad(const utility::Page& page, int steps, int timeout_ms = 5000) {
    return QTest::qWaitFor([&] { return page.m_nLoadStep >= steps && !page.TimerActive(utility::ID_TIMER_LOAD); },
                           timeout_ms);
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
#define MORVANE_GUI_TEST_MAIN(TestClass)                              \
    int main(int argc, char** argv) {                                 \
        qputenv("QT_QPA_PLATFORM", "offscreen");                      \
        morvane::utility::CMorvane_UtilityApp app(argc, argv);        \
        TestClass test;                                               \
        return QTest::qExec(&test, argc, argv);                       \
    }
