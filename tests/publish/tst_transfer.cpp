// Publishing against real servers on 127.0.0.1: OpenSSH's sshd for SFTP and pyftpdlib for
// FTPS and plain FTP, each started here on a free port.

#include "apptest.h"
#include "publishservers.h"
#include "relay.h"
#include "smallfilesystem.h"

#include "publish/connection.h"
#include "publish/record.h"
#include "publish/transfer.h"
#include "publish/trust.h"

#include <QDir>
#include <QDirIterator>
#include <QEventLoop>
#include <QFile>
#include <QMap>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QProcess>
#include <QQueue>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <atomic>
#include <functional>
#include <memory>
#include <optional>
#include <thread>
#include <vector>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

// Answers the transfer's questions from a script and records what was asked.
class ScriptedQuestions final : public publish::Questions {
public:
    // Consumed front first by next(), one answer for each trust or plain-FTP question. When the
    // queue runs dry the question is logged as unexpected and answered no, so a test that scripts
    // too few answers fails instead of hanging.
    QQueue<bool> answers;
    // Every question in the order it came, as text, including the question about former files, so
    // a test can compare the exact wording and count of what was asked.
    QStringList asked;
    // When unset, progress() always answers true and the transfer goes on; a hook that returns
    // false asks the transfer to cancel, as interrupted() and cancelledInASmallFile() use.
    std::function<bool(const publish::Progress&)> onProgress;
    // Called at each step of putting a file in place with the file's relative path, so a test can
    // break the connection at one precise moment of a replacement.
    std::function<void(publish::ReplaceStep, const QString&)> onReached;
    // When set, its value is the answer to the former-files question; when unset, the question
    // still gets an answer (no), but only after a warning.
    std::optional<bool> removeFormer; // unset: the question is not expected
    // The latest progress report, kept so a test can check afterwards that bytesDone reached
    // bytesTotal.
    publish::Progress last;

    // Records the question before answering, so an unexpected one still shows in asked and can be
    // compared.
    bool next(const QString& question)
    {
        asked << question;
        if (answers.isEmpty()) {
            qWarning("unexpected question: %s", qPrintable(question));
            return false;
        }
        return answers.dequeue();
    }
    bool trustNewHostKey(const QString& server, const QString& type, const QString& fp) override
    {
        return next(QStringLiteral("host key %1 %2 %3").arg(server, type, fp));
    }
    bool trustCertificate(const QString& server, const QString& reason, const QString& fp) override
    {
        // The reason sits in parentheses, e.g. "(self-signed certificate)", as
        // selfSignedCertificate() expects.
        return next(QStringLiteral("certificate %1 (%2) %3").arg(server, reason, fp));
    }
    bool allowPlainFtp(const QString& server) override
    {
        return next(QStringLiteral("plain ftp %1").arg(server));
    }
    bool progress(const publish::Progress& p) override
    {
        // Stored before the hook runs, so last holds the report even when the hook cancels on it.
        last = p;
        return onProgress ? onProgress(p) : true;
    }
    bool removeFormerFiles(const QString& server, const QStringList& files) override
    {
        // The files are joined with '|' so formerFiles() can compare one string; the question is
        // recorded even when it was not expected.
        asked << QStringLiteral("remove from %1: %2").arg(server, files.join(QLatin1Char('|')));
        if (!removeFormer)
            qWarning("unexpected question about former files");
        // An unexpected question is answered no, so former files are kept.
        return removeFormer.value_or(false);
    }
    void reached(publish::ReplaceStep step, const QString& relative) override
    {
        if (onReached)
            onReached(step, relative);
    }
};

using Files = QMap<QString, QByteArray>;

// Fills the buffer with whole 32-bit words from a generator seeded by seed, then the remaining
// zero to three bytes one at a time. The same size and seed always give the same bytes, so a test
// can rebuild the expected contents; e.g. size 3010 fills 752 words (3008 bytes), then bytes 3008
// and 3009.
QByteArray randomBytes(qsizetype size, quint32 seed)
{
    QByteArray bytes(size, Qt::Uninitialized);
    QRandomGenerator generator(seed);
    generator.fillRange(reinterpret_cast<quint32*>(bytes.data()), size / 4);
    // Starts at the first byte after the last whole word: for size 3010, 3010 / 4 * 4 = 3008.
    for (qsizetype n = size / 4 * 4; n < size; ++n)
        bytes[n] = char(generator.generate());
    return bytes;
}

// A generated site's files; version 2 changes every file and the sizes of some.
Files siteVersion(int version)
{
    // Every file's contents depend on the version, so version 2 differs from version 1 in every
    // file.
    const QByteArray v = QByteArray::number(version);
    // Six files. tandeo.js is 100 bytes in version 1 and 200 in version 2; tandeolg.js is 6 MiB
    // against 7 MiB plus 4; logo.gif is 3008 against 3016 bytes (seeds 11 and 12). index.html and
    // lgsignup.php grow only by the digit, so their sizes stay the same.
    return {
        {QStringLiteral("index.html"), "<html><body>Version " + v + " of the page</body></html>\n"},
        {QStringLiteral("lgsignup.php"), "<?php // sign-up script, version " + v + "\n"},
        {QStringLiteral("tandeo.js"), QByteArray(version * 100, 'x')},
        // Large enough that a connection can break in the middle of it.
        {QStringLiteral("tandeolg.js"),
         randomBytes(version == 1 ? 6 << 20 : (7 << 20) + 4, version)},
        {QStringLiteral("img/logo.gif"), randomBytes(3000 + version * 8, 10 + version)},
        {QStringLiteral("img/icons/dot has space.png"), "dot " + v},
    };
}

// The files of a site in the order siteFiles() gives them.
QStringList writeSite(const QString& folder, const Files& files)
{
    // Writes each file under the folder, creating its parent folders and truncating an existing
    // one. On the first file that cannot be opened it returns an empty list, leaving the earlier
    // ones written.
    for (auto it = files.cbegin(); it != files.cend(); ++it) {
        const QString path = QDir(folder).filePath(it.key());
        QDir().mkpath(QFileInfo(path).path());
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
            return {};
        file.write(it.value());
    }
    // The list is what publish::siteFiles() chooses from the folder, not the map's keys, so it
    // omits files it leaves home and can include files already in the folder from earlier calls.
    return publish::siteFiles(folder);
}

// Every file under the folder, by relative path.
Files readTree(const QString& folder)
{
    // Includes hidden files, so leftovers under temporary names (which begin with a dot) show up.
    // Folders themselves are not listed, so an empty folder left on the server goes unseen.
    Files files;
    QDirIterator it(folder, QDir::Files | QDir::Hidden | QDir::NoDotAndDotDot,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        QFile file(path);
        file.open(QIODevice::ReadOnly);
        // Keys are paths relative to the folder with '/' separators, matching the keys
        // siteVersion() uses.
        files.insert(QDir(folder).relativeFilePath(path), file.readAll());
    }
    return files;
}

QByteArray readFile(const QString& path)
{
    QFile file(path);
    // A missing or unreadable file reads as empty, which tests use to check that known_hosts was
    // never written.
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

bool appendFile(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    // Opening for appending creates the file when it is missing; true only when every byte was
    // written.
    return file.open(QIODevice::Append) && file.write(bytes) == bytes.size();
}

// The fingerprint OpenSSH shows for a public key file.
QString sshKeygenFingerprint(const QString& publicKey)
{
    // ssh-keygen -l -E sha256 prints "<bits> SHA256:<hash> <comment> (<type>)"; the second
    // space-separated field is the fingerprint. If the tool fails, the result is empty.
    QProcess p;
    p.start(QStringLiteral("ssh-keygen"),
            {QStringLiteral("-l"), QStringLiteral("-E"), QStringLiteral("sha256"),
             QStringLiteral("-f"), publicKey});
    p.waitForFinished();
    return QString::fromLatin1(p.readAllStandardOutput().split(' ').value(1));
}

// Writes the files into the folder and publishes them, asking nothing; the message when they
// were not published, else empty.
QString publishOnce(const publish::Connection& connection, const QString& folder,
                    const Files& files)
{
    // No answers are scripted, so any question is answered no and recorded; the publish then
    // either fails with its message or succeeds, and the questions asked are returned joined by
    // newlines.
    ScriptedQuestions questions;
    // The session borrows the connection and questions; both outlive it here, since it is
    // destroyed at the end of this function.
    publish::Session session(connection, questions);
    const publish::UploadResult result = session.upload(folder, writeSite(folder, files));
    if (result.outcome != publish::UploadResult::Outcome::Published)
        return result.message;
    // An empty result means published with nothing asked; tests treat anything else as a failed
    // first publish.
    return questions.asked.isEmpty() ? QString() : questions.asked.join(QLatin1Char('\n'));
}

// One server of either kind behind one face, so tests run against both.
struct Server {
    // Exactly one of ssh and ftp is set by the constructor; every member below picks whichever is
    // set.
    std::unique_ptr<SshServer> ssh;
    std::unique_ptr<FtpServer> ftp;
    // The trust folder for the FTP kinds, removed when the Server goes; the SSH kinds use the
    // server's client folder instead.
    QTemporaryDir ftpTrust;

    // "sftp" and "sftp, plain rename" start OpenSSH's server, the second with "-P posix-rename";
    // "ftp" is plain FTP; any other kind, such as "ftps", is FTP over TLS with a certificate from
    // the test's authority.
    explicit Server(const QString& kind)
    {
        if (kind == QLatin1String("sftp"))
            ssh = std::make_unique<SshServer>();
        else if (kind == QLatin1String("sftp, plain rename")) // no rename over a file
            ssh = std::make_unique<SshServer>(QStringLiteral("-P posix-rename"));
        else
            ftp = std::make_unique<FtpServer>(kind == QLatin1String("ftp")
                                                  ? FtpServer::Mode::Plain
                                                  : FtpServer::Mode::TlsAuthority);
    }
    // Must run before a session uses connection(): after the server is up it points the
    // process-wide trust settings at this server. cleanup() resets them after each test.
    QString start()
    {
        const QString error = ssh ? ssh->start() : ftp->start();
        if (!error.isEmpty())
            return error;
        if (ssh) {
            publish::setTrustFolder(ssh->clientFolder());
            // Writes the server's own key to known_hosts, so no host key question is asked;
            // unknownHostKey() starts its server without this step to get the question.
            appendFile(publish::knownHostsFile(), ssh->knownHostsLine());
        } else {
            publish::setTrustFolder(ftpTrust.path());
            // The test authority's file, so the FTP server's certificate verifies without a
            // question.
            publish::setAuthorityFile(ftp->authorityFile());
        }
        return {};
    }
    void kill() { ssh ? ssh->kill() : ftp->kill(); }
    publish::Connection connection() const { return ssh ? ssh->connection() : ftp->connection(); }
    // The site folder on the server's disk, which tests read and plant files in directly, around
    // the protocol.
    QString remoteSite() const
    {
        return ssh ? ssh->remoteFolder() + QStringLiteral("/www")
                   : ftp->rootFolder() + QStringLiteral("/site");
    }
};

} // namespace

