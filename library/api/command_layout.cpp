/*
 * Moves values between payload bytes and an export's parameters as the fields of its row direct.
 * PackInputs range-checks each argument and places it with WriteField; WriteOutputs stores what
 * ReadField decodes, through pointers that must have passed CheckPointers beforehand.
 */
#include "command_layout.h"

#include "Morvane.h"

#include <algorithm>

namespace morvane::api {

int32_t ReadField(const Field& field, std::span<const uint8_t> bytes) {
    uint32_t raw = bytes[field.offset];
    if (field.width == 16) raw |= static_cast<uint32_t>(bytes[field.offset + 1]) << 8;
    raw = (raw >> field.shift) & ((1u << field.width) - 1);
    int32_t value = static_cast<int32_t>(raw);
    // A set top bit means a negative value: with width 8, raw 0xFE is 254, and 254 - 256 gives -2.
    // Scaling comes after this step.
    if (field.is_signed && (raw >> (field.width - 1)) != 0) value -= static_cast<int32_t>(1u << field.width);
    return value * field.scale;
}

void WriteField(const Field& field, uint32_t value, std::span<uint8_t> bytes) {
    const uint32_t placed = (value & ((1u << field.width) - 1)) << field.shift;
    bytes[field.offset] |= static_cast<uint8_t>(placed);
    if (field.width == 16) bytes[field.offset + 1] |= static_cast<uint8_t>(placed >> 8);
}

int32_t PackInputs(const CommandLayout& layout, std::initializer_list<int32_t> inputs, std::span<uint8_t> payload) {
    payload[0] = layout.fixed_first_byte;
    const int32_t* value = inputs.begin();
    for (const Input& input : layout.inputs.Span()) {
        // A negative argument turns into a huge unsigned number, so -1 fails the maximum test.
        // Values pair with the row's inputs by position, so the caller must pass one for each.
        const auto unsigned_value = static_cast<uint32_t>(*value++);
        if (unsigned_value < input.min || unsigned_value > input.max) return RC_BAD_ARGUMENT;
        WriteField(input.field, unsigned_value, payload);
    }
    return RC_SUCCESS;
}

int32_t CheckPointers(std::initializer_list<int32_t*> outputs) {
    return std::all_of(outputs.begin(), outputs.end(), [](int32_t* p) { return p != nullptr; }) ? RC_SUCCESS
                                                                                                : RC_NULL_POINTER;
}

void WriteOutputs(const CommandLayout& layout, std::span<const uint8_t> payload,
                  std::initializer_list<int32_t*> outputs) {
    int32_t* const* out = outputs.begin();
    // Needs a pointer for each of the row's fields.
    for (const Field& field : layout.outputs.Span()) **out++ = ReadField(field, payload);
}

}  // namespace morvane::api
