/*
 * Finds the folder of bundled resources and tells whether a folder is one of its places. It also
 * shows names whose bytes are not UTF-8 in a form a message can hold. resourceFolder looks first
 * at the override set by setResourceFolder, then walks the list resourceFolderPlaces builds.
 * isResourceFolder compares both sides through canonicalFolder, so links and other spellings
 * match.
 */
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
    // Empty means no override is set.
    static QString path;
    return path;
}

// The folder's real path where it exists, so that two spellings of one folder compare equal.
QString canonicalFolder(const QString& path)
{
    const QFileInfo info(path);
    const QString resolved = info.canonicalFilePath();
    // canonicalFilePath is empty for a path that does not exist; the cleaned absolute path still
    // lets "a/../b" and "b" compare equal.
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
    // Keeps the first of any places that coincide, so the search order stays as built.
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
    // The list always starts with the place beside the program, so it is never empty here.
    return places.constFirst();
}

void setResourceFolder(const QString& path)
{
    resourceOverride() = path;
}

bool isResourceFolder(const QString& folder)
{
    QStringList folders = resourceFolderPlaces();
    // Put in front so that a folder set by setResourceFolder matches as well.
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

bool nameLostInDecoding(const QString& path)
{
    if (!path.contains(QChar::ReplacementCharacter))
        return false;
    const QFileInfo info(path);
    // A path that still exists names a file whose real name holds U+FFFD. A dangling link counts
    // as present too.
    return !info.exists() && !info.isSymLink();
}

QString undecodableNameReason()
{
    return QStringLiteral("its name holds characters that are not UTF-8 text, which Tandeo "
                          "cannot use as they stand; please rename it (or the folder it is in) "
                          "and try again");
}

QString undecodableName(const QByteArray& name)
{
    // The length of the well-formed UTF-8 sequence at a byte, 0 when there is none.
    const auto sequence = [&name](qsizetype at) -> int {
        const auto byte = [&name](qsizetype n) { return uchar(name.at(n)); };
        const uchar lead = byte(at);
        if (lead < 0x80)
            return 1;
        int length = 0;
        uchar low = 0x80;
        uchar high = 0xbf;
        // 0xC0 and 0xC1 are left out, since they only start overlong forms; 0xF4's limit keeps
        // code points at or below U+10FFFF.
        if (lead >= 0xc2 && lead <= 0xdf) {
            length = 2;
        } else if (lead >= 0xe0 && lead <= 0xef) {
            length = 3;
            low = lead == 0xe0 ? 0xa0 : 0x80; // no overlong form
            high = lead == 0xed ? 0x9f : 0xbf; // no surrogate
        } else if (lead >= 0xf0 && lead <= 0xf4) {
            length = 4;
            low = lead == 0xf0 ? 0x90 : 0x80;
            high = lead == 0xf4 ? 0x8f : 0xbf;
        } else {
            return 0;
        }
        // A sequence cut off by the end of the name is invalid, as is a second byte outside the
        // lead's range.
        if (at + length > name.size() || byte(at + 1) < low || byte(at + 1) > high)
            return 0;
        for (int n = 2; n < length; ++n)
            if (byte(at + n) < 0x80 || byte(at + n) > 0xbf)
                return 0;
        return length;
    };
    QString shown;
    bool odd = false;
    // For the bytes "a", 0xE9, "b", the byte 0xE9 leads a three-byte sequence but only one byte
    // follows. It therefore becomes "\xE9", and the result is "a\xE9b".
    for (qsizetype at = 0; at < name.size();) {
        const int length = sequence(at);
        if (length == 0) {
            shown += QStringLiteral("\\x") +
                     QString::number(uchar(name.at(at)), 16).toUpper().rightJustified(2, u'0');
            odd = true;
            ++at;
            continue;
        }
        shown += QString::fromUtf8(name.mid(at, length));
        at += length;
    }
    // Empty when every byte was valid UTF-8, which tells callers the name needs no showing.
    return odd ? shown : QString();
}

} // namespace platform
