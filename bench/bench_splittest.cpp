// The split test's verdict as the owner sees it, on simulated visitors fed through the code the
// window and the report use (stats::splitTests over the counts as the sign-up script writes
// them), beside what the counts and the verdict of earlier versions gave on the same visitors:
//  - how often it names a winner between two headlines that convert alike when the owner looks
//    every day for 60, 400 and 1,000 days (earlier: the file kept 400 days and had no test
//    names, so that the looks began again at the file's first kept day);
//  - whether a verdict once shown is ever taken back when the owner looks every hour (earlier:
//    today's counts so far were a look of their own);
//  - how soon it names the right winner when one headline converts better, against a test read
//    once;
//  - whether a returning visitor sees the same headline on every day, asked of the generated
//    sign-up script under PHP's built-in server.

#include "benchdesktop.h"
#include "benchpage.h"
#include "generator/generation.h"
#include "harness.h"
#include "stats/pagestats.h"
#include "stats/splittest.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QHostAddress>
#include <QProcess>
#include <QStandardPaths>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QThread>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <random>
#include <vector>

namespace {

using stats::Arm;
using stats::Verdict;

constexpr int kVisitorsPerDay = 200; // per headline, while the test runs
constexpr int kDaysBefore = 300;     // of A alone (both headlines' visitors) before the test
constexpr int kKeptDays = 400;       // the days the script keeps of the counts outside a test
const QDate kStart(2026, 12, 1);     // the test's first day
const QString kTestName = QStringLiteral("5f0c9a2e");
const QString kHeadlineA = QStringLiteral("Build an opt-in page in five minutes");
const QString kHeadlineB = QStringLiteral("Your opt-in page, ready before your coffee");

bool isWinner(Verdict verdict)
{
    return !stats::winnerOf(verdict).isNull();
}

// ---- Simulated visitors, and the counts the script writes of them --------------------------

// The visitors of one page: A's days before the test, then each day of the test.
struct Simulation {
    std::vector<Arm> before;                   // oldest first, the day before the test last
    std::vector<std::pair<Arm, Arm>> testDays; // A's and B's, from the test's first day
};

Simulation simulate(std::mt19937_64& random, double rateA, double rateB, int days)
{
    std::binomial_distribution<int> alone(2 * kVisitorsPerDay, rateA);
    std::binomial_distribution<int> a(kVisitorsPerDay, rateA);
    std::binomial_distribution<int> b(kVisitorsPerDay, rateB);
    Simulation s;
    for (int day = 0; day < kDaysBefore; ++day)
        s.before.push_back({2 * kVisitorsPerDay, alone(random)});
    for (int day = 0; day < days; ++day)
        s.testDays.push_back({{kVisitorsPerDay, a(random)}, {kVisitorsPerDay, b(random)}});
    return s;
}

stats::DayCounts row(const QDate& day, char headline, const Arm& arm, const QString& test)
{
    stats::DayCounts counts;
    counts.day = day;
    counts.headline = QLatin1Char(headline);
    counts.views = arm.visitors; // one view a visitor
    counts.visitors = arm.visitors;
    counts.signups = arm.signups;
    counts.test = test;
    return counts;
}

stats::TestRecord runningRecord()
{
    return {kTestName, kStart, QDate(), stats::headlinesFingerprint(kHeadlineA, kHeadlineB)};
}

// The counts as the script keeps them on `today` after the test's days before it: the rows
// outside the test of the last kKeptDays days, the test's line and every row of the test.
stats::PageStats countsFile(const Simulation& s, const QDate& today)
{
    stats::PageStats file;
    const QDate oldestGone = today.addDays(-kKeptDays);
    const int before = int(s.before.size());
    for (int n = 0; n < before; ++n)
        if (const QDate day = kStart.addDays(n - before); day > oldestGone)
            file.days.append(row(day, 'A', s.before[n], QString()));
    file.tests.append(runningRecord());
    for (int n = 0; n < int(s.testDays.size()) && kStart.addDays(n) < today; ++n) {
        file.days.append(row(kStart.addDays(n), 'A', s.testDays[n].first, kTestName));
        file.days.append(row(kStart.addDays(n), 'B', s.testDays[n].second, kTestName));
    }
    return file;
}

// The file's text, to read back as the window reads what it fetched.
QByteArray fileText(const stats::PageStats& file)
{
    QByteArray text = "<?php exit; ?>\n";
    for (const stats::TestRecord& test : file.tests)
        text += QStringLiteral("test %1 %2 %3 %4\n")
                    .arg(test.name, test.start.toString(Qt::ISODate),
                         test.end.isNull() ? QStringLiteral("-") : test.end.toString(Qt::ISODate),
                         test.fingerprint.isEmpty() ? QStringLiteral("-") : test.fingerprint)
                    .toLatin1();
    for (const stats::DayCounts& day : file.days) {
        text += QStringLiteral("%1 %2 %3 %4 %5")
                    .arg(day.day.toString(Qt::ISODate), QString(day.headline))
                    .arg(day.views)
                    .arg(day.visitors)
                    .arg(day.signups)
                    .toLatin1();
        if (!day.test.isEmpty())
            text += ' ' + day.test.toLatin1();
        text += '\n';
    }
    return text;
}

// The running test of the counts on `today`; ends the benchmark when there is none.
stats::SplitTest runningOn(const stats::PageStats& file, const QDate& today)
{
    const QList<stats::SplitTest> tests = stats::splitTests(file, today);
    const stats::SplitTest* running = stats::runningTest(tests);
    bench::require(running != nullptr, "the counts have a running test");
    bench::require(running->name == kTestName, "the running test is the recorded one");
    return *running;
}

// ---- Daily looks, and what earlier versions showed ------------------------------------------

// Every day of the page as the script of earlier versions wrote it: no test names.
QList<stats::DayCounts> olderFile(const Simulation& s)
{
    QList<stats::DayCounts> rows;
    const int before = int(s.before.size());
    for (int n = 0; n < before; ++n)
        rows.append(row(kStart.addDays(n - before), 'A', s.before[n], QString()));
    for (int n = 0; n < int(s.testDays.size()); ++n) {
        rows.append(row(kStart.addDays(n), 'A', s.testDays[n].first, QString()));
        rows.append(row(kStart.addDays(n), 'B', s.testDays[n].second, QString()));
    }
    return rows;
}

// The looks of the window from day `first` to day `last` of the history: the totals up to each
// day of the whole history (as stats::splitTestLooks sums them) less those before its first.
QList<std::pair<Arm, Arm>> windowLooks(const QList<std::pair<Arm, Arm>>& history, int first,
                                       int last)
{
    QList<std::pair<Arm, Arm>> looks;
    looks.reserve(last - first + 1);
    const std::pair<Arm, Arm> gone = first > 0 ? history[first - 1] : std::pair<Arm, Arm>{};
    for (int n = first; n <= last; ++n)
        looks.append({{history[n].first.visitors - gone.first.visitors,
                       history[n].first.signups - gone.first.signups},
                      {history[n].second.visitors - gone.second.visitors,
                       history[n].second.signups - gone.second.signups}});
    return looks;
}

// Whether earlier versions ever named a winner at the owner's daily looks: each look saw the
// file of the last kKeptDays days and summed every day in it from the first. A look whose window
// begins on the history's first day repeats the earlier looks of that window, whose first
// verdict stays; every later window is seen by one look only.
bool olderEverNamesWinner(const Simulation& s)
{
    const QList<std::pair<Arm, Arm>> history = stats::splitTestLooks(olderFile(s));
    const int days = int(history.size());
    if (isWinner(stats::decide(windowLooks(history, 0, std::min(days, kKeptDays) - 1)).verdict))
        return true;
    for (int first = 1; first + kKeptDays - 1 < days; ++first)
        if (isWinner(stats::decide(windowLooks(history, first, first + kKeptDays - 1)).verdict))
            return true;
    return false;
}

// The same, the long way: every daily look over the rows of the file that day.
bool olderEverNamesWinnerLookByLook(const Simulation& s)
{
    const QList<stats::DayCounts> rows = olderFile(s);
    const QDate first = rows.front().day;
    for (QDate today = first; today <= rows.back().day; today = today.addDays(1)) {
        QList<stats::DayCounts> kept;
        for (const stats::DayCounts& day : rows)
            if (day.day > today.addDays(-kKeptDays) && day.day <= today)
                kept.append(day);
        if (isWinner(stats::decide(stats::splitTestLooks(kept)).verdict))
            return true;
    }
    return false;
}

// Looks every day of a sample test through splitTests, with the file as it was that day: a
// verdict once shown stays, and the verdict after the last day is the one a single call gave,
// and names a winner when one was ever named. The file read back from its text gives it too.
void checkDailyLooks(const Simulation& s, int days, Verdict once)
{
    bool everWinner = false;
    Verdict shown = Verdict::TooEarly;
    for (int k = 1; k <= days; ++k) {
        const stats::SplitTest test =
            runningOn(countsFile(s, kStart.addDays(k)), kStart.addDays(k));
        bench::require(test.completeDays == k, "each day's look sees the days before it");
        bench::require(shown == Verdict::TooEarly || test.verdict == shown,
                       "a verdict shown at a daily look stays");
        shown = test.verdict;
        everWinner = everWinner || isWinner(shown);
    }
    bench::require(shown == once, "the last daily look gives the verdict of a single call");
    bench::require(everWinner == isWinner(once),
                   "a single call tells whether a look named a winner");
    const stats::PageStats file = countsFile(s, kStart.addDays(days));
    const stats::PageStats read = stats::readPageStats(fileText(file));
    bench::require(read.damaged == 0 && read.days.size() == file.days.size() &&
                       read.tests.size() == 1,
                   "the counts read back from their text");
    bench::require(runningOn(read, kStart.addDays(days)).verdict == once,
                   "the counts read back give the same verdict");
}

void checkOlderLooks(const Simulation& s)
{
    bench::require(olderEverNamesWinner(s) == olderEverNamesWinnerLookByLook(s),
                   "the windows of the older file give what its daily looks gave");
}

struct DailyResult {
    int tests = 0;
    int falseWinners = 0;
    int olderFalseWinners = 0;
};

DailyResult alikeDaily(std::mt19937_64& random, int days, int tests, int checked)
{
    DailyResult result;
    result.tests = tests;
    for (int t = 0; t < tests; ++t) {
        const Simulation s = simulate(random, 0.04, 0.04, days);
        const QDate today = kStart.addDays(days); // every day of the test is over
        const stats::SplitTest test = runningOn(countsFile(s, today), today);
        bench::require(test.completeDays == days, "the look sees every day of the test");
        result.falseWinners += isWinner(test.verdict);
        result.olderFalseWinners += olderEverNamesWinner(s);
        if (t < checked) {
            checkDailyLooks(s, days, test.verdict);
            checkOlderLooks(s);
        }
    }
    return result;
}

// ---- Hourly looks -------------------------------------------------------------------------

// How the verdicts an owner saw at hourly looks changed.
struct Shown {
    int verdicts = 0;         // verdicts that appeared at some look
    int withdrawn = 0;        // of them, gone at a later look
    int winnersDuringDay = 0; // winners that appeared before the day's last hour
    int goneByDayEnd = 0;     // of them, gone at the day's last hour
};

struct Watch {
    Verdict previous = Verdict::TooEarly;
    std::vector<Verdict> winnersToday;

