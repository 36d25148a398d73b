// The test guard that every test program runs under: a case that hangs fails under its own
// name, and nothing the program started, mounted or created outlives it, however it ends.
// Each case runs this program once more as a child that misbehaves on purpose.

#include "apptest.h"
#include "smallfilesystem.h"
#include "testguard.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <unistd.h>

namespace {

constexpr char kChildVariable[] = "TANDEO_GUARD_CHILD";

bool isChild()
{
    return !qEnvironmentVariableIsEmpty(kChildVariable);
}

// What the child makes and never gives back, reachable from here so that the leak checker of
// the sanitizer build does not count it.
QTemporaryDir* g_dir = nullptr;
SmallFileSystem* g_disk = nullptr;
QProcess* g_sleeper = nullptr;

// A process the child starts and does not end, in a session of its own as servers make them.
qint64 startSleeper()
{
    auto* sleeper = g_sleeper = new QProcess;
    sleeper->setChildProcessModifier([] { ::setsid(); });
    sleeper->start(QStringLiteral("/bin/sleep"), {QStringLiteral("600")});
    sleeper->waitForStarted();
    return sleeper->processId();
}

bool running(qint64 pid)
{
    // Reaped by init soon after it is killed; a zombie still answers kill(0).
    for (int i = 0; i < 50; ++i) {
        QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
        if (!stat.open(QIODevice::ReadOnly))
            return false;
        const QByteArray line = stat.readAll();
        if (line.mid(line.lastIndexOf(')') + 2, 1) == "Z")
            return false;
        QThread::msleep(40);
    }
    return true;
}

bool mounted(const QString& folder)
{
    QFile mounts(QStringLiteral("/proc/self/mounts"));
    return mounts.open(QIODevice::ReadOnly) &&
           mounts.readAll().contains(' ' + QFile::encodeName(folder) + ' ');
}

struct ChildRun {
    int exitCode = -1;
    QString output;
    QString folder;
    QString mount;
    qint64 pid = 0;
};

ChildRun runChild(const QString& testCase)
{
    QProcess child;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QLatin1StringView(kChildVariable), QStringLiteral("1"));
    environment.insert(QStringLiteral("QTEST_FUNCTION_TIMEOUT"), QStringLiteral("3000"));
    environment.insert(QStringLiteral("QTEST_DISABLE_STACK_DUMP"), QStringLiteral("1"));
    child.setProcessEnvironment(environment);
    child.setProcessChannelMode(QProcess::MergedChannels);
    child.start(QCoreApplication::applicationFilePath(), {testCase});
    ChildRun run;
    if (!child.waitForFinished(60000)) {
        child.kill();
        child.waitForFinished();
        run.output = QStringLiteral("the child did not end within a minute");
        return run;
    }
    run.exitCode = child.exitStatus() == QProcess::NormalExit ? child.exitCode() : -2;
    run.output = QString::fromLocal8Bit(child.readAll());
    const QRegularExpressionMatch said =
        QRegularExpression(QStringLiteral("GUARD folder=(\\S+) mount=(\\S*) pid=(\\d+)"))
            .match(run.output);
    run.folder = said.captured(1);
    run.mount = said.captured(2);
    run.pid = said.captured(3).toLongLong();
    return run;
}

// What the child has made when it starts to misbehave: a file in a temporary folder, a small
// file system when it may mount one, and a process.
void makeThingsToClearUp()
{
    auto* dir = g_dir = new QTemporaryDir;
    QFile file(dir->filePath(QStringLiteral("work.txt")));
    file.open(QIODevice::WriteOnly);
    file.write("in progress");
    file.close();
    auto* disk = g_disk = new SmallFileSystem(64 * 1024);
    const qint64 pid = startSleeper();
    std::printf("GUARD folder=%s mount=%s pid=%lld\n", testguard::temporaryFolder(),
                disk->isMounted() ? qPrintable(disk->path()) : "", pid);
    std::fflush(stdout);
}

} // namespace

class TestGuard : public QObject {
    Q_OBJECT

private slots:
    // What the child runs.
    void hangs();
    void leavesAProcess();

    // What the suite checks.
    void aHangingCaseFailsByNameAndLeavesNothing();
    void aProcessLeftRunningFailsTheRun();
};

void TestGuard::hangs()
{
    if (!isChild())
        QSKIP("run by aHangingCaseFailsByNameAndLeavesNothing");
    makeThingsToClearUp();
    // Stuck outside any event loop, as a write loop that never ends would be.
    for (;;)
        QThread::msleep(50);
}

void TestGuard::leavesAProcess()
{
    if (!isChild())
        QSKIP("run by aProcessLeftRunningFailsTheRun");
    makeThingsToClearUp();
}

void TestGuard::aHangingCaseFailsByNameAndLeavesNothing()
{
    QElapsedTimer clock;
    clock.start();
    const ChildRun run = runChild(QStringLiteral("hangs"));
    QVERIFY2(!run.folder.isEmpty() && run.pid > 0, qPrintable(run.output));
    QCOMPARE(run.exitCode, 1);
    QVERIFY2(run.output.contains(QStringLiteral("FAIL!  : TestGuard::hangs()")),
             qPrintable(run.output));
    QVERIFY2(clock.elapsed() < 30000, qPrintable(QString::number(clock.elapsed())));
    QVERIFY2(!running(run.pid), qPrintable(run.output));
    if (!run.mount.isEmpty())
        QVERIFY2(!mounted(run.mount), qPrintable(run.mount));
    QVERIFY2(!QFileInfo::exists(run.folder), qPrintable(run.folder));
}

void TestGuard::aProcessLeftRunningFailsTheRun()
{
    const ChildRun run = runChild(QStringLiteral("leavesAProcess"));
    QVERIFY2(!run.folder.isEmpty() && run.pid > 0, qPrintable(run.output));
    QCOMPARE(run.exitCode, 1);
    QVERIFY2(
        run.output.contains(
            QStringLiteral("the tests left a process running: %1 /bin/sleep 600").arg(run.pid)),
        qPrintable(run.output));
    QVERIFY2(!running(run.pid), qPrintable(run.output));
    QVERIFY2(!QFileInfo::exists(run.folder), qPrintable(run.folder));
}

TANDEO_TEST_MAIN(TestGuard)

#include "tst_guard.moc"
