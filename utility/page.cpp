/*
 * Drives a page through two single-shot timers and the board thread. Build makes the controls, so
 * it has to come before Bind, which looks the buttons up by id. A load tick runs one step,
 * AfterJobs reports its board work done, and StepDone starts the timer for the next; the last step
 * may start the poll timer, which then keeps itself going. Queries run as jobs on the board thread
 * and come back as texts that Show writes into the fields on the UI thread.
 */
#include "page.h"

#include "dialog_builder.h"

#include <QAbstractButton>
#include <QLineEdit>
#include <QTimer>

namespace morvane::utility {

Page::Page(QString title, BoardThread& board, QWidget* parent)
    : QWidget(parent),
      title_(std::move(title)),
      board_(board),
      load_timer_(new QTimer(this)),
      poll_timer_(new QTimer(this)) {
    for (QTimer* timer : {load_timer_, poll_timer_}) {
        timer->setSingleShot(true);
        // Coarse timers may fire 5 % late, which adds up over a page's steps.
        timer->setTimerType(Qt::PreciseTimer);
    }
    connect(load_timer_, &QTimer::timeout, this, &Page::OnLoadTick);
    connect(poll_timer_, &QTimer::timeout, this, &Page::OnPollTick);
}

void Page::OnSelected() { StartPageLoad(); }

void Page::OnDefaultsLoaded(bool selected) {
    if (!plan_.reloads_after_defaults) return;
    // A page that is not selected loads at its next selection, because BeginLoad then succeeds
    // again.
    loaded_ = false;
    if (selected) StartPageLoad();
}

void Page::StartPageLoad() {
    if (BeginLoad()) RunLoad();
}

bool Page::BeginLoad() {
    if (loaded_) return false;
    // Set before a step has run, so that selecting the tab again during the load does not start a
    // second one.
    loaded_ = true;
    load_step_ = 0;
    ++load_run_;
    return true;
}

void Page::RunLoad() { load_timer_->start(0); }

void Page::PollIn(int milliseconds) { poll_timer_->start(milliseconds); }

// The timer covers the wait between two steps and the counter covers a step's board work,
// including one left over from an earlier load.
bool Page::Loading() const { return load_timer_->isActive() || steps_running_ > 0; }

QWidget* Page::Control(int id) const {
    const auto found = controls_.find(id);
    return found != controls_.end() ? found->second : nullptr;
}

QString Page::Text(int id) const {
    const auto* edit = qobject_cast<const QLineEdit*>(Control(id));
    return edit != nullptr ? edit->text() : QString();
}

void Page::SetText(int id, const QString& text) {
    if (auto* edit = qobject_cast<QLineEdit*>(Control(id))) edit->setText(text);
}

int Page::Selected(int list) const {
    const QWidget* control = Control(list);
    return control != nullptr ? SelectedIndex(*control) : -1;
}

void Page::RepaintNow() { repaint(); }

void Page::Build(const std::vector<morvane::utility::Control>& controls, const std::vector<ListItems>& lists) {
    controls_ = BuildDialog(*this, DialogUnits::ForFont(font()), controls, lists);
}

void Page::Plan(LoadPlan plan) { plan_ = std::move(plan); }

void Page::OnClicked(int button, std::function<void()> run) {
    if (auto* clicked = qobject_cast<QAbstractButton*>(Control(button)))
        connect(clicked, &QAbstractButton::clicked, this, std::move(run));
}

void Page::Bind(std::vector<Command> commands) {
    commands_ = std::move(commands);
    // The click looks its row up by index in commands_, so a second Bind of commands would
    // redirect the earlier buttons to the new rows.
    for (std::size_t i = 0; i < commands_.size(); ++i) OnClicked(commands_[i].button, [this, i] { Run(commands_[i]); });
}

void Page::Bind(std::vector<Reread> rereads) {
    rereads_ = std::move(rereads);
    for (std::size_t i = 0; i < rereads_.size(); ++i) OnClicked(rereads_[i].button, [this, i] { Run(rereads_[i]); });
}

void Page::Bind(const std::vector<Action>& actions) {
    for (const Action& action : actions) OnClicked(action.button, action.run);
}

void Page::Read(const Reader& reader) {
    OnBoard(reader.query, [this, reader](const Reading& texts) { Show(reader, texts); });
}

void Page::Show(const Reader& reader, const Reading& texts) {
    for (std::size_t i = 0; i < reader.fields.size(); ++i) {
        const auto index = static_cast<qsizetype>(i);
        // With two fields and one text, the first field gets the text and the second the failure
        // text, or stays as it was if the reader has none.
        if (texts && index < texts->size())
            SetText(reader.fields[i], texts->at(index));
        else if (reader.failure)
            SetText(reader.fields[i], *reader.failure);
    }
}

// The call and the re-read of what it changed are one job: nothing comes between them.
void Page::Run(const Command& command) {
    struct Outcome {
        bool sent;
        Reading reread;
    };
    // A copy, because the job runs on the board thread and must not depend on the page still being
    // there.
    std::optional<Reader> then;
    if (command.then != nullptr) then = *command.then;
    OnBoard(
        [call = command.bind(), then] {
            const bool sent = call() == RC_SUCCESS;
            return Outcome{sent, sent && then ? then->query() : Reading()};
        },
        [this, success = command.success, failure = command.failure, then](const Outcome& outcome) {
            ReportStatus(outcome.sent ? success : failure);
            // A refused call leaves the fields alone; a call that worked but whose re-read failed
            // puts the failure text in them.
            if (outcome.sent && then) Show(*then, outcome.reread);
        });
}

void Page::Run(const Reread& reread) {
    if (reread.clears_status) ReportStatus(QString());
    if (!reread.emptied.empty()) {
        for (int field : reread.emptied) SetText(field, QString());
        RepaintNow();
    }
    for (std::size_t i = 0; i < reread.readers.size(); ++i) {
        if (i > 0 && reread.pause.count() > 0) board_.Pause(reread.pause);
        Read(*reread.readers[i]);
    }
}

std::function<void()> Page::Step(const Reader& reader) {
    // Holds a reference, so the reader must outlive the plan and stay at the same address.
    return [this, &reader] { Read(reader); };
}

void Page::OnLoadTick() {
    load_timer_->stop();
    const auto steps = static_cast<int>(plan_.steps.size());
    // A plan without steps ends here: LoadCompleted is not emitted and no poll starts.
    if (load_step_ < 0 || load_step_ >= steps) return;
    emit LoadStepStarting(load_step_);
    plan_.steps[static_cast<std::size_t>(load_step_)]();
    ++steps_running_;
    board_.AfterJobs(this, [this, run = load_run_] { StepDone(run); });
}

void Page::StepDone(int run) {
    --steps_running_;
    // A load started since (after "Load Default") has its own first tick.
    if (run != load_run_) return;
    const auto steps = static_cast<int>(plan_.steps.size());
    ++load_step_;
    if (load_step_ == steps) emit LoadCompleted();
    if (load_step_ < steps)
        load_timer_->start(plan_.step_delay_ms);
    else if (plan_.poll_after_load_ms)
        poll_timer_->start(*plan_.poll_after_load_ms);
}

// The next tick follows the poll period after the refresh is done, or at once when
// there was none to do; a timer started meanwhile (at the page's selection) stands.
void Page::OnPollTick() {
    poll_timer_->stop();
    // A hidden page asks the board nothing but keeps ticking, so its refresh resumes by itself
    // once it is visible.
    if (!isVisible() || !plan_.poll) {
        poll_timer_->start(plan_.poll_period_ms);
        return;
    }
    plan_.poll();
    board_.AfterJobs(this, [this] {
        if (!poll_timer_->isActive()) poll_timer_->start(plan_.poll_period_ms);
    });
}

}  // namespace morvane::utility
