// The page's statistics file as the sign-up script writes it: read line by line, summed up by
// day and headline, and the report and CSV the command line gives.

#include "apptest.h"

#include "stats/pagestats.h"

using stats::DayCounts;

namespace {

// "2026-12-13 A 30 3 1" for each row (and its test's name), as the test compares them.
QStringList lines(const QList<DayCounts>& days)
{
    // Each row becomes "day headline views visitors sign-ups test", so expected rows can be
    // written as plain strings in the data tables.
    QStringList result;
    for (const DayCounts& day : days)
        result << QStringLiteral("%1 %2 %3 %4 %5 %6")
                      .arg(day.day.toString(Qt::ISODate), QString(day.headline))
                      .arg(day.views)
                      .arg(day.visitors)
                      .arg(day.signups)
                      .arg(day.test)
                      .trimmed();
    return result;
}

// Prepended to nearly every file below; the "the guard alone" row shows that this line by itself
// reads as no days and no damage.
const QByteArray kGuard = "<?php exit; ?>\n";
// Fixed "today" for the report and the site-life tests, so the 90-day window and the count of
// complete days do not depend on the clock.
const QDate kToday(2026, 12, 13);

// Days of a page's life as its script writes them: `days` days from `first` on, each with
// these visitors and sign-ups for A, and for B when B has visitors; named rows when `test` is
// given.
QByteArray daysOf(const QDate& first, int days, int aVisitors, int aSignups, int bVisitors = 0,
                  int bSignups = 0, const QByteArray& test = {})
{
    QByteArray text;
    // The leading space makes a named row gain a sixth field, while an unnamed row keeps five, as
    // the older script writes them.
    const QByteArray name = test.isEmpty() ? QByteArray() : " " + test;
    for (int n = 0; n < days; ++n) {
        const QByteArray day = first.addDays(n).toString(Qt::ISODate).toLatin1();
        // Views are always twice the visitors, e.g. aVisitors 200 and aSignups 8 give "A 400 200
        // 8", so expected view totals can be derived from visitors.
        text += day + " A " + QByteArray::number(aVisitors * 2) + ' ' +
                QByteArray::number(aVisitors) + ' ' + QByteArray::number(aSignups) + name + '\n';
        // With no B visitors only A rows are written, which is how the tests build stretches where
        // every visitor saw the one headline.
        if (bVisitors > 0)
            text += day + " B " + QByteArray::number(bVisitors * 2) + ' ' +
                    QByteArray::number(bVisitors) + ' ' + QByteArray::number(bSignups) + name +
                    '\n';
    }
    return text;
}

// A test's own line: "test NAME FIRST LAST FINGERPRINT", LAST null while it runs.
QByteArray testLine(const QByteArray& name, const QDate& first, const QDate& last = {})
{
    // A null last date is written as "-" for a test still running; the fingerprint is the same
    // fixed string on every line.
    return "test " + name + ' ' + first.toString(Qt::ISODate).toLatin1() + ' ' +
           (last.isNull() ? QByteArray("-") : last.toString(Qt::ISODate).toLatin1()) +
           " 0123456789abcdef\n";
}

} // namespace

// Qt test class whose private slots QTest runs in turn, each *_data slot filling the table rows
// that the slot of the same name fetches. Each test starts from file text, goes through
// readPageStats and then one of the summing, reporting or CSV functions.
class TestPageStats : public QObject {
    Q_OBJECT

private slots:
    void reading_data();
    void reading();
    void totalsAndLooks();
    void lastDaysFillTheGaps();
    void report_data();
    void report();
    void splitTest_data();
    void splitTest();
    void testsOverASiteLife_data();
    void testsOverASiteLife();
    void csv();
};

