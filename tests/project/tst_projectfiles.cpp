// The project commands New, Open, Save and Save As: the window title, the project file and the
// unsaved-changes flag through each of them, the files they write and the files they refuse.

#include "apptest.h"
#include "scripteddesktop.h"
#include "testapp.h"

#include "app/menubar.h"
#include "generator/generation.h"
#include "project/pagesettings.h"
#include "project/projectfile.h"
#include "project/xmlprefs.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QFile>
#include <QGroupBox>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QRadioButton>
#include <QStackedWidget>

#include <cerrno>
#include <csignal>
#include <cstring>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include "resourcefixture.h"

namespace {

// A page setting's value as one string: text, "true"/"false", the row, or the rows and the
// selected row.
QString settingValue(wndMain& window, const char* name)
{
    // The control is found by the setting's name, and the casts are tried in turn, so the first
    // kind that matches decides the format; with no control, or a control of none of these kinds,
    // the casts all give null and "?" comes back, so a comparison still shows the setting instead
    // of crashing.
    QWidget* control = window.control(QLatin1StringView(name));
    if (auto* line = qobject_cast<QLineEdit*>(control))
        return line->text();
    if (auto* text = qobject_cast<QPlainTextEdit*>(control))
        return text->toPlainText();
    if (auto* radio = qobject_cast<QRadioButton*>(control))
        return radio->isChecked() ? QStringLiteral("true") : QStringLiteral("false");
    if (auto* popup = qobject_cast<QComboBox*>(control))
        return QString::number(popup->currentIndex());
    // Each row's text is joined with "|", and the selected row goes last: rows "A" and "B" with
    // "B" selected give "A|B|1", with nothing selected "A|B|-1", and an empty list gives just
    // "-1".
    if (auto* list = qobject_cast<QListWidget*>(control)) {
        QStringList rows;
        for (int row = 0; row < list->count(); ++row)
            rows << list->item(row)->text();
        const QList<QListWidgetItem*> selected = list->selectedItems();
        // Only the first selected item is looked at, so a list with several selected rows reports
        // the first of them.
        rows << QString::number(selected.isEmpty() ? -1 : list->row(selected.constFirst()));
        return rows.join(QLatin1Char('|'));
    }
    return QStringLiteral("?");
}

// Every saved setting by name.
QMap<QString, QString> savedSettings(wndMain& window)
{
    // Keyed by setting name in a sorted map, so two snapshots compare name by name, and a failing
    // comparison points at the setting that differs.
    QMap<QString, QString> values;
    for (const project::PageSetting* setting : project::registrationOrder())
        values.insert(QString::fromLatin1(setting->name), settingValue(window, setting->name));
    return values;
}

// Gives every saved setting a value other than its default.
void changeEverySetting(wndMain& w)
{
    // Each text carries the setting's own name, so no two fields share a value. Line edits get
    // leading and trailing spaces, markup characters and a non-ASCII letter; plain text edits get
    // several lines, one of them empty. A save that trims, escapes wrongly or loses line breaks
    // therefore shows up in the comparison.
    for (const project::PageSetting* setting : project::registrationOrder()) {
        const QString name = QString::fromLatin1(setting->name);
        QWidget* control = w.control(name);
        if (auto* line = qobject_cast<QLineEdit*>(control))
            line->setText(QStringLiteral("  %1 <&> \u00E9  ").arg(name));
        else if (auto* text = qobject_cast<QPlainTextEdit*>(control))
            text->setPlainText(QStringLiteral("%1\nsecond line\n\n  fourth").arg(name));
    }
    // Radio buttons, menus and the list are not covered by the loop above, so each of them is set
    // here to a row other than the one a new project shows.
    w.RadioButton2->setChecked(true);
    w.popAudio->setCurrentIndex(2);
    w.popChoiceFormat->setCurrentIndex(1);
    w.popTemplate->setCurrentIndex(1); // the second catalogue row, not "Browse..."
    // The bullets carry "&" and "<", so list items go through the same escaping as text fields.
    w.lstBullets->addItems(
        {QStringLiteral("First & best"), QStringLiteral("Second"), QStringLiteral("Third <b>")});
}

// A copy of the shipped resource folder whose catalogue has two templates, so that every row
// of the template menu but the last can be chosen without a dialog.
void makeResourceFolder(const QString& target)
{
    // Every file under the shipped folder is copied with its relative path, and the parent folders
    // are made first because QFile::copy does not create them.
    const QDir source(shippedResourceFolder());
    QDirIterator it(source.path(), QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString file = it.next();
        const QString copy = QDir(target).filePath(source.relativeFilePath(file));
        QDir().mkpath(QFileInfo(copy).path());
        QFile::copy(file, copy);
    }
    // The copied catalogue is removed and replaced by one listing two templates. init then expects
    // three rows in the template menu: these two, plus the last row, which opens a dialog.
    QFile::remove(QDir(target).filePath(QStringLiteral("templates.xml")));
    writeBytes(QDir(target).filePath(QStringLiteral("templates.xml")),
               "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<templates>\n"
               "  <template name=\"Plain White\" id=\"plainwhite\" desc=\"One\" bgcolor=\"ffffff\" "
               "author=\"T\"/>\n"
               "  <template name=\"Plain White Again\" id=\"plainwhite\" desc=\"Two\" "
               "bgcolor=\"ffffff\" author=\"T\"/>\n"
               "</templates>\n");
}

// Limits the size of files this process may write, for a write that fails half-way.
class FileSizeLimit {
public:
    // Only the soft limit changes; the hard limit is kept from the old setting. SIGXFSZ is ignored
    // so that a write past the limit fails with an error instead of ending the test process.
    explicit FileSizeLimit(rlim_t bytes)
    {
        getrlimit(RLIMIT_FSIZE, &m_old);
        m_oldHandler = std::signal(SIGXFSZ, SIG_IGN);
        rlimit limit = m_old;
        limit.rlim_cur = bytes;
        setrlimit(RLIMIT_FSIZE, &limit);
    }
    // Both the old limit and the old signal handler are put back, so the limit lasts only as long
    // as the object's scope.
    ~FileSizeLimit()
    {
        setrlimit(RLIMIT_FSIZE, &m_old);
        std::signal(SIGXFSZ, m_oldHandler);
    }

private:
    // Filled by getrlimit in the constructor and handed back to setrlimit in the destructor.
    rlimit m_old{};
    void (*m_oldHandler)(int) = nullptr;
};

// A small file system mounted on a folder, for the superuser, whom folder permissions do not
// bind: writable at first, then read-only; unmounted again at the end.
class ReadOnlyMount {
public:
    // Mounting a 1 MB tmpfs needs privilege. When the mount is refused, the errno text is kept so
    // the test can say why it skips.
    explicit ReadOnlyMount(const QString& folder)
        : m_folder(QFile::encodeName(folder))
    {
        m_mounted = mount("tandeo-test", m_folder.constData(), "tmpfs", MS_NOSUID | MS_NODEV,
                          "size=1m") == 0;
        if (!m_mounted)
            m_error = QString::fromLocal8Bit(std::strerror(errno));
    }
    // If a plain unmount fails, for example because the folder is still busy, a lazy detach is
    // tried, so the temporary folder can still be removed.
    ~ReadOnlyMount()
    {
        if (m_mounted && umount(m_folder.constData()) != 0)
            umount2(m_folder.constData(), MNT_DETACH);
    }
    // Copying is disabled: a copy would unmount the same folder a second time.
    ReadOnlyMount(const ReadOnlyMount&) = delete;
    ReadOnlyMount& operator=(const ReadOnlyMount&) = delete;

