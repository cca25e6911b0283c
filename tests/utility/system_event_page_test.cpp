// The System Event page against the real library and the simulated board: the line
// format, the alarm lines in bit order, the 100-line cap, events from many threads at
// once, events logged while another page is shown, and the sleep key with a suspend
// that succeeds, fails or is missing; and how the program picks the suspend stand-in.
#include "event_router.h"
#include "pages/event_texts.h"
#include "showcase_options.h"
#include "system_suspend.h"
#include "utility_options.h"
#include "utility_test_support.h"

#include <QListWidget>
#include <QRegularExpression>
#include <QScrollBar>
#include <QTemporaryFile>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <map>
#include <thread>
#include <unistd.h>

using namespace morvane;
using namespace morvane::test;
using namespace morvane::utility;

namespace {

const QRegularExpression kLine(QStringLiteral(R"(^(\d+)/(\d+)/(\d+) (\d+):(\d+):(\d+) (.+)$)"));

QStringList Lines(const EventLogPage& page) {
    QStringList lines;
    for (int i = 0; i < page.EventList().count(); ++i) lines << page.EventList().item(i)->text();
    return lines;
}

// The event texts of the lines, each line checked against the format.
QStringList Texts(const EventLogPage& page) {
    QStringList texts;
    for (const QString& line : Lines(page)) {
        const auto match = kLine.match(line);
        // A row that does not match is kept with a prefix, not dropped, so a comparison fails and
        // shows it. Group 7 is the text: "2024/3/5 9:7:2 Over voltage" gives "Over voltage".
        texts << (match.hasMatch() ? match.captured(7) : QStringLiteral("malformed: ") + line);
    }
    return texts;
}

// The time stamp of a line.
QDateTime Stamp(const QString& line) {
    const auto match = kLine.match(line);
    // Groups 1 to 6 run from year to second. The result has no milliseconds, so it may only be
    // compared with times cut by WholeSecond or with later ones.
    auto at = [&](int i) { return match.captured(i).toInt(); };
    return {QDate(at(1), at(2), at(3)), QTime(at(4), at(5), at(6))};
}

QDateTime Now() { return QDateTime::currentDateTime(); }

// Needed for lower bounds: an event at 10:00:05.300 is stamped 10:00:05, which would seem to
// precede a start time of 10:00:05.200 if that kept its milliseconds.
QDateTime WholeSecond(const QDateTime& time) {
    return {time.date(), QTime(time.time().hour(), time.time().minute(), time.time().second())};
}

// A line stamped now, added on the UI thread from any thread, as an event would add it.
void AddLine(EventLogPage& page, const QString& text) {
    // The stamp is taken on the calling thread, before the hand-over, and the finished line is
    // captured by value because the writer may move on. The page is captured by reference and must
    // outlive the call.
    const QString line = EventLine(Now(), text);
    EventRouter::HandOver([&page, line] { page.AddLines({line}); });
}

// A suspend for the sleep key: the stand-in of the program (or none), slowed down if
// asked, noting whether "Sleep Key" was logged on `page` before it was called and when
// it returned.
class ObservedSuspend final : public SystemSuspend {
public:
    ObservedSuspend(const EventLogPage& page, std::optional<StandInOutcome> outcome, std::chrono::milliseconds delay)
        : page_(page), delay_(delay) {
        if (outcome) stand_in_.emplace(*outcome);
        if (stand_in_) InstallSystemSuspend(this);
    }
    // Uninstalls before the members go, so that no pointer to a dead object stays behind for the
    // next sleep key or test.
    ~ObservedSuspend() override { InstallSystemSuspend(nullptr); }

    bool SuspendToMemory() override {
        // The list is read on the UI thread, as widgets require. The comparison is with the whole
        // log, so it is true only if the key's line is the sole row; with an earlier "Fan error"
        // line it would be false.
        EventRouter::HandOver([this] { key_logged_first_ = Texts(page_) == QStringList{kSleepKeyText}; });
        std::this_thread::sleep_for(delay_);
        const bool result = stand_in_->SuspendToMemory();
        returned_at_ = Now();
        return result;
    }

