// The page's statistics file as the sign-up script writes it: read line by line, summed up by
// day and headline, and the report and CSV the command line gives.

#include "apptest.h"

#include "stats/pagestats.h"

using stats::DayCounts;

namespace {

// "2026-12-13 A 30 3 1" for each row, as the test compares them.
QStringList lines(const QList<DayCounts>& days)
{
    QStringList result;
    for (const DayCounts& day : days)
        result << QStringLiteral("%1 %2 %3 %4 %5")
                      .arg(day.day.toString(Qt::ISODate), QString(day.headline))
                      .arg(day.views)
                      .arg(day.visitors)
                      .arg(day.signups);
    return result;
}

const QByteArray kGuard = "<?php exit; ?>\n";

} // namespace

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
}

void TestPageStats::reading()
{
    QFETCH(QByteArray, file);
    QFETCH(QStringList, days);
    QFETCH(int, damaged);
    int bad = -1;
    QCOMPARE(lines(stats::readPageStats(file, &bad)), days);
    QCOMPARE(bad, damaged);
}

void TestPageStats::totalsAndLooks()
{
    const QList<DayCounts> days = stats::readPageStats(kGuard + "2026-12-11 A 10 5 1\n"
                                                                "2026-12-12 A 20 8 2\n"
                                                                "2026-12-12 B 12 6 3\n"
                                                                "2026-12-13 B 4 4 0\n");
    const stats::Totals all = stats::totalsOf(days);
    QCOMPARE(all.views, 46);
    QCOMPARE(all.visitors, 23);
    QCOMPARE(all.signups, 6);
    const stats::Totals b = stats::totalsOf(days, QLatin1Char('B'));
    QCOMPARE(b.visitors, 10);
    QCOMPARE(b.signups, 3);
    QVERIFY(stats::hasSplitTest(days));
    QVERIFY(!stats::hasSplitTest(days.mid(0, 2)));

    // One look a day, each with the totals up to that day.
    const QList<std::pair<stats::Arm, stats::Arm>> looks = stats::splitTestLooks(days);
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
    const QList<DayCounts> days = stats::readPageStats(kGuard + "2026-09-01 A 1 1 1\n"
                                                                "2026-12-10 A 10 5 1\n"
                                                                "2026-12-10 B 2 2 1\n"
                                                                "2026-12-12 A 3 3 0\n");
    const QList<DayCounts> last = stats::lastDays(days, QDate(2026, 12, 13), 5);
    QCOMPARE(last.size(), 5);
    QCOMPARE(last.front().day, QDate(2026, 12, 9));
    QCOMPARE(last.back().day, QDate(2026, 12, 13));
    QCOMPARE(last[1].views, 12); // both headlines of the 10th
    QCOMPARE(last[1].signups, 2);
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
        << kGuard + "2026-12-13 A 50 40 2\n2026-12-13 B 50 40 3\nbroken\n"
        << QStringList{"1 line(s) of the statistics file could not be read.",
                       "A               40         2       5.0 %  1.4 % to 16.5 %",
                       "B               40         3       7.5 %  2.6 % to 19.9 %",
                       "Verdict: Too early to tell"}
        << QStringList{"None:"};
    QTest::newRow("a clear winner")
        << kGuard + "2026-12-12 A 5000 4000 80\n2026-12-12 B 5000 4000 240\n"
        << QStringList{"Verdict: B converts better than A (confident)"} << QStringList{};
}

void TestPageStats::report()
{
    QFETCH(QByteArray, file);
    QFETCH(QStringList, said);
    QFETCH(QStringList, unsaid);
    int damaged = 0;
    const QList<DayCounts> days = stats::readPageStats(file, &damaged);
    const QString report = stats::pageStatsReport(days, QDate(2026, 12, 13), damaged);
    const QStringList reportLines = report.split(QLatin1Char('\n'));
    for (const QString& line : said)
        QVERIFY2(reportLines.contains(line), qPrintable(line + QStringLiteral("\n\n") + report));
    for (const QString& line : unsaid)
        QVERIFY2(!report.contains(line), qPrintable(line + QStringLiteral("\n\n") + report));
    // Always the last 90 days, one line each.
    QCOMPARE(reportLines.filter(QRegularExpression(QStringLiteral("^2026-\\d\\d-\\d\\d  "))).size(),
             90);
}

// The split test as the report and the window share it: each headline's totals over every
// day, the verdict over the looks of every day, and the winner it names.
void TestPageStats::splitTest_data()
{
    QTest::addColumn<QByteArray>("file");
    QTest::addColumn<QString>("a"); // visitors, sign-ups, conversion, interval
    QTest::addColumn<QString>("b");
    QTest::addColumn<QString>("verdict");
    QTest::addColumn<QChar>("winner");
    QTest::newRow("one headline") << kGuard + "2026-12-12 A 30 3 1\n2026-12-13 A 10 1 0\n"
                                  << "4 1 25.0 % 4.6 % to 69.9 %"
                                  << "0 0 - 0.0 % to 100.0 %"
                                  << "Too early to tell" << QChar();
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
    const stats::SplitTestResult test = stats::splitTestResult(stats::readPageStats(file));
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
    QCOMPARE(stats::winnerOf(test.verdict), winner);
}

void TestPageStats::csv()
{
    const QList<DayCounts> days =
        stats::readPageStats(kGuard + "2026-12-13 B 4 4 0\n2026-12-12 A 20 8 2\n");
    QCOMPARE(stats::pageStatsCsv(days), QStringLiteral("Day,Headline,Views,Visitors,Sign-ups\r\n"
                                                       "2026-12-12,A,20,8,2\r\n"
                                                       "2026-12-13,B,4,4,0\r\n"));
}

TANDEO_TEST_MAIN(TestPageStats)
#include "tst_pagestats.moc"
