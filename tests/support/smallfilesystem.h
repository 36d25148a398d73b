#pragma once

#include <QString>
#include <QTemporaryDir>

// A small file system of its own (a tmpfs of a few pages) mounted on a temporary folder, or on
// the folder given (made when missing), to see what the program does when a disk fills up. Mounting
// needs the right to mount (root in the test runs); without it, or on a system without tmpfs,
// whyNot says why and tests skip.
class SmallFileSystem {
public:
    explicit SmallFileSystem(qint64 bytes, bool readOnly = false, const QString& at = {});
    ~SmallFileSystem();
    SmallFileSystem(const SmallFileSystem&) = delete;
    SmallFileSystem& operator=(const SmallFileSystem&) = delete;

    bool isMounted() const { return m_mounted; }
    QString path() const { return m_at.isEmpty() ? m_folder.path() : m_at; }
    QString whyNot() const { return m_whyNot; }

private:
    QTemporaryDir m_folder;
    QString m_at;
    bool m_mounted = false;
    QString m_whyNot;
};

// Fills the file system that holds the folder until fewer than `left` bytes are free, with a
// file named "filler" in the folder.
void fillUp(const QString& folder, qint64 left);
