// A project, the folder it was generated into and the site it publishes belong together: a
// change of the page leaves the generated site behind, a saved project remembers its output
// folder and takes its site up again when opened, and nothing of one project's server reaches
// the next one.

#include "apptest.h"
#include "memorysecretstore.h"
#include "resourcefixture.h"
#include "scripteddesktop.h"
#include "testapp.h"

#include "app/menubar.h"
#include "project/pagesettings.h"
#include "project/projectfile.h"
#include "project/xmlprefs.h"
#include "publish/secrets.h"
#include "ui/publishdialog.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFileInfo>
#include <QGroupBox>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QScopeGuard>

namespace {

const QString kGenerateFirst =
    QStringLiteral("There is no generated site to publish: please use Generate Code first.");

// Gives the setting's control a value other than the one it has, as the user would.
void changeSetting(wndMain& w, const QString& name)
{
    QWidget* control = w.control(name);
    if (auto* line = qobject_cast<QLineEdit*>(control))
        line->setText(line->text() + QStringLiteral(" changed"));
    else if (auto* text = qobject_cast<QPlainTextEdit*>(control))
        text->setPlainText(text->toPlainText() + QStringLiteral(" changed"));
    else if (auto* radio = qobject_cast<QRadioButton*>(control))
        (radio->isChecked() ? (radio == w.RadioButton1 ? w.RadioButton2 : w.RadioButton1) : radio)
            ->setChecked(true);
    else if (auto* box = qobject_cast<QCheckBox*>(control))
        box->toggle();
    else if (auto* popup = qobject_cast<QComboBox*>(control))
        popup->setCurrentIndex(popup->currentIndex() + 1); // never "Browse...", the last row
    else if (auto* list = qobject_cast<QListWidget*>(control))
        list->addItem(QStringLiteral("Another bullet"));
    else
        QFAIL(qPrintable(QStringLiteral("no way to change %1").arg(name)));
}

// The value of each saved setting as its control holds it.
QMap<QString, QString> savedSettings(wndMain& w)
{
    QMap<QString, QString> values;
    for (const project::PageSetting* setting : project::registrationOrder()) {
        const QString name = QString::fromLatin1(setting->name);
        QWidget* control = w.control(name);
        QString value;
        if (auto* line = qobject_cast<QLineEdit*>(control))
            value = line->text();
        else if (auto* text = qobject_cast<QPlainTextEdit*>(control))
            value = text->toPlainText();
        else if (auto* radio = qobject_cast<QRadioButton*>(control))
            value = radio->isChecked() ? QStringLiteral("true") : QStringLiteral("false");
        else if (auto* popup = qobject_cast<QComboBox*>(control))
            value = QString::number(popup->currentIndex());
        else if (auto* list = qobject_cast<QListWidget*>(control))
            for (int row = 0; row < list->count(); ++row)
                value += list->item(row)->text() + QLatin1Char('|');
        values.insert(name, value);
    }
    return values;
}

// The same from the values Open gives the items in a fresh run.
QMap<QString, QString> freshRunSettings(const XMLPrefs::Items& items, wndMain& w)
{
    const auto values = project::openedValues(items, [&w](const QString& name) {
        return qobject_cast<QComboBox*>(w.control(name))->count();
    });
    QMap<QString, QString> settings;
    for (const project::PageSetting* setting : project::registrationOrder()) {
        const QString name = QString::fromLatin1(setting->name);
        const project::SettingValue& value = values.at(name);
        switch (setting->kind) {
        case project::SettingKind::Text:
            settings.insert(name, value.text);
            break;
        case project::SettingKind::Choice:
            settings.insert(name,
                            value.selected ? QStringLiteral("true") : QStringLiteral("false"));
            break;
        case project::SettingKind::Index:
            settings.insert(name, QString::number(value.index));
            break;
        case project::SettingKind::Rows:
            settings.insert(name, value.rows.isEmpty() ? QString()
                                                       : value.rows.join(QLatin1Char('|')) + '|');
            break;
        case project::SettingKind::Check:
            break;
        }
    }
    return settings;
}

// A project file as a version before the output folder wrote it: every saved setting, from a
// few values of its own and the defaults.
XMLPrefs::Items earlierProject(const QStringList& leftOut = {})
{
    const QMap<QString, QString> own = {
        {QStringLiteral("txtProductName"), QStringLiteral("Earlier Widgets")},
        {QStringLiteral("txtDomain"), QStringLiteral("earlier.example")},
        {QStringLiteral("txtPublishHost"), QStringLiteral("ftp.earlier.example")},
        {QStringLiteral("txtPublishUser"), QStringLiteral("ed")},
    };
    XMLPrefs::Items items;
    for (const project::PageSetting* setting : project::registrationOrder()) {
        const QString name = QString::fromLatin1(setting->name);
        if (leftOut.contains(name))
            continue;
        QString item;
        switch (setting->kind) {
        case project::SettingKind::Text:
            item = XMLPrefs::editFieldItem(name, own.value(name, project::defaultText(*setting)));
            break;
        case project::SettingKind::Choice:
            item = XMLPrefs::radioButtonItem(name, setting->numberDefault != 0);
            break;
        case project::SettingKind::Index:
            item = XMLPrefs::popupMenuItem(name, 0);
            break;
        case project::SettingKind::Rows:
            item = XMLPrefs::listBoxItem(name, -1, {QStringLiteral("Earlier bullet")});
            break;
        case project::SettingKind::Check:
            continue;
        }
        items.emplace(name, item);
    }
    return items;
}

} // namespace

