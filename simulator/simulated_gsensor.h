// The board's three-axis accelerometer as the MCU sees it: a file of 58 one-byte
// registers (0 to 57) with a device id, read-only status and data registers, and X, Y
// and Z samples that jitter a little around the rest position while it measures.
#pragma once

#include "board_vocabulary/gsensor.h"

#include <array>
#include <cstdint>
#include <optional>
#include <random>
#include <span>
#include <vector>

namespace morvane::sim {

class GSensor {
public:
    static constexpr uint8_t kLastRegister = vocabulary::kLastGsensorRegister;
    static constexpr uint8_t kDataX0 = 50;
    static constexpr uint8_t kPowerCtl = 45;

    explicit GSensor(uint32_t seed);

    // Reads `count` consecutive registers from `first`, as many as exist (none past
    // register 57). A read that covers the data registers takes a fresh sample first.
    std::vector<uint8_t> Read(uint8_t first, std::size_t count);
    // Writes `data` from register `first`. False, and nothing written, when the range
    // leaves registers 1 to 57. Read-only registers keep their value, as on the chip.
    bool Write(uint8_t first, std::span<const uint8_t> data);

    uint8_t Register(uint8_t index) const { return registers_.at(index); }
    static bool IsReadOnly(uint8_t index);
    // Samples are only taken while the measure bit of POWER_CTL is set.
    bool Measuring() const;
    // The acceleration at rest, in g-counts of full resolution (256 per g).
    void SetRestPosition(std::array<int16_t, 3> counts) { rest_ = counts; }
    // How far a sample may stray from the rest position, in counts either side.
    void SetSampleJitter(int16_t counts) { jitter_ = counts; }
    // A register the sensor's bus fails to read: a read that covers it returns nothing.
    void SetUnreadable(std::optional<uint8_t> index) { unreadable_ = index; }
    std::array<int16_t, 3> LastSample() const;

private:
    void TakeSample();

    std::array<uint8_t, kLastRegister + 1> registers_{};
    std::array<int16_t, 3> rest_;
    int16_t jitter_;
    std::optional<uint8_t> unreadable_;
    std::mt19937 random_;
};

}  // namespace morvane::sim
