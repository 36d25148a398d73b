// Publishing through publish::Session::upload, against the usual command-line clients on the
// same servers and the same trees: OpenSSH's sftp in batch mode for SFTP (Debian's sshd) and
// lftp's reverse mirror for FTPS (pyftpdlib with a throw-away authority), both on 127.0.0.1.
// Two trees: 500 files of 2 KB in five folders, and 5 files of 20 MB. The remote folder is
// removed before every run, so each run sends everything; after every run the server must hold
// every file at its size, or the benchmark ends with a failure.

#include "harness.h"
#include "publish/connection.h"
#include "publish/transfer.h"
#include "publish/trust.h"
#include "publishservers.h"

#include <QCoreApplication>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QMap>
#include <QProcess>
#include <QRandomGenerator>
#include <QTemporaryDir>

#include <cstdio>
#include <functional>

namespace {

constexpr int kRepetitions = 5;
constexpr double kGoal = 1.2;

// Ends the benchmark through main, so that the servers and the temporary folders go with it.
struct Failure {
    QString what;
};

[[noreturn]] void fail(const QString& what)
{
    throw Failure{what};
}

// Relative path to size.
using Sizes = QMap<QString, qint64>;

Sizes treeSizes(const QString& root)
{
    Sizes sizes;
    QDirIterator it(root, QDir::Files | QDir::Hidden | QDir::NoDotAndDotDot,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        sizes.insert(QDir(root).relativeFilePath(path), QFileInfo(path).size());
    }
    return sizes;
}

// Writes `count` files of `size` random bytes, spread evenly over the folders ("" for the top
// of the tree), and returns their paths relative to the root.
QStringList writeTree(const QString& root, const QStringList& folders, int count, qint64 size)
{
    QRandomGenerator generator(count);
    QByteArray bytes(size, Qt::Uninitialized);
    QStringList files;
    for (int n = 0; n < count; ++n) {
        const QString folder = folders[n % folders.size()];
        const QString relative = (folder.isEmpty() ? QString() : folder + QLatin1Char('/')) +
                                 QStringLiteral("file%1.%2")
                                     .arg(n, 3, 10, QLatin1Char('0'))
                                     .arg(QLatin1StringView(size > 4096 ? "bin" : "html"));
        QDir(root).mkpath(QFileInfo(QDir(root).filePath(relative)).path());
        generator.fillRange(reinterpret_cast<quint32*>(bytes.data()), size / 4);
        QFile file(QDir(root).filePath(relative));
        if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != size)
            fail(QStringLiteral("cannot write %1").arg(file.fileName()));
        files << relative;
    }
    return files;
}

// Nobody at the keyboard: the host key and the authority are trusted beforehand.
class NoQuestions final : public publish::Questions {
public:
    bool trustNewHostKey(const QString&, const QString&, const QString&) override { return false; }
    bool trustCertificate(const QString&, const QString&, const QString&) override { return false; }
    bool allowPlainFtp(const QString&) override { return false; }
    bool progress(const publish::Progress&) override { return true; }
};

std::function<void()> tandeoUpload(const publish::Connection& connection, const QString& local,
                                   const QStringList& files)
{
    return [=] {
        NoQuestions questions;
        publish::Session session(connection, questions);
        const publish::UploadResult result = session.upload(local, files);
        if (result.outcome != publish::UploadResult::Outcome::Published)
            fail(QStringLiteral("Tandeo's upload: ") + result.message);
    };
}

// A client program run to its end, with a home of its own so that no configuration of the
// user's comes in.
std::function<void()> client(const QString& program, const QStringList& arguments,
                             const QString& home)
{
    return [=] {
        QProcess process;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("HOME"), home);
        environment.remove(QStringLiteral("SSH_AUTH_SOCK"));
        process.setProcessEnvironment(environment);
        process.setProcessChannelMode(QProcess::MergedChannels);
        process.start(program, arguments);
        if (!process.waitForFinished(-1) || process.exitStatus() != QProcess::NormalExit ||
            process.exitCode() != 0)
            fail(program + QStringLiteral(" failed: ") + QString::fromLocal8Bit(process.readAll()) +
                 process.errorString());
    };
}

// Measures both alternately, removing the remote folder before every run (each client creates
// it) and checking after every run (untimed, before the next one starts) that it holds the tree.
bool measure(const QString& name, const QString& remote, const Sizes& expected,
             const std::function<void()>& tandeo, const std::function<void()>& baseline)
{
    const char* last = nullptr;
    auto check = [&] {
        if (!last)
            return;
        const Sizes found = treeSizes(remote);
        if (found != expected) {
            QStringList wrong;
            for (auto it = expected.cbegin(); it != expected.cend(); ++it)
                if (found.value(it.key(), -1) != it.value())
                    wrong << it.key();
            for (auto it = found.cbegin(); it != found.cend(); ++it)
                if (!expected.contains(it.key()))
                    wrong << it.key();
            fail(QStringLiteral("%1: after %2 the server holds %3 files, %4 wrong or extra: %5")
                     .arg(name, QLatin1StringView(last))
                     .arg(found.size())
                     .arg(wrong.size())
                     .arg(wrong.mid(0, 5).join(QStringLiteral(", "))));
        }
        last = nullptr;
    };
    auto prepare = [&] {
        check();
        if (!QDir(remote).removeRecursively())
            fail(QStringLiteral("cannot remove %1").arg(remote));
    };
    const auto [subject, base] = bench::medianPair(
        [&] {
            tandeo();
            last = "Tandeo";
        },
        [&] {
            baseline();
            last = "the baseline";
        },
        kRepetitions, prepare);
    check();
    return bench::report(name, subject, base, kGoal);
}