    bool mounted() const { return m_mounted; }
    // Why the mount was refused.
    QString error() const { return m_error; }
    // Remounts the same file system read-only in place. Files written before stay readable, which
    // the test relies on when it compares the old file afterwards.
    bool makeReadOnly()
    {
        return mount(nullptr, m_folder.constData(), nullptr,
                     MS_REMOUNT | MS_RDONLY | MS_NOSUID | MS_NODEV, nullptr) == 0;
    }

private:
    // The folder path, already encoded for the system calls.
    QByteArray m_folder;
    bool m_mounted = false;
    QString m_error;
};

} // namespace

// Every slot runs between init and cleanup, and each gets a new temporary folder, a fresh copy of
// the resource folder, a scripted desktop and a started app. Answers to dialogs and questions are
// queued on the desktop before the action that asks for them. What the desktop was shown, and its
// messages, are then checked against the expected title, file and dirty flag.
class TestProjectFiles : public QObject {
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void savingFollowsTheStateTable();
    void newConfig();
    void openCancellations();
    void everySettingSurvivesAFreshRun();
    void savedFileFormat();
    void fileOfAnotherProgramOpens();
    void descriptionSurvivesSaveAndOpen_data();
    void descriptionSurvivesSaveAndOpen();
    void descriptionBelongsToItsProject_data();
    void descriptionBelongsToItsProject();
    void badFilesAreRefused_data();
    void badFilesAreRefused();
    void failedSaveSaysSoAndKeepsTheOldFile_data();
    void failedSaveSaysSoAndKeepsTheOldFile();
    void hostileFilesAreRefusedAtOnce_data();
    void hostileFilesAreRefusedAtOnce();

private:
    // Valid only while m_started holds a started app, that is between init and cleanup, or after
    // restart.
    wndMain& window() { return m_started->window(); }
    App& app() { return m_started->app; }
    QString path(const QString& name) const { return m_dir.filePath(name); }
    // Saves the current project as the file, through Save As.
    void saveAs(const QString& file);
    // Opens the file through File > Open, with nothing unsaved to ask about.
    void open(const QString& file);
    // A fresh run: a new window with an empty store.
    void restart();
    // The window title, the remembered project file (empty when there is none) and the
    // unsaved-changes flag are compared together, because each project command changes all three.
    void checkState(const QString& title, const QString& savedConfig, bool dirty);

    // Replaced by a new one in cleanup, so no test sees another test's files.
    QTemporaryDir m_dir;
    QString m_resources;
    // Holds the queued answers and records every dialog, question and message the app shows.
    std::unique_ptr<ScriptedDesktop> m_desktop;
    std::unique_ptr<StartedApp> m_started;
};

// The resource copy must exist before the app starts, because the app is started on that folder.
// The final count confirms the two-template catalogue was the one read.
void TestProjectFiles::init()
{
    QVERIFY(m_dir.isValid());
    QVERIFY(QFileInfo(shippedResourceFolder()).isDir());
    m_resources = path(QStringLiteral("tautils"));
    makeResourceFolder(m_resources);
    m_desktop = std::make_unique<ScriptedDesktop>();
    m_started = std::make_unique<StartedApp>(m_resources);
    QCOMPARE(window().popTemplate->count(), 3);
}

// The app is destroyed before the desktop is asked whether all answers were used, and the check is
// read before the desktop goes away. The QVERIFY comes last because a failing QVERIFY returns at
// once, and the folder reset must still happen.
void TestProjectFiles::cleanup()
{
    m_started.reset();
    const bool allAnswersUsed = !m_desktop || m_desktop->allAnswersUsed();
    m_desktop.reset();
    m_dir.remove();
    m_dir = QTemporaryDir();
    QVERIFY2(allAnswersUsed, "a scripted answer was not asked for");
}

// Calls SaveConfigAs directly rather than going through the menu; the file name is queued first as
// the answer to the save dialog.
void TestProjectFiles::saveAs(const QString& file)
{
    m_desktop->answerSaveFile(file);
    app().SaveConfigAs();
}

