/*
 * Shows the page statistics dialog for counts already read: a chart of the last 90 days, the
 * totals and the headline split test. The constructor works out the tests once with splitTests().
 * It hands them to buildChart(), which shades the running test's days, and to showSplitTest(),
 * which fills the table and verdict. showSplitTest() keeps the winning headline in m_winner for
 * cmdUseHeadline_Action(), which passes it to the main window. The main window also supplies the
 * project's headlines; the rows show them only when the running test's fingerprint matches them or
 * is unknown.
 */
#include "ui/pagestatswindow.h"

#include "platform/desktop.h"
#include "ui/wndmain.h"

#include <QAreaSeries>
#include <QChart>
#include <QChartView>
#include <QDateTimeAxis>
#include <QDialogButtonBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHeaderView>
#include <QLabel>
#include <QLegend>
#include <QLineSeries>
#include <QPushButton>
#include <QTableWidget>
#include <QVBoxLayout>
#include <QValueAxis>

#include <algorithm>

namespace {

// Qt Charts places points on a date axis by milliseconds since 1970 and labels them in the
// computer's time zone: a day's point sits at its noon, UTC, which is the same day from
// eleven hours west to eleven hours east.
QDateTime noonOf(const QDate& day)
{
    return QDateTime(day, QTime(12, 0), Qt::UTC);
}

// Parented to the chart, so the line is freed with it; the caller still adds it with addSeries().
QLineSeries* series(const QString& name, const QColor& colour, QChart* chart)
{
    auto* line = new QLineSeries(chart);
    line->setName(name);
    QPen pen(colour);
    pen.setWidth(2);
    line->setPen(pen);
    return line;
}

// The earlier tests the window lists, the latest last.
constexpr qsizetype kEarlierTestsListed = 5;

// A headline as one line of the table: its line breaks become spaces.
QString oneLine(const QString& text)
{
    // simplified() trims the ends and turns every run of whitespace, line breaks included, into
    // one space.
    return text.simplified();
}

} // namespace

// Order matters: buildChart() creates chtDays before it is added, and grpSplitTest must exist
// before showSplitTest() builds its layout inside it.
PageStatsWindow::PageStatsWindow(wndMain& main, const stats::PageStats& counts, const QDate& today)
    : QDialog(&main), m_main(main)
{
    const QList<stats::DayCounts>& days = counts.days;
    const int damaged = counts.damaged;
    // Computed once and shared, so the chart's shade and the split test box describe the same
    // running test.
    const QList<stats::SplitTest> tests = stats::splitTests(counts, today);
    setObjectName(QStringLiteral("PageStatsWindow"));
    setWindowTitle(QStringLiteral("Page Statistics"));
    auto* layout = new QVBoxLayout(this);

    buildChart(days, stats::runningTest(tests), today);
    layout->addWidget(chtDays, 1);

    lblCounted = new QLabel;
    lblCounted->setObjectName(QStringLiteral("lblCounted"));
    lblCounted->setWordWrap(true);
    // days is oldest first, so its front and back are the first and last days counted.
    QString counted =
        days.isEmpty()
            ? QStringLiteral("No visits counted yet.")
            : QStringLiteral("Counted from %1 to %2. Visitors are counted once a day each.")
                  .arg(days.front().day.toString(Qt::ISODate),
                       days.back().day.toString(Qt::ISODate));
    // Damaged lines are reported even when no day could be read.
    if (damaged > 0)
        counted +=
            QStringLiteral(" %1 line(s) of the statistics file could not be read.").arg(damaged);
    lblCounted->setText(counted);
    layout->addWidget(lblCounted);

    // The totals, in the words of the command line's report.
    const stats::Totals all = stats::totalsOf(days);
    auto* totals = new QGridLayout;
    layout->addLayout(totals);
    // Each value is a selectable label with its caption as buddy: the caption goes in the given
    // column and the value just right of it. The columns argument lets the conversion span columns
    // 1 to 5 of row 1.
    auto value = [totals](const char* name, const QString& caption, const QString& text, int row,
                          int column, int columns = 1) {
        auto* label = new QLabel(text);
        label->setObjectName(QLatin1StringView(name));
        label->setTextInteractionFlags(Qt::TextSelectableByMouse);
        auto* title = new QLabel(caption);
        title->setBuddy(label);
        totals->addWidget(title, row, column);
        totals->addWidget(label, row, column + 1, 1, columns);
        return label;
    };
    lblViews = value("lblViews", QStringLiteral("Views:"), QString::number(all.views), 0, 0);
    lblVisitors =
        value("lblVisitors", QStringLiteral("Visitors:"), QString::number(all.visitors), 0, 2);
    lblSignups =
        value("lblSignups", QStringLiteral("Sign-ups:"), QString::number(all.signups), 0, 4);
    lblConversion = value("lblConversion", QStringLiteral("Conversion:"),
                          stats::conversionWithInterval(all), 1, 0, 5);
    // Stretching the last column keeps the caption and value pairs packed to the left.
    totals->setColumnStretch(5, 1);

    grpSplitTest = new QGroupBox(QStringLiteral("Headline split test"));
    grpSplitTest->setObjectName(QStringLiteral("grpSplitTest"));
    layout->addWidget(grpSplitTest);
    showSplitTest(tests);

    auto* buttons = new QDialogButtonBox;
    cmdClose = buttons->addButton(QDialogButtonBox::Close);
    cmdClose->setObjectName(QStringLiteral("cmdClose"));
    layout->addWidget(buttons);
    // The Close button has the reject role, so clicking it emits rejected and closes the dialog.
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);

    resize(760, 640);
}

