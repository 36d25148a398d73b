#include "generator/sitestaging.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLockFile>
#include <QRegularExpression>
#include <QSaveFile>
#include <QTemporaryDir>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <dirent.h>
#include <fcntl.h>
#include <optional>
#include <sys/stat.h>
#include <unistd.h>

namespace generator {

namespace {

using platform::TextFileError;

// Inside a staging folder: the journal of an entry-by-entry move, and where the entries it
// replaces wait until the move is complete.
const QString kJournal = QStringLiteral(".tandeo-journal");
const QString kAside = QStringLiteral(".earlier");
// A staging folder made inside the output folder.
const QString kInsidePrefix = QStringLiteral(".tandeo-new-");

// Beyond this many items the output folder is not carried over into a new one: the site is
// moved in entry by entry instead (a folder chosen by mistake, such as the home folder, is
// neither linked item by item nor exchanged under the programs that have it open).
constexpr int kMostCarried = 5000;

QByteArray native(const QString& path)
{
    return QFile::encodeName(path);
}

QByteArray child(const QByteArray& folder, const QByteArray& name)
{
    return folder + '/' + name;
}

// The names in a folder, as bytes: whatever a name holds, it is used as it stands.
QList<QByteArray> namesIn(const QByteArray& folder, bool* ok = nullptr)
{
    QList<QByteArray> names;
    DIR* dir = ::opendir(folder.constData());
    if (ok)
        *ok = dir != nullptr;
    if (!dir)
        return names;
    while (const dirent* entry = ::readdir(dir)) {
        const QByteArray name(entry->d_name);
        if (name != "." && name != "..")
            names << name;
    }
    ::closedir(dir);
    return names;
}

bool statOf(const QByteArray& path, struct stat& info)
{
    return ::lstat(path.constData(), &info) == 0;
}

// Flushes a folder's entries to the disk: what was made or moved in it survives a power cut.
void syncFolder(const QByteArray& folder)
{
    const int fd = ::open(folder.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        return;
    ::fsync(fd);
    ::close(fd);
}

void syncTree(const QByteArray& folder)
{
    for (const QByteArray& name : namesIn(folder)) {
        struct stat info {};
        if (statOf(child(folder, name), info) && S_ISDIR(info.st_mode))
            syncTree(child(folder, name));
    }
    syncFolder(folder);
}

// Removes an item at every depth; a link is removed itself, never followed. A folder of the
// tree that does not allow changes is opened up first (the tree is going). False when
// something stayed.
bool removeTree(const QByteArray& path)
{
    struct stat info {};
    if (!statOf(path, info))
        return errno == ENOENT;
    if (!S_ISDIR(info.st_mode))
        return ::unlink(path.constData()) == 0 || errno == ENOENT;
    if ((info.st_mode & S_IRWXU) != S_IRWXU)
        ::chmod(path.constData(), (info.st_mode & 07777) | S_IRWXU);
    bool removed = true;
    for (const QByteArray& name : namesIn(path))
        removed = removeTree(child(path, name)) && removed;
    return (::rmdir(path.constData()) == 0 || errno == ENOENT) && removed;
}

// Gives a new item the owner, group and rights of the one it stands for. The owner can only be
// given by root; anyone may keep a group of their own.
bool takeOver(const QByteArray& path, const struct stat& of)
{
    if (::lchown(path.constData(), ::geteuid() == 0 ? of.st_uid : uid_t(-1), of.st_gid) != 0)
        return false;
    return S_ISLNK(of.st_mode) || ::chmod(path.constData(), of.st_mode & 07777) == 0;
}

// Whether every item of the folder can be carried into a new folder as it is: each a file, a
// folder or a link on the folder's own disk, each this user's (root may link any), and not too
// many.
bool carriable(const QByteArray& folder, dev_t disk, int& count)
{
    for (const QByteArray& name : namesIn(folder)) {
        struct stat info {};
        const QByteArray path = child(folder, name);
        if (!statOf(path, info) || info.st_dev != disk || ++count > kMostCarried)
            return false;
        if (::geteuid() != 0 && info.st_uid != ::geteuid())
            return false;
        if (S_ISDIR(info.st_mode)) {
            if (!carriable(path, disk, count))
                return false;
        } else if (!S_ISREG(info.st_mode) && !S_ISLNK(info.st_mode)) {
            return false;
        }
    }
    return true;
}

// Whether a running program works in the folder or in a folder inside it (a shell, a server
// started there): after an exchange it would be left in the earlier folder, which goes.
bool someoneWorksIn(const QByteArray& folder)
{
    for (const QByteArray& pid : namesIn("/proc")) {
        if (pid.isEmpty() || !std::isdigit(uchar(pid.at(0))))
            continue;
        QByteArray where(4096, '\0');
        const ssize_t length =
            ::readlink(("/proc/" + pid + "/cwd").constData(), where.data(), where.size());
        if (length <= 0)
            continue;
        where.truncate(length);
        if (where == folder || where.startsWith(folder + '/'))
            return true;
    }
    return false;
}

// Makes at "to" the item that stands at "from": the same file through a new link, a link to
// the same place, or a folder made anew with everything in it carried the same way. False on
// the first failure, errno telling why.
bool carry(const QByteArray& from, const QByteArray& to)
{
    struct stat info {};
    if (!statOf(from, info))
        return false;
    if (S_ISREG(info.st_mode))
        return ::link(from.constData(), to.constData()) == 0;
    if (S_ISLNK(info.st_mode)) {
        QByteArray target(info.st_size > 0 ? info.st_size + 1 : 4096, '\0');
        const ssize_t length = ::readlink(from.constData(), target.data(), target.size());
        if (length < 0)
            return false;
        target.truncate(length);
        return ::symlink(target.constData(), to.constData()) == 0 && takeOver(to, info);
    }
    if (!S_ISDIR(info.st_mode)) {
        errno = EPERM;
        return false;
    }
    if (::mkdir(to.constData(), S_IRWXU) != 0)
        return false;
    for (const QByteArray& name : namesIn(from))
        if (!carry(child(from, name), child(to, name)))
            return false;
    if (!takeOver(to, info))
        return false;
    const struct timespec times[2] = {info.st_atim, info.st_mtim};
    ::utimensat(AT_FDCWD, to.constData(), times, AT_SYMLINK_NOFOLLOW);
    return true;
}

// Moves into the new folder whatever appeared in the earlier one while the new one was made:
// nothing of the owner's goes with the earlier site. Site entries are passed over.
void salvage(const QByteArray& earlier, const QByteArray& current, const QList<QByteArray>& site)
{
    for (const QByteArray& name : namesIn(earlier)) {
        if (site.contains(name))
            continue;
        const QByteArray from = child(earlier, name);
        const QByteArray to = child(current, name);
        struct stat there {};
        if (!statOf(to, there)) {
            ::rename(from.constData(), to.constData());
            continue;
        }
        struct stat here {};
        if (statOf(from, here) && S_ISDIR(here.st_mode) && S_ISDIR(there.st_mode) &&
            here.st_ino != there.st_ino)
            salvage(from, to, {});
    }
}

QString reasonOf(int error)
{
    return platform::systemReason(error);
}

TextFileError placeError(const QString& output, int error)
{
    return TextFileError(TextFileError::Operation::Write, output,
                         QStringLiteral("the new site could not be put in place (%1)")
                             .arg(reasonOf(error)));
}

// The staging folders a run makes for a folder: beside it, named after it; inside it.
QRegularExpression besidePattern(const QString& folderName)
{
    return QRegularExpression(QStringLiteral("^\\.%1\\.tandeo-[A-Za-z0-9]{6}$")
                                  .arg(QRegularExpression::escape(folderName)));
}

QRegularExpression insidePattern()
{
    return QRegularExpression(
        QStringLiteral("^%1[A-Za-z0-9]{6}$").arg(QRegularExpression::escape(kInsidePrefix)));
}

// The entries of a staged site: everything in the staging folder but its own bookkeeping.
QStringList stagedEntries(const QString& staging)
{
    QStringList entries;
    for (const QByteArray& name : namesIn(native(staging))) {
        const QString entry = QFile::decodeName(name);
        if (entry != kJournal && entry != kAside)
            entries << entry;
    }
    entries.sort();
    return entries;
}

// The journal of a move: the entries that go in, then those that only go.
struct Journal {
    QStringList placed;
    QStringList removed;
};

void writeJournal(const QString& staging, const Journal& journal)
{
    QByteArray text;
    for (const QString& name : journal.placed)
        text += "place " + name.toUtf8() + '\n';
    for (const QString& name : journal.removed)
        text += "remove " + name.toUtf8() + '\n';
    QSaveFile file(QDir(staging).filePath(kJournal));
    if (!file.open(QIODevice::WriteOnly) || file.write(text) != text.size() || !file.commit())
        throw TextFileError(TextFileError::Operation::Write, file.fileName(), file.errorString());
    syncFolder(native(staging));
}

std::optional<Journal> readJournal(const QString& staging)
{
    QFile file(QDir(staging).filePath(kJournal));
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    Journal journal;
    for (const QByteArray& line : file.readAll().split('\n')) {
        if (line.startsWith("place "))
            journal.placed << QString::fromUtf8(line.mid(6));
        else if (line.startsWith("remove "))
            journal.removed << QString::fromUtf8(line.mid(7));
    }
    return journal;
}

// Carries out a journalled move, from wherever an earlier attempt stopped: an entry still
// staged goes in (what stands in its way aside first), an entry that only goes is put aside.
// Each step can be repeated; after the last the output folder holds the whole new site. False
// when a step failed, errno telling why.
bool moveIn(const QString& staging, const QString& output, const Journal& journal)
{
    const QByteArray aside = native(QDir(staging).filePath(kAside));
    if (::mkdir(aside.constData(), S_IRWXU) != 0 && errno != EEXIST)
        return false;
    const QByteArray from = native(staging);
    const QByteArray to = native(output);
    struct stat info {};
    const auto putAside = [&](const QByteArray& name) {
        if (!statOf(child(to, name), info))
            return true;
        return ::rename(child(to, name).constData(), child(aside, name).constData()) == 0;
    };
    for (const QString& entry : journal.placed) {
        const QByteArray name = QFile::encodeName(entry);
        if (!statOf(child(from, name), info))
            continue; // in place already
        // A file goes over the earlier one in one step; a folder cannot, and waits aside.
        if (S_ISDIR(info.st_mode) && !putAside(name))
            return false;
        if (::rename(child(from, name).constData(), child(to, name).constData()) != 0)
            return false;
    }
    for (const QString& entry : journal.removed)
        if (!putAside(QFile::encodeName(entry)))
            return false;
    syncFolder(to);
    return true;
}

// Undoes a journalled move that failed: each entry put in goes back to the staging folder and
// what it replaced comes back from aside. False when something could not go back.
bool moveOut(const QString& staging, const QString& output, const Journal& journal)
{
    const QByteArray aside = native(QDir(staging).filePath(kAside));
    const QByteArray from = native(staging);
    const QByteArray to = native(output);
    struct stat info {};
    bool undone = true;
    const auto bringBack = [&](const QByteArray& name) {
        if (statOf(child(aside, name), info) &&
            ::rename(child(aside, name).constData(), child(to, name).constData()) != 0)
            undone = false;
    };
    for (const QString& entry : journal.placed) {
        const QByteArray name = QFile::encodeName(entry);
        if (!statOf(child(from, name), info) && statOf(child(to, name), info) &&
            ::rename(child(to, name).constData(), child(from, name).constData()) != 0)
            undone = false;
        bringBack(name);
    }
    for (const QString& entry : journal.removed)
        bringBack(QFile::encodeName(entry));
    syncFolder(to);
    return undone;
}

// What an interrupted run left in one staging folder: a journalled move is completed; then the
// staging folder goes (the new site before it was put in place, or the earlier one after).
void settle(const QString& staging, const QString& output)
{
    if (const std::optional<Journal> journal = readJournal(staging))
        moveIn(staging, output, *journal);
    removeTree(native(staging));
}

// The output folder as the run works on it: a link to a folder is followed, so that the
// folder itself, never the link, is replaced.
QString resolved(const QString& output)
{
    const QFileInfo info(output);
    const QString canonical = info.canonicalFilePath();
    return canonical.isEmpty() ? QDir::cleanPath(info.absoluteFilePath()) : canonical;
}

} // namespace

SiteStaging::SiteStaging(const QString& output) : m_output(resolved(output))
{
    const QFileInfo info(m_output);
    const QByteArray parent = native(info.absolutePath());
    struct stat above {};
    const bool folderThere = statOf(native(m_output), m_folder) && S_ISDIR(m_folder.st_mode);
    // Beside the folder only on the folder's own disk, where a move is a rename.
    const bool sameDisk = folderThere && statOf(parent, above) &&
                          m_folder.st_dev == above.st_dev && m_folder.st_ino != above.st_ino;
    // A folder that does not allow changes is not replaced behind its back either.
    int count = 0;
    const bool exchangeable = sameDisk && ::access(native(m_output).constData(), W_OK) == 0 &&
                              carriable(native(m_output), m_folder.st_dev, count) &&
                              !someoneWorksIn(native(m_output));
    if (sameDisk) {
        QTemporaryDir beside(QDir(info.absolutePath())
                                 .filePath(QLatin1Char('.') + info.fileName() +
                                           QStringLiteral(".tandeo-XXXXXX")));
        if (beside.isValid()) {
            beside.setAutoRemove(false);
            m_path = beside.path();
            // The new folder will be the output folder: it must be able to take the earlier
            // one's owner and group, or the site is moved in entry by entry.
            m_exchange = exchangeable &&
                         ::lchown(native(m_path).constData(),
                                  ::geteuid() == 0 ? m_folder.st_uid : uid_t(-1),
                                  m_folder.st_gid) == 0;
            return;
        }
    }
    // A parent that takes no new folder, or a disk of its own: inside the output folder.
    QTemporaryDir inside(QDir(m_output).filePath(kInsidePrefix + QStringLiteral("XXXXXX")));
    if (!inside.isValid())
        throw TextFileError(TextFileError::Operation::Write,
                            QDir(m_output).filePath(QStringLiteral("index.html")),
                            platform::folderDeniedReason(m_output, inside.errorString()));
    inside.setAutoRemove(false);
    m_path = inside.path();
}

SiteStaging::~SiteStaging()
{
    if (!m_path.isEmpty())
        removeTree(native(m_path));
}

QString SiteStaging::filePath(const QString& name) const
{
    return QDir(m_path).filePath(name);
}

TextFileError SiteStaging::asOutputError(const TextFileError& error) const
{
    QString where = error.path;
    const QString staged = m_path + QLatin1Char('/');
    if (where.startsWith(staged))
        where = QDir(m_output).filePath(where.mid(staged.size()));
    return TextFileError(error.operation, where, error.reason);
}

void SiteStaging::keep(const QByteArray& relative)
{
    const QByteArray from = child(native(m_output), relative);
    const QByteArray to = child(native(m_path), relative);
    // Its folders, as far as they are not staged yet.
    for (qsizetype slash = relative.indexOf('/'); slash > 0;
         slash = relative.indexOf('/', slash + 1))
        if (::mkdir(child(native(m_path), relative.left(slash)).constData(), S_IRWXU) != 0 &&
            errno != EEXIST)
            break;
    if (carry(from, to))
        return;
    // Not on the same disk (a folder of its own mounted inside): a copy.
    const int error = errno;
    if (QFile::copy(QFile::decodeName(from), QFile::decodeName(to)) &&
        QFile::setPermissions(QFile::decodeName(to),
                              QFileInfo(QFile::decodeName(from)).permissions()))
        return;
    throw TextFileError(TextFileError::Operation::Write, QFile::decodeName(from),
                        QStringLiteral("it could not be kept (%1)").arg(reasonOf(error)));
}

void SiteStaging::commit()
{
    const QStringList siteEntries = stagedEntries(m_path);
    const QDir output(m_output);
    // A folder of the user's own where a file of the site goes is not replaced.
    for (const QString& name : siteEntries) {
        const QFileInfo target(output.filePath(name));
        if (!QFileInfo(filePath(name)).isDir() && target.isDir() && !target.isSymLink())
            throw TextFileError(TextFileError::Operation::Write, target.filePath(),
                                QStringLiteral("a folder of that name is there"));
    }
    // A file that is replaced keeps the rights of the earlier one: the owner's, the group's and
    // the others'.
    for (const QString& name : siteEntries) {
        struct stat earlier {};
        if (statOf(native(output.filePath(name)), earlier) && S_ISREG(earlier.st_mode) &&
            QFileInfo(filePath(name)).isFile())
            ::chmod(native(filePath(name)).constData(), earlier.st_mode & 07777);
    }
    if (m_exchange)
        commitByExchange(siteEntries);
    else
        commitEntryByEntry(siteEntries);
}

void SiteStaging::commitByExchange(const QStringList& siteEntries)
{
    const QByteArray staging = native(m_path);
    const QByteArray output = native(m_output);
    QList<QByteArray> site;
    for (const QString& name : siteEntries + m_removed)
        site << native(name);
    // Everything else of the output folder, as it is.
    for (const QByteArray& name : namesIn(output)) {
        if (site.contains(name))
            continue;
        if (!carry(child(output, name), child(staging, name))) {
            const int error = errno;
            throw TextFileError(TextFileError::Operation::Write,
                                QDir(m_output).filePath(QFile::decodeName(name)),
                                QStringLiteral("it could not be carried into the new site (%1)")
                                    .arg(reasonOf(error)));
        }
    }
    if (::chmod(staging.constData(), m_folder.st_mode & 07777) != 0)
        throw placeError(m_output, errno);
    syncTree(staging);
    if (::renameat2(AT_FDCWD, staging.constData(), AT_FDCWD, output.constData(),
                    RENAME_EXCHANGE) != 0) {
        const int error = errno;
        // A file system that cannot exchange two folders: the entries are moved in.
        if (error == EINVAL || error == ENOSYS || error == EOPNOTSUPP) {
            commitEntryByEntry(siteEntries);
            return;
        }
        throw placeError(m_output, error);
    }
    syncFolder(native(QFileInfo(m_output).absolutePath()));
    // The earlier folder is beside now, under the staging folder's name; the destructor
    // removes it.
    salvage(staging, output, site);
}

void SiteStaging::commitEntryByEntry(const QStringList& siteEntries)
{
    syncTree(native(m_path));
    const Journal journal{siteEntries, m_removed};
    writeJournal(m_path, journal);
    if (moveIn(m_path, m_output, journal))
        return;
    const int error = errno;
    // Back as it was, when every step can be undone; else the journal stays with the staged
    // site, and the next run completes the move.
    if (moveOut(m_path, m_output, journal)) {
        QFile::remove(QDir(m_path).filePath(kJournal));
        throw placeError(m_output, error);
    }
    m_path.clear();
    throw PartlyPlacedError(placeError(m_output, error));
}

namespace {

void collectFiles(const QByteArray& folder, const QByteArray& prefix, QList<QByteArray>& files)
{
    for (const QByteArray& name : namesIn(folder)) {
        struct stat info {};
        if (!statOf(child(folder, name), info))
            continue;
        if (S_ISDIR(info.st_mode))
            collectFiles(child(folder, name), prefix + name + '/', files);
        else
            files << prefix + name;
    }
}

} // namespace

QList<QByteArray> filesUnder(const QString& folder)
{
    QList<QByteArray> files;
    collectFiles(native(folder), QByteArray(), files);
    std::sort(files.begin(), files.end());
    return files;
}

void finishInterruptedGeneration(const QString& output)
{
    const QString folder = resolved(output);
    const QFileInfo info(folder);
    if (!info.isDir())
        return;
    const QByteArray parent = native(info.absolutePath());
    const QRegularExpression beside = besidePattern(info.fileName());
    for (const QByteArray& name : namesIn(parent)) {
        struct stat item {};
        if (beside.match(QFile::decodeName(name)).hasMatch() &&
            statOf(child(parent, name), item) && S_ISDIR(item.st_mode))
            settle(QFile::decodeName(child(parent, name)), folder);
    }
    const QRegularExpression inside = insidePattern();
    for (const QByteArray& name : namesIn(native(folder))) {
        struct stat item {};
        const QByteArray path = child(native(folder), name);
        if (inside.match(QFile::decodeName(name)).hasMatch() && statOf(path, item) &&
            S_ISDIR(item.st_mode))
            settle(QFile::decodeName(path), folder);
    }
}

bool settleBeforeUse(const QString& folder)
{
    const GenerationLock lock(folder);
    if (!lock.held())
        return false;
    finishInterruptedGeneration(folder);
    return true;
}

struct GenerationLock::Private {
    std::unique_ptr<QLockFile> lock;
};

GenerationLock::GenerationLock(const QString& output) : d(std::make_unique<Private>())
{
    const QFileInfo info(resolved(output));
    for (const QString& path :
         {QDir(info.absolutePath())
              .filePath(QLatin1Char('.') + info.fileName() + QStringLiteral(".tandeo-lock")),
          QDir(info.absoluteFilePath()).filePath(QStringLiteral(".tandeo-lock"))}) {
        auto lock = std::make_unique<QLockFile>(path);
        lock->setStaleLockTime(0);
        if (lock->tryLock(0)) {
            d->lock = std::move(lock);
            m_held = true;
            return;
        }
        if (lock->error() == QLockFile::LockFailedError)
            return; // another run holds the folder
    }
    // Neither place takes a file: nothing can be staged either, and the run says so.
    m_held = true;
}

GenerationLock::~GenerationLock() = default;

} // namespace generator
