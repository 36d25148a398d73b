// The window's side of publishing: the Publish button and File menu items, the Publish dialog
// with its worker thread and questions, the publish settings of the project and the secret
// store, against real servers on 127.0.0.1.

#include "apptest.h"
#include "memorysecretstore.h"
#include "publishservers.h"
#include "resourcefixture.h"
#include "scripteddesktop.h"
#include "smallfilesystem.h"
#include "testapp.h"

#include "app/menubar.h"
#include "app/publishcommand.h"
#include "publish/secrets.h"
#include "publish/transfer.h"
#include "publish/trust.h"
#include "ui/pagestatswindow.h"
#include "ui/publishdialog.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QMap>
#include <QPlainTextEdit>
#include <QProcess>
#include <QPushButton>
#include <QSignalSpy>
#include <QTableWidget>

namespace {

// Every file under the folder, by relative path.
QMap<QString, QByteArray> tree(const QString& folder)
{
    QMap<QString, QByteArray> files;
    for (const QString& name : treeOf(folder))
        if (QFileInfo(QDir(folder).filePath(name)).isFile())
            files.insert(name, readBytes(QDir(folder).filePath(name)));
    return files;
}

} // namespace

namespace {

// Starts the test SSH server with its key known to this computer; empty, or why not.
QString startKnownSshServer(SshServer& server)
{
    const QString error = server.start();
    if (!error.isEmpty())
        return error;
    publish::setTrustFolder(server.clientFolder());
    return writeBytes(publish::knownHostsFile(), server.knownHostsLine())
               ? QString()
               : QStringLiteral("known_hosts could not be written");
}

// A journal of `count` sign-ups, each one line of about 140 bytes.
QByteArray manySignups(int count)
{
    QByteArray journal = "<?php exit; ?>\n";
    journal.reserve(qsizetype(count) * 140);
    for (int n = 0; n < count; ++n)
        journal += "{\"time\":\"2026-12-01T08:00:00Z\",\"fname\":\"Ann\",\"email\":\"ann-" +
                   QByteArray::number(n) +
                   "@example.org\",\"choice\":\"\",\"page\":\"http://example.com/thanks.html\","
                   "\"mailed\":true}\n";
    return journal;
}

// Fills in the dialog for the test SSH server's connection with the user's keys.
void fillIn(PublishDialog* d, const publish::Connection& c)
{
    d->txtHost->setText(c.host);
    d->txtPort->setText(QString::number(c.port));
    d->txtUser->setText(c.user);
    d->chkUseKeys->setChecked(true);
    d->txtFolder->setText(c.folder);
}

// Fills in the dialog for the test FTP server's connection, as anna with her password, into
// its folder "site".
void fillInFtps(PublishDialog* d, const FtpServer& server)
{
    d->popProtocol->setCurrentIndex(d->popProtocol->findData(QStringLiteral("ftps")));
    d->txtHost->setText(QStringLiteral("127.0.0.1"));
    d->txtPort->setText(QString::number(server.port()));
    d->txtUser->setText(FtpServer::user());
    d->txtPassword->setText(FtpServer::password());
    d->txtFolder->setText(QStringLiteral("site"));
}

} // namespace

class TestPublishDialog : public QObject {
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void publishFollowsTheGeneratedSite();
    void publishOverFtpsThroughTheWindow();
    void publishSendsTheProjectsOwnSite();
    void hostKeyAskedThroughTheDesktop();
    void sameSiteFromTheWindowAndTheCommandLine();
    void formerFilesRemovedWhenTheUserSaysSo();
    void failureKeepsTheDialogOpen();
    void cancelKeepsTheDialogOpen();
    void downloadSignupsThroughTheWindow();
    void savingManySignupsLeavesTheWindowFree();
    void savingOnAFullDisk();
    void publishReportsADataFolderTheSiteCannotMake();
    void publishSettingsInProjectFiles();
    void settingsHandedInAndBack();
    void desktopSecretStore();
    void pageStatisticsThroughTheWindow();
    void pageStatisticsNotCountedYet();
    void pageStatisticsCancelled();

private:
    wndMain& window() { return m_started->window(); }
    void generate();
    // The dialog a command opened.
    PublishDialog* dialog();
    // Presses the dialog's start button and waits until the dialog closed, or until the
    // transfer ended with the dialog still open.
    void run(PublishDialog* d, bool closes);

    std::unique_ptr<ResourceFixture> m_fixture;
    std::unique_ptr<ScriptedDesktop> m_desktop;
    std::unique_ptr<MemorySecretStore> m_secrets;
    std::unique_ptr<StartedApp> m_started;
    QString m_out;
};

void TestPublishDialog::init()
{
    m_fixture = std::make_unique<ResourceFixture>();
    m_desktop = std::make_unique<ScriptedDesktop>();
    m_secrets = std::make_unique<MemorySecretStore>();
    m_out = m_fixture->newFolder(QStringLiteral("out"));
    m_started = std::make_unique<StartedApp>(m_fixture->resources());
}

void TestPublishDialog::cleanup()
{
    m_started.reset();
    QVERIFY(m_desktop->allAnswersUsed());
    m_desktop.reset();
    m_secrets.reset();
    m_fixture.reset();
    publish::setTrustFolder({});
    publish::setAuthorityFile({});
}

void TestPublishDialog::generate()
{
    m_desktop->answerFolder(m_out);
    window().PushButton2->click();
    QCOMPARE(window().dest, m_out);
}

PublishDialog* TestPublishDialog::dialog()
{
    return window().findChild<PublishDialog*>();
}

