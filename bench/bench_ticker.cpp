// Showing a headline in the deals ticker: the longest a feed can bring (4 MiB of text, the
// download limit) against a short one, and against a bound of a few milliseconds.

#include "app/app.h"
#include "benchdesktop.h"
#include "harness.h"
#include "news/kivrss.h"
#include "news/urlbutton.h"
#include "platform/paths.h"
#include "ui/wndmain.h"

#include <cstdio>

namespace {

// A feed with one entry whose headline is this text.
QString feedWith(const QString& headline)
{
    return QStringLiteral("<rss><channel><description>600000|Deals</description><item><title>%1"
                          "</title><link>http://deals.example.com/</link></item></channel></rss>")
        .arg(headline);
}

} // namespace

int main(int argc, char** argv)
{
    App app(argc, argv);
    wndMain::setDealsFeedUrl(QString());
    platform::setResourceFolder(QStringLiteral(TANDEO_RESOURCE_FOLDER));
    bench::ScriptedDesktop desktop;
    app.startUp();
    app.Open();
    wndMain* window = app.mainWindow();

    // Each headline is shown once from its own feed, the window's events handled after.
    const auto show = [window](const QString& feed, qsizetype length) {
        return [window, feed, length] {
            window->KivRSSSocket1->LoadXML(feed);
            bench::require(window->Deal.size() == 1 && window->Deal.first().size() == length,
                           "the headline arrived whole");
            QElapsedTimer timer;
            timer.start();
            window->RSSTimer_Action();
            QCoreApplication::processEvents();
            window->URLButton1->repaint();
            return timer.nsecsElapsed() / 1e6;
        };
    };
    const qsizetype longest = 4 * 1024 * 1024 - 200;
    const QString longFeed = feedWith(QString(longest, QLatin1Char('w')));
    const QString shortFeed = feedWith(QStringLiteral("Widgets half price"));
    std::vector<double> longTimes, shortTimes;
    for (int i = 0; i < 8; ++i) {
        longTimes.push_back(show(longFeed, longest)());
        shortTimes.push_back(show(shortFeed, 18)());
    }
    longTimes.erase(longTimes.begin()); // warm-up
    shortTimes.erase(shortTimes.begin());
    const double time = bench::median(longTimes);
    bench::note(QStringLiteral("showing a 4 MiB headline vs a short one"), time,
                bench::median(shortTimes));
    constexpr double kBound = 5; // ms
    const bool met = time <= kBound;
    std::printf("%-58s %10.2f ms (bound %.0f)  %s\n", "longest headline (4 MiB): time to show",
                time, kBound, met ? "met" : "MISSED");
    return met ? 0 : 1;
}
