// The "Config 1" page: system information (BIOS and MCU versions, ignition, input voltage
// and frequency), the radio modules, the watchdog and who feeds it, and the SIM card
// routing.
#pragma once

#include "page.h"

#include <cstdint>

namespace morvane::utility {

class SystemAndRadiosPage : public Page {
    Q_OBJECT
public:
    // Its controls.
    enum Id {
        kBiosVersion = 1001,
        kSetWwan = 1002,
        kMcuVersion = 1003,
        kIgnition = 1004,
        kInputVoltage = 1005,
        kWwan1List = 1006,
        kSetWifi = 1007,
        kWwan2List = 1008,
        kWwanWakeupList = 1009,
        kWwan1 = 1010,
        kWifi1List = 1011,
        kWwan2 = 1012,
        kWifi2List = 1013,
        kSetBt = 1014,
        kWwanWakeup = 1015,
        kSimWwanList = 1016,
        kSetGps = 1017,
        kWatchdog = 1018,
        kBtList = 1019,
        kWifi1 = 1020,
        kGpsList = 1021,
        kWifi2 = 1022,
        kWatchdogList = 1023,
        kSetWatchdog = 1024,
        kSimRouting = 1025,
        kBt = 1026,
        kGps = 1027,
        kWatchdogTimeout = 1028,
        kWatchdogTimeoutList = 1029,
        kSetWatchdogTimeout = 1030,
        kInputFrequency = 1032,
        kUpdate = 1045,
        kSimCardList = 1046,
        kSetSim = 1047,
        kWatchdogOwner = 1101,  // who feeds the watchdog: one line of text below its settings
    };

    SystemAndRadiosPage(const PageServices& services, QWidget* parent = nullptr);

private:
    void Poll();
    void OnSimWwanChanged();
    void ShowWatchdogOwner();

    const Reader mcu_version_;
    const Reader ignition_;
    const Reader input_voltage_;
    const Reader input_frequency_;
    const Reader watchdog_;
    const Reader wwan_;
    const Reader wifi_;
    const Reader bt_;
    const Reader gps_;
    const Reader sim_routing_;
    uint32_t polls_ = 0;  // visible poll ticks: the input voltage and frequency by turns
};

}  // namespace morvane::utility
