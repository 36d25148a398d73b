/*
 * Finds every descendant of a process by reading each /proc/<pid>/stat into a parent-to-children
 * map and walking that map breadth first from the root. killDescendants() then stops the tree,
 * lists it again and kills it.
 */
#include "processtree.h"

#include <QDir>
#include <QFile>
#include <QMultiHash>

#include <csignal>

QList<pid_t> descendants(pid_t root)
{
    QMultiHash<pid_t, pid_t> children;
    const QStringList entries = QDir(QStringLiteral("/proc")).entryList(QDir::Dirs);
    for (const QString& entry : entries) {
        bool number = false;
        const pid_t pid = entry.toInt(&number);
        if (!number)
            continue;
        QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
        if (!stat.open(QIODevice::ReadOnly))
            continue;
        const QByteArray line = stat.readAll();
        // "pid (name) state ppid ...": the name may hold spaces and brackets.
        const QList<QByteArray> fields = line.mid(line.lastIndexOf(')') + 2).split(' ');
        // After the last ')' and its space come the state and then the parent pid, so "7 (a) b) S
        // 3 ..." gives the fields S and 3 and maps 3 to 7.
        if (fields.size() > 1)
            children.insert(pid_t(fields[1].toInt()), pid);
    }
    QList<pid_t> found;
    QList<pid_t> queue{root};
    while (!queue.isEmpty()) {
        const pid_t pid = queue.takeFirst();
        for (pid_t child : children.values(pid)) {
            found << child;
            queue << child;
        }
    }
    return found;
}

void killDescendants(pid_t root, bool withRoot)
{
    // Stopped first, so that none of them starts another while the list is made.
    const QList<pid_t> all = descendants(root);
    for (pid_t pid : all)
        ::kill(pid, SIGSTOP);
    // Listed again after the stop, to reach children forked between the first listing and their
    // parent's SIGSTOP.
    for (pid_t pid : descendants(root))
        ::kill(pid, SIGKILL);
    for (pid_t pid : all)
        ::kill(pid, SIGKILL);
    if (withRoot)
        ::kill(root, SIGKILL);
}
