/*
 * Shows six groups of board settings and writes five of them back; the digital inputs can only be
 * read. Each group has one reader, made once in the constructor and shared by the page's load
 * steps and by the button of that group. A write takes its values from the lists, while readings
 * go to the separate fields beside them, so the two can differ. The numbers passed to the board
 * are the list indexes themselves, which ties the order of the items to the board's values.
 */
#include "pages/inputs_and_outputs_page.h"

#include "Morvane.h"
#include "pages/config_texts.h"
#include "text_rules.h"

namespace morvane::utility {
namespace {

using enum ControlKind;

// Each label has no id of its own and ends with the id of the field it describes. Lists and
// buttons have no such label, so they carry a name of their own at the end, which also tells the
// five "Set" buttons apart. Label rectangles give only a position; the other controls give their
// size too.
std::vector<Control> InputsAndOutputsLayout() {
    return {
        {kGroupBox, kNoId, {7, 7, 222, 101}, "GPO"},
        {kLabel, kNoId, {25, 27}, "GPO1 :", kPlain, InputsAndOutputsPage::kGpo1},
        {kField, InputsAndOutputsPage::kGpo1, {55, 24, 40, 14}},
        {kList, InputsAndOutputsPage::kGpo1List, {103, 24, 48, 50}, {}, kPlain, kNoId, "GPO1 setting"},
        {kLabel, kNoId, {25, 46}, "GPO2 :", kPlain, InputsAndOutputsPage::kGpo2},
        {kField, InputsAndOutputsPage::kGpo2, {55, 43, 40, 14}},
        {kList, InputsAndOutputsPage::kGpo2List, {103, 43, 48, 50}, {}, kPlain, kNoId, "GPO2 setting"},
        {kLabel, kNoId, {25, 65}, "GPO3 :", kPlain, InputsAndOutputsPage::kGpo3},
        {kField, InputsAndOutputsPage::kGpo3, {55, 62, 40, 14}},
        {kList, InputsAndOutputsPage::kGpo3List, {103, 62, 48, 50}, {}, kPlain, kNoId, "GPO3 setting"},
        {kLabel, kNoId, {25, 84}, "GPO4 :", kPlain, InputsAndOutputsPage::kGpo4},
        {kField, InputsAndOutputsPage::kGpo4, {55, 81, 40, 14}},
        {kList, InputsAndOutputsPage::kGpo4List, {103, 81, 48, 50}, {}, kPlain, kNoId, "GPO4 setting"},
        {kButton, InputsAndOutputsPage::kSetGpo, {161, 41, 50, 36}, "Set", kPlain, kNoId, "Set GPO"},

        {kGroupBox, kNoId, {234, 7, 225, 101}, "GPI"},
        {kLabel, kNoId, {294, 27}, "GPI1 :", kPlain, InputsAndOutputsPage::kGpi1},
        {kField, InputsAndOutputsPage::kGpi1, {320, 24, 40, 14}},
        {kLabel, kNoId, {294, 46}, "GPI2 :", kPlain, InputsAndOutputsPage::kGpi2},
        {kField, InputsAndOutputsPage::kGpi2, {320, 43, 40, 14}},
        {kLabel, kNoId, {294, 65}, "GPI3 :", kPlain, InputsAndOutputsPage::kGpi3},
        {kField, InputsAndOutputsPage::kGpi3, {320, 62, 40, 14}},
        {kLabel, kNoId, {294, 84}, "GPI4 :", kPlain, InputsAndOutputsPage::kGpi4},
        {kField, InputsAndOutputsPage::kGpi4, {320, 81, 40, 14}},
        {kButton, InputsAndOutputsPage::kGetGpi, {367, 41, 50, 36}, "Get", kPlain, kNoId, "Get GPI"},

        {kGroupBox, kNoId, {7, 112, 222, 38}, "Wake On LAN"},
        {kLabel, kNoId, {25, 129}, "Wake On LAN :", kPlain, InputsAndOutputsPage::kWakeOnLan},
        {kField, InputsAndOutputsPage::kWakeOnLan, {77, 127, 40, 14}},
        {kList, InputsAndOutputsPage::kWakeOnLanList, {121, 127, 48, 50}, {}, kPlain, kNoId, "Wake On LAN setting"},
        {kButton, InputsAndOutputsPage::kSetWakeOnLan, {174, 125, 50, 17}, "Set", kPlain, kNoId, "Set Wake On LAN"},

        {kGroupBox, kNoId, {7, 154, 222, 37}, "External 12V"},
        {kLabel, kNoId, {27, 170}, "External 12V :", kPlain, InputsAndOutputsPage::kExternal12V},
        {kField, InputsAndOutputsPage::kExternal12V, {77, 167, 40, 14}},
        {kList, InputsAndOutputsPage::kExternal12VList, {121, 167, 48, 50}, {}, kPlain, kNoId, "External 12V setting"},
        {kButton, InputsAndOutputsPage::kSetExternal12V, {174, 166, 50, 17}, "Set", kPlain, kNoId, "Set External 12V"},

        {kGroupBox, kNoId, {7, 195, 222, 33}, "Mini PCIe CN9 Type"},
        {kLabel, kNoId, {54, 210}, "CN9 :", kPlain, InputsAndOutputsPage::kCn9},
        {kField, InputsAndOutputsPage::kCn9, {77, 207, 40, 14}},
        {kList, InputsAndOutputsPage::kCn9List, {121, 207, 48, 50}, {}, kPlain, kNoId, "CN9 setting"},
        {kButton, InputsAndOutputsPage::kSetCn9, {174, 205, 50, 17}, "Set", kPlain, kNoId, "Set CN9"},

        {kGroupBox, kNoId, {234, 112, 225, 116}, "Programmable LED"},
        {kLabel, kNoId, {239, 139}, "Programmable LED1 :", kPlain, InputsAndOutputsPage::kLed1},
        {kField, InputsAndOutputsPage::kLed1, {312, 136, 36, 14}},
        {kList, InputsAndOutputsPage::kLed1List, {352, 136, 48, 50}, {}, kPlain, kNoId, "Programmable LED1 setting"},
        {kLabel, kNoId, {239, 159}, "Programmable LED2 :", kPlain, InputsAndOutputsPage::kLed2},
        {kField, InputsAndOutputsPage::kLed2, {312, 156, 36, 14}},
        {kList, InputsAndOutputsPage::kLed2List, {352, 156, 48, 50}, {}, kPlain, kNoId, "Programmable LED2 setting"},
        {kLabel, kNoId, {239, 179}, "Programmable LED3 :", kPlain, InputsAndOutputsPage::kLed3},
        {kField, InputsAndOutputsPage::kLed3, {312, 176, 36, 14}},
        {kList, InputsAndOutputsPage::kLed3List, {352, 176, 48, 50}, {}, kPlain, kNoId, "Programmable LED3 setting"},
        {kLabel, kNoId, {239, 199}, "Programmable LED4 :", kPlain, InputsAndOutputsPage::kLed4},
        {kField, InputsAndOutputsPage::kLed4, {312, 196, 36, 14}},
        {kList, InputsAndOutputsPage::kLed4List, {352, 196, 48, 50}, {}, kPlain, kNoId, "Programmable LED4 setting"},
        {kButton, InputsAndOutputsPage::kSetLed, {405, 160, 50, 26}, "Set", kPlain, kNoId, "Set Programmable LED"},
    };
}

// In the order the page fills them.
std::vector<ListItems> InputsAndOutputsChoices() {
    // The position of an item is the value written: Selected returns an index and the commands
    // pass it on unchanged. Reordering or inserting items would therefore change what the board is
    // told, not just what the list shows.
    const QStringList levels = LevelItems();
    // ItemsOf calls the field's own text function for 0 and 1, so item 0 is "LED OFF", item 1 is
    // "LED ON", and list and field cannot drift apart in wording.
    const QStringList leds = ItemsOf(LedText, 2);
    const QStringList switches = ItemsOf(EnableStateText, 2);
    // The last number of each entry is the index chosen at creation, not a value read from the
    // board. The outputs start at 1 and the LEDs at 0, so pressing an untouched "Set" writes 1 to
    // all four outputs or 0 to all four LEDs.
    return {
        {InputsAndOutputsPage::kGpo1List, levels, 1},        {InputsAndOutputsPage::kGpo2List, levels, 1},
        {InputsAndOutputsPage::kGpo3List, levels, 1},        {InputsAndOutputsPage::kGpo4List, levels, 1},
        {InputsAndOutputsPage::kLed1List, leds, 0},          {InputsAndOutputsPage::kLed2List, leds, 0},
        {InputsAndOutputsPage::kLed3List, leds, 0},          {InputsAndOutputsPage::kLed4List, leds, 0},
        {InputsAndOutputsPage::kWakeOnLanList, switches, 0}, {InputsAndOutputsPage::kExternal12VList, switches, 1},
        {InputsAndOutputsPage::kCn9List, Cn9Items(), 1},
    };
}

}  // namespace

// Each reader pairs a board query with the fields it fills and the function that words each value.
// The order of the pairs matters: the first value the query delivers belongs to the first field.
// The readers are members because the commands below keep their addresses, which must stay valid
// as long as the page lives.
InputsAndOutputsPage::InputsAndOutputsPage(const PageServices& services, QWidget* parent)
    : Page(QStringLiteral("Config 2"), services.board, parent),
      gpo_(
          ExportReader(GetMDOStatus, {{kGpo1, LevelText}, {kGpo2, LevelText}, {kGpo3, LevelText}, {kGpo4, LevelText}})),
      gpi_(
          ExportReader(GetMDIStatus, {{kGpi1, LevelText}, {kGpi2, LevelText}, {kGpi3, LevelText}, {kGpi4, LevelText}})),
      led_(ExportReader(GetProgramLEDStatus, {{kLed1, LedText}, {kLed2, LedText}, {kLed3, LedText}, {kLed4, LedText}})),
      wake_on_lan_(ExportReader(GetWakeOnLanStatus, {{kWakeOnLan, EnableStateText}})),
      external_12v_(ExportReader(GetExternal12VStatus, {{kExternal12V, EnableStateText}})),
      cn9_(ExportReader(GetPCIE_SATA_Mode, {{kCn9, Cn9Text}})) {
    // The controls have to exist before anything looks them up by id, so this comes ahead of the
    // load plan and the button bindings.
    Build(InputsAndOutputsLayout(), InputsAndOutputsChoices());

    // One step for each group keeps the queries separate, so each group's fields are filled from
    // its own query alone.
    Plan({.steps = {Step(gpo_), Step(gpi_), Step(led_), Step(wake_on_lan_), Step(external_12v_), Step(cn9_)},
          .reloads_after_defaults = true});

    // The lambdas run when a button is pressed, not here, so they see the lists as they stand at
    // that moment. The indexes are read before Bound receives them, so the bound call holds plain
    // numbers and does not touch the controls. The reader at the end of each command is that of
    // the group just written.
    Bind(std::vector<Command>{
        {kSetGpo,
         [this] {
             // One call sets all four outputs, so the lists of the outputs the operator did not
             // touch count as well. If the GPO2 field reads "Low" while its list still stands at
             // index 1, changing only GPO1 and pressing "Set" also sends 1 for GPO2. The arguments
             // must stay in the order GPO1 to GPO4.
             return Bound(SetMDOControl, Selected(kGpo1List), Selected(kGpo2List), Selected(kGpo3List),
                          Selected(kGpo4List));
         },
         "Set MDO Success.", "Set MDO Failed!!!", &gpo_},
        {kSetLed,
         [this] {
             // The LEDs are written as a group too: to light only LED3, the lists must stand at 0,
             // 0, 1, 0, and any LED already lit goes out unless its list says 1.
             return Bound(SetProgramLEDControl, Selected(kLed1List), Selected(kLed2List), Selected(kLed3List),
                          Selected(kLed4List));
         },
         "Set Program LED Control Success.", "Set Program LED Control Failed!!!", &led_},
        {kSetWakeOnLan, [this] { return Bound(SetWakeOnLanControl, Selected(kWakeOnLanList)); },
         "Set Wake On Lan Success.", "Set Wake On Lan Failed!!!", &wake_on_lan_},
        // The failure text is exact, its spelling ("External1 2V") included.
        {kSetExternal12V, [this] { return Bound(SetExternal12VControl, Selected(kExternal12VList)); },
         "Set External 12V Control Success.", "Set External1 2V Control Failed!!!", &external_12v_},
        {kSetCn9, [this] { return Bound(SetPCIE_SATA_Mode, Selected(kCn9List)); }, "Set PCIE SATA Mode Success.",
         "Set PCIE SATA Mode Failed!!!", &cn9_},
    });
    // "Get" only re-reads the inputs and reports nothing.
    Bind(std::vector<Reread>{{.button = kGetGpi, .readers = {&gpi_}}});
}

}  // namespace morvane::utility
