/*
 * Turns a typed line into an action on the simulated board and a text answer. Execute splits the
 * line, finds the row of the Commands table named by the first word and runs its handler with all
 * the words. A handler that returns nothing has words that do not fit, and Execute then answers
 * with the usage built from the same row; a handler that can say more precisely what is wrong
 * returns an error of its own. Handlers reach the model through BoardSimulator::Model, which locks
 * it and lets time run first. Help is generated from the table too, so a new command needs just a
 * row.
 */
#include "command_console.h"

#include "board_commands.h"
#include "board_defaults.h"

#include <array>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <functional>
#include <optional>
#include <sstream>
#include <vector>

namespace morvane::sim {
namespace {

using Words = std::vector<std::string>;
using Result = CommandConsole::Result;
// A command's answer, or nothing when its words do not fit its usage.
using Outcome = std::optional<Result>;

// The last field asks the caller to stop the simulator; the quit and exit handlers set it, so it
// stays false here.
Result Ok(std::string text) { return {true, std::move(text), false}; }
Result Error(std::string text) { return {false, std::move(text), false}; }

// Cuts the line at the first '#', even inside a word, and splits the rest at white space: "key
// 0x81 # sleep" gives "key" and "0x81". A line with just a comment gives no words.
Words Split(std::string_view line) {
    if (const auto comment = line.find('#'); comment != std::string_view::npos) line = line.substr(0, comment);
    Words words;
    std::istringstream in{std::string(line)};
    for (std::string word; in >> word;) words.push_back(word);
    return words;
}

// A whole number in decimal or, with 0x, hexadecimal, within [0, max].
std::optional<uint32_t> Number(const std::string& text, uint32_t max) {
    // A bare "0x" is too short to count as hexadecimal; it is read as decimal, stops at the x and
    // is refused.
    const bool hex = text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X');
    const char* first = text.data() + (hex ? 2 : 0);
    const char* last = text.data() + text.size();
    uint32_t value = 0;
    const auto [end, error] = std::from_chars(first, last, value, hex ? 16 : 10);
    // The whole text must be used up, so "12x" fails, as do a sign, an empty text and a number too
    // large for 32 bits. With max 255, "0x1F" gives 31 and "256" nothing.
    if (error != std::errc() || end != last || value > max) return std::nullopt;
    return value;
}

std::optional<double> Decimal(const std::string& text, double min, double max) {
    double value = 0;
    // from_chars also reads "nan" and "inf". A NaN compares false with both limits and would slip
    // through the range check, hence isfinite.
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error != std::errc() || end != text.data() + text.size() || !std::isfinite(value) || value < min ||
        value > max) {
        return std::nullopt;
    }
    return value;
}

// The match is exact and case-sensitive; for other words the empty result lets the caller fall
// back to its usage text.
std::optional<bool> Switch(const std::string& text, std::string_view on, std::string_view off) {
    if (text == on) return true;
    if (text == off) return false;
    return std::nullopt;
}

std::string Format(const char* format, auto... values) {
    // snprintf cuts a longer result at 159 characters, so long reports are put together from
    // several calls. The values go through C varargs: their types must match the format, and a
    // std::string cannot be passed.
    char text[160];
    std::snprintf(text, sizeof text, format, values...);
    return text;
}

// Handlers wrap this text in Ok, so an event that could not be sent still counts as a command
// carried out.
std::string SentOrDown(bool sent, const std::string& what) {
    return sent ? "sent " + what : "line is down: " + what + " not sent";
}

const char* ChargeStateName(uint8_t state) {
    // Indexed by the state code, so the order matters: 2 is "charging", and 6 or more gives "?".
    static constexpr const char* kNames[] = {"N/A",         "charge finished", "charging",
                                             "discharging", "charge stopped",  "idle"};
    return state < std::size(kNames) ? kNames[state] : "?";
}

// Follows the word order of the fault command: a delay of 300 on all replies with two uses left
// ends in "300 times 2". The value is shown just for the two kinds that take one, and a rule
// without a count shows no "times".
std::string FaultText(const std::string& selector, const FaultPlan::Rule& rule) {
    std::string text = selector + " " + std::string(FaultKindName(rule.fault.kind));
    if (rule.fault.kind == FaultKind::kDelay || rule.fault.kind == FaultKind::kRefuse) {
        text.append(" ").append(std::to_string(rule.fault.value));
    }
    if (rule.remaining) text.append(" times ").append(std::to_string(*rule.remaining));
    return text;
}

std::string StateText(BoardSimulator& board) {
    // One Model call covers all the readings, so they belong to the same moment. The text is
    // finished inside it, because the references into the model must not be used once its lock is
    // released.
    std::string text = board.Model([](BoardModel& m) {
        const auto clock = m.RtcTime();
        const auto& s = m.settings;
        std::string t;
        // The revision letter counts up from A: hw_version 0 prints A and 2 prints C.
        t += Format("MCU: firmware %u, PCB revision %c, ignition %s, supply %.1f V, clock %02u:%02u:%02u\n",
                    m.identity.mcu_version, 'A' + m.identity.hw_version, m.ignition ? "on" : "off",
                    m.SupplyDecivolts() / 10.0, clock[0], clock[1], clock[2]);
        t += Format("  wake-up alarm %02u:%02u:%02u %s, watchdog %s (%u s)%s\n", s.alarm[0], s.alarm[1], s.alarm[2],
                    s.rtc_wakeup ? "enabled" : "disabled", s.watchdog_control ? "enabled" : "disabled",
                    s.watchdog_timeout, m.WatchdogExpired() ? ", expired" : "");
        // Compares the running settings with those in the flash; where they differ, a reset would
        // change the running ones.
        t += Format("  outputs 0x%X, inputs 0x%X, LEDs 0x%X, settings %s the flash\n", s.outputs, m.digital_inputs,
                    s.leds, s == m.flash ? "match" : "differ from");
        const auto sample = m.gsensor.LastSample();
        t += Format("G-sensor: X %d, Y %d, Z %d (%s)\n", sample[0], sample[1], sample[2],
                    m.gsensor.Measuring() ? "measuring" : "standby");
        t += Format("PoE: %u W in all;", m.poe.TotalWatts());
        // Ports are numbered from 1, so the loop includes kPorts.
        for (std::size_t port = 1; port <= PoeController::kPorts; ++port) {
            const PoePort& p = m.poe.Port(port);
            t += p.Powered() ? Format(" %zu:%uW", port, p.watts) : Format(" %zu:off", port);
        }
        t += "\n";
        const BatteryModule& b = m.exbat;
        if (!b.present) return t + "battery module: absent";
        return t + Format("battery module: %s, %u %%, %.2f V, %d mA, %d C, power-off delay %d s",
                          ChargeStateName(b.State()), b.CapacityPercent(), b.Millivolts() / 1000.0,
                          b.CurrentMilliamps(), b.TemperatureCelsius(), b.DelaySecondsNow());
    });
    // Fault rules and the line are not part of the model, so they are read after its lock is
    // released.
    for (const auto& [selector, rule] : board.faults().Rules()) text += "\nfault: " + FaultText(selector, rule);
    if (!board.LineUp()) text += "\nline: down (replug to open a new one)";
    return text;
}

Outcome FaultCommand(BoardSimulator& board, const Words& w) {
    // Handled before the check for three words, since "fault clear" has two.
    if (w.size() >= 2 && w[1] == "clear") {
        if (w.size() == 2) {
            board.faults().ClearAll();
            return Ok("all faults cleared");
        }
        board.faults().Clear(w[2]);
        return Ok("fault on " + w[2] + " cleared");
    }
    if (w.size() < 3) return std::nullopt;
    if (!BoardSimulator::IsFaultSelector(w[1])) return Error("unknown command or event: " + w[1] + " (see: commands)");
    const auto kind = ParseFaultKind(w[2]);
    if (!kind) return Error("unknown fault kind: " + w[2] + " (see: help)");
    std::optional<Fault> fault = DefaultFault(*kind);
    std::size_t next = 3;
    const bool takes_value = *kind == FaultKind::kDelay || *kind == FaultKind::kRefuse;
    // The value may be left out even when a count follows: in "fault all refuse times 2" the word
    // at next is "times", so the default fault stays and next remains 3.
    if (takes_value && next < w.size() && w[next] != "times") {
        // A delay may be up to 600000 ms, which is ten minutes; a refusal status must fit one
        // byte. next moves past the word even when it is bad, so the message looks back by one.
        const auto value = Number(w[next++], *kind == FaultKind::kDelay ? 600000u : 255u);
        if (!value) return Error("bad value: " + w[next - 1]);
        fault = Fault{*kind, *value};
    }
    // Reached without a fault when the kind has no default and no value was given.
    if (!fault) return Error("delay needs milliseconds, e.g. fault all delay 300");
    std::optional<uint32_t> times;
    if (next < w.size()) {
        // Exactly two words must be left. In "fault all delay 300 times 2" next is 4 and there are
        // 6 words. A number after a kind that takes none, as in "fault all late 5", also ends
        // here.
        if (w[next] != "times" || next + 2 != w.size()) return Error("expected: times N");
        times = Number(w[next + 1], 1000000);
        // Zero is refused, since a rule must apply at least once; leaving out "times" sets no
        // limit.
        if (!times || *times == 0) return Error("bad count: " + w[next + 1]);
    }
    // The result can be ignored: the selector passed the same check above.
    board.SetFault(w[1], *fault, times);
    return Ok("fault: " + FaultText(w[1], {*fault, times}));
}

// A form is matched by its keyword and its number of words together. A right form with a bad
// number gets an error naming the range; whatever matches no form falls through to the usage text.
Outcome ExbatCommand(BoardSimulator& board, const Words& w) {
    if (w.size() == 2 && (w[1] == "present" || w[1] == "absent")) {
        board.Model([present = w[1] == "present"](BoardModel& m) { m.exbat.present = present; });
        return Ok("battery module " + w[1]);
    }
    if (w.size() == 2 && w[1] == "reset") {
        board.Model([](BoardModel& m) { m.exbat.Restart(); });
        return Ok("battery module restarted with the settings of its flash");
    }
    if (w.size() == 3 && w[1] == "capacity") {
        const auto percent = Decimal(w[2], 0, 100);
        if (!percent) return Error("capacity is 0 to 100 (percent)");
        // Capturing by reference works because Model runs the change before it returns.
        board.Model([&](BoardModel& m) { m.SetBatteryCapacity(*percent); });
        return Ok("battery capacity " + w[2] + " %");
    }
    if (w.size() == 3 && w[1] == "temperature") {
        const auto celsius = Decimal(w[2], -40, 100);
        if (!celsius) return Error("temperature is -40 to 100 (degrees Celsius)");
        board.Model([&](BoardModel& m) { m.SetBatteryTemperature(*celsius); });
        return Ok("battery temperature " + w[2] + " C");
    }
    return std::nullopt;
}

Outcome PoeCommand(BoardSimulator& board, const Words& w) {
    // The word count is tested before w[1] is read. Number accepts 0, which is no port, so the
    // next line refuses it.
    const auto port = w.size() >= 3 ? Number(w[1], PoeController::kPorts) : std::nullopt;
    if (!port || *port == 0) return std::nullopt;
    // Comes before the class is parsed, since this form has one word fewer.
    if (w.size() == 3 && w[2] == "open") {
        board.Model([&](BoardModel& m) { m.poe.Detach(*port); });
        return Ok("PoE port " + w[1] + " open");
    }
    const auto poe_class = w.size() == 4 ? Number(w[2], 4) : std::nullopt;
    const auto watts = w.size() == 4 ? Number(w[3], 255) : std::nullopt;
    if (!poe_class || !watts) return std::nullopt;
    // Class 0 as typed has a code of its own in the model, kClassZero; 1 to 4 are passed on as
    // they are.
    const auto code = static_cast<uint8_t>(*poe_class == 0 ? PoePort::kClassZero : *poe_class);
    const auto limit = PoePort::ClassLimitWatts(code);
    // Attach decides whether the device is accepted; the limit worked out above is just for the
    // message, which names the class as typed and not its code.
    if (!board.Model([&](BoardModel& m) { return m.poe.Attach(*port, code, static_cast<uint8_t>(*watts)); })) {
        return Error(Format("a class %u device draws at most %u W", *poe_class, limit));
    }
    return Ok("PoE port " + w[1] + ": class " + w[2] + " device drawing " + w[3] + " W");
}

// Lists what BoardSimulator::IsFaultSelector accepts, so an event added there must be added here
// by hand; board commands come from their own table.
std::string CommandNames() {
    std::string text = "faults can be set on: all, " + std::string(kKeyEvent) + ", " + std::string(kSystemAlarmEvent) +
                       ", " + std::string(kBatteryEvent);
    for (const BoardCommand& command : BoardCommands()) text += ", " + command.name;
    return text;
}

// One form of a command as help shows it, with what it does (continued on further
// lines after each '\n').
struct Form {
    std::string_view usage;
    std::string_view help;
};

// One command of the language. Help is generated from these rows, section by section;
// a row without forms is an alias that help does not show.
struct ConsoleCommand {
    // Rows of one section must stand together, because Help prints a heading whenever the section
    // changes.
    std::string_view section;
    std::string_view name;
    std::vector<Form> forms;
    // Gets all the words, the command's own name first, so arguments begin at w[1]. Returning
    // nothing asks for the usage text.
    std::function<Outcome(BoardSimulator&, const Words&)> handler;
};

const std::vector<ConsoleCommand>& Commands() {
    // Built once, on the first call, and never changed, so pointers to its rows stay valid for the
    // rest of the run.
    static const std::vector<ConsoleCommand> commands = {
        {"events",
         "key",
         {{"key sleep | key <value>", "key event (0x81 is the sleep key)"}},
         [](BoardSimulator& b, const Words& w) -> Outcome {
             // The word count guards the access to w[1], and the limit of 255 makes the cast to a
             // byte below lossless.
             const auto value = w.size() == 2
                                    ? (w[1] == "sleep" ? std::optional<uint32_t>(wire::KEY_SLEEP) : Number(w[1], 255))
                                    : std::nullopt;
             if (!value) return std::nullopt;
             return Ok(SentOrDown(b.SendKey(static_cast<uint8_t>(*value)), "key " + w[1]));
         }},
        {"events",
         "alarm",
         {{"alarm <flags>",
           "system alarm: 1 over voltage, 2 lower voltage, 4 over temperature,\n"
           "8 lower temperature, 0x10 fan error"}},
         [](BoardSimulator& b, const Words& w) -> Outcome {
             // The flags are bits and can be added: 5 reports over voltage and over temperature
             // together.
             const auto flags = w.size() == 2 ? Number(w[1], 255) : std::nullopt;
             if (!flags) return std::nullopt;
             return Ok(SentOrDown(b.SendSystemAlarm(static_cast<uint8_t>(*flags)), "system alarm " + w[1]));
         }},
        {"events",
         "battery",
         {{"battery <value>",
           "battery-module event: 1 low battery, 2 over temperature,\n"
           "4 under temperature, 8 input voltage lost"}},
         [](BoardSimulator& b, const Words& w) -> Outcome {
             // Sends the event frame alone; the model's battery readings stay as they are.
             const auto value = w.size() == 2 ? Number(w[1], 255) : std::nullopt;
             if (!value) return std::nullopt;
             return Ok(SentOrDown(b.SendBatteryEvent(static_cast<uint8_t>(*value)), "battery event " + w[1]));
         }},
        {"the board",
         "ignition",
         {{"ignition on|off", "ignition input"}},
         [](BoardSimulator& b, const Words& w) -> Outcome {
             const auto on = w.size() == 2 ? Switch(w[1], "on", "off") : std::nullopt;
             if (!on) return std::nullopt;
             b.Model([&](BoardModel& m) { m.SetIgnition(*on); });
             return Ok("ignition " + w[1]);
         }},
        {"the board",
         "voltage",
         {{"voltage <volts>", "supply voltage (below 9 V the battery module takes over)"}},
         [](BoardSimulator& b, const Words& w) -> Outcome {
             // The model keeps tenths of a volt in 16 bits, and 6553.5 V is 65535 of them, the
             // most that fits.
             const auto volts = w.size() == 2 ? Decimal(w[1], 0, 6553.5) : std::nullopt;
             if (!volts) return std::nullopt;
             // Rounds to the nearest tenth: 12.34 V is stored as 123.
             b.Model([&](BoardModel& m) { m.SetSupplyDecivolts(static_cast<uint16_t>(std::lround(*volts * 10))); });
             return Ok("supply voltage " + w[1] + " V");
         }},
        {"the board",
         "input",
         {{"input <1-4> high|low", "digital inputs"}},
         [](BoardSimulator& b, const Words& w) -> Outcome {
             const auto input = w.size() == 3 ? Number(w[1], 4) : std::nullopt;
             const auto high = w.size() == 3 ? Switch(w[2], "high", "low") : std::nullopt;
             if (!input || *input == 0 || !high) return std::nullopt;
             b.Model([&](BoardModel& m) {
                 // Input 1 is bit 0, so input 3 has the mask 4; high sets that bit and low clears
                 // it, leaving the others alone. Input 0 was refused above, as it would make the
                 // shift count wrap round.
                 const auto bit = static_cast<uint8_t>(1u << (*input - 1));
                 m.digital_inputs = static_cast<uint8_t>(*high ? m.digital_inputs | bit : m.digital_inputs & ~bit);
             });
             return Ok("digital input " + w[1] + " " + w[2]);
         }},
        {"the board",
         "frequency",
         {{"frequency <hertz>", "input frequency"}},
         [](BoardSimulator& b, const Words& w) -> Outcome {
             const auto hertz = w.size() == 2 ? Number(w[1], 65535) : std::nullopt;
             if (!hertz) return std::nullopt;
             b.Model([&](BoardModel& m) { m.input_frequency = static_cast<uint16_t>(*hertz); });
             return Ok("input frequency " + w[1] + " Hz");
         }},
        {"the board",
         "tilt",
         {{"tilt <x> <y> <z>", "G-sensor rest position in milli-g (default 0 0 1000)"}},
         [](BoardSimulator& b, const Words& w) -> Outcome {
             std::array<int16_t, 3> counts{};
             for (std::size_t axis = 0; axis < 3; ++axis) {
                 // The word count is tested on each pass, so a wrong number of words ends the
                 // command at the first axis, before w is read.
                 const auto milli_g = w.size() == 4 ? Decimal(w[axis + 1], -16000, 16000) : std::nullopt;
                 if (!milli_g) return std::nullopt;
                 // 1000 milli-g become kCountsPerG counts. The position is handed to the model
                 // after all three axes have been read, so a bad third word changes nothing.
                 counts[axis] = static_cast<int16_t>(std::lround(*milli_g * defaults::kCountsPerG / 1000));
             }
             b.Model([&](BoardModel& m) { m.gsensor.SetRestPosition(counts); });
             return Ok("G-sensor at rest reads " + w[1] + ", " + w[2] + ", " + w[3] + " mg");
         }},
        {"the board",
         "poe",
         {{"poe <port> open", "nothing on a PoE port"},
          {"poe <port> <class 0-4> <watts>", "a powered device on a PoE port"}},
         PoeCommand},
        {"the board",
         "exbat",
         {{"exbat present|absent", "battery module plugged in or not"},
          {"exbat capacity <percent>", "battery charge"},
          {"exbat temperature <celsius>", "battery temperature"},
          {"exbat reset", "the module restarts with the settings of its flash"}},
         ExbatCommand},
        {"the board",
         "reset",
         {{"reset", "the MCU restarts with the settings of its flash"}},
         [](BoardSimulator& b, const Words&) -> Outcome {
             // Restarts the model's MCU but leaves the line open; the hangup and replug commands
             // deal with that.
             b.Model([](BoardModel& m) { m.Restart(); });
             return Ok("MCU restarted with the settings of its flash");
         }},
        {"faults (replies, or events by name; see: commands)",
         "fault",
         {{"fault <name|all> <kind> [value] [times N]",
           "kinds: no-reply, delay <ms>, late, wrong-length, refuse [status],\n"
           "bad-crc, bad-escape, noise, overlong, one-byte, bad-inner-crc, hang-up"},
          {"fault clear [<name|all>]", "remove one rule, or all"}},
         FaultCommand},
        {"faults (replies, or events by name; see: commands)",
         "faults",
         {{"faults", "list the rules"}},
         [](BoardSimulator& b, const Words&) -> Outcome {
             std::string text;
             // Uses the same wording as the state command, one rule to a line.
             for (const auto& [selector, rule] : b.faults().Rules()) {
                 if (!text.empty()) text += '\n';
                 text += FaultText(selector, rule);
             }
             return Ok(text.empty() ? "no faults" : text);
         }},
        {"the line",
         "hangup",
         {{"hangup", "drop the line as an unplugged cable would"}},
         [](BoardSimulator& b, const Words&) -> Outcome {
             // Joins the line's reader thread, so this must not run on it, for instance from a
             // notice sink.
             b.Hangup();
             return Ok("line hung up");
         }},
        {"the line",
         "replug",
         {{"replug", "open a new line and print its port"}},
         [](BoardSimulator& b, const Words&) -> Outcome {
             // Replug hangs up before it opens, so after a failure the board is left without a
             // line. Catching the exception keeps the console going, and replug can be tried
             // again.
             try {
                 return Ok("MORVANE_PORT=" + b.Replug());
             } catch (const std::exception& e) {
                 return Error(std::string("cannot open the line: ") + e.what());
             }
         }},
        {"the line",
         "trace",
         {{"trace on|off", "print every frame received and sent"}},
         [](BoardSimulator& b, const Words& w) -> Outcome {
             const auto on = w.size() == 2 ? Switch(w[1], "on", "off") : std::nullopt;
             if (!on) return std::nullopt;
             // The trace itself comes out through the notice sink, not in the answers to commands.
             b.SetTrace(*on);
             return Ok("trace " + w[1]);
         }},
        {"other",
         "state",
         {{"state", "show the board's state"}},
         [](BoardSimulator& b, const Words&) -> Outcome { return Ok(StateText(b)); }},
        {"other",
         "commands",
         {{"commands", "names faults can be set on"}},
         [](BoardSimulator&, const Words&) -> Outcome { return Ok(CommandNames()); }},
        {"other",
         "help",
         {{"help", "this text"}},
         [](BoardSimulator&, const Words&) -> Outcome { return Ok(CommandConsole::Help()); }},
        {"other",
         "quit",
         {{"quit", "stop the simulator"}},
         [](BoardSimulator&, const Words&) -> Outcome {
             // Stops nothing here: the set flag leaves it to the caller of Execute to end the run.
             return Result{true, "", true};
         }},
        {"other",
         "exit",
         {},
         [](BoardSimulator&, const Words&) -> Outcome {
             // Must return a result, since a row without forms has no usage text to fall back on.
             return Result{true, "", true};
         }},
    };
    return commands;
}

// Names match exactly, case included, and an unknown one gives null.
const ConsoleCommand* FindCommand(std::string_view name) {
    for (const ConsoleCommand& command : Commands()) {
        if (command.name == name) return &command;
    }
    return nullptr;
}

std::string UsageText(const ConsoleCommand& command) {
    std::string text = "usage: ";
    for (const Form& form : command.forms) {
        // Comparing addresses tells the first form from the later ones, which are joined to it
        // with ", or ".
        if (&form != &command.forms.front()) text += ", or ";
        text += form.usage;
    }
    return text;
}

}  // namespace

