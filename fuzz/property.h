// What every fuzz target shares: a property check that stops the run with the failed
// condition and its place, so that libFuzzer keeps the input as a crash.
#pragma once

#include <cstdio>
#include <cstdlib>

namespace morvane::fuzz {

[[noreturn]] inline void PropertyFailed(const char* condition, const char* file, int line) {
    std::fprintf(stderr, "property failed: %s (%s:%d)\n", condition, file, line);
    std::abort();
}

}  // namespace morvane::fuzz

#define PROPERTY(condition) ((condition) ? void() : ::morvane::fuzz::PropertyFailed(#condition, __FILE__, __LINE__))