    bool key_logged_first() const { return key_logged_first_; }
    QDateTime returned_at() const { return returned_at_; }

private:
    const EventLogPage& page_;
    std::optional<SuspendStandIn> stand_in_;
    const std::chrono::milliseconds delay_;
    std::atomic<bool> key_logged_first_{false};
    // Written by the thread that suspends and not atomic: read it only once the line that follows
    // the suspend is in the log.
    QDateTime returned_at_;
};

// What `work` writes to standard error.
QString StandardError(const std::function<void()>& work) {
    QTemporaryFile file;
    // This text has no line break, so a caller that counts lines fails here instead of passing on
    // an empty capture.
    if (!file.open()) return QStringLiteral("no temporary file");
    // Sends text buffered earlier to the old target; otherwise it would end up in the file and
    // count as output of `work`.
    std::fflush(stderr);
    const int saved = dup(STDERR_FILENO);
    dup2(file.handle(), STDERR_FILENO);
    work();
    // Must come before the descriptor is restored, or text still buffered would miss the file.
    std::fflush(stderr);
    dup2(saved, STDERR_FILENO);
    close(saved);
    // The duplicated descriptor shares its offset with the file, so after the writes the position
    // is at the end and reading would give nothing.
    file.seek(0);
    return QString::fromUtf8(file.readAll());
}

}  // namespace

class SystemEventPageTest : public QObject {
    Q_OBJECT
private slots:
    // QtTest calls this before each data row too, so a row never sees the box texts of the one
    // before.
    void init() { boxes_ = std::make_unique<AnsweredMessageBoxes>(); }
    void cleanup() { boxes_.reset(); }

    void LinesCarryTheLocalTimeWithoutPadding_data() {
        QTest::addColumn<QDateTime>("time");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("line");
        QTest::newRow("single digits") << QDateTime(QDate(2024, 3, 5), QTime(9, 7, 2)) << "Over voltage"
                                       << "2024/3/5 9:7:2 Over voltage";
        QTest::newRow("double digits") << QDateTime(QDate(2023, 12, 31), QTime(23, 59, 59)) << "Fan error"
                                       << "2023/12/31 23:59:59 Fan error";
        QTest::newRow("midnight") << QDateTime(QDate(2025, 1, 1), QTime(0, 0, 0)) << "Sleep Key"
                                  << "2025/1/1 0:0:0 Sleep Key";
        // The text holds printf conversions, which would be garbled if it were ever used as a
        // format. The time also mixes widths: 10:0:9.
        QTest::newRow("text kept as it is") << QDateTime(QDate(2024, 10, 10), QTime(10, 0, 9)) << "50 %d %s"
                                            << "2024/10/10 10:0:9 50 %d %s";
    }
    void LinesCarryTheLocalTimeWithoutPadding() {
        QFETCH(QDateTime, time);
        QFETCH(QString, text);
        QFETCH(QString, line);
        QCOMPARE(EventLine(time, text), line);
    }

    void AlarmGivesOneLinePerKnownBitInBitOrder_data() {
        QTest::addColumn<int>("flags");
        QTest::addColumn<QStringList>("texts");
        QTest::newRow("0x1F") << 0x1F
                              << QStringList{"Over voltage", "Lower voltage", "Over temperature", "Lower temperature",
                                             "Fan error"};
        // 0x05 is bits 0 and 2, the first and third texts; the gap at bit 1 leaves no empty line.
        QTest::newRow("0x05") << 0x05 << QStringList{"Over voltage", "Over temperature"};
        QTest::newRow("0x12") << 0x12 << QStringList{"Lower voltage", "Fan error"};
        // 0xE0 sets only bits 5 to 7, which have no text, so the log must stay empty just as for
        // 0x00.
        QTest::newRow("0xE0") << 0xE0 << QStringList{};
        QTest::newRow("0x00") << 0x00 << QStringList{};
    }
    void AlarmGivesOneLinePerKnownBitInBitOrder() {
        QFETCH(int, flags);
        QFETCH(QStringList, texts);
        SimulatedBoard board;
        auto window = OpenWindow();
        QVERIFY(Settle(*window));  // connected: an alarm before that is the board's to lose
        Select<EventLogPage>(*window);
        auto& page = PageOf<EventLogPage>(*window);
        const QDateTime before = WholeSecond(Now());
        QVERIFY(board->SendSystemAlarm(static_cast<uint8_t>(flags)));
        // An empty log equals the expected one from the start, so the comparison below would pass
        // at once. The wait gives a wrong line time to arrive.
        if (texts.isEmpty()) QTest::qWait(300);
        QTRY_COMPARE(Texts(page), texts);
        for (const QString& line : Lines(page)) QVERIFY(Stamp(line) >= before && Stamp(line) <= Now());
        QVERIFY(boxes_->Texts().isEmpty());
    }