// Goes through the menu action, so the same path a user takes is covered; with unsaved changes,
// the discard question would find no queued answer.
void TestProjectFiles::open(const QString& file)
{
    m_desktop->answerOpenFile(file);
    app().menuBar()->FileOpen->trigger();
}

// The old app is destroyed before the new one starts, and the new store must be empty, so anything
// that comes back later can only have come from a file.
void TestProjectFiles::restart()
{
    m_started.reset();
    m_started = std::make_unique<StartedApp>(m_resources);
    QVERIFY(window().XMLPrefs1.repository.empty());
}

void TestProjectFiles::checkState(const QString& title, const QString& savedConfig, bool dirty)
{
    QCOMPARE(window().windowTitle(), title);
    QCOMPARE(app().SavedConfig, savedConfig);
    QCOMPARE(app().isDirty, dirty);
}

// The second name has no extension, to show that the name given is used as it is.
void TestProjectFiles::savingFollowsTheStateTable()
{
    const QString first = path(QStringLiteral("first.tdo"));
    const QString second = path(QStringLiteral("second"));
    checkState(QStringLiteral("Tandeo"), QString(), false);

    window().txtProductName->setText(QStringLiteral("Red Gadgets"));
    checkState(QStringLiteral("Tandeo"), QString(), true);

    // Save without a file is Save As: the dialog proposes the name and filters nothing.
    m_desktop->answerSaveFile(first);
    app().menuBar()->FileSave->trigger();
    // Exactly one dialog: the save dialog, with nothing else shown before it.
    QCOMPARE(m_desktop->shown.size(), 1);
    QCOMPARE(m_desktop->shown[0].kind, ScriptedDesktop::Kind::SaveFile);
    QCOMPARE(m_desktop->shown[0].request.proposedName, QStringLiteral("untitled.tdo"));
    QVERIFY(m_desktop->shown[0].request.filters.isEmpty());
    checkState(QStringLiteral("Tandeo - first.tdo"), first, false);
    QVERIFY(readBytes(first).contains("<value>Red Gadgets</value>"));

    // Save with a file asks nothing and rewrites it; twice gives the same bytes.
    window().txtBody->setPlainText(QStringLiteral("Body"));
    QVERIFY(app().isDirty);
    // The file is deleted first, so its contents afterwards prove that Save wrote it anew.
    QFile::remove(first);
    app().menuBar()->FileSave->trigger();
    checkState(QStringLiteral("Tandeo - first.tdo"), first, false);
    const QByteArray once = readBytes(first);
    QVERIFY(once.contains("<value>Body</value>"));
    // A second Save with nothing changed must produce identical bytes, and the dialog count still
    // at one shows that neither Save asked where to write.
    app().SaveConfig();
    QCOMPARE(readBytes(first), once);
    QCOMPARE(m_desktop->shown.size(), 1);

    // A cancelled Save As forgets the file but keeps the title and the flag.
    window().txtBody->setPlainText(QStringLiteral("Changed"));
    // An empty answer is how the scripted desktop cancels the save dialog. The test expects the
    // remembered file to be cleared while the title and the dirty flag stay as they were.
    m_desktop->answerSaveFile(QString());
    app().menuBar()->FileSaveAs->trigger();
    checkState(QStringLiteral("Tandeo - first.tdo"), QString(), true);
    // The cancelled Save As leaves the earlier file untouched.
    QCOMPARE(readBytes(first), once);

    // So the next Save asks where; a name without the extension is taken as it is.
    m_desktop->answerSaveFile(second);
    app().SaveConfig();
    QCOMPARE(m_desktop->shown.last().kind, ScriptedDesktop::Kind::SaveFile);
    checkState(QStringLiteral("Tandeo - second"), second, false);
    QVERIFY(readBytes(second).contains("<value>Changed</value>"));
    // No message boxes were shown along the whole way.
    QCOMPARE(m_desktop->messages(), QStringList());
}

void TestProjectFiles::newConfig()
{
    wndMain& w = window();
    saveAs(path(QStringLiteral("p.tdo")));
    // A non-default page and a shown results group, so the test can check what New changes and
    // what it leaves alone.
    w.pnlMain->setCurrentIndex(3);
    w.GroupBox1->show();
    w.txtProductName->setText(QStringLiteral("Unsaved"));
    w.lstBullets->addItem(QStringLiteral("Unsaved bullet"));
    // The store is copied, to check later that New does not touch it.
    const auto storeBefore = w.XMLPrefs1.repository;

    // No keeps everything.
    m_desktop->answerNo();
    app().menuBar()->FileNew->trigger();
    QCOMPARE(
        m_desktop->questions(),
        QStringList{QStringLiteral("You have unsaved changes.\nDo you want to discard them?")});
    QCOMPARE(m_desktop->shown.last().icon, platform::Icon::Caution);
    checkState(QStringLiteral("Tandeo - p.tdo"), path(QStringLiteral("p.tdo")), true);
    QCOMPARE(w.txtProductName->text(), QStringLiteral("Unsaved"));
    QCOMPARE(w.lstBullets->count(), 1);
    QVERIFY(!w.GroupBox1->isHidden());

    // Yes resets, hides the results group and leaves the page and the store alone.
    m_desktop->answerYes();
    // Called directly this time, with "Yes" queued. The product name comes back as its default
    // text, the list empties and the results group hides, while the page index and the store stay
    // unchanged.
    app().NewConfig();
    checkState(QStringLiteral("Tandeo"), QString(), false);
    QCOMPARE(w.txtProductName->text(), QStringLiteral("New Blue Widgets"));
    QCOMPARE(w.lstBullets->count(), 0);
    QVERIFY(w.GroupBox1->isHidden());
    QCOMPARE(w.pnlMain->currentIndex(), 3);
    QCOMPARE(w.XMLPrefs1.repository, storeBefore);

    // Without changes it asks nothing.
    m_desktop->clear();
    w.GroupBox1->show();
    app().NewConfig();
    QCOMPARE(m_desktop->shown.size(), 0);
    QVERIFY(w.GroupBox1->isHidden());
    checkState(QStringLiteral("Tandeo"), QString(), false);
}

