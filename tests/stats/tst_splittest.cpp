// The split test's numbers against values computed apart from the program, by
// tests/data/stats/reference.py from the definitions (Wilson's interval, the normal mixture's
// likelihood ratio and its confidence sequence), and the verdict over a series of looks.

#include "apptest.h"

#include "stats/splittest.h"

#include <cmath>
#include <limits>

using stats::Arm;
using stats::Verdict;

namespace {

// Equal to 10 significant digits, or both within 1e-12 of zero.
bool close(double actual, double expected)
{
    // Infinite expected values must match exactly, because subtracting two infinities gives NaN
    // and would fail any tolerance.
    if (std::isinf(expected))
        return actual == expected;
    // The tolerance scales with the expected value but never falls below 1e-12. With 0.02 expected
    // it is 2e-12, and with 0 it is 1e-12.
    return std::abs(actual - expected) <= 1e-10 * std::max(std::abs(expected), 1e-2);
}

} // namespace

class TestSplitTest : public QObject {
    Q_OBJECT

private slots:
    void rateInterval_data();
    void rateInterval();
    void look_data();
    void look();
    void normalQuantile_data();
    void normalQuantile();
    void decide_data();
    void decide();
    void verdictWords();
};

void TestSplitTest::rateInterval_data()
{
    QTest::addColumn<qint64>("visitors");
    QTest::addColumn<qint64>("signups");
    QTest::addColumn<double>("low");
    QTest::addColumn<double>("high");

    // With no visitors nothing is known, so the interval spans all of [0, 1].
    QTest::newRow("no visitors") << qint64(0) << qint64(0) << 0.0 << 1.0;
    QTest::newRow("one visitor, no sign-up") << qint64(1) << qint64(0) << 0.0 << 0.793450685623;
    QTest::newRow("one visitor who signed up") << qint64(1) << qint64(1) << 0.206549314377 << 1.0;
    QTest::newRow("a day of 200, 8 sign-ups")
        << qint64(200) << qint64(8) << 0.0204056320662 << 0.0769320682009;
    // With no sign-ups the lower bound is exactly 0, and only the upper bound depends on the
    // visitor count.
    QTest::newRow("no sign-ups") << qint64(200) << qint64(0) << 0.0 << 0.0188453263773;
    QTest::newRow("10,000 at 4 %")
        << qint64(10000) << qint64(400) << 0.0363325868499 << 0.0440206916511;
    QTest::newRow("a billion at 4 %")
        << qint64(1000000000) << qint64(40000000) << 0.0399878563144 << 0.0400121472198;
    // The expected bounds are those for 50 sign-ups out of 50, so sign-ups are capped at the
    // visitor count.
    QTest::newRow("more sign-ups than visitors count as all")
        << qint64(50) << qint64(60) << 0.928652400867 << 1.0;
}

void TestSplitTest::rateInterval()
{
    QFETCH(qint64, visitors);
    QFETCH(qint64, signups);
    QFETCH(double, low);
    QFETCH(double, high);
    // Arm takes the visitor count first, then the sign-ups.
    const stats::Interval interval = stats::rateInterval(Arm{visitors, signups});
    QVERIFY2(close(interval.low, low), qPrintable(QString::number(interval.low, 'g', 15)));
    QVERIFY2(close(interval.high, high), qPrintable(QString::number(interval.high, 'g', 15)));
}

