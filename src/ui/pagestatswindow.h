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

// What the published page counted, as fetched from the host: a chart of the last 90 days, the
// totals, and the headline split test's table and verdict, from which the winning headline can
// become the page's headline. Everything is worked out from the days it is given; it fetches
// nothing itself.
class PageStatsWindow : public QDialog {
    Q_OBJECT

public:
    // today: the last day the chart shows (UTC); damaged: the lines of the file that could not
    // be read.
    PageStatsWindow(wndMain& main, const QList<stats::DayCounts>& days, const QDate& today,
                    int damaged = 0);

    QChartView* chtDays = nullptr;
    QLabel* lblCounted = nullptr;
    QLabel* lblViews = nullptr;
    QLabel* lblVisitors = nullptr;
    QLabel* lblSignups = nullptr;
    QLabel* lblConversion = nullptr;
    QGroupBox* grpSplitTest = nullptr;
    // Said instead of the table when every visitor saw the one headline.
    QLabel* lblNoSplitTest = nullptr;
    QTableWidget* tblSplitTest = nullptr;
    QLabel* lblVerdict = nullptr;
    QPushButton* cmdUseHeadline = nullptr;
    QPushButton* cmdClose = nullptr;

public slots:
    // Makes the winning headline the page's headline, and says what is left to do.
    void cmdUseHeadline_Action();

private:
    void buildChart(const QList<stats::DayCounts>& days, const QDate& today);
    void showSplitTest(const QList<stats::DayCounts>& days);

    wndMain& m_main;
    QChar m_winner; // the headline the verdict names, null when none
};