void PageStatsWindow::buildChart(const QList<stats::DayCounts>& days,
                                 const stats::SplitTest* running, const QDate& today)
{
    auto* chart = new QChart;
    chart->setTitle(QStringLiteral("The last 90 days (UTC)"));
    chart->legend()->setVisible(true);
    chart->legend()->setAlignment(Qt::AlignBottom);
    chart->setMargins(QMargins(4, 4, 4, 4));

    QLineSeries* views = series(QStringLiteral("Views"), QColor(31, 119, 180), chart);
    QLineSeries* signups = series(QStringLiteral("Sign-ups"), QColor(44, 160, 44), chart);
    QLineSeries* rate = series(QStringLiteral("Conversion (%)"), QColor(214, 39, 40), chart);
    // Replaces the pen series() gave it with a dashed one, telling the rate apart from the counts.
    rate->setPen(QPen(QColor(214, 39, 40), 2, Qt::DashLine));
    qint64 mostCounted = 0;
    double highestRate = 0;
    // lastDays() gives one entry per day, with zeros where nothing was counted. The lines
    // therefore fall to zero on such days instead of bridging them.
    const QList<stats::DayCounts> shown = stats::lastDays(days, today);
    for (const stats::DayCounts& day : shown) {
        const qreal x = qreal(noonOf(day.day).toMSecsSinceEpoch());
        views->append(x, qreal(day.views));
        signups->append(x, qreal(day.signups));
        // A day nobody visited converted nobody.
        const double percent = 100 * stats::conversionRate({day.visitors, day.signups});
        rate->append(x, percent);
        // Only views and sign-ups set the left axis; visitors are not plotted.
        mostCounted = std::max({mostCounted, day.views, day.signups});
        highestRate = std::max(highestRate, percent);
    }
    // The running split test's days, shaded from its start (or the chart's first day) on.
    QAreaSeries* testDays = nullptr;
    if (running && !shown.isEmpty()) {
        // The later of the test's start and the chart's first day, so the shade never begins left
        // of the chart.
        const QDate from = std::max(running->start, shown.front().day);
        auto* top = new QLineSeries(chart);
        // The shade runs from midnight UTC of that day (noon minus 12 hours) to today's noon.
        top->append(qreal(noonOf(from).addSecs(-12 * 3600).toMSecsSinceEpoch()), 1);
        top->append(qreal(noonOf(today).toMSecsSinceEpoch()), 1);
        testDays = new QAreaSeries(top);
        testDays->setName(QStringLiteral("Split test since %1").arg(from.toString(Qt::ISODate)));
        testDays->setPen(Qt::NoPen);
        testDays->setBrush(QColor(255, 193, 7, 60));
        // Added before the lines, which are then drawn over it.
        chart->addSeries(testDays);
    }
    for (QLineSeries* line : {views, signups, rate})
        chart->addSeries(line);

    auto* dates = new QDateTimeAxis;
    dates->setFormat(QStringLiteral("d MMM"));
    dates->setTickCount(7);
    dates->setTitleText(QStringLiteral("Day"));
    // With no days the axis keeps its default range.
    if (!shown.isEmpty())
        dates->setRange(noonOf(shown.front().day), noonOf(shown.back().day));
    chart->addAxis(dates, Qt::AlignBottom);

    auto* counts = new QValueAxis;
    counts->setTitleText(QStringLiteral("Views and sign-ups"));
    counts->setLabelFormat(QStringLiteral("%d"));
    // At least 4, so a chart of zeros still has a scale; applyNiceNumbers() then rounds the range
    // outward. The rate axis below does the same.
    counts->setRange(0, std::max<qint64>(mostCounted, 4));
    counts->applyNiceNumbers();
    chart->addAxis(counts, Qt::AlignLeft);

    auto* rates = new QValueAxis;
    rates->setTitleText(QStringLiteral("Conversion (%)"));
    rates->setLabelFormat(QStringLiteral("%.0f"));
    rates->setRange(0, std::max(highestRate, 4.0));
    rates->applyNiceNumbers();
    chart->addAxis(rates, Qt::AlignRight);

    for (QLineSeries* line : {views, signups, rate})
        line->attachAxis(dates);
    views->attachAxis(counts);
    signups->attachAxis(counts);
    rate->attachAxis(rates);
    if (testDays) {
        // The shade spans the height of the chart: 0 to 1 on an axis of its own, not drawn.
        auto* whole = new QValueAxis;
        whole->setRange(0, 1);
        whole->setVisible(false);
        chart->addAxis(whole, Qt::AlignRight);
        testDays->attachAxis(dates);
        testDays->attachAxis(whole);
    }

    // The view takes the chart; NoFocus below keeps Tab from stopping on it.
    chtDays = new QChartView(chart);
    chtDays->setObjectName(QStringLiteral("chtDays"));
    chtDays->setRenderHint(QPainter::Antialiasing);
    chtDays->setMinimumHeight(280);
    chtDays->setFocusPolicy(Qt::NoFocus);
}

