/*
 * Keeps the records that decide whether a server is trusted: the known_hosts file for SFTP host
 * keys, and a separate line-based file for certificates trusted by hand and hosts allowed plain
 * FTP, both kept in one trust folder. Tests can redirect that folder and the authority file
 * through globals guarded by a mutex, so the transfer thread reads them consistently. Lookups read
 * the files again on every call and cache nothing. Additions only ever append a line through
 * appendLine, so a later entry for a server sits after the earlier ones. Names follow known_hosts
 * form, so one host on two ports gives two entries.
 */
#include "publish/trust.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMessageAuthenticationCode>
#include <QMutex>
#include <QMutexLocker>
#include <QtEndian>

#include <algorithm>

namespace publish {

namespace {

// Set by tests; read from the transfer thread, so guarded.
QMutex g_lock;
// Empty means the default folder under home; see trustFolder.
QString g_trustFolder;
// Empty unless a test set a file of its own.
QString g_authorityFile;

// The file's lines, appended with one more; the folder is made as OpenSSH makes ~/.ssh.
QString appendLine(const QString& path, const QByteArray& line)
{
    const QFileInfo info(path);
    QDir folder = info.dir();
    if (!folder.exists()) {
        // mkpath also creates any missing parent folders. The owner-only permissions are applied
        // only to a folder made here; a folder that already existed keeps its own.
        if (!QDir().mkpath(folder.path()))
            return QStringLiteral("could not create the folder %1").arg(folder.path());
        QFile::setPermissions(folder.path(),
                              QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    }
    QFile file(path);
    // Appending keeps every line the user had; a line is short enough to land whole.
    if (!file.open(QIODevice::Append))
        return QStringLiteral("could not write %1: %2").arg(path, file.errorString());
    // When the file does not end in a newline, a second handle reads its last byte and a newline
    // is put first, so the new entry never joins the user's last line: "a b c" with no newline
    // becomes "a b c\nNEW\n".
    QByteArray text;
    if (file.size() > 0) {
        QFile check(path);
        if (check.open(QIODevice::ReadOnly) && check.seek(file.size() - 1) && check.read(1) != "\n")
            text += '\n';
    }
    text += line + '\n';
    // A short write or a failed flush returns error text; callers treat any non-empty return as
    // failure.
    if (file.write(text) != text.size() || !file.flush())
        return QStringLiteral("could not write %1: %2").arg(path, file.errorString());
    return {};
}

// The entries of Tandeo's own trust file: "certificate SERVER FINGERPRINT" and
// "plain-ftp SERVER", where SERVER is as known_hosts names it.
QList<QStringList> trustedEntries()
{
    // A missing or unreadable file gives no entries, which means nothing is trusted.
    QList<QStringList> entries;
    QFile file(trustedServersFile());
    if (!file.open(QIODevice::ReadOnly))
        return entries;
    while (!file.atEnd()) {
        const QString line = QString::fromUtf8(file.readLine()).trimmed();
        if (line.isEmpty() || line.startsWith(QLatin1Char('#')))
            continue;
        // Empty parts are skipped, so "certificate  S  F" with doubled spaces still gives three
        // fields. The callers check the field count.
        entries << line.split(QLatin1Char(' '), Qt::SkipEmptyParts);
    }
    return entries;
}

} // namespace

QString trustFolder()
{
    QMutexLocker lock(&g_lock);
    return g_trustFolder.isEmpty() ? QDir::home().filePath(QStringLiteral(".ssh")) : g_trustFolder;
}

void setTrustFolder(const QString& path)
{
    QMutexLocker lock(&g_lock);
    g_trustFolder = path;
}

QString knownHostsFile()
{
    return QDir(trustFolder()).filePath(QStringLiteral("known_hosts"));
}

QString trustedServersFile()
{
    return QDir(trustFolder()).filePath(QStringLiteral("tandeo_trusted_servers"));
}

QString authorityFile()
{
    QMutexLocker lock(&g_lock);
    return g_authorityFile;
}

void setAuthorityFile(const QString& path)
{
    QMutexLocker lock(&g_lock);
    g_authorityFile = path;
}

QStringList sshKeyFiles()
{
    QStringList found;
    const QDir folder(trustFolder());
    // The candidates are tried in this order, and only those that exist are listed.
    for (const char* name : {"id_ed25519", "id_ecdsa", "id_rsa"})
        if (QFileInfo::exists(folder.filePath(QLatin1StringView(name))))
            found << folder.filePath(QLatin1StringView(name));
    return found;
}

QString knownHostsName(const QString& host, int port)
{
    // Example: host "h" on port 2222 gives "[h]:2222", and on port 22 plain "h".
    if (port == 22)
        return host;
    return QStringLiteral("[%1]:%2").arg(host).arg(port);
}

QString sshKeyType(const QByteArray& blob)
{
    // A blob starts with a 4-byte big-endian length, then the type name. A blob under 4 bytes, or
    // a length of 0, over 64, or past the blob's end, gives empty; a length of 11 followed by
    // "ssh-ed25519" gives that name.
    if (blob.size() < 4)
        return {};
    const quint32 length = qFromBigEndian<quint32>(blob.constData());
    if (length == 0 || length > 64 || qsizetype(length) > blob.size() - 4)
        return {};
    return QString::fromLatin1(blob.mid(4, length));
}

QString sshFingerprint(const QByteArray& blob)
{
    // The hash covers the whole blob and its base64 drops the trailing '=', matching the form
    // OpenSSH prints.
    const QByteArray hash = QCryptographicHash::hash(blob, QCryptographicHash::Sha256);
    return QStringLiteral("SHA256:") +
           QString::fromLatin1(hash.toBase64(QByteArray::OmitTrailingEquals));
}

QStringList knownHostKeyTypes(const QString& host, int port)
{
    QFile file(knownHostsFile());
    if (!file.open(QIODevice::ReadOnly))
        return {};
    const QByteArray name = knownHostsName(host, port).toUtf8();
    // A hashed name: "|1|" salt "|" HMAC-SHA1 of the name under the salt, both in base64.
    const auto matches = [&name](const QByteArray& pattern) {
        if (!pattern.startsWith("|1|"))
            return pattern == name;
        const QList<QByteArray> parts = pattern.mid(3).split('|');
        return parts.size() == 2 &&
               QMessageAuthenticationCode::hash(name, QByteArray::fromBase64(parts[0]),
                                                QCryptographicHash::Sha1) ==
                   QByteArray::fromBase64(parts[1]);
    };
    QStringList types;
    // known_hosts is a small file; a line longer than any key is not one.
    while (!file.atEnd()) {
        // simplified() trims the line and turns runs of whitespace into single spaces, so
        // splitting on ' ' gives clean fields. Each read stops at 64 KiB.
        const QByteArray line = file.readLine(64 * 1024).simplified();
        if (line.isEmpty() || line.startsWith('#') || line.startsWith('@'))
            continue;
        const QList<QByteArray> fields = line.split(' ');
        // A usable line needs at least the name patterns, the type and the key.
        if (fields.size() < 3)
            continue;
        const QList<QByteArray> patterns = fields[0].split(',');
        // Each type is listed once, even when several lines hold keys of it.
        if (std::any_of(patterns.cbegin(), patterns.cend(), matches) &&
            !types.contains(QString::fromLatin1(fields[1])))
            types << QString::fromLatin1(fields[1]);
    }
    return types;
}

bool isCheckableKeyType(const QString& type)
{
    // Any type not in this list returns false.
    static const QStringList checkable = {QStringLiteral("ssh-ed25519"),
                                          QStringLiteral("ecdsa-sha2-nistp256"),
                                          QStringLiteral("ecdsa-sha2-nistp384"),
                                          QStringLiteral("ecdsa-sha2-nistp521"),
                                          QStringLiteral("ssh-rsa"),
                                          QStringLiteral("ssh-dss")};
    return checkable.contains(type);
}

QString addKnownHost(const QString& host, int port, const QByteArray& blob)
{
    // The line written is "name type base64-blob", with the type read from the blob itself, so an
    // unreadable blob writes nothing.
    const QString type = sshKeyType(blob);
    if (type.isEmpty())
        return QStringLiteral("the server's key could not be read");
    return appendLine(knownHostsFile(), knownHostsName(host, port).toUtf8() + ' ' +
                                            type.toLatin1() + ' ' + blob.toBase64());
}

QString certificateFingerprint(const QByteArray& der)
{
    // Each of the 32 hash bytes becomes two upper-case hex digits, separated by ':'.
    return QString::fromLatin1(
        QCryptographicHash::hash(der, QCryptographicHash::Sha256).toHex(':').toUpper());
}

std::optional<QString> trustedCertificate(const QString& host, int port)
{
    const QString server = knownHostsName(host, port);
    std::optional<QString> found;
    // The last entry for a server counts.
    for (const QStringList& entry : trustedEntries())
        if (entry.size() == 3 && entry[0] == QLatin1String("certificate") && entry[1] == server)
            found = entry[2];
    return found;
}

QString trustCertificate(const QString& host, int port, const QString& fingerprint)
{
    // Older entries for the server stay in the file; trustedCertificate's last-wins rule makes
    // this one count.
    return appendLine(trustedServersFile(), "certificate " + knownHostsName(host, port).toUtf8() +
                                                ' ' + fingerprint.toLatin1());
}

bool plainFtpAllowed(const QString& host, int port)
{
    const QString server = knownHostsName(host, port);
    // One matching two-field line is enough; lines with other field counts are ignored.
    for (const QStringList& entry : trustedEntries())
        if (entry.size() == 2 && entry[0] == QLatin1String("plain-ftp") && entry[1] == server)
            return true;
    return false;
}

QString allowPlainFtp(const QString& host, int port)
{
    return appendLine(trustedServersFile(), "plain-ftp " + knownHostsName(host, port).toUtf8());
}

} // namespace publish