class TestTransfer : public QObject {
    Q_OBJECT

private slots:
    // Qt Test runs this slot after each test function; it clears the trust folder and authority
    // file that Server::start() and the tests set, so one test's trust does not carry into the
    // next.
    void cleanup();

    void connectionUrls_data();
    void connectionUrls();
    void siteFilesOfAFolder();
    void temporaryNames_data();
    void temporaryNames();
    void listingSizes_data();
    void listingSizes();
    void leftoversOfAnInterruptedPublish_data();
    void leftoversOfAnInterruptedPublish();
    void oneConnectionForAHostThatRefuses_data();
    void oneConnectionForAHostThatRefuses();

    void namesThatCannotGoToAServer_data();
    void namesThatCannotGoToAServer();
    void aNameThatWouldSendCommands_data();
    void aNameThatWouldSendCommands();
    void uploadAndReplace_data();
    void uploadAndReplace();
    void unknownHostKey_data();
    void unknownHostKey();
    void changedHostKeyRefused();
    void knownHostOfAnotherKeyType_data();
    void knownHostOfAnotherKeyType();
    void wrongPassword_data();
    void wrongPassword();
    void interrupted_data();
    void interrupted();
    void cancelledInASmallFile();
    void brokenWhilePuttingInPlace_data();
    void brokenWhilePuttingInPlace();
    void formerFiles_data();
    void formerFiles();
    void aServerThatCannotStore_data();
    void aServerThatCannotStore();
    void changedOnTheServerBeforeTheCheck_data();
    void changedOnTheServerBeforeTheCheck();
    void plainFtpOnlyWhenAccepted();
    void certificateOfAnUnknownAuthority();
    void selfSignedCertificate();
};

void TestTransfer::cleanup()
{
    publish::setTrustFolder({});
    publish::setAuthorityFile({});
}

void TestTransfer::connectionUrls_data()
{
    // url is parsed by connectionFromUrl(); valid says whether it must succeed; folder and fileUrl
    // are checked only for valid rows.
    QTest::addColumn<QString>("url");
    QTest::addColumn<bool>("valid");
    QTest::addColumn<QString>("folder");
    QTest::addColumn<QByteArray>("fileUrl");

    // The user and port go into the connection, not the file URL; SFTP's default port 22 is
    // written out.
    QTest::newRow("sftp absolute")
        << "sftp://anna@example.com/var/www/html" << true << "/var/www/html"
        << QByteArray("sftp://example.com:22/var/www/html/index.html");
    // "~/" stands for the login folder: the folder is kept without it, and the file URL puts it
    // back.
    QTest::newRow("sftp under home")
        << "sftp://anna@example.com:2222/~/public_html" << true << "public_html"
        << QByteArray("sftp://example.com:2222/~/public_html/index.html");
    // The file URL uses the ftp scheme and port 21 even for ftps; a single slash after the host
    // gives a folder relative to the login folder.
    QTest::newRow("ftps relative") << "ftps://anna@example.com/public_html" << true << "public_html"
                                   << QByteArray("ftp://example.com:21/public_html/index.html");
    // A double slash marks an absolute folder, which the file URL writes as %2F so an FTP client
    // starts from the root.
    QTest::newRow("ftps absolute") << "ftps://anna@example.com//srv/www" << true << "/srv/www"
                                   << QByteArray("ftp://example.com:21/%2Fsrv/www/index.html");
    // No path at all: an empty folder, and files go straight into the login folder.
    QTest::newRow("ftps login folder")
        << "ftps://anna@example.com" << true << "" << QByteArray("ftp://example.com:21/index.html");
    // Typed as they are, a space and letters beyond ASCII stand for themselves.
    QTest::newRow("a raw space") << "sftp://anna@example.com/~/my site/join" << true
                                 << "my site/join"
                                 << QByteArray("sftp://example.com:22/~/my%20site/join/index.html");
    // %20 in the typed URL is decoded in the folder and encoded again in the file URL.
    QTest::newRow("written %20") << "ftps://anna@example.com/my%20site" << true << "my site"
                                 << QByteArray("ftp://example.com:21/my%20site/index.html");
    // Letters beyond ASCII are stored as typed and percent-encoded as UTF-8 in the file URL,
    // including a character outside the 16-bit range.
    QTest::newRow("beyond ASCII, typed")
        << QStringLiteral("ftps://anna@example.com/caf\u00e9 \U0001F600") << true
        << QStringLiteral("caf\u00e9 \U0001F600")
        << QByteArray("ftp://example.com:21/caf%C3%A9%20%F0%9F%98%80/index.html");
    // A % not followed by two hex digits makes the URL invalid.
    QTest::newRow("a stray % sign")
        << "sftp://anna@example.com/100%" << false << "" << QByteArray();
    // A URL with no user, one of another scheme, and a bare host name are all refused.
    QTest::newRow("no user") << "sftp://example.com/www" << false << "" << QByteArray();
    QTest::newRow("http") << "http://anna@example.com/www" << false << "" << QByteArray();
    QTest::newRow("not a url") << "example.com" << false << "" << QByteArray();
}

void TestTransfer::connectionUrls()
{
    QFETCH(QString, url);
    QFETCH(bool, valid);
    QFETCH(QString, folder);
    QFETCH(QByteArray, fileUrl);
    QString error;
    const std::optional<publish::Connection> c = publish::connectionFromUrl(url, &error);
    QCOMPARE(c.has_value(), valid);
    if (!valid) {
        // A refusal message must name the URL it refused, or at least its host.
        QVERIFY(error.contains(url) || error.contains(QStringLiteral("example.com")));
        return;
    }
    QCOMPARE(c->user, QStringLiteral("anna"));
    QCOMPARE(c->folder, folder);
    // url() returns the encoded bytes a client library would be given.
    QCOMPARE(c->url(QStringLiteral("index.html")), fileUrl);
}

void TestTransfer::siteFilesOfAFolder()
{
    // Checks which files of a folder go to the server and in what order, with and without a
    // generation's list of the files it wrote.
    QTemporaryDir dir;
    const QStringList files = writeSite(dir.path(), siteVersion(1));
    // Files a generation did not write stay home.
    QFile stray(dir.filePath(QStringLiteral("notes-of-my-own.txt")));
    QVERIFY(stray.open(QIODevice::WriteOnly));
    // The order is not the map's alphabetical one: index.html first, then the two scripts and
    // lgsignup.php, then the img files; the stray notes file is not there.
    QCOMPARE(publish::siteFiles(dir.path()),
             (QStringList{QStringLiteral("index.html"), QStringLiteral("tandeo.js"),
                          QStringLiteral("tandeolg.js"), QStringLiteral("lgsignup.php"),
                          QStringLiteral("img/icons/dot has space.png"),
                          QStringLiteral("img/logo.gif")}));
    // writeSite() returns the same list as asking siteFiles() directly.
    QCOMPARE(files, publish::siteFiles(dir.path()));
    // The same for the folder named relative to the working folder, as on a command line.
    const QString working = QDir::currentPath();
    // Moves to the folder's parent and names the folder by its last part only; the working folder
    // is restored before comparing, so a failed compare does not leave it moved.
    QVERIFY(QDir::setCurrent(QFileInfo(dir.path()).path()));
    const QStringList relative = publish::siteFiles(QFileInfo(dir.path()).fileName());
    QVERIFY(QDir::setCurrent(working));
    QCOMPARE(relative, files);
    // With the list of a generation, exactly those (and the img folder); never the notes, nor
    // the .htaccess, which would replace the server's own.
    QFile rules(dir.filePath(QStringLiteral(".htaccess")));
    QVERIFY(rules.open(QIODevice::WriteOnly));
    // READ-ME-NOW.txt is named but absent, so it is left out; .htaccess is present and named, and
    // left out all the same; the img files come without being named.
    QCOMPARE(
        publish::siteFiles(dir.path(), {QStringLiteral("index.html"), QStringLiteral(".htaccess"),
                                        QStringLiteral("READ-ME-NOW.txt")}),
        (QStringList{QStringLiteral("index.html"), QStringLiteral("img/icons/dot has space.png"),
                     QStringLiteral("img/logo.gif")}));
    // The greeting's script and player go while the page loads the script, and stay home
    // when a later generation without audio left them in the folder.
    for (const char* name : {"tdoaudio.js", "tdo_greeting.swf"})
        QVERIFY(appendFile(dir.filePath(QLatin1StringView(name)), "audio"));
    const QStringList withoutAudio = publish::siteFiles(dir.path());
    QVERIFY(!withoutAudio.contains(QStringLiteral("tdoaudio.js")));
    QVERIFY(!withoutAudio.contains(QStringLiteral("tdo_greeting.swf")));
    // Once index.html loads tdoaudio.js, both audio files go with it.
    QVERIFY(appendFile(dir.filePath(QStringLiteral("index.html")),
                       "<script src='tdoaudio.js'></script>"));
    // With an empty list the first three files stay as before; with a list naming index.html and
    // tdoaudio.js, the two audio files come right after index.html, the player too though it was
    // not named.
    for (const QStringList& written :
         {QStringList(), QStringList{QStringLiteral("index.html"), QStringLiteral("tdoaudio.js")}})
        QCOMPARE(publish::siteFiles(dir.path(), written).mid(0, 3),
                 written.isEmpty()
                     ? (QStringList{QStringLiteral("index.html"), QStringLiteral("tandeo.js"),
                                    QStringLiteral("tandeolg.js")})
                     : (QStringList{QStringLiteral("index.html"), QStringLiteral("tdoaudio.js"),
                                    QStringLiteral("tdo_greeting.swf")}));
    // Without any list, the player is also included once the page loads the script.
    QVERIFY(publish::siteFiles(dir.path()).contains(QStringLiteral("tdo_greeting.swf")));
}

