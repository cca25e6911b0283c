// A page of the main window and the engine every page shares: its controls built from
// its template rows, the staged load on ID_TIMER_LOAD (one step per tick), the poll on
// ID_TIMER_POLL (which does its work only while the page is visible), refreshes that
// fill fields from one query, and command buttons that report to the status line and
// re-read what they changed. A page's own file holds only its tables.
#pragma once

#include "dialog_template.h"

#include <QString>
#include <QStringList>
#include <QTimer>
#include <QWidget>
#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

namespace morvane::utility {

inline constexpr int ID_TIMER_LOAD = 1;
inline constexpr int ID_TIMER_POLL = 2;

// The text of a failed query.
inline const QString kUnknown = QStringLiteral("?");

// One query and the fields it fills: the texts, one per field in order, or nothing when
// the query failed, which writes `failure` into every field.
struct Refresh {
    std::vector<int> fields;
    std::function<std::optional<QStringList>()> query;
    QString failure = kUnknown;
};

// A button that sends one setting: on result 1 the success text goes to the status line
// and `then` is re-read; otherwise the failure text, and nothing is re-read.
struct Command {
    int button;
    std::function<int32_t()> call;
    QString success;
    QString failure;
    const Refresh* then = nullptr;
};

// Any other button.
struct Action {
    int button;
    std::function<void()> run;
};

// The staged load and the poll of a page.
struct LoadPlan {
    std::vector<std::function<void()>> steps;
    int step_delay_ms = 100;
    std::optional<int> poll_after_load_ms;  // start ID_TIMER_POLL after the last step; none: stop
    int poll_period_ms = 0;
    std::function<void()> poll;             // the poll refresh
};

class Page : public QWidget {
    Q_OBJECT
public:
    explicit Page(QWidget* parent = nullptr);

    int m_bLoaded = 0;    // 1 once the staged load has been started
    int m_nLoadStep = 0;  // the next step of the staged load

    // Timers of this page, told apart by id; starting a running one replaces it.
    void StartTimer(int id, int milliseconds);
    void StopTimer(int id);
    bool TimerActive(int id) const;
    int TimerInterval(int id) const;

    QWidget* Control(int id) const;
    QString Text(int id) const;
    void SetText(int id, const QString& text);
    int Selected(int list) const;  // -1 when no item is selected
    void Show(const Refresh& refresh);
    void RepaintNow();

signals:
    // A step of the staged load is about to run.
    void LoadStepStarting(int step);
    // The last step of the staged load has run.
    void LoadCompleted();

protected:
    void Build(const std::vector<morvane::utility::Control>& controls, const std::vector<ListItems>& lists = {});
    void Plan(LoadPlan plan);
    void Bind(std::vector<Command> commands);
    void Bind(const std::vector<Action>& actions);
    // The step that shows one refresh.
    std::function<void()> Step(const Refresh& refresh);

    // A tick of one of the page's timers. The default runs the load plan.
    virtual void OnTimer(int id);

private:
    QTimer* Timer(int id) const;
    void Run(const Command& command);

    QTimer* load_timer_;
    QTimer* poll_timer_;
    LoadPlan plan_;
    std::vector<Command> commands_;
};

}  // namespace morvane::utility
