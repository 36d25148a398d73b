// The split test's verdict under an owner who looks every day, on simulated visitors: how often
// it names a winner between two headlines that convert alike (against a naive daily
// two-proportion z-test on the same data), how often it names the right one by day 21 when one
// converts better, and how soon it decides against the sample size a test read only once would
// need for the same errors.

#include "harness.h"
#include "stats/splittest.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <random>
#include <vector>

namespace {

constexpr int kTests = 2000;
constexpr int kDays = 60;
constexpr int kVisitorsPerDay = 200;

struct Simulated {
    QList<std::pair<stats::Arm, stats::Arm>> totals; // up to each day
};

Simulated simulate(std::mt19937_64& random, double rateA, double rateB)
{
    std::binomial_distribution<int> a(kVisitorsPerDay, rateA);
    std::binomial_distribution<int> b(kVisitorsPerDay, rateB);
    Simulated s;
    stats::Arm armA, armB;
    for (int day = 0; day < kDays; ++day) {
        armA.visitors += kVisitorsPerDay;
        armB.visitors += kVisitorsPerDay;
        armA.signups += a(random);
        armB.signups += b(random);
        s.totals.append({armA, armB});
    }
    return s;
}

// A two-proportion z-test at 5 %, read every day: does it ever call a difference?
bool naiveEverSignificant(const Simulated& s)
{
    for (const auto& [a, b] : s.totals) {
        const double pa = double(a.signups) / double(a.visitors);
        const double pb = double(b.signups) / double(b.visitors);
        const double pooled = double(a.signups + b.signups) / double(a.visitors + b.visitors);
        const double se = std::sqrt(pooled * (1 - pooled) *
                                    (1.0 / double(a.visitors) + 1.0 / double(b.visitors)));
        if (se > 0 && std::abs(pb - pa) / se > 1.959963984540054)
            return true;
    }
    return false;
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

} // namespace

int main()
{
    std::mt19937_64 random(20261212);
    bool met = true;

    int falseWinners = 0;
    int naiveFalse = 0;
    int noDifference = 0;
    for (int t = 0; t < kTests; ++t) {
        const Simulated s = simulate(random, 0.04, 0.04);
        const stats::Outcome outcome = stats::decide(s.totals);
        falseWinners += outcome.verdict == stats::Verdict::AConvertsBetter ||
                        outcome.verdict == stats::Verdict::BConvertsBetter;
        naiveFalse += naiveEverSignificant(s);
        noDifference += outcome.verdict == stats::Verdict::NoDifferenceThatMatters;
    }
    const double share = double(falseWinners) / kTests;
    const double naiveShare = double(naiveFalse) / kTests;
    std::printf("A/A, 4 %% in both, read daily for %d days, %d tests:\n", kDays, kTests);
    std::printf("  %-56s %10.2f %% vs %6.2f %% for a daily z-test  (goal <= 5.00) %s\n",
                "share that ever names a winner", share * 100, naiveShare * 100,
                share <= 0.05 ? "met" : "MISSED");
    met &= share <= 0.05;
    std::printf("  %-56s %10.2f %%\n", "share that finds no difference that matters by day 60",
                double(noDifference) / kTests * 100);

    int rightBy21 = 0;
    int wrong = 0;
    std::vector<double> days;
    for (int t = 0; t < kTests; ++t) {
        const Simulated s = simulate(random, 0.04, 0.06);
        const stats::Outcome outcome = stats::decide(s.totals);
        const bool right = outcome.verdict == stats::Verdict::BConvertsBetter;
        rightBy21 += right && outcome.decidedAt < 21;
        wrong += outcome.verdict == stats::Verdict::AConvertsBetter ||
                 outcome.verdict == stats::Verdict::NoDifferenceThatMatters;
        days.push_back(outcome.decidedAt >= 0 ? outcome.decidedAt + 1 : kDays + 1);
    }
    const double byDay21 = double(rightBy21) / kTests;
    const double fixedDays = fixedHorizonVisitors(0.04, 0.06) / kVisitorsPerDay;
    std::printf("A/B, 4 %% against 6 %%, %d tests:\n", kTests);
    std::printf("  %-56s %10.2f %%  (goal >= 80.00) %s\n", "share with the right verdict by day 21",
                byDay21 * 100, byDay21 >= 0.80 ? "met" : "MISSED");
    met &= byDay21 >= 0.80;
    std::printf("  %-56s %10.2f %%\n", "share with a wrong verdict by day 60",
                double(wrong) / kTests * 100);
    met &= bench::report(QStringLiteral("  median day of the verdict vs a test read once"),
                         bench::median(days), fixedDays, 2.0, "days");
    return met ? 0 : 1;
}