void TestTransfer::listingSizes_data()
{
    // A listing as a server sends it, and the names and sizes expected from it in matching order.
    QTest::addColumn<QByteArray>("listing");
    QTest::addColumn<QStringList>("names");
    QTest::addColumn<QList<qint64>>("sizes");
    // Only regular files count: the "total" line, the folder and the symbolic link are dropped. A
    // size beyond 32 bits (4294967301) is kept whole.
    QTest::newRow("unix, as most servers send it")
        << QByteArray("total 12\r\n"
                      "-rw-r--r--   1 anna     users        2048 Dec 13 05:30 index.html\r\n"
                      "-rw-r--r--   1 1000     1000   4294967301 Jan  2  2025 big.bin\r\n"
                      "drwxr-xr-x   2 anna     users        4096 Dec 13 05:30 img\r\n"
                      "lrwxrwxrwx   1 anna     users          10 Dec 13 05:30 link.html -> x\r\n")
        << QStringList{"index.html", "big.bin"} << QList<qint64>{2048, 4294967301};
    // A name with spaces is kept whole, while a regular file's line holding " -> " is dropped like
    // a link; lines may end in a bare line feed.
    QTest::newRow("unix, names with spaces and no carriage return")
        << QByteArray("-rw-r--r-- 1 anna users 5 Dec 13 05:30 dot has space.png\n"
                      "-rw-r--r-- 1 anna users 7 Dec 13 05:30 a -> b\n")
        << QStringList{"dot has space.png"} << QList<qint64>{5};
    // The DOS form: <DIR> lines are dropped, and two-digit and four-digit years are both read; a
    // zero size still counts.
    QTest::newRow("dos") << QByteArray("12-13-26  05:30AM                 2048 index.html\r\n"
                                       "12-13-26  05:30AM       <DIR>          img\r\n"
                                       "01-02-2025  11:00PM                  0 empty.txt\r\n")
                         << QStringList{"index.html", "empty.txt"} << QList<qint64>{2048, 0};
    // A name listed twice cannot be told apart: it is asked for by itself.
    QTest::newRow("a name twice, and lines of no known form")
        << QByteArray("-rw-r--r-- 1 anna users 5 Dec 13 05:30 twice.html\n"
                      "-rw-r--r-- 1 anna users 6 Dec 13 05:30 twice.html\n"
                      "index.html\n"
                      "-rw-r--r-- 1 anna users x Dec 13 05:30 odd.html\n")
        << QStringList() << QList<qint64>();
}

void TestTransfer::listingSizes()
{
    QFETCH(QByteArray, listing);
    QFETCH(QStringList, names);
    QFETCH(QList<qint64>, sizes);
    // Pairs names[n] with sizes[n]; the two columns of a row must be the same length.
    QHash<QString, qint64> expected;
    for (qsizetype n = 0; n < names.size(); ++n)
        expected.insert(names[n], sizes[n]);
    QCOMPARE(publish::listingSizes(listing), expected);
}

void TestTransfer::temporaryNames_data()
{
    // The temporary name adds a dot in front and puts ".tandeo-part" before the last extension
    // only, keeping the folder part.
    QTest::addColumn<QString>("file");
    QTest::addColumn<QString>("temporary");
    // The extension stays last: a web server runs a script left under it, never shows it.
    QTest::newRow("script") << "lgsignup.php"
                            << ".lgsignup.tandeo-part.php";
    QTest::newRow("page") << "index.html"
                          << ".index.tandeo-part.html";
    QTest::newRow("in a folder, with a space") << "img/icons/dot has space.png"
                                               << "img/icons/.dot has space.tandeo-part.png";
    // Only the last extension moves: archive.tar.gz becomes .archive.tar.tandeo-part.gz.
    QTest::newRow("two extensions") << "archive.tar.gz"
                                    << ".archive.tar.tandeo-part.gz";
    // With no extension the marker simply goes at the end.
    QTest::newRow("no extension") << "README"
                                  << ".README.tandeo-part";
}

void TestTransfer::temporaryNames()
{
    QFETCH(QString, file);
    QFETCH(QString, temporary);
    QCOMPARE(publish::temporaryName(file), temporary);
}

void TestTransfer::leftoversOfAnInterruptedPublish_data()
{
    QTest::addColumn<QString>("kind");
    QTest::newRow("sftp") << "sftp";
    QTest::newRow("ftps") << "ftps";
}

// What interrupted publishes left on the server, in this version's names and in the earlier
// ones: the next publish removes the temporary copies, puts an earlier version set aside back
// under its real name when that name has no file, and touches nothing else.
void TestTransfer::leftoversOfAnInterruptedPublish()
{
    QFETCH(QString, kind);
    Server server(kind);
    const QString error = server.start();
    QVERIFY2(error.isEmpty(), qPrintable(error));
    // Leftovers planted on the server: part files in the older form (marker after the extension)
    // and in the current one; set-aside copies in the older form; a set-aside copy whose real name
    // has a file (kept.php); and look-alikes the owner made, which share some of the words but
    // match neither form.
    const Files left = {
        {QStringLiteral(".lgsignup.php.tandeo-part"), "<?php // half a script"},
        {QStringLiteral(".index.tandeo-part.html"), "<html>half"},
        {QStringLiteral("img/.logo.tandeo-part.gif"), "GIF8"},
        {QStringLiteral("lgsignup.php.tandeo-old"), "<?php // the script before"},
        {QStringLiteral("gone.html.tandeo-old"), "<html>a page the site had"},
        {QStringLiteral(".kept.tandeo-old.php"), "<?php // older than kept.php"},
        {QStringLiteral("kept.php"), "<?php // the owner's own"},
        {QStringLiteral(".hidden"), "mine"},
        {QStringLiteral("notes.tandeo-partial"), "mine"},
        {QStringLiteral("x.tandeo-old.bak"), "mine"},
    };
    // Written straight onto the server's disk, with their folders, before any publish.
    for (auto it = left.cbegin(); it != left.cend(); ++it) {
        const QString path = server.remoteSite() + QLatin1Char('/') + it.key();
        QVERIFY(QDir().mkpath(QFileInfo(path).path()));
        QVERIFY(appendFile(path, it.value()));
    }
    QTemporaryDir site;
    const Files files = siteVersion(1);
    ScriptedQuestions questions;
    publish::Session session(server.connection(), questions);
    const publish::UploadResult result = session.upload(site.path(), writeSite(site.path(), files));
    QVERIFY2(result.outcome == publish::UploadResult::Outcome::Published,
             qPrintable(result.message));

    // The new site, plus gone.html restored from its set-aside copy because nothing held that
    // name, plus the owner's files untouched. Every part file and the set-aside copy of kept.php
    // are gone.
    Files expected = files;
    expected.insert(QStringLiteral("gone.html"),
                    left.value(QStringLiteral("gone.html.tandeo-old")));
    for (const char* name : {"kept.php", ".hidden", "notes.tandeo-partial", "x.tandeo-old.bak"})
        expected.insert(QString::fromLatin1(name), left.value(QString::fromLatin1(name)));
    const Files remote = readTree(server.remoteSite());
    // The names are compared first, so a mismatch shows which files differ before the whole
    // contents are compared.
    QCOMPARE(remote.keys(), expected.keys());
    QVERIFY(remote == expected);
}

namespace {

// A host that takes each connection and sends it away at once, or says nothing at all,
// counting the connections; it serves on a thread of its own, since a transfer blocks the
// test's.
class RefusingHost {
public:
    // Binds a loopback socket to port 0 so the kernel picks a free port, then reads the port back.
    // On any failure it returns with port() 0 and no thread, which the test checks.
    explicit RefusingHost(bool silent = false)
    {
        m_socket = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof address;
        if (::bind(m_socket, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
            ::listen(m_socket, 16) != 0 ||
            ::getsockname(m_socket, reinterpret_cast<sockaddr*>(&address), &length) != 0)
            return;
        m_port = ntohs(address.sin_port);
        // The accepting thread runs until accept() fails, which shutting the socket down in the
        // destructor causes, or until the host is stopping.
        m_thread = std::thread([this, silent] {
            for (;;) {
                const int client = ::accept(m_socket, nullptr, nullptr);
                if (client < 0 || m_stopping)
                    break;
                // Counted before the kind of host decides what to do, so both kinds count the
                // same.
                ++m_connections;
                // The silent host keeps the socket open and writes nothing, so the client waits
                // out its own time limit.
                if (silent) {
                    m_held.push_back(client);
                    continue;
                }
                // An FTP greeting that refuses the session; sizeof reply - 1 leaves out the
                // terminating NUL.
                const char reply[] = "421 Too many users, try again later.\r\n";
                [[maybe_unused]] const ssize_t sent = ::write(client, reply, sizeof reply - 1);
                ::close(client);
            }
        });
    }
    // Sets stopping before the socket goes, then shuts it down to wake the blocked accept(). The
    // thread is joined before the held sockets are closed, so m_held is never touched by both
    // threads at once.
    ~RefusingHost()
    {
        m_stopping = true;
        ::shutdown(m_socket, SHUT_RDWR);
        ::close(m_socket);
        if (m_thread.joinable())
            m_thread.join();
        for (const int client : m_held)
            ::close(client);
    }
    RefusingHost(const RefusingHost&) = delete;
    RefusingHost& operator=(const RefusingHost&) = delete;
    int port() const { return m_port; }
    int connections() const { return m_connections; }

private:
    int m_socket = -1;
    int m_port = 0;
    // Atomic because the accepting thread increments it while the test thread reads it.
    std::atomic<int> m_connections{0};
    std::atomic<bool> m_stopping{false};
    std::vector<int> m_held; // the silent host's connections, kept open without a word
    std::thread m_thread;
};

} // namespace

void TestTransfer::oneConnectionForAHostThatRefuses_data()
{
    // silent chooses between a host that sends each connection away and one that never answers.
    QTest::addColumn<bool>("silent");
    QTest::newRow("sends it away") << false;
    // Waits out the connection's time limit, 30 seconds.
    QTest::newRow("never answers") << true;
}

// A host that sends every connection away, or never answers, costs one connection, not one a
// folder of the site (a host counts each as a failed login, and a silent one makes the user
// wait once for each), and the message names the cause instead of a broken connection.
void TestTransfer::oneConnectionForAHostThatRefuses()
{
    QFETCH(bool, silent);
    RefusingHost host(silent);
    QVERIFY(host.port() > 0);
    QTemporaryDir trust;
    // A fresh, empty trust folder: nothing about this host is trusted or remembered.
    publish::setTrustFolder(trust.path());
    publish::Connection connection;
    // Built by hand for FTPS, since no real server is behind the port.
    connection.protocol = publish::Protocol::Ftps;
    connection.host = QStringLiteral("127.0.0.1");
    connection.port = host.port();
    connection.user = QStringLiteral("anna");
    connection.password = QStringLiteral("secret");
    connection.folder = QStringLiteral("site");
    QTemporaryDir site;
    const QStringList files = writeSite(site.path(), siteVersion(1));
    // The site has files in nested folders, so a transfer that connected once for each folder
    // would show more than one connection.
    QVERIFY(files.contains(QStringLiteral("img/icons/dot has space.png")));
    ScriptedQuestions questions;
    publish::UploadResult result;
    {
        publish::Session session(connection, questions);
        result = session.upload(site.path(), files);
    }
    // Nothing was done and the transfer failed; the message must name the refusal, not a broken
    // connection.
    QCOMPARE(result.outcome, publish::UploadResult::Outcome::Failed);
    QCOMPARE(result.filesDone, 0);
    QVERIFY2(result.message.startsWith(
                 QStringLiteral("The server 127.0.0.1:%1 did not take the connection (")
                     .arg(host.port())),
             qPrintable(result.message));
    // Exactly one connection, whichever way the host refused it.
    QCOMPARE(host.connections(), 1);
}

void TestTransfer::namesThatCannotGoToAServer_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<bool>("fits");
    // shown is the name as a message writes it, with controls spelled out.
    QTest::addColumn<QString>("shown"); // as a message names it
    QTest::newRow("plain") << "img/logo.png" << true << "img/logo.png";
    // Spaces, a leading dash and both kinds of quotes all fit a command.
    QTest::newRow("spaces, a leading dash, quotes")
        << "img/- my \"best\" 'logo'.png" << true << "img/- my \"best\" 'logo'.png";
    // Accented letters and a character beyond 16 bits fit too.
    QTest::newRow("beyond 16 bits, accents")
        << QStringLiteral("img/caf\u00e9 \U0001F600.png") << true
        << QStringLiteral("img/caf\u00e9 \U0001F600.png");
    // A carriage return and line feed with commands between them does not fit; it is shown as
    // \r\n.
    QTest::newRow("CR LF and commands") << "img/z\r\nDELE owner-keep.txt\r\nNOOP.png" << false
                                        << "img/z\\r\\nDELE owner-keep.txt\\r\\nNOOP.png";
    QTest::newRow("a bare line feed") << "img/a\nb.png" << false << "img/a\\nb.png";
    QTest::newRow("NUL") << QString(QStringLiteral("img/a") + QChar(0) + QStringLiteral("b.png"))
                         << false << "img/a\\u0000b.png";
    QTest::newRow("tab and DEL") << "img/a\tb\x7f.png" << false << "img/a\\u0009b\\u007f.png";
    // The C1 control U+0085, the line separator U+2028, a lone surrogate and U+FFFD are all
    // refused like the ASCII controls.
    QTest::newRow("a C1 control") << QStringLiteral("img/a\u0085b.png") << false
                                  << "img/a\\u0085b.png";
    QTest::newRow("a line separator")
        << QStringLiteral("img/a\u2028b.png") << false << "img/a\\u2028b.png";
    QTest::newRow("half of a pair")
        << QString(QStringLiteral("img/a") + QChar(0xD83D) + QStringLiteral(".png")) << false
        << "img/a\\ud83d.png";
    // U+FFFD is the replacement character a name gets when its bytes on the disk were not UTF-8,
    // so such a name is refused rather than sent altered.
    QTest::newRow("a name that was not UTF-8 on the disk")
        << QStringLiteral("img/a\uFFFDb.png") << false << "img/a\\ufffdb.png";
}

