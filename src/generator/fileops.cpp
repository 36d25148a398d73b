#include "generator/fileops.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStringList>

namespace generator {

namespace {

constexpr QDir::Filters kEveryItem =
    QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot;

bool isLink(const QFileInfo& item)
{
    return item.isSymLink() || item.isJunction();
}

using platform::TextFileError;

// Copies one file's bytes whole into the destination file, replacing one that is there only
// once the copy is complete. Throws TextFileError.
void copyFile(const QFileInfo& source, const QString& destination)
{
    const QString path = source.absoluteFilePath();
    // A pipe or a device would block the copy or never end.
    if (!source.isFile())
        throw TextFileError(TextFileError::Operation::Read, path,
                            QStringLiteral("not a regular file"));
    QFile in(path);
    if (!in.open(QIODevice::ReadOnly))
        throw TextFileError(TextFileError::Operation::Read, path, in.errorString());
    platform::WholeFileWriter out(destination);
    char buffer[64 * 1024];
    for (;;) {
        const qint64 got = in.read(buffer, sizeof buffer);
        if (got < 0)
            throw TextFileError(TextFileError::Operation::Read, path, in.errorString());
        if (got == 0)
            break;
        out.write(buffer, got);
    }
    out.commit();
}

// folders holds the canonical paths of the folders being copied, so that a link back to one of
// them does not copy forever. With whole set, the first step that fails throws TextFileError;
// otherwise it is passed over and the walk goes on.
void copyItem(const QFileInfo& source, const QString& destinationFolder, QStringList& folders,
              bool whole)
{
    const QString target = QDir(destinationFolder).filePath(source.fileName());
    if (!source.isDir()) {
        if (!source.exists()) {
            if (whole)
                throw TextFileError(TextFileError::Operation::Read, source.absoluteFilePath(),
                                    QStringLiteral("the file does not exist"));
            return;
        }
        try {
            copyFile(source, target);
        } catch (const TextFileError&) {
            if (whole)
                throw;
        }
        return;
    }
    const QString canonical = source.canonicalFilePath();
    // Copying a folder onto itself would only rewrite its files.
    if (folders.contains(canonical) || QFileInfo(target).canonicalFilePath() == canonical)
        return;
    QDir().mkdir(target);
    if (!QFileInfo(target).isDir()) {
        if (whole)
            throw TextFileError(TextFileError::Operation::Write, target,
                                QStringLiteral("the folder could not be made"));
        return;
    }
    folders.append(canonical);
    const QFileInfoList items =
        QDir(source.absoluteFilePath()).entryInfoList(kEveryItem, QDir::Name);
    for (const QFileInfo& item : items)
        copyItem(QFileInfo(item.absoluteFilePath()), target, folders, whole);
    folders.removeLast();
}

} // namespace

void CopyFileorFolder(const QString& source, const QString& destinationFolder)
{
    QStringList folders;
    copyItem(QFileInfo(source), destinationFolder, folders, false);
}

void copyWhole(const QString& source, const QString& destinationFolder)
{
    QStringList folders;
    copyItem(QFileInfo(source), destinationFolder, folders, true);
}

void DeleteFilesFromFolder(const QString& folder)
{
    const QFileInfo info(folder);
    if (!info.isDir() || isLink(info))
        return;
    const QFileInfoList items = QDir(folder).entryInfoList(kEveryItem, QDir::Name);
    for (const QFileInfo& item : items)
        deleteItem(item.absoluteFilePath());
}

void deleteItem(const QString& path)
{
    const QFileInfo item(path);
    if (item.isDir() && !isLink(item)) {
        DeleteFilesFromFolder(path);
        QDir().rmdir(path);
    } else {
        // A file, or a link (working or not) that goes and leaves what it points to alone.
        QFile::remove(path);
    }
}

QString LoadText(const QString& path)
{
    return platform::readTextFile(path).text;
}

void WriteText(const QString& path, const QString& text, platform::Unrepresentable fallback)
{
    platform::writeTextFile(path, text, platform::TextEncoding::windows1252(), fallback);
}

} // namespace generator
