// A project, the folder it was generated into and the site it publishes belong together: a
// change of the page leaves the generated site behind.

#include "apptest.h"
#include "resourcefixture.h"
#include "scripteddesktop.h"
#include "testapp.h"

#include "app/menubar.h"
#include "project/pagesettings.h"
#include "publish/secrets.h"
#include "ui/publishdialog.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFileInfo>
#include <QGroupBox>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>

namespace {

const QString kGenerateFirst =
    QStringLiteral("There is no generated site to publish: please use Generate Code first.");

// A secret store in memory, in place of the desktop's.
class MemorySecretStore final : public publish::SecretStore {
public:
    MemorySecretStore() { publish::setSecretStore(this); }
    ~MemorySecretStore() override { publish::setSecretStore(nullptr); }
    QMap<QString, QString> secrets;

    std::optional<QString> read(const QString& key, QString*) override
    {
        if (!secrets.contains(key))
            return std::nullopt;
        return secrets.value(key);
    }
    bool write(const QString& key, const QString& secret, QString*) override
    {
        secrets.insert(key, secret);
        return true;
    }
    bool remove(const QString& key, QString*) override
    {
        secrets.remove(key);
        return true;
    }
};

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

} // namespace

class TestSiteClaim : public QObject {
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void pageChangesEndTheClaim_data();
    void pageChangesEndTheClaim();

private:
    wndMain& window() { return m_started->window(); }
    App& app() { return m_started->app; }
    void start() { m_started = std::make_unique<StartedApp>(m_fixture->resources()); }
    // Generates into the output folder, answering the dialog (and the overwrite question when
    // the folder holds a site).
    void generate();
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
    } else {
        QCOMPARE(w.siteFilesToPublish(), files);
        checkClaimed();
    }
}

TANDEO_TEST_MAIN(TestSiteClaim)
#include "tst_siteclaim.moc"