void TestPageStats::reading_data()
{
    QTest::addColumn<QByteArray>("file");
    QTest::addColumn<QStringList>("days");
    QTest::addColumn<int>("damaged");
    QTest::newRow("empty file") << QByteArray() << QStringList{} << 0;
    QTest::newRow("the guard alone") << kGuard << QStringList{} << 0;
    QTest::newRow("days in order, both headlines")
        << kGuard + "2026-12-12 A 10 4 1\n2026-12-12 B 8 3 0\n2026-12-13 A 30 3 1\n"
        << QStringList{"2026-12-12 A 10 4 1", "2026-12-12 B 8 3 0", "2026-12-13 A 30 3 1"} << 0;
    QTest::newRow("out of order, CRLF, no last line end")
        << kGuard + "2026-12-13 B 1 1 0\r\n2026-12-01 A 2 2 2"
        << QStringList{"2026-12-01 A 2 2 2", "2026-12-13 B 1 1 0"} << 0;
    QTest::newRow("a day given twice counts as its last line says")
        << kGuard + "2026-12-13 A 1 1 0\n2026-12-13 A 5 2 1\n"
        << QStringList{"2026-12-13 A 5 2 1"} << 0;
    QTest::newRow("damaged lines are skipped and counted")
        << kGuard +
               "2026-12-13 A 1 1\n2026-13-40 A 1 1 1\n2026-12-13 C 1 1 1\n-1 A 1 1 1\n"
               "2026-12-13 A 1 1 1 1\n\n2026-12-14 A 7 2 1\n2026-12-15 A 99999999999999999 1 0\n"
        << QStringList{"2026-12-14 A 7 2 1"} << 7;
    QTest::newRow("very large counts")
        << kGuard + "2026-12-13 A 999999999999999 999999999999 5\n"
        << QStringList{"2026-12-13 A 999999999999999 999999999999 5"} << 0;
    QTest::newRow("rows of a named test beside rows outside one, and its line")
        << kGuard + "test 5f0c9a2e 2026-12-12 - 0123456789abcdef\n2026-12-12 A 9 3 0\n"
                    "2026-12-12 B 4 2 1 5f0c9a2e\n2026-12-12 A 6 2 0 5f0c9a2e\n"
        << QStringList{"2026-12-12 A 9 3 0", "2026-12-12 A 6 2 0 5f0c9a2e",
                       "2026-12-12 B 4 2 1 5f0c9a2e"}
        << 0;
    QTest::newRow("damaged test lines and names")
        << kGuard + "test 5f0c9a2e 2026-12-40 - abc\ntest 5f0c 2026-12-12 - abc\n"
                    "test 5f0c9a2e 2026-12-12 never abc\n2026-12-12 A 1 1 0 XYZ12345\n"
                    "2026-12-12 A 1 1 0 5f0c\n"
        << QStringList{} << 5;
    QTest::newRow("lines the site left out when it wrote the file again, and a guard anew")
        << kGuard + "unread 3\n2026-12-12 A 1 1 0\n" + kGuard + "2026-12-13 A 2 2 1\nunread x\n"
        << QStringList{"2026-12-12 A 1 1 0", "2026-12-13 A 2 2 1"} << 4;
}

void TestPageStats::reading()
{
    QFETCH(QByteArray, file);
    QFETCH(QStringList, days);
    QFETCH(int, damaged);
    int bad = -1;
    const stats::PageStats read = stats::readPageStats(file);
    bad = read.damaged;
    QCOMPARE(lines(read.days), days);
    QCOMPARE(bad, damaged);
}

void TestPageStats::totalsAndLooks()
{
    // Both headlines share the 12th, and the 11th and 13th each have a single headline.
    const QList<DayCounts> days = stats::readPageStats(kGuard + "2026-12-11 A 10 5 1\n"
                                                                "2026-12-12 A 20 8 2\n"
                                                                "2026-12-12 B 12 6 3\n"
                                                                "2026-12-13 B 4 4 0\n")
                                      .days;
    const stats::Totals all = stats::totalsOf(days);
    // 10 + 20 + 12 + 4 views, 5 + 8 + 6 + 4 visitors and 1 + 2 + 3 + 0 sign-ups.
    QCOMPARE(all.views, 46);
    QCOMPARE(all.visitors, 23);
    QCOMPARE(all.signups, 6);
    // Only the B rows of the 12th and 13th: 6 + 4 visitors and 3 + 0 sign-ups.
    const stats::Totals b = stats::totalsOf(days, QLatin1Char('B'));
    QCOMPARE(b.visitors, 10);
    QCOMPARE(b.signups, 3);

    // One look a day, each with the totals up to that day.
    const QList<std::pair<stats::Arm, stats::Arm>> looks = stats::splitTestLooks(days);
    // Three days give three looks. A day where a headline has no row carries that headline's
    // earlier total forward: A stays at 5 + 8 = 13 on the 13th, and B starts at 0 on the 11th.
    QCOMPARE(looks.size(), 3);
    QCOMPARE(looks[0].first.visitors, 5);
    QCOMPARE(looks[0].second.visitors, 0);
    QCOMPARE(looks[1].first.visitors, 13);
    QCOMPARE(looks[1].first.signups, 3);
    QCOMPARE(looks[1].second.visitors, 6);
    QCOMPARE(looks[2].first.visitors, 13);
    QCOMPARE(looks[2].second.visitors, 10);
    QCOMPARE(looks[2].second.signups, 3);
}

