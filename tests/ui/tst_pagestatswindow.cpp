// The Page Statistics window on its own, made from days as the fetch hands them over: the
// chart of the last 90 days, the totals, the split test's table and verdict, and the winning
// headline made the page's headline.

#include "apptest.h"
#include "scripteddesktop.h"
#include "testapp.h"

#include "ui/pagestatswindow.h"

#include <QAreaSeries>
#include <QChart>
#include <QChartView>
#include <QGroupBox>
#include <QLabel>
#include <QLineSeries>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QTableWidget>

namespace {

// A fixed today, handed to every PageStatsWindow here, so the 90-day chart, the complete-day
// counts and the today-so-far line do not depend on the clock.
const QDate kToday(2026, 12, 13);
// Every statistics file the tests hand to stats::readPageStats starts with this line, followed by
// the day rows.
const QByteArray kGuard = "<?php exit; ?>\n";
// Headline A holds a line break. The split-test table shows it on one line as "Save an hour a
// day", while the cell's tooltip keeps the whole text, as shows checks.
const QString kHeadlineA = QStringLiteral("Save an hour\na day");
const QString kHeadlineB = QStringLiteral("Never miss a deadline again");

// The table's rows, each "text | visitors | sign-ups | conversion | interval".
QStringList rowsOf(const QTableWidget* table)
{
    QStringList rows;
    for (int row = 0; row < table->rowCount(); ++row) {
        QStringList cells;
        // A cell without an item becomes an empty field, so each row still has one field per
        // column and the expected strings stay comparable.
        for (int column = 0; column < table->columnCount(); ++column)
            cells << (table->item(row, column) ? table->item(row, column)->text() : QString());
        rows << cells.join(QStringLiteral(" | "));
    }
    return rows;
}

// Returns the first chart series with this name, or null when none has it or when it is not a
// QLineSeries, since qobject_cast yields null for other series types.
QLineSeries* seriesNamed(const PageStatsWindow& window, const QString& name)
{
    for (QAbstractSeries* series : window.chtDays->chart()->series())
        if (series->name() == name)
            return qobject_cast<QLineSeries*>(series);
    return nullptr;
}

// Adds up the y values of all points. The tests compare this with the totals minus the days that
// fall outside the chart.
qreal sumOf(const QLineSeries* series)
{
    qreal sum = 0;
    for (const QPointF& point : series->points())
        sum += point.y();
    return sum;
}

} // namespace

// Each test gets a fresh scripted desktop and a fresh started app from init. PageStatsWindow reads
// its headlines from, and writes the winner into, the app's main window returned by window().
class TestPageStatsWindow : public QObject {
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void shows_data();
    void shows();
    void chartOfTheLast90Days();
    void chartShadesTheRunningTest();
    void useTheWinner_data();
    void useTheWinner();
    void closes_data();
    void closes();

private:
    // Valid only between init and cleanup, while m_started exists.
    wndMain& window() { return m_started->window(); }

    std::unique_ptr<ScriptedDesktop> m_desktop;
    std::unique_ptr<StartedApp> m_started;
};

void TestPageStatsWindow::init()
{
    // The scripted desktop is made before the app and reset after it, so it is there for the app's
    // whole life.
    m_desktop = std::make_unique<ScriptedDesktop>();
    m_started = std::make_unique<StartedApp>();
    window().txtHeadline->setPlainText(kHeadlineA);
    window().txtHeadlineB->setPlainText(kHeadlineB);
    // Cleared after the headlines are typed in, so a later true isDirty can only come from the
    // statistics window.
    m_started->app.isDirty = false;
}

void TestPageStatsWindow::cleanup()
{
    // The app is destroyed before the check, so anything it asks the desktop while shutting down
    // also counts towards allAnswersUsed.
    m_started.reset();
    QVERIFY(m_desktop->allAnswersUsed());
    m_desktop.reset();
}

