// A generation killed at each step that changes a folder: the output folder holds the whole
// earlier site or the whole new one at that very moment, and the next run completes the new one
// and leaves nothing of the interrupted run behind. The kills come from strace's fault
// injection, at the n-th call of one system call, into the program itself ("tandeo generate").

#include "apptest.h"
#include "generator/sitestaging.h"
#include "resourcefixture.h"
#include "signingsecret.h"
#include "smallfilesystem.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMap>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

#include <algorithm>

#include <unistd.h>

namespace {

const QString kProgram = QStringLiteral(TANDEO_BUILD_DIR "/tandeo");
const QString kProject = QStringLiteral(TANDEO_TEST_DATA_DIR "/project/store.tdo");

// The calls that make, move or remove an item of a folder.
const QStringList kCalls = {"rename", "renameat", "renameat2", "unlink", "unlinkat", "rmdir",
                            "link",   "linkat",   "symlink",   "mkdir",  "mkdirat"};

// Everything in a folder at every depth, as the owner would compare it: each folder, each link
// and where it points, each file with its rights and bytes (the sign-up script's secret left
// out, as a new folder gets a new one).
using Snapshot = QMap<QString, QByteArray>;

void snapshotInto(const QString& folder, const QString& prefix, Snapshot& snapshot)
{
    const QFileInfoList items = QDir(folder).entryInfoList(
        QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Name);
    for (const QFileInfo& item : items) {
        const QString name = prefix + item.fileName();
        if (item.isSymLink()) {
            QByteArray target(4096, '\0');
            const ssize_t length = ::readlink(QFile::encodeName(item.filePath()).constData(),
                                              target.data(), target.size());
            snapshot[name] = "link to " + target.left(std::max<ssize_t>(length, 0));
        } else if (item.isDir()) {
            snapshot[name] = "folder";
            snapshotInto(item.filePath(), name + "/", snapshot);
        } else {
            QFile file(item.filePath());
            file.open(QIODevice::ReadOnly);
            snapshot[name] = QByteArray::number(int(item.permissions()), 16) + " " +
                             withoutSecret(file.readAll());
        }
    }
}

Snapshot snapshotOf(const QString& folder)
{
    Snapshot snapshot;
    snapshotInto(folder, QString(), snapshot);
    return snapshot;
}

// Which items differ between two snapshots, to say what a mix was made of.
QStringList differences(const Snapshot& a, const Snapshot& b)
{
    QStringList names;
    for (auto it = a.cbegin(); it != a.cend(); ++it)
        if (b.value(it.key()) != it.value())
            names << it.key();
    for (auto it = b.cbegin(); it != b.cend(); ++it)
        if (!a.contains(it.key()))
            names << it.key();
    return names;
}

struct Run {
    bool finished = false;
    bool killed = false;
    int status = -1;
    QString output;
};

Run run(const QString& program, const QStringList& arguments)
{
    QProcess process;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    for (const char* name : {"QT_QPA_PLATFORM", "DISPLAY", "WAYLAND_DISPLAY"})
        environment.remove(QString::fromLatin1(name));
    // The leak check of a sanitizer build traces the program itself, which cannot be done
    // under strace; the runs without strace keep it.
    if (program.endsWith(QLatin1String("/strace")) &&
        environment.contains(QStringLiteral("ASAN_OPTIONS")))
        environment.insert(QStringLiteral("ASAN_OPTIONS"),
                           environment.value(QStringLiteral("ASAN_OPTIONS")) +
                               QStringLiteral(":detect_leaks=0"));
    process.setProcessEnvironment(environment);
    process.setProcessChannelMode(QProcess::MergedChannels);
    process.start(program, arguments);
    Run result;
    result.finished = process.waitForFinished(120000);
    if (!result.finished) {
        process.kill();
        process.waitForFinished();
    }
    result.output = QString::fromLocal8Bit(process.readAll());
    result.killed = process.exitStatus() == QProcess::CrashExit || process.exitCode() == 128 + 9;
    result.status = process.exitCode();
    return result;
}

QStringList generateArguments(const QString& folder)
{
    return {QStringLiteral("generate"), kProject, folder, QStringLiteral("--overwrite")};
}

bool copyFolder(const QString& from, const QString& to)
{
    const Run copy = run(QStringLiteral("cp"), {QStringLiteral("-a"), from, to});
    return copy.finished && copy.status == 0;
}

// Every item of a folder, hidden ones too.
QStringList entriesOf(const QString& folder)
{
    return QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::System |
                                      QDir::NoDotAndDotDot,
                                  QDir::Name);
}

enum class Start {
    EmptyFolder,  // a folder of its own, empty
    EarlierSite,  // an earlier site and the owner's own files
    DiskOfItsOwn, // the same on a disk of its own, where the folder cannot be exchanged
};

} // namespace