class TestSiteClaim : public QObject {
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void pageChangesEndTheClaim_data();
    void pageChangesEndTheClaim();
    void theProjectRemembersItsOutputFolder();
    void aProjectSavedBeforeGenerationRemembersNone();
    void noClaimWithoutTheSite_data();
    void noClaimWithoutTheSite();
    void anEarlierProjectFileOpensUnchanged();
    void nothingOfTheServerCarriesOver_data();
    void nothingOfTheServerCarriesOver();

private:
    wndMain& window() { return m_started->window(); }
    App& app() { return m_started->app; }
    void start() { m_started = std::make_unique<StartedApp>(m_fixture->resources()); }
    // Generates into the output folder, answering the dialog (and the overwrite question when
    // the folder holds a site).
    void generate();
    void open(const QString& file);
    void saveAs(const QString& file);
    // The window claims the site of the output folder: Publish opens its dialog.
    void checkClaimed();
    // The window claims no site: Publish says to generate first and opens nothing.
    void checkNotClaimed();

    std::unique_ptr<ResourceFixture> m_fixture;
    std::unique_ptr<ScriptedDesktop> m_desktop;
    std::unique_ptr<MemorySecretStore> m_secrets;
    std::unique_ptr<StartedApp> m_started;
    QString m_out;
};

void TestSiteClaim::init()
{
    m_fixture = std::make_unique<ResourceFixture>();
    m_desktop = std::make_unique<ScriptedDesktop>();
    m_secrets = std::make_unique<MemorySecretStore>();
    m_out = m_fixture->newFolder(QStringLiteral("out"));
    start();
}

void TestSiteClaim::cleanup()
{
    m_started.reset();
    const bool allAnswersUsed = !m_desktop || m_desktop->allAnswersUsed();
    m_desktop.reset();
    m_secrets.reset();
    m_fixture.reset();
    QVERIFY2(allAnswersUsed, "a scripted answer was not asked for");
}

void TestSiteClaim::generate()
{
    if (QFileInfo::exists(m_out + QStringLiteral("/lgsignup.php")))
        m_desktop->answerYes();
    m_desktop->answerFolder(m_out);
    window().PushButton2->click();
}

void TestSiteClaim::open(const QString& file)
{
    if (app().isDirty)
        m_desktop->answerYes();
    m_desktop->answerOpenFile(file);
    app().menuBar()->FileOpen->trigger();
}

void TestSiteClaim::saveAs(const QString& file)
{
    m_desktop->answerSaveFile(file);
    app().menuBar()->FileSaveAs->trigger();
}

void TestSiteClaim::checkClaimed()
{
    wndMain& w = window();
    QCOMPARE(w.siteFolder(), m_out);
    QCOMPARE(w.dest, m_out);
    QCOMPARE(w.lblPath->text(), QStringLiteral("Saved at: ") + m_out);
    QVERIFY(!w.GroupBox1->isHidden());
    QVERIFY(w.cmdPublish->isEnabled());
    QVERIFY(w.siteFilesToPublish().contains(QStringLiteral("index.html")));
    const qsizetype shown = m_desktop->shown.size();
    app().menuBar()->FilePublish->trigger();
    QCOMPARE(m_desktop->shown.size(), shown);
    auto* dialog = w.findChild<PublishDialog*>();
    QVERIFY(dialog);
    delete dialog;
}