// Each row is a statistics file, with the texts and table the window should show for it. Row
// fields are date, headline, views, visitors, sign-ups and, in a test, its id.
void TestPageStatsWindow::shows_data()
{
    QTest::addColumn<QByteArray>("file");
    QTest::addColumn<int>("damaged");
    QTest::addColumn<bool>("headlineB");     // the project still has its second headline
    QTest::addColumn<QStringList>("totals"); // counted, views, visitors, sign-ups, conversion
    QTest::addColumn<QStringList>("rows");   // empty: no table
    QTest::addColumn<QString>("verdict");
    QTest::addColumn<QString>("use");      // the button's caption, empty when disabled
    QTest::addColumn<QStringList>("said"); // more that the window's visible labels say

    // Shared expected texts. A test started on 2026-12-12 has one complete day on kToday, because
    // today's own counts are left out of the verdict.
    const QString counted12To13 =
        QStringLiteral("Counted from 2026-12-12 to 2026-12-13. Visitors are counted once a day "
                       "each.");
    const QString counted12 =
        QStringLiteral("Counted from 2026-12-12 to 2026-12-12. Visitors are counted once a day "
                       "each.");
    const QString sinceThe12th =
        QStringLiteral("Running since 2026-12-12: 1 complete day(s) so far.");
    const QString nothingToday =
        QStringLiteral("Today so far (not in the verdict until the day is over): A 0 "
                       "visitor(s), 0 sign-up(s); B 0 visitor(s), 0 sign-up(s).");
    // Only the guard line and no days: every count is zero, and conversion is "-" instead of a
    // percentage of zero visitors.
    QTest::newRow("nothing counted yet")
        << kGuard << 0 << true << QStringList{"No visits counted yet.", "0", "0", "0", "-"}
        << QStringList{} << QString() << QString() << QStringList{};
    // Only headline A has rows, so there is no split test. "broken" is the one damaged line.
    // Totals: views 30+10=40, visitors 3+1=4, sign-ups 1+0=1, conversion 1/4 = 25.0 %.
    QTest::newRow("no split test, a damaged line")
        << kGuard + "2026-12-12 A 30 3 1\n2026-12-13 A 10 1 0\nbroken\n"
        << 1 << false
        << QStringList{counted12To13 + " 1 line(s) of the statistics file could not be read.", "40",
                       "4", "1", "25.0 % (95 %: 4.6 % to 69.9 %)"}
        << QStringList{} << QString() << QString() << QStringList{};
    // Two complete days. A has 30+10=40 visitors and 1+1=2 sign-ups, giving 5.0 %. B has 40 and
    // 1+2=3, giving 7.5 %. Totals are 5/80 = 6.25 %, shown as 6.3 %. Still too early, so the
    // button stays disabled.
    QTest::newRow("too early")
        << kGuard + "2026-12-11 A 60 30 1\n2026-12-11 B 60 30 2\n2026-12-12 A 50 10 1\n"
                    "2026-12-12 B 50 10 1\n"
        << 0 << true
        << QStringList{"Counted from 2026-12-11 to 2026-12-12. Visitors are counted once a day "
                       "each.",
                       "220", "80", "5", "6.3 % (95 %: 2.7 % to 13.8 %)"}
        << QStringList{"Save an hour a day | 40 | 2 | 5.0 % | 1.4 % to 16.5 %",
                       "Never miss a deadline again | 40 | 3 | 7.5 % | 2.6 % to 19.9 %"}
        << "Too early to tell" << QString()
        << QStringList{"Running since 2026-12-11: 2 complete day(s) so far.", nothingToday};
    // Today's counts are the totals' but not yet the test's.
    QTest::newRow("B wins")
        << kGuard + "2026-12-12 A 5000 4000 80\n2026-12-12 B 5000 4000 240\n"
                    "2026-12-13 A 30 3 1\n2026-12-13 B 20 2 0\n"
        << 0 << true
        << QStringList{counted12To13, "10050", "8005", "321", "4.0 % (95 %: 3.6 % to 4.5 %)"}
        << QStringList{"Save an hour a day | 4000 | 80 | 2.0 % | 1.6 % to 2.5 %",
                       "Never miss a deadline again | 4000 | 240 | 6.0 % | 5.3 % to 6.8 %"}
        << "B converts better than A (confident)"
        << "&Use Headline B"
        << QStringList{sinceThe12th, "Today so far (not in the verdict until the day is over): A 3 "
                                     "visitor(s), 1 sign-up(s); B 2 visitor(s), 0 sign-up(s)."};
    // Only the 12th, with A at 240/4000 = 6.0 % and B at 80/4000 = 2.0 %. The button names A.
    QTest::newRow("A wins")
        << kGuard + "2026-12-12 A 5000 4000 240\n2026-12-12 B 5000 4000 80\n"
        << 0 << true
        << QStringList{counted12, "10000", "8000", "320", "4.0 % (95 %: 3.6 % to 4.5 %)"}
        << QStringList{"Save an hour a day | 4000 | 240 | 6.0 % | 5.3 % to 6.8 %",
                       "Never miss a deadline again | 4000 | 80 | 2.0 % | 1.6 % to 2.5 %"}
        << "A converts better than B (confident)"
        << "&Use Headline A" << QStringList{sinceThe12th, nothingToday};
    // Both headlines convert 400 of 10000 = 4.0 %, and the sample is large enough to call them
    // alike. Nothing is offered to choose.
    QTest::newRow("alike")
        << kGuard + "2026-12-12 A 12000 10000 400\n2026-12-12 B 12000 10000 400\n"
        << 0 << true
        << QStringList{counted12, "24000", "20000", "800", "4.0 % (95 %: 3.7 % to 4.3 %)"}
        << QStringList{"Save an hour a day | 10000 | 400 | 4.0 % | 3.6 % to 4.4 %",
                       "Never miss a deadline again | 10000 | 400 | 4.0 % | 3.6 % to 4.4 %"}
        << "No difference large enough to matter is likely" << QString()
        << QStringList{sinceThe12th};
    // The owner ended the test since: the counts stay, but there is nothing left to choose.
    QTest::newRow("a winner, but the second headline is gone")
        << kGuard + "2026-12-12 A 5000 4000 80\n2026-12-12 B 5000 4000 240\n"
        << 0 << false
        << QStringList{counted12, "10000", "8000", "320", "4.0 % (95 %: 3.6 % to 4.5 %)"}
        << QStringList{"Save an hour a day | 4000 | 80 | 2.0 % | 1.6 % to 2.5 %",
                       "(no longer set) | 4000 | 240 | 6.0 % | 5.3 % to 6.8 %"}
        << "B converts better than A (confident)" << QString() << QStringList{sinceThe12th};
    // The server tests headlines of another project (or of this one before they changed).
    QTest::newRow("a test of other headlines")
        << kGuard + "test 5f0c9a2e 2026-12-12 - 0123456789abcdef\n"
                    "2026-12-12 A 5000 4000 80 5f0c9a2e\n2026-12-12 B 5000 4000 240 5f0c9a2e\n"
        << 0 << true
        << QStringList{counted12, "10000", "8000", "320", "4.0 % (95 %: 3.6 % to 4.5 %)"}
        << QStringList{"(not this project's headline) | 4000 | 80 | 2.0 % | 1.6 % to 2.5 %",
                       "(not this project's headline) | 4000 | 240 | 6.0 % | 5.3 % to 6.8 %"}
        << "B converts better than A (confident)" << QString() << QStringList{sinceThe12th};
    // The earlier test ran from 11-01 to 11-30, which counts as 30 days with both ends included.
    // The running one carries the fingerprint of the project's two headlines, so its rows show
    // their text and the button is enabled, unlike the row before.
    QTest::newRow("this project's test, and an earlier one")
        << kGuard +
               "test 11aa22bb 2026-11-01 2026-11-30 0123456789abcdef\n"
               "2026-11-01 A 5000 4000 240 11aa22bb\n2026-11-01 B 5000 4000 80 11aa22bb\n"
               "test 5f0c9a2e 2026-12-12 - " +
               stats::headlinesFingerprint(kHeadlineA, kHeadlineB).toLatin1() +
               "\n2026-12-12 A 5000 4000 80 5f0c9a2e\n2026-12-12 B 5000 4000 240 5f0c9a2e\n"
        << 0 << true
        << QStringList{"Counted from 2026-11-01 to 2026-12-12. Visitors are counted once a day "
                       "each.",
                       "20000", "16000", "640", "4.0 % (95 %: 3.7 % to 4.3 %)"}
        << QStringList{"Save an hour a day | 4000 | 80 | 2.0 % | 1.6 % to 2.5 %",
                       "Never miss a deadline again | 4000 | 240 | 6.0 % | 5.3 % to 6.8 %"}
        << "B converts better than A (confident)"
        << "&Use Headline B"
        << QStringList{sinceThe12th,
                       "Earlier tests:\n2026-11-01 to 2026-11-30 (30 day(s)): A 6.0 % of 4000 "
                       "visitor(s), B 2.0 % of 4000 visitor(s). Verdict: A converts better than "
                       "B (confident)"};
    // Seven ended tests, a day each: the latest five are listed.
    QByteArray seven;
    // Seven one-day ended tests, with ids ending in 1 to 7. Each day has A at 0 of 5 visitors and
    // B at 1 of 5 (20.0 %). Totals: views 7×20=140, visitors 70, sign-ups 7, so 10.0 %.
    for (int n = 1; n <= 7; ++n)
        seven += QStringLiteral("test 11aa22b%1 2026-11-0%1 2026-11-0%1 abc\n2026-11-0%1 A 10 5 0 "
                                "11aa22b%1\n2026-11-0%1 B 10 5 1 11aa22b%1\n")
                     .arg(n)
                     .toLatin1();
    // Tests 1 and 2 are folded into the "2 older ones" line. Tests 3 to 7 follow, oldest first.
    QString latestFive =
        QStringLiteral("Earlier tests:\n(2 older ones: \"tandeo stats\" lists them all)");
    for (int n = 3; n <= 7; ++n)
        latestFive += QStringLiteral("\n2026-11-0%1 to 2026-11-0%1 (1 day(s)): A 0.0 % of 5 "
                                     "visitor(s), B 20.0 % of 5 visitor(s). Verdict: Too early to "
                                     "tell")
                          .arg(n);
    QTest::newRow("many earlier tests")
        << kGuard + seven << 0 << true
        << QStringList{"Counted from 2026-11-01 to 2026-11-07. Visitors are counted once a day "
                       "each.",
                       "140", "70", "7", "10.0 % (95 %: 4.9 % to 19.2 %)"}
        << QStringList{} << QString() << QString() << QStringList{latestFive};
    // The only test has ended, so the window shows no table and explains how to start a new test,
    // alongside the earlier test's summary.
    QTest::newRow("none running, an earlier one")
        << kGuard + "test 11aa22bb 2026-11-01 2026-11-30 0123456789abcdef\n"
                    "2026-11-01 A 5000 4000 240 11aa22bb\n2026-11-01 B 5000 4000 80 11aa22bb\n"
        << 0 << true
        << QStringList{"Counted from 2026-11-01 to 2026-11-01. Visitors are counted once a day "
                       "each.",
                       "10000", "8000", "320", "4.0 % (95 %: 3.6 % to 4.5 %)"}
        << QStringList{} << QString() << QString()
        << QStringList{"No split test runs now: every visitor sees the one headline. Give the "
                       "page a second headline with \"Headline B...\" on step 3, generate and "
                       "publish it, and a new test begins.",
                       "Earlier tests:\n2026-11-01 to 2026-11-30 (30 day(s)): A 6.0 % of 4000 "
                       "visitor(s), B 2.0 % of 4000 visitor(s). Verdict: A converts better than "
                       "B (confident)"};
}