void TestPublishDialog::run(PublishDialog* d, bool closes)
{
    QPointer<PublishDialog> watched(d);
    d->cmdStart->click();
    QVERIFY(d->isRunning());
    QVERIFY(!d->txtHost->isEnabled());
    if (closes)
        QTRY_VERIFY_WITH_TIMEOUT(watched.isNull(), 120000);
    else
        QTRY_VERIFY_WITH_TIMEOUT(!d->isRunning(), 120000);
}

void TestPublishDialog::publishFollowsTheGeneratedSite()
{
    wndMain& w = window();
    QVERIFY(!w.cmdPublish->isEnabled());
    // The menu item says what is missing.
    m_started->app.menuBar()->FilePublish->trigger();
    QCOMPARE(m_desktop->messages(), QStringList{QStringLiteral("There is no generated site to "
                                                               "publish: please use Generate "
                                                               "Code first.")});
    QVERIFY(!dialog());

    generate();
    QVERIFY(w.cmdPublish->isEnabled());
    // Exactly the files generation wrote, and the img folder: not what else is in the folder.
    QVERIFY(writeBytes(m_out + QStringLiteral("/my own notes.txt"), "private"));
    const QStringList files = w.siteFilesToPublish();
    QVERIFY(files.contains(QStringLiteral("index.html")));
    QVERIFY(files.contains(QStringLiteral("lgsignup.php")));
    QVERIFY(files.contains(QStringLiteral("img/logo.gif")));
    QVERIFY(!files.contains(QStringLiteral("my own notes.txt")));

    w.cmdPublish->click();
    QVERIFY(dialog());
    QCOMPARE(dialog()->windowTitle(), QStringLiteral("Publish Site"));
    // A new project's publish settings: SFTP, nothing else filled in.
    QCOMPARE(dialog()->popProtocol->currentData().toString(), QStringLiteral("sftp"));
    QCOMPARE(dialog()->txtHost->text(), QString());
    QCOMPARE(dialog()->txtPort->placeholderText(), QStringLiteral("22"));
    QCOMPARE(dialog()->txtPage->text(), QStringLiteral("/"));
    // Nothing starts without a server.
    m_desktop->clear();
    dialog()->cmdStart->click();
    QVERIFY(!dialog()->isRunning());
    QCOMPARE(m_desktop->messages(), QStringList{QStringLiteral("Please enter the name of your "
                                                               "host's server, such as "
                                                               "ftp.example.com.")});
    dialog()->cmdCancel->click();
    QTRY_VERIFY(!dialog());
}

void TestPublishDialog::publishOverFtpsThroughTheWindow()
{
    FtpServer server;
    QVERIFY2(server.start().isEmpty(), "FTP server");
    QTemporaryDir trust;
    publish::setTrustFolder(trust.path());
    publish::setAuthorityFile(server.authorityFile());
    generate();
    m_started->app.isDirty = false;

    m_started->app.menuBar()->FilePublish->trigger();
    PublishDialog* d = dialog();
    QVERIFY(d);
    d->popProtocol->setCurrentIndex(d->popProtocol->findData(QStringLiteral("ftps")));
    QCOMPARE(d->txtPort->placeholderText(), QStringLiteral("21"));
    QVERIFY(!d->chkUseKeys->isEnabled());
    d->txtHost->setText(QStringLiteral("127.0.0.1"));
    d->txtPort->setText(QString::number(server.port()));
    d->txtUser->setText(FtpServer::user());
    d->txtPassword->setText(FtpServer::password());
    d->chkRemember->setChecked(true);
    d->txtFolder->setText(QStringLiteral("site/join"));
    d->txtPage->setText(QStringLiteral("/join/"));
    m_desktop->answerYes(); // open the live page
    run(d, true);

    const QString question = m_desktop->questions().value(0);
    QVERIFY2(question.startsWith(QStringLiteral("Your site is published: ")), qPrintable(question));
    QVERIFY(question.endsWith(QStringLiteral("Open the live page http://example.com/join/ now?")));
    QCOMPARE(m_desktop->openedUrls, QStringList{QStringLiteral("http://example.com/join/")});
    QMap<QString, QByteArray> expected;
    for (const QString& file : window().siteFilesToPublish())
        expected.insert(file, readBytes(m_out + QLatin1Char('/') + file));
    QCOMPARE(tree(server.rootFolder() + QStringLiteral("/site/join")), expected);

    // The settings went into the project, the password into the secret store only.
    wndMain& w = window();
    QCOMPARE(w.txtPublishProtocol->text(), QStringLiteral("ftps"));
    QCOMPARE(w.txtPublishHost->text(), QStringLiteral("127.0.0.1"));
    QCOMPARE(w.txtPublishPort->text(), QString::number(server.port()));
    QCOMPARE(w.txtPublishUser->text(), FtpServer::user());
    QCOMPARE(w.txtPublishFolder->text(), QStringLiteral("site/join"));
    QCOMPARE(w.txtPublishPage->text(), QStringLiteral("/join/"));
    QVERIFY(m_started->app.isDirty);
    QCOMPARE(m_secrets->secrets,
             (QMap<QString, QString>{{QStringLiteral("ftps://anna@127.0.0.1:%1").arg(server.port()),
                                      FtpServer::password()}}));

    // The next time the dialog starts where this one ended, password included.
    w.cmdPublish->click();
    d = dialog();
    QVERIFY(d);
    QCOMPARE(d->txtHost->text(), QStringLiteral("127.0.0.1"));
    QCOMPARE(d->txtPassword->text(), FtpServer::password());
    QVERIFY(d->chkRemember->isChecked());
    // Unticking forgets it.
    d->chkRemember->setChecked(false);
    m_desktop->answerNo();
    run(d, true);
    QVERIFY(m_secrets->secrets.isEmpty());
}