void TestSiteClaim::checkNotClaimed()
{
    wndMain& w = window();
    QCOMPARE(w.siteFolder(), QString());
    QCOMPARE(w.dest, QString());
    QCOMPARE(w.lblPath->text(), QString());
    QVERIFY(w.GroupBox1->isHidden());
    QVERIFY(!w.cmdPublish->isEnabled());
    QCOMPARE(w.siteFilesToPublish(), QStringList());
    m_desktop->clear();
    app().menuBar()->FilePublish->trigger();
    QCOMPARE(m_desktop->messages(), QStringList{kGenerateFirst});
    QVERIFY(!w.findChild<PublishDialog*>());
    m_desktop->clear();
}

// Every change of what goes into the page, typed or picked, ends the claim on the site
// generated before: uploading it would publish pages the project no longer has. The notes,
// where the site is published and which bullet is selected are not part of the page.
void TestSiteClaim::pageChangesEndTheClaim_data()
{
    QTest::addColumn<QString>("change"); // a setting's name, or one of the cases below
    QTest::addColumn<bool>("ends");
    for (const project::PageSetting& setting : project::pageSettings()) {
        const QString name = QString::fromLatin1(setting.name);
        const bool page =
            name != QLatin1String("txtNotes") && !name.startsWith(QLatin1String("txtPublish"));
        QTest::newRow(setting.name) << name << page;
    }
    QTest::newRow("a bullet added with +") << "add bullet" << true;
    QTest::newRow("a bullet edited in place") << "edit bullet" << true;
    QTest::newRow("a bullet deleted with -") << "delete bullet" << true;
    QTest::newRow("a template file picked through Browse...") << "browse" << true;
    QTest::newRow("another file picked for Browse... with Return") << "browse again" << true;
    QTest::newRow("the split test's winner used") << "use headline B" << true;
    QTest::newRow("a bullet selected") << "select bullet" << false;
    QTest::newRow("the domain left unchanged") << "domain left" << false;
    QTest::newRow("connection chosen in the Publish dialog") << "connection" << false;
}

void TestSiteClaim::pageChangesEndTheClaim()
{
    QFETCH(QString, change);
    QFETCH(bool, ends);
    wndMain& w = window();
    w.lstBullets->addItem(QStringLiteral("First bullet"));
    w.txtHeadlineB->setPlainText(QStringLiteral("The second headline"));
    const QString mine = m_fixture->path(QStringLiteral("mine.html"));
    QVERIFY(writeBytes(mine, "<html><head></head><body><taHEADLINE>|<taOPTIN FORM></body></html>"));
    const int browseRow = w.popTemplate->count() - 1;
    if (change == QLatin1String("browse again")) {
        m_desktop->answerOpenFile(mine);
        w.popTemplate->setCurrentIndex(browseRow);
    }
    generate();
    QCOMPARE(m_desktop->messages(), QStringList());
    const QStringList files = w.siteFilesToPublish();
    QVERIFY(!files.isEmpty());
    QCOMPARE(w.siteFolder(), m_out);

    if (change == QLatin1String("add bullet")) {
        w.cmdAdd->click();
    } else if (change == QLatin1String("edit bullet")) {
        w.lstBullets->item(0)->setText(QStringLiteral("Edited bullet"));
    } else if (change == QLatin1String("delete bullet")) {
        w.lstBullets->setCurrentRow(0);
        w.cmdDelete->click();
        QCOMPARE(w.lstBullets->count(), 0);
    } else if (change == QLatin1String("browse")) {
        m_desktop->answerOpenFile(mine);
        w.popTemplate->setCurrentIndex(browseRow);
    } else if (change == QLatin1String("browse again")) {
        // The menu stays on its row; the row's file is another.
        const QString other = m_fixture->path(QStringLiteral("other.html"));
        QVERIFY(writeBytes(other, readBytes(mine)));
        m_desktop->answerOpenFile(other);
        QTest::keyClick(w.popTemplate, Qt::Key_Return);
        QVERIFY(w.popTemplate->currentData().toString().startsWith(other));
    } else if (change == QLatin1String("use headline B")) {
        w.useHeadline(QLatin1Char('B'));
        QCOMPARE(w.txtHeadline->toPlainText(), QStringLiteral("The second headline"));
    } else if (change == QLatin1String("select bullet")) {
        w.lstBullets->setCurrentRow(0);
    } else if (change == QLatin1String("domain left")) {
        w.txtDomain->setFocus();
        w.txtDomain_LostFocus();
    } else if (change == QLatin1String("connection")) {
        w.setConnectionSettings({QStringLiteral("ftps"), QStringLiteral("ftp.example.com"),
                                 QStringLiteral("990"), QStringLiteral("anna"),
                                 QStringLiteral("public_html"), QStringLiteral("/join/")});
    } else {
        changeSetting(w, change);
    }

    if (ends) {
        checkNotClaimed();
        // The project still knows where it was generated, and that the site there is old.
        QVERIFY(w.outputFolder());
        QCOMPARE(w.outputFolder()->path, m_out);
        QVERIFY(!w.outputFolder()->current);
    } else {
        QCOMPARE(w.siteFilesToPublish(), files);
        checkClaimed();
        QVERIFY(w.outputFolder()->current);
    }
}