// Reads the row's file, checks how many lines were damaged, then opens the window with the fixed
// today and compares what it shows.
void TestPageStatsWindow::shows()
{
    QFETCH(QByteArray, file);
    QFETCH(int, damaged);
    QFETCH(bool, headlineB);
    QFETCH(QStringList, totals);
    QFETCH(QStringList, rows);
    QFETCH(QString, verdict);
    QFETCH(QString, use);
    QFETCH(QStringList, said);
    // Cleared before isDirty is reset, so the edit itself does not count as the window's change.
    if (!headlineB)
        window().txtHeadlineB->clear();
    m_started->app.isDirty = false;

    const stats::PageStats counts = stats::readPageStats(file);
    QCOMPARE(counts.damaged, damaged);
    PageStatsWindow stats(window(), counts, kToday);
    stats.show();
    QCOMPARE(
        (QStringList{stats.lblCounted->text(), stats.lblViews->text(), stats.lblVisitors->text(),
                     stats.lblSignups->text(), stats.lblConversion->text()}),
        totals);
    // The table, verdict and button are visible exactly when a table is expected, and the
    // no-split-test label is visible otherwise.
    const bool tested = !rows.isEmpty();
    QCOMPARE(stats.tblSplitTest->isVisible(), tested);
    QCOMPARE(stats.lblVerdict->isVisible(), tested);
    QCOMPARE(stats.cmdUseHeadline->isVisible(), tested);
    QCOMPARE(stats.lblNoSplitTest->isVisible(), !tested);
    if (!tested) {
        QVERIFY(
            stats.lblNoSplitTest->text().contains(QStringLiteral("\"Headline B...\" on step 3")));
    } else {
        QCOMPARE(rowsOf(stats.tblSplitTest), rows);
        // The whole headline, line breaks and all, is a tooltip away.
        if (!rows.front().startsWith(u'('))
            QCOMPARE(stats.tblSplitTest->item(0, 0)->toolTip(), kHeadlineA);
        QCOMPARE(stats.lblVerdict->text(), QStringLiteral("Verdict: ") + verdict);
    }
    // The button is enabled exactly when a caption is expected. A disabled button's caption is not
    // checked.
    QCOMPARE(stats.cmdUseHeadline->isEnabled(), !use.isEmpty());
    if (!use.isEmpty())
        QCOMPARE(stats.cmdUseHeadline->text(), use);
    // Only visible labels are gathered, so text set on a hidden label cannot satisfy an expected
    // line.
    QStringList shown;
    for (const QLabel* label :
         {stats.lblNoSplitTest, stats.lblTestPeriod, stats.lblTodaySoFar, stats.lblEarlierTests})
        if (label->isVisible())
            shown << label->text();
    // Each expected text must match a whole visible label. Other labels may show more, and the
    // failure message lists everything that was shown.
    for (const QString& text : said)
        QVERIFY2(shown.contains(text),
                 qPrintable(text + QStringLiteral("\n\n") + shown.join(u'\n')));
    // Looking changes nothing.
    QVERIFY(!m_started->app.isDirty);
    // Opening the window leaves the project unchanged and its headline A as typed in init.
    QCOMPARE(window().headline(QLatin1Char('A')), kHeadlineA);
    // For people to look at.
    QString name = QString::fromLatin1(QTest::currentDataTag()).replace(QLatin1Char(' '), '-');
    name.remove(QLatin1Char(','));
    QVERIFY(stats.grab().save(testOutputFolder() + QStringLiteral("/pagestats-%1.png").arg(name)));
}

