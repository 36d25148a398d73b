/*
 * Checks the page addresses entered for the site and lists those a visitor likely cannot reach,
 * each with an https form that was probably meant. doubtfulUrls gathers the addresses and lets
 * through those that isWebAddress accepts or that name an existing file of the output folder. For
 * each remaining address, suggestion builds the https form, and doubtfulUrlsWarning turns the list
 * into a question for the user.
 */
#include "generator/siteurls.h"

#include "generator/generation.h"

#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>
#include <QUrl>

namespace generator {

namespace {

// The scheme of an address ("mailto" in "mailto:ann@example.com"), or empty for a relative one.
bool hasScheme(const QString& url)
{
    static const QRegularExpression scheme(QStringLiteral("^[A-Za-z][A-Za-z0-9+.-]*:"));
    const qsizetype end = url.indexOf(QRegularExpression(QStringLiteral("[/?#]")));
    return scheme.match(end < 0 ? url : url.left(end)).hasMatch();
}

// A relative address names a file of the output folder (its query and fragment aside).
bool inOutputFolder(const QString& url, const QString& outputFolder)
{
    // Query and fragment are cut before decoding, so "thank%20you.html?id=1#top" checks the file
    // "thank you.html"; an empty path or one with a backslash never counts.
    QString path = url.section(QLatin1Char('#'), 0, 0).section(QLatin1Char('?'), 0, 0);
    path = QUrl::fromPercentEncoding(path.toUtf8());
    if (path.isEmpty() || path.contains(QLatin1Char('\\')))
        return false;
    const QFileInfo file(QDir(outputFolder).filePath(path));
    // A folder counts only when it holds an index.html.
    return file.isFile() || (file.isDir() && QFileInfo::exists(file.filePath() + "/index.html"));
}

QString suggestion(const QString& url, const QString& domain)
{
    QString rest = url;
    rest.remove(QRegularExpression(QStringLiteral("^[A-Za-z][A-Za-z0-9+.-]*:/*")));
    while (rest.startsWith(QLatin1Char('/')))
        rest.remove(0, 1);
    const QString first = rest.section(QLatin1Char('/'), 0, 0);
    const bool looksLikeHost =
        first.startsWith(QLatin1String("www."), Qt::CaseInsensitive) ||
        (first.contains(QLatin1Char('.')) && rest.contains(QLatin1Char('/')));
    QString host = domain;
    host.remove(QRegularExpression(QStringLiteral("^[A-Za-z]+://")));
    while (host.endsWith(QLatin1Char('/')))
        host.chop(1);
    if (looksLikeHost || host.isEmpty())
        return QStringLiteral("https://") + rest;
    return QStringLiteral("https://%1/%2").arg(host, rest);
}

} // namespace

bool isWebAddress(const QString& url)
{
    static const QRegularExpression absolute(QStringLiteral("^https?://[^/?#\\\\@\\s]+"),
                                             QRegularExpression::CaseInsensitiveOption);
    if (absolute.match(url).hasMatch())
        return true;
    // A leading "//" names another host rather than a path on the site.
    return url.startsWith(QLatin1Char('/')) && !url.startsWith(QLatin1String("//")) &&
           !url.contains(QLatin1Char('\\'));
}

QList<DoubtfulUrl> doubtfulUrls(const PageValues& values, const QString& outputFolder)
{
    QList<std::pair<QString, QString>> urls;
    // Only one of thanks page and sales letter is checked, as the thanks box picks.
    if (values.thanksChecked)
        urls.append({QStringLiteral("Thanks page"), values.thanksURL.trimmed()});
    else
        urls.append({QStringLiteral("Sales letter"), values.salesLetterURL.trimmed()});
    if (values.choicesMode)
        for (int n = 0; n < 5; ++n)
            urls.append(
                {QStringLiteral("Choice %1 page").arg(n + 1), values.choiceURL[n].trimmed()});
    urls.append({QStringLiteral("Privacy policy"), values.privacyURL.trimmed()});

    QList<DoubtfulUrl> doubtful;
    for (const auto& [what, url] : urls) {
        if (url.isEmpty() || isWebAddress(url))
            continue;
        // An address with a scheme is never looked up as a file, so "ftp:thanks.html" is listed
        // even when thanks.html exists.
        if (!hasScheme(url) && inOutputFolder(url, outputFolder))
            continue;
        doubtful.append({what, url, suggestion(url, values.domain.trimmed())});
    }
    return doubtful;
}

QString doubtfulUrlsWarning(const QList<DoubtfulUrl>& urls)
{
    QString text = QStringLiteral("These page addresses may not work on your web site:\n");
    for (const DoubtfulUrl& url : urls)
        text += QStringLiteral("\n%1: %2\n    perhaps you meant %3\n")
                    .arg(url.what, url.url, url.suggestion);
    text += QStringLiteral(
        "\nA page address should start with https:// (or http://), or name a page that is in "
        "the output folder. Visitors sent to any other address see only a plain \"Thank you\" "
        "or a missing page.\n\nContinue to generate the code anyway?");
    return text;
}

} // namespace generator