class TestInterruption : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void killAtEachStep_data();
    void killAtEachStep();

private:
    // Makes the folder the generation starts from, in a parent of its own.
    bool prepare(Start start, const QString& folder,
                 std::unique_ptr<SmallFileSystem>& disk) const;

    QTemporaryDir m_root;
    QString m_earlier; // the earlier site with the owner's files, as made once
    QMap<Start, Snapshot> m_after; // the folder after a whole generation
    QMap<Start, QList<std::pair<QString, int>>> m_points; // each call and its count
    QString m_whyNot;
};

bool TestInterruption::prepare(Start start, const QString& folder,
                               std::unique_ptr<SmallFileSystem>& disk) const
{
    if (!QDir().mkpath(QFileInfo(folder).absolutePath()))
        return false;
    switch (start) {
    case Start::EmptyFolder:
        return QDir().mkpath(folder);
    case Start::EarlierSite:
        return copyFolder(m_earlier, folder);
    case Start::DiskOfItsOwn:
        disk = std::make_unique<SmallFileSystem>(4 * 1024 * 1024, false, folder);
        if (!disk->isMounted())
            return false;
        for (const QString& name : entriesOf(m_earlier))
            if (!copyFolder(m_earlier + "/" + name, folder + "/" + name))
                return false;
        return true;
    }
    return false;
}

void TestInterruption::initTestCase()
{
    QVERIFY(m_root.isValid());
    const QString strace = QStandardPaths::findExecutable(QStringLiteral("strace"));
    if (strace.isEmpty())
        QSKIP("strace is not installed");
    const Run probe = run(strace, {"-f", "-qq", "-o", "/dev/null", "true"});
    if (!probe.finished || probe.status != 0)
        QSKIP(qPrintable("strace cannot trace here: " + probe.output));

    // The earlier site: a whole generation, each of its files then changed, with the owner's
    // own files, folders and links around it.
    m_earlier = m_root.filePath("earlier");
    QVERIFY(QDir().mkpath(m_earlier));
    const Run first = run(kProgram, generateArguments(m_earlier));
    QVERIFY2(first.finished && first.status == 0, qPrintable(first.output));
    const Snapshot generated = snapshotOf(m_earlier);
    for (auto it = generated.cbegin(); it != generated.cend(); ++it) {
        const QString path = m_earlier + "/" + it.key();
        if (QFileInfo(path).isFile()) {
            QFile file(path);
            QVERIFY(file.open(QIODevice::Append));
            file.write("\n<!-- the earlier site -->\n");
        }
    }
    QVERIFY(QDir(m_earlier).mkpath("downloads/2025"));
    QVERIFY(writeBytes(m_earlier + "/downloads/2025/report.pdf", "the owner's report"));
    QVERIFY(writeBytes(m_earlier + "/mine.txt", "the owner's notes"));
    QVERIFY(writeBytes(m_earlier + "/.htaccess", "Options -Indexes\n"));
    QVERIFY(QFile::setPermissions(m_earlier + "/mine.txt",
                                  QFileDevice::ReadOwner | QFileDevice::WriteOwner));
    QVERIFY(QFile::link("mine.txt", m_earlier + "/notes"));
    if (QFileInfo(m_earlier + "/img").isDir())
        QVERIFY(writeBytes(m_earlier + "/img/own-photo.jpg", "the owner's photo"));

    for (const Start start : {Start::EmptyFolder, Start::EarlierSite, Start::DiskOfItsOwn}) {
        const QString base = m_root.filePath(QStringLiteral("reference-%1").arg(int(start)));
        std::unique_ptr<SmallFileSystem> disk;
        if (!prepare(start, base + "/out", disk)) {
            if (start == Start::DiskOfItsOwn) {
                m_whyNot = disk ? disk->whyNot() : QStringLiteral("no disk");
                continue;
            }
            QFAIL("the starting folder could not be made");
        }
        // Each call that names the folder's parent, counted as strace counts it: the n-th
        // call of its kind in the whole run.
        const QString trace = base + ".trace";
        const Run traced = run(strace, QStringList{"-f", "-qq", "-o", trace, "-e",
                                                   "trace=" + kCalls.join(','), kProgram} +
                                           generateArguments(base + "/out"));
        QVERIFY2(traced.finished && traced.status == 0, qPrintable(traced.output));
        m_after[start] = snapshotOf(base + "/out");
        QFile log(trace);
        QVERIFY(log.open(QIODevice::ReadOnly));
        QMap<QString, int> seen;
        const QRegularExpression call(QStringLiteral("^(?:\\d+\\s+)?(\\w+)\\("));
        for (const QByteArray& line : log.readAll().split('\n')) {
            const QRegularExpressionMatch match = call.match(QString::fromLocal8Bit(line));
            if (!match.hasMatch() || !kCalls.contains(match.captured(1)))
                continue;
            const int n = ++seen[match.captured(1)];
            if (line.contains(QFile::encodeName(base)))
                m_points[start] << std::pair{match.captured(1), n};
        }
        QVERIFY2(m_points[start].size() > 5, "too few steps were seen to be worth a test");
    }
    // The folder an earlier site is generated over holds the owner's items afterwards too.
    const Snapshot over = m_after[Start::EarlierSite];
    for (const char* name : {"downloads/2025/report.pdf", "mine.txt", ".htaccess", "notes"})
        QVERIFY2(over.contains(name), qPrintable(name));
    // Generation writes a .htaccess of its own too: the owner's rules are still in it, first
    // (after the rights the snapshot puts before a file's bytes).
    const QByteArray rules = over.value(".htaccess");
    QVERIFY2(rules.mid(rules.indexOf(' ') + 1).startsWith("Options -Indexes\n"),
             rules.constData());
}

