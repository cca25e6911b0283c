// The PoE page against the real library and the simulated board: the link-status
// texts, the eight ports as the board reports them, the column buttons, a failed query
// writing "?" into its own fields only, the eleven load steps at their spacing, and the
// total output polled only while the page is visible.
#include "pages/poe_texts.h"
#include "utility_test_support.h"

#include <map>

using namespace morvane;
using namespace morvane::test;
using namespace morvane::utility;

namespace {

// Each test starts a simulated board, opens the main window on it, shows the PoE page and compares
// two things: the texts in the page's fields and the board's log of requests. SetPorts gives the
// board its eight ports, and kPower, kOutput and kLink hold what the page must then show, so the
// four have to change together. The log is append-only here: a test notes its length, acts, and
// then looks at the entries past that index. The list below picks the PoE queries out of that log.
const QStringList kPoeExports{"GetPOEStatus", "GetPortPowerConsumption", "GetAllPortLinkStatus", "GetTotalConsumption"};

// Other pages query the board on timers of their own, so a count of all requests would vary from
// run to run. `from` is a log length noted earlier; only PoE entries after it are kept, in log
// order.
std::vector<sim::RequestRecord> PoeRequests(SimulatedBoard& board, std::size_t from) {
    std::vector<sim::RequestRecord> poe;
    for (const auto& record : RequestsSince(*board, from))
        if (kPoeExports.contains(QString::fromStdString(record.name))) poe.push_back(record);
    return poe;
}

// Ports 1 to 8, one for each link byte of the table below; ports 1 and 8 are powered,
// so the state byte is 0x81.
void SetPorts(sim::BoardModel& m) {
    // The first value fills bits 0 to 2 of the link byte, the second bits 4 to 6, and the last is
    // or-ed in: for port 8, 0x04 | 0x30 | 0x80 = 0xB4. The third value is the output in watts.
    const std::array<sim::PoePort, 8> ports{{
        {4, 2, 5, 0},      // 0x24 Good, Class 2: powered, 5 W
        {4, 7, 9, 0},      // 0x74 Good, Over-Current
        {0, 0, 0, 0},      // 0x00
        {1, 6, 0, 0},      // 0x61 Short, Class 0
        {7, 0, 0, 0},      // 0x07 no detection text
        {4, 5, 0, 0},      // 0x54 no class text
        {4, 0, 0, 0x88},   // 0x8C reads as 0x04
        {4, 3, 12, 0x80},  // 0xB4 Good, Class 3: powered, 12 W
    }};
    // Ports are numbered from 1 on the board, while the arrays here count from 0.
    for (std::size_t i = 0; i < ports.size(); ++i) m.poe.SetPort(i + 1, ports[i]);
}

// Entry i is port i + 1, here and in the two lists below.
const QStringList kPower{"Power on",  "Power off", "Power off", "Power off",
                         "Power off", "Power off", "Power off", "Power on"};
// Port 2 was given 9 W but is not powered, so it must read "0". The total is therefore 5 + 12 = 17
// and not 26.
const QStringList kOutput{"5", "0", "0", "0", "0", "0", "0", "12"};
// Class code 0 reads "Unknow" while code 6 reads "Class 0". A part without a text stays empty, but
// the comma and space remain.
const QStringList kLink{"Good, Class 2", "Good, Over-Current", "Unknow, Unknow", "Short, Class 0", ", Unknow",
                        "Good, ",        "Good, Unknow",       "Good, Class 3"};

// The texts come back in port order, so they can be compared directly with the expected lists.
QStringList Texts(const PoePage& page, const PoePage::PortFields& fields) {
    QStringList texts;
    for (int id : fields) texts << page.Text(id);
    return texts;
}

// Every field's text, by id.
std::map<int, QString> AllTexts(const PoePage& page) {
    // One total and three columns of eight give 25 entries.
    std::map<int, QString> texts{{PoePage::kTotal, page.Text(PoePage::kTotal)}};
    for (const auto* column : {&PoePage::kPowerFields, &PoePage::kOutputFields, &PoePage::kLinkFields})
        for (int id : *column) texts[id] = page.Text(id);
    return texts;
}

// Eleven steps: one for the power states, eight for the port outputs, one for the link states and
// one for the total.
bool ShowPage(MainWindow& window) { return WaitForLoad(Select<PoePage>(window), 11); }

}  // namespace