void TestSplitTest::look_data()
{
    QTest::addColumn<Arm>("a");
    QTest::addColumn<Arm>("b");
    QTest::addColumn<bool>("enough");
    QTest::addColumn<double>("difference");
    QTest::addColumn<double>("ratio");
    QTest::addColumn<double>("low");
    QTest::addColumn<double>("high");

    // The difference is B's rate minus A's: 12/200 - 8/200 = 0.06 - 0.04 = 0.02.
    QTest::newRow("first day, 4 % and 6 %") << Arm{200, 8} << Arm{200, 12} << true << 0.02
                                            << 0.893303803339 << -0.0626983114704 << 0.10269831147;
    QTest::newRow("ten days") << Arm{2000, 80} << Arm{2000, 120} << true << 0.02 << 14.153565963
                              << -0.000896479317513 << 0.0408964793175;
    QTest::newRow("twenty days") << Arm{4000, 160} << Arm{4000, 240} << true << 0.02
                                 << 681.987386274 << 0.00507350083343 << 0.0349264991666;
    // Identical arms give a ratio below 1 and an interval centred exactly on zero.
    QTest::newRow("alike") << Arm{10000, 400} << Arm{10000, 400} << true << 0.0 << 0.137252703262
                           << -0.00883105361969 << 0.00883105361969;
    // Below 100 visitors an arm is not enough, yet the difference is still reported: 50/500 -
    // 50/99 = 0.1 - 0.50505 = -0.40505. The ratio stays at 1 and the interval at [-1, 1].
    QTest::newRow("too few visitors of A")
        << Arm{99, 50} << Arm{500, 50} << false << -0.405050505051 << 1.0 << -1.0 << 1.0;
    // Even 1000 visitors a side are not enough when nobody signed up in either arm.
    QTest::newRow("no sign-ups at all")
        << Arm{1000, 0} << Arm{1000, 0} << false << 0.0 << 1.0 << -1.0 << 1.0;
    QTest::newRow("none for A, some for B") << Arm{1000, 0} << Arm{1000, 30} << true << 0.03
                                            << 3247.08247384 << 0.00989074131725 << 0.0501092586828;
    // An arm without visitors counts at a rate of 0, so the difference is 20/500 = 0.04.
    QTest::newRow("A without visitors")
        << Arm{0, 0} << Arm{500, 20} << false << 0.04 << 1.0 << -1.0 << 1.0;
    QTest::newRow("a billion each")
        << Arm{1000000000, 40000000} << Arm{1000000000, 40010000} << true << 1e-05
        << 0.000840207330644 << -3.05968494358e-05 << 5.05968494358e-05;
}

void TestSplitTest::look()
{
    QFETCH(Arm, a);
    QFETCH(Arm, b);
    QFETCH(bool, enough);
    QFETCH(double, difference);
    QFETCH(double, ratio);
    QFETCH(double, low);
    QFETCH(double, high);
    const stats::Look look = stats::look(a, b);
    QCOMPARE(look.enoughData, enough);
    QVERIFY2(close(look.difference, difference),
             qPrintable(QString::number(look.difference, 'g', 15)));
    QVERIFY2(close(look.likelihoodRatio, ratio),
             qPrintable(QString::number(look.likelihoodRatio, 'g', 15)));
    QVERIFY2(close(look.differenceInterval.low, low),
             qPrintable(QString::number(look.differenceInterval.low, 'g', 15)));
    QVERIFY2(close(look.differenceInterval.high, high),
             qPrintable(QString::number(look.differenceInterval.high, 'g', 15)));
}

void TestSplitTest::normalQuantile_data()
{
    QTest::addColumn<double>("p");
    QTest::addColumn<double>("z");
    QTest::newRow("median") << 0.5 << 0.0;
    QTest::newRow("95 % two-sided") << 0.975 << 1.95996398454;
    QTest::newRow("99 % two-sided") << 0.995 << 2.57582930355;
    QTest::newRow("80 % power") << 0.8 << 0.841621233573;
    QTest::newRow("lower tail") << 0.01 << -2.32634787404;
    QTest::newRow("far tail") << 1e-6 << -4.75342430882;
    // The ends of the open interval map to infinities rather than failing.
    QTest::newRow("0") << 0.0 << -std::numeric_limits<double>::infinity();
    QTest::newRow("1") << 1.0 << std::numeric_limits<double>::infinity();
}

void TestSplitTest::normalQuantile()
{
    QFETCH(double, p);
    QFETCH(double, z);
    const double got = stats::normalQuantile(p);
    // The reference prints 12 digits.
    QVERIFY2(std::isinf(z) ? got == z : std::abs(got - z) < 1e-11,
             qPrintable(QString::number(got, 'g', 15)));
}