void TestInterruption::killAtEachStep_data()
{
    QTest::addColumn<int>("start");
    QTest::addColumn<QString>("call");
    QTest::addColumn<int>("n");
    const QMap<Start, QString> names{{Start::EmptyFolder, "an empty folder"},
                                     {Start::EarlierSite, "an earlier site"},
                                     {Start::DiskOfItsOwn, "a disk of its own"}};
    for (auto it = m_points.cbegin(); it != m_points.cend(); ++it)
        for (const auto& [call, n] : it.value())
            QTest::addRow("%s, %s #%d", qPrintable(names[it.key()]), qPrintable(call), n)
                << int(it.key()) << call << n;
    if (!m_points.contains(Start::DiskOfItsOwn))
        QTest::addRow("a disk of its own") << int(Start::DiskOfItsOwn) << QString() << 0;
}

void TestInterruption::killAtEachStep()
{
    QFETCH(int, start);
    QFETCH(QString, call);
    QFETCH(int, n);
    if (call.isEmpty())
        QSKIP(qPrintable("no disk of its own: " + m_whyNot));
    static int count = 0;
    const QString parent = m_root.filePath(QStringLiteral("case-%1").arg(++count));
    const QString folder = parent + "/out";
    std::unique_ptr<SmallFileSystem> disk;
    QVERIFY(prepare(Start(start), folder, disk));
    const Snapshot before = snapshotOf(folder);
    const Snapshot after = m_after[Start(start)];

    const Run killed = run(QStandardPaths::findExecutable(QStringLiteral("strace")),
                           QStringList{"-f", "-qq", "-o", "/dev/null", "-e", "trace=" + call, "-e",
                            QStringLiteral("inject=%1:signal=KILL:when=%2").arg(call).arg(n),
                            kProgram} +
                               generateArguments(folder));
    QVERIFY2(killed.finished && killed.killed,
             qPrintable(QStringLiteral("the run was not killed (%1): %2")
                            .arg(killed.status)
                            .arg(killed.output)));
    const Snapshot now = snapshotOf(folder);
    if (Start(start) == Start::DiskOfItsOwn) {
        // Moved in entry by entry: each item the earlier one or the new one, whole.
        for (auto it = now.cbegin(); it != now.cend(); ++it)
            if (!it.key().startsWith(".tandeo-"))
                QVERIFY2(before.value(it.key()) == it.value() ||
                             after.value(it.key()) == it.value(),
                         qPrintable(it.key()));
    } else {
        QVERIFY2(now == before || now == after,
                 qPrintable("a mix: " + differences(now, after).join(", ") + " new, " +
                            differences(now, before).join(", ") + " not as before"));
    }

    // Settling what was left (as the next run does first, and a publish before it sends the
    // site) leaves the whole earlier site or the whole new one, and nothing staged; the lock of
    // the killed run is taken over.
    QVERIFY(generator::settleBeforeUse(folder));
    const Snapshot settled = snapshotOf(folder);
    QVERIFY2(settled == before || settled == after,
             qPrintable("settled as a mix: " + differences(settled, after).join(", ") + " new, " +
                        differences(settled, before).join(", ") + " not as before"));
    QCOMPARE(entriesOf(parent), QStringList{"out"});

    // The next run completes the new site, and nothing of the interrupted one is left.
    const Run next = run(kProgram, generateArguments(folder));
    QVERIFY2(next.finished && next.status == 0, qPrintable(next.output));
    const Snapshot completed = snapshotOf(folder);
    QVERIFY2(completed == after,
             qPrintable("not the new site: " + differences(completed, after).join(", ")));
    QCOMPARE(entriesOf(parent), QStringList{"out"});
}

TANDEO_TEST_MAIN(TestInterruption)
#include "tst_interruption.moc"