// The chart: views, sign-ups and conversion for each of the last 90 days up to today, zero on
// days without counts; a day before them is in the totals but not in the chart.
void TestPageStatsWindow::chartOfTheLast90Days()
{
    // The 90 days end on kToday and begin on 2026-09-15, so the 09-01 row is in the totals
    // (1000+7+20+30+40 = 1097 views) but not in the chart.
    PageStatsWindow stats(
        window(),
        stats::readPageStats(kGuard +
                             "2026-09-01 A 1000 900 90\n2026-09-15 A 7 5 1\n2026-12-01 A 20 10 1\n"
                             "2026-12-01 B 30 10 3\n2026-12-13 A 40 8 2\n"),
        kToday);
    QCOMPARE(stats.lblViews->text(), QStringLiteral("1097"));

    QLineSeries* views = seriesNamed(stats, QStringLiteral("Views"));
    QLineSeries* signups = seriesNamed(stats, QStringLiteral("Sign-ups"));
    QLineSeries* rate = seriesNamed(stats, QStringLiteral("Conversion (%)"));
    QVERIFY(views && signups && rate);
    for (const QLineSeries* series : {views, signups, rate})
        QCOMPARE(series->count(), 90);
    // X values are milliseconds since the epoch, read back as UTC dates.
    const QDateTime first = QDateTime::fromMSecsSinceEpoch(qint64(views->at(0).x()), Qt::UTC);
    const QDateTime last = QDateTime::fromMSecsSinceEpoch(qint64(views->at(89).x()), Qt::UTC);
    QCOMPARE(first.date(), QDate(2026, 9, 15));
    QCOMPARE(last.date(), kToday);
    // 1097 minus the 1000 views left out gives 97. Sign-ups are 1+1+3+2 = 7.
    QCOMPARE(sumOf(views), 97.0);
    QCOMPARE(sumOf(signups), 7.0);
    // 1 December: both headlines, 4 of 20 visitors; a day without visitors converted nobody.
    const int december1 = int(QDate(2026, 9, 15).daysTo(QDate(2026, 12, 1)));
    QCOMPARE(views->at(december1).y(), 50.0);
    QCOMPARE(rate->at(december1).y(), 20.0);
    QCOMPARE(rate->at(89).y(), 25.0);
    QCOMPARE(rate->at(1).y(), 0.0);
    // Counts on the left, the rate on its own axis on the right, each with its title.
    const QList<QAbstractAxis*> countAxes = views->attachedAxes();
    const QList<QAbstractAxis*> rateAxes = rate->attachedAxes();
    QStringList countTitles, rateTitles;
    for (QAbstractAxis* axis : countAxes)
        countTitles << axis->titleText();
    for (QAbstractAxis* axis : rateAxes)
        rateTitles << axis->titleText();
    countTitles.sort();
    rateTitles.sort();
    QCOMPARE(countTitles, (QStringList{"Day", "Views and sign-ups"}));
    QCOMPARE(rateTitles, (QStringList{"Conversion (%)", "Day"}));
    QVERIFY(stats.chtDays->chart()->legend()->isVisible());
}

