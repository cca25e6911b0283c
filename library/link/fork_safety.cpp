// After fork the child has one thread (the one that forked) and copies of the parent's
// descriptors, some of which refer to what the parent still uses: its line, the receive
// thread's epoll set and stop descriptor. The child's library forgets the parent's
// connection without touching any of it, has no delivery thread and no waiting event,
// and is disconnected; its Connect makes a connection of its own. The locks whose state
// the child needs whole are held across the fork by the forking thread; they are only
// ever held briefly, so fork never waits for a call.
#include "device_events.h"
#include "device_link.h"
#include "ticket_lock.h"
#include "transaction.h"

#include <new>
#include <pthread.h>

namespace morvane::link {

void TicketLock::ResetInChild() {
    for (std::condition_variable& turn : turn_) new (&turn) std::condition_variable;
    next_ = serving_ = 0;
    mutex_.unlock();
}

namespace {

void BeforeFork() {
    Transaction::Lock().LockForFork();
    LockDeliveryForFork();
    DeviceLink::Instance().BeforeFork();
}

void AfterForkInParent() {
    DeviceLink::Instance().AfterForkInParent();
    UnlockDeliveryAfterFork();
    Transaction::Lock().UnlockAfterFork();
}

void AfterForkInChild() {
    DeviceLink::Instance().AfterForkInChild();
    ResetDeliveryInChild();
    Transaction::Lock().ResetInChild();
}

// The handlers are the library's: unloading it removes them.
[[gnu::constructor]] void WatchForks() { (void)pthread_atfork(BeforeFork, AfterForkInParent, AfterForkInChild); }

}  // namespace
}  // namespace morvane::link