// Saved after a generation, a project remembers its folder; opened again (in this run or the
// next) while the folder holds the site, the window takes that site up for Publish and the
// next generation's dialog opens there. Opening it is not a change of the page.
void TestSiteClaim::theProjectRemembersItsOutputFolder()
{
    const QString project = m_fixture->path(QStringLiteral("garden.tdo"));
    window().txtProductName->setText(QStringLiteral("Garden Insider"));
    generate();
    QVERIFY(writeBytes(m_out + QStringLiteral("/my own notes.txt"), "private"));
    const QStringList generated = window().siteFilesToPublish();
    saveAs(project);
    const QByteArray saved = readBytes(project);
    QVERIFY2(saved.contains("\r<folder><name>OutputFolder</name><value>" + m_out.toUtf8() +
                            "</value><current>true</current></folder>\r"),
             saved.constData());

    // A new project remembers no folder, and saves none.
    app().menuBar()->FileNew->trigger();
    checkNotClaimed();
    QVERIFY(!window().outputFolder());
    saveAs(m_fixture->path(QStringLiteral("new.tdo")));
    QVERIFY(!readBytes(m_fixture->path(QStringLiteral("new.tdo"))).contains("OutputFolder"));

    // A fresh run: the project takes up its site again.
    m_started.reset();
    start();
    open(project);
    QCOMPARE(m_desktop->messages(), QStringList());
    QCOMPARE(window().txtProductName->text(), QStringLiteral("Garden Insider"));
    QVERIFY(!app().isDirty);
    checkClaimed();
    // What the generation wrote is not known in a new run: the files a generated site has,
    // which are those it wrote, and never the notes, the .htaccess (which would replace the
    // server's own) or the owner's own files.
    QStringList reopened = window().siteFilesToPublish();
    reopened.sort();
    QStringList written = generated;
    written.sort();
    QCOMPARE(reopened, written);
    QVERIFY(!generated.contains(QStringLiteral("READ-ME-NOW.txt")));
    QVERIFY(QFileInfo(m_out + QStringLiteral("/.htaccess")).isFile());
    QVERIFY(!generated.contains(QStringLiteral(".htaccess")));
    QVERIFY(!generated.contains(QStringLiteral("my own notes.txt")));
    QVERIFY(generated.contains(QStringLiteral("img/logo.gif")));

    // Saved again unchanged, the file is the same.
    app().menuBar()->FileSave->trigger();
    QCOMPARE(readBytes(project), saved);

    // The next generation's dialog opens in the project's folder.
    m_desktop->answerFolder(QString());
    window().PushButton2->click();
    QCOMPARE(m_desktop->shown.constLast().request.initialFolder, m_out);

    // A change of the page after opening ends the claim; saved, the project still names the
    // folder, and opened again it takes up nothing, but the dialog still opens there.
    window().txtProductName->setText(QStringLiteral("Garden Insider Weekly"));
    checkNotClaimed();
    app().menuBar()->FileSave->trigger();
    QVERIFY(readBytes(project).contains("<value>" + m_out.toUtf8() +
                                        "</value><current>false</current>"));
    m_started.reset();
    start();
    open(project);
    checkNotClaimed();
    m_desktop->answerFolder(QString());
    window().PushButton2->click();
    QCOMPARE(m_desktop->shown.constLast().request.initialFolder, m_out);
    QCOMPARE(m_desktop->messages(), QStringList());
}

