/*
 * Parses the statistics file a page's script keeps and turns it into reports. readPageStats reads
 * day rows, test lines and counts of unreadable lines into PageStats, with rows ordered by date,
 * then test, then headline. splitTests groups the rows into split tests, both named ones and
 * unnamed ones rebuilt from older files as runs of days on which B was counted. For each test,
 * summed adds up the arms day by day and hands the cumulative looks to decide for a verdict.
 * pageStatsReport and pageStatsCsv render the result as text. The report takes today's date so
 * that a running test's unfinished day stays out of the verdict.
 */
#include "stats/pagestats.h"

#include <QCryptographicHash>
#include <QHash>
#include <QRegularExpression>

#include <algorithm>
#include <map>
#include <tuple>

namespace stats {

PageStats readPageStats(const QByteArray& file)
{
    // A day row: date, headline A or B, then views, visitors and sign-ups (at most 15 digits, so
    // they fit a qint64), and an optional test name of 8 to 32 lower-case hex digits.
    static const QRegularExpression kDay(
        QStringLiteral("^(\\d{4}-\\d{2}-\\d{2}) ([AB]) (\\d{1,15}) (\\d{1,15}) (\\d{1,15})"
                       "(?: ([0-9a-f]{8,32}))?$"));
    // A test line: name, start date, end date or '-' for none, and a fingerprint of up to 64 hex
    // digits or '-'.
    static const QRegularExpression kTest(
        QStringLiteral("^test ([0-9a-f]{8,32}) (\\d{4}-\\d{2}-\\d{2}) (\\d{4}-\\d{2}-\\d{2}|-) "
                       "([0-9a-f]{1,64}|-)$"));
    static const QRegularExpression kUnread(QStringLiteral("^unread (\\d{1,15})$"));
    // Keyed by date, test and headline, so a later row for the same key replaces an earlier one.
    // Iteration then yields the oldest date first, and within a date orders by test, then
    // headline.
    std::map<std::tuple<QDate, QString, QChar>, DayCounts> byDay;
    // Each test name's position in stats.tests, so a repeated test line replaces its record in
    // place and tests keep the order they were first seen in.
    std::map<QString, qsizetype> testAt;
    PageStats stats;
    const QList<QByteArray> lines = file.split('\n');
    for (qsizetype n = 0; n < lines.size(); ++n) {
        QByteArray line = lines[n];
        if (line.endsWith('\r'))
            line.chop(1);
        // The guard line that keeps PHP from printing the file, and the end of the last line.
        if ((n == 0 && line.startsWith("<?php")) || line == "<?php exit; ?>" ||
            (line.isEmpty() && n == lines.size() - 1))
            continue;
        const QString text = QString::fromLatin1(line);
        // The lines the script could not read and left out when it wrote the file again.
        if (const QRegularExpressionMatch unread = kUnread.match(text); unread.hasMatch()) {
            // Capped at 2^30 so that a huge count cannot overflow the int.
            stats.damaged += int(std::min(unread.captured(1).toLongLong(), qint64(1) << 30));
            continue;
        }
        if (const QRegularExpressionMatch test = kTest.match(text); test.hasMatch()) {
            TestRecord record{test.captured(1), QDate::fromString(test.captured(2), Qt::ISODate),
                              QDate::fromString(test.captured(3), Qt::ISODate),
                              test.captured(4) == QLatin1String("-") ? QString()
                                                                     : test.captured(4)};
            // The pattern accepts impossible dates such as month 13 and QDate rejects them. The
            // start must be valid; the end may be '-' (a null date), but an end that is written
            // must be valid.
            if (!record.start.isValid() ||
                (test.captured(3) != QLatin1String("-") && !record.end.isValid())) {
                ++stats.damaged;
                continue;
            }
            // try_emplace leaves the stored position alone when the name is already there, which
            // is how a repeat is told apart from a new test.
            const auto [at, added] = testAt.try_emplace(record.name, stats.tests.size());
            if (added)
                stats.tests.append(record);
            else
                stats.tests[at->second] = record;
            continue;
        }
        const QRegularExpressionMatch match = kDay.match(text);
        const QDate day =
            match.hasMatch() ? QDate::fromString(match.captured(1), Qt::ISODate) : QDate();
        // A line matching no pattern, or a day row whose date is impossible, counts as one damaged
        // line.
        if (!day.isValid()) {
            ++stats.damaged;
            continue;
        }
        DayCounts counts;
        counts.day = day;
        // The pattern guarantees a single 'A' or 'B' here.
        counts.headline = match.captured(2).front();
        counts.views = match.captured(3).toLongLong();
        counts.visitors = match.captured(4).toLongLong();
        counts.signups = match.captured(5).toLongLong();
        counts.test = match.captured(6);
        byDay[{day, counts.test, counts.headline}] = counts;
    }
    for (const auto& [key, counts] : byDay)
        stats.days.append(counts);
    return stats;
}

QString headlinesFingerprint(const QString& a, const QString& b)
{
    // The newline keeps ("ab","c") and ("a","bc") apart. The fingerprint is the first 16 hex
    // digits, so 64 bits of the SHA-256.
    const QByteArray both = a.toUtf8() + '\n' + b.toUtf8();
    return QString::fromLatin1(
        QCryptographicHash::hash(both, QCryptographicHash::Sha256).toHex().left(16));
}

Totals totalsOf(const QList<DayCounts>& days, QChar headline)
{
    Totals totals;
    for (const DayCounts& day : days)
        if (headline.isNull() || day.headline == headline) {
            totals.views += day.views;
            totals.visitors += day.visitors;
            totals.signups += day.signups;
        }
    return totals;
}

QList<std::pair<Arm, Arm>> splitTestLooks(const QList<DayCounts>& days)
{
    QList<std::pair<Arm, Arm>> looks;
    Arm a, b;
    // The sums run across all rows, and a snapshot is taken at the last row of each date, so each
    // look holds the cumulative counts up to that day. This relies on the rows being grouped by
    // date. For example, rows for day 1 A, day 1 B and day 2 A give two looks.
    for (qsizetype n = 0; n < days.size(); ++n) {
        // Any headline other than 'B' counts toward A.
        Arm& arm = days[n].headline == QLatin1Char('B') ? b : a;
        arm.visitors += days[n].visitors;
        arm.signups += days[n].signups;
        if (n + 1 == days.size() || days[n + 1].day != days[n].day)
            looks.append({a, b});
    }
    return looks;
}

QList<DayCounts> lastDays(const QList<DayCounts>& days, const QDate& last, int count)
{
    QList<DayCounts> result;
    // The window ends at last, inclusive: count 90 gives the 89 days before last, plus last
    // itself. Every date gets a row of zeros first, so days without visits still appear.
    const QDate first = last.addDays(1 - count);
    for (QDate day = first; day <= last; day = day.addDays(1)) {
        DayCounts sum;
        sum.day = day;
        result.append(sum);
    }
    for (const DayCounts& day : days) {
        if (day.day < first || day.day > last)
            continue;
        // The index is the offset from first. Rows sharing a date, whether for another headline or
        // another test, add into one row.
        DayCounts& sum = result[first.daysTo(day.day)];
        sum.views += day.views;
        sum.visitors += day.visitors;
        sum.signups += day.signups;
    }
    return result;
}

QString percent(double rate)
{
    // Example: 0.0345 gives "3.5 %".
    return QString::number(rate * 100, 'f', 1) + QStringLiteral(" %");
}

QString conversionText(const Totals& totals)
{
    // Shows "-" when there are no visitors, so no rate is computed from zero.
    return totals.visitors > 0 ? percent(conversionRate({totals.visitors, totals.signups}))
                               : QStringLiteral("-");
}

QString intervalText(const Totals& totals)
{
    const Interval interval = rateInterval({totals.visitors, totals.signups});
    return percent(interval.low) + QStringLiteral(" to ") + percent(interval.high);
}

QString conversionWithInterval(const Totals& totals)
{
    // With no visitors there is no interval to show, only "-".
    if (totals.visitors == 0)
        return conversionText(totals);
    return conversionText(totals) + QStringLiteral(" (95 %: %1)").arg(intervalText(totals));
}

namespace {

// The days of one test, oldest first, as readPageStats orders them.
struct TestDays {
    TestRecord record;
    QList<DayCounts> days;
    // When true, the end date comes from the test's line and rows never move it.
    bool recorded = false; // the file has the test's own line
};

// The tests of a file from before tests had names: each run of days on which B was counted,
// among the rows outside a named test. A day that counted A alone ends a run; a day without
// visits does not.
QList<TestDays> testsOfOlderScripts(const QList<DayCounts>& days)
{
    QList<TestDays> runs;
    bool inRun = false;
    // Rows with a test name are passed over here. Since rows are sorted by date, the inner loop
    // collects every unnamed row of one date and moves n past that whole date.
    for (qsizetype n = 0; n < days.size();) {
        if (!days[n].test.isEmpty()) {
            ++n;
            continue;
        }
        const QDate day = days[n].day;
        QList<DayCounts> rows;
        for (; n < days.size() && days[n].day == day; ++n)
            if (days[n].test.isEmpty())
                rows.append(days[n]);
        const bool withB = std::any_of(rows.begin(), rows.end(), [](const DayCounts& row) {
            return row.headline == QLatin1Char('B');
        });
        if (!withB) {
            inRun = false;
            continue;
        }
        // A new run starts with no name and no fingerprint, and its start set to this day; each
        // later day with B moves its end forward.
        if (!inRun)
            runs.append({TestRecord{QString(), day, QDate(), QString()}, {}});
        inRun = true;
        runs.back().days.append(rows);
        runs.back().record.end = day;
    }
    return runs;
}

SplitTest summed(const TestDays& test, const QDate& today)
{
    SplitTest result;
    result.name = test.record.name;
    result.start = test.record.start;
    result.end = test.record.end;
    result.fingerprint = test.record.fingerprint;
    result.a.headline = QLatin1Char('A');
    result.b.headline = QLatin1Char('B');
    // A running test's today is not over: its counts are shown, never looked at.
    const bool running = result.running();
    // A finished test counts start to end inclusive, so day 1 to day 3 gives 3. A running test
    // counts the days before today, so a test started yesterday gives 1. Both are clamped at 0.
    result.completeDays = running ? std::max<qint64>(0, result.start.daysTo(today))
                                  : std::max<qint64>(0, result.start.daysTo(result.end) + 1);
    QList<std::pair<Arm, Arm>> looks;
    QList<QDate> lookDays;
    for (qsizetype n = 0; n < test.days.size(); ++n) {
        const DayCounts& row = test.days[n];
        const bool b = row.headline == QLatin1Char('B');
        // Rows of a running test dated today or later go only into todayA and todayB and never
        // into the looks.
        if (running && row.day >= today) {
            Totals& so = b ? result.todayB : result.todayA;
            so.views += row.views;
            so.visitors += row.visitors;
            so.signups += row.signups;
            continue;
        }
        Totals& sum = b ? result.b.totals : result.a.totals;
        sum.views += row.views;
        sum.visitors += row.visitors;
        sum.signups += row.signups;
        // A look is taken at each date's last row, holding cumulative counts. lookDays keeps the
        // matching date, so decide's index can be turned into the day of the decision.
        if (n + 1 == test.days.size() || test.days[n + 1].day != row.day) {
            looks.append({{result.a.totals.visitors, result.a.totals.signups},
                          {result.b.totals.visitors, result.b.totals.signups}});
            lookDays.append(row.day);
        }
    }
    const Outcome outcome = decide(looks);
    result.verdict = outcome.verdict;
    // A negative decidedAt means no decision was reached, and decidedOn stays unset.
    if (outcome.decidedAt >= 0)
        result.decidedOn = lookDays[outcome.decidedAt];
    return result;
}

} // namespace

QList<SplitTest> splitTests(const PageStats& stats, const QDate& today)
{
    // Unnamed runs from older scripts come first, followed by one entry per test line, indexed by
    // name.
    QList<TestDays> tests = testsOfOlderScripts(stats.days);
    QHash<QString, qsizetype> named;
    for (const TestRecord& record : stats.tests) {
        named.insert(record.name, tests.size());
        tests.append({record, {}, true});
    }
    for (const DayCounts& day : stats.days) {
        if (day.test.isEmpty())
            continue;
        // Rows of a test whose own line is lost still make a test of their days.
        auto at = named.constFind(day.test);
        if (at == named.constEnd()) {
            at = named.insert(day.test, tests.size());
            tests.append({TestRecord{day.test, day.day, day.day, QString()}, {}});
        }
        TestDays* test = &tests[*at];
        test->days.append(day);
        // A test line's start can be later than its first row; the earliest row moves the start
        // back.
        if (test->record.start > day.day)
            test->record.start = day.day;
        if (!test->recorded)
            test->record.end = std::max(test->record.end, day.day);
    }
    // A stable sort keeps insertion order for equal starts, so an unnamed run stays before a named
    // test that began the same day.
    std::stable_sort(tests.begin(), tests.end(), [](const TestDays& x, const TestDays& y) {
        return x.record.start < y.record.start;
    });
    // Only the last test can still run: one older script's test, or one whose line is lost,
    // runs while nothing was counted after its last day.
    const QDate lastCounted = stats.days.isEmpty() ? QDate() : stats.days.back().day;
    for (qsizetype n = 0; n < tests.size(); ++n) {
        TestRecord& record = tests[n].record;
        // Only the last test, and only one without its own line, becomes running (null end), and
        // only while its last day reaches the last counted day.
        if (!tests[n].recorded && n + 1 == tests.size() && record.end >= lastCounted)
            record.end = QDate();
        // Any earlier test left with a null end is closed at its last row, or at its start if it
        // has no rows, so at most the last test runs.
        if (n + 1 < tests.size() && record.end.isNull())
            record.end = tests[n].days.isEmpty() ? record.start : tests[n].days.back().day;
    }
    QList<SplitTest> result;
    for (const TestDays& test : tests)
        result.append(summed(test, today));
    return result;
}

const SplitTest* runningTest(const QList<SplitTest>& tests)
{
    // Only the last test is looked at, and only when it is running.
    return !tests.isEmpty() && tests.back().running() ? &tests.back() : nullptr;
}

QChar winnerOf(Verdict verdict)
{
    // Only the two decisive verdicts name a winner; the others give a null QChar.
    switch (verdict) {
    case Verdict::AConvertsBetter:
        return QLatin1Char('A');
    case Verdict::BConvertsBetter:
        return QLatin1Char('B');
    case Verdict::TooEarly:
    case Verdict::NoDifferenceThatMatters:
        break;
    }
    return {};
}

namespace {

QString column(const QString& text, int width)
{
    // Pads on the left to the width. Longer text is not cut, so it pushes the later columns along.
    return text.rightJustified(width);
}

} // namespace

QString testPeriodText(const SplitTest& test)
{
    if (test.running())
        return QStringLiteral("Running since %1: %2 complete day(s) so far.")
            .arg(test.start.toString(Qt::ISODate))
            .arg(test.completeDays);
    return QStringLiteral("From %1 to %2 (%3 day(s)).")
        .arg(test.start.toString(Qt::ISODate), test.end.toString(Qt::ISODate))
        .arg(test.completeDays);
}

QString todaySoFarText(const SplitTest& test)
{
    return QStringLiteral("Today so far (not in the verdict until the day is over): A %1 "
                          "visitor(s), %2 sign-up(s); B %3 visitor(s), %4 sign-up(s).")
        .arg(test.todayA.visitors)
        .arg(test.todayA.signups)
        .arg(test.todayB.visitors)
        .arg(test.todayB.signups);
}

QString earlierTestText(const SplitTest& test)
{
    auto arm = [](const HeadlineResult& result) {
        return QStringLiteral("%1 %2 of %3 visitor(s)")
            .arg(result.headline)
            .arg(conversionText(result.totals))
            .arg(result.totals.visitors);
    };
    return QStringLiteral("%1 to %2 (%3 day(s)): %4, %5. Verdict: %6")
        .arg(test.start.toString(Qt::ISODate), test.end.toString(Qt::ISODate))
        .arg(test.completeDays)
        .arg(arm(test.a), arm(test.b), verdictText(test.verdict));
}

QString pageStatsReport(const PageStats& stats, const QDate& today)
{
    const QList<DayCounts>& days = stats.days;
    QString text;
    if (days.isEmpty()) {
        text += QStringLiteral("No visits counted yet.\n");
    } else {
        const Totals all = totalsOf(days);
        text +=
            QStringLiteral("Counted from %1 to %2.\n")
                .arg(days.front().day.toString(Qt::ISODate), days.back().day.toString(Qt::ISODate));
        text += QStringLiteral("Views: %1  Visitors: %2  Sign-ups: %3  Conversion: %4")
                    .arg(all.views)
                    .arg(all.visitors)
                    .arg(all.signups)
                    .arg(conversionWithInterval(all));
        text += QStringLiteral("\nVisitors are counted once a day each.\n");
    }
    if (stats.damaged > 0)
        text += QStringLiteral("%1 line(s) of the statistics file could not be read.\n")
                    .arg(stats.damaged);

    text += QStringLiteral("\nThe last 90 days:\n") + QStringLiteral("Day         ") +
            column(QStringLiteral("Views"), 8) + column(QStringLiteral("Visitors"), 10) +
            column(QStringLiteral("Sign-ups"), 10) + column(QStringLiteral("Conversion"), 12) +
            QLatin1Char('\n');
    // Each row sums both headlines and every test for its date, and days without visits show as
    // zeros.
    for (const DayCounts& day : lastDays(days, today))
        text += day.day.toString(Qt::ISODate) + QStringLiteral("  ") +
                column(QString::number(day.views), 8) + column(QString::number(day.visitors), 10) +
                column(QString::number(day.signups), 10) +
                column(conversionText({day.views, day.visitors, day.signups}), 12) +
                QLatin1Char('\n');

    text += QStringLiteral("\nHeadline split test:\n");
    const QList<SplitTest> tests = splitTests(stats, today);
    const SplitTest* running = runningTest(tests);
    // The wording tells apart a file with no tests at all from one whose tests have all ended.
    if (!running) {
        text += tests.isEmpty() ? QStringLiteral("None: every visitor saw the one headline.\n")
                                : QStringLiteral("None running: every visitor sees the one "
                                                 "headline.\n");
    } else {
        text += testPeriodText(*running) + QLatin1Char('\n');
        text += QStringLiteral("Headline") + column(QStringLiteral("Visitors"), 10) +
                column(QStringLiteral("Sign-ups"), 10) + column(QStringLiteral("Conversion"), 12) +
                QStringLiteral("  95 % interval\n");
        // The arms' totals leave out today, which todaySoFarText reports separately.
        for (const HeadlineResult& arm : {running->a, running->b})
            text += QString(arm.headline).leftJustified(8) +
                    column(QString::number(arm.totals.visitors), 10) +
                    column(QString::number(arm.totals.signups), 10) +
                    column(conversionText(arm.totals), 12) + QStringLiteral("  ") +
                    intervalText(arm.totals) + QLatin1Char('\n');
        text += todaySoFarText(*running) + QLatin1Char('\n');
        text += QStringLiteral("Verdict: ") + verdictText(running->verdict) + QLatin1Char('\n');
    }
    // The running test is always the last one, so the first `earlier` entries are exactly the
    // ended tests.
    const qsizetype earlier = tests.size() - (running ? 1 : 0);
    if (earlier > 0) {
        text += QStringLiteral("\nEarlier split tests:\n");
        for (qsizetype n = 0; n < earlier; ++n)
            text += earlierTestText(tests[n]) + QLatin1Char('\n');
    }
    return text;
}

QString pageStatsCsv(const QList<DayCounts>& days)
{
    // The CSV has one line per stored row with CRLF line ends. Its last column is empty for rows
    // outside a named test.
    QString text = QStringLiteral("Day,Headline,Views,Visitors,Sign-ups,Split test\r\n");
    for (const DayCounts& day : days)
        text += QStringLiteral("%1,%2,%3,%4,%5,%6\r\n")
                    .arg(day.day.toString(Qt::ISODate), QString(day.headline))
                    .arg(day.views)
                    .arg(day.visitors)
                    .arg(day.signups)
                    .arg(day.test);
    return text;
}

} // namespace stats
