// What a read-only socket lets through to the board: exactly the requests the library's
// query exports send, in shape (target, kind, command and payload length; through the
// battery tunnel, the inner query's target, command and payload length). Anything else,
// a query-kind frame carrying another command or another length included, is refused
// without reaching the line. The library's export rows are checked against these tables
// when it is compiled, so a query export cannot be added without its row here.
#pragma once

#include "frame_codec.h"
#include "wire_protocol.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <span>

namespace morvane::wire {

struct ReadOnlyRequest {
    uint8_t target;
    uint8_t command;
    uint8_t payload_length;
};

// Queries of the MCU and the PoE controller (kind KIND_QUERY).
inline constexpr std::array kReadOnlyMcuQueries = std::to_array<ReadOnlyRequest>({
    {TARGET_MCU, 0x01, 0}, {TARGET_MCU, 0x02, 0}, {TARGET_MCU, 0x03, 0}, {TARGET_MCU, 0x04, 0}, {TARGET_MCU, 0x0A, 0},
    {TARGET_MCU, 0x0B, 0}, {TARGET_MCU, 0x10, 0}, {TARGET_MCU, 0x11, 0}, {TARGET_MCU, 0x12, 0}, {TARGET_MCU, 0x13, 0},
    {TARGET_MCU, 0x15, 0}, {TARGET_MCU, 0x16, 0}, {TARGET_MCU, 0x17, 0}, {TARGET_MCU, 0x18, 0}, {TARGET_MCU, 0x19, 0},
    {TARGET_MCU, 0x1B, 0}, {TARGET_MCU, 0x1C, 0}, {TARGET_MCU, 0x21, 0}, {TARGET_MCU, 0x22, 0}, {TARGET_MCU, 0x23, 2},
    {TARGET_MCU, 0x24, 0}, {TARGET_MCU, 0x2D, 1}, {TARGET_MCU, 0x33, 0}, {TARGET_MCU, 0x36, 0}, {TARGET_MCU, 0x37, 0},
    {TARGET_MCU, 0x40, 0},
});
inline constexpr std::array kReadOnlyPoeQueries = std::to_array<ReadOnlyRequest>({
    {TARGET_POE, 0x04, 0},
    {TARGET_POE, 0x05, 0},
    {TARGET_POE, 0x06, 0},
    {TARGET_POE, 0x08, 0},
    {TARGET_POE, 0x0C, 1},
    {TARGET_POE, 0x10, 0},
});
// The battery module's queries, inside the tunnel (inner kind KIND_QUERY).
inline constexpr std::array kReadOnlyBatteryQueries = std::to_array<ReadOnlyRequest>({
    {EXBAT_TARGET_MODULE, 0x01, 0},
    {EXBAT_TARGET_MODULE, 0x02, 0},
    {EXBAT_TARGET_MODULE, 0x03, 0},
    {EXBAT_TARGET_MODULE, 0x04, 0},
    {EXBAT_TARGET_MODULE, 0x0A, 0},
    {EXBAT_TARGET_MODULE, 0x0B, 0},
    {EXBAT_TARGET_MODULE, 0x10, 0},
    {EXBAT_TARGET_MODULE, 0x12, 0},
    {EXBAT_TARGET_MODULE, 0x21, 0},
    {EXBAT_TARGET_SMART_BATTERY, 0x01, 0},
    {EXBAT_TARGET_SMART_BATTERY, 0x02, 0},
    {EXBAT_TARGET_SMART_BATTERY, 0x03, 0},
    {EXBAT_TARGET_SMART_BATTERY, 0x04, 0},
    {EXBAT_TARGET_SMART_BATTERY, 0x05, 0},
    {EXBAT_TARGET_SMART_BATTERY, 0x06, 0},
    {EXBAT_TARGET_SMART_BATTERY, 0x0A, 0},
    {EXBAT_TARGET_SMART_BATTERY, 0x0B, 0},
    {EXBAT_TARGET_SMART_BATTERY, 0x0C, 0},
});

constexpr bool Lists(std::span<const ReadOnlyRequest> table, uint8_t target, uint8_t command, std::size_t length) {
    return std::ranges::any_of(table, [&](const ReadOnlyRequest& row) {
        return row.target == target && row.command == command && row.payload_length == length;
    });
}

// Compile-time check for an export family: `table` holds a row for each of `rows` (each
// with a code and a request length) of `target`, and no other row of that target.
template <class Rows>
constexpr bool ListsExactly(std::span<const ReadOnlyRequest> table, uint8_t target, const Rows& rows) {
    const auto listed = std::ranges::count_if(table, [&](const ReadOnlyRequest& row) { return row.target == target; });
    return static_cast<std::size_t>(listed) == std::size(rows) && std::ranges::all_of(rows, [&](const auto& row) {
               return Lists(table, target, row.code, row.request_length);
           });
}

// Whether a request frame may go on the line from a read-only socket.
bool ReadOnlyAllows(const DecodedFrame& request);

}  // namespace morvane::wire