// Publish sends the site this project's last completed generation wrote, wherever a later
// folder dialog pointed: not the site of another project in a folder whose overwrite was
// declined.
void TestPublishDialog::publishSendsTheProjectsOwnSite()
{
    FtpServer server;
    QVERIFY2(server.start().isEmpty(), "FTP server");
    QTemporaryDir trust;
    publish::setTrustFolder(trust.path());
    publish::setAuthorityFile(server.authorityFile());
    generate();
    const QString other = m_fixture->newFolder(QStringLiteral("other"));
    QVERIFY(writeBytes(other + QStringLiteral("/index.html"), "another project's page"));
    QVERIFY(writeBytes(other + QStringLiteral("/lgsignup.php"), "<?php // another project"));
    m_desktop->answerFolder(other);
    m_desktop->answerNo(); // overwrite
    window().PushButton2->click();
    QCOMPARE(window().dest, other);
    QCOMPARE(window().siteFolder(), m_out);
    QCOMPARE(window().lblPath->text(), QStringLiteral("Saved at: ") + m_out);

    m_started->app.menuBar()->FilePublish->trigger();
    PublishDialog* d = dialog();
    QVERIFY(d);
    fillInFtps(d, server);
    m_desktop->answerNo(); // open the live page
    // Until the transfer ends, whatever its outcome: a failed one keeps the dialog open.
    QPointer<PublishDialog> watched(d);
    d->cmdStart->click();
    QTRY_VERIFY_WITH_TIMEOUT(watched.isNull() || !watched->isRunning(), 120000);
    QCOMPARE(m_desktop->messages(), QStringList());
    QVERIFY2(m_desktop->questions().last().startsWith(QStringLiteral("Your site is published")),
             qPrintable(m_desktop->questions().last()));
    QMap<QString, QByteArray> expected;
    for (const QString& file : window().siteFilesToPublish())
        expected.insert(file, readBytes(m_out + QLatin1Char('/') + file));
    QVERIFY(expected.contains(QStringLiteral("lgsignup.php")));
    QCOMPARE(tree(server.rootFolder() + QStringLiteral("/site")), expected);
}

void TestPublishDialog::hostKeyAskedThroughTheDesktop()
{
    SshServer server;
    const QString error = server.start();
    QVERIFY2(error.isEmpty(), qPrintable(error));
    publish::setTrustFolder(server.clientFolder());
    generate();

    window().cmdPublish->click();
    PublishDialog* d = dialog();
    QVERIFY(d);
    const publish::Connection c = server.connection();
    fillIn(d, c);
    QVERIFY(!d->txtPassword->isEnabled());
    m_desktop->answerYes(); // the unknown host key
    m_desktop->answerNo();  // the live page
    run(d, true);

    const QStringList questions = m_desktop->questions();
    QCOMPARE(questions.size(), 2);
    QVERIFY2(questions[0].startsWith(QStringLiteral("Tandeo has not connected to 127.0.0.1:%1 "
                                                    "before.")
                                         .arg(c.port)),
             qPrintable(questions[0]));
    QVERIFY(questions[0].contains(QStringLiteral("ssh-ed25519 key fingerprint:\n\nSHA256:")));
    QCOMPARE(readBytes(publish::knownHostsFile()), server.knownHostsLine());
    QVERIFY(m_desktop->openedUrls.isEmpty());
    QStringList published = window().siteFilesToPublish();
    published.sort();
    QCOMPARE(tree(c.folder).keys(), published);
    // Keys are no password to remember.
    QVERIFY(m_secrets->secrets.isEmpty());
}

// A site with the greeting audio on, published from the window and from the command line:
// both servers hold the generated folder, its audio script included and its notes and its
// .htaccess (which would replace the server's own) left out.
void TestPublishDialog::sameSiteFromTheWindowAndTheCommandLine()
{
    SshServer server;
    const QString error = startKnownSshServer(server);
    QVERIFY2(error.isEmpty(), qPrintable(error));
    window().popAudio->setCurrentIndex(2);
    generate();
    QMap<QString, QByteArray> expected = tree(m_out);
    QVERIFY(expected.contains(QStringLiteral("tdoaudio.js")));
    QCOMPARE(expected.remove(QStringLiteral("READ-ME-NOW.txt")), 1);
    QCOMPARE(expected.remove(QStringLiteral(".htaccess")), 1);

    const publish::Connection c = server.connection();
    window().cmdPublish->click();
    PublishDialog* d = dialog();
    QVERIFY(d);
    fillIn(d, c);
    d->txtFolder->setText(c.folder + QStringLiteral("/window"));
    m_desktop->answerNo(); // the live page
    run(d, true);
    const QMap<QString, QByteArray> fromWindow = tree(c.folder + QStringLiteral("/window"));
    QCOMPARE(fromWindow.keys(), expected.keys());
    QVERIFY(fromWindow == expected);

    const QString url = QStringLiteral("sftp://%1@%2:%3%4/command-line")
                            .arg(c.user, c.host)
                            .arg(c.port)
                            .arg(c.folder);
    QCOMPARE(publishCommand({m_out, url}), 0);
    const QMap<QString, QByteArray> fromCommandLine =
        tree(c.folder + QStringLiteral("/command-line"));
    QCOMPARE(fromCommandLine.keys(), expected.keys());
    QVERIFY(fromCommandLine == expected);
}