    void TheLogKeepsTheNewestHundredLinesInView() {
        SimulatedBoard board;
        auto window = OpenWindow();
        Select<EventLogPage>(*window);
        auto& page = PageOf<EventLogPage>(*window);
        // Fills the log exactly to its cap. The calls are made on the UI thread, and the count is
        // compared straight after them without waiting.
        for (int i = 1; i <= EventLogPage::kMaxLines; ++i) AddLine(page, QStringLiteral("line %1").arg(i));
        QCOMPARE(page.EventList().count(), 100);
        QCOMPARE(Texts(page).first(), QStringLiteral("line 1"));
        QVERIFY(board->SendSystemAlarm(0x01));
        QTRY_COMPARE(Texts(page).last(), QStringLiteral("Over voltage"));
        const QListWidget& list = page.EventList();
        QCOMPARE(list.count(), 100);
        QCOMPARE(Texts(page).first(), QStringLiteral("line 2"));
        QCOMPARE(list.currentRow(), 99);
        QVERIFY(list.verticalScrollBar()->value() > 0);
        // Both rectangles are in viewport coordinates. Intersecting is enough, so a last row that
        // is partly cut off still counts as in view.
        QVERIFY(list.viewport()->rect().intersects(list.visualItemRect(list.item(99))));
    }

    void EventsFromManyThreadsNeverInterleaveOrBreakTheCap() {
        SimulatedBoard board;
        auto window = OpenWindow();
        auto& page = PageOf<EventLogPage>(*window);
        QListWidget& list = page.EventList();
        // Plain integers are enough: the lambda runs on the thread of its context object, the UI
        // thread, and the checks read them there as well.
        int inserted = 0;
        int most = 0;
        // The signal comes once the row is in the model, so a page that inserted first and trimmed
        // afterwards would show a count of 101 here. `inserted` counts signals, so the total below
        // holds only if each line is inserted on its own.
        const auto counting = connect(list.model(), &QAbstractItemModel::rowsInserted, this, [&] {
            ++inserted;
            most = std::max(most, list.count());
        });
        // Numbered lines from eight threads, alarms from four more, and alarm events
        // from the board, whose handlers run on the library's own threads.
        constexpr int kWriters = 8;
        constexpr int kLinesEach = 20;
        std::atomic<int> finished{0};
        std::vector<std::thread> threads;
        for (int t = 0; t < kWriters; ++t)
            threads.emplace_back([t, &finished, &page] {
                for (int n = 0; n < kLinesEach; ++n) AddLine(page, QStringLiteral("thread %1 line %2").arg(t).arg(n));
                ++finished;
            });
        for (int t = 0; t < 4; ++t)
            threads.emplace_back([&finished] {
                for (int n = 0; n < 5; ++n) EventRouter::SystemAlarm(0x1F);
                ++finished;
            });
        for (int n = 0; n < 10; ++n) QVERIFY(board->SendSystemAlarm(0x03));
        // 8 writers × 20 lines = 160, 4 threads × 5 alarms × 5 texts = 100, and 10 board alarms ×
        // 2 texts (0x03 is bits 0 and 1) = 20, together 280.
        const int expected = kWriters * kLinesEach + 4 * 5 * 5 + 10 * 2;
        // Waits before joining because join serves no events: a thread whose hand-over waits for
        // the UI thread would then never end. The total counts insertions, not rows, since the
        // list itself stops at 100.
        QTRY_VERIFY_WITH_TIMEOUT(finished == kWriters + 4 && inserted == expected, 20000);
        for (auto& thread : threads) thread.join();
        // The lambda refers to local counters, so it is cut off before they go out of scope.
        disconnect(counting);

        QCOMPARE(list.count(), 100);
        QVERIFY(most <= 100);
        // Every line whole, and each writer's lines in the order it wrote them.
        const QRegularExpression numbered(QStringLiteral("^thread (\\d) line (\\d+)$"));
        const QStringList alarms{"Over voltage", "Lower voltage", "Over temperature", "Lower temperature", "Fan error"};
        std::map<int, int> last_of_writer;
        for (const QString& text : Texts(page)) {
            const auto match = numbered.match(text);
            QVERIFY2(match.hasMatch() || alarms.contains(text), qPrintable(text));
            if (!match.hasMatch()) continue;
            const int writer = match.captured(1).toInt();
            const int n = match.captured(2).toInt();
            if (last_of_writer.contains(writer)) QVERIFY2(n > last_of_writer[writer], qPrintable(text));
            last_of_writer[writer] = n;
        }
        QCOMPARE(list.currentRow(), 99);
    }

