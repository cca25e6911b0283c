// The G-Sensor page against the real library and the simulated board: the value
// field's hexadecimal reading, write and read of the chosen register, the register
// table after a full read and after each partial failure, the first showing's write
// before any read, and the readings poll with its signed axes.
#include "pages/gsensor_registers.h"
#include "utility_test_support.h"

#include <QComboBox>
#include <QHeaderView>
#include <QLineEdit>
#include <QTreeWidget>

using namespace morvane;
using namespace morvane::test;
using namespace morvane::utility;

namespace {

// The control under this id must be a QComboBox, because the result of the cast is dereferenced at
// once.
QComboBox& RegisterList(GSensorPage& page) {
    return *qobject_cast<QComboBox*>(page.Control(GSensorPage::kRegisterList));
}
QTreeWidget& Table(GSensorPage& page) { return *qobject_cast<QTreeWidget*>(page.Control(GSensorPage::kRegisterTable)); }

// The row must exist, since topLevelItem returns null past the end. Tests check the row count
// before they call this.
QStringList Row(QTreeWidget& table, int row) {
    QStringList cells;
    for (int column = 0; column < table.columnCount(); ++column) cells << table.topLevelItem(row)->text(column);
    return cells;
}

// Takes the byte from the board's model and not from the page, which gives the tests a value
// independent of what the page shows.
uint8_t Register(SimulatedBoard& board, uint8_t index) {
    return board->Model([&](sim::BoardModel& m) { return m.gsensor.Register(index); });
}

// Builds the text the page uses for a byte: two uppercase hexadecimal digits and a trailing blank,
// so 10 becomes "0A ". Without the blank, comparisons with the page's cells would fail.
QString Hex(uint8_t value) { return QStringLiteral("%1 ").arg(value, 2, 16, QLatin1Char('0')).toUpper(); }

// The G-sensor requests among those the board answered since `from`.
QStringList SensorRequests(SimulatedBoard& board, std::size_t from) {
    return Names(RequestsSince(*board, from)).filter(QStringLiteral("Gsensor"));
}

// Shows the page and waits for its staged load.
bool ShowPage(MainWindow& window) { return WaitForLoad(Select<GSensorPage>(window), 3); }

// Sends real key events, so the text passes through the field's own input handling, which setText
// would partly bypass. The field is cleared first because the page starts with "0A" in it.
void Type(QWidget* field, const QString& text) {
    auto* edit = qobject_cast<QLineEdit*>(field);
    edit->clear();
    QTest::keyClicks(edit, text);
}

}  // namespace

// Each test builds its own board and window, or runs without a board, so register values and
// request logs don't carry over. Most tests record the length of the request log, act on the page,
// and then look only at the requests added since. Because the page polls in the background, counts
// are taken by request name, not over the whole log.
class GSensorPageTest : public QObject {
    Q_OBJECT
private slots:
    // Qt Test runs init and cleanup around every data row as well as every plain test, so each row
    // gets a fresh object.
    void init() { boxes_ = std::make_unique<AnsweredMessageBoxes>(); }
    void cleanup() { boxes_.reset(); }

