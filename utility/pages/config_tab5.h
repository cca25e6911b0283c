// The "Battery" page: the battery module's versions, input power, thresholds, outputs,
// delay time and battery state, loaded in thirteen steps on its first showing and then
// polled, six values in rotation, while it is visible; its event flags latched in red
// indicators until "Clear".
#pragma once

#include "page.h"

#include <array>
#include <atomic>
#include <cstdint>

namespace morvane::utility {

class CDialogConfigTab5 : public Page {
    Q_OBJECT
public:
    static constexpr int kStatusField = 1020;  // "Status :", where a missing module shows "N/A"

    explicit CDialogConfigTab5(QWidget* parent = nullptr);
    ~CDialogConfigTab5() override;

    // The module's event handler, on the library's event thread: shows the indicator of
    // every set flag, and "Clear" for any set bit, on the UI thread; hides nothing.
    static void OnBatteryEvent(uint8_t value);

    // The readers, one per field or pair of fields, in the order of the staged load.
    enum class Reader {
        kMcuVersion, kHwVersion, kIgnition, kInputVoltage, kMdoLevels, kPowerMode, kThreshold,
        kBatteryState, kBatteryVoltage, kTemperature, kCapacity, kDelayTime, kDelayCount, kCount
    };

private:
    struct GroupUpdate;
    const Refresh& Read(Reader reader) const { return readers_[static_cast<std::size_t>(reader)]; }
    void Update(const GroupUpdate& update);
    void Poll();
    void ShowIndicators(uint8_t value);
    void ClearIndicators();

    const std::array<Refresh, static_cast<std::size_t>(Reader::kCount)> readers_;
};

// The one Battery page, as the event handler reaches it; null while there is none.
extern std::atomic<CDialogConfigTab5*> g_pBatteryPage;
// Which of the six polled values comes next: program-wide, never reset, one step per poll.
extern uint32_t g_batteryPollIndex;

}  // namespace morvane::utility
