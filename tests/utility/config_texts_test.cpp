// The texts of the Config pages: formats, the values outside each table, the SIM routing
// line and its card lists, and the delay texts that differ from their list items.
#include "pages/config_texts.h"
#include "text_rules.h"
#include "utility_test_support.h"

using namespace morvane::utility;

// Each row computes its text while the table is being built and stores only the finished string,
// so the one test slot just compares two strings and a single table covers functions with
// different parameters. The class has no fields, and rows don't depend on each other or on their
// order.
class ConfigTextsTest : public QObject {
    Q_OBJECT
private slots:
    void TextOfAValue_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("expected");
        QTest::newRow("MCU version 5") << McuVersionText(5) << "KM730R05";
        // The number is padded with zeros to two digits but never cut: 5 becomes 05, while 123
        // keeps all three digits.
        QTest::newRow("MCU version 123, width a minimum") << McuVersionText(123) << "KM730R123";
        // Millivolts are shown as volts with exactly one decimal, so 12000 gives 12.0 and zero
        // still gives 0.0.
        QTest::newRow("12000 mV") << VoltageText(12000) << "12.0 V";
        QTest::newRow("9500 mV") << VoltageText(9500) << "9.5 V";
        QTest::newRow("0 mV") << VoltageText(0) << "0.0 V";
        QTest::newRow("50 Hz") << FrequencyText(50) << "50 Hz";
        QTest::newRow("frequency unknown") << kUnknownFrequency << "? Hz";
        QTest::newRow("60 s time-out") << SecondsText(60) << "60 Sec";
        QTest::newRow("ignition 0") << IgnitionText(0) << "OFF";
        QTest::newRow("ignition 1") << IgnitionText(1) << "ON";
        QTest::newRow("ignition 2") << IgnitionText(2) << "Undefined";

        // The same code names a different card for each module. For WWAN 1, 0 is card 2 and 1 is
        // card 3; for WWAN 2, 0 is card 1 and 1 is card 2. Swapping the two arguments therefore
        // changes the cards, not just their order.
        QTest::newRow("SIM 1 and 0") << SimRoutingText(1, 0)
                                     << "WWAN 1 (CN11) => SIM Card 3,   WWAN 2 (CN12) => SIM Card 1";
        QTest::newRow("SIM 0 and 1") << SimRoutingText(0, 1)
                                     << "WWAN 1 (CN11) => SIM Card 2,   WWAN 2 (CN12) => SIM Card 2";
        // Each half is judged separately, and the separator stays even when both halves are
        // undefined.
        QTest::newRow("SIM 2 and -1") << SimRoutingText(2, -1) << "Undefined,   Undefined";
        QTest::newRow("SIM module 2") << SimRouteText(2, 0) << "Undefined";
        QTest::newRow("cards of WWAN 1") << SimCardItems(0).join('|') << "SIM Card 2|SIM Card 3";
        QTest::newRow("cards of WWAN 2") << SimCardItems(1).join('|') << "SIM Card 1|SIM Card 2";
        // Without a chosen module the list falls back to the cards of WWAN 2 and is not empty.
        QTest::newRow("cards of no WWAN") << SimCardItems(-1).join('|') << "SIM Card 1|SIM Card 2";

        QTest::newRow("level 1") << LevelText(1) << "High";
        QTest::newRow("level 2") << LevelText(2) << "Undefined";
        QTest::newRow("LED 0") << LedText(0) << "LED OFF";
        QTest::newRow("LED -1") << LedText(-1) << "Undefined";
        QTest::newRow("CN9 0") << Cn9Text(0) << "SATA";
        QTest::newRow("CN9 1") << Cn9Text(1) << "PCIE";
        QTest::newRow("CN9 2") << Cn9Text(2) << "Undefined";