// No name with a control character reaches a command line of any protocol; the message shows
// the name with its controls written out.
void TestTransfer::namesThatCannotGoToAServer()
{
    QFETCH(QString, name);
    QFETCH(bool, fits);
    QFETCH(QString, shown);
    QCOMPARE(publish::fitsACommand(name), fits);
    // unsendableName() looks through a list and returns the name that does not fit, or an empty
    // string when all of them fit; index.html fits, so the row's own name decides.
    QCOMPARE(publish::unsendableName({QStringLiteral("index.html"), name}),
             fits ? QString() : name);
    QCOMPARE(publish::shownName(name), shown);
}

void TestTransfer::aNameThatWouldSendCommands_data()
{
    QTest::addColumn<QString>("kind");
    QTest::newRow("ftps") << "ftps";
    QTest::newRow("sftp") << "sftp";
}

// A picture whose name holds line breaks and commands: the publish is refused before anything
// reaches the server, and the owner's file the name would delete stays.
void TestTransfer::aNameThatWouldSendCommands()
{
    QFETCH(QString, kind);
    Server server(kind);
    const QString error = server.start();
    QVERIFY2(error.isEmpty(), qPrintable(error));
    // The site folder is made ahead of time with the owner's file in it, the file the hostile
    // name's DELE command would delete.
    QVERIFY(QDir().mkpath(server.remoteSite()));
    QVERIFY(appendFile(server.remoteSite() + QStringLiteral("/owner-keep.txt"), "the owner's"));
    QTemporaryDir site;
    Files files = siteVersion(1);
    // CR LF pairs would end the file name and start CWD and DELE commands of their own on an FTP
    // connection.
    const QString hostile = QStringLiteral("img/z\r\nCWD ..\r\nDELE owner-keep.txt\r\nNOOP.png");
    files.insert(hostile, "a picture");
    const QStringList list = writeSite(site.path(), files);
    // siteFiles() keeps the name, so refusing it is left to the upload itself.
    QVERIFY(list.contains(hostile));
    ScriptedQuestions questions;
    publish::Session session(server.connection(), questions);
    const publish::UploadResult result = session.upload(site.path(), list);
    QVERIFY(result.outcome == publish::UploadResult::Outcome::Failed);
    // The message names the file with its controls written out.
    QVERIFY2(result.message.startsWith(QStringLiteral("Nothing was uploaded: the name of the file "
                                                      "img/z\\r\\nCWD ..")),
             qPrintable(result.message));
    QCOMPARE(result.filesDone, 0);
    // Only the owner's file remains: nothing was created on the server, not even a temporary file.
    QCOMPARE(readTree(server.remoteSite()),
             (Files{{QStringLiteral("owner-keep.txt"), "the owner's"}}));
}

void TestTransfer::uploadAndReplace_data()
{
    QTest::addColumn<QString>("kind");
    // Extra random files written under img/sized/, one for each size.
    QTest::addColumn<QList<qsizetype>>("sizes"); // of images beside the site's own files
    QTest::newRow("sftp") << "sftp" << QList<qsizetype>();
    QTest::newRow("ftps") << "ftps" << QList<qsizetype>();
    // Small files go in requests of 32 KiB, several in flight; larger ones through libcurl.
    QTest::newRow("sftp, around the sizes of a request and of a small file")
        << "sftp"
        << QList<qsizetype>{
               0, 1, 32767, 32768, 32769, 100000, 256 * 1024, 256 * 1024 + 1, 3 * 1024 * 1024 + 7};
}

void TestTransfer::uploadAndReplace()
{
    QFETCH(QString, kind);
    QFETCH(QList<qsizetype>, sizes);
    Server server(kind);
    const QString error = server.start();
    QVERIFY2(error.isEmpty(), qPrintable(error));
    QTemporaryDir site;

    // Two publishes to the same server: the first creates the site, the second replaces every file
    // with new contents and some with new sizes.
    for (int version : {1, 2}) {
        Files files = siteVersion(version);
        for (const qsizetype size : sizes)
            files.insert(QStringLiteral("img/sized/%1.bin").arg(size),
                         randomBytes(size, quint32(size + version)));
        const QStringList list = writeSite(site.path(), files);
        // siteFiles() must pick up every extra .bin as well as the site's own files.
        QCOMPARE(list.size(), files.size());
        ScriptedQuestions questions;
        publish::Session session(server.connection(), questions);
        const publish::UploadResult result = session.upload(site.path(), list);
        QVERIFY2(result.outcome == publish::UploadResult::Outcome::Published,
                 qPrintable(result.message));
        QCOMPARE(result.filesDone, files.size());
        QVERIFY(result.message.contains(QStringLiteral("published")));
        // Server::start() already wrote the host key and authority, so nothing needs asking.
        QVERIFY(questions.asked.isEmpty());
        QCOMPARE(questions.last.bytesDone, questions.last.bytesTotal);
        // Byte for byte, and nothing left under a temporary name.
        QCOMPARE(readTree(server.remoteSite()), files);
    }
}

void TestTransfer::unknownHostKey_data()
{
    QTest::addColumn<bool>("yes");
    QTest::newRow("Yes") << true;
    QTest::newRow("No") << false;
}

void TestTransfer::unknownHostKey()
{
    QFETCH(bool, yes);
    SshServer server;
    const QString error = server.start();
    QVERIFY2(error.isEmpty(), qPrintable(error));
    // Unlike Server::start(), nothing is written to known_hosts, so the server's key is unknown
    // and must be asked about.
    publish::setTrustFolder(server.clientFolder());
    QTemporaryDir site;
    const QStringList files = writeSite(site.path(), siteVersion(1));

    ScriptedQuestions questions;
    // One answer, for the one host key question.
    questions.answers << yes;
    publish::UploadResult result;
    {
        publish::Session session(server.connection(), questions);
        result = session.upload(site.path(), files);
    }
    // The fingerprint is worked out separately with ssh-keygen from the server's public key, one
    // folder above the client folder.
    const QString fingerprint = sshKeygenFingerprint(
        QDir(server.clientFolder()).filePath(QStringLiteral("../host_key.pub")));
    QVERIFY(fingerprint.startsWith(QStringLiteral("SHA256:")));
    // Exactly one question, with the host as address:port, the key type and the fingerprint.
    QCOMPARE(questions.asked, QStringList{QStringLiteral("host key 127.0.0.1:%1 ssh-ed25519 %2")
                                              .arg(server.port())
                                              .arg(fingerprint)});
    if (!yes) {
        QCOMPARE(result.outcome, publish::UploadResult::Outcome::Failed);
        QCOMPARE(result.message,
                 QStringLiteral("Tandeo did not connect to 127.0.0.1:%1: its key was not trusted.")
                     .arg(server.port()));
        // Refusing the key writes nothing to known_hosts and sends nothing to the server.
        QVERIFY(readFile(publish::knownHostsFile()).isEmpty());
        QVERIFY(readTree(server.remoteFolder()).isEmpty());
        return;
    }
    QVERIFY2(result.outcome == publish::UploadResult::Outcome::Published,
             qPrintable(result.message));
    // The key is remembered as OpenSSH writes it, and not asked about again.
    QCOMPARE(readFile(publish::knownHostsFile()), server.knownHostsLine());
    // A second session with no answers: a question would be answered no and fail the publish.
    ScriptedQuestions again;
    publish::Session session(server.connection(), again);
    QCOMPARE(session.upload(site.path(), files).outcome, publish::UploadResult::Outcome::Published);
    QVERIFY(again.asked.isEmpty());
}