    void CreationFillsTheListAndTheColumnsAndReadsNothing() {
        SimulatedBoard board;
        auto window = OpenWindow();
        // Gives any read the page might start by itself time to reach the board. The last check of
        // this test needs that wait, or an empty request log would prove nothing.
        QTest::qWait(300);
        GSensorPage& page = PageOf<GSensorPage>(*window);
        QComboBox& list = RegisterList(page);
        QCOMPARE(list.count(), 30);
        // Item 0 is register 0, and the reserved block 1 to 28 has no item, so from item 1 on the
        // address is the position plus 28: item 22 is register 50 and item 29 is register 57.
        QCOMPARE(list.itemText(0), QStringLiteral("00 : DEVID"));
        QCOMPARE(list.itemText(1), QStringLiteral("29 : THRESH_TAP"));
        QCOMPARE(list.itemText(22), QStringLiteral("50 : DATA_X0"));
        QCOMPARE(list.itemText(29), QStringLiteral("57 : FIFO_STATUS"));
        // Position 17 plus 28 is 45, so the page opens with POWER_CTL chosen.
        QCOMPARE(list.currentIndex(), 17);
        QCOMPARE(list.currentText(), QStringLiteral("45 : POWER_CTL"));
        QCOMPARE(page.Text(GSensorPage::kValueToWrite), QStringLiteral("0A"));

        QTreeWidget& table = Table(page);
        QCOMPARE(table.topLevelItemCount(), 0);
        QVERIFY(!table.rootIsDecorated());
        const QStringList titles{"Num", "Name", "Type", "Value", "Description"};
        const std::vector<int> widths{40, 110, 40, 40, 300};
        QCOMPARE(table.columnCount(), 5);
        for (int column = 0; column < 5; ++column) {
            QCOMPARE(table.headerItem()->text(column), titles[column]);
            QCOMPARE(table.header()->sectionSize(column), widths[static_cast<std::size_t>(column)]);
        }
        QCOMPARE(page.Control(GSensorPage::kDataX)->accessibleName(), QStringLiteral("DATAX"));
        QCOMPARE(list.accessibleName(), QStringLiteral("G-Sensor Reg Index"));
        QVERIFY(SensorRequests(board, 0).isEmpty());
    }

    void RegisterAddressOfEachChoice_data() {
        QTest::addColumn<int>("choice");
        QTest::addColumn<int>("address");  // -1: none
        QTest::newRow("device id") << 0 << 0;
        QTest::newRow("first after the reserved block") << 1 << 29;
        QTest::newRow("POWER_CTL") << 17 << 45;
        QTest::newRow("last") << 29 << 57;
        QTest::newRow("no item chosen") << -1 << -1;
        QTest::newRow("past the list") << 30 << -1;
    }
    void RegisterAddressOfEachChoice() {
        QFETCH(int, choice);
        QFETCH(int, address);
        const std::optional<uint8_t> got = RegisterAddress(choice);
        // A missing address is turned into -1, which no uint8_t can hold, so it can't be confused
        // with register 0.
        QCOMPARE(got ? int{*got} : -1, address);
    }