        // The uneven runs of blanks are part of the expected text and must be kept exactly.
        QTest::newRow("protection level 0") << ProtectionLevelText(0) << "11.5V  10.5V    23.0V   21.0V";
        QTest::newRow("protection level 4") << ProtectionLevelText(4) << "Undefined";
        QTest::newRow("power type 0") << PowerTypeText(0) << "9~36V(default)";
        QTest::newRow("power type 1") << PowerTypeText(1) << "Reserved(9~36)";
        QTest::newRow("power type 3") << PowerTypeText(3) << "12V";
        QTest::newRow("power type 7") << PowerTypeText(7) << "Undefined";
        // The field says "sec" where the list item says "Sec", so both forms have rows of their
        // own.
        QTest::newRow("power-off delay 0") << PowerOffDelayText(0) << "20 sec";
        QTest::newRow("power-off delay 0, item") << PowerOffDelayItems().value(0) << "20 Sec";
        QTest::newRow("power-off delay 7") << PowerOffDelayText(7) << "18 Hours";
        QTest::newRow("power-off delay 8") << PowerOffDelayText(8) << "Undefined";
        QTest::newRow("power-on delay 1") << PowerOnDelayText(1) << "30 sec";
        QTest::newRow("power-on delay 1, item") << PowerOnDelayItems().value(1) << "30 Sec";
        QTest::newRow("power-on delay 2") << PowerOnDelayText(2) << "1 Min";
        QTest::newRow("power-on delay 2, item") << PowerOnDelayItems().value(2) << "1Min";
        QTest::newRow("power-on delay -1") << PowerOnDelayText(-1) << "Undefined";
        // The text function is called for the codes 0 to 7 and the results are joined with a bar,
        // which checks wording and order in one comparison.
        QTest::newRow("power-off delays")
            << ItemsOf(PowerOffDelayText, 8).join('|') << "20 sec|1 Min|5 Mins|10 Mins|30 Mins|1 Hour|6 Hours|18 Hours";
        QTest::newRow("power-off delay items")
            << PowerOffDelayItems().join('|') << "20 Sec|1 Min|5 Mins|10 Mins|30 Mins|1 Hour|6 Hours|18 Hours";
        QTest::newRow("power-on delays") << ItemsOf(PowerOnDelayText, 8).join('|')
                                         << "10 sec|30 sec|1 Min|5 Mins|10 Mins|15 Mins|30 Mins|1 Hour";
        QTest::newRow("power-on delay items")
            << PowerOnDelayItems().join('|') << "10 Sec|30 Sec|1Min|5 Mins|10 Mins|15 Mins|30 Mins|1 Hour";
        // The adjacent literals form one string. The bar ending each of the first two lines
        // separates items, so dropping it would merge two levels.
        QTest::newRow("protection levels") << ProtectionLevelItems().join('|')
                                           << "11.5V  10.5V    23.0V   21.0V|12.0V  11.0V    24.0V   22.0V|"
                                              "12.5V  11.0V    25.0V   22.0V|12.5V  11.5V    25.0V   23.0V";
        QTest::newRow("power types") << ItemsOf(PowerTypeText, 4).join('|') << "9~36V(default)|Reserved(9~36)|24V|12V";
        QTest::newRow("levels") << LevelItems().join('|') << "Low|High";
        QTest::newRow("CN9 modes") << Cn9Items().join('|') << "SATA|PCIE";
        QTest::newRow("WWAN modules") << SimWwanItems().join('|') << "WWAN 1 (CN11)|WWAN 2 (CN12)";
    }
    void TextOfAValue() {
        QFETCH(QString, text);
        QFETCH(QString, expected);
        QCOMPARE(text, expected);
    }

    // Away from their differences, a delay list and its field read alike.
    void DelayItemsAndTextsDifferOnlyWhereTheyAlwaysHave() {
        QStringList off;
        QStringList on;
        // Asking a list for a missing position yields an empty string, so a list that is too short
        // shows up as a difference here. A list that is too long is caught only by the size checks
        // below.
        for (int code = 0; code < 8; ++code) {
            if (PowerOffDelayItems().value(code) != PowerOffDelayText(code)) off << PowerOffDelayText(code);
            if (PowerOnDelayItems().value(code) != PowerOnDelayText(code)) on << PowerOnDelayText(code);
        }
        QCOMPARE(PowerOffDelayItems().size(), 8);
        QCOMPARE(PowerOnDelayItems().size(), 8);
        QCOMPARE(off, QStringList{"20 sec"});
        // The collected strings are the field texts, not the list items, and stand in code order:
        // 0, 1 and 2.
        QCOMPARE(on, (QStringList{"10 sec", "30 sec", "1 Min"}));
    }
};

// The class is declared in a source file, so the moc output has to be included after its
// definition for the slots to be found.
MORVANE_GUI_TEST_MAIN(ConfigTextsTest)
#include "config_texts_test.moc"