    void see(Verdict now, int hour, Shown& shown)
    {
        if (now != previous) {
            shown.withdrawn += previous != Verdict::TooEarly;
            shown.verdicts += now != Verdict::TooEarly;
            if (isWinner(now) && hour < 23) {
                ++shown.winnersDuringDay;
                winnersToday.push_back(now);
            }
            previous = now;
        }
        if (hour == 23) {
            for (Verdict winner : winnersToday)
                shown.goneByDayEnd += winner != now;
            winnersToday.clear();
        }
    }
};

// Spreads one day's visitors of a headline over its hours, each converting at `rate`.
std::vector<Arm> hoursOfDay(std::mt19937_64& random, double rate)
{
    std::vector<Arm> hours(24);
    int left = kVisitorsPerDay;
    for (int h = 0; h < 24; ++h) {
        const int visitors = std::binomial_distribution<int>(left, 1.0 / (24 - h))(random);
        left -= visitors;
        hours[h] = {visitors, std::binomial_distribution<int>(visitors, rate)(random)};
    }
    return hours;
}

Arm plus(Arm x, const Arm& y)
{
    x.visitors += y.visitors;
    x.signups += y.signups;
    return x;
}

// The test looked at every hour for `days` days: through splitTests, with today's counts so far
// in the file as the script keeps them, and, as earlier versions did, with today's counts so
// far as a look of their own after the looks of the complete days.
void hourlyLooks(std::mt19937_64& random, double rateA, double rateB, int days, Shown& shown,
                 Shown& earlier)
{
    // The days of A alone before the test, and the test's line.
    const Simulation s = simulate(random, rateA, rateA, 0);
    stats::PageStats file = countsFile(s, kStart);
    Watch watch;
    Watch watchEarlier;
    QList<std::pair<Arm, Arm>> completeLooks;
    Arm totalA, totalB;
    for (int d = 0; d < days; ++d) {
        const QDate today = kStart.addDays(d);
        const std::vector<Arm> hoursA = hoursOfDay(random, rateA);
        const std::vector<Arm> hoursB = hoursOfDay(random, rateB);
        Arm soFarA, soFarB;
        for (int h = 0; h < 24; ++h) {
            soFarA = plus(soFarA, hoursA[h]);
            soFarB = plus(soFarB, hoursB[h]);
            // The script writes a headline's row of the day at its first visitor.
            while (!file.days.isEmpty() && file.days.back().day == today)
                file.days.removeLast();
            if (soFarA.visitors > 0)
                file.days.append(row(today, 'A', soFarA, kTestName));
            if (soFarB.visitors > 0)
                file.days.append(row(today, 'B', soFarB, kTestName));

            const stats::SplitTest test = runningOn(file, today);
            bench::require(test.completeDays == d && test.todayA.visitors == soFarA.visitors &&
                               test.todayB.signups == soFarB.signups,
                           "today's counts so far are the test's, apart from its complete days");
            watch.see(test.verdict, h, shown);

            completeLooks.append({plus(totalA, soFarA), plus(totalB, soFarB)});
            watchEarlier.see(stats::decide(completeLooks).verdict, h, earlier);
            completeLooks.removeLast();
        }
        totalA = plus(totalA, soFarA);
        totalB = plus(totalB, soFarB);
        completeLooks.append({totalA, totalB});
    }
}

// ---- The headline a returning visitor sees --------------------------------------------------

// PHP's built-in server on a free port of 127.0.0.1, stopped when it goes.
class PhpServer {
public:
    ~PhpServer() { stop(); }