void TestPageStats::lastDaysFillTheGaps()
{
    // The September row lies far outside any window asked for below, and the 11th and 13th have no
    // rows at all.
    const QList<DayCounts> days = stats::readPageStats(kGuard + "2026-09-01 A 1 1 1\n"
                                                                "2026-12-10 A 10 5 1\n"
                                                                "2026-12-10 B 2 2 1\n"
                                                                "2026-12-12 A 3 3 0\n")
                                      .days;
    // Five days ending on the 13th run from the 9th through the 13th, one entry per day, with the
    // headlines added together.
    const QList<DayCounts> last = stats::lastDays(days, QDate(2026, 12, 13), 5);
    QCOMPARE(last.size(), 5);
    QCOMPARE(last.front().day, QDate(2026, 12, 9));
    QCOMPARE(last.back().day, QDate(2026, 12, 13));
    QCOMPARE(last[1].views, 12); // both headlines of the 10th
    QCOMPARE(last[1].signups, 2);
    // The 11th has no row, yet it is present with zero counts.
    QCOMPARE(last[2].views, 0);
    QCOMPARE(last[3].visitors, 3);
    QCOMPARE(last[4].views, 0);
    // The first of September is older than the days asked for.
    QCOMPARE(stats::lastDays(days, QDate(2026, 12, 13)).front().day, QDate(2026, 9, 15));
}

void TestPageStats::report_data()
{
    QTest::addColumn<QByteArray>("file");
    QTest::addColumn<QStringList>("said");   // lines the report holds
    QTest::addColumn<QStringList>("unsaid"); // and lines it must not
    QTest::newRow("nothing counted yet")
        << kGuard
        << QStringList{"No visits counted yet.",
                       "2026-12-13         0         0         0           -",
                       "None: every visitor saw the one headline."}
        << QStringList{"Verdict:"};
    QTest::newRow("one headline")
        << kGuard + "2026-12-12 A 30 3 1\n2026-12-13 A 10 1 0\n"
        << QStringList{"Counted from 2026-12-12 to 2026-12-13.",
                       "Views: 40  Visitors: 4  Sign-ups: 1  Conversion: 25.0 % (95 %: 4.6 % to "
                       "69.9 %)",
                       "2026-12-12        30         3         1      33.3 %",
                       "None: every visitor saw the one headline."}
        << QStringList{"Verdict:", "could not be read"};
    QTest::newRow("a split test too early to tell, a damaged line")
        << kGuard + "2026-12-12 A 50 40 2\n2026-12-12 B 50 40 3\nbroken\n"
        << QStringList{"1 line(s) of the statistics file could not be read.",
                       "Running since 2026-12-12: 1 complete day(s) so far.",
                       "A               40         2       5.0 %  1.4 % to 16.5 %",
                       "B               40         3       7.5 %  2.6 % to 19.9 %",
                       "Today so far (not in the verdict until the day is over): A 0 visitor(s), "
                       "0 sign-up(s); B 0 visitor(s), 0 sign-up(s).",
                       "Verdict: Too early to tell"}
        << QStringList{"None:", "Earlier split tests:"};
    QTest::newRow("a clear winner")
        << kGuard + "2026-12-12 A 5000 4000 80\n2026-12-12 B 5000 4000 240\n"
        << QStringList{"Verdict: B converts better than A (confident)"} << QStringList{};
    // The issue of a site's second test: the first one's winner is not the second's.
    QTest::newRow("a second test, as the page wrote it before tests had names")
        << kGuard + daysOf(QDate(2026, 9, 15), 30, 200, 8, 200, 16) +
               daysOf(QDate(2026, 10, 15), 30, 400, 32) +
               daysOf(QDate(2026, 11, 14), 29, 200, 16, 200, 4)
        << QStringList{"Running since 2026-11-14: 29 complete day(s) so far.",
                       "A             5800       464       8.0 %  7.3 % to 8.7 %",
                       "B             5800       116       2.0 %  1.7 % to 2.4 %",
                       "Verdict: A converts better than B (confident)",
                       "Earlier split tests:",
                       "2026-09-15 to 2026-10-14 (30 day(s)): A 4.0 % of 6000 visitor(s), B 8.0 "
                       "% of 6000 visitor(s). Verdict: B converts better than A (confident)"}
        << QStringList{"None"};
    QTest::newRow("a test that has ended")
        << kGuard + testLine("5f0c9a2e", QDate(2026, 11, 1), QDate(2026, 11, 30)) +
               daysOf(QDate(2026, 11, 1), 30, 200, 8, 200, 16, "5f0c9a2e") +
               daysOf(QDate(2026, 11, 30), 14, 400, 20)
        << QStringList{"None running: every visitor sees the one headline.", "Earlier split tests:",
                       "2026-11-01 to 2026-11-30 (30 day(s)): A 4.0 % of 6000 visitor(s), B 8.0 "
                       "% of 6000 visitor(s). Verdict: B converts better than A (confident)"}
        << QStringList{"Running since", "Today so far"};
}

