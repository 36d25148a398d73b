/*
 * Keeps, for each destination, the list of site paths published there, in a file under
 * trustFolder()/tandeo_published named by the SHA-1 hex of the destination's text. The record's
 * first line repeats that text, so publishedFiles accepts the file only when it matches.
 * recordPublishedFiles writes the whole list at once and returns an error reason, or empty on
 * success.
 */
#include "publish/record.h"

#include "platform/textfile.h"
#include "publish/trust.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSet>

namespace publish {

namespace {

// A record larger than this is not one Tandeo wrote.
constexpr qint64 kLargestRecord = 4 * 1024 * 1024;

QString destination(const Connection& c)
{
    return QStringLiteral("%1://%2@%3:%4 %5")
        .arg(protocolName(c.protocol), c.user, c.host.trimmed().toLower())
        .arg(c.effectivePort())
        .arg(c.remotePath(QString()));
}

} // namespace

bool isSitePath(const QString& relative)
{
    // A site path is relative, at most 1024 characters, and outside tandeo-data/.
    if (relative.isEmpty() || relative.size() > 1024 || relative.startsWith(QLatin1Char('/')) ||
        relative.startsWith(QLatin1String("tandeo-data/")))
        return false;
    for (const QChar c : relative)
        if (c.unicode() < 0x20 || c.unicode() == 0x7f || c == QLatin1Char('\\'))
            return false;
    // Every segment must be a real name, so "a//b", "a/" and "../x" are refused.
    for (const QString& part : relative.split(QLatin1Char('/')))
        if (part.isEmpty() || part == QLatin1String(".") || part == QLatin1String(".."))
            return false;
    return true;
}

QString publishedRecordFile(const Connection& connection)
{
    const QByteArray key =
        QCryptographicHash::hash(destination(connection).toUtf8(), QCryptographicHash::Sha1)
            .toHex();
    return QDir(trustFolder())
        .filePath(QStringLiteral("tandeo_published/") + QString::fromLatin1(key));
}

QStringList publishedFiles(const Connection& connection)
{
    QFile file(publishedRecordFile(connection));
    // A missing, unreadable or over-4-MiB record reads as no files.
    if (!file.open(QIODevice::ReadOnly) || file.size() > kLargestRecord)
        return {};
    QStringList files;
    QSet<QString> seen;
    const QList<QByteArray> lines = file.readAll().split('\n');
    // The first line names the destination; a record of another (a hash that met another
    // by chance, or a file copied by hand) is not this one's.
    if (lines.isEmpty() ||
        QString::fromUtf8(lines.front()) != QStringLiteral("# ") + destination(connection))
        return {};
    // The empty piece after the final newline fails isSitePath and is dropped, and so are repeated
    // paths.
    for (qsizetype n = 1; n < lines.size(); ++n) {
        const QString path = QString::fromUtf8(lines[n]);
        if (isSitePath(path) && !seen.contains(path)) {
            seen.insert(path);
            files << path;
        }
    }
    return files;
}

QString recordPublishedFiles(const Connection& connection, const QStringList& files)
{
    QByteArray text = "# " + destination(connection).toUtf8() + '\n';
    // Paths that fail isSitePath are left out of the record.
    for (const QString& path : files)
        if (isSitePath(path))
            text += path.toUtf8() + '\n';
    const QString path = publishedRecordFile(connection);
    QDir().mkpath(QFileInfo(path).path());
    try {
        platform::writeFileWhole(path, text);
    } catch (const platform::TextFileError& error) {
        return error.reason;
    }
    return {};
}

} // namespace publish
