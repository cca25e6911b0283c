// Exports described as data: which bytes of a request payload carry each input (with
// its range) and which bytes or bits of a reply payload make each output. Each export
// has one named row; family_transaction.h turns a row into a transaction.
#pragma once

#include "command_catalog.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <initializer_list>
#include <span>

namespace morvane::api {

// A value inside a payload: `width` bits from bit `shift` of byte `offset`, or with
// width 16 a little-endian pair from `offset`; optionally sign-extended and scaled.
struct Field {
    uint8_t offset = 0;
    uint8_t shift = 0;
    uint8_t width = 8;
    bool is_signed = false;
    int32_t scale = 1;
};

constexpr Field Byte(uint8_t offset) { return {offset, 0, 8}; }
constexpr Field SignedByte(uint8_t offset) { return {offset, 0, 8, true}; }
constexpr Field Bit(uint8_t offset, uint8_t bit) { return {offset, bit, 1}; }
constexpr Field Bits(uint8_t offset, uint8_t shift, uint8_t width) { return {offset, shift, width}; }
constexpr Field Word(uint8_t offset, int32_t scale = 1) { return {offset, 0, 16, false, scale}; }
constexpr Field SignedWord(uint8_t offset) { return {offset, 0, 16, true}; }

int32_t ReadField(const Field& field, std::span<const uint8_t> bytes);
// ORs the low bits of `value` into place (the payload starts zeroed).
void WriteField(const Field& field, uint32_t value, std::span<uint8_t> bytes);

// An input: where it goes in the request payload and its range, compared unsigned.
struct Input {
    Field field;
    uint32_t min = 0;
    uint32_t max = 1;
};

constexpr Input Flag(Field field) { return {field, 0, 1}; }
constexpr Input Ranged(Field field, uint32_t min, uint32_t max) { return {field, min, max}; }

template <class T>
struct List {
    std::array<T, 4> items{};
    uint8_t count = 0;
    constexpr std::span<const T> Span() const { return {items.data(), count}; }
};

template <class... T>
constexpr List<Field> Outputs(T... fields) {
    return {{fields...}, static_cast<uint8_t>(sizeof...(T))};
}
template <class... T>
constexpr List<Input> Inputs(T... inputs) {
    return {{inputs...}, static_cast<uint8_t>(sizeof...(T))};
}

using wire::kAnyLengthAboveOne;

struct CommandLayout {
    uint8_t code = 0;
    List<Input> inputs{};          // checked in order, then packed into the request
    uint8_t request_length = 0;    // payload bytes sent
    uint8_t fixed_first_byte = 0;  // a constant request byte (SetFlashUpdate's 01)
    uint8_t reply_length = 0;      // accepted reply payload length (queries, battery rows)
    List<Field> outputs{};         // decoded from the reply, in parameter order

    constexpr bool AcceptsReply(std::size_t length) const {
        return reply_length == kAnyLengthAboveOne ? length > 1 : length == reply_length;
    }
};

// A row's shape from the command catalog: its code, its request and reply lengths, and a
// request byte the catalog allows one value for sent as that constant.
constexpr CommandLayout Layout(const wire::Command& command, List<Input> inputs = {}, List<Field> outputs = {}) {
    const bool fixed_first = command.request_length > 0 && command.values[0].min == command.values[0].max;
    return {.code = command.code,
            .inputs = inputs,
            .request_length = command.request_length,
            .fixed_first_byte = fixed_first ? command.values[0].min : uint8_t{0},
            .reply_length = command.answer_length,
            .outputs = outputs};
}
// Whether an argument lies in a request byte's range.
constexpr bool InRange(int32_t value, wire::ByteRange range) { return value >= range.min && value <= range.max; }
// An input filling request byte `offset` whole, in the catalog's range for that byte.
constexpr Input WholeByte(const wire::Command& command, uint8_t offset) {
    return Ranged(Byte(offset), command.values[offset].min, command.values[offset].max);
}

// Compile-time check of a family's table: no command code twice.
template <std::size_t N>
constexpr bool DistinctCodes(const std::array<CommandLayout, N>& rows) {
    for (std::size_t i = 0; i < N; ++i) {
        for (std::size_t j = i + 1; j < N; ++j) {
            if (rows[i].code == rows[j].code) return false;
        }
    }
    return true;
}

// Compile-time check of a family's table against the catalog: a row for each command the
// catalog lists for this route, target and kind, in the catalog's shape, and no other.
template <std::size_t N>
constexpr bool MatchesTheCatalog(const std::array<CommandLayout, N>& rows, wire::Route route, uint8_t target,
                                 uint8_t kind) {
    return DistinctCodes(rows) && N == wire::CountOf(route, target, kind) &&
           std::ranges::all_of(rows, [&](const CommandLayout& row) {
               return std::ranges::any_of(wire::kCommands, [&](const wire::Command& c) {
                   return c.Addresses(route, target, kind, row.code) && c.request_length == row.request_length &&
                          c.answer_length == row.reply_length;
               });
           });
}

// Checks the inputs' ranges in order and packs them, with the fixed first byte, into a
// zeroed payload of at least the row's request length.
int32_t PackInputs(const CommandLayout& layout, std::initializer_list<int32_t> inputs, std::span<uint8_t> payload);
// RC_NULL_POINTER when any pointer is null.
int32_t CheckPointers(std::initializer_list<int32_t*> outputs);
// Writes each output from the reply payload, in parameter order.
void WriteOutputs(const CommandLayout& layout, std::span<const uint8_t> payload,
                  std::initializer_list<int32_t*> outputs);

}  // namespace morvane::api
