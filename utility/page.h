// A page of the main window and the engine every page shares. A page owns its life
// cycle: its controls built from its layout rows, its staged load on its load timer (one
// step per tick, the next tick once the step's board work is done), its poll on its poll
// timer (which does its work only while the page is visible), and what happens
// when its tab is selected or the board's defaults come back. Every query and call goes
// to the board thread; its outcome is written here on the UI thread, and command
// outcomes leave as StatusReported for the window's status line. A page's own file
// holds its tables and the few handlers that are its alone.
#pragma once

#include "board_thread.h"
#include "dialog_template.h"
#include "page_rows.h"

#include <QString>
#include <QTimer>
#include <QWidget>
#include <map>
#include <vector>

class QTimer;

namespace morvane::utility {

class EventRouter;

// What a page is given: the board thread its work goes to, and the board's events.
struct PageServices {
    BoardThread& board;
    EventRouter& events;
};

class Page : public QWidget {
    Q_OBJECT
public:
    Page(QString title, BoardThread& board, QWidget* parent = nullptr);

    // The label of the page's tab.
    const QString& Title() const { return title_; }

    // Its tab has been selected. The default starts the staged load the first time.
    virtual void OnSelected();
    // "Load Default" succeeded: a page that reloads after it forgets its load, and
    // loads again at once when it is the selected page.
    void OnDefaultsLoaded(bool selected);

    // Starts the staged load unless it has already been started.
    void StartPageLoad();
    bool Loaded() const { return loaded_; }
    int LoadStep() const { return load_step_; }
    // A load step is due or its work is under way.
    bool Loading() const;

    // The staged load's timer (its next step) and the poll's (its next refresh).
    const QTimer& LoadTimer() const { return *load_timer_; }
    const QTimer& PollTimer() const { return *poll_timer_; }

    // Controls by their layout id.
    QWidget* Control(int id) const;
    QString Text(int id) const;
    void SetText(int id, const QString& text);
    int Selected(int list) const;  // -1 when no item is selected

signals:
    // A command's outcome, for the status line.
    void StatusReported(const QString& text);
    // A step of the staged load is about to ask the board.
    void LoadStepStarting(int step);
    // The last step of the staged load has been shown.
    void LoadCompleted();

protected:
    void Build(const std::vector<morvane::utility::Control>& controls, const std::vector<ListItems>& lists = {});
    void Plan(LoadPlan plan);
    void Bind(std::vector<Command> commands);
    void Bind(std::vector<Reread> rereads);
    void Bind(const std::vector<Action>& actions);

    // Shows what `reader` brings back from the board thread.
    void Read(const Reader& reader);
    // Writes what a reader's query brought back into its fields.
    void Show(const Reader& reader, const Reading& texts);
    void Run(const Command& command);
    void Run(const Reread& reread);
    // The load step that shows one reader.
    std::function<void()> Step(const Reader& reader);
    // Runs `job` on the board thread, then `done` with its outcome here, unless the page
    // is gone by then.
    template <class Job, class Done>
    void OnBoard(Job job, Done done) {
        board_.Run(this, std::move(job), std::move(done));
    }
    void ReportStatus(const QString& text) { emit StatusReported(text); }

    // The first half of StartPageLoad, for a page whose first showing asks something
    // first: false when the load has already been started.
    bool BeginLoad();
    // The second half: the first step's tick.
    void RunLoad();
    // The next refresh in `milliseconds`, whatever was due.
    void PollIn(int milliseconds);
    void RepaintNow();

private:
    // Runs `run` when the button with this id is clicked (none: nothing).
    void OnClicked(int button, std::function<void()> run);
    void OnLoadTick();
    void OnPollTick();
    void StepDone(int run);

    const QString title_;
    BoardThread& board_;
    bool loaded_ = false;    // the staged load has been started
    int load_step_ = 0;      // the next step of the staged load
    int load_run_ = 0;       // counts the loads started, so that a step of an earlier one is not counted
    int steps_running_ = 0;  // steps whose board work is not done yet
    QTimer* load_timer_;
    QTimer* poll_timer_;
    LoadPlan plan_;
    std::map<int, QWidget*> controls_;
    std::vector<Command> commands_;
    std::vector<Reread> rereads_;
};

}  // namespace morvane::utility
