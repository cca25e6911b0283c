// Tables indexed by an enum, checked when compiled: row i names enumerator i, for every
// enumerator up to the last.
#pragma once

#include <cstddef>
#include <iterator>

namespace morvane::daemon {

template <class Row, std::size_t N, class Enum>
constexpr bool RowsInOrder(const Row (&rows)[N], Enum Row::*key, Enum last) {
    if (N != static_cast<std::size_t>(last) + 1) return false;
    for (std::size_t i = 0; i < N; ++i) {
        if (static_cast<std::size_t>(rows[i].*key) != i) return false;
    }
    return true;
}

}  // namespace morvane::daemon
