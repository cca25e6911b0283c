/*
 * Runs the agent on an sd-event loop that turns board readings and events into requests to logind.
 * Timers, the board's event descriptor and signals call into AgentLoop, which passes what it
 * learns to Policy; Apply then carries out the returned Effects by journalling, scheduling or
 * cancelling a shutdown, and making a request. Tick sets the timer for the policy's next deadline,
 * and WriteState publishes the outcome, also for a restarted agent. Policy is given times from
 * Now(), which setting the wall clock does not move, while the recorder gets EpochNow().
 */
#include "agent_loop.h"

#include "board_watch.h"
#include "board_watchdog.h"
#include "journal.h"
#include "logind.h"
#include "policy.h"
#include "state_file.h"

#include <systemd/sd-daemon.h>
#include <systemd/sd-event.h>

#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <csignal>
#include <cstdio>
#include <iostream>
#include <memory>

namespace morvane::agent {
namespace {

// The longest wait between attempts to reach the board again.
constexpr double kLongestReconnectWait = 2;
// How much later than the agent's own request logind's scheduled power-off is set.
constexpr double kScheduleMargin = 2;

double EpochNow() { return std::chrono::duration<double>(std::chrono::system_clock::now().time_since_epoch()).count(); }

uint64_t MonotonicUsec() {
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<uint64_t>(now.tv_sec) * 1'000'000 + static_cast<uint64_t>(now.tv_nsec) / 1000;
}

std::string ActionWords(Action action) {
    switch (action) {
    case Action::kPowerOff:
        return "power-off";
    case Action::kSuspend:
        return "suspend";
    case Action::kHibernate:
        return "hibernation";
    case Action::kIgnore:
        return "nothing";
    }
    return "nothing";
}

std::string ReasonWords(Reason reason) {
    switch (reason) {
    case Reason::kIgnitionOff:
        return "Ignition off";
    case Reason::kLowerVoltage:
        return "Lower voltage";
    case Reason::kOverTemperature:
        return "Over temperature";
    case Reason::kInputLost:
        return "Input voltage lost";
    case Reason::kLowBattery:
        return "Low battery";
    }
    return "";
}

class AgentLoop {
public:
    // Members are initialised in the order of their declaration, so config_ and journal_ must stay
    // declared before watchdog_, which is built from them. The callback given to logind_ uses
    // policy_, which is null until the body below creates it, so it must not run before then.
    AgentLoop(const AgentSetup& setup, Recorder& recorder, sd_event* loop)
        : setup_(setup),
          config_(setup.config.config),
          loop_(loop),
          journal_(recorder),
          recorder_(recorder),
          epoch_offset_(EpochNow() - static_cast<double>(MonotonicUsec()) / 1e6),
          logind_(loop, [this] { Apply(policy_->Resumed(Now())); }),
          watchdog_(config_, journal_) {
        const double now = Now();
        // A restart in this boot resumes from the state file: the run directory does not
        // outlive the boot.
        const nlohmann::ordered_json previous = ReadStateFile(setup.state_file);
        // Without a usable state file the start counts from now and the ignition as not yet seen
        // on. Types are checked before get<>(), which throws on a mismatch.
        double boot_start = now;
        bool seen_on = false;
        if (previous.is_object() && previous.contains("agent") && previous["agent"].is_object()) {
            const auto& agent = previous["agent"];
            if (agent.contains("started") && agent["started"].is_number())
                boot_start = std::min(now, agent["started"].get<double>());
            if (agent.contains("ignition_seen_on") && agent["ignition_seen_on"].is_boolean())
                seen_on = agent["ignition_seen_on"].get<bool>();
        }
        started_ = boot_start;
        policy_ = std::make_unique<Policy>(config_, now, boot_start, seen_on);
        for (const ConfigProblem& problem : setup.config.problems) {
            journal_.Write({"config_problem", problem.Text(), {{"file", problem.file}, {"line", problem.line}}});
        }
        journal_.Write({"agent_started", "morvane-agent " MORVANE_VERSION " watches the board", {}});
        // A time of 0 makes the first poll, which also connects to the board, run as soon as the
        // loop does. The next two timers wait at UINT64_MAX, which is never, until Arm sets them.
        sd_event_add_time(loop_, &poll_timer_, CLOCK_MONOTONIC, 0, 0, OnPollTimer, this);
        sd_event_add_time(loop_, &due_timer_, CLOCK_MONOTONIC, UINT64_MAX, 0, OnDueTimer, this);
        sd_event_add_time(loop_, &feed_timer_, CLOCK_MONOTONIC, UINT64_MAX, 0, OnFeedTimer, this);
        // Registered before the first Connect and not again after a reconnect, so the descriptor
        // must be valid now and stay the same for events to keep arriving.
        sd_event_add_io(loop_, &events_source_, board_.event_descriptor(), EPOLLIN, OnBoardEvents, this);
        sd_event_add_signal(loop_, nullptr, SIGTERM, OnStop, this);
        sd_event_add_signal(loop_, nullptr, SIGINT, OnStop, this);
        // Lets the loop ping the service manager if the unit sets a watchdog, so a handler that
        // hangs stops the pings. The board's own watchdog_ is separate.
        sd_event_set_watchdog(loop_, true);
    }