    void ParsesTheValueFieldAsHexadecimal_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("value");
        // The result is the same whether the prefix is skipped or its x is taken as a zero digit,
        // because leading zeros add nothing.
        QTest::newRow("0xFF") << "0xFF" << 0xFF;
        QTest::newRow("FF") << "FF" << 0xFF;
        QTest::newRow("ff") << "ff" << 0xFF;
        QTest::newRow("0A") << "0A" << 0x0A;
        QTest::newRow("empty") << "" << 0;
        QTest::newRow("1FF") << "1FF" << 0x1FF;
        QTest::newRow("100") << "100" << 0x100;
        // A character that is no hexadecimal digit still takes up a place: 1 times 16 plus 0 gives
        // 0x10. The blank in the next row works the same way, giving the digits F, 0, F.
        QTest::newRow("1G: a stray character is a zero digit") << "1G" << 0x10;
        QTest::newRow("stray blank inside") << "F F" << 0xF0F;
        // Seven digits are 28 bits, so the result fits a positive int. Longer input is cut after
        // the seventh digit, not reduced to its last ones.
        QTest::newRow("nine digits: the first seven count") << "123456789" << 0x1234567;
        QTest::newRow("seven F: the largest") << "FFFFFFFFF" << 0xFFFFFFF;
    }
    void ParsesTheValueFieldAsHexadecimal() {
        QFETCH(QString, text);
        QFETCH(int, value);
        QCOMPARE(ParseHexValue(text), value);
    }

    // The parsed value can be wider than a register, and only its low byte is stored. Nine digits
    // parse to 0x1234567 and leave 0x67; "100" parses to 0x100 and leaves 0x00.
    void WriteSendsTheLowByteToTheChosenRegister_data() {
        QTest::addColumn<int>("choice");  // -1: a typed text that names no register
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("refuse");
        QTest::addColumn<int>("address");
        QTest::addColumn<int>("byte");  // the register afterwards
        QTest::addColumn<int>("sent");  // SetGsensorData requests
        QTest::addColumn<QString>("status");
        const QString ok = QStringLiteral("Set Gsensor Data Success.");
        const QString failed = QStringLiteral("Set Gsensor Data Failed!!!");
        QTest::newRow("ff to THRESH_TAP") << 1 << "ff" << false << 29 << 0xFF << 1 << ok;
        QTest::newRow("0x7f to OFSZ") << 4 << "0x7f" << false << 32 << 0x7F << 1 << ok;
        QTest::newRow("nine digits to OFSY") << 3 << "123456789" << false << 31 << 0x67 << 1 << ok;
        QTest::newRow("1G to TIME_FF") << 13 << "1G" << false << 41 << 0x10 << 1 << ok;
        QTest::newRow("100 to DUR") << 5 << "100" << false << 33 << 0x00 << 1 << ok;
        // The two kinds of refusal differ in the request count. Here the write fails before a
        // request goes out and the register keeps 0xE5; in the next row the board receives one
        // request and turns it down. The status text is the same for both.
        QTest::newRow("device id: refused by the library") << 0 << "12" << false << 0 << 0xE5 << 0 << failed;
        QTest::newRow("refused by the board") << 1 << "33" << true << 29 << 0x33 << 1 << failed;
        QTest::newRow("typed choice: no register") << -1 << "44" << false << 27 << 0x00 << 0 << failed;
    }
    void WriteSendsTheLowByteToTheChosenRegister() {
        QFETCH(int, choice);
        QFETCH(QString, text);
        QFETCH(bool, refuse);
        QFETCH(int, address);
        QFETCH(int, byte);
        QFETCH(int, sent);
        QFETCH(QString, status);
        SimulatedBoard board;
        auto window = OpenWindow();
        QVERIFY(ShowPage(*window));
        GSensorPage& page = PageOf<GSensorPage>(*window);
        QComboBox& list = RegisterList(page);
        if (choice >= 0) {
            list.setCurrentIndex(choice);
        } else {
            // A typed text that matches no item counts as no choice, even though it looks like a
            // register label. The row then checks register 27, the one named in the text, to show
            // that it stayed at zero.
            list.setEditText(QStringLiteral("27 : RESERVED"));
        }
        Type(page.Control(GSensorPage::kValueToWrite), text);
        if (refuse) board->SetFault("SetGsensorData", {sim::FaultKind::kRefuse});
        // Taken after the load, because the first showing sends a SetGsensorData of its own that
        // must not be counted.
        const std::size_t before = board->requests().Entries().size();
        Click(*window, page.Control(GSensorPage::kWriteRegister));
        QCOMPARE(window->StatusText(), status);
        // The braces widen the byte to int, since QCOMPARE needs the same type on both sides; a
        // failure then also prints a number.
        QCOMPARE(int{Register(board, static_cast<uint8_t>(address))}, byte);
        QCOMPARE(SensorRequests(board, before).count(QStringLiteral("SetGsensorData")), sent);
        QCOMPARE(page.Text(GSensorPage::kValueToWrite), text);  // nothing is re-read or cleared
        QCOMPARE(page.Selected(GSensorPage::kRegisterList), choice);
    }

    void ReadShowsTheChosenRegisterOrQuestionMark() {
        SimulatedBoard board;
        auto window = OpenWindow();
        QVERIFY(ShowPage(*window));
        GSensorPage& page = PageOf<GSensorPage>(*window);
        // Changes the register behind the page's back, so "5C " can only come from a fresh read.
        board->Model([](sim::BoardModel& m) { m.gsensor.Write(29, std::vector<uint8_t>{0x5C}); });
        window->SetStatusText(QStringLiteral("kept"));
        struct Case {
            int choice;
            bool fails;
            QString shown;
        };
        // The order matters: register 1 is first read successfully and later fails, so the
        // question mark is seen to replace an earlier good value and not merely to fill an empty
        // field.
        for (const Case& c : {Case{0, false, "E5 "}, Case{1, false, "5C "}, Case{17, false, "0A "}, Case{1, true, "?"},
                              Case{-1, false, "?"}}) {
            if (c.choice >= 0) {
                RegisterList(page).setCurrentIndex(c.choice);
            } else {
                RegisterList(page).setEditText(QStringLiteral("nothing"));
            }
            if (c.fails) board->SetFault("GetGsensorData", {sim::FaultKind::kWrongLength}, 1);
            Click(*window, page.Control(GSensorPage::kReadRegister));
            QCOMPARE(page.Text(GSensorPage::kValueRead), c.shown);
        }
        QCOMPARE(window->StatusText(), QStringLiteral("kept"));  // a read reports nothing
    }

    void FirstShowingWritesPowerCtlBeforeAnyReadAndOnlyOnce() {
        SimulatedBoard board;
        // Starts from zero so that the 0x0A found later can only come from the page's own write.
        board->Model([](sim::BoardModel& m) { m.gsensor.Write(sim::GSensor::kPowerCtl, std::vector<uint8_t>{0x00}); });
        auto window = OpenWindow();
        GSensorPage& page = PageOf<GSensorPage>(*window);
        const std::size_t before = board->requests().Entries().size();
        Select<GSensorPage>(*window);
        // Checked straight after the selection, before the poll gets going and its interval
        // changes to 200.
        QCOMPARE(page.PollTimer().interval(), 400);
        QVERIFY(WaitForLoad(page, 3));

        const auto requests = RequestsSince(*board, before);
        std::vector<sim::RequestRecord> sensor;
        for (const auto& r : requests)
            if (r.name.find("Gsensor") != std::string::npos) sensor.push_back(r);
        // Polling may add further reads behind the load, so only a minimum is required and only
        // the first four names are compared.
        QVERIFY(sensor.size() >= 4);
        // Write; read the register back; read all (two reads).
        QCOMPARE(Names(sensor).mid(0, 4),
                 (QStringList{"SetGsensorData", "GetGsensorData", "GetGsensorData", "GetGsensorData"}));
        // The first gap lies between the write and the read-back, the second between the read-back
        // and the first of the two table reads. The gap between those two reads is left unchecked.
        const auto gaps = Spacings(sensor);
        for (std::size_t i = 0; i < 2; ++i)
            QVERIFY2(gaps[i] >= 95 && gaps[i] < 400, qPrintable(QString::number(gaps[i])));
        QCOMPARE(int{Register(board, sim::GSensor::kPowerCtl)}, 0x0A);
        QCOMPARE(page.Text(GSensorPage::kValueRead), QStringLiteral("0A "));
        // The 30 registers plus one row for the reserved block make 31.
        QCOMPARE(Table(page).topLevelItemCount(), 31);
        QCOMPARE(window->StatusText(), QStringLiteral("Get all Gsensor Data Success."));

        // The poll follows at 400 ms and then runs every 200 ms.
        QTRY_VERIFY(!page.Text(GSensorPage::kDataZ).isEmpty());
        QTRY_COMPARE(page.PollTimer().interval(), 200);

        // A second showing writes nothing and restarts the poll at 400 ms.
        board->Model([](sim::BoardModel& m) { m.gsensor.Write(sim::GSensor::kPowerCtl, std::vector<uint8_t>{0x00}); });
        window->Tabs().setCurrentIndex(0);
        const std::size_t again = board->requests().Entries().size();
        Select<GSensorPage>(*window);
        QCOMPARE(page.PollTimer().interval(), 400);
        // Long enough for the restarted 400 ms interval and at least one tick, so the missing
        // write is judged while reads are demonstrably arriving.
        QTest::qWait(700);
        QVERIFY(!SensorRequests(board, again).contains(QStringLiteral("SetGsensorData")));
        QVERIFY(SensorRequests(board, again).contains(QStringLiteral("GetGsensorData")));
        QCOMPARE(int{Register(board, sim::GSensor::kPowerCtl)}, 0x00);
    }

    void RefreshFillsTheTableAsFarAsItsReadsSucceed_data() {
        QTest::addColumn<int>("failing");  // 0 none, 1 the first read, 2 the second
        QTest::addColumn<int>("rows");
        QTest::addColumn<QString>("status");
        QTest::newRow("both reads") << 0 << 31 << "Get all Gsensor Data Success.";
        QTest::newRow("first read fails: empty") << 1 << 0 << "Get all Gsensor Data Failed!!!";
        // The first read brings only the device ID. Its row and the fixed reserved row precede
        // register 29, so these two remain when the second read fails; when the first fails, not
        // even the reserved row is shown.
        QTest::newRow("second read fails: two rows") << 2 << 2 << "Get all Gsensor Data Failed!!!";
    }
    void RefreshFillsTheTableAsFarAsItsReadsSucceed() {
        QFETCH(int, failing);
        QFETCH(int, rows);
        QFETCH(QString, status);
        SimulatedBoard board;
        auto window = OpenWindow();
        QVERIFY(ShowPage(*window));
        GSensorPage& page = PageOf<GSensorPage>(*window);
        QTreeWidget& table = Table(page);
        QCOMPARE(table.topLevelItemCount(), 31);  // from the load
        // New values in registers 29 and 56 show that the table was filled again and doesn't still
        // hold the rows of the load.
        board->Model([](sim::BoardModel& m) {
            m.gsensor.Write(29, std::vector<uint8_t>{0x3C});
            m.gsensor.Write(56, std::vector<uint8_t>{0x9F});
        });
        if (failing == 1) board->SetFault("GetGsensorData", {sim::FaultKind::kWrongLength}, 1);
        // Register 56 is covered by the second read but not by the first, so making it unreadable
        // lets the device ID through and fails the rest.
        if (failing == 2) board->Model([](sim::BoardModel& m) { m.gsensor.SetUnreadable(56); });
        // The load has already left a success message, which would otherwise satisfy the check
        // even if the refresh reported nothing.
        window->SetStatusText(QString());
        Click(*window, page.Control(GSensorPage::kRefresh));
        QCOMPARE(window->StatusText(), status);
        QCOMPARE(table.topLevelItemCount(), rows);
        // An empty table has no item to look at, and with two rows the checks from row 2 on have
        // nothing to read either.
        if (rows == 0) return;
        QCOMPARE(Row(table, 0), (QStringList{"0", "DEVID", "R", "E5 ", "Device ID"}));
        QCOMPARE(Row(table, 1), (QStringList{"1~28", "Reserved", "", "", "Reserved; do not access"}));
        if (rows == 2) return;
        QCOMPARE(Row(table, 2), (QStringList{"29", "THRESH_TAP", "R/W", "3C ", "Tap threshold"}));
        QCOMPARE(Row(table, 18), (QStringList{"45", "POWER_CTL", "R/W", "0A ", "Power-saving features control"}));
        QCOMPARE(Row(table, 23).mid(0, 3), (QStringList{"50", "DATAX0", "R"}));
        QCOMPARE(Row(table, 29), (QStringList{"56", "FIFO_CTL", "R/W", "9F ", "FIFO control"}));
        // In the loop below, row r holds register 27 + r, from row 2 with register 29 to row 30
        // with register 57. Rows 0 and 1 don't follow this rule and were checked above.
        QCOMPARE(Row(table, 30).mid(0, 3), (QStringList{"57", "FIFO_STATUS", "R"}));
        // Every read register shows the byte the board holds.
        for (int row = 2; row < 31; ++row)
            QCOMPARE(table.topLevelItem(row)->text(3), Hex(Register(board, static_cast<uint8_t>(27 + row))));
    }

    void ReadingsShowSignedAxesOnlyWhileVisibleAndKeepTheirTextOnFailure() {
        SimulatedBoard board;
        board->Model([](sim::BoardModel& m) {
            // Without jitter the board reports the rest position exactly, so the axes can be
            // compared for equality.
            m.gsensor.SetSampleJitter(0);
            // The low byte comes first: 10 FF is 0xFF10, or 65296 unsigned, and minus 65536 that
            // is -240. The other two axes are the largest and smallest 16-bit values, where a
            // wrong sign or byte order would show.
            m.gsensor.SetRestPosition({-240, 32767, -32768});  // X bytes 10 FF, Y FF 7F, Z 00 80
        });
        auto window = OpenWindow();
        QVERIFY(ShowPage(*window));
        GSensorPage& page = PageOf<GSensorPage>(*window);
        // Only X is waited for; Y and Z are compared at once, which relies on one reading filling
        // all three fields.
        QTRY_COMPARE(page.Text(GSensorPage::kDataX), QStringLiteral("-240"));
        QCOMPARE(page.Text(GSensorPage::kDataY), QStringLiteral("32767"));
        QCOMPARE(page.Text(GSensorPage::kDataZ), QStringLiteral("-32768"));

        // Failed readings leave the fields as they were.
        board->Model([](sim::BoardModel& m) { m.gsensor.SetRestPosition({1, 2, 3}); });
        board->SetFault("GetGsensorData", {sim::FaultKind::kWrongLength});
        const std::size_t failing = board->requests().Entries().size();
        QTest::qWait(600);
        // Proves that the poll really tried at least twice during the wait; otherwise unchanged
        // fields would say nothing about failures.
        QVERIFY(SensorRequests(board, failing).size() >= 2);
        QCOMPARE(page.Text(GSensorPage::kDataX), QStringLiteral("-240"));
        QCOMPARE(page.Text(GSensorPage::kDataZ), QStringLiteral("-32768"));

        // Hidden: no readings, but the poll keeps ticking.
        window->Tabs().setCurrentIndex(0);
        QVERIFY(Settle(*window));  // a reading asked for while visible is done
        // Readings could succeed again from here on, so the silence that follows comes from the
        // page being hidden, not from the fault.
        board->faults().Clear("GetGsensorData");
        const std::size_t hidden = board->requests().Entries().size();
        QTest::qWait(700);
        QVERIFY(SensorRequests(board, hidden).isEmpty());
        // The timer runs on although no request was sent, so visibility is decided at each tick
        // and not by stopping the timer.
        QVERIFY(page.PollTimer().isActive());
        QCOMPARE(page.Text(GSensorPage::kDataX), QStringLiteral("-240"));

        Select<GSensorPage>(*window);
        // The position set during the failures appears once the page is visible again, without any
        // click.
        QTRY_COMPARE(page.Text(GSensorPage::kDataX), QStringLiteral("1"));
        QCOMPARE(page.Text(GSensorPage::kDataY), QStringLiteral("2"));
        QCOMPARE(page.Text(GSensorPage::kDataZ), QStringLiteral("3"));
    }

    void WithoutBoardEveryReadFailsAndTheReadingsStayEmpty() {
        NoBoard();
        auto window = OpenWindow();
        QVERIFY(ShowPage(*window));
        GSensorPage& page = PageOf<GSensorPage>(*window);
        QCOMPARE(page.Text(GSensorPage::kValueRead), QStringLiteral("?"));
        // Even the fixed reserved row is absent, just as when the first read of a refresh fails.
        QCOMPARE(Table(page).topLevelItemCount(), 0);
        QCOMPARE(window->StatusText(), QStringLiteral("Get all Gsensor Data Failed!!!"));
        // Outlasts the first 400 ms interval, so the fields are checked after the poll has had its
        // chance.
        QTest::qWait(700);
        for (int field : {GSensorPage::kDataX, GSensorPage::kDataY, GSensorPage::kDataZ})
            QCOMPARE(page.Text(field), QString());
        Click(*window, page.Control(GSensorPage::kWriteRegister));
        QCOMPARE(window->StatusText(), QStringLiteral("Set Gsensor Data Failed!!!"));
    }

private:
    // Created in init before a test opens its window and released in cleanup after the window is
    // gone, so it covers the window's whole life.
    std::unique_ptr<AnsweredMessageBoxes> boxes_;
};

MORVANE_GUI_TEST_MAIN(GSensorPageTest)
#include "gsensor_page_test.moc"
