// The receive thread's priority. Left as the process has it unless MORVANE_REALTIME asks
// for a real-time thread: a program that never asked must not find one in its process.
#pragma once

namespace morvane::link {

// True when MORVANE_REALTIME is set to anything but "" or "0".
bool RealTimeRequested();
// Asks for SCHED_FIFO at the highest priority for the calling thread; when refused, for
// the highest nice value the system grants; when that is refused too, changes nothing.
void RaiseToRealTime();

}  // namespace morvane::link
