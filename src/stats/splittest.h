#pragma once

// The split test of two headlines, A and B: conversion rates with their intervals, and a
// verdict that stays honest however often the owner looks. Pure functions over counts: no
// widgets, no files, no network, so that the window, the command line and the benchmark share
// them.
//
// The verdict comes from a mixture sequential probability ratio test on the difference of the
// two rates (normal approximation, a normal mixture over the difference): the chance that it
// ever names a winner when the headlines convert alike stays within alpha, whether the owner
// looks once, daily or after every visitor. Its confidence sequence (an interval for the
// difference that is valid at every look at once) tells when no difference that matters is
// left.

#include <QList>
#include <QString>

namespace stats {

// One headline's unique visitors and sign-ups.
struct Arm {
    qint64 visitors = 0;
    qint64 signups = 0;
};

struct Interval {
    double low = 0;
    double high = 0;
};

// Sign-ups per unique visitor; 0 for no visitors. Sign-ups above the visitors count as the
// visitors (a sign-up whose visit went uncounted).
double conversionRate(const Arm& arm);

// The Wilson score interval of the rate at this confidence (0.95 by default); [0, 1] for no
// visitors.
Interval rateInterval(const Arm& arm, double confidence = 0.95);

enum class Verdict { TooEarly, BConvertsBetter, AConvertsBetter, NoDifferenceThatMatters };

// The owner's words for a verdict.
QString verdictText(Verdict verdict);

struct SplitTestSettings {
    // The chance of naming a winner between headlines that convert alike.
    double alpha = 0.05;
    // The spread of the differences the test expects (the mixture's standard deviation, in
    // rate points: 0.02 is two percentage points).
    double mixingSpread = 0.02;
    // A difference smaller than this share of the overall rate does not matter.
    double smallestRelativeDifference = 0.25;
    // No verdict before each headline has had this many visitors and the two together this
    // many sign-ups: the normal approximation needs them.
    qint64 minimumVisitors = 100;
    qint64 minimumSignups = 10;
};

// The test after one look at the totals so far.
struct Look {
    // B's rate minus A's.
    double difference = 0;
    // The mixture likelihood ratio for "the rates differ" against "they are alike"; the test
    // names a winner once it reaches 1 / alpha.
    double likelihoodRatio = 1;
    // The interval for the difference at this look (valid at every look at once).
    Interval differenceInterval{-1, 1};
    bool enoughData = false;
};

// One look at the totals of both headlines.
Look look(const Arm& a, const Arm& b, const SplitTestSettings& settings = {});

// The verdict after a series of looks at growing totals (the totals up to each day, oldest
// first): the first look whose ratio reaches 1 / alpha names the winner, and the verdict stays
// from then on; else, when the intersection of the intervals so far lies within the smallest
// difference that matters, no such difference is likely; else it is too early to tell.
struct Outcome {
    Verdict verdict = Verdict::TooEarly;
    // Index of the look that gave the verdict, -1 while it is too early.
    int decidedAt = -1;
    // The intersection of the intervals of every look so far.
    Interval differenceInterval{-1, 1};
};
Outcome decide(const QList<std::pair<Arm, Arm>>& totalsByLook,
               const SplitTestSettings& settings = {});

// The inverse of the standard normal distribution function (for intervals of any confidence).
double normalQuantile(double p);

} // namespace stats