class PoePageTest : public QObject {
    Q_OBJECT
private slots:
    // Qt Test runs init and cleanup around every test function and every data row, so no message
    // box answers carry over from one to the next.
    void init() { boxes_ = std::make_unique<AnsweredMessageBoxes>(); }
    void cleanup() { boxes_.reset(); }

    void FormatsLinkStatus_data() {
        QTest::addColumn<int>("status");
        QTest::addColumn<QString>("text");
        QTest::newRow("0x24") << 0x24 << "Good, Class 2";
        QTest::newRow("0x74") << 0x74 << "Good, Over-Current";
        QTest::newRow("0x00") << 0x00 << "Unknow, Unknow";
        QTest::newRow("0x61") << 0x61 << "Short, Class 0";
        QTest::newRow("0x07: no detection text") << 0x07 << ", Unknow";
        QTest::newRow("0x54: no class text") << 0x54 << "Good, ";
        QTest::newRow("0x57: neither") << 0x57 << ", ";
        QTest::newRow("0x04") << 0x04 << "Good, Unknow";
        // 0x8C & 0x07 is 4, "Good", and bits 4 to 6 are 0, "Unknow", the same as for 0x04.
        QTest::newRow("0x8C: bits 3 and 7 ignored") << 0x8C << "Good, Unknow";
        QTest::newRow("0x12") << 0x12 << "Cpd too high, Class 1";
        QTest::newRow("0x33") << 0x33 << "RSIG too low, Class 3";
        QTest::newRow("0x45") << 0x45 << "RSIG too high, Class 4";
        QTest::newRow("0x06") << 0x06 << "Open Circuit, Unknow";
    }
    void FormatsLinkStatus() {
        QFETCH(int, status);
        QFETCH(QString, text);
        QCOMPARE(FormatLinkStatus(static_cast<uint8_t>(status)), text);
    }

    void ShowsThePortsAsTheBoardReportsThem() {
        SimulatedBoard board;
        board->Model(SetPorts);
        auto window = OpenWindow();
        QVERIFY(ShowPage(*window));
        const PoePage& page = PageOf<PoePage>(*window);
        QCOMPARE(Texts(page, PoePage::kPowerFields), kPower);
        QCOMPARE(Texts(page, PoePage::kOutputFields), kOutput);
        QCOMPARE(Texts(page, PoePage::kLinkFields), kLink);
        QCOMPARE(page.Text(PoePage::kTotal), QStringLiteral("17"));
        QCOMPARE(page.Control(PoePage::kOutputPort3)->accessibleName(), QStringLiteral("Port 3 output"));
        QCOMPARE(page.Control(PoePage::kPowerPort3)->accessibleName(), QStringLiteral("Port 3 power"));
        QCOMPARE(page.Control(PoePage::kLinkPort3)->accessibleName(), QStringLiteral("Port 3 link status"));
        QCOMPARE(page.Control(PoePage::kTotal)->accessibleName(), QStringLiteral("Total Output (W)"));
    }

    void EachColumnButtonReReadsItsColumnOnly_data() {
        // The rows carry plain ints because QTest needs each value to have exactly its column's
        // type.
        QTest::addColumn<int>("button");
        QTest::addColumn<int>("column");  // 0 power, 1 output, 2 link
        QTest::newRow("PoE") << int{PoePage::kPowerButton} << 0;
        QTest::newRow("Output (Watt)") << int{PoePage::kOutputButton} << 1;
        QTest::newRow("Link Status") << int{PoePage::kLinkButton} << 2;
    }
    void EachColumnButtonReReadsItsColumnOnly() {
        QFETCH(int, button);
        QFETCH(int, column);
        SimulatedBoard board;
        board->Model(SetPorts);
        auto window = OpenWindow();
        QVERIFY(ShowPage(*window));
        PoePage& page = PageOf<PoePage>(*window);
        // Port 2 gets a class 4 device drawing 20 W, port 8 loses its device.
        board->Model([](sim::BoardModel& m) {
            QVERIFY(m.poe.Attach(2, 4, 20));
            m.poe.Detach(8);
        });
        // A marker text: it must survive the click, which shows that re-reading a column leaves
        // the status text alone.
        window->SetStatusText(QStringLiteral("kept"));
        Click(*window, page.Control(button));
        QStringList power = kPower;
        QStringList output = kOutput;
        QStringList link = kLink;
        // Only the clicked column may show the change at ports 2 and 8, indexes 1 and 7; the other
        // two must keep their old values although the board's state has moved on. The total is not
        // compared, since the poll may refresh it at any time.
        if (column == 0) {
            power[1] = QStringLiteral("Power on");
            power[7] = QStringLiteral("Power off");
        } else if (column == 1) {
            output[1] = QStringLiteral("20");
            output[7] = QStringLiteral("0");
        } else {
            link[1] = QStringLiteral("Good, Class 4");
            link[7] = QStringLiteral("Open Circuit, Unknow");
        }
        QCOMPARE(Texts(page, PoePage::kPowerFields), power);
        QCOMPARE(Texts(page, PoePage::kOutputFields), output);
        QCOMPARE(Texts(page, PoePage::kLinkFields), link);
        QCOMPARE(window->StatusText(), QStringLiteral("kept"));
    }

