#pragma once

#include <QByteArray>
#include <QString>

namespace publish {

class Session;

// The statistics file the sign-up script keeps, as fetched.
struct PageStatsResult {
    enum class Outcome { Fetched, Cancelled, Failed };
    Outcome outcome = Outcome::Failed;
    QByteArray file;
    QString message; // why it failed
};

// Fetches the page's statistics from the site's protected data folder over the session's
// connection. The script keeps one short line a day and headline, so a file over `largest`
// bytes is refused as no file of its.
PageStatsResult fetchPageStats(Session& session, qint64 largest = qint64(4) << 20);

} // namespace publish
