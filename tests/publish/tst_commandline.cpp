// The command line's publish and download-signups, against the test servers, and the sign-up
// journal's reading and CSV.

#include "apptest.h"
#include "publishservers.h"
#include "smallfilesystem.h"
#include "testapp.h"

#include "app/publishcommand.h"
#include "publish/journal.h"
#include "publish/trust.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <cstdio>
#include <optional>

#include <fcntl.h>
#include <sys/resource.h>
#include <unistd.h>

namespace {

QByteArray readFile(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

bool writeFile(const QString& path, const QByteArray& bytes)
{
    QDir().mkpath(QFileInfo(path).path());
    QFile file(path);
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate) &&
           file.write(bytes) == bytes.size();
}

const QByteArray kJournal = "<?php exit; ?>\n"
                            "{\"time\":\"2026-12-12T14:05:09Z\",\"fname\":\"Anna\",\"email\":"
                            "\"anna@example.org\",\"choice\":\"1\",\"page\":"
                            "\"http://example.com/a.html\",\"mailed\":true}\n";

// What a command writes to standard error while it runs.
class StandardError {
public:
    StandardError()
    {
        std::fflush(stderr);
        m_saved = ::dup(2);
        const int fd = ::open(qPrintable(m_file.filePath(QStringLiteral("stderr"))),
                              O_WRONLY | O_CREAT | O_TRUNC, 0600);
        ::dup2(fd, 2);
        ::close(fd);
    }
    ~StandardError() { restore(); }
    StandardError(const StandardError&) = delete;
    StandardError& operator=(const StandardError&) = delete;

    QString text()
    {
        restore();
        return QString::fromUtf8(readFile(m_file.filePath(QStringLiteral("stderr"))));
    }

private:
    void restore()
    {
        if (m_saved < 0)
            return;
        std::fflush(stderr);
        ::dup2(m_saved, 2);
        ::close(m_saved);
        m_saved = -1;
    }
    QTemporaryDir m_file;
    int m_saved = -1;
};

// Runs the built program as a script does: with the home folder given, no display, and, when
// given, at most that many bytes of data memory (heap and private mappings). Its exit code
// (-1 when it crashed or did not end within two minutes) and what it wrote to standard error;
// what it wrote to standard output goes to `out` when given.
std::pair<int, QByteArray> runProgram(const QString& home, const QStringList& arguments,
                                      rlim_t dataLimit = RLIM_INFINITY, QByteArray* out = nullptr)
{
    QProcess program;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    for (const char* name : {"QT_QPA_PLATFORM", "DISPLAY", "WAYLAND_DISPLAY"})
        environment.remove(QString::fromLatin1(name));
    environment.insert(QStringLiteral("HOME"), home);
    program.setProcessEnvironment(environment);
    program.setChildProcessModifier([dataLimit] {
        const rlimit limit{dataLimit, dataLimit};
        ::setrlimit(RLIMIT_DATA, &limit);
    });
    program.start(QStringLiteral(TANDEO_BUILD_DIR "/tandeo"), arguments);
    const bool ended = program.waitForFinished(120000);
    const QByteArray said = program.readAllStandardError();
    if (out)
        *out = program.readAllStandardOutput();
    if (!ended || program.exitStatus() != QProcess::NormalExit)
        return {-1, said};
    return {program.exitCode(), said};
}

// Gives the built program a home whose ~/.ssh holds the test server's client keys, which
// trust the server; the sftp:// address of the server's folder.
QString programHomeFor(SshServer& server, const QTemporaryDir& home)
{
    if (!QFile::link(server.clientFolder(), home.filePath(QStringLiteral(".ssh"))) ||
        !writeFile(server.clientFolder() + QStringLiteral("/known_hosts"), server.knownHostsLine()))
        return {};
    return QStringLiteral("sftp://%1@127.0.0.1:%2%3")
        .arg(server.connection().user)
        .arg(server.port())
        .arg(server.remoteFolder());
}

} // namespace

class TestCommandLine : public QObject {
    Q_OBJECT

private slots:
    void cleanup();

    void journalToCsv_data();
    void journalToCsv();
    void damagedLinesByNumber_data();
    void damagedLinesByNumber();
    void savedMessage_data();
    void savedMessage();
    void wrongUsage_data();
    void wrongUsage();
    void publishOverSftp();
    void publishOverFtps();
    void downloadSignupsOverSftp();
    void downloadSignupsThroughTheProgram();
    void largeJournalInLittleMemory();
    void statsOverSftp();
    void publishReportsWhatTheSiteCannotKeep_data();
    void publishReportsWhatTheSiteCannotKeep();
};

void TestCommandLine::cleanup()
{
    publish::setTrustFolder({});
    publish::setAuthorityFile({});
    qunsetenv("TANDEO_PASSWORD");
}

