// What a read-only socket lets through to the board: exactly the requests the library's
// query exports could send, in shape (target, kind, command and payload length; through
// the battery tunnel, the inner query's target, command and payload length) and in value
// (each payload byte within what the export takes: PoE ports 1-8, the G-sensor's
// registers and counts, a SIM module 0-1). Anything else, a query-kind frame carrying
// another command, another length or a value no export sends included, is refused
// without reaching the line. The library's export rows, their input ranges among them,
// are checked against these tables when it is compiled, so that neither can drift from
// the other; the G-sensor's ranges are the board vocabulary's own constants.
#pragma once

#include "board_vocabulary/gsensor.h"
#include "frame_codec.h"
#include "wire_protocol.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <optional>
#include <span>

namespace morvane::wire {

// The values a payload byte may have.
struct ByteRange {
    uint8_t min = 0;
    uint8_t max = 0xFF;
    constexpr bool operator==(const ByteRange&) const = default;
};

struct ReadOnlyRequest {
    uint8_t target;
    uint8_t command;
    uint8_t payload_length;
    std::array<ByteRange, 2> values{};  // of the payload's bytes, in order
};

inline constexpr ByteRange kGsensorFirstRegister{0, static_cast<uint8_t>(vocabulary::kLastGsensorRegister)};
inline constexpr ByteRange kGsensorCount{1, static_cast<uint8_t>(vocabulary::kMaxGsensorRead)};
inline constexpr ByteRange kPoePort{1, 8};
inline constexpr ByteRange kSimModule{0, 1};

// Queries of the MCU and the PoE controller (kind KIND_QUERY).
inline constexpr std::array kReadOnlyMcuQueries = std::to_array<ReadOnlyRequest>({
    {TARGET_MCU, 0x01, 0}, {TARGET_MCU, 0x02, 0},
    {TARGET_MCU, 0x03, 0}, {TARGET_MCU, 0x04, 0},
    {TARGET_MCU, 0x0A, 0}, {TARGET_MCU, 0x0B, 0},
    {TARGET_MCU, 0x10, 0}, {TARGET_MCU, 0x11, 0},
    {TARGET_MCU, 0x12, 0}, {TARGET_MCU, 0x13, 0},
    {TARGET_MCU, 0x15, 0}, {TARGET_MCU, 0x16, 0},
    {TARGET_MCU, 0x17, 0}, {TARGET_MCU, 0x18, 0},
    {TARGET_MCU, 0x19, 0}, {TARGET_MCU, 0x1B, 0},
    {TARGET_MCU, 0x1C, 0}, {TARGET_MCU, 0x21, 0},
    {TARGET_MCU, 0x22, 0}, {TARGET_MCU, 0x23, 2, {kGsensorFirstRegister, kGsensorCount}},
    {TARGET_MCU, 0x24, 0}, {TARGET_MCU, 0x2D, 1, {kSimModule}},
    {TARGET_MCU, 0x33, 0}, {TARGET_MCU, 0x36, 0},
    {TARGET_MCU, 0x37, 0}, {TARGET_MCU, 0x40, 0},
});
inline constexpr std::array kReadOnlyPoeQueries = std::to_array<ReadOnlyRequest>({
    {TARGET_POE, 0x04, 0},
    {TARGET_POE, 0x05, 0},
    {TARGET_POE, 0x06, 0},
    {TARGET_POE, 0x08, 0},
    {TARGET_POE, 0x0C, 1, {kPoePort}},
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

// Whether `table` lists this request, its payload's values included.
constexpr bool Passes(std::span<const ReadOnlyRequest> table, uint8_t target, uint8_t command,
                      std::span<const uint8_t> payload) {
    return std::ranges::any_of(table, [&](const ReadOnlyRequest& row) {
        if (row.target != target || row.command != command || row.payload_length != payload.size()) return false;
        for (std::size_t i = 0; i < payload.size() && i < row.values.size(); ++i) {
            if (payload[i] < row.values[i].min || payload[i] > row.values[i].max) return false;
        }
        return true;
    });
}

// The row of `table` for this command, if any.
constexpr std::optional<ReadOnlyRequest> RowOf(std::span<const ReadOnlyRequest> table, uint8_t target,
                                               uint8_t command) {
    for (const ReadOnlyRequest& row : table) {
        if (row.target == target && row.command == command) return row;
    }
    return std::nullopt;
}

// Compile-time check for an export family: `table` holds a row for each of `rows` (each
// with a code, a request length and its inputs) of `target`, and no other row of that
// target; each input's range is the table's for its byte.
template <class Rows>
constexpr bool ListsExactly(std::span<const ReadOnlyRequest> table, uint8_t target, const Rows& rows) {
    const auto listed = std::ranges::count_if(table, [&](const ReadOnlyRequest& row) { return row.target == target; });
    return static_cast<std::size_t>(listed) == std::size(rows) && std::ranges::all_of(rows, [&](const auto& row) {
               const auto listed_row = RowOf(table, target, row.code);
               if (!listed_row || listed_row->payload_length != row.request_length) return false;
               return std::ranges::all_of(row.inputs.Span(), [&](const auto& input) {
                   return input.field.offset < listed_row->values.size() &&
                          listed_row->values[input.field.offset] ==
                              ByteRange{static_cast<uint8_t>(input.min), static_cast<uint8_t>(input.max)};
               });
           });
}

// Whether a request frame may go on the line from a read-only socket.
bool ReadOnlyAllows(const DecodedFrame& request);

}  // namespace morvane::wire