void TestTransfer::changedHostKeyRefused()
{
    SshServer server;
    const QString error = server.start();
    QVERIFY2(error.isEmpty(), qPrintable(error));
    publish::setTrustFolder(server.clientFolder());
    // known_hosts is given a line with another key for this very host and port.
    QVERIFY(appendFile(publish::knownHostsFile(), server.otherKnownHostsLine()));
    QTemporaryDir site;

    ScriptedQuestions questions;
    publish::Session session(server.connection(), questions);
    const publish::UploadResult result =
        session.upload(site.path(), writeSite(site.path(), siteVersion(1)));
    QCOMPARE(result.outcome, publish::UploadResult::Outcome::Failed);
    // The message warns of the different key, names the server, and carries the fingerprint the
    // server offered.
    QVERIFY2(result.message.startsWith(QStringLiteral("WARNING: the server 127.0.0.1:%1 identified "
                                                      "itself with a different key")
                                           .arg(server.port())),
             qPrintable(result.message));
    QVERIFY(result.message.contains(sshKeygenFingerprint(
        QDir(server.clientFolder()).filePath(QStringLiteral("../host_key.pub")))));
    // No way round it: nothing asked, nothing sent, the known key kept.
    QVERIFY(questions.asked.isEmpty());
    // No question, nothing on the server, and the known line kept as it was.
    QVERIFY(readTree(server.remoteFolder()).isEmpty());
    QCOMPARE(readFile(publish::knownHostsFile()), server.otherKnownHostsLine());
}

void TestTransfer::knownHostOfAnotherKeyType_data()
{
    QTest::addColumn<QString>("type");
    QTest::addColumn<bool>("hashed");
    QTest::addColumn<QString>("message");
    // SERVER, LINE and KNOWN are replaced in the test by the server's name, the host as
    // known_hosts writes it, and the known_hosts path; %1 is the type of the known key.
    const QString other = QStringLiteral(
        "WARNING: the server SERVER did not identify itself with the kind of key this computer "
        "knows it by (%1 in KNOWN), so Tandeo did not connect. It may have changed its key, or "
        "someone may be intercepting the connection. If your host tells you it really changed "
        "the server's key, remove the old line for LINE from KNOWN and publish again.");
    // A known ECDSA key while the server offers Ed25519; the message gives its full type name.
    QTest::newRow("ecdsa") << "ecdsa" << false << other.arg(QStringLiteral("ecdsa-sha2-nistp256"));
    // An RSA key whose host name ssh-keygen has hashed; the message still names the host in plain
    // form.
    QTest::newRow("rsa, the name hashed") << "rsa" << true << other.arg(QStringLiteral("ssh-rsa"));
    // A type the SSH library cannot read gets its own message, which tells how to see the offered
    // key.
    QTest::newRow("a type the SSH library does not know")
        << "sk-ssh-ed25519@openssh.com" << false
        << QStringLiteral("Tandeo cannot check the server SERVER: the line for LINE in KNOWN "
                          "holds a key of a type it does not know (sk-ssh-ed25519@openssh.com), "
                          "so it did not connect. Remove that line and publish again: Tandeo "
                          "then shows the key the server offers, for you to compare with the "
                          "one your host gives.");
}

// known_hosts holds a key for the server, but not of the type the server offers: said for
// what it is, with nothing asked, sent or changed.
void TestTransfer::knownHostOfAnotherKeyType()
{
    QFETCH(QString, type);
    QFETCH(bool, hashed);
    QFETCH(QString, message);
    SshServer server;
    const QString error = server.start();
    QVERIFY2(error.isEmpty(), qPrintable(error));
    publish::setTrustFolder(server.clientFolder());
    // known_hosts writes a host on a port other than 22 as [host]:port.
    const QByteArray name = "[127.0.0.1]:" + QByteArray::number(server.port());
    QTemporaryDir keys;
    QByteArray line;
    // An '@' marks the security-key type; a fixed public key is written for it, since ssh-keygen
    // cannot make one without the device.
    if (type.contains(QLatin1Char('@'))) {
        // A security key's public key, which only its own kind of client can check.
        line = name + ' ' + type.toLatin1() +
               " AAAAGnNrLXNzaC1lZDI1NTE5QG9wZW5zc2guY29tAAAAIBGYLL2b8N2Xq5Ef6oZ0Ycdnb4G1m9a4QFvaE0"
               "hV0oS9AAAABHNzaDo=\n";
    } else {
        // A fresh key pair of the type, with an empty passphrase, in a temporary folder.
        QProcess keygen;
        keygen.start(QStringLiteral("ssh-keygen"),
                     {QStringLiteral("-q"), QStringLiteral("-t"), type, QStringLiteral("-N"),
                      QString(), QStringLiteral("-f"), keys.filePath(QStringLiteral("key"))});
        QVERIFY(keygen.waitForFinished());
        const QList<QByteArray> key = readFile(keys.filePath(QStringLiteral("key.pub"))).split(' ');
        // Only the type and key fields of key.pub are kept, dropping its comment.
        line = name + ' ' + key.value(0) + ' ' + key.value(1) + '\n';
    }
    // ssh-keygen -H rewrites the file with the host name hashed; lines in that form begin with
    // "|1|".
    if (hashed) {
        const QString file = keys.filePath(QStringLiteral("known_hosts"));
        QVERIFY(appendFile(file, line));
        QProcess keygen;
        keygen.start(QStringLiteral("ssh-keygen"),
                     {QStringLiteral("-H"), QStringLiteral("-f"), file});
        QVERIFY(keygen.waitForFinished());
        // The whole rewritten file becomes the line planted in known_hosts.
        line = readFile(file);
        QVERIFY2(line.startsWith("|1|"), line.constData());
    }
    QVERIFY(appendFile(publish::knownHostsFile(), line));
    QTemporaryDir site;
    ScriptedQuestions questions;
    publish::Session session(server.connection(), questions);
    const publish::UploadResult result =
        session.upload(site.path(), writeSite(site.path(), siteVersion(1)));
    QCOMPARE(result.outcome, publish::UploadResult::Outcome::Failed);
    // The expected text is the row's template with its placeholders filled in.
    QCOMPARE(result.message,
             QString(message)
                 .replace(QStringLiteral("SERVER"), server.connection().serverName())
                 .replace(QStringLiteral("LINE"), QString::fromLatin1(name))
                 .replace(QStringLiteral("KNOWN"), publish::knownHostsFile()));
    QVERIFY(questions.asked.isEmpty());
    QVERIFY(readTree(server.remoteFolder()).isEmpty());
    // known_hosts is unchanged byte for byte.
    QCOMPARE(readFile(publish::knownHostsFile()), line);
}

void TestTransfer::wrongPassword_data()
{
    QTest::addColumn<QString>("kind");
    QTest::newRow("sftp") << "sftp";
    QTest::newRow("ftps") << "ftps";
}

void TestTransfer::wrongPassword()
{
    QFETCH(QString, kind);
    Server server(kind);
    const QString error = server.start();
    QVERIFY2(error.isEmpty(), qPrintable(error));
    publish::Connection c = server.connection();
    // Keys are turned off, so the login rests on the wrong password alone.
    c.useKeys = false;
    c.password = QStringLiteral("not the password");
    QTemporaryDir site;
    ScriptedQuestions questions;
    publish::Session session(c, questions);
    const publish::UploadResult result =
        session.upload(site.path(), writeSite(site.path(), siteVersion(1)));
    QCOMPARE(result.outcome, publish::UploadResult::Outcome::Failed);
    // The exact message names the server and the user.
    QCOMPARE(result.message, QStringLiteral("Could not log in to 127.0.0.1:%1 as %2: the password "
                                            "was refused.")
                                 .arg(c.port)
                                 .arg(c.user));
    // Nothing reached the site folder.
    QVERIFY(readTree(server.remoteSite()).isEmpty());
}

void TestTransfer::interrupted_data()
{
    QTest::addColumn<QString>("kind");
    // cancel chooses between the user cancelling and the server being killed.
    QTest::addColumn<bool>("cancel");
    QTest::newRow("sftp server killed") << "sftp" << false;
    QTest::newRow("ftps server killed") << "ftps" << false;
    QTest::newRow("sftp cancelled") << "sftp" << true;
    QTest::newRow("ftps cancelled") << "ftps" << true;
}

// The server dies, or the user cancels, in the middle of the large third file of a second
// upload: the server then holds every file whole, the new version of the first two and the
// old version of the others.
void TestTransfer::interrupted()
{
    QFETCH(QString, kind);
    QFETCH(bool, cancel);
    Server server(kind);
    const QString error = server.start();
    QVERIFY2(error.isEmpty(), qPrintable(error));
    QTemporaryDir site;
    const Files old = siteVersion(1);
    // A first publish of version 1 gives the server the earlier version to fall back on.
    const QString first = publishOnce(server.connection(), site.path(), old);
    QVERIFY2(first.isEmpty(), qPrintable(first));

    const Files fresh = siteVersion(2);
    const QStringList files = writeSite(site.path(), fresh);
    // The third file in upload order is the large one.
    QCOMPARE(files.value(2), QStringLiteral("tandeolg.js"));
    ScriptedQuestions questions;
    bool stopped = false;
    // Acts only once, while the third file travels. The third file holds nearly all of version 2's
    // bytes, so the threshold of a third of bytesTotal falls inside it.
    questions.onProgress = [&](const publish::Progress& p) {
        // Well into the third file's bytes.
        if (stopped || p.file != 3 || p.bytesDone < p.bytesTotal / 3)
            return true;
        stopped = true;
        // Cancelling answers false; otherwise the server dies and the hook answers true, so the
        // transfer has to find the broken connection by itself.
        if (cancel)
            return false;
        server.kill();
        return true;
    };
    publish::UploadResult result;
    {
        publish::Session session(server.connection(), questions);
        result = session.upload(site.path(), files);
    }
    QVERIFY(stopped);
    // The two files before the large one count as done, in either case.
    QCOMPARE(result.filesDone, 2);
    if (cancel) {
        QCOMPARE(result.outcome, publish::UploadResult::Outcome::Cancelled);
        // 6 files: 2 done, and the other 4 left as they were.
        QCOMPARE(result.message, QStringLiteral("Publishing was cancelled after 2 of 6 files; the "
                                                "site on the server still has its earlier "
                                                "version of the other 4."));
    } else {
        QCOMPARE(result.outcome, publish::UploadResult::Outcome::Failed);
        QCOMPARE(result.message, QStringLiteral("The connection broke after 2 of 6 files; the site "
                                                "on the server still has its earlier version of "
                                                "the other 4."));
    }
    Files remote = readTree(server.remoteSite());
    // A killed server leaves the part it had received under its temporary name; a cancel
    // clears it away.
    const QString part = QStringLiteral(".tandeolg.tandeo-part.js");
    // A killed server keeps the part under its temporary name; a cancel removes it.
    QCOMPARE(remote.contains(part), !cancel);
    remote.remove(part);
    // The same names as before: no file was lost or added under a real name.
    QCOMPARE(remote.keys(), old.keys());
    for (int n = 0; n < files.size(); ++n)
        QCOMPARE(remote.value(files[n]), n < 2 ? fresh.value(files[n]) : old.value(files[n]));
}