void TestProjectFiles::openCancellations()
{
    wndMain& w = window();
    w.txtSalutation->setText(QStringLiteral("Friend"));

    // "No" ends Open before any file dialog, so only the question is recorded.
    m_desktop->answerNo();
    app().menuBar()->FileOpen->trigger();
    QCOMPARE(m_desktop->shown.size(), 1); // the question only, no dialog
    checkState(QStringLiteral("Tandeo"), QString(), true);

    // "Yes", then a cancelled open dialog: the open dialog has no filters, and since nothing was
    // loaded, the typed salutation and the dirty flag remain.
    m_desktop->answerYes();
    m_desktop->answerOpenFile(QString());
    app().OpenConfig();
    QCOMPARE(m_desktop->shown.last().kind, ScriptedDesktop::Kind::OpenFile);
    QVERIFY(m_desktop->shown.last().request.filters.isEmpty());
    checkState(QStringLiteral("Tandeo"), QString(), true);
    QCOMPARE(w.txtSalutation->text(), QStringLiteral("Friend"));
}

void TestProjectFiles::everySettingSurvivesAFreshRun()
{
    const QString file = path(QStringLiteral("every.tdo"));
    changeEverySetting(window());
    // The check box is set to show that it is not restored from the project; after the open it is
    // expected unchecked.
    window().chkThanks->setChecked(true); // not part of a project
    // Selects the second bullet, "Second", so the saved list value ends in "|1".
    window().lstBullets->setCurrentRow(1);
    const QMap<QString, QString> saved = savedSettings(window());
    // Only line edits are checked against their defaults; a value equal to its default would pass
    // the round trip even if the setting were never saved.
    for (const project::PageSetting* setting : project::registrationOrder()) {
        const QString name = QString::fromLatin1(setting->name);
        QWidget* control = window().control(name);
        // Every setting really differs from the default it will be reset to.
        if (auto* line = qobject_cast<QLineEdit*>(control))
            QVERIFY2(line->text() != project::defaultText(*setting), qPrintable(name));
    }
    saveAs(file);

    // A fresh run: new window, new store.
    m_started.reset();
    m_started = std::make_unique<StartedApp>(m_resources);
    wndMain& w = window();
    QVERIFY(w.XMLPrefs1.repository.empty());
    m_desktop->answerOpenFile(file);
    app().OpenConfig();

    QMap<QString, QString> expected = saved;
    // The stored selection is applied before the bullets are back, so none is selected.
    expected[QStringLiteral("lstBullets")].replace(QLatin1String("|1"), QLatin1String("|-1"));
    QCOMPARE(savedSettings(w), expected);
    checkState(QStringLiteral("Tandeo - every.tdo"), file, false);
    // The loaded mode shows its group; the check box is the window's, not the project's.
    QVERIFY(!w.GroupBox2->isEnabled());
    QVERIFY(w.GroupBox3->isEnabled());
    QVERIFY(!w.chkThanks->isChecked());
    // One store entry per registered setting.
    QCOMPARE(w.XMLPrefs1.repository.size(), std::size_t(project::registrationOrder().size()));
    QCOMPARE(m_desktop->messages(), QStringList());

    // Saving the opened project again writes the same file.
    const QByteArray before = readBytes(file);
    app().SaveConfig();
    QByteArray after = readBytes(file);
    // The reopened list has no selection, so it writes -1 where the first save wrote 1. The
    // selection sits just before the first list item in the file, so patching that one value lets
    // the rest of the file be compared byte for byte.
    after.replace("<value>-1</value><listitem>First", "<value>1</value><listitem>First");
    QCOMPARE(after, before);
}

void TestProjectFiles::savedFileFormat()
{
    const QString file = path(QStringLiteral("format.tdo"));
    window().txtBody->setPlainText(QStringLiteral("one\ntwo"));
    saveAs(file);

    const QByteArray bytes = readBytes(file);
    // Lines are separated by a bare carriage return, with no return or line feed after the last
    // line, and no CR-LF pairs anywhere.
    QVERIFY(!bytes.endsWith('\r') && !bytes.endsWith('\n'));
    QVERIFY(!bytes.contains("\r\n"));
    // Splitting on carriage returns gives the XML declaration, <prefs>, one line per setting and
    // </prefs>; with 30 settings, for example, that makes 33 lines.
    const QList<QByteArray> lines = bytes.split('\r');
    QCOMPARE(lines.first(), QByteArray("<?xml version='1.0' encoding='UTF-8' standalone='yes'?>"));
    QCOMPARE(lines.at(1), QByteArray("<prefs>"));
    QCOMPARE(lines.last(), QByteArray("</prefs>"));
    const qsizetype saved = project::registrationOrder().size();
    QCOMPARE(lines.size(), 3 + saved);

    // One item per line, each of its kind; the line feed belongs to the body's text.
    QMap<QString, QByteArray> kinds;
    // mid(2, saved) skips the declaration and <prefs>. The expression captures the element name as
    // the kind and the name element as the setting, and accepts an empty <value/> or a value with
    // content. DotMatchesEverything is needed because the body's value holds a line feed.
    for (const QByteArray& line : lines.mid(2, saved)) {
        const QRegularExpression shape(
            QStringLiteral("^<(\\w+)><name>(\\w+)</name><value(/>|>.*</value>)"),
            QRegularExpression::DotMatchesEverythingOption);
        const QRegularExpressionMatch match = shape.match(QString::fromUtf8(line));
        QVERIFY2(match.hasMatch(), line.constData());
        kinds.insert(match.captured(2), match.captured(1).toUtf8());
    }
    // As many distinct names as settings, so none is missing and none is written twice.
    QCOMPARE(kinds.size(), saved);
    for (const project::PageSetting* setting : project::registrationOrder()) {
        // Each setting kind maps to its element name: Text to editfield, Choice to radiobutton,
        // Index to popupmenu, and anything else to listbox.
        const QByteArray expected = setting->kind == project::SettingKind::Text     ? "editfield"
                                    : setting->kind == project::SettingKind::Choice ? "radiobutton"
                                    : setting->kind == project::SettingKind::Index  ? "popupmenu"
                                                                                    : "listbox";
        QCOMPARE(kinds.value(QString::fromLatin1(setting->name)), expected);
    }
    // The line feed inside the body is written raw within the item's line, which is why lines are
    // split on carriage returns and not on line feeds.
    QVERIFY(bytes.contains("<editfield><name>txtBody</name><value>one\ntwo</value></editfield>\r"));
    // An empty text is written as an empty value element.
    QVERIFY(bytes.contains("<editfield><name>txtHeadline</name><value/></editfield>\r"));
    // An empty list is written as -1 with no list items.
    QVERIFY(bytes.contains("<listbox><name>lstBullets</name><value>-1</value></listbox>\r"));
    QVERIFY(bytes.contains(
        "<radiobutton><name>RadioButton1</name><value>true</value></radiobutton>\r"));
    QVERIFY(bytes.contains("<popupmenu><name>popTemplate</name><value>0</value></popupmenu>\r"));
}