    void AnAlarmBurstDuringASlowReplyKeepsEachAlarmsLinesTogether() {
        SimulatedBoard board;
        auto window = OpenWindow();
        auto& config1 = PageOf<SystemAndRadiosPage>(*window);
        // The load must be over before the fault is set, or a version request of its own could
        // meet the delay in place of the button's.
        QVERIFY(WaitForLoad(config1, 10));
        const auto& page = PageOf<EventLogPage>(*window);
        // While Config 1's "Update" waits for a slow MCU version, four alarms come in.
        board->SetFault("GetMCUVersion", {sim::FaultKind::kDelay, 600}, 1);
        // Marks the end of the record before the click, so version requests from the load are not
        // taken for the button's.
        const std::size_t before = board->requests().Entries().size();
        std::thread burst([&] {
            // The thread starts before the click but holds its alarms until the version request is
            // in the board's record, so they cannot come ahead of it.
            while (!Names(RequestsSince(*board, before)).contains("GetMCUVersion"))
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
            for (int i = 0; i < 4; ++i) board->SendSystemAlarm(0x1F);
        });
        QTest::mouseClick(config1.Control(SystemAndRadiosPage::kUpdate), Qt::LeftButton);
        // The UI thread serves no events while it is held here; lines handed over in that time go
        // in during the wait that follows.
        burst.join();
        QTRY_COMPARE_WITH_TIMEOUT(page.EventList().count(), 20, 5000);
        const QStringList alarm{"Over voltage", "Lower voltage", "Over temperature", "Lower temperature", "Fan error"};
        // 4 alarms × 5 texts = 20 rows. Four whole copies in a row match only if no alarm's lines
        // are split by another's.
        QCOMPARE(Texts(page), alarm + alarm + alarm + alarm);
    }

    void EventsLoggedWhileAnotherPageIsShownAreThere() {
        SimulatedBoard board;
        auto window = OpenWindow();
        auto& page = PageOf<EventLogPage>(*window);
        ObservedSuspend suspend(page, StandInOutcome::kSucceed, std::chrono::milliseconds(0));
        int lines = 0;
        for (int tab : {0, TabOf<PoePage>(*window)}) {
            window->Tabs().setCurrentIndex(tab);
            QVERIFY(!page.isVisible());
            QVERIFY(board->SendSystemAlarm(0x10));
            lines += 1;
            // Waits for the alarm's line before the key is sent, which fixes the order of the two
            // events. The running count goes 1, 3, then 4, 6 on the second tab.
            QTRY_COMPARE(page.EventList().count(), lines);
            QVERIFY(board->SendKey());
            lines += 2;
            QTRY_COMPARE(page.EventList().count(), lines);
        }
        Select<EventLogPage>(*window);
        QVERIFY(page.EventList().isVisible());
        QCOMPARE(Texts(page),
                 (QStringList{"Fan error", kSleepKeyText, kSuspendedText, "Fan error", kSleepKeyText, kSuspendedText}));
    }

