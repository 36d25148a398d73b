#include "ui/pagestatswindow.h"

#include "platform/desktop.h"
#include "ui/wndmain.h"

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

QLineSeries* series(const QString& name, const QColor& colour, QChart* chart)
{
    auto* line = new QLineSeries(chart);
    line->setName(name);
    QPen pen(colour);
    pen.setWidth(2);
    line->setPen(pen);
    return line;
}

// A headline as one line of the table: its line breaks become spaces.
QString oneLine(const QString& text)
{
    return text.simplified();
}

} // namespace

PageStatsWindow::PageStatsWindow(wndMain& main, const QList<stats::DayCounts>& days,
                                 const QDate& today, int damaged)
    : QDialog(&main), m_main(main)
{
    setObjectName(QStringLiteral("PageStatsWindow"));
    setWindowTitle(QStringLiteral("Page Statistics"));
    auto* layout = new QVBoxLayout(this);

    buildChart(days, today);
    layout->addWidget(chtDays, 1);

    lblCounted = new QLabel;
    lblCounted->setObjectName(QStringLiteral("lblCounted"));
    lblCounted->setWordWrap(true);
    QString counted =
        days.isEmpty()
            ? QStringLiteral("No visits counted yet.")
            : QStringLiteral("Counted from %1 to %2. Visitors are counted once a day each.")
                  .arg(days.front().day.toString(Qt::ISODate),
                       days.back().day.toString(Qt::ISODate));
    if (damaged > 0)
        counted +=
            QStringLiteral(" %1 line(s) of the statistics file could not be read.").arg(damaged);
    lblCounted->setText(counted);
    layout->addWidget(lblCounted);

    // The totals, in the words of the command line's report.
    const stats::Totals all = stats::totalsOf(days);
    auto* totals = new QGridLayout;
    layout->addLayout(totals);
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
    totals->setColumnStretch(5, 1);

    grpSplitTest = new QGroupBox(QStringLiteral("Headline split test"));
    grpSplitTest->setObjectName(QStringLiteral("grpSplitTest"));
    layout->addWidget(grpSplitTest);
    showSplitTest(days);

    auto* buttons = new QDialogButtonBox;
    cmdClose = buttons->addButton(QDialogButtonBox::Close);
    cmdClose->setObjectName(QStringLiteral("cmdClose"));
    layout->addWidget(buttons);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);

    resize(760, 640);
}

void PageStatsWindow::buildChart(const QList<stats::DayCounts>& days, const QDate& today)
{
    auto* chart = new QChart;
    chart->setTitle(QStringLiteral("The last 90 days (UTC)"));
    chart->legend()->setVisible(true);
    chart->legend()->setAlignment(Qt::AlignBottom);
    chart->setMargins(QMargins(4, 4, 4, 4));

    QLineSeries* views = series(QStringLiteral("Views"), QColor(31, 119, 180), chart);
    QLineSeries* signups = series(QStringLiteral("Sign-ups"), QColor(44, 160, 44), chart);
    QLineSeries* rate = series(QStringLiteral("Conversion (%)"), QColor(214, 39, 40), chart);
    rate->setPen(QPen(QColor(214, 39, 40), 2, Qt::DashLine));
    qint64 mostCounted = 0;
    double highestRate = 0;
    const QList<stats::DayCounts> shown = stats::lastDays(days, today);
    for (const stats::DayCounts& day : shown) {
        const qreal x = qreal(noonOf(day.day).toMSecsSinceEpoch());
        views->append(x, qreal(day.views));
        signups->append(x, qreal(day.signups));
        // A day nobody visited converted nobody.
        const double percent = 100 * stats::conversionRate({day.visitors, day.signups});
        rate->append(x, percent);
        mostCounted = std::max({mostCounted, day.views, day.signups});
        highestRate = std::max(highestRate, percent);
    }
    for (QLineSeries* line : {views, signups, rate})
        chart->addSeries(line);

    auto* dates = new QDateTimeAxis;
    dates->setFormat(QStringLiteral("d MMM"));
    dates->setTickCount(7);
    dates->setTitleText(QStringLiteral("Day"));
    if (!shown.isEmpty())
        dates->setRange(noonOf(shown.front().day), noonOf(shown.back().day));
    chart->addAxis(dates, Qt::AlignBottom);

    auto* counts = new QValueAxis;
    counts->setTitleText(QStringLiteral("Views and sign-ups"));
    counts->setLabelFormat(QStringLiteral("%d"));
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

    chtDays = new QChartView(chart);
    chtDays->setObjectName(QStringLiteral("chtDays"));
    chtDays->setRenderHint(QPainter::Antialiasing);
    chtDays->setMinimumHeight(280);
    chtDays->setFocusPolicy(Qt::NoFocus);
}