    // Empty when it answers, else why not.
    QString start(const QString& root)
    {
        const QString php = QStandardPaths::findExecutable(QStringLiteral("php"));
        if (php.isEmpty())
            return QStringLiteral("php is not installed");
        QTcpServer probe;
        if (!probe.listen(QHostAddress::LocalHost))
            return QStringLiteral("no free port");
        port = probe.serverPort();
        probe.close();
        // It logs every request; the answers are what counts.
        process.setStandardOutputFile(QProcess::nullDevice());
        process.setStandardErrorFile(QProcess::nullDevice());
        process.start(php, {QStringLiteral("-d"), QStringLiteral("display_errors=0"),
                            QStringLiteral("-S"), QStringLiteral("127.0.0.1:%1").arg(port),
                            QStringLiteral("-t"), root});
        if (!process.waitForStarted(5000))
            return process.errorString();
        const QDeadlineTimer deadline(10000);
        while (!deadline.hasExpired() && process.state() == QProcess::Running) {
            QTcpSocket socket;
            socket.connectToHost(QHostAddress::LocalHost, port);
            if (socket.waitForConnected(200))
                return QString();
            QThread::msleep(50);
        }
        return QStringLiteral("PHP's server does not answer on port %1").arg(port);
    }

    void stop()
    {
        if (process.state() == QProcess::NotRunning)
            return;
        process.kill();
        process.waitForFinished(5000);
    }