    void SleepKeyLogsTheKeyThenTheSuspendOrItsFailure_data() {
        QTest::addColumn<int>("outcome");  // a StandInOutcome, or -1: no suspend installed
        QTest::addColumn<int>("delay_ms");
        QTest::addColumn<QStringList>("texts");
        QTest::addColumn<QStringList>("boxes");
        const int succeed = static_cast<int>(StandInOutcome::kSucceed);
        const int fail = static_cast<int>(StandInOutcome::kFail);
        QTest::newRow("suspended") << succeed << 0 << QStringList{kSleepKeyText, kSuspendedText} << QStringList{};
        // Longer than a second because stamps hold whole seconds: a key at 10:00:05.0 and a return
        // at 10:00:06.1 are sure to differ, while a shorter delay could leave both stamps equal.
        QTest::newRow("suspended slowly")
            << succeed << 1100 << QStringList{kSleepKeyText, kSuspendedText} << QStringList{};
        QTest::newRow("refused") << fail << 0 << QStringList{kSleepKeyText} << QStringList{kSuspendFailedText};
        // Must look just like a refusal: the key's line stays, no second line follows, and the box
        // tells of the failure.
        QTest::newRow("no suspend at all") << -1 << 0 << QStringList{kSleepKeyText} << QStringList{kSuspendFailedText};
    }
    void SleepKeyLogsTheKeyThenTheSuspendOrItsFailure() {
        QFETCH(int, outcome);
        QFETCH(int, delay_ms);
        QFETCH(QStringList, texts);
        QFETCH(QStringList, boxes);
        SimulatedBoard board;
        auto window = OpenWindow();
        QVERIFY(Settle(*window));
        Select<EventLogPage>(*window);
        auto& page = PageOf<EventLogPage>(*window);
        ObservedSuspend suspend(page, outcome < 0 ? std::nullopt : std::optional(static_cast<StandInOutcome>(outcome)),
                                std::chrono::milliseconds(delay_ms));
        QVERIFY(board->SendKey());
        // Lines and box are awaited in one condition, so the test does not depend on which comes
        // first.
        QTRY_VERIFY(Texts(page) == texts && boxes_->Texts() == boxes);
        // Catches a line or box too many that arrives late; the comparisons are then made again
        // and print the difference on failure.
        QTest::qWait(100);
        QCOMPARE(Texts(page), texts);
        QCOMPARE(boxes_->Texts(), boxes);
        // Without an installed suspend nothing sets the flag, so it is checked only for real
        // outcomes.
        if (outcome >= 0) QVERIFY(suspend.key_logged_first());
        if (texts.size() == 2) {
            // Stamped when the suspend returned, not when the key came.
            const QDateTime returned = WholeSecond(suspend.returned_at());
            const QDateTime stamp = Stamp(Lines(page)[1]);
            // One second of slack covers a second boundary: a return at 10:00:05.990 may give a
            // line stamped 10:00:06.
            QVERIFY(stamp >= returned && stamp <= returned.addSecs(1));
            if (delay_ms > 1000) QVERIFY(Stamp(Lines(page)[0]) < stamp);
        }
    }

    void FailedSuspendBoxIsOwnedByThePageAndWaitedFor() {
        NoBoard();
        auto window = OpenWindow();
        // The fixture's answerer closes boxes with no delay. Left in place, it would close this
        // one before the 300 ms are over.
        boxes_.reset();
        AnsweredMessageBoxes box(std::chrono::milliseconds(300));  // left open a while, as a person would
        auto& page = PageOf<EventLogPage>(*window);
        ObservedSuspend suspend(page, StandInOutcome::kFail, std::chrono::milliseconds(0));
        std::atomic<bool> returned{false};
        std::chrono::steady_clock::time_point returned_at;
        // The key is raised on a thread of its own so that the UI thread stays free to show the
        // box and run the timer that closes it.
        std::thread key([&] {
            EventRouter::SleepKey();
            returned_at = std::chrono::steady_clock::now();
            // Set last, after the time is stored, so whoever sees it true can read `returned_at`.
            returned = true;
        });
        // Serves events until the key's call is over. Joining straight away would stop the box
        // from being shown or closed.
        QTRY_VERIFY(returned.load());
        key.join();
        QCOMPARE(box.Texts(), QStringList{kSuspendFailedText});
        QCOMPARE(box.LastOwner(), static_cast<QWidget*>(&page));
        QVERIFY(box.AllOnUiThread());
        // A return no earlier than the closing shows that SleepKey waited out the box instead of
        // merely starting it.
        QVERIFY(box.Closed() && returned_at >= box.ClosedAt());
        QCOMPARE(Texts(page), QStringList{kSleepKeyText});
    }

