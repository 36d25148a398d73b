#include "testguard.h"

#include "processtree.h"

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QList>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <sys/stat.h>
#include <unistd.h>

#ifdef Q_OS_LINUX
#include <sys/mount.h>
#endif

namespace testguard {
namespace {

// Kept in plain storage: the abnormal end reads it from a signal handler.
char g_folder[4096] = {};

// Mount points under the folder, deepest first, as /proc/self/mounts lists them.
QList<QByteArray> mountsUnder(const QByteArray& folder)
{
    QList<QByteArray> found;
    QFile mounts(QStringLiteral("/proc/self/mounts"));
    if (!mounts.open(QIODevice::ReadOnly))
        return found;
    const QList<QByteArray> lines = mounts.readAll().split('\n');
    for (const QByteArray& line : lines) {
        const QList<QByteArray> fields = line.split(' ');
        if (fields.size() < 2)
            continue;
        // Spaces and the like come octal-escaped ("\040").
        QByteArray point = fields[1];
        point.replace("\\040", " ")
            .replace("\\011", "\t")
            .replace("\\012", "\n")
            .replace("\\134", "\\");
        if (point == folder || point.startsWith(folder + '/'))
            found.prepend(point);
    }
    return found;
}

// What the program leaves when it ends: unmounted and removed.
void clearFolder()
{
    if (!g_folder[0])
        return;
    const QByteArray folder(g_folder);
#ifdef Q_OS_LINUX
    for (const QByteArray& point : mountsUnder(folder))
        ::umount2(point.constData(), MNT_DETACH);
#endif
    QDir(QFile::decodeName(folder)).removeRecursively();
}

void say(const char* text)
{
    // Standard output carries the test log; the line belongs with it.
    std::fflush(stdout);
    const ssize_t written = ::write(STDOUT_FILENO, text, std::strlen(text));
    (void)written;
}

// The abnormal end: Qt Test's watchdog aborts after it has logged the case that ran past its
// limit; a signal comes from outside. Either way the main thread may be stuck anywhere, so
// nothing here waits for it.
void abnormalEnd(int signal)
{
    say(signal == SIGABRT
            ? "testguard: the run was aborted; ending the processes it started and removing "
              "its temporary folder\n"
            : "testguard: the run was ended by a signal; ending the processes it started and "
              "removing its temporary folder\n");
    killDescendants(::getpid(), false);
    clearFolder();
    std::fflush(stdout);
    ::_exit(1);
}

} // namespace

void install(const char* program)
{
    // Long enough for the slowest case on a loaded machine with sanitizers, short enough to
    // end well before CTest's limit for the whole program.
    if (qEnvironmentVariableIsEmpty("QTEST_FUNCTION_TIMEOUT"))
        qputenv("QTEST_FUNCTION_TIMEOUT", "120000");

    const QString name = QFileInfo(QFile::decodeName(program)).fileName();
    const QByteArray pattern = QFile::encodeName(
        QDir(QDir::tempPath()).filePath(QStringLiteral("tandeo-%1-XXXXXX").arg(name)));
    QByteArray buffer = pattern;
    if (::mkdtemp(buffer.data()) && size_t(buffer.size()) < sizeof g_folder) {
        // Others may pass through, as through the system's temporary folder: tests run servers
        // as another user (a web server as "nobody") on files the test made inside.
        ::chmod(buffer.constData(), 0711);
        std::memcpy(g_folder, buffer.constData(), size_t(buffer.size()) + 1);
        qputenv("TMPDIR", buffer);
    }

    struct sigaction action {};
    action.sa_handler = abnormalEnd;
    sigemptyset(&action.sa_mask);
    // Installed before Qt Test's own handlers, which then leave these signals to it.
    for (int signal : {SIGABRT, SIGTERM, SIGINT, SIGHUP})
        ::sigaction(signal, &action, nullptr);
}

int finish(int status)
{
    QList<pid_t> left;
    for (pid_t pid : descendants(::getpid())) {
        QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
        if (!stat.open(QIODevice::ReadOnly))
            continue;
        const QByteArray line = stat.readAll();
        // A child that has ended and waits to be reaped is no longer running.
        if (line.mid(line.lastIndexOf(')') + 2, 1) != "Z")
            left << pid;
    }
    for (pid_t pid : left) {
        QFile cmdline(QStringLiteral("/proc/%1/cmdline").arg(pid));
        const QByteArray command =
            cmdline.open(QIODevice::ReadOnly) ? cmdline.readAll().replace('\0', ' ') : QByteArray();
        std::printf("FAIL!  : the tests left a process running: %d %s\n", int(pid),
                    command.constData());
    }
    if (!left.isEmpty()) {
        killDescendants(::getpid(), false);
        status = 1;
    }
    const QList<QByteArray> mounts =
        g_folder[0] ? mountsUnder(QByteArray(g_folder)) : QList<QByteArray>();
    for (const QByteArray& point : mounts)
        std::printf("FAIL!  : the tests left a file system mounted: %s\n", point.constData());
    if (!mounts.isEmpty())
        status = 1;
    clearFolder();
    std::fflush(stdout);
    return status;
}

const char* temporaryFolder()
{
    return g_folder;
}

} // namespace testguard