void TestSiteClaim::aProjectSavedBeforeGenerationRemembersNone()
{
    const QString project = m_fixture->path(QStringLiteral("p.tdo"));
    saveAs(project);
    QVERIFY(!readBytes(project).contains("OutputFolder"));
    QCOMPARE(readBytes(project).count('\r'), project::registrationOrder().size() + 2);
    generate();
    // The claim is this run's until the project is saved.
    QVERIFY(!readBytes(project).contains("OutputFolder"));
    QVERIFY(!app().isDirty);
    app().menuBar()->FileSave->trigger();
    QVERIFY(readBytes(project).contains("<name>OutputFolder</name>"));
}

// The folder a project remembers takes up no site when it is gone, holds none any more, or
// names no folder that can be found again; nothing is said.
void TestSiteClaim::noClaimWithoutTheSite_data()
{
    QTest::addColumn<QString>("how");
    QTest::addColumn<bool>("dialogThere"); // the next generation's dialog opens in it
    QTest::newRow("folder removed") << "removed" << false;
    QTest::newRow("page removed") << "index.html" << true;
    QTest::newRow("sign-up script removed") << "lgsignup.php" << true;
    QTest::newRow("relative path in the file") << "relative" << false;
}

void TestSiteClaim::noClaimWithoutTheSite()
{
    QFETCH(QString, how);
    QFETCH(bool, dialogThere);
    const QString project = m_fixture->path(QStringLiteral("garden.tdo"));
    generate();
    saveAs(project);
    if (how == QLatin1String("removed")) {
        QVERIFY(QDir(m_out).removeRecursively());
    } else if (how == QLatin1String("relative")) {
        QByteArray bytes = readBytes(project);
        QVERIFY(bytes.contains("<value>" + m_out.toUtf8() + "</value>"));
        bytes.replace("<value>" + m_out.toUtf8() + "</value>", "<value>out</value>");
        QVERIFY(writeBytes(project, bytes));
    } else {
        QVERIFY(QFile::remove(QDir(m_out).filePath(how)));
    }
    m_started.reset();
    start();
    // Where "out" would be found, were a relative path taken.
    const QString started = QDir::currentPath();
    const auto back = qScopeGuard([&started] { QDir::setCurrent(started); });
    QVERIFY(QDir::setCurrent(QFileInfo(m_out).path()));
    open(project);
    QCOMPARE(m_desktop->messages(), QStringList());
    checkNotClaimed();
    m_desktop->answerFolder(QString());
    window().PushButton2->click();
    QCOMPARE(m_desktop->shown.constLast().request.initialFolder == m_out, dialogThere);
}

// A project file without the output folder, as earlier versions wrote it, opens as it did,
// with no claim on the site the project before it in the run was generated into, and saves
// back as it was.
void TestSiteClaim::anEarlierProjectFileOpensUnchanged()
{
    const QString earlier = m_fixture->path(QStringLiteral("earlier.tdo"));
    const XMLPrefs::Items items = earlierProject();
    QVERIFY(writeBytes(earlier, XMLPrefs::fileBytes(items)));

    window().txtProductName->setText(QStringLiteral("Garden Insider"));
    generate();
    saveAs(m_fixture->path(QStringLiteral("garden.tdo")));
    checkClaimed();

    open(earlier);
    QCOMPARE(m_desktop->messages(), QStringList());
    QCOMPARE(window().windowTitle(), QStringLiteral("Tandeo - earlier.tdo"));
    QVERIFY(!app().isDirty);
    QCOMPARE(savedSettings(window()), freshRunSettings(items, window()));
    QVERIFY(!window().outputFolder());
    checkNotClaimed();
    app().menuBar()->FileSave->trigger();
    QCOMPARE(readBytes(earlier), XMLPrefs::fileBytes(items));
}

// Download Sign-ups and Page Statistics connect with the project's own settings: after New, or
// after opening a project (also one from before a setting existed), no server, user, folder,
// remembered password or second headline of the project before is left.
void TestSiteClaim::nothingOfTheServerCarriesOver_data()
{
    QTest::addColumn<QString>("how");
    QTest::addColumn<QString>("host"); // the next project's server
    QTest::addColumn<QString>("user");
    QTest::newRow("File > New") << "new" << QString() << QString();
    QTest::newRow("File > Open") << "open"
                                 << "ftp.earlier.example"
                                 << "ed";
    QTest::newRow("File > Open, a file from before the publish settings")
        << "first format" << QString() << QString();
}