    // The showcase's sleep key reports the outcome its option or environment names, and
    // succeeds when neither does.
    void SuspendStandInIsChosenByOptionOrEnvironment_data() {
        QTest::addColumn<QString>("environment");
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<int>("outcome");  // a StandInOutcome
        QTest::addColumn<bool>("error");
        const int succeed = static_cast<int>(StandInOutcome::kSucceed);
        const int fail = static_cast<int>(StandInOutcome::kFail);
        QTest::newRow("neither") << QString() << QStringList{} << succeed << false;
        QTest::newRow("option succeed") << QString() << QStringList{"--suspend-stand-in=succeed"} << succeed << false;
        QTest::newRow("option fail, two words")
            << QString() << QStringList{"--suspend-stand-in", "fail"} << fail << false;
        QTest::newRow("environment fail") << "fail" << QStringList{} << fail << false;
        QTest::newRow("option over environment")
            << "fail" << QStringList{"--suspend-stand-in=succeed"} << succeed << false;
        // With an error expected the test ends before outcomes are compared, so -1 is only a
        // filler.
        QTest::newRow("option unknown") << QString() << QStringList{"--suspend-stand-in=maybe"} << -1 << true;
        QTest::newRow("option without value") << QString() << QStringList{"--suspend-stand-in"} << -1 << true;
        QTest::newRow("environment unknown") << "yes" << QStringList{} << -1 << true;
    }
    void SuspendStandInIsChosenByOptionOrEnvironment() {
        QFETCH(QString, environment);
        QFETCH(QStringList, arguments);
        QFETCH(int, outcome);
        QFETCH(bool, error);
        if (environment.isEmpty())
            qunsetenv("MORVANE_SUSPEND_STAND_IN");
        else
            qputenv("MORVANE_SUSPEND_STAND_IN", environment.toUtf8());
        const ShowcaseOptions options = ParseShowcaseOptions(QStringList{"utility_showcase"} + arguments);
        // Cleared before the first check, since a failing QCOMPARE returns at once and would leave
        // the variable set for later tests.
        qunsetenv("MORVANE_SUSPEND_STAND_IN");
        QCOMPARE(!options.utility.error.isEmpty(), error);
        if (error) return;
        QCOMPARE(static_cast<int>(options.suspend_outcome), outcome);
    }

    // The shipped program has none of the showcase's switches, and its sleep key always
    // goes to the login manager, whatever the environment says.
    void ShippedProgramHasNoShowcaseSwitches_data() {
        QTest::addColumn<QStringList>("arguments");
        QTest::newRow("stand-in") << QStringList{"--suspend-stand-in=succeed"};
        QTest::newRow("tour") << QStringList{"--tour", "/tmp"};
        QTest::newRow("start-up report") << QStringList{"--startup-report"};
    }
    void ShippedProgramHasNoShowcaseSwitches() {
        QFETCH(QStringList, arguments);
        QVERIFY(ParseUtilityOptions(QStringList{"Morvane_Utility"} + arguments).error.startsWith("Unknown option"));
        // Only an unknown option is ruled out here; the showcase may still find another fault with
        // the arguments.
        QVERIFY(!ParseShowcaseOptions(QStringList{"utility_showcase"} + arguments).utility.error.contains("Unknown"));
        QVERIFY(!UtilityUsage("Morvane_Utility").contains("MORVANE_SUSPEND_STAND_IN"));
    }

    void StandInSaysWhatItWouldDoInOneLine_data() {
        QTest::addColumn<int>("outcome");
        QTest::addColumn<bool>("result");
        QTest::newRow("succeed") << static_cast<int>(StandInOutcome::kSucceed) << true;
        QTest::newRow("fail") << static_cast<int>(StandInOutcome::kFail) << false;
    }
    void StandInSaysWhatItWouldDoInOneLine() {
        QFETCH(int, outcome);
        QFETCH(bool, result);
        SuspendStandIn stand_in(static_cast<StandInOutcome>(outcome));
        bool reported = !result;
        const QString said = StandardError([&] { reported = stand_in.SuspendToMemory(); });
        QCOMPARE(reported, result);
        QCOMPARE(said.count(QLatin1Char('\n')), 1);
        QVERIFY2(said.contains(QStringLiteral("suspend")) && said.contains(result ? "success" : "failure"),
                 qPrintable(said));
    }

private:
    // Held by pointer so that a test can end it early and put an answerer with another delay in
    // its place.
    std::unique_ptr<AnsweredMessageBoxes> boxes_;
};

// The main function it defines selects the offscreen platform before the application object is
// built, so the windows need no display.
MORVANE_GUI_TEST_MAIN(SystemEventPageTest)
#include "system_event_page_test.moc"