void TestProjectFiles::fileOfAnotherProgramOpens()
{
    wndMain& w = window();
    // Changes that the open replaces with defaults or the file's values.
    w.txtHeadline->setPlainText(QStringLiteral("Old headline"));
    w.txtSalutation->setText(QStringLiteral("Old salutation"));
    w.lstBullets->addItem(QStringLiteral("Old bullet"));
    w.txtPrivacyURL->setText(QStringLiteral("https://old.example/privacy"));
    w.txtCopyTo->setText(QStringLiteral("old@example.com"));
    w.txtHeadlineB->setPlainText(QStringLiteral("Old second headline"));
    w.pnlMain->setCurrentIndex(2);

    const QString file = path(QStringLiteral("Other Program's Project"));
    // The root, the element names, the key tags, the indentation, the line feeds, and the case of
    // VALUE and True all differ from what Save writes. The checks below still expect each listed
    // setting to load, and expect no message.
    QVERIFY(writeBytes(
        file, "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
              "<settings>\n"
              "  <item><id>lstBullets</id><value>-1</value><listitem>Imported</listitem></item>\n"
              "  <setting><key>txtProductName</key><value>Imported Widgets</value></setting>\n"
              "  <setting><key>txtSalutation</key><value/></setting>\n"
              "  <choice><key>RadioButton2</key><VALUE>True</VALUE></choice>\n"
              "  <menu><key>popAudio</key><value>1</value></menu>\n"
              "</settings>\n"));
    // The changes above are unsaved, so Open first asks to discard them.
    m_desktop->answerYes();
    m_desktop->answerOpenFile(file);
    app().OpenConfig();

    QCOMPARE(m_desktop->messages(), QStringList());
    checkState(QStringLiteral("Tandeo - Other Program's Project"), file, false);
    QCOMPARE(w.txtProductName->text(), QStringLiteral("Imported Widgets"));
    // An empty value leaves the reset default in place.
    QCOMPARE(w.txtSalutation->text(), QStringLiteral("Fellow Entrepreneur"));
    QCOMPARE(w.txtHeadline->toPlainText(), QString());
    QCOMPARE(w.lstBullets->count(), 1);
    QCOMPARE(w.lstBullets->item(0)->text(), QStringLiteral("Imported"));
    QVERIFY(w.RadioButton2->isChecked());
    QVERIFY(!w.RadioButton1->isChecked());
    QVERIFY(w.GroupBox3->isEnabled());
    QVERIFY(!w.GroupBox2->isEnabled());
    QCOMPARE(w.popAudio->currentIndex(), 1);
    // Absent from the file, txtDomain is expected to hold the text given here after the open.
    QCOMPARE(w.txtDomain->text(), QStringLiteral("example.com"));
    // Settings a file does not hold (as files from before they existed) open as their defaults.
    QCOMPARE(w.txtPrivacyURL->text(), QString());
    QCOMPARE(w.txtCopyTo->text(), QString());
    QCOMPARE(w.txtHeadlineB->toPlainText(), QString());
    QVERIFY(w.lblHeadlineB->text().isEmpty());
    // The page index is not part of a project, so opening leaves the page that was showing.
    QCOMPARE(w.pnlMain->currentIndex(), 2);
}

void TestProjectFiles::descriptionSurvivesSaveAndOpen_data()
{
    QTest::addColumn<QString>("description");
    // Characters beyond the basic multilingual plane, such as the last one, take two UTF-16 units,
    // so they also test that surrogate pairs survive the round trip.
    QTest::newRow("accents") << QStringLiteral(
        "Crème brûlée für Köche – naïve café, Zoë's ½ price \u2615 \U0001F52A");
    QTest::newRow("line breaks") << QStringLiteral("First line\nsecond line\n\n  indented fourth");
    // Unescaped, these would close the value early or be read as markup, CDATA, entity references
    // or a comment; all of it must come back as literal text.
    QTest::newRow("markup characters") << QStringLiteral(
        R"(<b>Bold</b> & "double" 'single' </value></editfield> <![CDATA[x]]> &amp; &#169; <!-- x -->)");
    QTest::newRow("all of them") << QStringLiteral("Äpfel & <Birnen>\n\"frisch\" geerntet\n");
}