CommandConsole::Result CommandConsole::Execute(std::string_view line) {
    const Words words = Split(line);
    // Blank and comment lines succeed with an empty answer, so a script may contain them.
    if (words.empty()) return Ok("");
    const ConsoleCommand* command = FindCommand(words[0]);
    if (command == nullptr) return Error("unknown command: " + words[0] + " (try: help)");
    // A result means that the handler understood the words, even if it reports an error; just an
    // empty outcome goes on to the usage text.
    if (auto outcome = command->handler(board_, words)) return std::move(*outcome);
    return Error(UsageText(*command));
}

std::string CommandConsole::Help() {
    // The usage column is this wide; a longer usage has its help on the next line.
    constexpr std::size_t kUsageColumn = 31;
    // Two spaces before the usage and 31 for its column put the help text 33 characters in.
    const std::string indent(2 + kUsageColumn, ' ');
    std::string text;
    std::string_view section;
    for (const ConsoleCommand& command : Commands()) {
        if (command.forms.empty()) continue;
        if (command.section != section) {
            section = command.section;
            // Pieces start with a line break instead of ending in one, so the text has none at its
            // beginning or end.
            text += std::string(text.empty() ? "" : "\n") + std::string(section);
        }
        for (const Form& form : command.forms) {
            text += "\n  " + std::string(form.usage);
            // "ignition on|off" has 15 characters and gets 16 spaces. A usage of 31 or more would
            // leave no gap, so its help moves to the next line.
            text +=
                form.usage.size() < kUsageColumn ? std::string(kUsageColumn - form.usage.size(), ' ') : "\n" + indent;
            // A line break within the help is followed by the indent, which keeps continued lines
            // in the help column.
            for (const char c : form.help) text += c == '\n' ? "\n" + indent : std::string(1, c);
        }
    }
    return text;
}

}  // namespace morvane::sim