void TestCommandLine::journalToCsv_data()
{
    QTest::addColumn<QByteArray>("journal");
    QTest::addColumn<QString>("rows"); // the CSV after its header row

    QTest::newRow("one sign-up") << kJournal
                                 << "2026-12-12T14:05:09Z,Anna,anna@example.org,1,"
                                    "http://example.com/a.html,yes\r\n";
    QTest::newRow("only the guard line") << QByteArray("<?php exit; ?>\n") << "";
    // A journal emptied by hand and written again begins without its guard: nothing is lost.
    QTest::newRow("a journal without its guard line")
        << QByteArray("{\"time\":\"t\",\"email\":\"e@x.org\"}\n") << "t,,e@x.org,,,no\r\n";
    QTest::newRow("lines that are no sign-up are skipped")
        << QByteArray("<?php exit; ?>\n"
                      "not json\n"
                      "[1,2]\n"
                      "{\"fname\":\"no address\"}\n"
                      "{\"time\":\"t1\",\"fname\":\"Bo\",\"email\":\"bo@x.org\",\"choice\":\"\","
                      "\"page\":\"p\",\"mailed\":false}\r\n"
                      "{\"time\":\"t2\",\"email\":\"cut@x.o")
        << "t1,Bo,bo@x.org,,p,no\r\n";
    // Addresses, times and pages stay exactly as they were sent, for import elsewhere; the
    // name and the choice, which a visitor types or posts freely, cannot run as formulas.
    QTest::newRow("addresses exact, names guarded")
        << QByteArray("<?php exit; ?>\n"
                      "{\"time\":\"t\",\"fname\":\"=1+2\",\"email\":\"-ulla@x.org\","
                      "\"choice\":\"@3\",\"page\":\"p\",\"mailed\":true}\n"
                      "{\"time\":\"t\",\"fname\":\"-Bo\",\"email\":\"+bo@x.org\","
                      "\"choice\":\"\",\"page\":\"p\",\"mailed\":true}\n"
                      "{\"time\":\"t\",\"fname\":\"@Cy\",\"email\":\"=cy@x.org\","
                      "\"choice\":\"+1\",\"page\":\"p\",\"mailed\":false}\n")
        << "t,'=1+2,-ulla@x.org,'@3,p,yes\r\n"
           "t,'-Bo,+bo@x.org,,p,yes\r\n"
           "t,'@Cy,=cy@x.org,'+1,p,no\r\n";
    QTest::newRow("quotes, commas, line breaks, formulas")
        << QByteArray("<?php exit; ?>\n"
                      "{\"time\":\"t\",\"fname\":\"Ann \\\"Jo\\\", Sr.\",\"email\":\"a@x.org\","
                      "\"choice\":\"3\",\"page\":\"line\\nbreak\",\"mailed\":true}\n"
                      "{\"time\":\"t\",\"fname\":\"+1 cmd|calc\",\"email\":\"@x\",\"choice\":2,"
                      "\"page\":\"-p\",\"mailed\":true}\n")
        << "t,\"Ann \"\"Jo\"\", Sr.\",a@x.org,3,\"line\nbreak\",yes\r\n"
           "t,'+1 cmd|calc,@x,2,-p,yes\r\n";
    // NUL and the other controls, which no sign-up the script takes can hold, never reach a
    // cell; tabs and line breaks stay.
    QTest::newRow("control characters shown as replacements")
        << QByteArray(
               "<?php exit; ?>\n{\"time\":\"t\\u0000\",\"fname\":\"A\\u0000b\\u0007c\\td\","
               "\"email\":\"e\\u001b@x.org\",\"choice\":\"\",\"page\":\"p\\u0085\\u007f\\nq\","
               "\"mailed\":true}\n")
        << QStringLiteral("t\uFFFD,A\uFFFDb\uFFFDc\td,e\uFFFD@x.org,,\"p\uFFFD\uFFFD\nq\",yes\r\n");
    QTest::newRow("unicode kept") << QByteArray(
                                         "<?php exit; ?>\n{\"time\":\"t\",\"fname\":\"Zoë 李\","
                                         "\"email\":\"z@x.org\",\"mailed\":false}\n")
                                  << "t,Zoë 李,z@x.org,,,no\r\n";
}

void TestCommandLine::journalToCsv()
{
    QFETCH(QByteArray, journal);
    QFETCH(QString, rows);
    QCOMPARE(publish::signupsCsv(publish::readJournal(journal)),
             QStringLiteral("Time (UTC),First name,E-mail,Choice,Page,Mailed\r\n") + rows);
}