// The description is kept in the project file and comes back whole in a later run, as the
// window shows it and as generation reads it.
void TestProjectFiles::descriptionSurvivesSaveAndOpen()
{
    QFETCH(QString, description);
    const QString file = path(QStringLiteral("described.tdo"));
    window().txtDescription->setPlainText(description);
    QVERIFY(app().isDirty);
    saveAs(file);
    QCOMPARE(m_desktop->messages(), QStringList());
    // The description element is written with a value, not as an empty one.
    QVERIFY(readBytes(file).contains("<editfield><name>txtDescription</name><value>"));

    // After the restart the field is empty, so the only way the description can come back is from
    // the file.
    restart();
    QCOMPARE(window().txtDescription->toPlainText(), QString());
    open(file);

    QCOMPARE(m_desktop->messages(), QStringList());
    checkState(QStringLiteral("Tandeo - described.tdo"), file, false);
    QCOMPARE(window().txtDescription->toPlainText(), description);
    // The second comparison checks the value generation reads, not only the text shown in the
    // window.
    QCOMPARE(window().pageValues().description, description);
}

void TestProjectFiles::descriptionBelongsToItsProject_data()
{
    // How a description of another project came into the run: not at all, by opening a
    // project that has one, or by saving one.
    QTest::addColumn<QString>("before");
    // What comes next: a file written before the description existed, a file with its own
    // description, or File > New.
    QTest::addColumn<QString>("next");
    // An empty expected string means no description at all.
    QTest::addColumn<QString>("expected");
    QTest::newRow("file from before the description, fresh window") << "nothing"
                                                                    << "earlier file" << QString();
    QTest::newRow("file from before the description, after one with a description was opened")
        << "opened"
        << "earlier file" << QString();
    QTest::newRow("file from before the description, after one with a description was saved")
        << "saved"
        << "earlier file" << QString();
    QTest::newRow("file with its own description, after another's") << "opened"
                                                                    << "own file"
                                                                    << "Its own words";
    QTest::newRow("File > New, after one with a description was opened") << "opened"
                                                                         << "new" << QString();
}

// A project that has no description of its own (one written before there was any, or a new
// one) opens without one, whatever description the run has seen before.
void TestProjectFiles::descriptionBelongsToItsProject()
{
    QFETCH(QString, before);
    QFETCH(QString, next);
    QFETCH(QString, expected);
    wndMain& w = window();

    // The files, written in a run of their own.
    const QString earlier = path(QStringLiteral("earlier.tdo"));
    const QString own = path(QStringLiteral("own.tdo"));
    const QString other = path(QStringLiteral("other.tdo"));
    // The three files are written in the first run; the test itself then runs in a fresh one after
    // restart.
    w.txtProductName->setText(QStringLiteral("Earlier Widgets"));
    saveAs(earlier);
    // As the version before wrote it: every other setting, no description at all.
    XMLPrefs::Items items = project::readProjectFile(earlier);
    QCOMPARE(items.erase(QStringLiteral("txtDescription")), std::size_t(1));
    QVERIFY(writeBytes(earlier, XMLPrefs::fileBytes(items)));
    QVERIFY(!readBytes(earlier).contains("txtDescription"));
    w.txtProductName->setText(QStringLiteral("Own Widgets"));
    w.txtDescription->setPlainText(QStringLiteral("Its own words"));
    saveAs(own);
    w.txtProductName->setText(QStringLiteral("Other Widgets"));
    w.txtDescription->setPlainText(QStringLiteral("Another project's words"));
    saveAs(other);
    // From here on, nothing of the three files is in the window or the store except what is
    // opened.
    restart();

    // "nothing" falls through both branches, leaving a fresh window.
    if (before == QLatin1String("opened")) {
        open(other);
        QCOMPARE(window().txtDescription->toPlainText(), QStringLiteral("Another project's words"));
    } else if (before == QLatin1String("saved")) {
        window().txtDescription->setPlainText(QStringLiteral("Another project's words"));
        saveAs(path(QStringLiteral("saved.tdo")));
    }
    // Both branches leave nothing unsaved, so the Open or New that follows asks no discard
    // question, and the helpers queue no answer for one.
    QVERIFY(!app().isDirty);

    if (next == QLatin1String("new")) {
        app().menuBar()->FileNew->trigger();
        checkState(QStringLiteral("Tandeo"), QString(), false);
    } else {
        const bool ownFile = next == QLatin1String("own file");
        open(ownFile ? own : earlier);
        // The expected title is the file's name after the fixed prefix.
        checkState(QStringLiteral("Tandeo - ") + (ownFile ? "own.tdo" : "earlier.tdo"),
                   ownFile ? own : earlier, false);
        QCOMPARE(window().txtProductName->text(),
                 ownFile ? QStringLiteral("Own Widgets") : QStringLiteral("Earlier Widgets"));
    }
    QCOMPARE(m_desktop->messages(), QStringList());
    // Both the window and the values generation reads must hold only the opened project's own
    // description, or nothing.
    QCOMPARE(window().txtDescription->toPlainText(), expected);
    QCOMPARE(window().pageValues().description, expected);
}

void TestProjectFiles::badFilesAreRefused_data()
{
    // An empty byte array with folder true means a folder is made under the file's name instead.
    QTest::addColumn<QByteArray>("bytes"); // empty with "folder": a folder of that name
    QTest::addColumn<bool>("folder");
    QTest::addColumn<QString>("reason");

    // A valid start with one item, so that each bad row fails after a good setting has been read,
    // and that setting must not reach the window.
    const QByteArray head =
        "<?xml version='1.0' encoding='UTF-8' standalone='yes'?>\r<prefs>\r"
        "<editfield><name>txtProductName</name><value>From the bad file</value></editfield>\r";
    QTest::newRow("not XML") << QByteArray("Dear customer,\nthank you.\n") << false
                             << QStringLiteral("not well-formed XML");
    QTest::newRow("item without a name")
        << head + "<editfield><name></name><value>x</value></editfield>\r</prefs>" << false
        << QStringLiteral("has no name");
    QTest::newRow("empty radio value")
        << head + "<radiobutton><name>RadioButton2</name><value/></radiobutton>\r</prefs>" << false
        << QStringLiteral("\"RadioButton2\" has no value");
    // The head ends with "</value></editfield>\r", 21 bytes, so cutting 20 leaves a lone "<" after
    // "From the bad file".
    QTest::newRow("truncated") << head.left(head.size() - 20) << false
                               << QStringLiteral("not well-formed XML");
    QTest::newRow("empty file") << QByteArray() << false << QStringLiteral("empty");
    QTest::newRow("folder") << QByteArray() << true << QStringLiteral("folder");
}