// The greeting audio turned off after a publish: the next publish from the window names the
// audio files the site no longer has and removes them once the user says yes.
void TestPublishDialog::formerFilesRemovedWhenTheUserSaysSo()
{
    SshServer server;
    const QString error = startKnownSshServer(server);
    QVERIFY2(error.isEmpty(), qPrintable(error));
    const publish::Connection c = server.connection();
    auto publishFromTheWindow = [&] {
        window().cmdPublish->click();
        PublishDialog* d = dialog();
        QVERIFY(d);
        fillIn(d, c);
        run(d, true);
    };

    window().popAudio->setCurrentIndex(2);
    generate();
    QVERIFY(QFile::exists(m_out + QStringLiteral("/tdoaudio.js")));
    m_desktop->answerNo(); // the live page
    publishFromTheWindow();
    QVERIFY(QFile::exists(c.folder + QStringLiteral("/tdoaudio.js")));

    window().popAudio->setCurrentIndex(0);
    m_desktop->clear();
    m_desktop->answerYes(); // generate over the earlier site
    generate();
    // The earlier script stays in the folder, but not in the site.
    QVERIFY(QFile::exists(m_out + QStringLiteral("/tdoaudio.js")));
    QMap<QString, QByteArray> expected;
    for (const QString& file : window().siteFilesToPublish())
        expected.insert(file, readBytes(m_out + QLatin1Char('/') + file));
    QVERIFY(!expected.contains(QStringLiteral("tdoaudio.js")));
    QVERIFY(!expected.contains(QStringLiteral("tdo_greeting.swf")));
    m_desktop->clear();
    m_desktop->answerYes(); // remove the former files
    m_desktop->answerNo();  // the live page
    publishFromTheWindow();
    const QStringList questions = m_desktop->questions();
    QCOMPARE(questions.size(), 2);
    QVERIFY2(questions[0].startsWith(QStringLiteral("An earlier publish put these files on "
                                                    "127.0.0.1:%1, and your site no longer has "
                                                    "them:\n\ntdoaudio.js")
                                         .arg(c.port)),
             qPrintable(questions[0]));
    QVERIFY2(questions[1].contains(QStringLiteral("Removed from the server, as files an earlier "
                                                  "publish put there that the site no longer "
                                                  "has: tdoaudio.js")),
             qPrintable(questions[1]));
    QCOMPARE(tree(c.folder), expected);
}

void TestPublishDialog::failureKeepsTheDialogOpen()
{
    FtpServer server;
    QVERIFY2(server.start().isEmpty(), "FTP server");
    QTemporaryDir trust;
    publish::setTrustFolder(trust.path());
    publish::setAuthorityFile(server.authorityFile());
    generate();
    window().cmdPublish->click();
    PublishDialog* d = dialog();
    QVERIFY(d);
    d->popProtocol->setCurrentIndex(d->popProtocol->findData(QStringLiteral("ftps")));
    d->txtHost->setText(QStringLiteral("127.0.0.1"));
    d->txtPort->setText(QString::number(server.port()));
    d->txtUser->setText(FtpServer::user());
    d->txtPassword->setText(QStringLiteral("wrong"));
    run(d, false);
    const QString told = QStringLiteral("Could not log in to 127.0.0.1:%1 as anna: the password "
                                        "was refused.")
                             .arg(server.port());
    QCOMPARE(m_desktop->messages(), QStringList{told});
    // Still there to put the password right.
    QCOMPARE(dialog(), d);
    QVERIFY(d->txtPassword->isEnabled());
    QVERIFY(d->cmdStart->isEnabled());
    QCOMPARE(d->lblProgress->text(), told);
}

void TestPublishDialog::cancelKeepsTheDialogOpen()
{
    FtpServer server;
    QVERIFY2(server.start().isEmpty(), "FTP server");
    QTemporaryDir trust;
    publish::setTrustFolder(trust.path());
    publish::setAuthorityFile(server.authorityFile());
    generate();
    window().cmdPublish->click();
    PublishDialog* d = dialog();
    QVERIFY(d);
    fillInFtps(d, server);
    // The server answers nothing until the cancel has been given, so that the cancel comes
    // before the first file however the threads run: a cancel that comes later leaves the
    // files sent before it in place, and says how many.
    server.pause(true);
    d->cmdStart->click();
    QVERIFY(d->isRunning());
    // Closing the dialog while it runs cancels rather than closes.
    d->close();
    QVERIFY(!d->cmdCancel->isEnabled());
    QTRY_VERIFY_WITH_TIMEOUT(!d->isRunning(), 60000);
    server.pause(false);
    QCOMPARE(dialog(), d);
    const QStringList messages = m_desktop->messages();
    QCOMPARE(messages.size(), 1);
    QVERIFY2(messages[0].startsWith(QStringLiteral("Publishing was cancelled after 0 of ")),
             qPrintable(messages[0]));
    QVERIFY(tree(server.rootFolder()).isEmpty());
}