void TestPageStats::report()
{
    QFETCH(QByteArray, file);
    QFETCH(QStringList, said);
    QFETCH(QStringList, unsaid);
    // Every row is read against the same fixed today, so lines such as "Today so far" are stable.
    const QString report = stats::pageStatsReport(stats::readPageStats(file), kToday);
    const QStringList reportLines = report.split(QLatin1Char('\n'));
    // Expected lines must match a report line whole, while unwanted text is looked for anywhere in
    // the report.
    for (const QString& line : said)
        QVERIFY2(reportLines.contains(line), qPrintable(line + QStringLiteral("\n\n") + report));
    for (const QString& line : unsaid)
        QVERIFY2(!report.contains(line), qPrintable(line + QStringLiteral("\n\n") + report));
    // Always the last 90 days, one line each.
    QCOMPARE(reportLines.filter(QRegularExpression(QStringLiteral("^2026-\\d\\d-\\d\\d  "))).size(),
             90);
}

// The split test as the report and the window share it: each headline's totals over the
// test's days, the verdict over the looks of its days, and the winner it names.
void TestPageStats::splitTest_data()
{
    QTest::addColumn<QByteArray>("file");
    QTest::addColumn<QString>("a"); // visitors, sign-ups, conversion, interval
    QTest::addColumn<QString>("b");
    QTest::addColumn<QString>("verdict");
    QTest::addColumn<QChar>("winner");
    QTest::newRow("too early")
        << kGuard + "2026-12-12 A 60 30 1\n2026-12-12 B 60 30 2\n2026-12-13 A 50 10 1\n"
                    "2026-12-13 B 50 10 1\n"
        << "40 2 5.0 % 1.4 % to 16.5 %"
        << "40 3 7.5 % 2.6 % to 19.9 %"
        << "Too early to tell" << QChar();
    QTest::newRow("B wins") << kGuard + "2026-12-12 A 5000 4000 80\n2026-12-12 B 5000 4000 240\n"
                            << "4000 80 2.0 % 1.6 % to 2.5 %"
                            << "4000 240 6.0 % 5.3 % to 6.8 %"
                            << "B converts better than A (confident)" << QChar(u'B');
    // A's lead on the first day names it; a later day that evens them out does not take it back.
    QTest::newRow("A wins, and stays the winner")
        << kGuard + "2026-12-12 A 5000 4000 240\n2026-12-12 B 5000 4000 80\n"
                    "2026-12-13 A 9000 9000 100\n2026-12-13 B 9000 9000 260\n"
        << "13000 340 2.6 % 2.4 % to 2.9 %"
        << "13000 340 2.6 % 2.4 % to 2.9 %"
        << "A converts better than B (confident)" << QChar(u'A');
    QTest::newRow("alike") << kGuard +
                                  "2026-12-12 A 12000 10000 400\n2026-12-12 B 12000 10000 400\n"
                           << "10000 400 4.0 % 3.6 % to 4.4 %"
                           << "10000 400 4.0 % 3.6 % to 4.4 %"
                           << "No difference large enough to matter is likely" << QChar();
}