void PageStatsWindow::showSplitTest(const QList<stats::SplitTest>& tests)
{
    const stats::SplitTest* running = stats::runningTest(tests);
    auto* layout = new QVBoxLayout(grpSplitTest);
    // The text depends on whether any test was ever recorded, since after one there is a test to
    // begin again.
    lblNoSplitTest = new QLabel(
        tests.isEmpty()
            ? QStringLiteral(
                  "Every visitor saw the one headline: there is no second headline to compare it "
                  "with. Give the page a second headline with \"Headline B...\" on step 3, "
                  "generate and publish it, and half of the visitors see that one.")
            : QStringLiteral("No split test runs now: every visitor sees the one headline. Give "
                             "the page a second headline with \"Headline B...\" on step 3, "
                             "generate and publish it, and a new test begins."));
    lblNoSplitTest->setObjectName(QStringLiteral("lblNoSplitTest"));
    lblNoSplitTest->setWordWrap(true);
    layout->addWidget(lblNoSplitTest);

    lblTestPeriod = new QLabel;
    lblTestPeriod->setObjectName(QStringLiteral("lblTestPeriod"));
    lblTestPeriod->setWordWrap(true);
    layout->addWidget(lblTestPeriod);

    // Two rows, A and B, and five columns, matching the cells filled below.
    tblSplitTest = new QTableWidget(2, 5);
    tblSplitTest->setObjectName(QStringLiteral("tblSplitTest"));
    tblSplitTest->setAccessibleName(QStringLiteral("Headline split test"));
    tblSplitTest->setHorizontalHeaderLabels(
        {QStringLiteral("Headline"), QStringLiteral("Visitors"), QStringLiteral("Sign-ups"),
         QStringLiteral("Conversion"), QStringLiteral("95 % interval")});
    tblSplitTest->setVerticalHeaderLabels({QStringLiteral("A"), QStringLiteral("B")});
    tblSplitTest->setEditTriggers(QAbstractItemView::NoEditTriggers);
    tblSplitTest->setSelectionBehavior(QAbstractItemView::SelectRows);
    // Tab leaves the table rather than stepping through its cells.
    tblSplitTest->setTabKeyNavigation(false);
    tblSplitTest->setWordWrap(false);
    tblSplitTest->horizontalHeader()->setSectionResizeMode(0, QHeaderView::Stretch);
    for (int column = 1; column < tblSplitTest->columnCount(); ++column)
        tblSplitTest->horizontalHeader()->setSectionResizeMode(column,
                                                               QHeaderView::ResizeToContents);
    tblSplitTest->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    tblSplitTest->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // With the scroll bar off and the size following the contents, the table never scrolls; its
    // height is fixed once the rows are filled.
    tblSplitTest->setSizeAdjustPolicy(QAbstractScrollArea::AdjustToContents);
    layout->addWidget(tblSplitTest);

    lblTodaySoFar = new QLabel;
    lblTodaySoFar->setObjectName(QStringLiteral("lblTodaySoFar"));
    lblTodaySoFar->setWordWrap(true);
    layout->addWidget(lblTodaySoFar);

    lblVerdict = new QLabel;
    lblVerdict->setObjectName(QStringLiteral("lblVerdict"));
    lblVerdict->setWordWrap(true);
    cmdUseHeadline = new QPushButton(QStringLiteral("&Use This Headline"));
    cmdUseHeadline->setObjectName(QStringLiteral("cmdUseHeadline"));
    // Not auto-default, so focusing it never makes it the button Return presses.
    cmdUseHeadline->setAutoDefault(false);
    auto* verdictRow = new QHBoxLayout;
    verdictRow->addWidget(lblVerdict, 1);
    verdictRow->addWidget(cmdUseHeadline);
    layout->addLayout(verdictRow);
    connect(cmdUseHeadline, &QPushButton::clicked, this, &PageStatsWindow::cmdUseHeadline_Action);

    // The latest few: a label of thousands of lines would take its time to lay out.
    const qsizetype ended = tests.size() - (running ? 1 : 0);
    const qsizetype listed = std::min<qsizetype>(ended, kEarlierTestsListed);
    QStringList earlier;
    if (ended > listed)
        earlier << QStringLiteral("(%1 older ones: \"tandeo stats\" lists them all)")
                       .arg(ended - listed);
    for (qsizetype n = ended - listed; n < ended; ++n)
        earlier << stats::earlierTestText(tests[n]);
    lblEarlierTests = new QLabel(QStringLiteral("Earlier tests:\n") + earlier.join(u'\n'));
    lblEarlierTests->setObjectName(QStringLiteral("lblEarlierTests"));
    lblEarlierTests->setWordWrap(true);
    lblEarlierTests->setTextInteractionFlags(Qt::TextSelectableByMouse);
    // Hidden when there is no earlier test, since earlier is then empty.
    lblEarlierTests->setVisible(!earlier.isEmpty());
    layout->addWidget(lblEarlierTests);

    const bool tested = running != nullptr;
    lblNoSplitTest->setVisible(!tested);
    for (QWidget* part : std::initializer_list<QWidget*>{lblTestPeriod, tblSplitTest, lblTodaySoFar,
                                                         lblVerdict, cmdUseHeadline})
        part->setVisible(tested);
    // Disabled until a verdict names a winner and the project's headlines allow it to be used.
    cmdUseHeadline->setEnabled(false);
    if (!tested)
        return;

    // The project's headlines name the rows only when they are the ones the server tests.
    const QString projectA = m_main.headline(QLatin1Char('A')).trimmed();
    const QString projectB = m_main.headline(QLatin1Char('B')).trimmed();
    // An empty fingerprint, from a script that records none, counts as the project's; otherwise
    // the trimmed headlines must hash to it.
    const bool ours = running->fingerprint.isEmpty() ||
                      running->fingerprint == stats::headlinesFingerprint(projectA, projectB);
    lblTestPeriod->setText(stats::testPeriodText(*running));
    lblTodaySoFar->setText(stats::todaySoFarText(*running));
    const stats::HeadlineResult arms[] = {running->a, running->b};
    for (int row = 0; row < 2; ++row) {
        const stats::HeadlineResult& arm = arms[row];
        // The untrimmed headline feeds the cell and the tooltip, looked up by the row's letter
        // from the result.
        const QString headline = m_main.headline(arm.headline);
        const QString cells[] = {
            !ours                ? QStringLiteral("(not this project's headline)")
            : headline.isEmpty() ? QStringLiteral("(no longer set)")
                                 : oneLine(headline),
            QString::number(arm.totals.visitors), QString::number(arm.totals.signups),
            stats::conversionText(arm.totals),
            arm.totals.visitors > 0 ? stats::intervalText(arm.totals) : QStringLiteral("-")};
        for (int column = 0; column < 5; ++column) {
            auto* item = new QTableWidgetItem(cells[column]);
            if (column > 0)
                item->setTextAlignment(Qt::AlignRight | Qt::AlignVCenter);
            else if (ours)
                item->setToolTip(headline);
            tblSplitTest->setItem(row, column, item);
        }
    }
    // Header plus two default rows plus the frame on both sides: exactly the two rows, with no
    // empty space.
    tblSplitTest->setFixedHeight(tblSplitTest->horizontalHeader()->sizeHint().height() +
                                 2 * tblSplitTest->verticalHeader()->defaultSectionSize() +
                                 2 * tblSplitTest->frameWidth());

    // Null unless the verdict names a winner; then the button stays disabled with its first
    // caption.
    m_winner = stats::winnerOf(running->verdict);
    lblVerdict->setText(QStringLiteral("Verdict: ") + stats::verdictText(running->verdict));
    if (m_winner.isNull())
        return;
    cmdUseHeadline->setText(QStringLiteral("&Use Headline %1").arg(m_winner));
    // A test of other headlines cannot be settled from this project, so the button stays disabled
    // with the reason as its tooltip.
    if (!ours) {
        cmdUseHeadline->setToolTip(
            QStringLiteral("The published page tests other headlines than this project's."));
        return;
    }
    // The test may have been ended since: then there is nothing left to choose between.
    if (projectB.isEmpty()) {
        cmdUseHeadline->setToolTip(
            QStringLiteral("The page has no second headline any more: the test has ended."));
        return;
    }
    cmdUseHeadline->setEnabled(true);
    cmdUseHeadline->setToolTip(
        QStringLiteral("Makes headline %1 the page's headline and ends the test.").arg(m_winner));
}

void PageStatsWindow::cmdUseHeadline_Action()
{
    // Checks again at the click rather than trusting the button's state: with no winner or no
    // second headline there is nothing to choose.
    if (m_winner.isNull() || m_main.headline(QLatin1Char('B')).isEmpty())
        return;
    m_main.useHeadline(m_winner);
    // Disabled after use so it cannot be pressed twice.
    cmdUseHeadline->setEnabled(false);
    platform::desktop().showMessage(
        QStringLiteral("Headline %1 is now the page's headline, and the second headline is "
                       "cleared: the split test has ended. Visitors see the change once you "
                       "generate the code again and publish the site.")
            .arg(m_winner),
        platform::Icon::Note);
}