void TestPublishDialog::downloadSignupsThroughTheWindow()
{
    SshServer server;
    const QString error = startKnownSshServer(server);
    QVERIFY2(error.isEmpty(), qPrintable(error));
    const publish::Connection c = server.connection();
    QDir().mkpath(c.folder + QStringLiteral("/tandeo-data"));
    // The previous journal after a rotation, and the current one with a line a crash cut
    // short.
    QVERIFY(writeBytes(c.folder + QStringLiteral("/tandeo-data/signups-1.php"),
                       "<?php exit; ?>\n"
                       "{\"time\":\"2026-12-01T08:00:00Z\",\"fname\":\"Zoë\",\"email\":"
                       "\"zoe@example.org\",\"choice\":\"2\",\"page\":\"http://example.com/cats/\","
                       "\"mailed\":true}\n"));
    QVERIFY(writeBytes(c.folder + QStringLiteral("/tandeo-data/signups.php"),
                       "<?php exit; ?>\n"
                       "{\"time\":\"2026-12-12T14:05:09Z\",\"fname\":\"=SUM(A1)\",\"email\":"
                       "\"bob@example.net\",\"choice\":\"\",\"page\":\"http://example.com/thanks, "
                       "\\\"all\\\"\",\"mailed\":false}\n"
                       "{\"time\":\"2026-12-12T14:06:"));
    const QString csv = m_fixture->path(QStringLiteral("signups.csv"));

    m_started->app.menuBar()->FileDownloadSignups->trigger();
    PublishDialog* d = dialog();
    QVERIFY(d);
    QCOMPARE(d->windowTitle(), QStringLiteral("Download Sign-ups"));
    fillIn(d, c);
    m_desktop->answerSaveFile(csv);
    run(d, true);

    QCOMPARE(m_desktop->messages(),
             QStringList{QStringLiteral("2 sign-ups saved in %1, from 2026-12-01 on. 1 was not "
                                        "delivered to the autoresponder: the CSV marks them "
                                        "\"no\" in the column Mailed; add them there by hand. "
                                        "1 line of the journal could not be read, so it is not "
                                        "in the CSV: signups.php line 3. The journal on the "
                                        "server still has them as they are.")
                             .arg(csv)});
    QCOMPARE(
        readBytes(csv),
        QByteArray("\xEF\xBB\xBF"
                   "Time (UTC),First name,E-mail,Choice,Page,Mailed\r\n"
                   "2026-12-01T08:00:00Z,Zoë,zoe@example.org,2,http://example.com/cats/,yes\r\n"
                   "2026-12-12T14:05:09Z,'=SUM(A1),bob@example.net,,"
                   "\"http://example.com/thanks, \"\"all\"\"\",no\r\n"));
}

// A journal of tens of megabytes is written away from the window: it shows the rows written as
// they go, and Cancel stops the saving with no file made and the dialog still open.
void TestPublishDialog::savingManySignupsLeavesTheWindowFree()
{
    SshServer server;
    const QString error = startKnownSshServer(server);
    QVERIFY2(error.isEmpty(), qPrintable(error));
    const publish::Connection c = server.connection();
    QDir().mkpath(c.folder + QStringLiteral("/tandeo-data"));
    const int count = 300000;
    QVERIFY(writeBytes(c.folder + QStringLiteral("/tandeo-data/signups.php"), manySignups(count)));
    const QString csv = m_fixture->path(QStringLiteral("signups.csv"));

    m_started->app.menuBar()->FileDownloadSignups->trigger();
    QPointer<PublishDialog> d = dialog();
    QVERIFY(d);
    fillIn(d, c);
    m_desktop->answerSaveFile(csv);
    d->cmdStart->click();
    // The window hears of each piece written while the saving goes on.
    const QString ofAll = QStringLiteral(" of %1 written").arg(count);
    QTRY_VERIFY_WITH_TIMEOUT(d.isNull() || d->lblProgress->text().endsWith(ofAll), 60000);
    QVERIFY2(d, "the sign-ups were saved before the window could show their progress");
    QVERIFY(d->isRunning());
    QVERIFY(!d->txtHost->isEnabled());
    d->cmdCancel->click();
    QTRY_VERIFY_WITH_TIMEOUT(d.isNull() || !d->isRunning(), 60000);
    QVERIFY2(d, "the dialog closed: the saving went on to the end");
    QCOMPARE(
        d->lblProgress->text(),
        QStringLiteral("Saving cancelled: %1 was not written.").arg(QDir::toNativeSeparators(csv)));
    QVERIFY(!QFileInfo::exists(csv));
    QCOMPARE(m_desktop->messages(), QStringList());
    QVERIFY(d->txtHost->isEnabled());
}

// A disk that fills up while the CSV is written: the owner is told, no file is left there, and
// the dialog stays open to try again.
void TestPublishDialog::savingOnAFullDisk()
{
    SmallFileSystem disk(256 * 1024);
    if (!disk.isMounted())
        QSKIP(qPrintable(disk.whyNot()));
    SshServer server;
    const QString error = startKnownSshServer(server);
    QVERIFY2(error.isEmpty(), qPrintable(error));
    const publish::Connection c = server.connection();
    QDir().mkpath(c.folder + QStringLiteral("/tandeo-data"));
    QVERIFY(writeBytes(c.folder + QStringLiteral("/tandeo-data/signups.php"), manySignups(20000)));
    const QString csv = disk.path() + QStringLiteral("/signups.csv");

    m_started->app.menuBar()->FileDownloadSignups->trigger();
    QPointer<PublishDialog> d = dialog();
    QVERIFY(d);
    fillIn(d, c);
    m_desktop->answerSaveFile(csv);
    run(d, false);
    QVERIFY2(d, "the dialog closed as if the sign-ups were saved");
    const QStringList messages = m_desktop->messages();
    QCOMPARE(messages.size(), 1);
    QVERIFY2(messages[0].startsWith(QStringLiteral("The sign-ups could not be saved in ")),
             qPrintable(messages[0]));
    QCOMPARE(d->lblProgress->text(), messages[0]);
    QCOMPARE(QDir(disk.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden),
             QStringList());
    QVERIFY(d->txtHost->isEnabled());
}

