#include "pages/gsensor_page.h"

#include "Morvane.h"
#include "pages/gsensor_registers.h"

#include <QHeaderView>
#include <QTreeWidget>
#include <array>
#include <span>

namespace morvane::utility {
namespace {

using Id = GSensorPage::Id;
using enum ControlKind;

const std::vector<Control> kGSensorLayout{
    {kLabel, kNoId, {7, 13, 70, 8}, QStringLiteral("G-Sensor Reg Index :"), kPlain, Id::kRegisterList},
    {kList, Id::kRegisterList, {82, 11, 101, 150}},
    {kButton, Id::kReadRegister, {193, 7, 77, 20}, QStringLiteral("Read G-Sensor Data")},
    {kField, Id::kValueRead, {275, 10, 20, 14}, {}, kPlain, kNoId, QStringLiteral("Value read")},
    {kButton, Id::kWriteRegister, {300, 7, 75, 20}, QStringLiteral("Write G-Sensor Data")},
    {kEdit,
     Id::kValueToWrite,
     {379, 10, 20, 14},
     QStringLiteral("0A"),
     kPlain,
     kNoId,
     QStringLiteral("Value to write")},
    {kLabel, kNoId, {403, 13, 50, 8}, QStringLiteral("Ex : 0xFF or FF")},
    {kListView, Id::kRegisterTable, {7, 33, 393, 194}, {}, kPlain, kNoId, QStringLiteral("Register table")},
    {kButton, Id::kRefresh, {405, 33, 54, 28}, QStringLiteral("Refresh")},
    {kLabel, kNoId, {405, 94, 28, 8}, QStringLiteral("DATAX :"), kPlain, Id::kDataX},
    {kField, Id::kDataX, {405, 107, 48, 14}},
    {kLabel, kNoId, {405, 127, 28, 8}, QStringLiteral("DATAY :"), kPlain, Id::kDataY},
    {kField, Id::kDataY, {405, 139, 48, 14}},
    {kLabel, kNoId, {405, 158, 28, 8}, QStringLiteral("DATAZ :"), kPlain, Id::kDataZ},
    {kField, Id::kDataZ, {405, 170, 48, 14}},
};

// Register reads always go into zeroed buffers of these sizes.
constexpr std::size_t kRegisterBuffer = 128;
constexpr std::size_t kReadingBuffer = 7;

const QString kReadAllSuccess = QStringLiteral("Get all Gsensor Data Success.");
const QString kReadAllFailure = QStringLiteral("Get all Gsensor Data Failed!!!");

constexpr int kFirstPollMs = 400;  // at each selection of the page
constexpr int kPollPeriodMs = 200;

// The value of one register; none for no register.
Reader RegisterValue(std::optional<uint8_t> address) {
    return {{Id::kValueRead}, [address]() -> Reading {
                std::array<uint8_t, kRegisterBuffer> buffer{};
                if (!address || GetGsensorData(*address, buffer.data(), 1) != RC_SUCCESS) return std::nullopt;
                return QStringList{RegisterValueText(buffer[0])};
            }};
}

// The X, Y and Z readings; a failed reading leaves the fields as they were.
Reader AxisReadings() {
    return {{Id::kDataX, Id::kDataY, Id::kDataZ},
            []() -> Reading {
                std::array<uint8_t, kReadingBuffer> buffer{};
                if (GetGsensorData(kDataX0, buffer.data(), kReadingBytes) != RC_SUCCESS) return std::nullopt;
                QStringList texts;
                for (const int16_t axis : vocabulary::DecodeAxes(std::span(buffer).first<kReadingBytes>())) {
                    texts << QString::number(axis);
                }
                return texts;
            },
            std::nullopt};
}

// The register table's two reads: the device id, then the block from register 29. The
// second is made only when the first succeeded.
struct AllRegisters {
    std::optional<uint8_t> device_id;
    std::optional<std::array<uint8_t, kRegisterBuffer>> block;
};

AllRegisters ReadAll() {
    AllRegisters all;
    std::array<uint8_t, kRegisterBuffer> buffer{};
    if (GetGsensorData(0, buffer.data(), 1) != RC_SUCCESS) return all;
    all.device_id = buffer[0];
    buffer.fill(0);
    if (GetGsensorData(kFirstBlockRegister, buffer.data(), kBlockLength) == RC_SUCCESS) all.block = buffer;
    return all;
}

}  // namespace

GSensorPage::GSensorPage(const PageServices& services, QWidget* parent)
    : Page(QStringLiteral("G-Sensor"), services.board, parent),
      // The value field's hexadecimal byte to the chosen register, as they stand at the click.
      write_register_{Id::kWriteRegister,
                      [this] {
                          const auto data = static_cast<uint8_t>(ParseHexValue(Text(kValueToWrite)) & 0xFF);
                          const std::optional<uint8_t> address = RegisterAddress(Selected(kRegisterList));
                          return BoardCall([data, address] {
                              return address ? SetGsensorData(*address, &data, 1) : int32_t{RC_BAD_ARGUMENT};
                          });
                      },
                      QStringLiteral("Set Gsensor Data Success."), QStringLiteral("Set Gsensor Data Failed!!!")},
      readings_(AxisReadings()) {
    Build(kGSensorLayout, {{kRegisterList, RegisterChoices(), kPowerCtlChoice}});

    QTreeWidget& table = Table();
    QStringList titles;
    for (const TableColumn& column : kRegisterColumns) titles << QString::fromLatin1(column.title);
    table.setHeaderLabels(titles);
    table.header()->setStretchLastSection(false);
    table.header()->setDefaultAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    for (std::size_t i = 0; i < kRegisterColumns.size(); ++i)
        table.setColumnWidth(static_cast<int>(i), kRegisterColumns[i].width);

    Bind(std::vector<Command>{write_register_});
    Bind(std::vector<Action>{
        {kReadRegister, [this] { ReadRegister(); }},
        {kRefresh, [this] { ReadAllRegisters(); }},
    });
    // The first showing writes the value field to the chosen register before anything is
    // read: with the creation defaults, 0x0A to POWER_CTL, which starts the measurement.
    Plan({.steps = {[this] { Run(write_register_); }, [this] { ReadRegister(); }, [this] { ReadAllRegisters(); }},
          .poll_after_load_ms = std::nullopt,  // started at each selection instead
          .poll_period_ms = kPollPeriodMs,
          .poll = [this] { Read(readings_); }});
}

void GSensorPage::OnSelected() {
    StartPageLoad();
    PollIn(kFirstPollMs);
}

QTreeWidget& GSensorPage::Table() const { return *static_cast<QTreeWidget*>(Control(kRegisterTable)); }

void GSensorPage::ReadRegister() { Read(RegisterValue(RegisterAddress(Selected(kRegisterList)))); }

// The table is emptied (and shown so) at once; the rows come as far as the reads succeed.
void GSensorPage::ReadAllRegisters() {
    QTreeWidget& table = Table();
    table.clear();
    table.repaint();
    OnBoard(ReadAll, [this](const AllRegisters& all) {
        if (all.device_id) {
            AddTableRow(RegisterRows()[0], RegisterValueText(*all.device_id));
            AddTableRow(RegisterRows()[kReservedRow], QString());
        }
        if (all.block) {
            for (std::size_t i = 0; i < static_cast<std::size_t>(kBlockLength); ++i)
                AddTableRow(RegisterRows()[kFirstBlockRow + i], RegisterValueText((*all.block)[i]));
        }
        ReportStatus(all.block ? kReadAllSuccess : kReadAllFailure);
    });
}

void GSensorPage::AddTableRow(const RegisterRow& row, const QString& value) {
    new QTreeWidgetItem(&Table(), QStringList{row.number, row.name, row.type, value, row.description});
}

}  // namespace morvane::utility
