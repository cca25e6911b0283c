/*
 * Turns a table of board settings into "set" commands that share one implementation. Each row of
 * GroupSettings pairs the board calls with the words its members take, and AddGroupSetting
 * registers a command from it: a check step that resolves the typed words to a Member and a
 * number, and a run step that sends them. The check has to come first, because the run step
 * follows the pointer it leaves. Where a control call takes several values together, the run step
 * queries them, replaces one and sends the whole set back.
 */
#include "group_settings.h"

#include "Morvane.h"
#include "argument_parsing.h"
#include "board_failure.h"
#include "board_vocabulary/battery_module.h"
#include "board_vocabulary/io.h"
#include "board_vocabulary/power.h"
#include "did_you_mean.h"

#include <array>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace morvane::cli {
namespace {

namespace v = vocabulary;

using Values = std::array<int32_t, 4>;

// One value of a group setting: the word that names it (empty when the group has only
// this one) and its place among the values of the group's calls.
struct Member {
    std::string_view name;
    // Counts in the order in which the row's get fills Values, which need not be the order of the
    // members or of the set call's parameters. It must stay below 4, the size of Values.
    std::size_t index;
    std::vector<Word> words;
};

// "<noun> set [MEMBER] VALUE". When the group's values travel together (a switch byte
// of several bits), the current values are read first and only the member is changed.
struct GroupSetting {
    // May hold more than one word, as "battery gpo" does; " set" is appended to it to form the
    // command's path.
    std::string_view noun;
    std::string_view noun_help;
    std::string_view get_call;
    int32_t (*get)(Values&);  // null: the setting is one value, sent alone
    std::string_view set_call;
    // Receives the values in the order get left them and rearranges them where the control call
    // differs. For "delay set on-delay", the new value sits in x[1] and goes out as the third
    // argument of SetDelayTimeOption.
    int32_t (*set)(const Values&);
    std::vector<Member> members;
};

// The levels "0" to "count - 1".
std::vector<Word> LevelWords(std::size_t count) {
    std::vector<Word> words;
    for (std::size_t i = 0; i < count; ++i) words.push_back({std::to_string(i), static_cast<int32_t>(i)});
    return words;
}

// Members "1" to "count", member n at place n - 1.
std::vector<Member> NumberedMembers(int count, const std::vector<Word>& words) {
    std::vector<Member> members;
    // The names stop at "4" and Values has four places, so count must not exceed 4; a larger group
    // needs both extended.
    static constexpr std::array<std::string_view, 4> kNumbers{"1", "2", "3", "4"};
    for (int i = 0; i < count; ++i)
        members.push_back({kNumbers[static_cast<std::size_t>(i)], static_cast<std::size_t>(i), words});
    return members;
}

// The rows are built on the first call and stay at the same address until the program ends. The
// registered commands keep references to them, so the vector must remain static and unchanged.
const std::vector<GroupSetting>& GroupSettings() {
    static constexpr std::array<std::string_view, 2> kSwitch{"off", "on"};
    static const std::vector<Word> on_off = WordsOf(kSwitch);
    static const std::vector<Word> low_high = WordsOf(v::kLevels);
    // The shared word lists above are copied into the rows, so they have to be initialised before
    // this. The lambdas capture nothing, which is what lets them convert to the plain function
    // pointers of GroupSetting.
    static const std::vector<GroupSetting> settings = {
        {"wwan",
         "The WWAN radio modules 1 and 2, and the wake-up by WWAN 1",
         "GetWWANStatus",
         [](Values& x) { return GetWWANStatus(&x[0], &x[1], &x[2]); },
         "SetWWANControl",
         [](const Values& x) { return SetWWANControl(x[0], x[1], x[2]); },
         {{"1", 0, on_off}, {"2", 2, on_off}, {"wakeup", 1, on_off}}},
        {"wifi", "The WiFi modules 1 and 2", "GetWiFiStatus",
         [](Values& x) { return GetWiFiStatus(&x[0], &x[1], &x[2], &x[3]); }, "SetWiFiControl",
         [](const Values& x) { return SetWiFiControl(x[0], x[1], x[2], x[3]); },
         NumberedMembers(v::kWifiModules, on_off)},
        {"bluetooth",
         "The Bluetooth module",
         {},
         nullptr,
         "SetBTControl",
         [](const Values& x) { return SetBTControl(x[0]); },
         {{"", 0, on_off}}},
        {"gps",
         "The GPS module",
         {},
         nullptr,
         "SetGPSControl",
         [](const Values& x) { return SetGPSControl(x[0]); },
         {{"", 0, on_off}}},
        {"usb", "The USB switches 1 to 3", "GetUSBStatus", [](Values& x) { return GetUSBStatus(&x[0], &x[1], &x[2]); },
         "SetUSBControl", [](const Values& x) { return SetUSBControl(x[0], x[1], x[2]); },
         NumberedMembers(v::kUsbSwitches, on_off)},
        {"gpo", "The digital outputs GPO 1 to 4", "GetMDOStatus",
         [](Values& x) { return GetMDOStatus(&x[0], &x[1], &x[2], &x[3]); }, "SetMDOControl",
         [](const Values& x) { return SetMDOControl(x[0], x[1], x[2], x[3]); },
         NumberedMembers(v::kDigitalOutputs, low_high)},
        {"led", "The programmable LEDs 1 to 4", "GetProgramLEDStatus",
         [](Values& x) { return GetProgramLEDStatus(&x[0], &x[1], &x[2], &x[3]); }, "SetProgramLEDControl",
         [](const Values& x) { return SetProgramLEDControl(x[0], x[1], x[2], x[3]); },
         NumberedMembers(v::kProgrammableLeds, on_off)},
        {"wake-on-lan",
         "Wake-on-LAN",
         {},
         nullptr,
         "SetWakeOnLanControl",
         [](const Values& x) { return SetWakeOnLanControl(x[0]); },
         {{"", 0, on_off}}},
        {"external-12v",
         "The external 12 V output",
         {},
         nullptr,
         "SetExternal12VControl",
         [](const Values& x) { return SetExternal12VControl(x[0]); },
         {{"", 0, on_off}}},
        {"pcie-mode",
         "The type of the mini-PCIe slot CN9",
         {},
         nullptr,
         "SetPCIE_SATA_Mode",
         [](const Values& x) { return SetPCIE_SATA_Mode(x[0]); },
         {{"", 0, WordsOf(v::kCn9Modes)}}},
        {"protection",
         "The low-battery protection level (show gives its voltages)",
         {},
         nullptr,
         "SetStartupShutdownOption",
         [](const Values& x) { return SetStartupShutdownOption(x[0]); },
         {{"", 0, LevelWords(v::kProtectionLevels.size())}}},
        // The query gives off-delay, on-delay, off switch, on switch; the control takes
        // off-delay, off switch, on-delay, on switch.
        {"delay",
         "The delayed power-off and power-on: their switches and their delays",
         "GetDelayTimeOption",
         [](Values& x) { return GetDelayTimeOption(&x[0], &x[1], &x[2], &x[3]); },
         "SetDelayTimeOption",
         [](const Values& x) { return SetDelayTimeOption(x[0], x[2], x[1], x[3]); },
         {{"off", 2, on_off},
          {"off-delay", 0, DurationWords(v::kPowerOffDelaySeconds)},
          {"on", 3, on_off},
          {"on-delay", 1, DurationWords(v::kPowerOnDelaySeconds)}}},
        {"battery gpo", "The battery module's digital outputs 1 and 2", "ExBat_GetMDOStatus",
         [](Values& x) { return ExBat_GetMDOStatus(&x[0], &x[1]); }, "ExBat_SetMDOControl",
         [](const Values& x) { return ExBat_SetMDOControl(x[0], x[1]); },
         NumberedMembers(v::kBatteryOutputs, low_high)},
        {"battery delay",
         "How long the battery module runs the computer once the input power is lost",
         {},
         nullptr,
         "ExBat_SetDelayTimeControl",
         [](const Values& x) { return ExBat_SetDelayTimeControl(x[0]); },
         {{"", 0, DurationWords(v::kBatteryDelaySeconds)}}},
    };
    return settings;
}

// "on, off" when every member takes the same words, else "off-delay: 20s, ...; on: on, off".
std::string ValueHelp(const GroupSetting& setting) {
    // Word lists are compared by their joined text, each against the first member's. The wwan
    // members share one list and give it once, while those of delay differ and are listed by name.
    // A setting with a single unnamed member always takes the short form.
    bool same = true;
    for (const Member& member : setting.members) {
        same = same && JoinWords(member.words) == JoinWords(setting.members.front().words);
    }
    if (same) return JoinWords(setting.members.front().words);
    std::string help;
    for (const Member& member : setting.members) {
        help += (help.empty() ? "" : "; ") + std::string(member.name) + ": " + JoinWords(member.words);
    }
    return help;
}

std::string MemberNames(const GroupSetting& setting) {
    std::string names;
    for (const Member& member : setting.members) names += (names.empty() ? "" : ", ") + std::string(member.name);
    return names;
}

std::vector<std::string> MemberWords(const GroupSetting& setting) {
    std::vector<std::string> words;
    for (const Member& member : setting.members) words.emplace_back(member.name);
    return words;
}

// Registers one row as a command. The noun's node carries the group's help, and the positionals
// are bound to strings in Arguments that the check step interprets after parsing.
void AddGroupSetting(CommandTree& tree, const GroupSetting& setting) {
    struct Arguments {
        std::string member = "";
        std::string value;
        const Member* chosen = nullptr;
        int32_t chosen_value = 0;
    };
    // Both lambdas hold a share of the arguments, so the strings that CLI11 writes into outlive
    // this function, and the run step sees what the check step stored.
    auto args = std::make_shared<Arguments>();
    // An empty first name marks a setting of one value. This reads the front member, so a row
    // needs at least one.
    const bool has_members = !setting.members.front().name.empty();
    tree.Node(setting.noun, std::string(setting.noun_help));
    CLI::App& app = tree.Add(
        std::string(setting.noun) + " set", has_members ? "Set one of them: MEMBER VALUE" : "Set it: VALUE",
        [&setting, args] {
            // Starts at zero for rows without a get; their set call reads only x[0], which is the
            // place their one member fills.
            Values values{};
            // The control call overwrites the whole group, so without this read the other members
            // would be sent as 0. For "gpo set 3 high" all four outputs are read, values[2] alone
            // is replaced, and all four are sent.
            if (setting.get) Require(setting.get_call, setting.get(values));
            values[args->chosen->index] = args->chosen_value;
            Require(setting.set_call, setting.set(values));
            return static_cast<int>(kExitSuccess);
        },
        [&setting, args] {
            // Cleared so that a member found by an earlier check cannot pass for a match now.
            args->chosen = nullptr;
            for (const Member& member : setting.members) {
                // Without a MEMBER option args->member keeps its default "", which equals the
                // empty name of the single member, so both kinds of setting go through the same
                // search.
                if (member.name == args->member) args->chosen = &member;
            }
            if (!args->chosen) {
                throw CLI::ValidationError("MEMBER", "must be one of " + MemberNames(setting) + " (got " +
                                                         args->member + ")" +
                                                         DidYouMean(args->member, MemberWords(setting)));
            }
            // The words depend on the member, so VALUE can only be interpreted once the member is
            // known: "off" takes a switch word, "off-delay" a duration.
            args->chosen_value = ChooseWord(args->chosen->words, args->value, "VALUE");
        });
    // Completion: the members, and for each member the words its value takes.
    std::vector<ValueWords> values;
    // Each list is keyed by its member's name. For a setting of one value the key is "", the same
    // key the MEMBER list uses below.
    for (const Member& member : setting.members) values.push_back({std::string(member.name), PlainWords(member.words)});
    if (has_members) {
        // Added ahead of VALUE because CLI11 fills positionals in the order they were added.
        tree.SetWords(app.add_option("MEMBER", args->member, "One of " + MemberNames(setting))->required(),
                      {{"", MemberWords(setting)}});
    }
    tree.SetWords(app.add_option("VALUE", args->value, ValueHelp(setting))->required(), std::move(values));
}

}  // namespace

// The loop variable has to be a reference: the lambdas capture the row by reference, and a copy
// made for each pass would be gone before a command runs.
void AddGroupSettings(CommandTree& tree) {
    for (const GroupSetting& setting : GroupSettings()) AddGroupSetting(tree, setting);
}

}  // namespace morvane::cli
