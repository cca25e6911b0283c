// The "Config 2" page: the four digital outputs and inputs, Wake On LAN, the external 12 V
// supply, the type of the mini PCIe slot CN9 and the four programmable LEDs.
#pragma once

#include "page.h"

namespace morvane::utility {

class InputsAndOutputsPage : public Page {
    Q_OBJECT
public:
    // Its controls.
    enum Id {
        kGpo1 = 1001,
        kSetGpo = 1002,
        kGpo2 = 1003,
        kGpo3 = 1004,
        kGpo4 = 1005,
        kGpo1List = 1006,
        kGetGpi = 1007,
        kGpo2List = 1008,
        kGpo3List = 1009,
        kGpi1 = 1010,
        kGpo4List = 1011,
        kGpi2 = 1012,
        kCn9List = 1013,
        kSetCn9 = 1014,
        kGpi3 = 1015,
        kLed1List = 1016,
        kSetLed = 1017,
        kGpi4 = 1018,
        kWakeOnLanList = 1019,
        kCn9 = 1020,
        kExternal12VList = 1021,
        kLed1 = 1022,
        kLed2List = 1023,
        kSetWakeOnLan = 1024,
        kWakeOnLan = 1025,
        kExternal12V = 1026,
        kLed2 = 1027,
        kLed3 = 1028,
        kLed3List = 1029,
        kSetExternal12V = 1030,
        kLed4 = 1032,
        kLed4List = 1046,
    };

    InputsAndOutputsPage(const PageServices& services, QWidget* parent = nullptr);

private:
    const Reader gpo_;
    const Reader gpi_;
    const Reader led_;
    const Reader wake_on_lan_;
    const Reader external_12v_;
    const Reader cn9_;
};

}  // namespace morvane::utility