    // The first showing with one query failing once, when its step comes: "?" goes into
    // that query's fields and nowhere else.
    void AFailedQueryWritesQuestionMarksIntoItsOwnFields_data() {
        // Steps count from 0: the power states are step 0, port n's output is step n, the link
        // states are step 9 and the total is step 10.
        QTest::addColumn<QString>("query");
        QTest::addColumn<int>("step");
        QTest::addColumn<QList<int>>("fields");
        const auto all = [](const PoePage::PortFields& f) { return QList<int>(f.begin(), f.end()); };
        QTest::newRow("power states") << "GetPOEStatus" << 0 << all(PoePage::kPowerFields);
        QTest::newRow("port 3 output") << "GetPortPowerConsumption" << 3 << QList<int>{PoePage::kOutputPort3};
        QTest::newRow("port 8 output") << "GetPortPowerConsumption" << 8 << QList<int>{PoePage::kOutputPort8};
        QTest::newRow("link states") << "GetAllPortLinkStatus" << 9 << all(PoePage::kLinkFields);
        QTest::newRow("total") << "GetTotalConsumption" << 10 << QList<int>{PoePage::kTotal};
    }
    void AFailedQueryWritesQuestionMarksIntoItsOwnFields() {
        QFETCH(QString, query);
        QFETCH(int, step);
        QFETCH(QList<int>, fields);
        SimulatedBoard board;
        board->Model(SetPorts);
        auto window = OpenWindow();
        PoePage& page = PageOf<PoePage>(*window);
        // The step asks the board only after it has announced itself.
        connect(&page, &Page::LoadStepStarting, &page, [&](int starting) {
            // The fault is armed for one request, just before the chosen step. Eight steps share
            // GetPortPowerConsumption, so arming it before the load would hit port 1 instead of
            // port 3 or 8.
            if (starting == step) board->SetFault(query.toStdString(), {sim::FaultKind::kWrongLength}, 1);
        });
        QVERIFY(ShowPage(*window));
        // What an undisturbed load would show, for the same 25 ids that AllTexts returns.
        std::map<int, QString> loaded{{PoePage::kTotal, QStringLiteral("17")}};
        for (std::size_t i = 0; i < PoePage::kPorts; ++i) {
            const auto index = static_cast<qsizetype>(i);
            loaded[PoePage::kPowerFields[i]] = kPower[index];
            loaded[PoePage::kOutputFields[i]] = kOutput[index];
            loaded[PoePage::kLinkFields[i]] = kLink[index];
        }
        // This has to run before the first poll, a second after the load, because a successful
        // poll would replace the "?" in the total.
        for (const auto& [id, text] : AllTexts(page)) {
            const QString expected = fields.contains(id) ? QStringLiteral("?") : loaded.at(id);
            QVERIFY2(text == expected, qPrintable(QStringLiteral("field %1: %2").arg(id).arg(text)));
        }
        QVERIFY(page.PollTimer().isActive());  // the load ends by starting the poll
    }

    void WithoutBoardEveryFieldShowsQuestionMark() {
        // Called before the window opens, so that the page's very first load already finds no
        // board.
        NoBoard();
        auto window = OpenWindow();
        QVERIFY(ShowPage(*window));
        for (const auto& [id, text] : AllTexts(PageOf<PoePage>(*window))) QCOMPARE(text, QStringLiteral("?"));
    }