// After the upload the window asks the live site, over the page's own address, whether its
// sign-up script can keep data: here the web server runs as another user than the one who
// uploads and may not make the data folder.
void TestPublishDialog::publishReportsADataFolderTheSiteCannotMake()
{
    SshServer server;
    const QString error = startKnownSshServer(server);
    QVERIFY2(error.isEmpty(), qPrintable(error));
    const publish::Connection c = server.connection();
    QVERIFY(QDir().mkpath(c.folder));
    PhpWebServer web;
    const QString started = web.start(c.folder, true);
    QVERIFY2(started.isEmpty(), qPrintable(started));
    window().txtDomain->setText(QStringLiteral("127.0.0.1:%1").arg(web.port()));
    generate();
    // The real sign-up script and its store in place of the fixture's.
    for (const QString& name : {QStringLiteral("lgsignup.php"), QStringLiteral("tdostore.php")})
        QVERIFY(writeBytes(m_out + QLatin1Char('/') + name,
                           readBytes(shippedResourceFolder() + QLatin1Char('/') + name)));

    window().cmdPublish->click();
    PublishDialog* d = dialog();
    QVERIFY(d);
    fillIn(d, c);
    d->txtPage->setText(QStringLiteral("/index.html"));
    m_desktop->answerNo(); // the live page
    run(d, true);

    const QString question = m_desktop->questions().value(0);
    QVERIFY2(question.startsWith(QStringLiteral("Your site is published: ")), qPrintable(question));
    QVERIFY2(question.contains(QStringLiteral("The sign-up script cannot create its data folder "
                                              "tandeo-data")),
             qPrintable(question));
    QVERIFY(QFile::exists(c.folder + QStringLiteral("/lgsignup.php")));
    QVERIFY(!QFile::exists(c.folder + QStringLiteral("/tandeo-data")));
}

void TestPublishDialog::publishSettingsInProjectFiles()
{
    wndMain& w = window();
    // A project from before publishing opens with the defaults.
    w.txtPublishHost->setText(QStringLiteral("typed.example.com"));
    m_started->app.isDirty = false;
    m_desktop->answerOpenFile(QStringLiteral(TANDEO_TEST_DATA_DIR "/project/store.tdo"));
    m_started->app.OpenConfig();
    QCOMPARE(m_desktop->messages(), QStringList());
    QCOMPARE(w.txtPublishHost->text(), QString());
    QCOMPARE(w.txtPublishProtocol->text(), QStringLiteral("sftp"));
    QCOMPARE(w.txtPublishPage->text(), QStringLiteral("/"));

    w.txtPublishHost->setText(QStringLiteral("ftp.example.com"));
    w.txtPublishProtocol->setText(QStringLiteral("ftps"));
    w.txtPublishFolder->setText(QStringLiteral("public_html"));
    const QString file = m_fixture->path(QStringLiteral("publish.tdo"));
    m_desktop->answerSaveFile(file);
    m_started->app.SaveConfigAs();
    QVERIFY(readBytes(file).contains("<editfield><name>txtPublishHost</name><value>"
                                     "ftp.example.com</value></editfield>"));
    m_started->app.NewConfig();
    QCOMPARE(w.txtPublishHost->text(), QString());
    m_desktop->answerOpenFile(file);
    m_started->app.OpenConfig();
    QCOMPARE(w.txtPublishHost->text(), QStringLiteral("ftp.example.com"));
    QCOMPARE(w.txtPublishProtocol->text(), QStringLiteral("ftps"));
    QCOMPARE(w.txtPublishFolder->text(), QStringLiteral("public_html"));
}

// The window hands its publish settings to the dialog and takes back only what a transfer
// started with: a dialog closed without one leaves the project as it was.
void TestPublishDialog::settingsHandedInAndBack()
{
    wndMain& w = window();
    const publish::ConnectionSettings kept{
        QStringLiteral("ftps"), QStringLiteral("ftp.example.com"), QStringLiteral("2121"),
        QStringLiteral("anna"), QStringLiteral("public_html"),     QStringLiteral("/join/")};
    w.setConnectionSettings(kept);
    QCOMPARE(w.connectionSettings(), kept);
    m_started->app.isDirty = false;

    w.DownloadSignups_Action();
    PublishDialog* d = dialog();
    QVERIFY(d);
    QCOMPARE(d->popProtocol->currentData().toString(), QStringLiteral("ftps"));
    QCOMPARE(d->txtHost->text(), kept.host);
    QCOMPARE(d->txtPort->text(), kept.port);
    QCOMPARE(d->txtUser->text(), kept.user);
    QCOMPARE(d->txtFolder->text(), kept.folder);
    QCOMPARE(d->txtPage->text(), kept.page);
    d->txtHost->setText(QStringLiteral("elsewhere.example.com"));
    d->popProtocol->setCurrentIndex(d->popProtocol->findData(QStringLiteral("sftp")));
    d->txtFolder->setText(QStringLiteral("www"));
    QTest::mouseClick(d->cmdCancel, Qt::LeftButton);
    QTRY_VERIFY(!dialog());
    QCOMPARE(w.connectionSettings(), kept);
    QVERIFY(!m_started->app.isDirty);

    // Handed back, the changed settings mark the project changed.
    publish::ConnectionSettings changed = kept;
    changed.host = QStringLiteral("elsewhere.example.com");
    w.setConnectionSettings(changed);
    QCOMPARE(w.txtPublishHost->text(), changed.host);
    QVERIFY(m_started->app.isDirty);
}

