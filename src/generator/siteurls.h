#pragma once

#include <QList>
#include <QString>

namespace generator {

struct PageValues;

// A page address of the site that will likely not work where the sign-up script or the page
// uses it, with the form that probably was meant.
struct DoubtfulUrl {
    QString what;       // "Thanks page", "Choice 2 page", ...
    QString url;        // as typed, trimmed
    QString suggestion; // an https:// form
};

// Whether the sign-up script can send a visitor to the address as it stands: an absolute http
// or https address, or a path on the site (starting with one "/"). A path relative to the
// script's folder only works when that page is there, which doubtfulUrls() checks.
bool isWebAddress(const QString& url);

// The thanks page, the choices' pages (in choices mode) and the privacy policy that are
// neither absolute http(s) addresses, nor paths from the site's root, nor relative paths to a
// file that exists in the output folder. Empty addresses are not listed.
QList<DoubtfulUrl> doubtfulUrls(const PageValues& values, const QString& outputFolder);

// The warning that lists them, asking whether to go on.
QString doubtfulUrlsWarning(const QList<DoubtfulUrl>& urls);

} // namespace generator