    quint16 port = 0;

private:
    QProcess process;
};

// What the script answered a page's first request: the headline it picked, '\0' for none.
struct Answer {
    char headline = 0;
    QString error;
};

Answer askForHeadline(quint16 port, const QByteArray& agent)
{
    Answer answer;
    const QDeadlineTimer deadline(10000);
    auto left = [&] { return int(std::max<qint64>(1, deadline.remainingTime())); };
    QTcpSocket socket;
    socket.connectToHost(QHostAddress::LocalHost, port);
    if (!socket.waitForConnected(left())) {
        answer.error = QStringLiteral("no connection: ") + socket.errorString();
        return answer;
    }
    socket.write(
        "GET /lgsignup.php?token=1&view=1 HTTP/1.1\r\nHost: 127.0.0.1:" + QByteArray::number(port) +
        "\r\nUser-Agent: " + agent + "\r\nAccept: */*\r\nConnection: close\r\n\r\n");
    QByteArray reply;
    while (!deadline.hasExpired()) {
        reply += socket.readAll();
        if (socket.state() != QAbstractSocket::ConnectedState || reply.contains("\r\n\r\n"))
            break;
        socket.waitForReadyRead(left());
    }
    reply += socket.readAll();
    const qsizetype end = reply.indexOf("\r\n\r\n");
    if (end < 0) {
        answer.error = deadline.hasExpired() ? QStringLiteral("no answer within 10 s")
                                             : QStringLiteral("an answer without its headers");
        return answer;
    }
    const QList<QByteArray> lines = reply.left(end).split('\n');
    if (!lines.front().contains(" 200")) {
        answer.error =
            QStringLiteral("the script answered ") + QString::fromLatin1(lines.front().trimmed());
        return answer;
    }
    for (const QByteArray& line : lines) {
        const qsizetype colon = line.indexOf(':');
        if (colon > 0 && line.left(colon).trimmed().toLower() == "x-tdo-headline") {
            const QByteArray value = line.mid(colon + 1).trimmed();
            if (value == "A" || value == "B")
                answer.headline = value.front();
        }
    }
    return answer;
}

struct SameHeadline {
    QString error; // why it could not be measured
    int visitors = 0;
    int same = 0;       // saw the same headline every day
    int withoutOne = 0; // answers that named no headline
    int firstDayA = 0;
    int firstDayB = 0;
};

generator::PageValues pageValues()
{
    generator::PageValues v = bench::samplePage();
    v.headline = kHeadlineA;
    v.headlineB = kHeadlineB;
    for (int n = 0; n < 3; ++n)
        v.bullets << QStringLiteral("Bullet point number %1 of the page").arg(n + 1);
    return v;
}

QByteArray fileBytes(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Generates a site with two headlines, serves it, and asks as each of `visitors` browsers on
// each of `days` days, a new day beginning as it does on the server: the day's key and its list
// of visitors are gone, and the script makes new ones.
SameHeadline returningVisitors(int visitors, int days)
{
    SameHeadline result;
    result.visitors = visitors;
    QTemporaryDir work;
    if (!work.isValid()) {
        result.error = QStringLiteral("no temporary folder");
        return result;
    }
    const QString site = QDir(work.path()).filePath(QStringLiteral("site"));
    QDir().mkdir(site);
    {
        bench::ScriptedDesktop desktop;
        desktop.answerFolder(site);
        const generator::GenerationResult generated = generator::generateSite(
            pageValues(), QStringLiteral(TANDEO_RESOURCE_FOLDER), work.path(), desktop);
        if (generated.outcome != generator::GenerationResult::Outcome::Completed ||
            !QFile::exists(QDir(site).filePath(QStringLiteral("lgsignup.php")))) {
            result.error = QStringLiteral("the site was not generated: ") +
                           desktop.messages.join(QLatin1Char(' '));
            return result;
        }
    }
    PhpServer server;
    if (const QString error = server.start(site); !error.isEmpty()) {
        result.error = error;
        return result;
    }
    const QDir data(QDir(site).filePath(QStringLiteral("tandeo-data")));
    const QString saltFile = data.filePath(QStringLiteral("stats-salt.php"));
    std::vector<std::vector<char>> seen(visitors);
    QByteArray lastSalt;
    for (int day = 0; day < days; ++day) {
        if (day > 0) {
            QFile::remove(saltFile);
            QFile::remove(data.filePath(QStringLiteral("visitors.php")));
        }
        for (int v = 0; v < visitors; ++v) {
            const Answer answer = askForHeadline(
                server.port, "Mozilla/5.0 (X11; Linux x86_64) Visitor/" + QByteArray::number(v));
            if (!answer.error.isEmpty()) {
                result.error = QStringLiteral("visitor %1 on day %2: %3")
                                   .arg(v)
                                   .arg(day + 1)
                                   .arg(answer.error);
                return result;
            }
            seen[v].push_back(answer.headline);
            result.withoutOne += answer.headline == 0;
            if (day == 0) {
                result.firstDayA += answer.headline == 'A';
                result.firstDayB += answer.headline == 'B';
            }
        }
        // The script began the new day: it made a new key of the day.
        const QByteArray salt = fileBytes(saltFile);
        if (salt.isEmpty() || (day > 0 && salt == lastSalt)) {
            result.error = QStringLiteral("no new key of the day on day %1").arg(day + 1);
            return result;
        }
        lastSalt = salt;
    }
    for (const std::vector<char>& headlines : seen)
        result.same +=
            headlines.front() != 0 && std::all_of(headlines.begin(), headlines.end(),
                                                  [&](char h) { return h == headlines.front(); });
    return result;
}

// Visitors per headline a test read once needs for these rates at 5 % (two-sided) and 80 %
// power.
double fixedHorizonVisitors(double rateA, double rateB)
{
    const double za = stats::normalQuantile(0.975);
    const double zb = stats::normalQuantile(0.80);
    const double mean = (rateA + rateB) / 2;
    const double top = za * std::sqrt(2 * mean * (1 - mean)) +
                       zb * std::sqrt(rateA * (1 - rateA) + rateB * (1 - rateB));
    return top * top / ((rateB - rateA) * (rateB - rateA));
}

double share(int part, int whole)
{
    return whole > 0 ? double(part) / whole : 0;
}

const char* verdictOf(bool met)
{
    return met ? "met" : "MISSED";
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    QElapsedTimer clock;
    clock.start();
    std::mt19937_64 random(20261212);
    bool met = true;

    // Two headlines that convert alike, looked at daily.
    std::printf("A/A, 4 %% in both, %d visitors a headline a day, %d days of A alone before, "
                "looked at daily:\n",
                kVisitorsPerDay, kDaysBefore);
    std::printf("  (before: the file kept %d days without test names, the looks began again at "
                "its first kept day)\n",
                kKeptDays);
    const struct {
        int days;
        int tests;
        int checked;
    } horizons[] = {{60, 2000, 20}, {400, 1000, 4}, {1000, 1000, 2}};
    for (const auto& horizon : horizons) {
        const DailyResult r = alikeDaily(random, horizon.days, horizon.tests, horizon.checked);
        const double now = share(r.falseWinners, r.tests);
        const double before = share(r.olderFalseWinners, r.tests);
        std::printf("  %-56s %8.2f %% vs %6.2f %% before  (goal <= 5.00) %s\n",
                    qPrintable(QStringLiteral("%1 days, %2 tests: share that ever names a winner")
                                   .arg(horizon.days)
                                   .arg(r.tests)),
                    now * 100, before * 100, verdictOf(now <= 0.05));
        met &= now <= 0.05;
    }
    std::printf("  (checked look by look: %d, %d and %d tests give the verdict of one call)\n",
                horizons[0].checked, horizons[1].checked, horizons[2].checked);

    // Hourly looks with today's counts so far in the file.
    constexpr int kHourlyTests = 200;
    constexpr int kHourlyDays = 60;
    std::printf("Looked at every hour for %d days, %d tests each (before: today so far was a "
                "look):\n",
                kHourlyDays, kHourlyTests);
    for (const auto& [name, rateB] :
         {std::pair{"A/A, 4 % in both", 0.04}, std::pair{"A/B, 4 % against 6 %", 0.06}}) {
        Shown shown, earlier;
        for (int t = 0; t < kHourlyTests; ++t)
            hourlyLooks(random, 0.04, rateB, kHourlyDays, shown, earlier);
        const bool ok = shown.withdrawn == 0 && shown.verdicts > 0;
        std::printf("  %s:\n", name);
        std::printf("    %-54s %4d of %4d vs %4d of %4d before  (goal 0 of > 0) %s\n",
                    "verdicts shown, later withdrawn", shown.withdrawn, shown.verdicts,
                    earlier.withdrawn, earlier.verdicts, verdictOf(ok));
        met &= ok;
        std::printf("    %-54s %4d of %4d vs %4d of %4d before  (goal 0) %s\n",
                    "winners shown during a day, gone by its end", shown.goneByDayEnd,
                    shown.winnersDuringDay, earlier.goneByDayEnd, earlier.winnersDuringDay,
                    verdictOf(shown.goneByDayEnd == 0));
        met &= shown.goneByDayEnd == 0;
    }

    // One headline converts better.
    constexpr int kTests = 2000;
    constexpr int kDays = 60;
    int rightBy21 = 0;
    int wrong = 0;
    std::vector<double> days;
    for (int t = 0; t < kTests; ++t) {
        const Simulation s = simulate(random, 0.04, 0.06, kDays);
        const QDate today = kStart.addDays(kDays);
        const stats::SplitTest test = runningOn(countsFile(s, today), today);
        const int day =
            test.decidedOn.isNull() ? kDays + 1 : int(kStart.daysTo(test.decidedOn)) + 1;
        rightBy21 += test.verdict == Verdict::BConvertsBetter && day <= 21;
        wrong += test.verdict == Verdict::AConvertsBetter ||
                 test.verdict == Verdict::NoDifferenceThatMatters;
        days.push_back(day);
    }
    const double byDay21 = share(rightBy21, kTests);
    const double wrongShare = share(wrong, kTests);
    const double fixedDays = fixedHorizonVisitors(0.04, 0.06) / kVisitorsPerDay;
    std::printf("A/B, 4 %% against 6 %%, %d visitors a headline a day, %d tests:\n",
                kVisitorsPerDay, kTests);
    std::printf("  %-56s %8.2f %%  (goal >= 80.00) %s\n", "share with the right verdict by day 21",
                byDay21 * 100, verdictOf(byDay21 >= 0.80));
    met &= byDay21 >= 0.80;
    std::printf("  %-56s %8.2f %%  (goal <= 5.00) %s\n", "share with a wrong verdict by day 60",
                wrongShare * 100, verdictOf(wrongShare <= 0.05));
    met &= wrongShare <= 0.05;
    met &= bench::report(QStringLiteral("  median day of the verdict vs a test read once"),
                         bench::median(days), fixedDays, 2.0, "days");

    // The headline of a returning visitor, from the generated script.
    constexpr int kVisitors = 400;
    constexpr int kVisitDays = 3;
    QElapsedTimer served;
    served.start();
    const SameHeadline h = returningVisitors(kVisitors, kVisitDays);
    std::printf("Returning visitors, %d browsers on %d days, through the generated script under "
                "PHP's server:\n",
                kVisitors, kVisitDays);
    if (!h.error.isEmpty()) {
        std::printf("  %-56s %s  MISSED\n", "could not measure:", qPrintable(h.error));
        met = false;
    } else {
        const double same = share(h.same, h.visitors);
        std::printf("  %-56s %8.2f %%  (goal 100.00) %s\n",
                    "share that saw the same headline daily", same * 100,
                    verdictOf(h.same == h.visitors));
        met &= h.same == h.visitors;
        const double a = share(h.firstDayA, h.visitors);
        const double b = share(h.firstDayB, h.visitors);
        const bool even = a >= 0.40 && a <= 0.60 && b >= 0.40 && b <= 0.60;
        std::printf("  %-56s %8.2f %% A, %6.2f %% B  (goal 40 to 60 each) %s\n",
                    "first day's shares", a * 100, b * 100, verdictOf(even));
        met &= even;
        std::printf("  %-56s %8d of %d  (goal 0) %s\n", "answers without a headline", h.withoutOne,
                    h.visitors * kVisitDays, verdictOf(h.withoutOne == 0));
        met &= h.withoutOne == 0;
    }
    std::printf("(%.1f s in all, %.1f s of it with PHP's server)\n", clock.nsecsElapsed() / 1e9,
                served.nsecsElapsed() / 1e9);
    return met ? 0 : 1;
}