// The running test's days are shaded on the chart, from its start to today; a test that has
// ended is not.
void TestPageStatsWindow::chartShadesTheRunningTest()
{
    // Builds a window on the heap, set to delete itself on close, and returns its first area
    // series. It returns null when the chart has none.
    auto shade = [this](const QByteArray& file) -> QAreaSeries* {
        auto* stats = new PageStatsWindow(window(), stats::readPageStats(kGuard + file), kToday);
        stats->setAttribute(Qt::WA_DeleteOnClose);
        for (QAbstractSeries* series : stats->chtDays->chart()->series())
            if (auto* area = qobject_cast<QAreaSeries*>(series))
                return area;
        return nullptr;
    };
    // A "-" end date marks a running test. Its shade has two points, the start date and kToday.
    QAreaSeries* running = shade("test 5f0c9a2e 2026-12-01 - abc\n2026-12-01 A 4 2 0 5f0c9a2e\n");
    QVERIFY(running);
    QCOMPARE(running->name(), QStringLiteral("Split test since 2026-12-01"));
    const QList<QPointF> points = running->upperSeries()->points();
    QCOMPARE(points.size(), 2);
    QCOMPARE(QDateTime::fromMSecsSinceEpoch(qint64(points[0].x()), Qt::UTC).date(),
             QDate(2026, 12, 1));
    QCOMPARE(QDateTime::fromMSecsSinceEpoch(qint64(points[1].x()), Qt::UTC).date(), kToday);
    // A test that ended on 12-05 gets no area series at all.
    QVERIFY(!shade("test 5f0c9a2e 2026-12-01 2026-12-05 abc\n2026-12-01 A 4 2 0 5f0c9a2e\n"));
}

