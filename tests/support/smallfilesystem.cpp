/*
 * Mounts a tmpfs of the requested size on a temporary folder or on the folder given, and unmounts
 * it when the object is destroyed. When mounting is not possible, the reason is kept for whyNot()
 * instead. fillUp writes 1 KiB blocks into one file until the file system holding a folder is
 * nearly full.
 */
#include "smallfilesystem.h"

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QStorageInfo>

#include <cerrno>
#include <cstring>

#ifdef Q_OS_LINUX
#include <sys/mount.h>
#endif

SmallFileSystem::SmallFileSystem(qint64 bytes, bool readOnly, const QString& at) : m_at(at)
{
#ifdef Q_OS_LINUX
    if (!m_folder.isValid()) {
        m_whyNot = QStringLiteral("no temporary folder");
        return;
    }
    if (!at.isEmpty())
        QDir().mkpath(at);
    // The size is in bytes. The mode lets any user write into the mounted folder, whatever the
    // mounting user is.
    const QByteArray options = "size=" + QByteArray::number(bytes) + ",mode=0777";
    const unsigned long flags = readOnly ? MS_RDONLY : 0;
    // path() is the given folder when there is one, otherwise the temporary folder. "tandeo-test"
    // is only the source name the mount is listed under.
    if (::mount("tandeo-test", QFile::encodeName(path()).constData(), "tmpfs", flags,
                options.constData()) != 0) {
        m_whyNot = QStringLiteral("a tmpfs cannot be mounted here (%1)")
                       .arg(QString::fromLocal8Bit(std::strerror(errno)));
        return;
    }
    m_mounted = true;
#else
    Q_UNUSED(bytes);
    Q_UNUSED(readOnly);
    Q_UNUSED(at);
    m_whyNot = QStringLiteral("mounting a tmpfs needs Linux");
#endif
}

SmallFileSystem::~SmallFileSystem()
{
#ifdef Q_OS_LINUX
    // MNT_DETACH unmounts lazily, so this still succeeds while files inside are open; the
    // temporary folder is removed after it.
    if (m_mounted)
        ::umount2(QFile::encodeName(path()).constData(), MNT_DETACH);
#endif
}

void fillUp(const QString& folder, qint64 left)
{
    QFile filler(QDir(folder).filePath(QStringLiteral("filler")));
    // Unbuffered, so each block reaches the file system at once and the next free-space check sees
    // it.
    if (!filler.open(QIODevice::WriteOnly | QIODevice::Unbuffered))
        return;
    const QByteArray block(1024, 'f');
    // Free space is checked before each 1024-byte block. Filling stops once fewer than `left`
    // bytes are free, or when a write comes up short, as on a full disk.
    while (QStorageInfo(folder).bytesAvailable() >= left)
        if (filler.write(block) != block.size())
            break;
}
