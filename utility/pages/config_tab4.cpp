/*
 * Reads and writes accelerometer registers through GetGsensorData and SetGsensorData, and shows
 * the results in a value field, a table and three axis fields. The constructor builds the
 * controls, sets up the table, binds the buttons and gives Page the load steps and the poll.
 * Buttons and load steps share the same methods and the same reader, so a change to one of these
 * affects both. The register list decides the target of single reads and writes alike, while the
 * table and the axis poll ignore it.
 */
#include "pages/config_tab4.h"

#include "Morvane.h"
#include "pages/gsensor_registers.h"
#include "status_text.h"

#include <QHeaderView>
#include <QTreeWidget>
#include <array>

namespace morvane::utility {
namespace {

using Id = CDialogConfigTab4::Id;

const std::vector<Control> kControls{
    {ControlKind::kLabel, kNoId, {7, 13, 70, 8}, QStringLiteral("G-Sensor Reg Index :"), kPlain, Id::kRegisterList},
    {ControlKind::kList, Id::kRegisterList, {82, 11, 101, 150}},
    {ControlKind::kButton, Id::kReadRegister, {193, 7, 77, 20}, QStringLiteral("Read G-Sensor Data")},
    {ControlKind::kField, Id::kValueRead, {275, 10, 20, 14}, {}, kPlain, kNoId, QStringLiteral("Value read")},
    {ControlKind::kButton, Id::kWriteRegister, {300, 7, 75, 20}, QStringLiteral("Write G-Sensor Data")},
    {ControlKind::kEdit, Id::kValueToWrite, {379, 10, 20, 14}, QStringLiteral("0A"), kPlain, kNoId,
     QStringLiteral("Value to write")},
    {ControlKind::kLabel, kNoId, {403, 13, 50, 8}, QStringLiteral("Ex : 0xFF or FF")},
    {ControlKind::kListView, Id::kRegisterTable, {7, 33, 393, 194}, {}, kPlain, kNoId,
     QStringLiteral("Register table")},
    {ControlKind::kButton, Id::kRefresh, {405, 33, 54, 28}, QStringLiteral("Refresh")},
    {ControlKind::kLabel, kNoId, {405, 94, 28, 8}, QStringLiteral("DATAX :"), kPlain, Id::kDataX},
    {ControlKind::kField, Id::kDataX, {405, 107, 48, 14}},
    {ControlKind::kLabel, kNoId, {405, 127, 28, 8}, QStringLiteral("DATAY :"), kPlain, Id::kDataY},
    {ControlKind::kField, Id::kDataY, {405, 139, 48, 14}},
    {ControlKind::kLabel, kNoId, {405, 158, 28, 8}, QStringLiteral("DATAZ :"), kPlain, Id::kDataZ},
    {ControlKind::kField, Id::kDataZ, {405, 170, 48, 14}},
};

// Same order as the axes that ShowReadings takes from Axes, since the two are paired by index.
constexpr std::array<int, 3> kAxisFields{Id::kDataX, Id::kDataY, Id::kDataZ};

// Register reads always go into zeroed buffers of these sizes.
constexpr std::size_t kRegisterBuffer = 128;
// Must not be smaller than kReadingBytes: the library gets only a pointer and a length, and cannot
// check the buffer's end.
constexpr std::size_t kReadingBuffer = 7;

const QString kWriteSuccess = QStringLiteral("Set Gsensor Data Success.");
const QString kWriteFailure = QStringLiteral("Set Gsensor Data Failed!!!");
const QString kReadAllSuccess = QStringLiteral("Get all Gsensor Data Success.");
const QString kReadAllFailure = QStringLiteral("Get all Gsensor Data Failed!!!");

constexpr int kStepDelayMs = 100;
constexpr int kPollPeriodMs = 200;

}  // namespace

CDialogConfigTab4::CDialogConfigTab4(QWidget* parent)
    : Page(parent),
      register_value_{{kValueRead}, [this]() -> std::optional<QStringList> {
                          // The selection is looked up at each run, so the reader follows the
                          // list; it must not run before Build has created that list.
                          const std::optional<uint8_t> address = RegisterAddress(Selected(kRegisterList));
                          std::array<uint8_t, kRegisterBuffer> buffer{};
                          // The address is tested first, so an empty optional is not dereferenced.
                          // No address and a failed read both return nullopt, which keeps them
                          // apart from a register that really holds 0.
                          if (!address || GetGsensorData(*address, buffer.data(), 1) != RC_SUCCESS) return std::nullopt;
                          return QStringList{RegisterValueText(buffer[0])};
                      }} {
    // Has to precede the table set-up below, because Table() casts a control that is created here.
    Build(kControls, {{kRegisterList, RegisterChoices(), kPowerCtlChoice}});

    QTreeWidget& table = Table();
    QStringList titles;
    for (const TableColumn& column : kRegisterColumns) titles << QString::fromLatin1(column.title);
    table.setHeaderLabels(titles);
    // Otherwise the header would stretch the last column to fill the view and override the width
    // set for it below.
    table.header()->setStretchLastSection(false);
    table.header()->setDefaultAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    for (std::size_t i = 0; i < kRegisterColumns.size(); ++i)
        table.setColumnWidth(static_cast<int>(i), kRegisterColumns[i].width);

    Bind(std::vector<Action>{
        {kReadRegister, [this] { Show(register_value_); }},
        {kWriteRegister, [this] { WriteRegister(); }},
        {kRefresh, [this] { ReadAllRegisters(); }},
    });
    // The first showing writes the value field to the chosen register before anything is
    // read: with the creation defaults, 0x0A to POWER_CTL, which starts the measurement.
    Plan({.steps = {[this] { WriteRegister(); }, Step(register_value_), [this] { ReadAllRegisters(); }},
          .step_delay_ms = kStepDelayMs,
          .poll_after_load_ms = std::nullopt,  // the main window starts the poll at each showing
          .poll_period_ms = kPollPeriodMs,
          .poll = [this] { ShowReadings(); }});
}

// The unchecked cast relies on Build making a QTreeWidget for the kListView entry.
QTreeWidget& CDialogConfigTab4::Table() const { return *static_cast<QTreeWidget*>(Control(kRegisterTable)); }

void CDialogConfigTab4::WriteRegister() {
    // Keeps the low byte only: a parsed 0x1FF is written as 0xFF, not refused.
    const auto data = static_cast<uint8_t>(ParseHexValue(Text(kValueToWrite)) & 0xFF);
    const std::optional<uint8_t> address = RegisterAddress(Selected(kRegisterList));
    // Without an address the right-hand side is skipped, so nothing is written and the status line
    // reports failure.
    const bool written = address && SetGsensorData(*address, &data, 1) == RC_SUCCESS;
    SetStatusText(written ? kWriteSuccess : kWriteFailure);
}

// Reads in two calls: register 0 alone, then a block from kFirstBlockRegister. If the first call
// fails the table stays empty; if the second fails, the first two rows remain under the failure
// message.
void CDialogConfigTab4::ReadAllRegisters() {
    QTreeWidget& table = Table();
    // Old rows go before the first read, so a failure cannot leave earlier values looking current.
    table.clear();
    table.repaint();
    std::array<uint8_t, kRegisterBuffer> buffer{};
    bool read = GetGsensorData(0, buffer.data(), 1) == RC_SUCCESS;
    if (read) {
        AddTableRow(kRegisterRows[0], RegisterValueText(buffer[0]));
        // The reserved row is not read; it gets an empty value to keep its place in the list.
        AddTableRow(kRegisterRows[kReservedRow], QString());
        buffer.fill(0);
        read = GetGsensorData(kFirstBlockRegister, buffer.data(), kBlockLength) == RC_SUCCESS;
    }
    // By now the flag stands for both reads. Byte i belongs to row kFirstBlockRow + i, so
    // kRegisterRows must list the block in register order, and kBlockLength must fit in the
    // 128-byte buffer.
    if (read)
        for (std::size_t i = 0; i < static_cast<std::size_t>(kBlockLength); ++i)
            AddTableRow(kRegisterRows[kFirstBlockRow + i], RegisterValueText(buffer[i]));
    SetStatusText(read ? kReadAllSuccess : kReadAllFailure);
}

void CDialogConfigTab4::AddTableRow(const RegisterRow& row, const QString& value) {
    // The table, as parent, owns the item and appends it, so rows appear in call order and clear()
    // deletes them. The strings must follow the column order of kRegisterColumns.
    new QTreeWidgetItem(&Table(), QStringList{QString::fromLatin1(row.number), QString::fromLatin1(row.name),
                                              QString::fromLatin1(row.type), value,
                                              QString::fromLatin1(row.description)});
}

// A failed reading leaves the fields as they were.
void CDialogConfigTab4::ShowReadings() {
    std::array<uint8_t, kReadingBuffer> buffer{};
    if (GetGsensorData(kDataX0, buffer.data(), kReadingBytes) != RC_SUCCESS) return;
    const std::array<int16_t, 3> axes = Axes(buffer.data());
    for (std::size_t axis = 0; axis < axes.size(); ++axis) SetText(kAxisFields[axis], QString::number(axes[axis]));
}

}  // namespace morvane::utility