    void LoadsInElevenStepsTenMillisecondsApart() {
        SimulatedBoard board;
        auto window = OpenWindow();
        PoePage& page = PageOf<PoePage>(*window);
        for (const auto& [id, text] : AllTexts(page)) QCOMPARE(text, QString());  // nothing before the first showing
        const std::size_t before = board->requests().Entries().size();
        QVERIFY(ShowPage(*window));
        const auto requests = PoeRequests(board, before);
        QStringList expected{"GetPOEStatus"};
        for (int port = 1; port <= 8; ++port) expected << "GetPortPowerConsumption";
        expected << "GetAllPortLinkStatus"
                 << "GetTotalConsumption";
        // Only the first eleven are compared, as a poll may already have followed. Passing this
        // also ensures that the ten gaps read below exist.
        QCOMPARE(Names(requests).mid(0, 11), expected);
        const auto gaps = Spacings(requests);
        // 10 ms between steps; the tolerance allows for a loaded machine, not for a
        // step run twice or without its delay.
        for (std::size_t i = 0; i < 10; ++i)
            QVERIFY2(gaps[i] >= 9 && gaps[i] < 300, qPrintable(QString::number(gaps[i])));
        QVERIFY(page.PollTimer().isActive());
        QCOMPARE(page.PollTimer().interval(), 1000);

        // A second showing loads nothing again.
        window->Tabs().setCurrentIndex(0);
        const std::size_t again = board->requests().Entries().size();
        Select<PoePage>(*window);
        // Long enough for a repeated load, about 110 ms for eleven steps, yet over before the
        // first poll is due at 1000 ms, so no PoE request at all is expected.
        QTest::qWait(200);
        QVERIFY(PoeRequests(board, again).empty());
    }

    void PollsTheTotalEverySecondOnlyWhileVisible() {
        SimulatedBoard board;
        board->Model(SetPorts);
        auto window = OpenWindow();
        QVERIFY(ShowPage(*window));
        PoePage& page = PageOf<PoePage>(*window);
        QCOMPARE(page.Text(PoePage::kTotal), QStringLiteral("17"));
        // Port 3 now draws 25 W, which takes the total from 17 to 42.
        board->Model([](sim::BoardModel& m) { QVERIFY(m.poe.Attach(3, 4, 25)); });
        const std::size_t visible = board->requests().Entries().size();
        QTRY_COMPARE_WITH_TIMEOUT(page.Text(PoePage::kTotal), QStringLiteral("42"), 3000);
        // Leaves time for at least one more tick after the one that showed 42, so there is a gap
        // to measure.
        QTest::qWait(1200);
        const auto polled = PoeRequests(board, visible);
        QVERIFY(polled.size() >= 2);
        for (const auto& record : polled)
            QCOMPARE(QString::fromStdString(record.name), QStringLiteral("GetTotalConsumption"));
        const auto gaps = Spacings(polled);
        for (double gap : gaps) QVERIFY2(gap >= 900 && gap < 2000, qPrintable(QString::number(gap)));
        QCOMPARE(Texts(page, PoePage::kOutputFields), kOutput);  // only the total stays current

        window->Tabs().setCurrentIndex(0);
        QVERIFY(Settle(*window));
        // Counted after the window has settled, so requests made up to then are not taken for
        // polls of a hidden page.
        const std::size_t hidden = board->requests().Entries().size();
        // Spans two ticks of the 1000 ms timer.
        QTest::qWait(2200);
        QVERIFY(PoeRequests(board, hidden).empty());
        // The timer keeps running while the page is hidden; its ticks just send no query. That is
        // why the total catches up below without a new load.
        QVERIFY(page.PollTimer().isActive());

        // Removing the 25 W again brings the total from 42 back to 17.
        board->Model([](sim::BoardModel& m) { m.poe.Detach(3); });
        Select<PoePage>(*window);
        QTRY_COMPARE_WITH_TIMEOUT(page.Text(PoePage::kTotal), QStringLiteral("17"), 3000);
    }

private:
    std::unique_ptr<AnsweredMessageBoxes> boxes_;
};

// The .moc include after this line is needed because the Q_OBJECT class is defined in a .cpp file.
MORVANE_GUI_TEST_MAIN(PoePageTest)
#include "poe_page_test.moc"