void TestPageStats::splitTest()
{
    QFETCH(QByteArray, file);
    QFETCH(QString, a);
    QFETCH(QString, b);
    QFETCH(QString, verdict);
    QFETCH(QChar, winner);
    // Every day of these files is over by the 14th.
    const QList<stats::SplitTest> tests =
        stats::splitTests(stats::readPageStats(file), QDate(2026, 12, 14));
    // Every file in this table has a single split test, running or not.
    QCOMPARE(tests.size(), 1);
    const stats::SplitTest& test = tests.front();
    // Two-string arg() fills %3 and %4 at once with the conversion and interval texts.
    auto row = [](const stats::HeadlineResult& arm) {
        return QStringLiteral("%1 %2 %3 %4")
            .arg(arm.totals.visitors)
            .arg(arm.totals.signups)
            .arg(stats::conversionText(arm.totals), stats::intervalText(arm.totals));
    };
    QCOMPARE(test.a.headline, QChar(u'A'));
    QCOMPARE(test.b.headline, QChar(u'B'));
    QCOMPARE(row(test.a), a);
    QCOMPARE(row(test.b), b);
    QCOMPARE(stats::verdictText(test.verdict), verdict);
    // A verdict without a winner yields a null QChar, which is what "too early" and "alike"
    // expect.
    QCOMPARE(stats::winnerOf(test.verdict), winner);
}

// A site that keeps its page for years: each test speaks of its own days, whatever came before,
// between and after, in files of the script that names its tests and of the one before it.
void TestPageStats::testsOverASiteLife_data()
{
    QTest::addColumn<QByteArray>("file");
    QTest::addColumn<QString>("running"); // its start, complete days, A and B, today so far
    QTest::addColumn<QString>("verdict");
    QTest::addColumn<QStringList>("earlier"); // each earlier test's days and verdict

    const QDate secondStart(2026, 11, 14);
    // Started 11-14 with 29 complete days to 12-12; A has 5800 visitors and 464 sign-ups, B 5800
    // and 116. Nothing is counted for today.
    const QString secondTest = "2026-11-14 29 A 5800 464 B 5800 116 today 0 0 0 0";
    const QString aWins = "A converts better than B (confident)";
    const QStringList firstTestBWins{"2026-09-15 2026-10-14 30 B converts better than A "
                                     "(confident)"};
    // B at 8 % beats A at 4 %; A alone for 30 days; then a new B at 2 % against A at 8 %.
    QTest::newRow("a second test, older script")
        << kGuard + daysOf(QDate(2026, 9, 15), 30, 200, 8, 200, 16) +
               daysOf(QDate(2026, 10, 15), 30, 400, 32) + daysOf(secondStart, 29, 200, 16, 200, 4)
        << secondTest << aWins << firstTestBWins;
    QTest::newRow("a second test, named")
        << kGuard + testLine("5f0c9a2e", QDate(2026, 9, 15), QDate(2026, 10, 14)) +
               testLine("77aa0b1c", secondStart) +
               daysOf(QDate(2026, 9, 15), 30, 200, 8, 200, 16, "5f0c9a2e") +
               daysOf(QDate(2026, 10, 15), 30, 400, 32) +
               daysOf(secondStart, 29, 200, 16, 200, 4, "77aa0b1c")
        << secondTest << aWins << firstTestBWins;

    // 300 days of A alone at 6 %, then A at 4 % against B at 5 % for 60 days.
    const QByteArray before = daysOf(kToday.addDays(-360), 300, 400, 24);
    // Sixty days of 400 visitors: 16 × 60 = 960 sign-ups for A (4 %) and 20 × 60 = 1200 for B (5
    // %). The 6 % of the earlier A-only days must not leak in.
    const QString monthsBefore = "2026-10-14 60 A 24000 960 B 24000 1200 today 0 0 0 0";
    const QString bWins = "B converts better than A (confident)";
    QTest::newRow("months of visits before a test, older script")
        << kGuard + before + daysOf(kToday.addDays(-60), 60, 400, 16, 400, 20) << monthsBefore
        << bWins << QStringList{};
    // The first day of a test also counted visits before it began, outside the test.
    QTest::newRow("months of visits before a test, named")
        << kGuard + before + daysOf(kToday.addDays(-60), 1, 300, 60) +
               testLine("5f0c9a2e", kToday.addDays(-60)) +
               daysOf(kToday.addDays(-60), 60, 400, 16, 400, 20, "5f0c9a2e")
        << monthsBefore << bWins << QStringList{};

    // 20 days too close to call; today, so far, B far ahead: not looked at before midnight.
    QTest::newRow("today is not a look")
        << kGuard + testLine("5f0c9a2e", kToday.addDays(-20)) +
               daysOf(kToday.addDays(-20), 20, 10, 1, 10, 1, "5f0c9a2e") +
               daysOf(kToday, 1, 5000, 80, 5000, 400, "5f0c9a2e")
        << "2026-11-23 20 A 200 20 B 200 20 today 5000 80 5000 400"
        << "Too early to tell" << QStringList{};
    // Starting today leaves zero complete days and zero totals; everything is in the today fields.
    QTest::newRow("begun today") << kGuard + testLine("5f0c9a2e", kToday) +
                                        daysOf(kToday, 1, 5000, 80, 5000, 400, "5f0c9a2e")
                                 << "2026-12-13 0 A 0 0 B 0 0 today 5000 80 5000 400"
                                 << "Too early to tell" << QStringList{};
    // Named rows without their test line still make a running test. It starts at the first named
    // day, 12-10, with three complete days: 30 visitors each, and 3 against 6 sign-ups.
    QTest::newRow("a test whose own line is lost runs on")
        << kGuard + daysOf(kToday.addDays(-3), 3, 10, 1, 10, 2, "5f0c9a2e")
        << "2026-12-10 3 A 30 3 B 30 6 today 0 0 0 0"
        << "Too early to tell" << QStringList{};
    QTest::newRow("ended, then one headline")
        << kGuard + testLine("5f0c9a2e", QDate(2026, 11, 1), QDate(2026, 11, 30)) +
               daysOf(QDate(2026, 11, 1), 30, 200, 8, 200, 16, "5f0c9a2e") +
               daysOf(QDate(2026, 11, 30), 14, 400, 20)
        << QString() << QString()
        << QStringList{"2026-11-01 2026-11-30 30 B converts better than A (confident)"};
    QTest::newRow("an older script's test, then one headline")
        << kGuard + daysOf(QDate(2026, 11, 1), 30, 200, 8, 200, 16) +
               daysOf(QDate(2026, 12, 1), 13, 400, 20)
        << QString() << QString()
        << QStringList{"2026-11-01 2026-11-30 30 B converts better than A (confident)"};
}

