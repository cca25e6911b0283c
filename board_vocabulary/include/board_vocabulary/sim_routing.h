// Which SIM card each WWAN module can use. The board is told the module (0 for WWAN 1,
// 1 for WWAN 2) and a selection (0 or 1) that picks one of the module's two cards.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string_view>

namespace morvane::vocabulary {

struct WwanModule {
    int32_t number;                // 1 or 2, as the board's labels name it
    std::string_view connector;    // "CN11"
    std::array<int32_t, 2> cards;  // the SIM card of selection 0 and of selection 1
};

// Indexed by the module code of GetSIMCardStatus and SetSIMCardSelect.
inline constexpr std::array<WwanModule, 2> kSimRouting{{
    {1, "CN11", {2, 3}},
    {2, "CN12", {1, 2}},
}};

// The SIM card that `selection` routes to module `module`; none outside the table.
constexpr std::optional<int32_t> SimCardOf(int64_t module, int64_t selection) {
    if (module < 0 || module > 1 || selection < 0 || selection > 1) return std::nullopt;
    return kSimRouting[static_cast<std::size_t>(module)].cards[static_cast<std::size_t>(selection)];
}

}  // namespace morvane::vocabulary
