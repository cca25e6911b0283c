/*
 * Registers the commands that change the board and sends their settings to it. A command with
 * arguments has two callbacks: one checks the typed words and turns them into numbers, the other
 * passes those numbers to the library and relies on the check having run before it. Both share an
 * argument struct through a shared_ptr, because they and the parser's options are used after the
 * function that built them has returned. The result of a library call goes through Require
 * together with the call's name. The watchdog command also consults the agent's state, before it
 * sends anything and again afterwards.
 */
#include "setting_commands.h"

#include "Morvane.h"
#include "agent_state.h"
#include "argument_parsing.h"
#include "board_failure.h"
#include "board_vocabulary/limits.h"
#include "board_vocabulary/sim_routing.h"
#include "group_settings.h"

#include <algorithm>
#include <array>
#include <ctime>
#include <iostream>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace morvane::cli {
namespace {

// A command that makes the board act, without arguments.
struct Action {
    std::string_view path;
    std::string_view help;
    // Passed to Require beside the result of act, so it has to name the same function.
    std::string_view call;
    int32_t (*act)();
};

constexpr std::array kActions{
    Action{"save", "Make the MCU store its current settings in its flash", "SetFlashUpdate", SetFlashUpdate},
    Action{"defaults", "Make the MCU return to its default settings", "SetLoadDefault", SetLoadDefault},
    Action{"battery save", "Make the battery module store its settings in its flash", "ExBat_SetFlashUpdate",
           ExBat_SetFlashUpdate},
};

void AddAction(CommandTree& tree, const Action& action) {
    // The callback keeps a reference to the entry, not a copy, so the Action must outlive the
    // command tree's use of it; the entries of kActions have static storage.
    tree.Add(action.path, std::string(action.help), [&action] {
        Require(action.call, action.act());
        return static_cast<int>(kExitSuccess);
    });
}

// --enable and --disable: `state` becomes 1 or 0, and stays empty when neither is given.
void AddEnableFlags(CLI::App& app, const std::string& what, std::optional<int32_t>& state) {
    // Both callbacks write through a reference to state, so callers pass a member of the struct
    // that their command's callbacks keep alive, not a local variable.
    CLI::Option* enable = app.add_flag_callback(
        "--enable", [&state] { state = 1; }, "Enable " + what);
    CLI::Option* disable = app.add_flag_callback(
        "--disable", [&state] { state = 0; }, "Disable " + what);
    // Giving both flags is a usage error, so their order on the command line never decides the
    // outcome.
    enable->excludes(disable);
}

// The board's watchdog has one owner. While morvane-agent feeds it (its fresh state file
// says so), a setting that would stop the feeding (switching it off, or a time-out no
// longer than the agent's feeding interval) is refused unless forced.
std::optional<int> RefusedWhileTheAgentFeeds(const AgentState& agent, std::optional<int32_t> enabled,
                                             std::optional<int32_t> timeout, bool force) {
    // Empty when the agent is not feeding the watchdog; then the setting goes ahead without a word
    // from here.
    const std::optional<int> fed = agent.FedWatchdogTimeout();
    if (!fed) return std::nullopt;
    // This warning appears for whatever setting is given while the agent feeds, also for one that
    // is harmless or forced; the refusal below is a separate decision.
    std::cerr << "morvane: warning: morvane-agent (pid " << agent.pid() << ") feeds the board's watchdog every "
              << *fed / 2 << " s (time-out " << *fed
              << " s); its settings are the agent's ([Watchdog] in /etc/morvane/agent.conf)" << std::endl;
    // With a fed time-out of 60 s the agent feeds every 30 s, so a new time-out of 30 is refused
    // and 31 passes. The division drops the remainder, so 61 gives 30 as well. An empty enabled
    // does not compare equal to 0, so a command without --disable is judged by its time-out alone.
    const bool stops = enabled == 0 || (timeout && *timeout <= *fed / 2);
    if (!stops || force) return std::nullopt;
    std::cerr << "morvane: refused: "
              << (enabled == 0 ? std::string("switching the watchdog off")
                               : "a time-out of " + std::to_string(*timeout) + " s, no longer than the agent's feeding")
              << " would let the board reset the computer or stop the agent's guard; change [Watchdog] in "
                 "/etc/morvane/agent.conf, or give --force (nothing was sent)"
              << std::endl;
    return kExitRefused;
}

// A watchdog switched on that nothing feeds is a reset to come.
void WarnIfNothingFeeds(const AgentState& agent, std::optional<int32_t> enabled, std::optional<int32_t> timeout) {
    // Only an explicit --enable brings this warning; changing the time-out alone does not, since
    // the command then does not know whether the watchdog is on.
    if (enabled != 1 || agent.FedWatchdogTimeout()) return;
    std::cerr << "morvane: warning: nothing feeds the board's watchdog: the board will reset the computer "
              << (timeout ? std::to_string(*timeout) + " s" : std::string("its time-out"))
              << " after the last feed; let morvane-agent feed it ([Watchdog] Enable=yes in /etc/morvane/agent.conf)"
              << std::endl;
}

void AddWatchdog(CommandTree& tree) {
    struct Arguments {
        std::optional<int32_t> enabled;
        std::string timeout_text;
        std::optional<int32_t> timeout;
        bool force = false;
    };
    auto args = std::make_shared<Arguments>();
    tree.Node("watchdog", "The board's hardware watchdog");
    CLI::App& app = tree.Add(
        "watchdog set", "Enable or disable the watchdog and set its time-out",
        [args] {
            // Read once when the command runs, so the refusal and the closing warning work from
            // the same agent state.
            const AgentState agent = ReadAgentState();
            // This has to stay ahead of the first Set call, because the refusal tells the user
            // that nothing was sent.
            if (const auto refused = RefusedWhileTheAgentFeeds(agent, args->enabled, args->timeout, args->force))
                return *refused;
            // The time-out first, so that a watchdog being enabled never counts the old one.
            if (args->timeout) Require("SetWatchdogTimer", SetWatchdogTimer(*args->timeout));
            if (args->enabled) Require("SetWatchdogControl", SetWatchdogControl(*args->enabled));
            WarnIfNothingFeeds(agent, args->enabled, args->timeout);
            return static_cast<int>(kExitSuccess);
        },
        [args] {
            constexpr vocabulary::Range kTimeout = vocabulary::kWatchdogTimeoutSeconds;
            // Cleared first, so that the value comes from this check alone and stays empty when
            // --timeout is absent.
            args->timeout.reset();
            if (!args->timeout_text.empty())
                args->timeout = CheckedInteger(args->timeout_text, "--timeout", kTimeout.min, kTimeout.max);
            // At least one setting is needed: --force alone changes nothing and is turned down
            // here.
            if (!args->timeout && !args->enabled) {
                throw CLI::ValidationError("give --enable, --disable or --timeout");
            }
        });
    AddEnableFlags(app, "the watchdog", args->enabled);
    app.add_option("--timeout", args->timeout_text, "Time-out in seconds, 3 to 255");
    app.add_flag("--force", args->force,
                 "Set it even while morvane-agent feeds it and the setting would stop the feeding");
}

void AddAlarm(CommandTree& tree) {
    struct Arguments {
        std::string time;
        std::optional<int32_t> enabled;
        std::optional<TimeOfDay> alarm;
    };
    auto args = std::make_shared<Arguments>();
    tree.Node("alarm", "The RTC wake-up alarm: the board powers the computer on at this time of day");
    CLI::App& app = tree.Add(
        "alarm set", "Set the alarm time (HH:MM:SS) and enable or disable the wake-up",
        [args] {
            // Time and switch are independent: a part that was not given causes no call. When both
            // are given the time goes first, so the wake-up is not enabled with the previous time
            // still set.
            if (args->alarm) {
                Require("SetAlarmTimer", SetAlarmTimer(args->alarm->hour, args->alarm->minute, args->alarm->second));
            }
            if (args->enabled) Require("SetRTCControl", SetRTCControl(*args->enabled));
            return static_cast<int>(kExitSuccess);
        },
        [args] {
            args->alarm.reset();
            if (!args->time.empty()) args->alarm = CheckedTimeOfDay(args->time, "TIME");
            // Unlike the TIME of "rtc set", this one is optional, so the check must itself catch a
            // command that gives neither a time nor a flag.
            if (!args->alarm && !args->enabled) throw CLI::ValidationError("give TIME, --enable or --disable");
        });
    app.add_option("TIME", args->time, "Alarm time HH:MM:SS, 00:00:00 to 23:59:59");
    AddEnableFlags(app, "the wake-up by the alarm", args->enabled);
}

void AddClock(CommandTree& tree) {
    // The parser writes the typed text into time, and the check stores the parsed result in
    // chosen, which is all that the sending callback reads.
    auto time = std::make_shared<std::string>();
    auto chosen = std::make_shared<TimeOfDay>();
    tree.Node("rtc", "The board's real-time clock (a time of day, no date)");
    tree.Add("rtc sync", "Set the board's clock to the host's local time of day", [] {
        const std::time_t now = std::time(nullptr);
        std::tm local{};
        localtime_r(&now, &local);
        // localtime_r may give second 60 during a leap second; it is held to 59, the highest
        // second "rtc set" accepts.
        Require("SetRTCTimer", SetRTCTimer(local.tm_hour, local.tm_min, std::min(local.tm_sec, 59)));
        return static_cast<int>(kExitSuccess);
    });
    CLI::App& set = tree.Add(
        "rtc set", "Set the board's clock to TIME (HH:MM:SS)",
        [chosen] {
            Require("SetRTCTimer", SetRTCTimer(chosen->hour, chosen->minute, chosen->second));
            return static_cast<int>(kExitSuccess);
        },
        [time, chosen] { *chosen = CheckedTimeOfDay(*time, "TIME"); });
    set.add_option("TIME", *time, "Time of day HH:MM:SS, 00:00:00 to 23:59:59")->required();
}

// The SIM card each WWAN module can use: the board is told the module (0 or 1) and the
// choice among the module's two cards (0 or 1).
void AddSimRouting(CommandTree& tree) {
    struct Arguments {
        std::string module;
        std::string card;
        // Positions from 0, as SetSIMCardSelect takes them, not the numbers the user types: WWAN 1
        // or 2 becomes 0 or 1.
        int32_t chosen_module = 0;
        int32_t chosen_card = 0;
    };
    // Built once from the routing table and kept static, so the check can use both lists without
    // capturing them. A word is the number the user types and its value is the position in the
    // table: in a row listing cards 2 and 3, the word "3" stands for selection 1.
    static const auto [kModules, kCards] = [] {
        std::vector<Word> modules;
        // One list per module, indexed by table row without a bounds check, so kSimRouting may
        // have no more than two rows.
        std::array<std::vector<Word>, 2> cards;
        for (std::size_t module = 0; module < vocabulary::kSimRouting.size(); ++module) {
            const vocabulary::WwanModule& row = vocabulary::kSimRouting[module];
            modules.push_back({std::to_string(row.number), static_cast<int32_t>(module)});
            for (std::size_t selection = 0; selection < row.cards.size(); ++selection) {
                cards[module].push_back({std::to_string(row.cards[selection]), static_cast<int32_t>(selection)});
            }
        }
        return std::pair(modules, cards);
    }();
    auto args = std::make_shared<Arguments>();
    tree.Node("sim", "Which SIM card each WWAN module uses");
    CLI::App& app = tree.Add(
        "sim set", "Route SIM card CARD to WWAN module WWAN",
        [args] {
            Require("SetSIMCardSelect", SetSIMCardSelect(args->chosen_module, args->chosen_card));
            return static_cast<int>(kExitSuccess);
        },
        [args] {
            // The module has to be settled first, because it picks the list in which the card is
            // looked up: the same card number can stand for a different selection on the other
            // module.
            args->chosen_module = ChooseWord(kModules, args->module, "WWAN");
            args->chosen_card = ChooseWord(kCards[static_cast<std::size_t>(args->chosen_module)], args->card,
                                           "CARD for WWAN " + args->module);
        });
    tree.SetWords(app.add_option("WWAN", args->module, "The WWAN module: 1 or 2")->required(),
                  {{"", PlainWords(kModules)}});
    // Pairs each WWAN word with the cards that module can use, taken from the same lists the check
    // reads, so the two cannot drift apart.
    std::vector<ValueWords> cards;
    for (std::size_t module = 0; module < kModules.size(); ++module)
        cards.push_back({kModules[module].word, PlainWords(kCards[module])});
    tree.SetWords(app.add_option("CARD", args->card, "The SIM card: 2 or 3 for WWAN 1, 1 or 2 for WWAN 2")->required(),
                  std::move(cards));
}

}  // namespace

void AddSettingCommands(CommandTree& tree) {
    AddGroupSettings(tree);
    // Taken by reference on purpose: AddAction holds on to the entry, and a loop copy would be
    // gone by the time the command runs.
    for (const Action& action : kActions) AddAction(tree, action);
    AddWatchdog(tree);
    AddAlarm(tree);
    AddClock(tree);
    AddSimRouting(tree);
}

}  // namespace morvane::cli