using Looks = QList<std::pair<Arm, Arm>>;

void TestSplitTest::decide_data()
{
    QTest::addColumn<Looks>("looks");
    QTest::addColumn<Verdict>("verdict");
    QTest::addColumn<int>("decidedAt");

    // Each look holds running totals, 200, then 2000, then 4000 visitors an arm, which are the
    // first three rows of look_data.
    const Looks growing{
        {{200, 8}, {200, 12}}, {{2000, 80}, {2000, 120}}, {{4000, 160}, {4000, 240}}};
    // decidedAt is the index of the deciding look, or -1 when there is none.
    QTest::newRow("no looks") << Looks{} << Verdict::TooEarly << -1;
    QTest::newRow("a first day") << Looks{growing[0]} << Verdict::TooEarly << -1;
    // The ratio passes 1 / 0.05 = 20 at the third look only, not at 14.2 on the second.
    QTest::newRow("B wins at the third look") << growing << Verdict::BConvertsBetter << 2;
    Looks swapped;
    // Swapping the arms flips the winner but not the look at which it is found.
    for (const auto& [a, b] : growing)
        swapped.append({b, a});
    QTest::newRow("A wins at the third look") << swapped << Verdict::AConvertsBetter << 2;
    // A later look that by itself shows no difference does not take back a win already reached at
    // look 0.
    QTest::newRow("a winner stays named")
        << Looks{growing[2], {{10000, 400}, {10000, 400}}} << Verdict::BConvertsBetter << 0;
    // ±0.0088 around 0 lies within a quarter of the overall 4 %, ±0.01.
    QTest::newRow("alike at 10,000 each")
        << Looks{growing[0], {{10000, 400}, {10000, 400}}} << Verdict::NoDifferenceThatMatters << 1;
    // The least data a look takes is exactly 100 visitors a headline.
    QTest::newRow("exactly the least visitors are enough")
        << Looks{{{100, 2}, {100, 40}}} << Verdict::BConvertsBetter << 0;
    // The first look bounds the difference from below at -0.0050, the second alone reaches
    // -0.0126, past a quarter of the overall rate (-0.0105): together they rule out a
    // difference that matters, the second alone does not.
    QTest::newRow("an earlier look's tighter bound still counts")
        << Looks{{{10000, 400}, {10000, 440}}, {{20000, 900}, {20000, 780}}}
        << Verdict::NoDifferenceThatMatters << 1;
    // Neither look has enough data, matching the enoughData false rows above, so no verdict is
    // reached.
    QTest::newRow("looks without enough data count for nothing")
        << Looks{{{99, 50}, {500, 50}}, {{1000, 0}, {1000, 0}}} << Verdict::TooEarly << -1;
}

void TestSplitTest::decide()
{
    QFETCH(Looks, looks);
    QFETCH(Verdict, verdict);
    QFETCH(int, decidedAt);
    const stats::Outcome outcome = stats::decide(looks);
    QCOMPARE(outcome.verdict, verdict);
    QCOMPARE(outcome.decidedAt, decidedAt);
}

void TestSplitTest::verdictWords()
{
    // The texts are compared exactly, so any change of wording has to be made here too.
    QCOMPARE(stats::verdictText(Verdict::TooEarly), QStringLiteral("Too early to tell"));
    QCOMPARE(stats::verdictText(Verdict::BConvertsBetter),
             QStringLiteral("B converts better than A (confident)"));
    QCOMPARE(stats::verdictText(Verdict::AConvertsBetter),
             QStringLiteral("A converts better than B (confident)"));
    QCOMPARE(stats::verdictText(Verdict::NoDifferenceThatMatters),
             QStringLiteral("No difference large enough to matter is likely"));
}

// Runs under the program's App, with the deals feed switched off and the test guard in place.
TANDEO_TEST_MAIN(TestSplitTest)

#include "tst_splittest.moc"