void TestPageStats::testsOverASiteLife()
{
    QFETCH(QByteArray, file);
    QFETCH(QString, running);
    QFETCH(QString, verdict);
    QFETCH(QStringList, earlier);
    const QList<stats::SplitTest> tests = stats::splitTests(stats::readPageStats(file), kToday);
    // Null when no test is running; otherwise a pointer to one entry of tests.
    const stats::SplitTest* now = stats::runningTest(tests);
    // An empty expected string means no test should be running, and every test is then listed as
    // ended.
    QCOMPARE(now != nullptr, !running.isEmpty());
    if (now) {
        QCOMPARE(QStringLiteral("%1 %2 A %3 %4 B %5 %6 today %7 %8 %9 %10")
                     .arg(now->start.toString(Qt::ISODate))
                     .arg(now->completeDays)
                     .arg(now->a.totals.visitors)
                     .arg(now->a.totals.signups)
                     .arg(now->b.totals.visitors)
                     .arg(now->b.totals.signups)
                     .arg(now->todayA.visitors)
                     .arg(now->todayA.signups)
                     .arg(now->todayB.visitors)
                     .arg(now->todayB.signups),
                 running);
        QCOMPARE(stats::verdictText(now->verdict), verdict);
    }
    QStringList ended;
    for (const stats::SplitTest& test : tests)
        if (&test != now)
            ended << QStringLiteral("%1 %2 %3 %4")
                         .arg(test.start.toString(Qt::ISODate), test.end.toString(Qt::ISODate))
                         .arg(test.completeDays)
                         .arg(stats::verdictText(test.verdict));
    QCOMPARE(ended, earlier);
}

void TestPageStats::csv()
{
    const QList<DayCounts> days =
        stats::readPageStats(kGuard + "2026-12-13 B 4 4 0 5f0c9a2e\n2026-12-12 A 20 8 2\n").days;
    QCOMPARE(stats::pageStatsCsv(days),
             QStringLiteral("Day,Headline,Views,Visitors,Sign-ups,Split test\r\n"
                            "2026-12-12,A,20,8,2,\r\n"
                            "2026-12-13,B,4,4,0,5f0c9a2e\r\n"));
}

TANDEO_TEST_MAIN(TestPageStats)
#include "tst_pagestats.moc"