    // The sources carry `this`, so they are switched off before the members are destroyed. A
    // source that was not created is null, which the call accepts.
    ~AgentLoop() {
        for (sd_event_source* source : {poll_timer_, due_timer_, feed_timer_, events_source_})
            sd_event_source_disable_unref(source);
    }

private:
    // Seconds on the monotonic clock, counted from the epoch as it was at the start.
    double Now() const { return static_cast<double>(MonotonicUsec()) / 1e6 + epoch_offset_; }

    // `at` is on the scale of Now(); taking off epoch_offset_ returns it to the timers' clock, so
    // 12.5 s past the offset becomes 12500000. A time already past fires at once. The timer is
    // enabled again here because a one-shot source turns itself off when it fires.
    void Arm(sd_event_source* timer, std::optional<double> at) {
        if (!at) {
            sd_event_source_set_enabled(timer, SD_EVENT_OFF);
            return;
        }
        const double usec = std::max(0.0, (*at - epoch_offset_) * 1e6);
        sd_event_source_set_time(timer, static_cast<uint64_t>(usec));
        sd_event_source_set_enabled(timer, SD_EVENT_ONESHOT);
    }

    static int OnPollTimer(sd_event_source*, uint64_t, void* self) {
        static_cast<AgentLoop*>(self)->Poll();
        return 0;
    }
    static int OnDueTimer(sd_event_source*, uint64_t, void* self) {
        static_cast<AgentLoop*>(self)->Tick();
        static_cast<AgentLoop*>(self)->WriteState();
        return 0;
    }
    static int OnFeedTimer(sd_event_source*, uint64_t, void* self) {
        static_cast<AgentLoop*>(self)->Feed();
        return 0;
    }
    static int OnBoardEvents(sd_event_source*, int, uint32_t, void* self) {
        static_cast<AgentLoop*>(self)->Events();
        return 0;
    }
    static int OnStop(sd_event_source*, const struct signalfd_siginfo*, void* self) {
        static_cast<AgentLoop*>(self)->Stop();
        return 0;
    }

    // Runs on failed reconnects as well as on the first loss, so lost_logged_ keeps an outage to
    // one journal entry until Poll clears it. Arming the poll timer and writing the state are left
    // to the caller.
    void Lost() {
        if (!lost_logged_) {
            journal_.Write({"board_lost", "The board cannot be reached; reconnecting", {}});
            lost_logged_ = true;
        }
        Apply(policy_->BoardLost(Now()));
        // Nothing is known from here; the recorder also commits what waited from before.
        recorder_.Readings(EpochNow(), nullptr);
        reachable_ = false;
    }

    void Poll() {
        const double now = Now();
        if (!board_.connected()) {
            if (board_.Connect()) {
                Lost();
                // The waits go 0.25, 0.5, 1 and 2 s and stay there. PollSec= caps them below, so
                // with 0.5 they stop growing at 0.5 s.
                reconnect_wait_ = std::min(kLongestReconnectWait, std::max(0.25, reconnect_wait_ * 2));
                Arm(poll_timer_, now + std::min(reconnect_wait_, config_.poll_s));
                WriteState();
                return;
            }
            if (lost_logged_) journal_.Write({"board_back", "The board can be reached again", {}});
            lost_logged_ = false;
            reconnect_wait_ = 0;
            next_settings_ = now;  // read everything again
            watchdog_.TakeOver(now);
            if (watchdog_.enabled()) Arm(feed_timer_, now + watchdog_.interval());
        }
        const bool settings = now >= next_settings_;
        if (!board_.Poll(settings)) {
            Lost();
            Arm(poll_timer_, Now() + 0.1);  // reconnect at once
            WriteState();
            return;
        }
        reachable_ = true;
        // Moved on after a successful read alone, so a failed one leaves the settings due.
        if (settings) next_settings_ = now + config_.settings_poll_s;
        Apply(policy_->Observe(Now(), board_.Observed()));
        if (settings) {
            if (const auto delay = board_.Delay()) Apply(policy_->Delay(Now(), *delay));
        }
        recorder_.Readings(EpochNow(), board_.Board());
        Tick();
        WriteState();
        // Counted from the start of this poll, so the time spent reading does not stretch the
        // period. If reading took longer than PollSec=, the next poll follows at once.
        Arm(poll_timer_, now + config_.poll_s);
    }

