// Hands work to the user-interface thread and waits until it is done; callable from
// any thread, the UI thread included (where the work runs at once).
#pragma once

#include <functional>

namespace morvane::utility {

// True when `work` ran; false when the UI thread no longer takes work (the program is
// ending, or there is no application), in which case it does not run.
bool RunOnUiThread(const std::function<void()>& work);

// Called on the UI thread when it stops serving (the main window is gone): releases
// every waiting thread and refuses later work.
void CloseUiThread();

}  // namespace morvane::utility
