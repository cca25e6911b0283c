/*
 * Answers register reads and writes from one byte array that also holds the samples. The
 * constructor loads the defaults and makes a first sample; later samples are made on demand, when
 * a read touches the data registers while the measure bit is set, so no clock runs here. Offsets
 * and the data format are looked up again for each sample, so a write to them shows in the next
 * one.
 */
#include "simulated_gsensor.h"

#include "board_defaults.h"

#include <algorithm>
#include <cmath>

namespace morvane::sim {
namespace {

constexpr uint8_t kOffsetX = 30;
constexpr uint8_t kActTapStatus = 43;
constexpr uint8_t kBwRate = 44;
constexpr uint8_t kIntSource = 48;
constexpr uint8_t kDataFormat = 49;
constexpr uint8_t kFifoStatus = 57;
constexpr uint8_t kMeasureBit = 0x08;
constexpr uint8_t kFullResolutionBit = 0x08;
constexpr double kOffsetStepG = 0.0156;  // one count of an offset register

}  // namespace

GSensor::GSensor(uint32_t seed) : rest_(defaults::kRestSample), jitter_(defaults::kSampleJitter), random_(seed) {
    registers_[0] = defaults::kGsensorDeviceId;
    registers_[kBwRate] = defaults::kGsensorBwRate;
    registers_[kPowerCtl] = defaults::kGsensorPowerCtl;
    registers_[kIntSource] = defaults::kGsensorIntSource;
    // Comes after the defaults are in place, and regardless of the measure bit, so that LastSample
    // has a reading from the start.
    TakeSample();
}

bool GSensor::IsReadOnly(uint8_t index) {
    return index == 0 || index == kActTapStatus || index == kIntSource || (index >= kDataX0 && index < kDataX0 + 6) ||
           index == kFifoStatus;
}

bool GSensor::Measuring() const { return (registers_[kPowerCtl] & kMeasureBit) != 0; }

std::vector<uint8_t> GSensor::Read(uint8_t first, std::size_t count) {
    if (first > kLastRegister) return {};
    const std::size_t available = std::min<std::size_t>(count, kLastRegister + 1 - first);
    // One unreadable register fails the whole read, but just when the clipped range covers it.
    if (unreadable_ && *unreadable_ >= first && *unreadable_ < first + available) return {};
    if (Measuring() && first < kDataX0 + 6 && first + available > kDataX0) TakeSample();
    return {registers_.begin() + first, registers_.begin() + first + available};
}

bool GSensor::Write(uint8_t first, std::span<const uint8_t> data) {
    // The empty check has to come before size() - 1, which would wrap around for no data.
    if (first < vocabulary::kFirstWritableRegister || data.empty() || first + data.size() - 1 > kLastRegister)
        return false;
    for (std::size_t i = 0; i < data.size(); ++i) {
        const auto index = static_cast<uint8_t>(first + i);
        if (!IsReadOnly(index)) registers_[index] = data[i];
    }
    return true;
}

std::array<int16_t, 3> GSensor::LastSample() const {
    std::array<int16_t, 3> sample{};
    for (std::size_t axis = 0; axis < 3; ++axis) {
        sample[axis] = static_cast<int16_t>(registers_[kDataX0 + 2 * axis] | (registers_[kDataX0 + 2 * axis + 1] << 8));
    }
    return sample;
}

// One reading per axis: the rest position, a little jitter and the axis's offset
// register, in the resolution that DATA_FORMAT selects, little-endian.
void GSensor::TakeSample() {
    const uint8_t format = registers_[kDataFormat];
    // Full resolution keeps 256 counts per g; otherwise the two range bits halve it per step, so
    // range 2 gives 256 >> 2 = 64.
    const int counts_per_g =
        (format & kFullResolutionBit) ? defaults::kCountsPerG : defaults::kCountsPerG >> (format & 0x03);
    std::uniform_int_distribution<int> jitter(-jitter_, jitter_);
    for (std::size_t axis = 0; axis < 3; ++axis) {
        const double g = (rest_[axis] + jitter(random_)) / static_cast<double>(defaults::kCountsPerG) +
                         static_cast<int8_t>(registers_[kOffsetX + axis]) * kOffsetStepG;
        // Clamped before the cast, since a value past 16 bits could change sign when narrowed.
        const auto value = static_cast<int16_t>(std::clamp(std::lround(g * counts_per_g), -32768L, 32767L));
        registers_[kDataX0 + 2 * axis] = static_cast<uint8_t>(value & 0xFF);
        registers_[kDataX0 + 2 * axis + 1] = static_cast<uint8_t>((value >> 8) & 0xFF);
    }
}

}  // namespace morvane::sim