    void Events() {
        for (const BoardEvent& event : board_.TakeEvents()) {
            const double now = Now();
            switch (event.type) {
            case BoardEvent::Type::kKey:
                Apply(policy_->SleepKey(now, logind_.BlockInhibitors()));
                break;
            case BoardEvent::Type::kAlarm:
                Apply(policy_->Alarm(now, event.value));
                break;
            case BoardEvent::Type::kBattery:
                Apply(policy_->Battery(now, event.value));
                break;
            }
        }
        Tick();
        WriteState();
    }

    void Tick() {
        const double now = Now();
        // logind is asked for inhibitors just when something is due, which spares a call on the
        // other polls. The empty Inhibitors passed otherwise mean "not asked", not "none held".
        Apply(policy_->Tick(now, policy_->Due(now) ? logind_.BlockInhibitors() : Inhibitors{}));
        Arm(due_timer_, policy_->NextDue());
    }

    void Feed() {
        const double now = Now();
        if (!board_.connected() || !watchdog_.Feed(now)) {
            // The line is gone or the daemon restarts: reconnect and feed again at once.
            Arm(poll_timer_, now);
            // Keeps retrying within half a second until a feed succeeds. If the poll has to
            // reconnect, it sets this timer afresh after the take-over.
            Arm(feed_timer_, now + std::min(0.5, watchdog_.interval()));
            return;
        }
        Arm(feed_timer_, now + watchdog_.interval());
    }

    // The watchdog is told whether the whole system is going down or just the agent stops. The
    // state goes out last, as a restart in the same boot reads it; sd_event_exit then ends the
    // loop once this handler returns.
    void Stop() {
        watchdog_.Release(logind_.ShuttingDown());
        journal_.Write({"agent_stopped", "morvane-agent stops", {}});
        WriteState();
        sd_event_exit(loop_, 0);
    }

    uint64_t EpochUsec(double at) const { return static_cast<uint64_t>(std::llround(at * 1e6)); }

    // Entries are journalled before the request is made, so a failure that Act adds comes after
    // its cause. Names and detail keys must match what Policy writes: a power-off's
    // countdown_started has to carry at_usec, because operator[] on a const JSON object does not
    // check for a missing key.
    void Apply(Effects effects) {
        for (const JournalEntry& entry : effects.entries) {
            journal_.Write(entry);
            // Users are told of a coming power-off as shutdown tells them.
            const auto& d = entry.details;
            if (!d.contains("action") || d["action"] != "poweroff" || !d.contains("reason")) continue;
            if (entry.name() == "countdown_started") {
                // A little after the agent's own request, so that an inhibitor found then
                // moves logind's timer before it runs out.
                logind_.ScheduleShutdown(EpochUsec(d["at_usec"].get<double>() / 1e6 + kScheduleMargin));
            } else if (entry.name() == "countdown_cancelled") {
                logind_.CancelScheduledShutdown();
            } else if (entry.name() == "action_held") {
                // With a deadline, the shutdown is set early enough to end by it: a deadline at
                // 1000 s and BudgetSec=25 give 975. Without one there is no time to announce, so
                // the earlier schedule is withdrawn.
                if (d.contains("deadline_usec")) {
                    logind_.ScheduleShutdown(EpochUsec(d["deadline_usec"].get<double>() / 1e6 - config_.budget_s));
                } else {
                    logind_.CancelScheduledShutdown();
                }
            }
        }
        if (effects.request) Act(*effects.request);
    }

    // A failed power-off is tried again through the service manager; a failed suspend or
    // hibernation is journalled and left at that.
    void Act(const Request& request) {
        const std::string action(ActionName(request.action));
        const nlohmann::ordered_json details = {{"action", action}};
        auto failure = logind_.Act(request.action);
        if (!failure) return;
        journal_.Write({"action_failed", "logind could not " + action + ": " + *failure, details});
        if (request.action != Action::kPowerOff) return;
        if (auto fallback = logind_.StartPowerOffTarget()) {
            journal_.Write({"action_failed", "The service manager could not power off either: " + *fallback, details});
        }
    }

    std::string Status() const {
        if (const Countdown* c = policy_->Pending()) {
            if (c->requested) return ReasonWords(c->reason) + ": " + ActionWords(c->action) + " requested";
            char left[32];
            // Rounding up shows 29.2 as "30 s" and avoids "0 s" before the time has come. The max
            // keeps a late call from showing a negative number.
            std::snprintf(left, sizeof left, "%.0f", std::max(0.0, std::ceil(c->at - Now())));
            return ReasonWords(c->reason) + ": " + ActionWords(c->action) + " in " + left + " s";
        }
        if (!reachable_) return "Board unreachable; nothing pending";
        // An empty optional equals neither false nor true, which is how an ignition not yet known
        // reaches "Ignition unknown".
        const auto ignition = policy_->ignition();
        return std::string(ignition == false  ? "Ignition off"
                           : ignition == true ? "Ignition on"
                                              : "Ignition unknown") +
               "; nothing pending";
    }