namespace {

// What the web server gives for a path of the site: its status and body.
std::pair<int, QByteArray> httpGet(int port, const QString& path)
{
    // Blocks in its own event loop until the reply finishes; status is 0 when no HTTP response
    // came.
    QNetworkAccessManager network;
    QUrl url(QStringLiteral("http://127.0.0.1:%1/").arg(port));
    // setPath() takes the relative path with a leading slash and encodes characters such as
    // spaces.
    url.setPath(QLatin1Char('/') + path);
    QNetworkReply* reply = network.get(QNetworkRequest(url));
    QEventLoop loop;
    QObject::connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
    loop.exec();
    const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    const QByteArray body = reply->readAll();
    // The reply is deleted here, before the manager that made it goes out of scope.
    delete reply;
    return {status, body};
}

} // namespace

void TestTransfer::brokenWhilePuttingInPlace_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("file");
    // upload breaks the connection once the file's transfer has begun; rename, just before its
    // rename; between, between the two renames of a server that cannot rename over a file; sent,
    // once its last byte is counted.
    QTest::addColumn<QString>("when"); // "upload", "rename", "between", "sent"
    QTest::addColumn<QString>("message");
    // The messages are regular expressions matched whole, so dots and parentheses are escaped; %1
    // is a count of files.
    const QString earlier = QStringLiteral("the site on the server still has its earlier version "
                                           "of the other %1\\.");
    const QString either = QStringLiteral("%1 is whole on the server, in its earlier or its new "
                                          "version; ");
    // Broken while lgsignup.php travels: three files done, and the remaining three as they were.
    QTest::newRow("sftp, during the upload")
        << "sftp"
        << "lgsignup.php"
        << "upload"
        << "The connection broke after 3 of 6 files; " + earlier.arg(3);
    // Broken just before its rename: the message says it is whole, old or new, and the two after
    // it are as they were, since 3 + 1 + 2 makes 6.
    QTest::newRow("sftp, before the rename") << "sftp"
                                             << "lgsignup.php"
                                             << "rename"
                                             << "The connection broke after 3 of 6 files; " +
                                                    either.arg("lgsignup\\.php") + earlier.arg(2);
    // index.html is first, so nothing is done and the five after it are as they were.
    QTest::newRow("sftp, before the rename of the first file")
        << "sftp"
        << "index.html"
        << "rename"
        << "The connection broke after 0 of 6 files; " + either.arg("index\\.html") +
               earlier.arg(5);
    // A server that cannot rename over a file: the old one steps aside for a moment.
    QTest::newRow("sftp without one-step rename, before the renames")
        << "sftp, plain rename"
        << "lgsignup.php"
        << "rename"
        << "The connection broke after 3 of 6 files; " + either.arg("lgsignup\\.php") +
               earlier.arg(2);
    // Between the renames the real name has no file, and the message names the set-aside copy the
    // next publish puts back.
    QTest::newRow("sftp without one-step rename, between the renames")
        << "sftp, plain rename"
        << "lgsignup.php"
        << "between"
        << "The connection broke after 3 of 6 files; lgsignup\\.php is missing under its own "
           "name on the server: its earlier version waits beside it as "
           "\\.lgsignup\\.tandeo-old\\.php, and the next publish puts the file back in "
           "place; " +
               earlier.arg(2);
    // A first publish: nothing was there before, and the message does not say otherwise.
    const QString absent = QStringLiteral("%1 other files are not on the server yet\\.");
    QTest::newRow("sftp, a first publish, during the upload")
        << "sftp, first"
        << "lgsignup.php"
        << "upload"
        << "The connection broke after 3 of 6 files; " + absent.arg(3);
    // A file that was not there before is whole or absent, and the message says which
    // possibilities there are.
    QTest::newRow("sftp, a first publish, before the rename")
        << "sftp, first"
        << "lgsignup.php"
        << "rename"
        << "The connection broke after 3 of 6 files; lgsignup\\.php is on the server whole, or "
           "not at all \\(it was not there before\\); " +
               absent.arg(2);
    QTest::newRow("ftps, during the upload")
        << "ftps"
        << "lgsignup.php"
        << "upload"
        << "The connection broke after 3 of 6 files; " + earlier.arg(3);
    // Every byte sent: the rename follows on the same connection, or has begun.
    QTest::newRow("ftps, once the file is sent")
        << "ftps"
        << "lgsignup.php"
        << "sent"
        << "The connection broke after 3 of 6 files; (" + earlier.arg(3) + "|" +
               either.arg("lgsignup\\.php") + earlier.arg(2) + ")";
}

// The connection to the server breaks (a relay in between drops it) at each step of putting
// the new lgsignup.php or index.html in place. The real names keep a whole file, old or new
// (but on a server that cannot rename over a file, between its two renames, where the message
// says so); nothing on the server shows a script's source over the web; the message names what
// the server holds; and the next publish leaves the new site and nothing else.
void TestTransfer::brokenWhilePuttingInPlace()
{
    QFETCH(QString, kind);
    QFETCH(QString, file);
    QFETCH(QString, when);
    QFETCH(QString, message);
    // A ", first" suffix marks a first publish; chopping its 7 characters leaves the kind Server
    // knows.
    const bool firstPublish = kind.endsWith(QLatin1String(", first"));
    if (firstPublish)
        kind.chop(7);
    Server server(kind);
    const QString error = server.start();
    QVERIFY2(error.isEmpty(), qPrintable(error));
    QTemporaryDir site;
    // A first publish starts from an empty site, with no earlier publish.
    const Files old = firstPublish ? Files{} : siteVersion(1);
    if (!firstPublish) {
        const QString first = publishOnce(server.connection(), site.path(), old);
        QVERIFY2(first.isEmpty(), qPrintable(first));
    }

    // The relay forwards to the server's real port and can drop and restore the connection without
    // stopping the server.
    Relay relay(server.connection().effectivePort());
    QVERIFY(relay.port() > 0);
    publish::Connection through = server.connection();
    through.port = relay.port();
    // OpenSSH's known_hosts names the host with its port, so the server's line is copied with the
    // relay's port; without it the key would be unknown and the unanswered question would fail the
    // publish.
    if (server.ssh) {
        QByteArray line = server.ssh->knownHostsLine();
        // The colon before and the space after the port keep the replacement to the port field.
        line.replace(":" + QByteArray::number(server.ssh->port()) + ' ',
                     ":" + QByteArray::number(relay.port()) + ' ');
        QVERIFY(appendFile(publish::knownHostsFile(), line));
    }

    const Files fresh = siteVersion(2);
    const QStringList files = writeSite(site.path(), fresh);
    // The bytes of every file up to and including the target, in upload order; for lgsignup.php,
    // the fourth, that is the sizes of index.html, tandeo.js, tandeolg.js and lgsignup.php.
    qint64 upTo = 0; // the bytes of the site up to the end of the file
    for (const QString& name : files) {
        upTo += fresh.value(name).size();
        if (name == file)
            break;
    }
    bool dropped = false;
    int calls = 0; // for the file: the first comes before its transfer starts
    ScriptedQuestions questions;
    questions.onProgress = [&](const publish::Progress& p) {
        // Counts only the target file's reports.
        calls += p.name == file;
        // Drops once: for upload, at the target's second report; for sent, at the report where the
        // running total of bytes reaches the end of the target file.
        if (!dropped && p.name == file &&
            ((when == QLatin1String("upload") && calls == 2) ||
             (when == QLatin1String("sent") && p.bytesDone == upTo))) {
            dropped = true;
            relay.drop();
        }
        return true;
    };
    questions.onReached = [&](publish::ReplaceStep step, const QString& relative) {
        // For rename and between, drops at the matching step of the target file only.
        const bool now =
            (when == QLatin1String("rename") && step == publish::ReplaceStep::BeforeRename) ||
            (when == QLatin1String("between") && step == publish::ReplaceStep::BetweenRenames);
        if (!dropped && now && relative == file) {
            dropped = true;
            relay.drop();
        }
    };
    publish::UploadResult result;
    {
        publish::Session session(through, questions);
        result = session.upload(site.path(), files);
    }
    // Proves the moment was reached, so the checks below test what they mean to.
    QVERIFY(dropped);
    QCOMPARE(result.outcome, publish::UploadResult::Outcome::Failed);
    // Anchored, so the whole message must match the row's expression.
    QVERIFY2(QRegularExpression(QRegularExpression::anchoredPattern(message))
                 .match(result.message)
                 .hasMatch(),
             qPrintable(result.message));

    const Files remote = readTree(server.remoteSite());
    for (const QString& name : {QStringLiteral("index.html"), QStringLiteral("lgsignup.php")}) {
        // On a first publish the target may be absent, or present only in its new version.
        if (firstPublish && name == file) {
            QVERIFY(!remote.contains(name) || remote.value(name) == fresh.value(name));
            continue;
        }
        // Between the renames the real name has no file, and the set-aside copy holds the old
        // contents.
        if (when == QLatin1String("between") && name == file) {
            QVERIFY(!remote.contains(name));
            QCOMPARE(remote.value(QStringLiteral(".lgsignup.tandeo-old.php")), old.value(name));
            continue;
        }
        QVERIFY2(remote.contains(name), qPrintable(name));
        // Every other case keeps a whole file, old or new, under the real name.
        QVERIFY2(remote.value(name) == old.value(name) || remote.value(name) == fresh.value(name),
                 qPrintable(name));
    }
    // Served by PHP, as a host would, nothing shows a script's source.
    PhpWebServer web;
    const QString started = web.start(server.remoteSite(), false);
    QVERIFY2(started.isEmpty(), qPrintable(started));
    for (auto it = remote.cbegin(); it != remote.cend(); ++it) {
        const auto [status, body] = httpGet(web.port(), it.key());
        QVERIFY2(!body.contains("<?php"), qPrintable(it.key()));
        if (it.key().endsWith(QLatin1String(".php")))
            QCOMPARE(status, 200); // it ran
    }

    // The next publish, once the connection is back, leaves the new site and nothing else.
    relay.restore();
    ScriptedQuestions again;
    QList<publish::ReplaceStep> steps;
    again.onReached = [&](publish::ReplaceStep step, const QString&) { steps << step; };
    publish::Session session(through, again);
    const publish::UploadResult next = session.upload(site.path(), files);
    QVERIFY2(next.outcome == publish::UploadResult::Outcome::Published, qPrintable(next.message));
    // An exact match: every leftover of the broken publish is gone.
    QCOMPARE(readTree(server.remoteSite()), fresh);
    // OpenSSH's server renames over a file in one step: no moment without the real name.
    if (server.ssh)
        QCOMPARE(steps.contains(publish::ReplaceStep::BetweenRenames),
                 kind == QLatin1String("sftp, plain rename"));
}

