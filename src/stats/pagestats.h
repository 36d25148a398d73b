#pragma once

// The page's own statistics as the sign-up script keeps them on the server (one line a day and
// headline: "2026-12-13 A 30 3 1", views, unique visitors, sign-ups), read and summed up, and
// the report the command line prints. Pure functions over the file's bytes: no widgets, no
// files, no network.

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
};

// The counts of the file, oldest day first, A before B on a day. The guard line and every line
// that is not a day's counts are skipped; their number goes to `damaged` when it is given. A
// day and headline given twice counts once, as its last line says.
QList<DayCounts> readPageStats(const QByteArray& file, int* damaged = nullptr);

// The totals of some days, for one headline or (headline null) for both.
struct Totals {
    qint64 views = 0;
    qint64 visitors = 0;
    qint64 signups = 0;
};
Totals totalsOf(const QList<DayCounts>& days, QChar headline = QChar());

// The split test's looks: the totals of A and B up to each day with counts, oldest first.
QList<std::pair<Arm, Arm>> splitTestLooks(const QList<DayCounts>& days);

// Whether a second headline was ever shown.
bool hasSplitTest(const QList<DayCounts>& days);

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

// The split test as the report and the window show it: A's and B's totals, and the verdict
// over the looks of every day counted.
struct SplitTestResult {
    HeadlineResult a;
    HeadlineResult b;
    Verdict verdict = Verdict::TooEarly;
};
SplitTestResult splitTestResult(const QList<DayCounts>& days);

// The headline a verdict names the winner, 'A' or 'B'; null when it names none.
QChar winnerOf(Verdict verdict);

// The plain-text report the command line prints: the totals, the last 90 days up to `today`,
// and the split test's table and verdict when there is one.
QString pageStatsReport(const QList<DayCounts>& days, const QDate& today, int damaged = 0);

// The days as CSV (CRLF line ends, a header row): day, headline, views, visitors, sign-ups.
QString pageStatsCsv(const QList<DayCounts>& days);

// "4.0 %" for 0.04, as the report and the window show a rate.
QString percent(double rate);

} // namespace stats
