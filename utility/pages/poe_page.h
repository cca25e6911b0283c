// The "PoE" page: a read-only view of the eight PoE ports (power state, output, link status) and
// the total output, which is polled every second while the page is visible.
#pragma once

#include "board_vocabulary/poe.h"
#include "page.h"

#include <array>

namespace morvane::utility {

class PoePage : public Page {
    Q_OBJECT
public:
    static constexpr int kPorts = vocabulary::kPoePorts;
    using PortFields = std::array<int, kPorts>;

    // Its controls.
    enum Id {
        kPowerButton = 1002,
        kTotal = 1004,
        kPowerPort1 = 1005,
        kOutputButton = 1007,
        kPowerPort2 = 1010,
        kPowerPort3 = 1012,
        kLinkButton = 1014,
        kPowerPort4 = 1015,
        kPowerPort5 = 1018,
        kPowerPort6 = 1020,
        kPowerPort7 = 1022,
        kPowerPort8 = 1025,
        kOutputPort1 = 1026,
        kOutputPort2 = 1027,
        kOutputPort3 = 1028,
        kOutputPort4 = 1032,
        kOutputPort5 = 1033,
        kOutputPort6 = 1034,
        kOutputPort7 = 1035,
        kOutputPort8 = 1036,
        kLinkPort1 = 1037,
        kLinkPort2 = 1038,
        kLinkPort3 = 1039,
        kLinkPort4 = 1040,
        kLinkPort5 = 1041,
        kLinkPort6 = 1042,
        kLinkPort7 = 1043,
        kLinkPort8 = 1044,
    };
    // The fields of ports 1 to 8, by column.
    static constexpr PortFields kPowerFields{kPowerPort1, kPowerPort2, kPowerPort3, kPowerPort4,
                                             kPowerPort5, kPowerPort6, kPowerPort7, kPowerPort8};
    static constexpr PortFields kOutputFields{kOutputPort1, kOutputPort2, kOutputPort3, kOutputPort4,
                                              kOutputPort5, kOutputPort6, kOutputPort7, kOutputPort8};
    static constexpr PortFields kLinkFields{kLinkPort1, kLinkPort2, kLinkPort3, kLinkPort4,
                                            kLinkPort5, kLinkPort6, kLinkPort7, kLinkPort8};

    PoePage(const PageServices& services, QWidget* parent = nullptr);

private:
    const Reader power_states_;
    const std::array<Reader, kPorts> outputs_;
    const Reader link_states_;
    const Reader total_;
};

}  // namespace morvane::utility