void TestTransfer::formerFiles_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<bool>("remove");
    // hostileRecord rewrites the record of what was published, naming paths that leave the site.
    QTest::addColumn<bool>("hostileRecord");
    QTest::newRow("sftp, removed") << "sftp" << true << false;
    QTest::newRow("sftp, kept") << "sftp" << false << false;
    QTest::newRow("ftps, removed") << "ftps" << true << false;
    QTest::newRow("sftp, a record with paths outside the site") << "sftp" << true << true;
}

// Files an earlier publish put on the server that the site no longer has are named and removed
// only when the user says so; files Tandeo did not publish, and paths outside the site that a
// damaged record names, are never touched.
void TestTransfer::formerFiles()
{
    QFETCH(QString, kind);
    QFETCH(bool, remove);
    QFETCH(bool, hostileRecord);
    Server server(kind);
    const QString error = server.start();
    QVERIFY2(error.isEmpty(), qPrintable(error));
    QTemporaryDir site;
    const Files current = siteVersion(1);
    // The earlier site had a page loading the greeting's script, the script itself and an image
    // under img/old.
    Files earlier = current;
    // The greeting's script, from when the page had audio, and another template's image.
    earlier.insert(QStringLiteral("index.html"), "<html><script src='tdoaudio.js'></script>");
    earlier.insert(QStringLiteral("tdoaudio.js"), "// the greeting's player");
    earlier.insert(QStringLiteral("img/old/banner.gif"), "GIF89a banner");
    // This publish records the files it put on the server.
    const QString first = publishOnce(server.connection(), site.path(), earlier);
    QVERIFY2(first.isEmpty(), qPrintable(first));
    // The owner's own file beside the site, which Tandeo never published.
    QVERIFY(appendFile(server.remoteSite() + QStringLiteral("/mine.html"), "<html>mine"));
    // A file outside the site, which a damaged record names and which must survive.
    QTemporaryDir outside;
    const QString victim = outside.filePath(QStringLiteral("victim.txt"));
    QVERIFY(appendFile(victim, "keep me"));
    // A file under the site that was never published, which must stay as it is.
    const QString journal = server.remoteSite() + QStringLiteral("/tandeo-data/signups.php");
    QVERIFY(QDir().mkpath(QFileInfo(journal).path()));
    QVERIFY(appendFile(journal, "<?php exit; ?>\n{\"email\":\"a@example.com\"}\n"));
    // Keeps the record's first line and lists tdoaudio.js, paths climbing out through "..", the
    // victim by absolute and by relative path, the unpublished journal, the owner's file, a line
    // with a carriage return and an empty line. img/old/banner.gif is no longer named, so it is
    // not offered for removal.
    if (hostileRecord) {
        const QString record = publish::publishedRecordFile(server.connection());
        const QByteArray text = readFile(record);
        QVERIFY(text.startsWith("# "));
        QFile file(record);
        QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(text.left(text.indexOf('\n') + 1) + "tdoaudio.js\n../mine.html\n/" +
                   QFile::encodeName(victim) + "\n" +
                   QDir(server.remoteSite()).relativeFilePath(victim).toUtf8() +
                   "\ntandeo-data/signups.php\nimg/../../mine.html\nmine.html\r\n\n");
        file.close();
    }

    // The site without those two files.
    // The page without audio (its script stays in the folder, as a generation leaves it).
    QVERIFY(writeSite(site.path(),
                      {{QStringLiteral("index.html"), current.value(QStringLiteral("index.html"))}})
                .size() > 0);
    // The image folder goes from the local site.
    QVERIFY(QDir(site.filePath(QStringLiteral("img/old"))).removeRecursively());
    // The files the question must name: only the script when the record was rewritten, both files
    // otherwise.
    const QStringList gone = hostileRecord ? QStringList{QStringLiteral("tdoaudio.js")}
                                           : QStringList{QStringLiteral("tdoaudio.js"),
                                                         QStringLiteral("img/old/banner.gif")};
    // A second round shows what the record holds after the first.
    for (int round = 0; round < 2; ++round) {
        ScriptedQuestions questions;
        questions.removeFormer = remove;
        publish::Session session(server.connection(), questions);
        const publish::UploadResult result =
            session.upload(site.path(), publish::siteFiles(site.path()));
        QVERIFY2(result.outcome == publish::UploadResult::Outcome::Published,
                 qPrintable(result.message));
        // The owner's file and the journal always stay, and the journal keeps its contents.
        Files expected = current;
        expected.insert(QStringLiteral("mine.html"), "<html>mine");
        expected.insert(QStringLiteral("tandeo-data/signups.php"), readFile(journal));
        // The banner stays when the user keeps former files, or when the record no longer named
        // it.
        if (!remove || hostileRecord)
            expected.insert(QStringLiteral("img/old/banner.gif"), "GIF89a banner");
        if (!remove)
            expected.insert(QStringLiteral("tdoaudio.js"), "// the greeting's player");
        QCOMPARE(readTree(server.remoteSite()), expected);
        // The file outside the site is untouched in every case.
        QCOMPARE(readFile(victim), QByteArray("keep me"));
        // After a removal the record no longer lists the removed files, so the second round asks
        // nothing; when they were kept, they are asked about again.
        if (round == 1 && remove) {
            // Gone from the record too: nothing is asked again.
            QVERIFY(questions.asked.isEmpty());
            QVERIFY(result.removed.isEmpty());
            continue;
        }
        // Joined with '|' as ScriptedQuestions records them.
        const QString names = QStringList(gone).join(QLatin1Char('|'));
        QCOMPARE(
            questions.asked,
            QStringList{
                QStringLiteral("remove from %1: %2").arg(server.connection().serverName(), names)});
        // removed and kept each hold the named files in the order the question gave them.
        QCOMPARE(result.removed, remove ? gone : QStringList());
        QCOMPARE(result.kept, remove ? QStringList() : gone);
        // The message lists the same files, joined with commas, under the heading for what was
        // done.
        QVERIFY2(result.message.contains(
                     (remove ? QStringLiteral("Removed from the server, as files an earlier "
                                              "publish put there that the site no longer has: ")
                             : QStringLiteral("Left on the server: ")) +
                     QStringList(gone).join(QStringLiteral(", "))),
                 qPrintable(result.message));
    }
}

// A cancel while a small file travels over SFTP's side connection: the file's part goes, the
// files before it are new and the others as they were.
void TestTransfer::cancelledInASmallFile()
{
    Server server(QStringLiteral("sftp"));
    const QString error = server.start();
    QVERIFY2(error.isEmpty(), qPrintable(error));
    QTemporaryDir site;
    const Files old = siteVersion(1);
    const QString first = publishOnce(server.connection(), site.path(), old);
    QVERIFY2(first.isEmpty(), qPrintable(first));

    const Files fresh = siteVersion(2);
    const QStringList files = writeSite(site.path(), fresh);
    // lgsignup.php is the fourth file, after the large one.
    QCOMPARE(files.value(3), QStringLiteral("lgsignup.php"));
    ScriptedQuestions questions;
    int calls = 0; // for the file: the first comes before its transfer starts
    // Every other file goes on; the first report for lgsignup.php comes before its transfer starts
    // and passes, and the second cancels.
    questions.onProgress = [&](const publish::Progress& p) {
        return p.name != QLatin1String("lgsignup.php") || ++calls < 2;
    };
    publish::Session session(server.connection(), questions);
    const publish::UploadResult result = session.upload(site.path(), files);
    // No further report came for the file after the cancel.
    QCOMPARE(calls, 2);
    QCOMPARE(result.outcome, publish::UploadResult::Outcome::Cancelled);
    QCOMPARE(result.message, QStringLiteral("Publishing was cancelled after 3 of 6 files; the site "
                                            "on the server still has its earlier version of the "
                                            "other 3."));
    const Files remote = readTree(server.remoteSite());
    // The part of lgsignup.php was removed: only the old names remain.
    QCOMPARE(remote.keys(), old.keys());
    // The three files before it are new; it and the rest are old.
    for (int n = 0; n < files.size(); ++n)
        QCOMPARE(remote.value(files[n]), n < 3 ? fresh.value(files[n]) : old.value(files[n]));
}

void TestTransfer::aServerThatCannotStore_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<bool>("readOnly");
    QTest::addColumn<QString>("message");
    // A first publish: no file had an earlier version there. (An FTP server answers for a
    // folder that is not there as for one it refuses to list: its files are as they were.)
    const QString stopped = QStringLiteral(", so publishing stopped after %1 of 6 files; %2\\.");
    const QString absent = QStringLiteral("%1 other files are not on the server yet");
    // The disk fills up in the third file. An SFTP server says no more than that the write
    // failed; an FTP server says why, though its reason may come after the file's data
    // connection closed, when nothing waits for it any more.
    QTest::newRow("sftp, disk full")
        << "sftp" << false
        << "The server SERVER stopped taking tandeolg.js after \\d+ KB \\(it did not say why\\), "
           "as a server does when its disk, or the space your hosting plan gives you, is full" +
               stopped.arg(2).arg(absent.arg(4));
    // An FTP server's reason may or may not arrive, so either form is accepted.
    QTest::newRow("ftp, disk full")
        << "ftp" << false
        << "The server SERVER stopped taking tandeolg.js after \\d+ KB \\((it said \"426 .*; "
           "transfer aborted.\"|it did not say why)\\), as a server does when its disk, or the "
           "space your hosting plan gives you, is full" +
               stopped.arg(2).arg(absent.arg(4));
    // A site folder that takes no file at all.
    QTest::newRow("sftp, read-only")
        << "sftp" << true
        << "The server SERVER would not create index.html \\(.+\\); its folder may be "
           "read-only, or its disk full" +
               stopped.arg(0).arg(absent.arg(6));
    // FTPS names the server's 550 reply; the files are split between 4 absent and 2 as they were.
    QTest::newRow("ftps, read-only")
        << "ftps" << true
        << "The server SERVER refused to store index.html \\(it said \"550 Read-only file "
           "system.\"\\)" +
               stopped.arg(0).arg(absent.arg(4) +
                                  QStringLiteral("; 2 other files are as they were on the server"));
}