bool run()
{
    QTemporaryDir work;
    if (!work.isValid())
        fail(QStringLiteral("no temporary folder"));
    const QDir dir(work.path());
    dir.mkpath(QStringLiteral("home"));
    const QString home = dir.filePath(QStringLiteral("home"));
    // Tandeo's SSH agent is not asked either: the key of the fixture is the only one tried.
    qunsetenv("SSH_AUTH_SOCK");

    struct Tree {
        const char* name;
        QString root;
        QStringList files;
        Sizes sizes;
    };
    Tree trees[] = {
        {"500 files of 2 KB", dir.filePath(QStringLiteral("small")), {}, {}},
        {"5 files of 20 MB", dir.filePath(QStringLiteral("large")), {}, {}},
    };
    trees[0].files = writeTree(trees[0].root,
                               {QString(), QStringLiteral("img"), QStringLiteral("pages"),
                                QStringLiteral("pages/archive"), QStringLiteral("scripts")},
                               500, 2 * 1024);
    trees[1].files = writeTree(trees[1].root, {QString()}, 5, 20 * 1024 * 1024);
    for (Tree& tree : trees)
        tree.sizes = treeSizes(tree.root);

    SshServer ssh;
    FtpServer ftp;
    for (const QString& error : {ssh.start(), ftp.start()})
        if (!error.isEmpty())
            fail(error);
    publish::setTrustFolder(ssh.clientFolder());
    QFile knownHosts(publish::knownHostsFile());
    if (!knownHosts.open(QIODevice::Append) || knownHosts.write(ssh.knownHostsLine()) < 0)
        fail(QStringLiteral("cannot write known_hosts"));
    knownHosts.close();
    publish::setAuthorityFile(ftp.authorityFile());

    const publish::Connection sftp = ssh.connection();
    const publish::Connection ftps = ftp.connection();
    const QString ftpsRemote = ftp.rootFolder() + QLatin1Char('/') + ftps.folder;

    bool met = true;
    for (const Tree& tree : trees) {
        // OpenSSH's client: one recursive put into the same folder, the fixture's key only.
        const QString batch = dir.filePath(QStringLiteral("batch-%1").arg(tree.files.size()));
        QFile file(batch);
        if (!file.open(QIODevice::WriteOnly) || file.write(QStringLiteral("put -r \"%1\" \"%2\"\n")
                                                               .arg(tree.root, sftp.folder)
                                                               .toLocal8Bit()) < 0)
            fail(QStringLiteral("cannot write %1").arg(batch));
        file.close();
        const auto sftpClient =
            client(QStringLiteral("sftp"),
                   {QStringLiteral("-q"), QStringLiteral("-b"), batch, QStringLiteral("-P"),
                    QString::number(sftp.effectivePort()), QStringLiteral("-F"),
                    QStringLiteral("/dev/null"), QStringLiteral("-o"),
                    QStringLiteral("UserKnownHostsFile=") + publish::knownHostsFile(),
                    QStringLiteral("-o"), QStringLiteral("StrictHostKeyChecking=yes"),
                    QStringLiteral("-o"), QStringLiteral("IdentitiesOnly=yes"),
                    QStringLiteral("-i"), ssh.clientFolder() + QStringLiteral("/id_ed25519"),
                    sftp.user + QStringLiteral("@127.0.0.1")},
                   home);
        met &= measure(QStringLiteral("SFTP, %1: Tandeo vs sftp").arg(tree.name), sftp.folder,
                       tree.sizes, tandeoUpload(sftp, tree.root, tree.files), sftpClient);
    }
    for (const Tree& tree : trees) {
        // lftp's reverse mirror, verifying the server against the test authority, one transfer
        // at a time as Tandeo sends them, and doing no more than sending the files: no
        // permissions or times set afterwards.
        const QString script =
            QStringLiteral("set cmd:fail-exit yes; set net:max-retries 1; "
                           "set ftp:ssl-force true; set ftp:ssl-protect-data true; "
                           "set ssl:verify-certificate true; set ssl:ca-file \"%1\"; "
                           "set ftp:use-site-utime no; set ftp:use-site-utime2 no; "
                           "set ftp:use-site-chmod no; "
                           "open -u \"%2,%3\" -p %4 127.0.0.1; "
                           "mirror -R --no-perms --parallel=1 \"%5\" \"%6\"")
                .arg(ftp.authorityFile(), FtpServer::user(), FtpServer::password())
                .arg(ftps.effectivePort())
                .arg(tree.root, ftps.folder);
        met &= measure(QStringLiteral("FTPS, %1: Tandeo vs lftp").arg(tree.name), ftpsRemote,
                       tree.sizes, tandeoUpload(ftps, tree.root, tree.files),
                       client(QStringLiteral("lftp"), {QStringLiteral("-c"), script}, home));
    }
    return met;
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    try {
        return run() ? 0 : 1;
    } catch (const Failure& failure) {
        std::fprintf(stderr, "benchmark check failed: %s\n", qPrintable(failure.what));
        return 2;
    }
}
