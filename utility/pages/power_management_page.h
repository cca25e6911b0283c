// The "Config 3" page: power management: the low-battery protection level, the power type, the
// delayed power-off and power-on timers and the RTC wake-up alarm.
#pragma once

#include "page.h"

namespace morvane::utility {

class PowerManagementPage : public Page {
    Q_OBJECT
public:
    // Its controls.
    enum Id {
        kProtectionLevel = 1001,
        kSetProtectionLevel = 1002,
        kPowerType = 1003,
        kDelayOff = 1004,
        kDelayOn = 1005,
        kProtectionLevelList = 1006,
        kGetPowerType = 1007,
        kDelayOffList = 1008,
        kDelayOnList = 1009,
        kPowerOffTimer = 1010,
        kPowerOffTimerList = 1011,
        kPowerOnTimer = 1012,
        kPowerOnTimerList = 1013,
        kSetDelay = 1014,
        kRtcFunction = 1015,
        kRtcFunctionList = 1016,
        kSetRtcFunction = 1017,
        kAlarmHour = 1018,
        kAlarmHourList = 1019,
        kAlarmMinute = 1020,
        kAlarmMinuteList = 1021,
        kAlarmSecond = 1022,
        kAlarmSecondList = 1023,
        kSetAlarm = 1024,
    };

    PowerManagementPage(const PageServices& services, QWidget* parent = nullptr);

private:
    void SetAlarm();

    const Reader protection_level_;
    const Reader power_type_;
    const Reader delay_;
    const Reader alarm_;
    const Reader rtc_function_;
};

}  // namespace morvane::utility