// A server whose disk fills up during the publish, and one whose site folder takes no file:
// the message gives the cause, the site keeps its files as they were, and no part of a file is
// left behind.
void TestTransfer::aServerThatCannotStore()
{
    QFETCH(QString, kind);
    QFETCH(bool, readOnly);
    QFETCH(QString, message);
    Server server(kind);
    const QString error = server.start();
    QVERIFY2(error.isEmpty(), qPrintable(error));
    // A 256 KiB filesystem mounted over the site folder, read-only for those rows; the test is
    // skipped when it cannot be mounted.
    SmallFileSystem disk(256 * 1024, readOnly, server.remoteSite());
    if (!disk.isMounted())
        QSKIP(qPrintable(disk.whyNot()));

    QTemporaryDir site;
    Files files = siteVersion(1);
    // 400 KiB alone overflows the 256 KiB disk, while the two files before it fit.
    files.insert(QStringLiteral("tandeolg.js"), QByteArray(400 * 1024, 'j'));
    ScriptedQuestions questions;
    // Only plain FTP asks; for the other kinds the answer is never used.
    questions.answers.enqueue(true); // plain FTP, where it is asked
    publish::Session session(server.connection(), questions);
    const publish::UploadResult result = session.upload(site.path(), writeSite(site.path(), files));
    QCOMPARE(result.outcome, publish::UploadResult::Outcome::Failed);
    // The server's name is regex-escaped before it goes into the pattern, so its dots match only
    // dots.
    const QString pattern = QString(message).replace(
        QStringLiteral("SERVER"), QRegularExpression::escape(server.connection().serverName()));
    QVERIFY2(QRegularExpression(QRegularExpression::anchoredPattern(pattern))
                 .match(result.message)
                 .hasMatch(),
             qPrintable(result.message));
    // The two files before it are in place, whole; nothing else is there.
    const Files remote = readTree(server.remoteSite());
    // Read-only leaves nothing; a full disk leaves the two files sent before, whole, and no part
    // of the third.
    const QStringList expected =
        readOnly ? QStringList{}
                 : QStringList{QStringLiteral("index.html"), QStringLiteral("tandeo.js")};
    QCOMPARE(remote.keys(), expected);
    for (const QString& name : expected)
        QCOMPARE(remote.value(name), files.value(name));
}

void TestTransfer::changedOnTheServerBeforeTheCheck_data()
{
    QTest::addColumn<QString>("kind");
    QTest::newRow("sftp") << "sftp";
    QTest::newRow("ftps") << "ftps";
}

// Every file arrives, but one that is already in place changes on the server before the
// upload ends (another program writing there, a server that cut it short): the sizes compared
// at the end show it, and the upload is not reported as published.
void TestTransfer::changedOnTheServerBeforeTheCheck()
{
    QFETCH(QString, kind);
    Server server(kind);
    const QString error = server.start();
    QVERIFY2(error.isEmpty(), qPrintable(error));
    QTemporaryDir site;
    const QStringList files = writeSite(site.path(), siteVersion(1));
    // index.html is first, so it is already in place when the last file starts.
    QCOMPARE(files.value(0), QStringLiteral("index.html"));
    ScriptedQuestions questions;
    bool changed = false;
    // When the last file's report comes, the hook appends to index.html on the server's disk,
    // once; a failed append is tried again on the next report.
    questions.onProgress = [&](const publish::Progress& p) {
        // The first file is in place once the last one starts.
        if (!changed && p.file == files.size())
            changed = appendFile(server.remoteSite() + QStringLiteral("/index.html"), "<!-- -->");
        return true;
    };
    publish::UploadResult result;
    {
        publish::Session session(server.connection(), questions);
        result = session.upload(site.path(), files);
    }
    QVERIFY(changed);
    // Every file was sent, yet the size check at the end refuses to call it published.
    QCOMPARE(result.filesDone, files.size());
    QCOMPARE(result.outcome, publish::UploadResult::Outcome::Failed);
    QCOMPARE(result.message,
             QStringLiteral("All 6 files were sent to %1, but on the server these differ in size "
                            "from yours: index.html. Please publish again.")
                 .arg(server.connection().serverName()));
}

void TestTransfer::plainFtpOnlyWhenAccepted()
{
    Server server(QStringLiteral("ftp"));
    const QString error = server.start();
    QVERIFY2(error.isEmpty(), qPrintable(error));
    QTemporaryDir site;
    const Files files = siteVersion(1);
    const QStringList list = writeSite(site.path(), files);
    // The question names the server by address and port.
    const QString question = QStringLiteral("plain ftp 127.0.0.1:%1").arg(server.ftp->port());

    ScriptedQuestions refused;
    refused.answers << false;
    // A session used for one upload only.
    publish::UploadResult result =
        publish::Session(server.connection(), refused).upload(site.path(), list);
    QCOMPARE(refused.asked, QStringList{question});
    QCOMPARE(result.outcome, publish::UploadResult::Outcome::Failed);
    QCOMPARE(result.message, QStringLiteral("Nothing was uploaded: plain FTP to 127.0.0.1:%1 was "
                                            "not accepted.")
                                 .arg(server.ftp->port()));
    // Refusing plain FTP sends nothing.
    QVERIFY(readTree(server.remoteSite()).isEmpty());

    ScriptedQuestions accepted;
    accepted.answers << true;
    result = publish::Session(server.connection(), accepted).upload(site.path(), list);
    QCOMPARE(accepted.asked, QStringList{question});
    QVERIFY2(result.outcome == publish::UploadResult::Outcome::Published,
             qPrintable(result.message));
    QCOMPARE(readTree(server.remoteSite()), files);

    // Accepted once for that server, not asked again.
    ScriptedQuestions later;
    result = publish::Session(server.connection(), later).upload(site.path(), list);
    QVERIFY(later.asked.isEmpty());
    QCOMPARE(result.outcome, publish::UploadResult::Outcome::Published);
}

void TestTransfer::certificateOfAnUnknownAuthority()
{
    Server server(QStringLiteral("ftps"));
    const QString error = server.start();
    QVERIFY2(error.isEmpty(), qPrintable(error));
    // The system's authorities do not know the test's own.
    publish::setAuthorityFile({});
    QTemporaryDir site;
    ScriptedQuestions questions;
    const publish::UploadResult result =
        publish::Session(server.connection(), questions)
            .upload(site.path(), writeSite(site.path(), siteVersion(1)));
    QCOMPARE(result.outcome, publish::UploadResult::Outcome::Failed);
    // The message carries the TLS library's reason for the failed check.
    QCOMPARE(result.message, QStringLiteral("Tandeo did not connect to 127.0.0.1:%1: its "
                                            "certificate could not be verified (unable to get "
                                            "local issuer certificate).")
                                 .arg(server.ftp->port()));
    // Only a self-signed certificate may be trusted by hand.
    QVERIFY(questions.asked.isEmpty());
    QVERIFY(readTree(server.remoteSite()).isEmpty());
}

void TestTransfer::selfSignedCertificate()
{
    // Started directly, without Server, since no authority file is wanted.
    FtpServer server(FtpServer::Mode::TlsSelfSigned);
    const QString error = server.start();
    QVERIFY2(error.isEmpty(), qPrintable(error));
    QTemporaryDir trust;
    // A fresh trust folder: no certificate trusted yet.
    publish::setTrustFolder(trust.path());
    QTemporaryDir site;
    const Files files = siteVersion(1);
    const QStringList list = writeSite(site.path(), files);

    QProcess openssl;
    // server.crt sits in the folder above the FTP root.
    openssl.setWorkingDirectory(QFileInfo(server.rootFolder()).path());
    openssl.start(QStringLiteral("openssl"),
                  {QStringLiteral("x509"), QStringLiteral("-noout"), QStringLiteral("-fingerprint"),
                   QStringLiteral("-sha256"), QStringLiteral("-in"), QStringLiteral("server.crt")});
    QVERIFY(openssl.waitForFinished());
    // openssl prints "… Fingerprint=<hex pairs>"; the part after '=' is kept.
    const QString fingerprint =
        QString::fromLatin1(openssl.readAllStandardOutput()).section(QLatin1Char('='), 1).trimmed();
    QVERIFY(!fingerprint.isEmpty());
    // The reason in parentheses is the one the question gives for a self-signed certificate.
    const QString question = QStringLiteral("certificate 127.0.0.1:%1 (self-signed certificate) %2")
                                 .arg(server.port())
                                 .arg(fingerprint);

    ScriptedQuestions no;
    no.answers << false;
    publish::UploadResult result =
        publish::Session(server.connection(), no).upload(site.path(), list);
    QCOMPARE(no.asked, QStringList{question});
    QCOMPARE(result.outcome, publish::UploadResult::Outcome::Failed);
    QVERIFY(readTree(server.rootFolder()).isEmpty());
    // A refusal stores no trust for the host and port.
    QVERIFY(!publish::trustedCertificate(QStringLiteral("127.0.0.1"), server.port()));

    ScriptedQuestions yes;
    yes.answers << true;
    result = publish::Session(server.connection(), yes).upload(site.path(), list);
    QCOMPARE(yes.asked, QStringList{question});
    QVERIFY2(result.outcome == publish::UploadResult::Outcome::Published,
             qPrintable(result.message));
    // The FTP server keeps the site under site in its root.
    QCOMPARE(readTree(server.rootFolder() + QStringLiteral("/site")), files);
    // The stored fingerprint has the same form openssl prints.
    QCOMPARE(publish::trustedCertificate(QStringLiteral("127.0.0.1"), server.port()), fingerprint);

    // Trusted from now on without a question, until the certificate changes.
    ScriptedQuestions later;
    QCOMPARE(publish::Session(server.connection(), later).upload(site.path(), list).outcome,
             publish::UploadResult::Outcome::Published);
    QVERIFY(later.asked.isEmpty());
    // Stores a different fingerprint by replacing the first two characters with "00".
    publish::trustCertificate(QStringLiteral("127.0.0.1"), server.port(),
                              QString(fingerprint).replace(0, 2, QStringLiteral("00")));
    ScriptedQuestions changed;
    result = publish::Session(server.connection(), changed).upload(site.path(), list);
    // The stored and offered fingerprints differ, so the publish fails with a warning showing the
    // offered one, and nothing is asked.
    QCOMPARE(result.outcome, publish::UploadResult::Outcome::Failed);
    QVERIFY2(result.message.startsWith(
                 QStringLiteral("WARNING: the certificate of 127.0.0.1:%1 is not the one you "
                                "trusted before (it now shows %2).")
                     .arg(server.port())
                     .arg(fingerprint)),
             qPrintable(result.message));
    QVERIFY(changed.asked.isEmpty());
}

TANDEO_TEST_MAIN(TestTransfer)
#include "tst_transfer.moc"