void TestProjectFiles::badFilesAreRefused()
{
    QFETCH(QByteArray, bytes);
    QFETCH(bool, folder);
    QFETCH(QString, reason);

    wndMain& w = window();
    // An open project with unsaved changes.
    const QString good = path(QStringLiteral("good.tdo"));
    w.txtProductName->setText(QStringLiteral("Filed"));
    w.lstBullets->addItem(QStringLiteral("Filed bullet"));
    saveAs(good);
    w.txtProductName->setText(QStringLiteral("Unsaved"));
    w.RadioButton2->setChecked(true);
    // The fields and the store are copied before the open, to show that a refused file changes
    // neither.
    const QMap<QString, QString> fieldsBefore = savedSettings(w);
    const auto storeBefore = w.XMLPrefs1.repository;

    const QString bad = path(QStringLiteral("bad project.tdo"));
    if (folder)
        QVERIFY(QDir().mkdir(bad));
    else
        QVERIFY(writeBytes(bad, bytes));
    // The discard is accepted, so the open reaches the bad file and is refused only there.
    m_desktop->answerYes();
    m_desktop->answerOpenFile(bad);
    app().OpenConfig();

    const QStringList messages = m_desktop->messages();
    QCOMPARE(messages.size(), 1);
    // The message must name the file with native separators and give the row's reason.
    QVERIFY2(messages[0].contains(QStringLiteral("Could not open the project file \"%1\"")
                                      .arg(QDir::toNativeSeparators(bad))),
             qPrintable(messages[0]));
    QVERIFY2(messages[0].contains(reason), qPrintable(messages[0]));
    QCOMPARE(savedSettings(w), fieldsBefore);
    QCOMPARE(w.XMLPrefs1.repository, storeBefore);
    QVERIFY(w.GroupBox3->isEnabled());
    // Still the good file, still dirty; GroupBox3 stays enabled because the unsaved RadioButton2
    // choice was kept.
    checkState(QStringLiteral("Tandeo - good.tdo"), good, true);
}

void TestProjectFiles::failedSaveSaysSoAndKeepsTheOldFile_data()
{
    QTest::addColumn<QString>("how");
    QTest::newRow("folder that does not exist") << QStringLiteral("missing");
    QTest::newRow("write fails half-way") << QStringLiteral("full");
    QTest::newRow("folder that cannot be written") << QStringLiteral("read-only");
    QTest::newRow("project too large to open again") << QStringLiteral("too large");
}