void TestSiteClaim::nothingOfTheServerCarriesOver()
{
    QFETCH(QString, how);
    QFETCH(QString, host);
    QFETCH(QString, user);
    wndMain& w = window();
    // The project before: published to its server with a remembered password, testing two
    // headlines, a copy of each sign-up to its owner.
    w.txtHeadlineB->setPlainText(QStringLiteral("The second headline"));
    w.txtCopyTo->setText(QStringLiteral("owner@garden.example"));
    w.txtPrivacyURL->setText(QStringLiteral("https://garden.example/privacy"));
    w.setConnectionSettings({QStringLiteral("ftps"), QStringLiteral("ftp.garden.example"),
                             QStringLiteral("990"), QStringLiteral("anna"),
                             QStringLiteral("public_html"), QStringLiteral("/join/")});
    publish::Connection before;
    before.protocol = publish::Protocol::Ftps;
    before.host = QStringLiteral("ftp.garden.example");
    before.port = 990;
    before.user = QStringLiteral("anna");
    m_secrets->secrets.insert(publish::secretKey(before), QStringLiteral("garden password"));
    generate();
    saveAs(m_fixture->path(QStringLiteral("garden.tdo")));
    // Reopened, so that the store holds every item of it.
    open(m_fixture->path(QStringLiteral("garden.tdo")));
    w.DownloadSignups_Action();
    auto* dialog = w.findChild<PublishDialog*>();
    QVERIFY(dialog);
    QCOMPARE(dialog->txtPassword->text(), QStringLiteral("garden password"));
    delete dialog;

    if (how == QLatin1String("new")) {
        app().menuBar()->FileNew->trigger();
    } else {
        const QString next = m_fixture->path(QStringLiteral("next.tdo"));
        const QStringList later = {
            QStringLiteral("txtPrivacyURL"),      QStringLiteral("txtCopyTo"),
            QStringLiteral("txtPublishProtocol"), QStringLiteral("txtPublishHost"),
            QStringLiteral("txtPublishPort"),     QStringLiteral("txtPublishUser"),
            QStringLiteral("txtPublishFolder"),   QStringLiteral("txtPublishPage"),
            QStringLiteral("txtHeadlineB")};
        QVERIFY(
            writeBytes(next, XMLPrefs::fileBytes(earlierProject(
                                 how == QLatin1String("first format") ? later : QStringList()))));
        open(next);
    }
    QCOMPARE(m_desktop->messages(), QStringList());
    const publish::ConnectionSettings settings = w.connectionSettings();
    QCOMPARE(settings.protocol, QStringLiteral("sftp"));
    QCOMPARE(settings.host, host);
    QCOMPARE(settings.port, QString());
    QCOMPARE(settings.user, user);
    QCOMPARE(settings.folder, QString());
    QCOMPARE(settings.page, QStringLiteral("/"));
    QCOMPARE(w.txtHeadlineB->toPlainText(), QString());
    QCOMPARE(w.txtCopyTo->text(), QString());
    QCOMPARE(w.txtPrivacyURL->text(), QString());
    checkNotClaimed();

    for (const auto& [command, title] :
         {std::pair{&wndMain::DownloadSignups_Action, QStringLiteral("Download Sign-ups")},
          std::pair{&wndMain::cmdStatistics_Action, QStringLiteral("Page Statistics")}}) {
        (w.*command)();
        dialog = w.findChild<PublishDialog*>();
        QVERIFY(dialog);
        QCOMPARE(dialog->windowTitle(), title);
        QCOMPARE(dialog->popProtocol->currentData().toString(), QStringLiteral("sftp"));
        QCOMPARE(dialog->txtHost->text(), host);
        QCOMPARE(dialog->txtPort->text(), QString());
        QCOMPARE(dialog->txtUser->text(), user);
        QCOMPARE(dialog->txtFolder->text(), QString());
        QCOMPARE(dialog->txtPassword->text(), QString());
        QVERIFY(!dialog->chkRemember->isChecked());
        delete dialog;
    }
}

TANDEO_TEST_MAIN(TestSiteClaim)
#include "tst_siteclaim.moc"