    std::vector<std::string> Warnings() const {
        std::vector<std::string> warnings = policy_->Warnings();
        for (const std::string& warning : watchdog_.Warnings()) warnings.push_back(warning);
        if (!setup_.config.problems.empty()) {
            warnings.push_back(
                "The configuration has " + std::to_string(setup_.config.problems.size()) +
                " mistake(s), whose keys keep their defaults; see them with: morvane-agent --check-config");
        }
        return warnings;
    }

    // The constructor of a restarted agent reads "started" and "ignition_seen_on" back, so their
    // names and types must match there. "board" is null while the board is unreachable, so old
    // readings do not pass for current ones.
    void WriteState() {
        nlohmann::ordered_json pending = nullptr;
        if (const Countdown* c = policy_->Pending()) {
            pending = {{"action", std::string(ActionName(c->action))},
                       {"reason", std::string(ReasonName(c->reason))},
                       {"at", c->at},
                       {"deadline", c->deadline ? nlohmann::ordered_json(*c->deadline) : nullptr},
                       {"requested", c->requested}};
        }
        const nlohmann::ordered_json document = {{"time", EpochNow()},
                                                 {"board", reachable_ ? board_.Board() : nullptr},
                                                 {"agent",
                                                  {{"version", MORVANE_VERSION},
                                                   {"pid", static_cast<int>(::getpid())},
                                                   {"started", started_},
                                                   {"board_reachable", reachable_},
                                                   {"ignition_seen_on", policy_->ignition_seen_on()},
                                                   {"pending", pending},
                                                   {"warnings", Warnings()},
                                                   {"watchdog", watchdog_.State(board_.Board())}}}};
        if (auto error = WriteStateFile(setup_.state_file, document)) {
            // The state is written at each poll, so a lasting failure is printed once, and again
            // after a write has succeeded in between.
            if (!state_error_logged_) {
                std::cerr << "morvane-agent: cannot write " << setup_.state_file << ": " << *error << std::endl;
                state_error_logged_ = true;
            }
        } else {
            state_error_logged_ = false;
        }
        const std::string status = Status();
        // Only a changed text is sent. The 0 leaves the notification socket's variable in the
        // environment, which later calls such as STOPPING=1 need.
        if (status != last_status_) {
            sd_notifyf(0, "STATUS=%s", status.c_str());
            last_status_ = status;
        }
    }

    const AgentSetup& setup_;
    const AgentConfig config_;
    sd_event* loop_;
    Journal journal_;
    Recorder& recorder_;
    const double epoch_offset_;
    BoardWatch board_;
    Logind logind_;
    BoardWatchdog watchdog_;
    std::unique_ptr<Policy> policy_;
    double started_ = 0;
    bool reachable_ = false;
    bool lost_logged_ = false;
    bool state_error_logged_ = false;
    double reconnect_wait_ = 0;
    double next_settings_ = 0;
    std::string last_status_;
    sd_event_source* poll_timer_ = nullptr;
    sd_event_source* due_timer_ = nullptr;
    sd_event_source* feed_timer_ = nullptr;
    sd_event_source* events_source_ = nullptr;
};

}  // namespace

int RunAgent(const AgentSetup& setup, Recorder& recorder) {
    sigset_t signals;
    sigemptyset(&signals);
    sigaddset(&signals, SIGTERM);
    sigaddset(&signals, SIGINT);
    // Must happen before AgentLoop adds its signal sources, since sd-event receives blocked
    // signals through a descriptor. An unblocked SIGTERM would end the process without Stop.
    sigprocmask(SIG_BLOCK, &signals, nullptr);
    sd_event* loop = nullptr;
    if (sd_event_default(&loop) < 0) {
        std::cerr << "morvane-agent: cannot start its event loop" << std::endl;
        return 1;
    }
    int status = 0;
    {
        // The inner scope destroys the agent, and with it the event sources, before the loop is
        // released below.
        AgentLoop agent(setup, recorder, loop);
        sd_notify(0, "READY=1");
        status = sd_event_loop(loop);
        sd_notify(0, "STOPPING=1");
    }
    sd_event_unref(loop);
    // sd_event_loop returns the code given to sd_event_exit or a negative errno, which is no
    // usable exit status and becomes 1.
    return status < 0 ? 1 : status;
}

}  // namespace morvane::agent
