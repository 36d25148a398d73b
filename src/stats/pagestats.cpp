#include "stats/pagestats.h"

#include <QRegularExpression>

#include <algorithm>
#include <map>

namespace stats {

QList<DayCounts> readPageStats(const QByteArray& file, int* damaged)
{
    static const QRegularExpression kLine(
        QStringLiteral("^(\\d{4}-\\d{2}-\\d{2}) ([AB]) (\\d{1,15}) (\\d{1,15}) (\\d{1,15})$"));
    std::map<std::pair<QDate, QChar>, DayCounts> byDay;
    int bad = 0;
    const QList<QByteArray> lines = file.split('\n');
    for (qsizetype n = 0; n < lines.size(); ++n) {
        QByteArray line = lines[n];
        if (line.endsWith('\r'))
            line.chop(1);
        // The guard line that keeps PHP from printing the file, and the end of the last line.
        if ((n == 0 && line.startsWith("<?php")) || (line.isEmpty() && n == lines.size() - 1))
            continue;
        const QRegularExpressionMatch match = kLine.match(QString::fromLatin1(line));
        const QDate day =
            match.hasMatch() ? QDate::fromString(match.captured(1), Qt::ISODate) : QDate();
        if (!day.isValid()) {
            ++bad;
            continue;
        }
        DayCounts counts;
        counts.day = day;
        counts.headline = match.captured(2).front();
        counts.views = match.captured(3).toLongLong();
        counts.visitors = match.captured(4).toLongLong();
        counts.signups = match.captured(5).toLongLong();
        byDay[{day, counts.headline}] = counts;
    }
    if (damaged)
        *damaged = bad;
    QList<DayCounts> days;
    for (const auto& [key, counts] : byDay)
        days.append(counts);
    return days;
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

bool hasSplitTest(const QList<DayCounts>& days)
{
    return std::any_of(days.begin(), days.end(),
                       [](const DayCounts& day) { return day.headline == QLatin1Char('B'); });
}

QList<std::pair<Arm, Arm>> splitTestLooks(const QList<DayCounts>& days)
{
    QList<std::pair<Arm, Arm>> looks;
    Arm a, b;
    for (qsizetype n = 0; n < days.size(); ++n) {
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
    const QDate first = last.addDays(1 - count);
    for (QDate day = first; day <= last; day = day.addDays(1)) {
        DayCounts sum;
        sum.day = day;
        result.append(sum);
    }
    for (const DayCounts& day : days) {
        if (day.day < first || day.day > last)
            continue;
        DayCounts& sum = result[first.daysTo(day.day)];
        sum.views += day.views;
        sum.visitors += day.visitors;
        sum.signups += day.signups;
    }
    return result;
}

QString percent(double rate)
{
    return QString::number(rate * 100, 'f', 1) + QStringLiteral(" %");
}

QString conversionText(const Totals& totals)
{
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
    if (totals.visitors == 0)
        return conversionText(totals);
    return conversionText(totals) + QStringLiteral(" (95 %: %1)").arg(intervalText(totals));
}

SplitTestResult splitTestResult(const QList<DayCounts>& days)
{
    SplitTestResult result;
    result.a = {QLatin1Char('A'), totalsOf(days, QLatin1Char('A'))};
    result.b = {QLatin1Char('B'), totalsOf(days, QLatin1Char('B'))};
    result.verdict = decide(splitTestLooks(days)).verdict;
    return result;
}

QChar winnerOf(Verdict verdict)
{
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
    return text.rightJustified(width);
}

} // namespace

QString pageStatsReport(const QList<DayCounts>& days, const QDate& today, int damaged)
{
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
    if (damaged > 0)
        text +=
            QStringLiteral("%1 line(s) of the statistics file could not be read.\n").arg(damaged);

    text += QStringLiteral("\nThe last 90 days:\n") + QStringLiteral("Day         ") +
            column(QStringLiteral("Views"), 8) + column(QStringLiteral("Visitors"), 10) +
            column(QStringLiteral("Sign-ups"), 10) + column(QStringLiteral("Conversion"), 12) +
            QLatin1Char('\n');
    for (const DayCounts& day : lastDays(days, today))
        text += day.day.toString(Qt::ISODate) + QStringLiteral("  ") +
                column(QString::number(day.views), 8) + column(QString::number(day.visitors), 10) +
                column(QString::number(day.signups), 10) +
                column(conversionText({day.views, day.visitors, day.signups}), 12) +
                QLatin1Char('\n');

    text += QStringLiteral("\nHeadline split test:\n");
    if (!hasSplitTest(days)) {
        text += QStringLiteral("None: every visitor saw the one headline.\n");
        return text;
    }
    text += QStringLiteral("Headline") + column(QStringLiteral("Visitors"), 10) +
            column(QStringLiteral("Sign-ups"), 10) + column(QStringLiteral("Conversion"), 12) +
            QStringLiteral("  95 % interval\n");
    const SplitTestResult test = splitTestResult(days);
    for (const HeadlineResult& arm : {test.a, test.b})
        text += QString(arm.headline).leftJustified(8) +
                column(QString::number(arm.totals.visitors), 10) +
                column(QString::number(arm.totals.signups), 10) +
                column(conversionText(arm.totals), 12) + QStringLiteral("  ") +
                intervalText(arm.totals) + QLatin1Char('\n');
    text += QStringLiteral("Verdict: ") + verdictText(test.verdict) + QLatin1Char('\n');
    return text;
}

QString pageStatsCsv(const QList<DayCounts>& days)
{
    QString text = QStringLiteral("Day,Headline,Views,Visitors,Sign-ups\r\n");
    for (const DayCounts& day : days)
        text += QStringLiteral("%1,%2,%3,%4,%5\r\n")
                    .arg(day.day.toString(Qt::ISODate), QString(day.headline))
                    .arg(day.views)
                    .arg(day.visitors)
                    .arg(day.signups);
    return text;
}

} // namespace stats
