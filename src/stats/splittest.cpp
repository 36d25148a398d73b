/*
 * Turns raw counts into the split test's numbers: clamped conversion rates, Wilson intervals, one
 * look of the mixture test, and the verdict over a series of looks. decide() runs look() on each
 * cumulative pair of totals in turn and stops at the first verdict. look() and rateInterval() both
 * read rates through conversionRate(), and rateInterval() gets its z from normalQuantile().
 * Nothing is kept between calls.
 */
#include "stats/splittest.h"

#include <algorithm>
#include <cmath>

namespace stats {

double conversionRate(const Arm& arm)
{
    // Zero or negative visitors give 0 instead of a division by zero. Clamping sign-ups keeps the
    // rate in [0, 1], so 12 sign-ups over 10 visitors give 1.
    if (arm.visitors <= 0)
        return 0;
    return double(std::clamp<qint64>(arm.signups, 0, arm.visitors)) / double(arm.visitors);
}

double normalQuantile(double p)
{
    // Acklam's rational approximation, refined by one Halley step on erfc: well below 1e-9.
    if (p <= 0)
        return -INFINITY;
    if (p >= 1)
        return INFINITY;
    static const double a[] = {-3.969683028665376e+01, 2.209460984245205e+02,
                               -2.759285104469687e+02, 1.383577518672690e+02,
                               -3.066479806614716e+01, 2.506628277459239e+00};
    static const double b[] = {-5.447609879822406e+01, 1.615858368580409e+02,
                               -1.556989798598866e+02, 6.680131188771972e+01,
                               -1.328068155288572e+01};
    static const double c[] = {-7.784894002430293e-03, -3.223964580411365e-01,
                               -2.400758277161838e+00, -2.549732539343734e+00,
                               4.374664141464968e+00,  2.938163982698783e+00};
    static const double d[] = {7.784695709041462e-03, 3.224671290700398e-01, 2.445134137142996e+00,
                               3.754408661907416e+00};
    const double low = 0.02425;
    double x;
    // Below low the lower-tail formula in q = sqrt(-2 ln p) applies, and above 1 - low its mirror
    // on 1 - p. Between them the central formula in q = p - 0.5 applies.
    if (p < low) {
        const double q = std::sqrt(-2 * std::log(p));
        x = (((((c[0] * q + c[1]) * q + c[2]) * q + c[3]) * q + c[4]) * q + c[5]) /
            ((((d[0] * q + d[1]) * q + d[2]) * q + d[3]) * q + 1);
    } else if (p <= 1 - low) {
        const double q = p - 0.5;
        const double r = q * q;
        x = (((((a[0] * r + a[1]) * r + a[2]) * r + a[3]) * r + a[4]) * r + a[5]) * q /
            (((((b[0] * r + b[1]) * r + b[2]) * r + b[3]) * r + b[4]) * r + 1);
    } else {
        const double q = std::sqrt(-2 * std::log(1 - p));
        x = -(((((c[0] * q + c[1]) * q + c[2]) * q + c[3]) * q + c[4]) * q + c[5]) /
            ((((d[0] * q + d[1]) * q + d[2]) * q + d[3]) * q + 1);
    }
    // e is Φ(x) - p, since erfc(-x/√2)/2 = Φ(x). u is e divided by the normal density at x, and
    // the return corrects x by u with a second-order term.
    const double e = 0.5 * std::erfc(-x / std::sqrt(2.0)) - p;
    const double u = e * std::sqrt(2 * M_PI) * std::exp(x * x / 2);
    return x - u / (1 + x * u / 2);
}

Interval rateInterval(const Arm& arm, double confidence)
{
    if (arm.visitors <= 0)
        return {0, 1};
    const double n = double(arm.visitors);
    const double p = conversionRate(arm);
    // 0.5 + confidence / 2 is the upper quantile of a two-sided interval: 0.95 asks for
    // normalQuantile(0.975), about 1.96.
    const double z = normalQuantile(0.5 + confidence / 2);
    const double z2 = z * z;
    // Example: 10 sign-ups of 100 visitors at 95 % give centre 0.1148 and half 0.0596, so 5.5 % to
    // 17.4 %.
    const double centre = (p + z2 / (2 * n)) / (1 + z2 / n);
    const double half = z / (1 + z2 / n) * std::sqrt(p * (1 - p) / n + z2 / (4 * n * n));
    return {std::max(0.0, centre - half), std::min(1.0, centre + half)};
}

QString verdictText(Verdict verdict)
{
    // TooEarly breaks out to the shared final return, which also answers any value outside the
    // four enumerators.
    switch (verdict) {
    case Verdict::BConvertsBetter:
        return QStringLiteral("B converts better than A (confident)");
    case Verdict::AConvertsBetter:
        return QStringLiteral("A converts better than B (confident)");
    case Verdict::NoDifferenceThatMatters:
        return QStringLiteral("No difference large enough to matter is likely");
    case Verdict::TooEarly:
        break;
    }
    return QStringLiteral("Too early to tell");
}

Look look(const Arm& a, const Arm& b, const SplitTestSettings& settings)
{
    Look result;
    const double pa = conversionRate(a);
    const double pb = conversionRate(b);
    result.difference = pb - pa;
    result.enoughData = a.visitors >= settings.minimumVisitors &&
                        b.visitors >= settings.minimumVisitors &&
                        std::clamp<qint64>(a.signups, 0, a.visitors) +
                                std::clamp<qint64>(b.signups, 0, b.visitors) >=
                            settings.minimumSignups;
    if (!result.enoughData)
        return result;
    // The variance of the difference, with the pooled rate standing in for a rate of 0 or 1
    // (where the plain estimate would claim certainty).
    const double pooled =
        double(std::min(a.signups, a.visitors) + std::min(b.signups, b.visitors)) /
        double(a.visitors + b.visitors);
    auto spread = [pooled](double p) {
        return p > 0 && p < 1 ? p * (1 - p) : pooled * (1 - pooled);
    };
    const double v = spread(pa) / double(a.visitors) + spread(pb) / double(b.visitors);
    const double t2 = settings.mixingSpread * settings.mixingSpread;
    // v is 0 only when both rates are 0 or both are 1. The ratio then stays 1 and the interval
    // stays [-1, 1].
    if (v <= 0)
        return result;
    const double d = result.difference;
    // Example: 1000 visitors each at 5 % and 8 % give v ≈ 0.000121, d = 0.03 and logRatio ≈ 2.12.
    // That is a ratio near 8.4, short of the 20 that alpha 0.05 needs.
    const double logRatio = 0.5 * std::log(v / (v + t2)) + d * d * t2 / (2 * v * (v + t2));
    // Capping at 700 keeps exp finite, since a double overflows just above exp(709).
    result.likelihoodRatio = std::exp(std::min(logRatio, 700.0));
    // Squaring shows that this interval leaves out 0 exactly when the ratio reaches 1 / alpha. In
    // the example above half ≈ 0.034, giving -0.004 to 0.064.
    const double half =
        std::sqrt(v * (v + t2) / t2 * (2 * std::log(1 / settings.alpha) + std::log((v + t2) / v)));
    result.differenceInterval = {d - half, d + half};
    return result;
}

Outcome decide(const QList<std::pair<Arm, Arm>>& totalsByLook, const SplitTestSettings& settings)
{
    Outcome outcome;
    // Looks without enough data are skipped and leave the intersection as it was. The intersection
    // starts at [-1, 1] and only narrows.
    for (int n = 0; n < totalsByLook.size(); ++n) {
        const auto& [a, b] = totalsByLook[n];
        const Look now = look(a, b, settings);
        if (!now.enoughData)
            continue;
        outcome.differenceInterval.low =
            std::max(outcome.differenceInterval.low, now.differenceInterval.low);
        outcome.differenceInterval.high =
            std::min(outcome.differenceInterval.high, now.differenceInterval.high);
        if (now.likelihoodRatio >= 1 / settings.alpha) {
            outcome.verdict =
                now.difference > 0 ? Verdict::BConvertsBetter : Verdict::AConvertsBetter;
            outcome.decidedAt = n;
            return outcome;
        }
        const double overall =
            double(std::min(a.signups, a.visitors) + std::min(b.signups, b.visitors)) /
            double(a.visitors + b.visitors);
        // On each look a winner is checked before no difference. With an overall rate of 4 % and
        // share 0.25, matters is 0.01, so the intersection must lie strictly inside -0.01 to 0.01.
        // A matters of 0 (no sign-ups) never gives this verdict.
        const double matters = settings.smallestRelativeDifference * overall;
        if (matters > 0 && outcome.differenceInterval.low > -matters &&
            outcome.differenceInterval.high < matters) {
            outcome.verdict = Verdict::NoDifferenceThatMatters;
            outcome.decidedAt = n;
            return outcome;
        }
    }
    return outcome;
}

} // namespace stats
