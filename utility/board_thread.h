// The one thread that talks to the board. Every device call of the window and its pages
// runs here, one job after another in the order they were asked for, so the user
// interface never waits for a reply: a silent board holds up this thread, not the
// window. Each job's outcome is handed back to the UI thread. A click during a sequence
// queues behind it, as it would on the line.
#pragma once

#include <QObject>
#include <QPointer>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>
#include <utility>

namespace morvane::utility {

class BoardThread {
public:
    BoardThread();
    ~BoardThread();  // closes
    BoardThread(const BoardThread&) = delete;
    BoardThread& operator=(const BoardThread&) = delete;

    // Called on the UI thread. Runs `job` here after every job asked for before it, then
    // `done` with its outcome on the UI thread, unless `receiver` is gone by then.
    // Outcomes reach the UI thread in the order their jobs ran.
    template <class Job, class Done>
    void Run(QObject* receiver, Job job, Done done) {
        Post([this, guard = QPointer<QObject>(receiver), job = std::move(job), done = std::move(done)]() mutable {
            auto outcome = job();
            Deliver([guard, done = std::move(done), outcome = std::move(outcome)]() mutable {
                if (guard) done(std::move(outcome));
            });
        });
    }
    // Runs `done` on the UI thread once every job asked for before has run and handed
    // back its outcome (unless `receiver` is gone by then).
    void AfterJobs(QObject* receiver, std::function<void()> done);
    // A job that only waits: the pause between two steps of a sequence.
    void Pause(std::chrono::milliseconds pause);

    // Drops the jobs not started yet, ends a call in progress by disconnecting the board
    // (the library's Disconnect never queues behind a call) and waits for the thread.
    // The port is released when it returns. Called on the UI thread; idempotent.
    void Close();

    // Closes every board thread still open: for a program that ends through exit()
    // without unwinding, as Qt ends it when its display goes away.
    static void CloseAll();

private:
    friend void PauseOnBoard(std::chrono::milliseconds pause);
    void Post(std::function<void()> job);
    void Deliver(std::function<void()> work);
    void Serve();

    QObject relay_;  // lives on the UI thread; outcomes are delivered through it
    std::mutex mutex_;
    std::condition_variable changed_;
    std::deque<std::function<void()>> jobs_;
    bool closing_ = false;
    std::thread thread_;
};

// Waits `pause` on a board thread, cut short when it closes; a plain sleep elsewhere.
// For the pause inside one job (two queries that belong together).
void PauseOnBoard(std::chrono::milliseconds pause);

}  // namespace morvane::utility