// The same counts as the shows rows "B wins" and "A wins". The winner's text ends up as the page's
// headline.
void TestPageStatsWindow::useTheWinner_data()
{
    QTest::addColumn<QByteArray>("file");
    QTest::addColumn<QString>("headline"); // the page's headline after the press
    QTest::addColumn<QString>("told");
    QTest::newRow("B wins") << kGuard + "2026-12-12 A 5000 4000 80\n2026-12-12 B 5000 4000 240\n"
                            << kHeadlineB
                            << "Headline B is now the page's headline, and the second headline "
                               "is cleared: the split test has ended. Visitors see the change "
                               "once you generate the code again and publish the site.";
    QTest::newRow("A wins") << kGuard + "2026-12-12 A 5000 4000 240\n2026-12-12 B 5000 4000 80\n"
                            << kHeadlineA
                            << "Headline A is now the page's headline, and the second headline "
                               "is cleared: the split test has ended. Visitors see the change "
                               "once you generate the code again and publish the site.";
}

void TestPageStatsWindow::useTheWinner()
{
    QFETCH(QByteArray, file);
    QFETCH(QString, headline);
    QFETCH(QString, told);
    PageStatsWindow stats(window(), stats::readPageStats(file), kToday);
    stats.show();
    QVERIFY(stats.cmdUseHeadline->isEnabled());
    // The press copies the winner into the headline, clears headline B, marks the project changed
    // and reports this in one message.
    QTest::mouseClick(stats.cmdUseHeadline, Qt::LeftButton);
    QCOMPARE(window().txtHeadline->toPlainText(), headline);
    QCOMPARE(window().txtHeadlineB->toPlainText(), QString());
    QVERIFY(m_started->app.isDirty);
    // Exactly one message, the expected one. The scripted desktop's answers are checked in
    // cleanup.
    QCOMPARE(m_desktop->messages(), QStringList{told});
    // The test is over: nothing left to choose.
    QVERIFY(!stats.cmdUseHeadline->isEnabled());
}