void TestProjectFiles::failedSaveSaysSoAndKeepsTheOldFile()
{
    QFETCH(QString, how);
    wndMain& w = window();

    // A filed project with an unsaved change, which every failed save must leave as it was.
    const QString first = path(QStringLiteral("first.tdo"));
    saveAs(first);
    w.txtProductName->setText(QStringLiteral("Unsaved"));

    QString target;
    QByteArray old;
    // Must live until the end of the test, since the target read back at the end lies on the
    // mounted file system.
    std::unique_ptr<ReadOnlyMount> readOnly; // kept until the end: what is checked is on it
    if (how == QLatin1String("missing")) {
        // The folder does not exist, so nothing is written first, old stays empty, and the
        // folder's file list is expected empty.
        target = path(QStringLiteral("no such folder/p.tdo"));
        saveAs(target);
    } else {
        // An older project in the target's place, which the failed save must leave alone.
        const QString folder = path(QStringLiteral("locked"));
        QVERIFY(QDir().mkdir(folder));
        // The superuser passes folder permissions, so a read-only mount takes their place; without
        // that mount the row skips.
        if (how == QLatin1String("read-only") && geteuid() == 0) {
            readOnly = std::make_unique<ReadOnlyMount>(folder);
            if (!readOnly->mounted())
                QSKIP(qPrintable("the superuser passes folder permissions, and mounting a "
                                 "read-only file system for the test was refused: " +
                                 readOnly->error()));
        }
        target = QDir(folder).filePath(QStringLiteral("p.tdo"));
        // A minimal valid project stands in the target's place, and its bytes must survive the
        // failed save.
        old = "<?xml version='1.0' encoding='UTF-8' standalone='yes'?>\r<prefs>\r</prefs>";
        QVERIFY(writeBytes(target, old));
        if (how == QLatin1String("full")) {
            // The limit sits just over the old file's size and lasts only for this save, so the
            // larger project's write fails part way.
            const FileSizeLimit limit(old.size() + 100);
            saveAs(target);
        } else if (how == QLatin1String("too large")) {
            // A file larger than Open takes would lose the work it holds at the next opening.
            w.txtProductName->setText(QString(XMLPrefs::kLargestFile, u'v'));
            saveAs(target);
            QVERIFY2(m_desktop->messages().value(0).contains(
                         QStringLiteral("Reason: the project would be larger than 2 MB")),
                     qPrintable(m_desktop->messages().value(0)));
        } else if (readOnly) {
            // After the remount, a probe file that cannot be opened for writing confirms the
            // folder really refuses writes before Save is tried.
            QVERIFY(readOnly->makeReadOnly());
            QVERIFY(!QFile(QDir(folder).filePath(QStringLiteral("probe"))).open(QIODevice::WriteOnly));
            saveAs(target);
        } else {
            // The owner may only read and enter the folder. Write permission is given back
            // afterwards so that cleanup can remove the folder.
            QVERIFY(QFile::setPermissions(folder, QFile::ReadOwner | QFile::ExeOwner));
            saveAs(target);
            QFile::setPermissions(folder, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        }
    }

    const QStringList messages = m_desktop->messages();
    QCOMPARE(messages.size(), 1);
    QVERIFY2(
        messages[0].startsWith(QStringLiteral("Could not save the project file \"%1\".\nReason: ")
                                   .arg(QDir::toNativeSeparators(target))),
        qPrintable(messages[0]));
    // Failed saves are shown with the Stop icon.
    QCOMPARE(m_desktop->shown.last().icon, platform::Icon::Stop);
    // Nothing changed: the project is still filed where it was, with its unsaved change.
    checkState(QStringLiteral("Tandeo - first.tdo"), first, true);
    // The old bytes are intact, and the folder, hidden files included, holds only p.tdo, so no
    // temporary or partial file is left behind.
    QCOMPARE(readBytes(target), old);
    QCOMPARE(QDir(QFileInfo(target).path()).entryList(QDir::Files | QDir::Hidden),
             old.isEmpty() ? QStringList() : QStringList{QStringLiteral("p.tdo")});
}

void TestProjectFiles::hostileFilesAreRefusedAtOnce_data()
{
    // An empty byte array means special names what to open: "fifo" makes a named pipe, and any
    // other value is a path used as it is.
    QTest::addColumn<QByteArray>("bytes"); // empty: special says what the file is
    QTest::addColumn<QString>("special");
    QTest::addColumn<QString>("reason");

    const QByteArray head = "<?xml version='1.0' encoding='UTF-8' standalone='yes'?>\r<prefs>\r";
    // Wraps depth open tags followed by as many close tags: depth 3 and "b" give
    // "<b><b><b></b></b></b>". An empty tag gives nothing.
    const auto nested = [](int depth, const QByteArray& tag) {
        return tag.isEmpty() ? QByteArray()
                             : QByteArray("<" + tag + ">").repeated(depth) +
                                   QByteArray("</" + tag + ">").repeated(depth);
    };
    QTest::newRow("an item nested 5,000 deep")
        << head + "<editfield><name>txtBody</name><value>" + nested(5000, "b") +
               "</value></editfield></prefs>"
        << QString() << QStringLiteral("nested more than 256 levels deep");
    QTest::newRow("100,000 levels outside an item")
        << head + nested(100000, "x") + "</prefs>" << QString()
        << QStringLiteral("nested more than 256 levels deep");
    // One entity of 4000 bytes referenced 60000 times would expand to 240,000,000 bytes, so the
    // test expects refusal as soon as the entity is declared.
    QByteArray entity =
        "<!DOCTYPE prefs [<!ENTITY big \"" + QByteArray(4000, 'A') + "\">]>\r<prefs>";
    entity += "<editfield><name>txtBody</name><value>" + QByteArray("&big;").repeated(60000) +
              "</value></editfield></prefs>";
    QTest::newRow("an entity expanded many times")
        << entity << QString() << QStringLiteral("declares entities");
    QTest::newRow("attribute defaults")
        << QByteArray("<!DOCTYPE prefs [<!ATTLIST value x CDATA \"y\">]><prefs/>") << QString()
        << QStringLiteral("declares attribute defaults");
    // About 17 MB, well over the 2 MB limit named in the expected reason.
    QTest::newRow("17 MB") << head + "<editfield><name>txtBody</name><value>" +
                                  QByteArray(17 * 1024 * 1024, 'v') + "</value></editfield></prefs>"
                           << QString() << QStringLiteral("larger than 2 MB");
    // Reading a named pipe with no writer would wait, and /dev/zero never ends, so both must be
    // refused by their kind of file within the time limit.
    QTest::newRow("a named pipe") << QByteArray() << QStringLiteral("fifo")
                                  << QStringLiteral("Reason: not a regular file");
    QTest::newRow("a device") << QByteArray() << QStringLiteral("/dev/zero")
                              << QStringLiteral("Reason: not a regular file");
}

void TestProjectFiles::hostileFilesAreRefusedAtOnce()
{
    QFETCH(QByteArray, bytes);
    QFETCH(QString, special);
    QFETCH(QString, reason);

    wndMain& w = window();
    w.txtProductName->setText(QStringLiteral("Mine"));
    const QMap<QString, QString> fieldsBefore = savedSettings(w);
    QString file = path(QStringLiteral("hostile.tdo"));
    // A pipe made in the temporary folder with no writer attached.
    if (special == QLatin1String("fifo"))
        QVERIFY(::mkfifo(QFile::encodeName(file).constData(), 0600) == 0);
    else if (!special.isEmpty())
        file = special;
    else
        QVERIFY(writeBytes(file, bytes));

    // The product name was changed, so Open first asks to discard it.
    m_desktop->answerYes(); // discard the change
    m_desktop->answerOpenFile(file);
    // The whole Open, from the question to the refusal, must take under two seconds.
    QElapsedTimer timer;
    timer.start();
    app().OpenConfig();
    // Refused at once: no parse that grows with the square of the depth or the expansion.
    QVERIFY2(timer.elapsed() < 2000, qPrintable(QString::number(timer.elapsed())));

    const QStringList messages = m_desktop->messages();
    QCOMPARE(messages.size(), 1);
    // The message may quote parts of the file, so only its first 300 characters are printed on
    // failure.
    QVERIFY2(messages[0].startsWith(QStringLiteral("Could not open the project file \"%1\"")
                                        .arg(QDir::toNativeSeparators(file))),
             qPrintable(messages[0].left(300)));
    QVERIFY2(messages[0].contains(reason), qPrintable(messages[0].left(300)));
    // The refused file leaves every field as it was before the open.
    QCOMPARE(savedSettings(w), fieldsBefore);
}

TANDEO_TEST_MAIN(TestProjectFiles)
#include "tst_projectfiles.moc"
