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
    // Its controls.
    enum Id {
        kMcuVersion = 1001,
        kSystemUpdate = 1002,
        kHwVersion = 1003,
        kIgnition = 1004,
        kInputVoltage = 1005,
        kMdo1Choice = 1006,
        kMdoSet = 1007,
        kMdo2Choice = 1008,
        kDelayChoice = 1009,
        kThreshold = 1010,
        kPowerMode = 1012,
        kBatteryUpdate = 1014,
        kMdo1 = 1015,
        kClear = 1017,
        kMdo2 = 1018,
        kStatusField = 1020,  // "Status :", where a missing module shows "N/A"
        kBatteryVoltage = 1022,
        kSave = 1024,
        kTemperature = 1025,
        kCapacity = 1026,
        kLowBattery = 1027,
        kUnderTemperature = 1028,
        kDelaySet = 1030,
        kOverTemperature = 1032,
        kVinLost = 1033,
        kDelayTime = 1036,
        kDelayCount = 1037,
    };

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
    uint32_t polls_ = 0;  // visible poll ticks: which of the six polled values comes next
};

}  // namespace morvane::utility