void TestPageStatsWindow::closes_data()
{
    // Both ways must close and destroy the window without changing the project.
    QTest::addColumn<bool>("escape"); // else the Close button
    QTest::newRow("Escape") << true;
    QTest::newRow("Close") << false;
}

void TestPageStatsWindow::closes()
{
    QFETCH(bool, escape);
    // The QPointer turns null once the window is deleted, which WA_DeleteOnClose triggers on
    // close.
    QPointer<PageStatsWindow> stats = new PageStatsWindow(
        window(), stats::readPageStats(kGuard + "2026-12-13 A 10 5 1\n2026-12-13 B 10 5 0\n"),
        kToday);
    stats->setAttribute(Qt::WA_DeleteOnClose);
    stats->open();
    // Waiting for the window to be exposed ensures the key press or click reaches a shown window.
    QVERIFY(QTest::qWaitForWindowExposed(stats));
    if (escape)
        QTest::keyClick(stats, Qt::Key_Escape);
    else
        QTest::mouseClick(stats->cmdClose, Qt::LeftButton);
    // The deletion happens later in the event loop, so QTRY_VERIFY keeps polling until the pointer
    // is null.
    QTRY_VERIFY(stats.isNull());
    QVERIFY(!m_started->app.isDirty);
}

TANDEO_TEST_MAIN(TestPageStatsWindow)
#include "tst_pagestatswindow.moc"
