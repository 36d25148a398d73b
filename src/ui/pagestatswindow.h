#pragma once

#include "stats/pagestats.h"

#include <QDate>
#include <QDialog>
#include <QList>

class QChartView;
class QGroupBox;
class QLabel;
class QPushButton;
class QTableWidget;
class wndMain;

// What the published page counted, as fetched from the host: a chart of the last 90 days with
// the running split test's days shaded, the totals, the running test's table and verdict (from
// which the winning headline can become the page's headline) and the earlier tests' verdicts.
// Everything is worked out from the counts it is given; it fetches nothing itself.
class PageStatsWindow : public QDialog {
    Q_OBJECT

public:
    // today: the last day the chart shows (UTC), and the day whose counts are not yet looked at.
    PageStatsWindow(wndMain& main, const stats::PageStats& counted, const QDate& today);

    QChartView* chtDays = nullptr;
    QLabel* lblCounted = nullptr;
    QLabel* lblViews = nullptr;
    QLabel* lblVisitors = nullptr;
    QLabel* lblSignups = nullptr;
    QLabel* lblConversion = nullptr;
    QGroupBox* grpSplitTest = nullptr;
    // Said instead of the table when every visitor saw the one headline.
    QLabel* lblNoSplitTest = nullptr;
    // The running test's start and its complete days.
    QLabel* lblTestPeriod = nullptr;
    QTableWidget* tblSplitTest = nullptr;
    QLabel* lblTodaySoFar = nullptr;
    QLabel* lblVerdict = nullptr;
    QPushButton* cmdUseHeadline = nullptr;
    // The tests that have ended, each with its final verdict; hidden when there are none.
    QLabel* lblEarlierTests = nullptr;
    QPushButton* cmdClose = nullptr;

public slots:
    // Makes the winning headline the page's headline, and says what is left to do.
    void cmdUseHeadline_Action();

private:
    void buildChart(const QList<stats::DayCounts>& days, const stats::SplitTest* running,
                    const QDate& today);
    void showSplitTest(const QList<stats::SplitTest>& tests);

    wndMain& m_main;
    QChar m_winner; // the headline the verdict names, null when none
};
