// A process-wide object built on first use and never destroyed: exports and callback
// threads may still run while the process exits. It lives in the library's static storage,
// not on the heap, so that unloading the library (dlclose) takes it along and leaks nothing.
#pragma once

#include <new>

namespace morvane::link {

template <class T>
T& NeverDestroyed() {
    alignas(T) static unsigned char storage[sizeof(T)];
    static T* const object = new (storage) T;
    return *object;
}

}  // namespace morvane::link