void PageStatsWindow::showSplitTest(const QList<stats::DayCounts>& days)
{
    auto* layout = new QVBoxLayout(grpSplitTest);
    lblNoSplitTest = new QLabel(QStringLiteral(
        "Every visitor saw the one headline: there is no second headline to compare it with. "
        "Give the page a second headline with \"Headline B...\" on step 3, generate and "
        "publish it, and half of the visitors see that one."));
    lblNoSplitTest->setObjectName(QStringLiteral("lblNoSplitTest"));
    lblNoSplitTest->setWordWrap(true);
    layout->addWidget(lblNoSplitTest);

    tblSplitTest = new QTableWidget(2, 5);
    tblSplitTest->setObjectName(QStringLiteral("tblSplitTest"));
    tblSplitTest->setAccessibleName(QStringLiteral("Headline split test"));
    tblSplitTest->setHorizontalHeaderLabels(
        {QStringLiteral("Headline"), QStringLiteral("Visitors"), QStringLiteral("Sign-ups"),
         QStringLiteral("Conversion"), QStringLiteral("95 % interval")});
    tblSplitTest->setVerticalHeaderLabels({QStringLiteral("A"), QStringLiteral("B")});
    tblSplitTest->setEditTriggers(QAbstractItemView::NoEditTriggers);
    tblSplitTest->setSelectionBehavior(QAbstractItemView::SelectRows);
    tblSplitTest->setTabKeyNavigation(false);
    tblSplitTest->setWordWrap(false);
    tblSplitTest->horizontalHeader()->setSectionResizeMode(0, QHeaderView::Stretch);
    for (int column = 1; column < tblSplitTest->columnCount(); ++column)
        tblSplitTest->horizontalHeader()->setSectionResizeMode(column,
                                                               QHeaderView::ResizeToContents);
    tblSplitTest->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    tblSplitTest->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    tblSplitTest->setSizeAdjustPolicy(QAbstractScrollArea::AdjustToContents);
    layout->addWidget(tblSplitTest);

    lblVerdict = new QLabel;
    lblVerdict->setObjectName(QStringLiteral("lblVerdict"));
    lblVerdict->setWordWrap(true);
    cmdUseHeadline = new QPushButton(QStringLiteral("&Use This Headline"));
    cmdUseHeadline->setObjectName(QStringLiteral("cmdUseHeadline"));
    cmdUseHeadline->setAutoDefault(false);
    auto* verdictRow = new QHBoxLayout;
    verdictRow->addWidget(lblVerdict, 1);
    verdictRow->addWidget(cmdUseHeadline);
    layout->addLayout(verdictRow);
    connect(cmdUseHeadline, &QPushButton::clicked, this, &PageStatsWindow::cmdUseHeadline_Action);

    const bool tested = stats::hasSplitTest(days);
    lblNoSplitTest->setVisible(!tested);
    tblSplitTest->setVisible(tested);
    lblVerdict->setVisible(tested);
    cmdUseHeadline->setVisible(tested);
    cmdUseHeadline->setEnabled(false);
    if (!tested)
        return;

    const stats::SplitTestResult test = stats::splitTestResult(days);
    const stats::HeadlineResult arms[] = {test.a, test.b};
    for (int row = 0; row < 2; ++row) {
        const stats::HeadlineResult& arm = arms[row];
        const QString headline = m_main.headline(arm.headline);
        const QString cells[] = {
            headline.isEmpty() ? QStringLiteral("(no longer set)") : oneLine(headline),
            QString::number(arm.totals.visitors), QString::number(arm.totals.signups),
            stats::conversionText(arm.totals),
            arm.totals.visitors > 0 ? stats::intervalText(arm.totals) : QStringLiteral("-")};
        for (int column = 0; column < 5; ++column) {
            auto* item = new QTableWidgetItem(cells[column]);
            if (column > 0)
                item->setTextAlignment(Qt::AlignRight | Qt::AlignVCenter);
            else
                item->setToolTip(headline);
            tblSplitTest->setItem(row, column, item);
        }
    }
    tblSplitTest->setFixedHeight(tblSplitTest->horizontalHeader()->sizeHint().height() +
                                 2 * tblSplitTest->verticalHeader()->defaultSectionSize() +
                                 2 * tblSplitTest->frameWidth());

    m_winner = stats::winnerOf(test.verdict);
    lblVerdict->setText(QStringLiteral("Verdict: ") + stats::verdictText(test.verdict));
    if (m_winner.isNull())
        return;
    cmdUseHeadline->setText(QStringLiteral("&Use Headline %1").arg(m_winner));
    // The test may have been ended since: then there is nothing left to choose between.
    if (m_main.headline(QLatin1Char('B')).isEmpty()) {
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
    if (m_winner.isNull() || m_main.headline(QLatin1Char('B')).isEmpty())
        return;
    m_main.useHeadline(m_winner);
    cmdUseHeadline->setEnabled(false);
    platform::desktop().showMessage(
        QStringLiteral("Headline %1 is now the page's headline, and the second headline is "
                       "cleared: the split test has ended. Visitors see the change once you "
                       "generate the code again and publish the site.")
            .arg(m_winner),
        platform::Icon::Note);
}
