/*
 * Asks a published site's sign-up script over HTTP whether it runs and can keep sign-ups, and
 * turns the answer into one message for the owner. signupScriptUrl takes the script's address from
 * a DOMAIN line of the local lgsignup.php. checkPublishedSite passes it to checkLiveSite, which
 * asks the script with "?check=1", reads the JSON it returns, then fetches tandeo-data/check.txt
 * to see whether the data folder is open to the web. Every request blocks on its own event loop.
 * The checks run in a fixed order, stop at the first problem, and set ok only when all of them
 * pass.
 */
#include "publish/sitecheck.h"

#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QTimer>

namespace publish {

namespace {

// Both the request's transfer timeout and, with one more second, the limit on waiting for the
// loop.
constexpr int kTimeoutMs = 15000;
// Only this much of a body is read, which is enough for the JSON state and the probe text.
constexpr qint64 kMaxAnswer = 64 * 1024;

struct Answer {
    int status = 0; // HTTP status, 0 when none came
    QString error;  // why nothing came
    QByteArray body;
    bool timedOut = false;
};

// Sends one GET that skips the cache and waits for it to finish or for the backstop timer,
// whichever comes first.
Answer getOnce(QNetworkAccessManager& network, const QUrl& url)
{
    QNetworkRequest request(url);
    request.setTransferTimeout(kTimeoutMs);
    request.setAttribute(QNetworkRequest::CacheLoadControlAttribute,
                         QNetworkRequest::AlwaysNetwork);
    QNetworkReply* reply = network.get(request);
    QEventLoop loop;
    QObject::connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
    // The extra second lets the transfer timeout end the reply first. This timer only quits the
    // loop when that did not happen.
    QTimer::singleShot(kTimeoutMs + 1000, &loop, &QEventLoop::quit);
    loop.exec();
    Answer answer;
    // An unfinished reply means the backstop timer ended the wait, so the request is aborted and
    // marked as timed out. get then does not retry it.
    if (!reply->isFinished()) {
        reply->abort();
        answer.timedOut = true;
        answer.error = QStringLiteral("no answer in %1 seconds").arg(kTimeoutMs / 1000);
    } else {
        answer.status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
        answer.body = reply->read(kMaxAnswer);
        // A status of 0 means no HTTP answer came at all, for example a refused connection, so the
        // reply's error text explains it.
        if (answer.status == 0)
            answer.error = reply->errorString();
    }
    reply->deleteLater();
    return answer;
}

// A server that closed the connection after the last answer (as PHP's own server does) may
// leave the next request without one: a request that got no answer is asked once more, on a
// new connection, before it counts as unanswered. One that ran out of time is not.
Answer get(QNetworkAccessManager& network, const QUrl& url)
{
    const Answer answer = getOnce(network, url);
    if (answer.status != 0 || answer.timedOut)
        return answer;
    network.clearConnectionCache();
    return getOnce(network, url);
}

// Below this much room on the data folder's disk, the owner is told after publishing; below the
// second, a folder the script cannot write into is full rather than closed to it.
constexpr qint64 kLittleRoom = 20 * 1024 * 1024;
constexpr qint64 kFullBelow = 256 * 1024;

// Whole megabytes from 1 MB up, else whole kilobytes, both rounded down. For example, 20971519
// bytes gives "19 MB" and 300000 bytes gives "292 KB".
QString roomText(qint64 bytes)
{
    if (bytes >= 1024 * 1024)
        return QStringLiteral("%1 MB").arg(bytes / (1024 * 1024));
    return QStringLiteral("%1 KB").arg(bytes / 1024);
}

// Appended both when the data folder is missing and when it cannot be written.
const QString kFolderAdvice = QStringLiteral(
    "In your FTP program or your host's File Manager, create the folder tandeo-data beside "
    "lgsignup.php if it is not there and give it the permission 777 (or 775 when your host says "
    "the web server shares your group), then publish again.");

} // namespace

// Gives an empty URL when the file is over 1 MB, unreadable, has no DOMAIN line, or names no
// usable http or https host. checkPublishedSite reports an empty URL as a domain that was never
// set.
QUrl signupScriptUrl(const QString& siteFolder, const QString& placeholderDomain)
{
    QFile script(QDir(siteFolder).filePath(QStringLiteral("lgsignup.php")));
    if (script.size() > 1024 * 1024 || !script.open(QIODevice::ReadOnly))
        return QUrl();
    const QByteArray bytes = script.readAll();
    // The leading newline matches "DOMAIN|" only at the start of a line after the first.
    const qsizetype at = bytes.indexOf("\nDOMAIN|");
    if (at < 0)
        return QUrl();
    // With no newline after it, the value runs to the end of the file. at + 8 skips the newline
    // and "DOMAIN|".
    const qsizetype end = bytes.indexOf('\n', at + 1);
    const QString domain =
        QString::fromUtf8(QByteArray::fromBase64(bytes.mid(at + 8, end < 0 ? -1 : end - (at + 8))))
            .trimmed();
    if (domain.isEmpty() || domain.contains(QLatin1Char(' ')) ||
        domain.compare(placeholderDomain, Qt::CaseInsensitive) == 0)
        return QUrl();
    QUrl url(domain.contains(QLatin1String("://")) ? domain : QStringLiteral("http://") + domain);
    if (!url.isValid() || url.host().isEmpty() ||
        (url.scheme() != QLatin1String("http") && url.scheme() != QLatin1String("https")))
        return QUrl();
    QString path = url.path();
    if (!path.endsWith(QLatin1Char('/')))
        path += QLatin1Char('/');
    url.setPath(path + QStringLiteral("lgsignup.php"));
    // Dropping the query and fragment leaves checkLiveSite free to set its own query.
    url.setQuery(QString());
    url.setFragment(QString());
    return url;
}

SiteCheck checkLiveSite(const QUrl& scriptUrl)
{
    SiteCheck check;
    const QString where = scriptUrl.toDisplayString();
    QNetworkAccessManager network;
    QUrl askUrl = scriptUrl;
    askUrl.setQuery(QStringLiteral("check=1"));
    const Answer answer = get(network, askUrl);
    // Status 0 here means both tries went unanswered, or the first one ran out of time.
    if (answer.status == 0) {
        check.message = QStringLiteral("Tandeo could not ask the sign-up script at %1 whether it "
                                       "works (%2). Check that the domain set in step 1 is the "
                                       "site's and open the page once yourself.")
                            .arg(where, answer.error);
        return check;
    }
    // PHP source in the body means the server sent the file as text instead of running it.
    if (answer.body.contains("<?php") || answer.body.contains("__halt_compiler")) {
        check.message = QStringLiteral(
            "The web server sends lgsignup.php as text instead of running it, so no sign-up can "
            "work there (and its settings are readable by anyone). Ask your host to run PHP for "
            "this folder, or publish into the folder where PHP runs.");
        return check;
    }
    // A body that is not a JSON object gives an empty object, so the "tandeo" test below reports
    // it as not the script.
    const QJsonObject state = QJsonDocument::fromJson(answer.body.trimmed()).object();
    if (answer.status != 200 || state.value(QLatin1String("tandeo")).toInt() != 1) {
        check.message = QStringLiteral("The address %1 did not answer as Tandeo's sign-up script "
                                       "(HTTP status %2). Check that the domain set in step 1 "
                                       "leads to the folder you published into.")
                            .arg(where)
                            .arg(answer.status);
        return check;
    }
    // Only an explicit false stops here. A state with no "store" key passes.
    if (state.contains(QLatin1String("store")) && !state.value(QLatin1String("store")).toBool()) {
        check.message =
            QStringLiteral(
                "The sign-up script at %1 is there without tdostore.php, the file that keeps its "
                "sign-ups, so it takes none. Publish the site again, or upload tdostore.php from "
                "the "
                "site's folder beside lgsignup.php.")
                .arg(where);
        return check;
    }
    // The room left on the data folder's disk, when the host says.
    const QJsonValue freeValue = state.value(QLatin1String("free"));
    // -1 when the host does not report free space, which turns off both room checks below.
    const qint64 free = freeValue.isDouble() ? qint64(freeValue.toDouble()) : -1;
    if (!state.value(QLatin1String("folder")).toBool()) {
        check.message = QStringLiteral("The sign-up script cannot create its data folder "
                                       "tandeo-data: the web server runs it as another user than "
                                       "your upload account. Without that folder it keeps no "
                                       "journal of sign-ups and no limits against abuse. ") +
                        kFolderAdvice;
        return check;
    }
    // Placed before the plain write check so that a full disk is not blamed on the folder's owner
    // or permissions.
    if (!state.value(QLatin1String("writable")).toBool() && free >= 0 && free < kFullBelow) {
        check.message =
            QStringLiteral("The disk of the sign-up script's data folder tandeo-data is "
                           "full (%1 left), so the script cannot keep the sign-ups "
                           "people send. Delete files you no longer need from your web "
                           "space, or ask your host for more room.")
                .arg(roomText(free));
        return check;
    }
    if (!state.value(QLatin1String("writable")).toBool()) {
        check.message = QStringLiteral("The sign-up script cannot write into its data folder "
                                       "tandeo-data: the web server runs it as another user than "
                                       "your upload account. It keeps no journal of sign-ups and "
                                       "no limits against abuse until it can. ") +
                        kFolderAdvice;
        return check;
    }
    const QString probe = state.value(QLatin1String("probe")).toString();
    const QUrl probeUrl = scriptUrl.resolved(QUrl(QStringLiteral("tandeo-data/check.txt")));
    const Answer exposed = get(network, probeUrl);
    // No answer means Tandeo cannot tell whether the folder is exposed, so the check does not
    // pass.
    if (exposed.status == 0) {
        check.message = QStringLiteral("Tandeo could not tell whether the data folder tandeo-data "
                                       "is closed to the web: %1 gave no answer (%2). Open that "
                                       "address yourself: it must not show the file.")
                            .arg(probeUrl.toDisplayString(), exposed.error);
        return check;
    }
    // The folder counts as open only when the probe file's exact text is served. A 403, a 404 or
    // any other body passes.
    if (exposed.status == 200 && !probe.isEmpty() && exposed.body.trimmed() == probe.toLatin1()) {
        check.message = QStringLiteral(
            "The data folder tandeo-data is open to the web: your web server does not follow the "
            "rules in its .htaccess file, so anyone could read the sign-ups kept there. Ask your "
            "host to deny web access to the folder tandeo-data.");
        return check;
    }
    check.ok = true;
    check.message =
        QStringLiteral("The sign-up script runs at %1 and can keep its sign-ups.").arg(where);
    // A low-room warning is added to the message while ok stays true.
    if (free >= 0 && free < kLittleRoom)
        check.message +=
            QStringLiteral(" But its disk has only %1 left: when it is full, sign-ups the "
                           "autoresponder cannot take at once are lost. Make room on your web "
                           "space, or ask your host for more.")
                .arg(roomText(free));
    // The count of sign-ups the script could not journal. The time of the last one is made
    // readable by turning its "T" into a space and dropping its "Z".
    const int unjournaled = state.value(QLatin1String("unjournaled")).toInt();
    if (unjournaled > 0)
        check.message +=
            QStringLiteral(" %1 could not be written to its journal (the last on %2 UTC): the "
                           "copies of them sent to you say so, and they are missing from the "
                           "sign-ups Tandeo downloads.")
                .arg(unjournaled == 1 ? QStringLiteral("1 sign-up")
                                      : QStringLiteral("%1 sign-ups").arg(unjournaled),
                     state.value(QLatin1String("lastUnjournaled"))
                         .toString()
                         .replace(QLatin1Char('T'), QLatin1Char(' '))
                         .remove(QLatin1Char('Z')));
    return check;
}

// An empty URL is what signupScriptUrl returns when the site names no usable domain, so no request
// is made.
SiteCheck checkPublishedSite(const QUrl& script)
{
    if (script.isEmpty()) {
        SiteCheck check;
        check.message =
            QStringLiteral("Tandeo did not check whether the live site can keep sign-ups: the site "
                           "names no domain "
                           "of yours (step 1). Set it, generate the site again and publish it.");
        return check;
    }
    return checkLiveSite(script);
}

} // namespace publish
