/*
 * Turns SIGTERM and SIGINT into an ordinary end of the event loop: the handler writes one byte to
 * a socket pair, and a notifier on the other end calls QCoreApplication::exit(0) from the loop. A
 * separate exit handler closes the event router first and the board threads after it.
 */
#include "orderly_exit.h"

#include "board_thread.h"
#include "event_router.h"

#include <QCoreApplication>
#include <QSocketNotifier>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <mutex>
#include <sys/socket.h>
#include <unistd.h>

namespace morvane::utility {
namespace {

constexpr int kSignals[] = {SIGTERM, SIGINT};

// The write end the handler reaches; -1 while no QuitOnSignals exists.
volatile sig_atomic_t signal_pipe = -1;

extern "C" void OnQuitSignal(int) {
    // write() may change errno, and the interrupted code may be about to read it, so the value is
    // put back.
    const int saved = errno;
    if (signal_pipe >= 0) {
        const char byte = 1;
        (void)!write(signal_pipe, &byte, 1);
    }
    errno = saved;
}

void Release() {
    EventRouter::Close();
    BoardThread::CloseAll();
}

}  // namespace

QuitOnSignals::QuitOnSignals() {
    int ends[2];
    if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0, ends) != 0) return;
    pipe_ = {ends[0], ends[1]};
    notifier_ = new QSocketNotifier(pipe_[0], QSocketNotifier::Read, this);
    connect(notifier_, &QSocketNotifier::activated, this, [this] {
        char bytes[16];
        while (read(pipe_[0], bytes, sizeof bytes) > 0) {
        }
        QCoreApplication::exit(0);
    });
    // Set before the handlers are installed, so that the first signal already finds an end to
    // write to.
    signal_pipe = pipe_[1];
    struct sigaction action {};
    action.sa_handler = OnQuitSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    for (int signal : kSignals) sigaction(signal, &action, nullptr);
}

QuitOnSignals::~QuitOnSignals() {
    // The default actions return before the ends are closed, so that a later signal does not write
    // to a closed one.
    for (int signal : kSignals) std::signal(signal, SIG_DFL);
    signal_pipe = -1;
    delete notifier_;
    for (int end : pipe_)
        if (end >= 0) close(end);
}

void ReleaseAtExit() {
    static std::once_flag once;
    std::call_once(once, [] { std::atexit(Release); });
}

}  // namespace morvane::utility
