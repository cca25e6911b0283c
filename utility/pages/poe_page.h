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
        kOutputButton = 1007,
        kLinkButton = 1014,
    };
    // The fields of ports 1 to 8, by column.
    static constexpr PortFields kPowerFields{1005, 1010, 1012, 1015, 1018, 1020, 1022, 1025};
    static constexpr PortFields kOutputFields{1026, 1027, 1028, 1032, 1033, 1034, 1035, 1036};
    static constexpr PortFields kLinkFields{1037, 1038, 1039, 1040, 1041, 1042, 1043, 1044};

    PoePage(const PageServices& services, QWidget* parent = nullptr);

private:
    const Reader power_states_;
    const std::array<Reader, kPorts> outputs_;
    const Reader link_states_;
    const Reader total_;
};

}  // namespace morvane::utility
