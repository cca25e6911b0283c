#include "page.h"

#include "dialog_builder.h"
#include "status_text.h"

#include <QAbstractButton>
#include <QApplication>
#include <QLineEdit>

namespace morvane::utility {

Page::Page(QWidget* parent) : QWidget(parent), load_timer_(new QTimer(this)), poll_timer_(new QTimer(this)) {
    for (QTimer* timer : {load_timer_, poll_timer_}) {
        timer->setSingleShot(true);
        // Coarse timers may fire 5 % late, which adds up over a page's steps.
        timer->setTimerType(Qt::PreciseTimer);
    }
    connect(load_timer_, &QTimer::timeout, this, [this] { OnTimer(ID_TIMER_LOAD); });
    connect(poll_timer_, &QTimer::timeout, this, [this] { OnTimer(ID_TIMER_POLL); });
}

QTimer* Page::Timer(int id) const {
    if (id == ID_TIMER_LOAD) return load_timer_;
    if (id == ID_TIMER_POLL) return poll_timer_;
    return nullptr;
}

void Page::StartTimer(int id, int milliseconds) {
    if (QTimer* timer = Timer(id)) timer->start(milliseconds);
}

void Page::StopTimer(int id) {
    if (QTimer* timer = Timer(id)) timer->stop();
}

bool Page::TimerActive(int id) const {
    const QTimer* timer = Timer(id);
    return timer != nullptr && timer->isActive();
}

int Page::TimerInterval(int id) const {
    const QTimer* timer = Timer(id);
    return timer != nullptr ? timer->interval() : -1;
}

QWidget* Page::Control(int id) const { return FindControl(*this, id); }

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

void Page::Show(const Refresh& refresh) {
    const std::optional<QStringList> texts = refresh.query();
    for (std::size_t i = 0; i < refresh.fields.size(); ++i) {
        const auto index = static_cast<qsizetype>(i);
        SetText(refresh.fields[i], texts && index < texts->size() ? texts->at(index) : refresh.failure);
    }
}

void Page::RepaintNow() { repaint(); }

void Page::Build(const std::vector<morvane::utility::Control>& controls, const std::vector<ListItems>& lists) {
    BuildDialog(*this, DialogUnits::ForFont(font()), controls, lists);
}

void Page::Plan(LoadPlan plan) { plan_ = std::move(plan); }

void Page::Bind(std::vector<Command> commands) {
    commands_ = std::move(commands);
    for (std::size_t i = 0; i < commands_.size(); ++i)
        if (auto* button = qobject_cast<QAbstractButton*>(Control(commands_[i].button)))
            connect(button, &QAbstractButton::clicked, this, [this, i] { Run(commands_[i]); });
}

void Page::Bind(const std::vector<Action>& actions) {
    for (const Action& action : actions)
        if (auto* button = qobject_cast<QAbstractButton*>(Control(action.button)))
            connect(button, &QAbstractButton::clicked, this, action.run);
}

std::function<void()> Page::Step(const Refresh& refresh) {
    return [this, &refresh] { Show(refresh); };
}

void Page::Run(const Command& command) {
    if (command.call() == 1) {
        SetStatusText(command.success);
        if (command.then != nullptr) Show(*command.then);
    } else {
        SetStatusText(command.failure);
    }
}

void Page::OnTimer(int id) {
    if (id == ID_TIMER_LOAD) {
        StopTimer(ID_TIMER_LOAD);
        const auto steps = static_cast<int>(plan_.steps.size());
        if (m_nLoadStep >= 0 && m_nLoadStep < steps) {
            emit LoadStepStarting(m_nLoadStep);
            plan_.steps[static_cast<std::size_t>(m_nLoadStep)]();
            ++m_nLoadStep;
            if (m_nLoadStep == steps) emit LoadCompleted();
        }
        if (m_nLoadStep < steps)
            StartTimer(ID_TIMER_LOAD, plan_.step_delay_ms);
        else if (plan_.poll_after_load_ms)
            StartTimer(ID_TIMER_POLL, *plan_.poll_after_load_ms);
    } else if (id == ID_TIMER_POLL) {
        StopTimer(ID_TIMER_POLL);
        if (isVisible() && plan_.poll) plan_.poll();
        StartTimer(ID_TIMER_POLL, plan_.poll_period_ms);
    }
}

}  // namespace morvane::utility