// The desktop's own store, through QtKeychain: where no secret service runs (as on a
// headless test machine) it says so and keeps nothing; where one runs it keeps the secret.
void TestPublishDialog::desktopSecretStore()
{
    publish::KeychainStore store;
    const QString key = QStringLiteral("sftp://tandeo-test@127.0.0.1:1");
    QString error;
    if (!store.write(key, QStringLiteral("secret"), &error)) {
        QVERIFY(!error.isEmpty());
        QString readError;
        QVERIFY(!store.read(key, &readError));
        return;
    }
    QCOMPARE(store.read(key, &error), std::optional<QString>(QStringLiteral("secret")));
    QVERIFY(store.remove(key, &error));
    QVERIFY(!store.read(key, &error));
}

// The statistics the sign-up script counted, fetched from the test SFTP server through File >
// Page Statistics: the window's totals and split test are those the test put on the server,
// as the command line prints them too; the confident winner becomes the page's headline.
void TestPublishDialog::pageStatisticsThroughTheWindow()
{
    SshServer server;
    const QString error = startKnownSshServer(server);
    QVERIFY2(error.isEmpty(), qPrintable(error));
    const publish::Connection c = server.connection();
    QVERIFY(QDir().mkpath(c.folder + QStringLiteral("/tandeo-data")));
    const QDate today = QDateTime::currentDateTimeUtc().date();
    const QString yesterday = today.addDays(-1).toString(Qt::ISODate);
    // B converts three times as well over 4,000 visitors each: a confident verdict, in this
    // project's test, which began yesterday; today's counts are not yet looked at.
    const QString headlineA = QStringLiteral("Save an hour a day");
    const QString headlineB = QStringLiteral("Never miss a deadline again");
    QVERIFY(writeBytes(c.folder + QStringLiteral("/tandeo-data/stats.php"),
                       ("<?php exit; ?>\ntest 5f0c9a2e " + yesterday + " - " +
                        stats::headlinesFingerprint(headlineA, headlineB) + "\n" + yesterday +
                        " A 5000 4000 80 5f0c9a2e\n" + yesterday + " B 5000 4000 240 5f0c9a2e\n" +
                        today.toString(Qt::ISODate) + " A 30 3 1 5f0c9a2e\n")
                           .toLatin1()));
    wndMain& w = window();
    w.txtHeadline->setPlainText(headlineA);
    w.txtHeadlineB->setPlainText(headlineB);

    m_started->app.menuBar()->FilePageStatistics->trigger();
    PublishDialog* d = dialog();
    QVERIFY(d);
    QCOMPARE(d->windowTitle(), QStringLiteral("Page Statistics"));
    QCOMPARE(d->cmdStart->text(), QStringLiteral("Fetch Statistics"));
    QVERIFY(!d->txtPage->isEnabled());
    fillIn(d, c);
    QPointer<PublishDialog> watched(d);
    d->cmdStart->click();
    QVERIFY(d->isRunning());
    // The dialog closes once the counts arrived; a failed fetch leaves it open and says why.
    QTRY_VERIFY_WITH_TIMEOUT(watched.isNull() || (!watched->isRunning() && watched->isVisible()),
                             120000);
    QVERIFY2(watched.isNull(), qPrintable(m_desktop->messages().join(QLatin1Char('\n'))));
    QCOMPARE(m_desktop->messages(), QStringList());
    // The statistics window opened as the dialog closed.
    PageStatsWindow* stats = w.findChild<PageStatsWindow*>();
    QVERIFY(stats);
    QVERIFY(stats->isVisible());
    // The connection is kept with the project, as for the other transfers.
    QCOMPARE(w.txtPublishHost->text(), c.host);
    QCOMPARE(w.txtPublishFolder->text(), c.folder);

    QCOMPARE(stats->lblViews->text(), QStringLiteral("10030"));
    QCOMPARE(stats->lblVisitors->text(), QStringLiteral("8003"));
    QCOMPARE(stats->lblSignups->text(), QStringLiteral("321"));
    const QString conversion = QStringLiteral("4.0 % (95 %: 3.6 % to 4.5 %)");
    QCOMPARE(stats->lblConversion->text(), conversion);
    const QString rowA = QStringLiteral("4000 80 2.0 % 1.6 % to 2.5 %");
    const QString rowB = QStringLiteral("4000 240 6.0 % 5.3 % to 6.8 %");
    auto cells = [stats](int row) {
        QStringList texts;
        for (int column = 1; column < stats->tblSplitTest->columnCount(); ++column)
            texts << stats->tblSplitTest->item(row, column)->text();
        return texts.join(QLatin1Char(' ')).replace(QStringLiteral("  "), QStringLiteral(" "));
    };
    QVERIFY(stats->tblSplitTest->isVisible());
    QCOMPARE(stats->tblSplitTest->item(0, 0)->text(), QStringLiteral("Save an hour a day"));
    QCOMPARE(stats->tblSplitTest->item(1, 0)->text(),
             QStringLiteral("Never miss a deadline again"));
    QCOMPARE(cells(0), rowA);
    QCOMPARE(cells(1), rowB);
    QCOMPARE(stats->lblVerdict->text(),
             QStringLiteral("Verdict: B converts better than A (confident)"));
    const QString since =
        QStringLiteral("Running since %1: 1 complete day(s) so far.").arg(yesterday);
    const QString soFar =
        QStringLiteral("Today so far (not in the verdict until the day is over): A 3 visitor(s), "
                       "1 sign-up(s); B 0 visitor(s), 0 sign-up(s).");
    QCOMPARE(stats->lblTestPeriod->text(), since);
    QCOMPARE(stats->lblTodaySoFar->text(), soFar);

    // The command line prints the same from the same server.
    QTemporaryDir home;
    QVERIFY(QFile::link(server.clientFolder(), home.filePath(QStringLiteral(".ssh"))));
    QProcess program;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("HOME"), home.path());
    program.setProcessEnvironment(environment);
    program.start(
        QStringLiteral(TANDEO_BUILD_DIR "/tandeo"),
        {QStringLiteral("stats"),
         QStringLiteral("sftp://%1@127.0.0.1:%2%3").arg(c.user).arg(c.port).arg(c.folder)});
    QVERIFY(program.waitForFinished(120000));
    QCOMPARE(program.exitCode(), 0);
    const QStringList printed =
        QString::fromUtf8(program.readAllStandardOutput()).split(QLatin1Char('\n'));
    auto spaced = [](const QString& line) { return line.simplified(); };
    QStringList lines;
    for (const QString& line : printed)
        lines << spaced(line);
    for (const QString& line :
         {QStringLiteral("Views: 10030 Visitors: 8003 Sign-ups: 321 Conversion: ") + conversion,
          QStringLiteral("A ") + rowA, QStringLiteral("B ") + rowB, since, soFar,
          QStringLiteral("Verdict: B converts better than A (confident)")})
        QVERIFY2(lines.contains(line),
                 qPrintable(line + QStringLiteral("\n\n") + printed.join('\n')));

    // The winner becomes the page's headline; the page must be generated and published again.
    m_started->app.isDirty = false;
    QVERIFY(stats->cmdUseHeadline->isEnabled());
    QTest::mouseClick(stats->cmdUseHeadline, Qt::LeftButton);
    QCOMPARE(w.txtHeadline->toPlainText(), QStringLiteral("Never miss a deadline again"));
    QCOMPARE(w.txtHeadlineB->toPlainText(), QString());
    QVERIFY(m_started->app.isDirty);
    const QStringList told = m_desktop->messages();
    QCOMPARE(told.size(), 1);
    QVERIFY2(told[0].contains(QStringLiteral("generate the code again and publish the site")),
             qPrintable(told[0]));
}

