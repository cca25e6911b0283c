/*
 * Runs posted jobs one at a time, in order, on a thread owned by the object, and queues work for
 * the thread of relay_. One mutex guards the job queue and closing_; once that flag is set, new
 * jobs and deliveries are dropped. A separate registry lets CloseAll reach the threads still open.
 */
#include "board_thread.h"

#include "Morvane.h"

#include <QMetaObject>
#include <set>

namespace morvane::utility {
namespace {

// The board threads still open, for CloseAll. Never destroyed: exit() may close them
// while static objects are being destroyed.
struct OpenThreads {
    std::mutex mutex;
    std::set<BoardThread*> open;
};

OpenThreads& Open() {
    static OpenThreads* const threads = new OpenThreads;
    return *threads;
}

// The board thread this thread is, if any.
thread_local BoardThread* current_board = nullptr;

}  // namespace

BoardThread::BoardThread() {
    {
        std::lock_guard lock(Open().mutex);
        Open().open.insert(this);
    }
    thread_ = std::thread([this] { Serve(); });
}

BoardThread::~BoardThread() { Close(); }

void BoardThread::AfterJobs(QObject* receiver, std::function<void()> done) {
    Run(
        receiver, [] { return true; }, [done = std::move(done)](bool) { done(); });
}

void BoardThread::Pause(std::chrono::milliseconds pause) {
    Post([pause] { PauseOnBoard(pause); });
}

void BoardThread::Post(std::function<void()> job) {
    {
        std::lock_guard lock(mutex_);
        if (closing_) return;
        jobs_.push_back(std::move(job));
    }
    changed_.notify_all();
}

void BoardThread::Deliver(std::function<void()> work) {
    std::lock_guard lock(mutex_);
    // Checked and queued under one lock, so nothing is queued once Close has set the flag.
    if (!closing_) QMetaObject::invokeMethod(&relay_, std::move(work), Qt::QueuedConnection);
}

void BoardThread::Serve() {
    current_board = this;
    for (;;) {
        std::function<void()> job;
        {
            std::unique_lock lock(mutex_);
            changed_.wait(lock, [this] { return closing_ || !jobs_.empty(); });
            // Closing wins over jobs still waiting.
            if (closing_) return;
            job = std::move(jobs_.front());
            jobs_.pop_front();
        }
        // Runs without the lock, so a job can call Post or Deliver without deadlock.
        job();
    }
}

void BoardThread::Close() {
    std::deque<std::function<void()>> dropped;
    {
        std::lock_guard lock(mutex_);
        closing_ = true;
        dropped.swap(jobs_);
    }
    changed_.notify_all();
    Disconnect();
    if (thread_.joinable()) thread_.join();
    // The job that ran last may have been the one that connected.
    Disconnect();
    std::lock_guard lock(Open().mutex);
    Open().open.erase(this);
}

void BoardThread::CloseAll() {
    std::set<BoardThread*> open;
    {
        std::lock_guard lock(Open().mutex);
        // Works on a copy because Close locks the same mutex to remove its entry.
        open = Open().open;
    }
    for (BoardThread* board : open) board->Close();
}

void PauseOnBoard(std::chrono::milliseconds pause) {
    BoardThread* board = current_board;
    if (board == nullptr) {
        std::this_thread::sleep_for(pause);
        return;
    }
    std::unique_lock lock(board->mutex_);
    // Close ends the pause early; a wake-up from Post doesn't, since the predicate stays false.
    board->changed_.wait_for(lock, pause, [board] { return board->closing_; });
}

}  // namespace morvane::utility
