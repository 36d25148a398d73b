#pragma once

#include <QString>
#include <QUrl>

namespace publish {

// What the live site said when asked whether its sign-up script can keep what people give it.
struct SiteCheck {
    bool ok = false; // the script runs and its data folder is there, writable and closed
    QString message; // in plain words, with what to change when not
};

// The address of the sign-up script of a generated site, from the domain generation wrote into
// the folder's lgsignup.php; empty when it holds none that can be asked, or only the
// placeholder domain a new project starts with.
QUrl signupScriptUrl(const QString& siteFolder, const QString& placeholderDomain);

// What the owner is told after publishing: the script's answer at that address, or, for an
// empty one, why the live site was not asked.
SiteCheck checkPublishedSite(const QUrl& scriptUrl);

// Asks the sign-up script over the web (as a visitor's browser would reach it) whether it runs
// rather than being sent as text, and whether its data folder exists and takes files; then
// asks for the probe file it wrote there, which a web server must refuse. Blocks up to a few
// seconds per request; call it off the GUI thread.
SiteCheck checkLiveSite(const QUrl& scriptUrl);

} // namespace publish
