#pragma once

// The page's own statistics as the sign-up script keeps them on the server, read and summed up,
// and the report the command line prints. Pure functions over the file's bytes: no widgets, no
// files, no network.
//
// The file holds one line a day and headline: "2026-12-13 A 30 3 1" (views, unique visitors,
// sign-ups) outside a split test, "2026-12-13 B 30 3 1 5f0c9a2e" within the split test of that
// name; and a line for each split test the script started: "test 5f0c9a2e 2026-12-01 - 3a..."
// (its name, its first day, its last day or "-" while it runs, and the fingerprint of the two
// headlines it compares). Files of scripts from before tests had names hold B rows without a
// name: a run of days with B rows is one test there.

#include "stats/splittest.h"

#include <QByteArray>
#include <QDate>
#include <QList>
#include <QString>

namespace stats {

// One day's counts for one headline.
struct DayCounts {
    QDate day;      // UTC
    QChar headline; // 'A' or 'B'
    qint64 views = 0;
    qint64 visitors = 0; // unique visitors that day
    qint64 signups = 0;
    QString test; // the split test these counts belong to; empty outside one
};

// A split test as the script recorded it when it began.
struct TestRecord {
    QString name;
    QDate start;
    QDate end;           // null while it runs
    QString fingerprint; // headlinesFingerprint() of its two headlines; empty when not known
};

struct PageStats {
    QList<DayCounts> days;   // oldest day first; on a day, outside a test first, A before B
    QList<TestRecord> tests; // as the file lists them
    int damaged = 0;         // lines that could not be read
};

// The counts of the file. The guard line is skipped, and every line that is neither a day's
// counts nor a test is counted as damaged. A day, test and headline given twice counts once, as
// its last line says; so does a test.
PageStats readPageStats(const QByteArray& file);

// What the script is told of the two headlines a page tests, so that it starts a new test when
// either changes, and the window knows whether a test on the server is the project's: 16 hex
// digits of a hash of both texts.
QString headlinesFingerprint(const QString& a, const QString& b);

// The totals of some days, for one headline or (headline null) for both.
struct Totals {
    qint64 views = 0;
    qint64 visitors = 0;
    qint64 signups = 0;
};
Totals totalsOf(const QList<DayCounts>& days, QChar headline = QChar());

// The split test's looks: the totals of A and B up to each day with counts, oldest first.
QList<std::pair<Arm, Arm>> splitTestLooks(const QList<DayCounts>& days);

// The days of the last `count` days up to `last` (inclusive), one entry each, with zero counts
// for a day without any; both headlines summed.
QList<DayCounts> lastDays(const QList<DayCounts>& days, const QDate& last, int count = 90);

// "6.8 %", or "-" when nobody visited: the conversion as the report and the window show it.
QString conversionText(const Totals& totals);

// "3.3 % to 13.4 %": the 95 % interval of the conversion.
QString intervalText(const Totals& totals);

// "6.8 % (95 %: 3.3 % to 13.4 %)", or "-" when nobody visited.
QString conversionWithInterval(const Totals& totals);

// One headline of the split test: its totals over every day counted.
struct HeadlineResult {
    QChar headline; // 'A' or 'B'
    Totals totals;
};

// One split test as the report and the window show it. Its verdict looks at complete days
// only: the totals up to the end of each day of the test that is over (UTC), so that what a
// look during the day shows is never taken back later that day. Today's counts of a running
// test are shown apart, as "so far".
struct SplitTest {
    QString name; // empty for a test told from the B rows of an older script's file
    QDate start;
    QDate end;            // null while it runs
    QString fingerprint;  // empty when not known
    int completeDays = 0; // days from its start that are over (for an ended test, all of them)
    HeadlineResult a;     // totals over its complete days
    HeadlineResult b;
    Totals todayA; // today so far, while it runs
    Totals todayB;
    Verdict verdict = Verdict::TooEarly;
    QDate decidedOn; // the day whose look gave the verdict, null while it is too early

    bool running() const { return end.isNull(); }
};

// Every split test of the file, oldest first, as of `today` (UTC): a test's days are its own,
// apart from the visits before, between and after tests.
QList<SplitTest> splitTests(const PageStats& stats, const QDate& today);

// The test that runs now: the last one, while it has not ended; null when none runs.
const SplitTest* runningTest(const QList<SplitTest>& tests);

// The headline a verdict names the winner, 'A' or 'B'; null when it names none.
QChar winnerOf(Verdict verdict);

// "Running since 2026-12-01: 12 complete day(s) so far." or "From 2026-01-01 to 2026-03-01 (60
// day(s))."
QString testPeriodText(const SplitTest& test);

// A running test's counts of today, which its verdict does not look at yet.
QString todaySoFarText(const SplitTest& test);

// One line for a test that has ended: its days, each headline's conversion, its final verdict.
QString earlierTestText(const SplitTest& test);

// The plain-text report the command line prints: the totals, the last 90 days up to `today`,
// the running split test's start, table and verdict, and the earlier tests with theirs.
QString pageStatsReport(const PageStats& stats, const QDate& today);

// The days as CSV (CRLF line ends, a header row): day, headline, views, visitors, sign-ups,
// and the split test they belong to.
QString pageStatsCsv(const QList<DayCounts>& days);

// "4.0 %" for 0.04, as the report and the window show a rate.
QString percent(double rate);

} // namespace stats