// Nothing counted on the server: the dialog says so in plain words and stays open; no
// statistics window opens. The step-4 button opens the same dialog as the menu.
void TestPublishDialog::pageStatisticsNotCountedYet()
{
    SshServer server;
    const QString error = startKnownSshServer(server);
    QVERIFY2(error.isEmpty(), qPrintable(error));
    const publish::Connection c = server.connection();
    QVERIFY(QDir().mkpath(c.folder));
    wndMain& w = window();
    // No generation of this run is needed: the site may have been published in an earlier one.
    QVERIFY(w.siteFilesToPublish().isEmpty());
    QVERIFY(w.cmdStatistics->isEnabled());
    w.cmdStatistics->click();
    PublishDialog* d = dialog();
    QVERIFY(d);
    QCOMPARE(d->windowTitle(), QStringLiteral("Page Statistics"));
    fillIn(d, c);
    run(d, false);
    const QStringList messages = m_desktop->messages();
    QCOMPARE(messages.size(), 1);
    QVERIFY2(messages[0].startsWith(QStringLiteral("No visits have been counted on the server "
                                                   "yet.")),
             qPrintable(messages[0]));
    QVERIFY2(messages[0].contains(QStringLiteral("once a site generated by this version of Tandeo "
                                                 "is published there")),
             qPrintable(messages[0]));
    QCOMPARE(d->lblProgress->text(), messages[0]);
    QCOMPARE(dialog(), d);
    QVERIFY(d->cmdStart->isEnabled());
    QVERIFY(!w.findChild<PageStatsWindow*>());
}

// A fetch cancelled while the server answers nothing: the dialog stays open and says so, no
// message box, no statistics window.
void TestPublishDialog::pageStatisticsCancelled()
{
    FtpServer server;
    QVERIFY2(server.start().isEmpty(), "FTP server");
    QTemporaryDir trust;
    publish::setTrustFolder(trust.path());
    publish::setAuthorityFile(server.authorityFile());
    QVERIFY(QDir().mkpath(server.rootFolder() + QStringLiteral("/site/tandeo-data")));
    QVERIFY(writeBytes(server.rootFolder() + QStringLiteral("/site/tandeo-data/stats.php"),
                       "<?php exit; ?>\n2026-12-13 A 30 3 1\n"));
    m_started->app.menuBar()->FilePageStatistics->trigger();
    PublishDialog* d = dialog();
    QVERIFY(d);
    fillInFtps(d, server);
    server.pause(true);
    d->cmdStart->click();
    QVERIFY(d->isRunning());
    QVERIFY(!d->txtHost->isEnabled());
    d->cmdCancel->click();
    QVERIFY(!d->cmdCancel->isEnabled());
    QTRY_VERIFY_WITH_TIMEOUT(!d->isRunning(), 60000);
    server.pause(false);
    QCOMPARE(dialog(), d);
    QCOMPARE(d->lblProgress->text(), QStringLiteral("Fetching the statistics was cancelled."));
    QCOMPARE(m_desktop->messages(), QStringList());
    QVERIFY(d->txtHost->isEnabled());
    QVERIFY(!window().findChild<PageStatsWindow*>());
}

TANDEO_TEST_MAIN(TestPublishDialog)
#include "tst_publishdialog.moc"