void TestCommandLine::damagedLinesByNumber_data()
{
    QTest::addColumn<QByteArray>("journal");
    QTest::addColumn<QList<qsizetype>>("damaged");
    QTest::addColumn<int>("signups");

    const QByteArray good = "{\"time\":\"t\",\"email\":\"e@x.org\"}";
    QTest::newRow("none") << "<?php exit; ?>\n" + good + "\n" + good + "\n"
                          << QList<qsizetype>{} << 2;
    // The guard is line 1; empty lines are no damage.
    QTest::newRow("each kind, by its line")
        << "<?php exit; ?>\nnot json\n[1,2]\n\n{\"fname\":\"no address\"}\n" + good +
               "\n{\"time\":7,\"email\":\"e@x.org\"}\n{\"time\":\"t2\",\"email\":\"cut@x.o"
        << QList<qsizetype>{2, 3, 5, 7, 8} << 1;
    // As the site's store writes after a write it could not finish: the half line is a line of
    // its own, and a journal emptied by hand begins again with its guard.
    QTest::newRow("a half-written line, then whole ones; a guard anew")
        << "<?php exit; ?>\n" + good + "\n{\"time\":\"t\",\"em\n" + good + "\n<?php exit; ?>\n" +
               good + "\n"
        << QList<qsizetype>{3} << 3;
    QTest::newRow("a line with a NUL byte")
        << "<?php exit; ?>\n" + good + "\n{\"time\":\"t\"," + QByteArray(1, '\0') +
               "\"email\":\"e@x.org\"}\n" + good + "\n"
        << QList<qsizetype>{3} << 2;
    // Longer than any entry: passed over whole, the lines around it kept, wherever it falls in
    // the pieces the file is read in.
    const QByteArray padded = "{\"time\":\"t\",\"email\":\"e@x.org\",\"pad\":\"";
    QTest::newRow("a line longer than any entry, then more")
        << "<?php exit; ?>\n" + good + "\n" + padded + QByteArray(300'000, 'x') + "\"}\n" + good +
               "\n"
        << QList<qsizetype>{3} << 2;
    QTest::newRow("a long entry that still fits, and a long last line without an end")
        << "<?php exit; ?>\n" + padded + QByteArray(60'000, 'x') + "\"}\n" + good + "\n" + padded +
               QByteArray(70'000, 'x')
        << QList<qsizetype>{4} << 2;
}

// A line that is no sign-up is counted and named by its number, never left out without a word.
void TestCommandLine::damagedLinesByNumber()
{
    QFETCH(QByteArray, journal);
    QFETCH(QList<qsizetype>, damaged);
    QFETCH(int, signups);
    QList<qsizetype> found;
    QCOMPARE(publish::readJournal(journal, &found).size(), signups);
    QCOMPARE(found, damaged);
}

void TestCommandLine::savedMessage_data()
{
    QTest::addColumn<QStringList>("damaged");
    QTest::addColumn<QString>("message");

    const QString saved = QStringLiteral("1 sign-up saved in out.csv, from 2026-12-12 on. All were "
                                         "delivered to the autoresponder.");
    const QString still = QStringLiteral(" The journal on the server still has them as they are.");
    QTest::newRow("nothing damaged") << QStringList{} << saved;
    QTest::newRow("one line") << QStringList{QStringLiteral("signups.php line 7")}
                              << saved +
                                     " 1 line of the journal could not be read, so it is not "
                                     "in the CSV: signups.php line 7." +
                                     still;
    QStringList twelve;
    for (int n = 2; n <= 13; ++n)
        twelve << QStringLiteral("signups-1.php line %1").arg(n);
    QTest::newRow("twelve lines, ten named")
        << twelve
        << saved + " 12 lines of the journal could not be read, so they are not in the CSV: " +
               QStringList(twelve.mid(0, 10)).join(QStringLiteral(", ")) + " and 2 more." + still;
}

void TestCommandLine::savedMessage()
{
    QFETCH(QStringList, damaged);
    QFETCH(QString, message);
    QCOMPARE(publish::signupsSavedMessage(publish::readJournal(kJournal), QStringLiteral("out.csv"),
                                          damaged),
             message);
}

void TestCommandLine::wrongUsage_data()
{
    QTest::addColumn<QString>("command");
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QByteArray>("password");

    const QString site = QStringLiteral("/tmp");
    QTest::newRow("publish without arguments") << "publish" << QStringList() << QByteArray();
    QTest::newRow("publish with --delete and one argument")
        << "publish" << QStringList{"--delete", site} << QByteArray();
    QTest::newRow("publish with one too many")
        << "publish" << QStringList{site, "sftp://a@h/x", "more"} << QByteArray();
    QTest::newRow("password on the command line")
        << "publish" << QStringList{site, "ftps://anna:secret@h/x"} << QByteArray("secret");
    QTest::newRow("ftps without the password variable")
        << "publish" << QStringList{site, "ftps://anna@h/x"} << QByteArray();
    QTest::newRow("plain ftp") << "publish" << QStringList{site, "ftp://anna@h/x"}
                               << QByteArray("pw");
    QTest::newRow("no user") << "publish" << QStringList{site, "sftp://h/x"} << QByteArray();
    QTest::newRow("http") << "publish" << QStringList{site, "http://a@h/x"} << QByteArray();
    QTest::newRow("download without a file")
        << "download-signups" << QStringList{"sftp://a@h/x"} << QByteArray();
}

void TestCommandLine::wrongUsage()
{
    QFETCH(QString, command);
    QFETCH(QStringList, arguments);
    QFETCH(QByteArray, password);
    if (!password.isEmpty())
        qputenv("TANDEO_PASSWORD", password);
    const int status = command == QLatin1String("publish") ? publishCommand(arguments)
                                                           : downloadSignupsCommand(arguments);
    QCOMPARE(status, 2);
}

void TestCommandLine::publishOverSftp()
{
    SshServer server;
    const QString error = server.start();
    QVERIFY2(error.isEmpty(), qPrintable(error));
    publish::setTrustFolder(server.clientFolder());
    QTemporaryDir site;
    QVERIFY(writeFile(site.filePath(QStringLiteral("index.html")), "<html>page</html>"));
    QVERIFY(writeFile(site.filePath(QStringLiteral("img/logo.gif")), "GIF89a"));
    QVERIFY(writeFile(site.filePath(QStringLiteral("private.txt")), "mine"));
    const QString url = QStringLiteral("sftp://%1@127.0.0.1:%2%3")
                            .arg(server.connection().user)
                            .arg(server.port())
                            .arg(server.remoteFolder());

    // An unknown server is refused: nobody is there to compare its fingerprint.
    QCOMPARE(publishCommand({site.path(), url}), 1);
    QVERIFY(QDir(server.remoteFolder()).isEmpty());
    QVERIFY(readFile(publish::knownHostsFile()).isEmpty());

    QVERIFY(writeFile(publish::knownHostsFile(), server.knownHostsLine()));
    QCOMPARE(publishCommand({site.path(), url}), 0);
    QCOMPARE(readFile(server.remoteFolder() + QStringLiteral("/index.html")),
             QByteArray("<html>page</html>"));
    QCOMPARE(readFile(server.remoteFolder() + QStringLiteral("/img/logo.gif")),
             QByteArray("GIF89a"));
    QVERIFY(!QFile::exists(server.remoteFolder() + QStringLiteral("/private.txt")));

    // An image the site no longer has is named and left, unless --delete is given.
    QVERIFY(QFile::remove(site.filePath(QStringLiteral("img/logo.gif"))));
    const QString logo = server.remoteFolder() + QStringLiteral("/img/logo.gif");
    {
        StandardError output;
        QCOMPARE(publishCommand({site.path(), url}), 0);
        const QString said = output.text();
        QVERIFY2(said.contains(QStringLiteral("Left on the server: img/logo.gif")) &&
                     said.contains(QStringLiteral("Publish again with --delete")),
                 qPrintable(said));
        QVERIFY(QFile::exists(logo));
    }
    {
        StandardError output;
        QCOMPARE(publishCommand({QStringLiteral("--delete"), site.path(), url}), 0);
        const QString said = output.text();
        QVERIFY2(said.contains(QStringLiteral("Removed from the server, as files an earlier "
                                              "publish put there that the site no longer has: "
                                              "img/logo.gif.")),
                 qPrintable(said));
        QVERIFY(!QFile::exists(logo));
        QCOMPARE(readFile(server.remoteFolder() + QStringLiteral("/index.html")),
                 QByteArray("<html>page</html>"));
    }

    // A folder without a generated site has nothing to publish.
    QTemporaryDir empty;
    QCOMPARE(publishCommand({empty.path(), url}), 1);
    QCOMPARE(publishCommand({empty.filePath(QStringLiteral("missing")), url}), 1);
}

void TestCommandLine::publishOverFtps()
{
    FtpServer server;
    const QString error = server.start();
    QVERIFY2(error.isEmpty(), qPrintable(error));
    QTemporaryDir trust;
    publish::setTrustFolder(trust.path());
    publish::setAuthorityFile(server.authorityFile());
    QTemporaryDir site;
    QVERIFY(writeFile(site.filePath(QStringLiteral("lgsignup.php")), "<?php // script"));
    const QString url = QStringLiteral("ftps://anna@127.0.0.1:%1/site").arg(server.port());

    qputenv("TANDEO_PASSWORD", "wrong");
    QCOMPARE(publishCommand({site.path(), url}), 1);
    qputenv("TANDEO_PASSWORD", FtpServer::password().toUtf8());
    QCOMPARE(publishCommand({site.path(), url}), 0);
    QCOMPARE(readFile(server.rootFolder() + QStringLiteral("/site/lgsignup.php")),
             QByteArray("<?php // script"));
}

// The page's statistics as the sign-up script keeps them, fetched by the built program from
// the test SFTP server, printed, and saved as CSV.
void TestCommandLine::statsOverSftp()
{
    SshServer server;
    const QString error = server.start();
    QVERIFY2(error.isEmpty(), qPrintable(error));
    QTemporaryDir home;
    const QString url = programHomeFor(server, home);
    QVERIFY(!url.isEmpty());
    const QString csv = home.filePath(QStringLiteral("stats.csv"));

    // Nothing counted yet: said, status 1, no file.
    QByteArray out;
    auto [status, said] =
        runProgram(home.path(), {QStringLiteral("stats"), url}, RLIM_INFINITY, &out);
    QCOMPARE(status, 1);
    QVERIFY2(said.contains("No visits have been counted on the server yet."), said.constData());
    QVERIFY(out.isEmpty());

    // Files as the page's script wrote them before its tests had names: each run of days with
    // B rows is one test. A site's second test, with a new B, after a month of A alone.
    const QDate today = QDateTime::currentDateTimeUtc().date();
    const auto day = [&today](int ago) { return today.addDays(-ago).toString(Qt::ISODate); };
    QByteArray file = "<?php exit; ?>\n";
    auto days = [&](int from, int to, int aVisitors, int aSignups, int bVisitors, int bSignups) {
        for (int ago = from; ago >= to; --ago) {
            file += QStringLiteral("%1 A %2 %3 %4\n")
                        .arg(day(ago))
                        .arg(aVisitors * 2)
                        .arg(aVisitors)
                        .arg(aSignups)
                        .toLatin1();
            if (bVisitors > 0)
                file += QStringLiteral("%1 B %2 %3 %4\n")
                            .arg(day(ago))
                            .arg(bVisitors * 2)
                            .arg(bVisitors)
                            .arg(bSignups)
                            .toLatin1();
        }
    };
    days(89, 60, 200, 8, 200, 16); // B at 8 % beats A at 4 %
    days(59, 30, 400, 32, 0, 0);   // A alone
    days(29, 1, 200, 16, 200, 4);  // a new B at 2 % against A at 8 %
    days(0, 0, 5, 0, 5, 3);        // today so far
    QVERIFY(writeFile(server.remoteFolder() + QStringLiteral("/tandeo-data/stats.php"), file));
    std::tie(status, said) =
        runProgram(home.path(), {QStringLiteral("stats"), url, QStringLiteral("--csv"), csv},
                   RLIM_INFINITY, &out);
    QCOMPARE(status, 0);
    QStringList printed = QString::fromUtf8(out).split(QLatin1Char('\n'));
    for (const QString& line :
         {QStringLiteral("Counted from %1 to %2.").arg(day(89), day(0)),
          QStringLiteral("Running since %1: 29 complete day(s) so far.").arg(day(29)),
          QStringLiteral("A             5800       464       8.0 %  7.3 % to 8.7 %"),
          QStringLiteral("B             5800       116       2.0 %  1.7 % to 2.4 %"),
          QStringLiteral("Today so far (not in the verdict until the day is over): A 5 "
                         "visitor(s), 0 sign-up(s); B 5 visitor(s), 3 sign-up(s)."),
          QStringLiteral("Verdict: A converts better than B (confident)"),
          QStringLiteral("%1 to %2 (30 day(s)): A 4.0 % of 6000 visitor(s), B 8.0 % of 6000 "
                         "visitor(s). Verdict: B converts better than A (confident)")
              .arg(day(89), day(60))})
        QVERIFY2(printed.contains(line), qPrintable(line + QStringLiteral("\n\n") + out));
    QVERIFY2(said.contains("The counts of 150 days saved in"), said.constData());
    const QByteArray saved = readFile(csv);
    QVERIFY2(saved.startsWith(("Day,Headline,Views,Visitors,Sign-ups,Split test\r\n" + day(89) +
                               ",A,400,200,8,\r\n" + day(89) + ",B,400,200,16,\r\n")
                                  .toLatin1()),
             saved.left(200).constData());
    QCOMPARE(saved.count("\r\n"), 151);

    // Months of A alone at 6 % before a test of A at 4 % against B at 5 %.
    file = "<?php exit; ?>\n";
    days(360, 61, 400, 24, 0, 0);
    days(60, 1, 400, 16, 400, 20);
    QVERIFY(writeFile(server.remoteFolder() + QStringLiteral("/tandeo-data/stats.php"), file));
    std::tie(status, said) =
        runProgram(home.path(), {QStringLiteral("stats"), url}, RLIM_INFINITY, &out);
    QCOMPARE(status, 0);
    printed = QString::fromUtf8(out).split(QLatin1Char('\n'));
    for (const QString& line :
         {QStringLiteral("Running since %1: 60 complete day(s) so far.").arg(day(60)),
          QStringLiteral("A            24000       960       4.0 %  3.8 % to 4.3 %"),
          QStringLiteral("Verdict: B converts better than A (confident)")})
        QVERIFY2(printed.contains(line), qPrintable(line + QStringLiteral("\n\n") + out));
}

// The journal fetched from the test SFTP server and the CSV read back.
void TestCommandLine::downloadSignupsOverSftp()
{
    SshServer server;
    const QString error = server.start();
    QVERIFY2(error.isEmpty(), qPrintable(error));
    publish::setTrustFolder(server.clientFolder());
    QVERIFY(writeFile(publish::knownHostsFile(), server.knownHostsLine()));
    const QString url = QStringLiteral("sftp://%1@127.0.0.1:%2%3")
                            .arg(server.connection().user)
                            .arg(server.port())
                            .arg(server.remoteFolder());
    QTemporaryDir out;
    const QString csv = out.filePath(QStringLiteral("signups.csv"));

    // No journal yet: said, and no file written.
    QCOMPARE(downloadSignupsCommand({url, csv}), 1);
    QVERIFY(!QFile::exists(csv));

    QVERIFY(
        writeFile(server.remoteFolder() + QStringLiteral("/tandeo-data/signups.php"), kJournal));
    QCOMPARE(downloadSignupsCommand({url, csv}), 0);
    QCOMPARE(readFile(csv), QByteArray("\xEF\xBB\xBF"
                                       "Time (UTC),First name,E-mail,Choice,Page,Mailed\r\n"
                                       "2026-12-12T14:05:09Z,Anna,anna@example.org,1,"
                                       "http://example.com/a.html,yes\r\n"));

    // Journals set aside by the script, oldest first, then the current one: every entry
    // once, in order, the addresses exactly as they were sent.
    const auto entry = [](const char* time, const char* email, bool mailed) {
        return QByteArray("{\"time\":\"") + time + "\",\"fname\":\"N\",\"email\":\"" + email +
               "\",\"choice\":\"\",\"page\":\"p\",\"mailed\":" + (mailed ? "true" : "false") +
               "}\n";
    };
    const QString data = server.remoteFolder() + QStringLiteral("/tandeo-data/");
    QVERIFY(writeFile(data + QStringLiteral("signups-1.php"),
                      "<?php exit; ?>\n" + entry("2026-11-01T00:00:01Z", "-ulla@x.org", true) +
                          entry("2026-11-01T00:00:02Z", "a@x.org", true)));
    QVERIFY(writeFile(data + QStringLiteral("signups-2.php"),
                      "<?php exit; ?>\n" + entry("2026-11-02T00:00:01Z", "+plus@x.org", false)));
    // The script's later attempt to deliver the refused sign-up, in the current journal.
    const QByteArray delivered = "{\"time\":\"2026-11-03T00:00:02Z\",\"fname\":\"N\",\"email\":"
                                 "\"+plus@x.org\",\"choice\":\"\",\"page\":\"p\",\"mailed\":true,"
                                 "\"reason\":\"\",\"id\":\"b2\",\"attempt\":2}\n";
    QVERIFY(writeFile(data + QStringLiteral("signups.php"),
                      "<?php exit; ?>\n" + entry("2026-11-03T00:00:01Z", "=eq@x.org", true)));
    QCOMPARE(downloadSignupsCommand({url, csv}), 0);
    const QByteArray expected = "\xEF\xBB\xBF"
                                "Time (UTC),First name,E-mail,Choice,Page,Mailed\r\n"
                                "2026-11-01T00:00:01Z,N,-ulla@x.org,,p,yes\r\n"
                                "2026-11-01T00:00:02Z,N,a@x.org,,p,yes\r\n"
                                "2026-11-02T00:00:01Z,N,+plus@x.org,,p,no\r\n"
                                "2026-11-03T00:00:01Z,N,=eq@x.org,,p,yes\r\n";
    QCOMPARE(readFile(csv), expected);

    // Once a later attempt delivered it, the sign-up is one row, marked delivered.
    QByteArray refused = entry("2026-11-02T00:00:01Z", "+plus@x.org", false);
    refused.insert(refused.size() - 2, ",\"reason\":\"refused\",\"id\":\"b2\"");
    QVERIFY(writeFile(data + QStringLiteral("signups-2.php"), "<?php exit; ?>\n" + refused));
    QVERIFY(writeFile(data + QStringLiteral("signups.php"),
                      "<?php exit; ?>\n" + entry("2026-11-03T00:00:01Z", "=eq@x.org", true) +
                          delivered));
    QCOMPARE(downloadSignupsCommand({url, csv}), 0);
    QByteArray folded = expected;
    folded.replace("+plus@x.org,,p,no", "+plus@x.org,,p,yes");
    QCOMPARE(readFile(csv), folded);

    // A damaged line in a journal set aside is named by file and line; the rest arrive.
    QVERIFY(writeFile(data + QStringLiteral("signups-1.php"),
                      "<?php exit; ?>\n" + entry("2026-11-01T00:00:01Z", "-ulla@x.org", true) +
                          "{\"time\":\"2026-11-01T00:00:0\n" +
                          entry("2026-11-01T00:00:02Z", "a@x.org", true)));
    {
        StandardError said;
        QCOMPARE(downloadSignupsCommand({url, csv}), 0);
        QVERIFY2(said.text().contains(QStringLiteral(
                     "1 line of the journal could not be read, so it is not in the CSV: "
                     "signups-1.php line 3.")),
                 qPrintable(said.text()));
    }
    QCOMPARE(readFile(csv), folded);

    // A CSV that cannot be written is a failure, and leaves nothing behind.
    const QString unwritable = out.filePath(QStringLiteral("no such folder/signups.csv"));
    QCOMPARE(downloadSignupsCommand({url, unwritable}), 1);
    QVERIFY(!QFile::exists(unwritable));
}

// The same through the built program, as a script runs it: its command word, its arguments and
// the user's ~/.ssh, with no display.
void TestCommandLine::downloadSignupsThroughTheProgram()
{
    SshServer server;
    const QString error = server.start();
    QVERIFY2(error.isEmpty(), qPrintable(error));
    QTemporaryDir home;
    const QString url = programHomeFor(server, home);
    QVERIFY(!url.isEmpty());
    QVERIFY(
        writeFile(server.remoteFolder() + QStringLiteral("/tandeo-data/signups.php"), kJournal));
    const QString csv = home.filePath(QStringLiteral("signups.csv"));

    const auto [code, said] =
        runProgram(home.path(), {QStringLiteral("download-signups"), url, csv});
    QVERIFY2(code == 0, said.constData());
    QCOMPARE(readFile(csv), QByteArray("\xEF\xBB\xBF"
                                       "Time (UTC),First name,E-mail,Choice,Page,Mailed\r\n"
                                       "2026-12-12T14:05:09Z,Anna,anna@example.org,1,"
                                       "http://example.com/a.html,yes\r\n"));
    // The site itself is left as it was: nothing was published into it.
    QCOMPARE(QDir(server.remoteFolder()).entryList(QDir::NoDotAndDotDot | QDir::AllEntries),
             QStringList{QStringLiteral("tandeo-data")});
}

// A journal of more than 100 MB, with a sign-up that a later attempt delivered and damaged lines
// among the rest, through the built program held to 50 MB of data memory: every sign-up
// arrives, in order, the delivered one folded, and the damaged lines are named.
void TestCommandLine::largeJournalInLittleMemory()
{
    SshServer server;
    const QString error = server.start();
    QVERIFY2(error.isEmpty(), qPrintable(error));
    QTemporaryDir home;
    QVERIFY(QFile::link(server.clientFolder(), home.filePath(QStringLiteral(".ssh"))));
    QVERIFY(
        writeFile(server.clientFolder() + QStringLiteral("/known_hosts"), server.knownHostsLine()));
    const QString data = server.remoteFolder() + QStringLiteral("/tandeo-data/");
    QVERIFY(QDir().mkpath(data));

    const auto entry = [](qsizetype n, bool mailed) {
        return QByteArray("{\"time\":\"2026-11-01T00:00:01Z\",\"fname\":\"Name") +
               QByteArray::number(n) + "\",\"email\":\"person" + QByteArray::number(n) +
               "@example.org\",\"choice\":\"\",\"page\":\"http://example.com/thanks.html\","
               "\"mailed\":" +
               (mailed ? "true" : "false") + ",\"reason\":\"\",\"id\":\"k" + QByteArray::number(n) +
               "\"}\n";
    };
    QFile big(data + QStringLiteral("signups-1.php"));
    QVERIFY(big.open(QIODevice::WriteOnly));
    big.write("<?php exit; ?>\n");
    qsizetype entries = 0;
    qsizetype line = 1;
    QStringList damaged;
    QByteArray piece;
    while (big.size() + piece.size() < 110'000'000) {
        if (entries == 300'000 && damaged.isEmpty()) {
            // A line cut short, and one longer than any entry (held by nobody).
            piece += "{\"time\":\"2026-11-01T00:0\n" + QByteArray(100'000, 'x') + '\n';
            damaged << QStringLiteral("signups-1.php line %1").arg(line + 1)
                    << QStringLiteral("signups-1.php line %1").arg(line + 2);
            line += 2;
        }
        ++line;
        piece += entry(entries, entries != 7);
        ++entries;
        if (piece.size() > 1'000'000) {
            QCOMPARE(big.write(piece), piece.size());
            piece.clear();
        }
    }
    QCOMPARE(big.write(piece), piece.size());
    big.close();
    // The current journal: the script's later attempt that delivered sign-up 7.
    QVERIFY(writeFile(data + QStringLiteral("signups.php"),
                      "<?php exit; ?>\n"
                      "{\"time\":\"2026-11-03T00:00:02Z\",\"fname\":\"Name7\",\"email\":"
                      "\"person7@example.org\",\"choice\":\"\",\"page\":\"p\",\"mailed\":true,"
                      "\"reason\":\"\",\"id\":\"k7\",\"attempt\":2}\n"));

    const QString url = QStringLiteral("sftp://%1@127.0.0.1:%2%3")
                            .arg(server.connection().user)
                            .arg(server.port())
                            .arg(server.remoteFolder());
    const QString csv = home.filePath(QStringLiteral("signups.csv"));
    // AddressSanitizer's own bookkeeping needs far more than the limit: a program built with it
    // runs without one, and the normal build checks the memory.
#if defined(__SANITIZE_ADDRESS__)
    const rlim_t limit = RLIM_INFINITY;
#else
    const rlim_t limit = 50 * 1024 * 1024;
#endif
    const auto [code, said] =
        runProgram(home.path(), {QStringLiteral("download-signups"), url, csv}, limit);
    QVERIFY2(code == 0, said.constData());
    QVERIFY2(said.contains(QStringLiteral("%1 sign-ups saved in %2, from 2026-11-01 on. All were "
                                          "delivered to the autoresponder.")
                               .arg(entries)
                               .arg(csv)
                               .toUtf8()),
             said.constData());
    QVERIFY2(said.contains(
                 QStringLiteral("2 lines of the journal could not be read, so they are not in the "
                                "CSV: %1.")
                     .arg(damaged.join(QStringLiteral(", ")))
                     .toUtf8()),
             said.constData());

    QFile rows(csv);
    QVERIFY(rows.open(QIODevice::ReadOnly));
    QCOMPARE(rows.readLine(), QByteArray("\xEF\xBB\xBF"
                                         "Time (UTC),First name,E-mail,Choice,Page,Mailed\r\n"));
    for (qsizetype n = 0; n < entries; ++n) {
        const QByteArray row = rows.readLine();
        const QByteArray expected = "2026-11-01T00:00:01Z,Name" + QByteArray::number(n) +
                                    ",person" + QByteArray::number(n) +
                                    "@example.org,,http://example.com/thanks.html,yes\r\n";
        if (row != expected)
            QFAIL(qPrintable(QStringLiteral("row %1: %2").arg(n + 1).arg(QString::fromUtf8(row))));
    }
    QVERIFY(rows.atEnd());
}

void TestCommandLine::publishReportsWhatTheSiteCannotKeep_data()
{
    QTest::addColumn<bool>("folderForTheWebServer");
    QTest::addColumn<bool>("serverDeniesTheFolder"); // as .htaccess makes Apache do
    QTest::addColumn<bool>("withStore");             // the file that writes the data folder
    QTest::addColumn<qint64>("room"); // on the data folder's disk; 0: unlimited; -1: a journal miss
    QTest::addColumn<QString>("report");
    QTest::newRow("the site folder belongs to the upload account alone")
        << false << true << true << qint64(0)
        << "The sign-up script cannot create its data folder tandeo-data";
    QTest::newRow("a data folder the web server hands out")
        << true << false << true << qint64(0) << "The data folder tandeo-data is open to the web";
    QTest::newRow("a data folder the web server may write and denies")
        << true << true << true << qint64(0) << "can keep its sign-ups.";
    QTest::newRow("the script without its store")
        << true << true << false << qint64(0) << "there without tdostore.php";
    QTest::newRow("a data folder with little room left")
        << true << true << true << qint64(64 * 1024) << "But its disk has only";
    QTest::newRow("a data folder on a full disk")
        << true << true << true << qint64(1) << "is full (0 KB left)";
    // The mark a sign-up leaves when the journal could not keep it (the time is in its name).
    QTest::newRow("a sign-up the journal could not keep")
        << true << true << true << qint64(-1)
        << "1 sign-up could not be written to its journal (the last on 2026-12-14 10:11:12 UTC)";
}

// Published over SFTP, the site asked over the web whether its sign-up script can keep data,
// with the web server running as another user than the one who uploads.
void TestCommandLine::publishReportsWhatTheSiteCannotKeep()
{
    QFETCH(bool, folderForTheWebServer);
    QFETCH(bool, serverDeniesTheFolder);
    QFETCH(bool, withStore);
    QFETCH(qint64, room);
    QFETCH(QString, report);
    SshServer server;
    const QString error = server.start();
    QVERIFY2(error.isEmpty(), qPrintable(error));
    publish::setTrustFolder(server.clientFolder());
    QVERIFY(writeFile(publish::knownHostsFile(), server.knownHostsLine()));
    const QString www = server.remoteFolder() + QStringLiteral("/www");
    QVERIFY(QDir().mkpath(www));
    const QString data = www + QStringLiteral("/tandeo-data");
    std::optional<SmallFileSystem> disk;
    if (room > 0) {
        // A disk of 1 MB with the room left as given (the filler is root's; the web server's
        // user may not delete it).
        disk.emplace(1024 * 1024, false, data);
        if (!disk->isMounted())
            QSKIP(qPrintable(disk->whyNot()));
        QVERIFY(writeFile(data + QStringLiteral("/.htaccess"), "Require all denied\n"));
        QVERIFY(writeFile(data + QStringLiteral("/web.config"), "<configuration/>\n"));
        QVERIFY(writeFile(data + QStringLiteral("/index.html"), ""));
        fillUp(data, room);
    }
    if (folderForTheWebServer) {
        QVERIFY(QDir().mkpath(data));
        QVERIFY(QFile::setPermissions(data, QFileDevice::Permissions(0x7777)));
    }
    if (room < 0)
        QVERIFY(writeFile(data + QStringLiteral("/unjournaled-20261214T101112Z-0a1b2c3d.php"), ""));
    PhpWebServer web;
    const QString started = web.start(www, serverDeniesTheFolder);
    QVERIFY2(started.isEmpty(), qPrintable(started));

    // The generated sign-up script, for the domain the web server answers on.
    QTemporaryDir site;
    QByteArray script = readFile(shippedResourceFolder() + QStringLiteral("/lgsignup.php"));
    QVERIFY(script.contains("DOMAIN|[DOMAIN]"));
    script.replace("DOMAIN|[DOMAIN]",
                   "DOMAIN|" +
                       QStringLiteral("127.0.0.1:%1").arg(web.port()).toLatin1().toBase64());
    QVERIFY(writeFile(site.filePath(QStringLiteral("lgsignup.php")), script));
    if (withStore)
        QVERIFY(writeFile(site.filePath(QStringLiteral("tdostore.php")),
                          readFile(shippedResourceFolder() + QStringLiteral("/tdostore.php"))));
    QVERIFY(writeFile(site.filePath(QStringLiteral("index.html")), "<html>page</html>"));
    const QString url = QStringLiteral("sftp://%1@127.0.0.1:%2%3")
                            .arg(server.connection().user)
                            .arg(server.port())
                            .arg(www);

    StandardError output;
    const int status = publishCommand({site.path(), url});
    const QString said = output.text();
    QCOMPARE(status, 0);
    QVERIFY2(said.contains(report), qPrintable(said));
}

TANDEO_TEST_MAIN(TestCommandLine)
#include "tst_commandline.moc"
