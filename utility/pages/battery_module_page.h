// The "Battery" page: the external battery module's versions, input power, thresholds,
// outputs, delay time and battery state, loaded in thirteen steps on its first showing
// (when the module answers) and then polled, six values in rotation, while it is
// visible; its event flags latched in red indicators until "Clear".
#pragma once

#include "page.h"

#include <array>
#include <cstdint>

namespace morvane::utility {

class BatteryModulePage : public Page {
    Q_OBJECT
public:
    static constexpr int kStatusField = 1020;  // "Status :", where a missing module shows "N/A"

    BatteryModulePage(const PageServices& services, QWidget* parent = nullptr);

    // The first selection asks whether the module answers before loading; when it does
    // not, "N/A" is final for the run.
    void OnSelected() override;

    // The readers, one per field or pair of fields, in the order of the staged load.
    enum class Value {
        kMcuVersion,
        kHwVersion,
        kIgnition,
        kInputVoltage,
        kMdoLevels,
        kPowerMode,
        kThreshold,
        kBatteryState,
        kBatteryVoltage,
        kTemperature,
        kCapacity,
        kDelayTime,
        kDelayCount,
        kCount
    };

private:
    const Reader& ReaderOf(Value value) const { return readers_[static_cast<std::size_t>(value)]; }
    void Poll();
    // Shows the indicator of every set flag, and "Clear" for any set bit; hides nothing.
    void ShowIndicators(uint8_t value);
    void ClearIndicators();

    const std::array<Reader, static_cast<std::size_t>(Value::kCount)> readers_;
};

}  // namespace morvane::utility
