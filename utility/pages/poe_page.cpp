/*
 * Shows power, output and link status for eight ports in a grid, with the total output below it.
 * Power and link status each come from one query covering all ports, while output is asked port by
 * port and so needs eight readers. The readers are members shared by the staged load and the
 * heading buttons. Once loaded, only the total is polled.
 */
#include "pages/poe_page.h"

#include "Morvane.h"
#include "pages/poe_texts.h"
#include "text_rules.h"

namespace morvane::utility {
namespace {

// The rows of ports 1 to 8: where their fields and their labels stand.
constexpr std::array<int, PoePage::kPorts> kFieldRows{34, 54, 73, 92, 111, 130, 148, 167};
// Index i belongs to port i + 1, here and in the field arrays. Labels sit two to four units below
// the top of their fields.
constexpr std::array<int, PoePage::kPorts> kLabelRows{38, 57, 76, 95, 113, 132, 151, 170};
constexpr int kLabelX = 117;
constexpr int kLabelWidth = 25;
constexpr int kFieldHeight = 14;

// A column of port fields under its heading button, which re-reads the column.
struct Column {
    // A reference, not a copy, so the array it names must outlive the column; the page's static
    // arrays do.
    const PoePage::PortFields& fields;
    int button;
    const char* heading;
    int x;
    int width;
    const char* spoken;  // what a field holds, after "Port n"
};

// Listed from left to right with gaps of 7 units: the first ends at 146 + 40 = 186 and the next
// starts at 193. A width applies to both the heading and its fields.
const std::array<Column, 3> kColumns{{
    {PoePage::kPowerFields, PoePage::kPowerButton, "PoE", 146, 40, "power"},
    {PoePage::kOutputFields, PoePage::kOutputButton, "Output (Watt)", 193, 54, "output"},
    {PoePage::kLinkFields, PoePage::kLinkButton, "Link Status", 254, 96, "link status"},
}};
constexpr int kHeadingY = 14;

// Adds the headings first, then each port's label and three fields, then the total: 3 + 8 * 4 + 2
// = 37 controls.
std::vector<Control> PoeLayout() {
    std::vector<Control> controls;
    for (const Column& column : kColumns)
        controls.push_back({ControlKind::kButton,
                            column.button,
                            {column.x, kHeadingY, column.width, kFieldHeight},
                            QString::fromLatin1(column.heading)});
    for (std::size_t i = 0; i < PoePage::kPorts; ++i) {
        const int port = static_cast<int>(i) + 1;
        controls.push_back({ControlKind::kLabel,
                            kNoId,
                            {kLabelX, kLabelRows[i], kLabelWidth, 8},
                            QStringLiteral("Port %1 :").arg(port),
                            kPlain,
                            PoePage::kPowerFields[i]});
        // The port's label is tied to the power field alone, so every field also gets a full name,
        // such as "Port 3 power".
        for (const Column& column : kColumns)
            controls.push_back({ControlKind::kField,
                                column.fields[i],
                                {column.x, kFieldRows[i], column.width, kFieldHeight},
                                {},
                                kPlain,
                                kNoId,
                                QStringLiteral("Port %1 %2").arg(port).arg(QLatin1String(column.spoken))});
    }
    controls.push_back(
        {ControlKind::kLabel, kNoId, {181, 202, 60, 8}, QStringLiteral("Total Output (W) :"), kPlain, PoePage::kTotal});
    controls.push_back({ControlKind::kField, PoePage::kTotal, {245, 199, 40, kFieldHeight}});
    return controls;
}

std::vector<int> Fields(const PoePage::PortFields& fields) { return {fields.begin(), fields.end()}; }

Reader PowerStates() {
    return {Fields(PoePage::kPowerFields), []() -> Reading {
                // A single byte holds the states of all eight ports; PowerStateText picks one out
                // by its port number, counted from 1.
                uint8_t states = 0;
                if (GetPOEStatus(&states) != RC_SUCCESS) return std::nullopt;
                QStringList texts;
                for (int port = 1; port <= PoePage::kPorts; ++port) texts << PowerStateText(states, port);
                return texts;
            }};
}

std::array<Reader, PoePage::kPorts> Outputs() {
    std::array<Reader, PoePage::kPorts> outputs;
    for (std::size_t i = 0; i < outputs.size(); ++i) {
        // Captured by value, because the query runs long after this loop has ended. Reader 0 asks
        // for port 1 and fills the first output field.
        const int port = static_cast<int>(i) + 1;
        outputs[i] = {{PoePage::kOutputFields[i]}, [port]() -> Reading {
                          int32_t watts = 0;
                          if (GetPortPowerConsumption(port, &watts) != RC_SUCCESS) return std::nullopt;
                          return QStringList{QString::number(watts)};
                      }};
    }
    return outputs;
}

Reader LinkStates() {
    return {Fields(PoePage::kLinkFields), []() -> Reading {
                // The query gets only a pointer, so the buffer must have room for one byte per
                // port. Their order decides which field gets which text.
                std::array<uint8_t, PoePage::kPorts> record{};
                if (GetAllPortLinkStatus(record.data()) != RC_SUCCESS) return std::nullopt;
                QStringList texts;
                for (const uint8_t status : record) texts << FormatLinkStatus(status);
                return texts;
            }};
}

constexpr int kStepDelayMs = 10;
constexpr int kPollPeriodMs = 1000;

}  // namespace

PoePage::PoePage(const PageServices& services, QWidget* parent)
    : Page(QStringLiteral("PoE"), services.board, parent),
      power_states_(PowerStates()),
      outputs_(Outputs()),
      link_states_(LinkStates()),
      total_(ExportReader(GetTotalConsumption, {{kTotal, DecimalText}})) {
    Build(PoeLayout());
    // Each column heading re-reads its column; the outputs one port after the other.
    std::vector<const Reader*> outputs;
    // Takes addresses of the member array's elements, so the loop variable must be a reference;
    // pointers to copies would dangle.
    for (const Reader& output : outputs_) outputs.push_back(&output);
    Bind(std::vector<Reread>{
        {.button = kPowerButton, .readers = {&power_states_}},
        {.button = kOutputButton, .readers = outputs},
        {.button = kLinkButton, .readers = {&link_states_}},
    });
    // Power states; the outputs of ports 1 to 8, one a step; link states; total.
    std::vector<std::function<void()>> steps{Step(power_states_)};
    // With one step per port, the load has 1 + 8 + 1 + 1 = 11 steps, 10 ms apart.
    for (const Reader& output : outputs_) steps.push_back(Step(output));
    steps.push_back(Step(link_states_));
    steps.push_back(Step(total_));
    // The poll leaves the port columns alone; pressing a heading refreshes them.
    Plan({.steps = std::move(steps),
          .step_delay_ms = kStepDelayMs,
          .poll_after_load_ms = kPollPeriodMs,
          .poll_period_ms = kPollPeriodMs,
          .poll = [this] { Read(total_); }});
}

}  // namespace morvane::utility
