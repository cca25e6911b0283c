/*
 * Holds the fixed table of messages the agent can write to the journal and finds a row in it by
 * name. JournalEntry calls Message once and keeps a pointer to the row, from which Journal later
 * takes the MESSAGE_ID, the priority and the kind. The table is constant and lives as long as the
 * program, so these pointers stay valid and threads can read it without a lock. The names tie the
 * table to the rest of the agent: callers pass them as plain strings, and they are matched when
 * the entry is built, not when the code is compiled.
 */
#include "journal_messages.h"

#include <array>
#include <stdexcept>
#include <string>

namespace morvane::agent {
namespace {

// Each row gives the name, the MESSAGE_ID of 32 hexadecimal digits, the priority and the kind,
// then a short title and a longer explanation. Names must be unique, because the lookup stops at
// the first match, and so must the ids, by which journal readers tell messages apart. A new id for
// an old message splits its entries in two for anyone who filters by it. The kind decides whether
// the recorder gets the entry: "" keeps it out. It need not follow the name: "input_back" is of
// kind "battery" and "boot_guard" of kind "ignition". The array's size follows from the rows.
constexpr std::array kRows{
    MessageRow{"sleep_key", "15b88937e0f64052ae5bde4c319445fd", kNotice, "key", "The board's sleep key was pressed",
               "The sleep key of the board was pressed. The agent acts as [SleepKey] Action= says, unless the key "
               "came within HoldoffSec= of the start or of a resume, or a program holds a sleep inhibitor."},
    MessageRow{"key_ignored", "11e284b75b834ea9a7baaa448ee89542", kInfo, "key", "A sleep key was not acted on",
               "The sleep key was pressed but nothing was done: Action=ignore, the hold-off after start or resume, "
               "a block inhibitor (see systemd-inhibit --list), or an action already requested. The entry says "
               "which."},
    MessageRow{"alarm_over_voltage", "02d246c3db1841f79f3df9baad8b8e66", kWarning, "alarm",
               "The board raised the over-voltage alarm",
               "The board measures a supply voltage above its limit. Check the vehicle's charging system."},
    MessageRow{"alarm_lower_voltage", "71ebbb88beec4c71907226830929ed2c", kWarning, "alarm",
               "The board raised the lower-voltage alarm",
               "The supply voltage is below the board's limit. If the alarm stays raised for "
               "LowerVoltageDelaySec=, the agent powers the computer off (LowerVoltageAction=). Check the "
               "vehicle's battery."},
    MessageRow{"alarm_over_temperature", "a8606f7b8d4747a5a4490b5a9fea1edd", kWarning, "alarm",
               "The board raised the over-temperature alarm",
               "The board is too hot. With OverTemperatureAction=poweroff the agent powers the computer off at "
               "once. Check the cooling and the fan."},
    MessageRow{"alarm_lower_temperature", "cafb0c27b2a741d381a7352bf87dedf8", kWarning, "alarm",
               "The board raised the lower-temperature alarm", "The board is below its working temperature."},
    MessageRow{"alarm_fan_error", "d70e6ba9b5fb4c47ae8b3e6c3dd8dc81", kWarning, "alarm",
               "The board raised the fan-error alarm", "The board reports a fault of its fan. Check the fan."},
    MessageRow{"alarm_cleared", "af927cf297e84bd5b631018d8460189b", kInfo, "alarm", "The board's alarms cleared",
               "The board reported its alarm flags; the alarms not listed are no longer raised."},
    MessageRow{"battery_low_backup_battery", "6e0c2a5a43e64be6925e2809d9c7c041", kWarning, "battery",
               "The battery module reports its battery low",
               "The battery module's battery is low. The agent acts at once (LowBatteryAction=)."},
    MessageRow{"battery_over_temperature", "2b4cb5f90a4546a6a2945489770e3971", kWarning, "battery",
               "The battery module reports over temperature", "The battery module's battery is too hot."},
    MessageRow{"battery_under_temperature", "c4aeb70bab9c437783aa9e5b899968e0", kWarning, "battery",
               "The battery module reports under temperature", "The battery module's battery is too cold."},
    MessageRow{"battery_vin_lost", "437871aeb48149ba90b776357d423218", kWarning, "battery",
               "The battery module reports the input voltage lost",
               "The computer runs on the battery module. Unless the supply comes back above the module's low "
               "threshold within InputLostDelaySec=, the agent acts (InputLostAction=)."},
    MessageRow{"input_back", "71a3d354a7c144108101460a1066066d", kNotice, "battery", "The input voltage is back",
               "The supply reads above the battery module's low threshold again."},
    MessageRow{"ignition_off", "29fc4664f637434fbe11dd0e7b325cfc", kNotice, "ignition", "The ignition went off",
               "The vehicle's ignition is off. With delayed power-off on, the board cuts the computer's power its "
               "delay later; the agent acts before (OffAction=, OffDelaySec=, BudgetSec=)."},
    MessageRow{"ignition_on", "22d39121144f40768faf3d7e8ca4d21b", kNotice, "ignition", "The ignition went on",
               "The vehicle's ignition is on."},
    MessageRow{"boot_guard", "94faa9f6215b4da685cabbe37bf46275", kNotice, "ignition",
               "The ignition is off since boot: the agent waits",
               "The computer was started with the ignition off (by the board's wake-up alarm or delayed power-on). "
               "The agent acts on it only once the ignition has been seen on, or after BootGraceSec=."},
    MessageRow{"countdown_started", "4e2dd83caa1a4d1181f21ee1eaaf400e", kNotice, "action", "A countdown started",
               "The agent will request the action named in MORVANE_ACTION= when the countdown ends, unless its "
               "cause goes away first. morvane agent shows it."},
    MessageRow{"countdown_cancelled", "f4fe75d8eb7b434aa6f4a4b2686bdf12", kNotice, "action",
               "A countdown was cancelled", "The cause of a pending action went away before it was requested."},
    MessageRow{"action_held", "abaa3dc0930c482895208d3b13e2a6a2", kWarning, "action",
               "A block inhibitor holds an action back",
               "A program holds a logind block inhibitor for shutdown or sleep. The agent waits, but only until "
               "the board's deadline minus BudgetSec=; then it acts anyway. See systemd-inhibit --list."},
    MessageRow{"action_requested", "0190f27374b04b6b83f6cd912deea01f", kNotice, "action",
               "The agent requested a power action",
               "The agent asked logind to power off, suspend or hibernate (MORVANE_ACTION=). Once asked, the "
               "action is not taken back."},
    MessageRow{"action_failed", "38ebf765dc214d949b152cdccc5d8ff6", kError, "action", "A power action failed",
               "logind could not be reached or refused the action. For a power-off the agent starts "
               "poweroff.target through the service manager instead. Check that systemd-logind runs."},
    MessageRow{"deadline_too_short", "06a8e11a436c43dcbc5455616767317f", kError, "action",
               "The board's delay leaves no time for a clean shutdown",
               "The board cuts the power sooner after the ignition goes off than OffDelaySec= plus BudgetSec=, or "
               "its delayed power-off is off. The entry names the command that mends it (morvane delay set)."},
    MessageRow{"board_lost", "39b1c12303df4357ba101d46edb64159", kWarning, "", "The board cannot be reached",
               "The line to the board is gone (morvaned restarted, the port went away). The agent reconnects; "
               "what it knew is stale and never acted on. A countdown already started keeps running."},
    MessageRow{"board_back", "f06e1092840344b9887d290651ecbb67", kInfo, "", "The board can be reached again",
               "The agent is connected to the board again."},
    MessageRow{"watchdog_on", "8b504c9368bc430c8bd65e2f448069a2", kNotice, "", "The agent feeds the board's watchdog",
               "The board's hardware watchdog is on; the agent feeds it every half of [Watchdog] TimeoutSec=. If "
               "the feeding stops, the board resets the computer."},
    MessageRow{"watchdog_off", "47f845951717450d9b4002ba47dadfb9", kNotice, "", "The board's watchdog is off",
               "The agent stopped cleanly and switched the board's watchdog off."},
    MessageRow{"watchdog_kept", "8a113cf9aa9245198babc558c2d74ca8", kNotice, "",
               "The board's watchdog guards the shutdown",
               "The system is shutting down: the watchdog stays on with RebootTimeoutSec=, so that a reboot that "
               "hangs is reset. The next boot's agent takes it over."},
    MessageRow{"watchdog_feed_failed", "9f6391b1f7ed4fd7a716053058cfc8c5", kWarning, "",
               "The board's watchdog could not be fed",
               "A feed of the watchdog failed (the line is lost or the daemon restarts). The agent retries; if the "
               "line stays away longer than the time-out, the board resets the computer, as it should."},
    MessageRow{"watchdog_warning", "08b23c21e1b14fde887c3216e9a79fe7", kWarning, "",
               "The watchdog's settings are risky",
               "The watchdog could not be set, or its time-out leaves no room for a restart of morvaned."},
    MessageRow{"config_problem", "7841145493be465eb6978117fe242c81", kWarning, "",
               "A mistake in the agent's configuration",
               "A key of agent.conf or a drop-in is unknown or has a bad value; its default is kept. Run "
               "morvane-agent --check-config."},
    MessageRow{"agent_started", "43710815d12440a99f1000254ba6717e", kInfo, "", "The agent started",
               "morvane-agent started and watches the board."},
    MessageRow{"agent_stopped", "0d857e578e55478285943ed4b32972e6", kInfo, "", "The agent stopped",
               "morvane-agent stopped."},
};

}  // namespace

// A view of the table itself, in the order of its rows and without a copy; it stays valid for the
// life of the program. kRows is local to its source, so code that needs the whole list gets it
// here, and a row added above shows up without further change.
std::span<const MessageRow> MessageRows() { return kRows; }

// Searches from the top and returns the row itself, not a copy, since JournalEntry keeps its
// address. For "key_ignored" the first row, "sleep_key", does not match and the second is
// returned. The cost grows with the table, but the search runs once per entry, and the entry then
// reads its name and kind through the pointer.
const MessageRow& Message(std::string_view name) {
    // The loop variable has to be a reference: with a copy, the return below would hand out a
    // reference to a local that is gone once the function ends.
    for (const MessageRow& row : kRows) {
        // The comparison is exact, with no folding of case and no prefix match, so "Watchdog_on"
        // does not find "watchdog_on".
        if (row.name == name) return row;
    }
    // A wrong name is a mistake in the program, not a state of the board, hence logic_error and no
    // fallback row. It shows when the entry is first built: "watchdog_of" would throw "no journal
    // message watchdog_of" out of the JournalEntry constructor, so neither the journal nor the
    // recorder would see the entry. When a row is renamed, the callers that pass the old name must
    // change with it. The name is copied into a std::string because a string_view cannot be
    // appended to a literal with +.
    throw std::logic_error("no journal message " + std::string(name));
}

}  // namespace morvane::agent
