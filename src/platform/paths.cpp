#include "platform/paths.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>

namespace platform {

namespace {

const QString kResourceFolderName = QStringLiteral("tautils");

QString& resourceOverride()
{
    static QString path;
    return path;
}

// The folder's real path where it exists, so that two spellings of one folder compare equal.
QString canonicalFolder(const QString& path)
{
    const QFileInfo info(path);
    const QString resolved = info.canonicalFilePath();
    return resolved.isEmpty() ? QDir::cleanPath(info.absoluteFilePath()) : resolved;
}

} // namespace

QString applicationFolder()
{
    return QCoreApplication::applicationDirPath();
}

QString documentsFolder()
{
    return QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
}

QStringList resourceFolderPlaces()
{
    const QDir program(applicationFolder());
    QStringList places{
        program.filePath(kResourceFolderName),
        QDir::cleanPath(program.filePath(QStringLiteral("../share/tandeo/") + kResourceFolderName)),
    };
    for (const QString& data :
         QStandardPaths::standardLocations(QStandardPaths::GenericDataLocation))
        places << QDir(data).filePath(QStringLiteral("tandeo/") + kResourceFolderName);
    places.removeDuplicates();
    return places;
}

QString resourceFolder()
{
    if (!resourceOverride().isEmpty())
        return resourceOverride();
    const QStringList places = resourceFolderPlaces();
    for (const QString& place : places)
        if (QFileInfo(place).isDir())
            return place;
    return places.constFirst();
}

void setResourceFolder(const QString& path)
{
    resourceOverride() = path;
}

bool isResourceFolder(const QString& folder)
{
    QStringList folders = resourceFolderPlaces();
    folders.prepend(resourceFolder());
    const QString wanted = canonicalFolder(folder);
#if defined(Q_OS_WIN) || defined(Q_OS_DARWIN)
    constexpr Qt::CaseSensitivity fileNameCase = Qt::CaseInsensitive;
#else
    constexpr Qt::CaseSensitivity fileNameCase = Qt::CaseSensitive;
#endif
    for (const QString& place : folders)
        if (QFileInfo(place).isDir() && canonicalFolder(place).compare(wanted, fileNameCase) == 0)
            return true;
    return false;
}

} // namespace platform
