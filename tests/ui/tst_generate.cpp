// The window's side of generation: the template menu, "Generate Code", preview and
// "Insert Code...", on a small resource folder whose files hold every token.

#include "apptest.h"
#include "resourcefixture.h"
#include "scripteddesktop.h"
#include "testapp.h"

#include "app/menubar.h"
#include "generator/choices.h"
#include "generator/generation.h"
#include "generator/pagehead.h"
#include "platform/paths.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDialog>
#include <QDir>
#include <QFileInfo>
#include <QGroupBox>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QScopeGuard>
#include <QTemporaryDir>

namespace {

// The text that follows the picked file's path in the data of the "Browse..." row once a file is
// chosen; the tests compare that row's data with the path plus this suffix, so only a change here
// keeps them in step with the window.
const QString kPickedTag = QStringLiteral("|User-chosen template|ffffff|n/a");

// Collects each row's visible text in menu order, so a whole menu can be compared with one list; a
// menu without rows gives an empty list.
QStringList rowTexts(const QComboBox* menu)
{
    QStringList texts;
    for (int row = 0; row < menu->count(); ++row)
        texts << menu->itemText(row);
    return texts;
}

} // namespace

// Each test gets a new resource folder and a new scripted desktop from init(), but the window only
// starts when the test calls start(), so the catalogue tests can rewrite templates.xml before the
// window reads it.
class TestGenerate : public QObject {
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void generateOnTheDefaults();
    void generateChoicesWithAudio();
    void cancelledGenerationKeepsTheResult();
    void folderDialogStartsWhereTheLastSiteWent();
    void failedGenerationReportsAndKeepsTheResult_data();
    void failedGenerationReportsAndKeepsTheResult();
    void aNewProjectEndsTheClaimOnTheSite_data();
    void aNewProjectEndsTheClaimOnTheSite();
    void preview();
    void insertCode();
    void windowWrappers();

    void browseCompletedThenCancelled();
    void catalogueEntryNamedBrowse();
    void catalogueMissing();
    void catalogueNotXml();
    void catalogueWithoutEntries();

private:
    // Builds the application on the fixture's resource folder; window() and m_started may only be
    // used after this call.
    void start();
    wndMain& window() { return m_started->window(); }
    // Presses "Generate Code", answering the folder dialog with the output folder.
    void generate();

    // Owns the temporary resource folder; every path the tests write, m_out included, lies inside
    // it and goes away with it.
    std::unique_ptr<ResourceFixture> m_fixture;
    // Answers each dialog the window asks for and records what was shown, the messages and the
    // opened URLs.
    std::unique_ptr<ScriptedDesktop> m_desktop;
    std::unique_ptr<StartedApp> m_started;
    // The folder generate() gives the folder dialog; preview() points it at another folder before
    // generating.
    QString m_out;
};

void TestGenerate::init()
{
    m_fixture = std::make_unique<ResourceFixture>();
    m_desktop = std::make_unique<ScriptedDesktop>();
    // Made once per test, so each generation writes into a folder that starts empty.
    m_out = m_fixture->newFolder("out");
}

// The application goes first and the scripted answers are checked only after everything is
// released, because a failed QVERIFY returns at once and would otherwise leave the next test with
// this test's window and folders.
void TestGenerate::cleanup()
{
    m_started.reset();
    // A test that never got as far as init() has no desktop, and counts as having used all its
    // answers.
    const bool allAnswersUsed = !m_desktop || m_desktop->allAnswersUsed();
    m_desktop.reset();
    m_fixture.reset();
    QVERIFY2(allAnswersUsed, "a scripted answer was not asked for");
}

void TestGenerate::start()
{
    m_started = std::make_unique<StartedApp>(m_fixture->resources());
}

// The answer has to be queued before the click, because the folder dialog is asked for during the
// click itself.
void TestGenerate::generate()
{
    m_desktop->answerFolder(m_out);
    window().PushButton2->click();
}

void TestGenerate::generateOnTheDefaults()
{
    start();
    // The two catalogue rows come first and "Browse..." is added as the last row.
    QCOMPARE(rowTexts(window().popTemplate), (QStringList{"Fixture", "Unicode Page", "Browse..."}));
    // A freshly started project counts as unchanged, which the checks after the generation depend
    // on.
    QVERIFY(!m_started->app.isDirty);
    generate();

    QCOMPARE(m_desktop->messages(), QStringList());
    // dest keeps the folder of the last completed generation, and the label repeats it after
    // "Saved at: ".
    QCOMPARE(window().dest, m_out);
    QCOMPARE(window().lblPath->text(), "Saved at: " + m_out);
    QVERIFY(!window().GroupBox1->isHidden());
    // The notes are read back from disk as Latin-1, so the comparison below checks what the window
    // shows against what it wrote.
    const QString notes = QString::fromLatin1(readBytes(m_out + "/READ-ME-NOW.txt"));
    // The edit field shows every line break of the notes as its own.
    QCOMPARE(window().txtNotes->toPlainText(), QString(notes).replace("\r\n", "\n"));
    QVERIFY(notes.startsWith("Upload to example.com."));
    // Writing the notes is no change to the project.
    QVERIFY(!m_started->app.isDirty);

    // leftTokens lists the tokens still in a text, so an empty list means each support file had
    // every token replaced.
    for (const char* name : {"tandeo.js", "tandeolg.js", "lgsignup.php", "READ-ME-NOW.txt"})
        QCOMPARE(leftTokens(QString::fromLatin1(readBytes(m_out + "/" + name))), QStringList());
    const QString page = QString::fromLatin1(readBytes(m_out + "/index.html"));
    // A sales-letter page has no choice list, and no placeholder of one either.
    QCOMPARE(leftTokens(page), QStringList());
    // The page title comes from the default product name.
    QVERIFY(page.contains("<title>New Blue Widgets</title>"));
    // The image folder is copied along with the generated files.
    QVERIFY(QFileInfo(m_out + "/img/logo.gif").isFile());
}

// After File > New, File > Open of a project saved before its generation, or a change of the
// page, the window no longer speaks of the site generated before: Publish cannot upload those
// pages to this project's server, and the notes and "Saved at" are gone.
void TestGenerate::aNewProjectEndsTheClaimOnTheSite_data()
{
    QTest::addColumn<QString>("how");
    QTest::newRow("File > New") << "new";
    QTest::newRow("File > Open") << "open";
    QTest::newRow("a page setting edited") << "edit";
}

// The project is saved before the generation, so for the "open" row File > Open reads back a
// project that was written before any site existed.
void TestGenerate::aNewProjectEndsTheClaimOnTheSite()
{
    QFETCH(QString, how);
    start();
    // The project file goes in its own folder, apart from the output folder m_out.
    const QString project = m_fixture->newFolder("projects") + "/other.tdo";
    m_desktop->answerSaveFile(project);
    m_started->app.menuBar()->FileSaveAs->trigger();
    QVERIFY(QFileInfo(project).isFile());
    generate();
    QCOMPARE(m_desktop->messages(), QStringList());
    // Publish is enabled only while the window has a generated site for this project.
    QVERIFY(window().cmdPublish->isEnabled());

    // Each data row ends the claim on the site in its own way; the checks after the branch are the
    // same for all three.
    if (how == "open") {
        m_desktop->answerOpenFile(project);
        m_started->app.menuBar()->FileOpen->trigger();
    } else if (how == "new") {
        m_started->app.menuBar()->FileNew->trigger();
    } else {
        window().txtHeadline->setPlainText("A headline the site does not have yet");
    }
    QCOMPARE(window().dest, QString());
    QCOMPARE(window().lblPath->text(), QString());
    QVERIFY(window().GroupBox1->isHidden());
    QVERIFY(!window().cmdPublish->isEnabled());
    // The list of files Publish would upload must be empty as well, not only the button.
    QCOMPARE(window().siteFilesToPublish(), QStringList());
    // The menu command can still be triggered while the button is disabled; it answers with a
    // message and shows no dialog.
    m_started->app.menuBar()->FilePublish->trigger();
    QCOMPARE(m_desktop->messages(),
             QStringList{"There is no generated site to publish: please use Generate Code first."});
    QVERIFY(!window().findChild<QDialog*>());

    // Generating this project claims its own site again (over the earlier one, as asked).
    m_desktop->answerYes();
    // The output folder still holds the first site, so this generation asks the question that
    // answerYes() answers.
    generate();
    QVERIFY(window().cmdPublish->isEnabled());
    QCOMPARE(window().dest, m_out);
}

// The folder dialog opens in the user's documents on a first run (never beside the program,
// /usr/bin when started from the menu), then where the last site went, also after a cancel.
void TestGenerate::folderDialogStartsWhereTheLastSiteWent()
{
    // HOME and XDG_CONFIG_HOME point into a temporary folder, so both the documents folder and any
    // stored "last site" start out empty.
    QTemporaryDir home;
    const QByteArray oldHome = qgetenv("HOME");
    const QByteArray oldConfig = qgetenv("XDG_CONFIG_HOME");
    qputenv("HOME", QFile::encodeName(home.path()));
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(home.filePath(".config")));
    // The guard puts the environment back even when a QCOMPARE below returns early.
    const auto restore = qScopeGuard([&] {
        qputenv("HOME", oldHome);
        qputenv("XDG_CONFIG_HOME", oldConfig);
    });
    const QString documents = home.filePath("Documents");
    QVERIFY(QDir().mkpath(documents));
    // Checks the starting condition: with this HOME, the documents folder the window asks for is
    // the one just made.
    QCOMPARE(platform::documentsFolder(), documents);

    start();
    // The folder the most recently shown dialog was asked to open in.
    const auto lastDialogStart = [&] { return m_desktop->shown.constLast().request.initialFolder; };
    // An empty answer cancels the folder dialog, so nothing is generated and only the dialog's
    // starting folder matters here.
    m_desktop->answerFolder(QString());
    window().PushButton2->click();
    QCOMPARE(lastDialogStart(), documents);
    QVERIFY(lastDialogStart() != platform::applicationFolder());

    // A completed generation is what makes the window remember m_out as the last site's folder.
    generate();
    QCOMPARE(window().dest, m_out);
    m_desktop->answerFolder(QString());
    window().PushButton2->click();
    QCOMPARE(lastDialogStart(), m_out);
    // The cancel clears dest, as cancelledGenerationKeepsTheResult checks too.
    QCOMPARE(window().dest, QString());
    // The cancel forgot dest, not where the last site went.
    m_desktop->answerFolder(QString());
    window().PushButton2->click();
    QCOMPARE(lastDialogStart(), m_out);

    // The folder of the last site removed, and no documents folder: the home folder.
    QVERIFY(QDir(m_out).removeRecursively());
    QVERIFY(QDir(documents).removeRecursively());
    m_desktop->answerFolder(QString());
    window().PushButton2->click();
    QCOMPARE(lastDialogStart(), home.path());
}

void TestGenerate::generateChoicesWithAudio()
{
    start();
    wndMain& w = window();
    // Switches the page from the sales letter to a list of choices.
    w.RadioButton2->setChecked(true);
    // The rows expected below are radio buttons, so this format is the one that writes radio
    // inputs.
    w.popChoiceFormat->setCurrentIndex(1);
    // This audio row is the one that makes generation write tdoaudio.js with tdoAutoplay = 1 and
    // copy the greeting files checked at the end.
    w.popAudio->setCurrentIndex(2);
    // Blanks around the wording are trimmed: the page shows "Pick one:".
    w.txtChoiceWording->setText("  Pick one:  ");
    // The text is split at its first ". ": "Dogs." in bold, then a line break, then "All about
    // dogs"; "Cats" has no period, so all of it is bold.
    w.txtDisplay1->setText("Dogs. All about dogs");
    w.txtDisplay2->setText("Cats");
    // Row 2's address goes into the page between bars; row 1 has no address but still gets a row.
    w.txtChoice2->setText("http://example.com/cats.html");
    w.txtSalutation->setText("Ch\u00E8re amie");
    // The leading blanks of "  Fast" are kept, the row of a single blank is dropped, and each item
    // ends with a bare \r in the page.
    w.lstBullets->addItem("  Fast");
    w.lstBullets->addItem(" ");
    w.lstBullets->addItem("Cheap");
    generate();

    QCOMPARE(m_desktop->messages(), QStringList());
    const QString page = QString::fromLatin1(readBytes(m_out + "/index.html"));
    // The choices left empty leave neither a row nor a token behind.
    QCOMPARE(leftTokens(page), QStringList());
    // One table row of the list; %1 is the radio input with its label.
    const QString row = QStringLiteral(
        "<tr class=\"style4\"><td colspan=\"2\" style=\"text-align:left;vertical-align:top\">%1"
        "</td></tr>");
    // The wording row comes first, then one row for each filled choice, and only the first of them
    // is checked.
    const QString list =
        QStringLiteral("<tr class=\"style4\"><td colspan=\"2\" style=\"text-align:center\">"
                       "Pick one:</td></tr>") +
        row.arg("<input type=\"radio\" name=\"choice\" value=\"1\" checked>&nbsp;<b>Dogs.</b>"
                "<br>All about dogs") +
        row.arg("<input type=\"radio\" name=\"choice\" value=\"2\">&nbsp;<b>Cats</b>");
    // The whole list where the form has it, up to the copy for browsers without scripts.
    QVERIFY2(page.contains("<table>" + list + "<tbody class=\"tdo-choices-without-scripts\">"),
             qPrintable(page));
    // The window's own helper, given the window's choices, builds the same list, so the preview
    // and the generated page agree.
    QCOMPARE(generator::withoutUnfilledChoices(w.RadioButtonChoices()), list);
    QVERIFY(page.contains("|http://example.com/cats.html|"));
    QVERIFY(page.contains("<ul><li>  Fast</li>\r<li>Cheap</li>\r</ul>"));
    QVERIFY(page.contains("<script src=\"tdoaudio.js\"></script>"));
    QVERIFY(page.contains("var fname = \"Ch\\u00E8re amie\";"));
    // Compared byte for byte, line break included.
    QCOMPARE(readBytes(m_out + "/tdoaudio.js"), QByteArray("var tdoAutoplay = 1;\n"));
    QVERIFY(QFileInfo(m_out + "/tdo_greeting.swf").isFile());
    // The notes name the greeting files on lines of their own.
    QVERIFY(w.txtNotes->toPlainText().contains("tdo_greeting.swf\ngreeting.mp3"));
}

void TestGenerate::cancelledGenerationKeepsTheResult()
{
    start();
    generate();
    QCOMPARE(window().dest, m_out);
    // The notes of the completed generation, to compare with after the cancel.
    const QString notes = window().txtNotes->toPlainText();

    m_desktop->answerFolder(QString());
    window().PushButton2->click();
    // Only dest is cleared by the cancel; the label, the notes and the result box still show the
    // earlier site.
    QVERIFY(window().dest.isEmpty());
    QCOMPARE(window().lblPath->text(), "Saved at: " + m_out);
    // The edit field shows every line break of the notes as its own.
    QCOMPARE(window().txtNotes->toPlainText(), QString(notes).replace("\r\n", "\n"));
    QVERIFY(!window().GroupBox1->isHidden());
}

void TestGenerate::failedGenerationReportsAndKeepsTheResult_data()
{
    // Each row makes the second generation fail in its own way; message is a part of the one
    // message expected.
    QTest::addColumn<QString>("how");
    QTest::addColumn<QString>("message");
    QTest::newRow("a support file missing") << "missing"
                                            << "READ-ME-NOW.txt\" could not be read";
    QTest::newRow("the resource folder refused") << "refused"
                                                 << "You can NOT save";
}

void TestGenerate::failedGenerationReportsAndKeepsTheResult()
{
    QFETCH(QString, how);
    QFETCH(QString, message);
    start();
    // A first generation, completed.
    generate();
    const QString notes = window().txtNotes->toPlainText();
    QVERIFY(!notes.isEmpty());
    // Clears the first generation's record, so the count below sees only the failed attempt.
    m_desktop->clear();

    // For "missing" the support file is deleted from the resources; for "refused" the output
    // folder chosen is the resource folder itself.
    QString folder = m_fixture->newFolder("second");
    if (how == "missing")
        QVERIFY(QFile::remove(m_fixture->resources() + "/READ-ME-NOW.txt"));
    else
        folder = m_fixture->resources();
    m_desktop->answerFolder(folder);
    window().PushButton2->click();
    // Exactly one message: the failure is reported once and nothing else is asked.
    QCOMPARE(m_desktop->messages().size(), 1);
    QVERIFY2(m_desktop->messages().constFirst().contains(message),
             qPrintable(m_desktop->messages().constFirst()));
    // Everything still shows the first generation, and works on it.
    QCOMPARE(window().dest, m_out);
    QCOMPARE(window().lblPath->text(), "Saved at: " + m_out);
    QCOMPARE(window().txtNotes->toPlainText(), notes);
    QVERIFY(!window().GroupBox1->isHidden());
    // Preview still opens the first site's page.
    window().PushButton1->click();
    QCOMPARE(m_desktop->openedUrls, QStringList{"file://" + m_out + "/index.html"});
    // Insert Code still works from the first site: it puts that site's tandeo.js into the page and
    // replaces the [fname] token.
    const QString page = m_fixture->path("mine.html");
    writeBytes(page, "<html><head></head><body>[fname]</body></html>");
    m_desktop->answerOpenFile(page);
    window().cmdInsertCode->click();
    QVERIFY(readBytes(page).contains(readBytes(m_out + "/tandeo.js")));
    QVERIFY(!readBytes(page).contains("[DEFAULT SALUTATION]"));
    // None of these actions, the failed generation included, marks the project as changed.
    QVERIFY(!m_started->app.isDirty);
}

void TestGenerate::preview()
{
    start();
    window().PushButton1->click(); // no output folder yet: nothing
    QCOMPARE(m_desktop->openedUrls, QStringList());
    // A folder name with a blank, to check that the opened URL keeps the path as it is.
    m_out = m_fixture->newFolder("my site");
    generate();
    window().PushButton1->click();
    QCOMPARE(m_desktop->openedUrls, QStringList{"file://" + m_out + "/index.html"});
    QVERIFY(!m_started->app.isDirty);
}

void TestGenerate::insertCode()
{
    start();
    generate();
    const QString page = m_fixture->path("mine.html");
    // The tag and the token are written in both cases, so the insertion matches <HEAD> and [FNAME]
    // whatever their case.
    writeBytes(page, "<html><HEAD></HEAD><body>Hello [fname], [FNAME]!</body></html>");
    m_desktop->answerOpenFile(page);
    window().cmdInsertCode->click();
    // Both tokens are counted, whatever their case.
    QCOMPARE(m_desktop->messages(), QStringList{"2 [fname] tokens were replaced."});
    const QByteArray name =
        "<span class=\"tdo-fname\"><script>document.write(fname);</script></span>";
    // The script goes right after the head's opening tag, between two line breaks, and each token
    // becomes the same span.
    QCOMPARE(readBytes(page), "<html><HEAD>\n" + readBytes(m_out + "/tandeo.js") +
                                  "\n</HEAD><body>Hello " + name + ", " + name + "!</body></html>");
    // The count is reported in a message, and that message is the last thing shown.
    QCOMPARE(m_desktop->shown.last().kind, ScriptedDesktop::Kind::Message);
    QVERIFY(!m_started->app.isDirty);
}

void TestGenerate::windowWrappers()
{
    start();
    wndMain& w = window();
    // Only the third display field is set; DropDownChoices gets all five display texts in order,
    // the empty ones included.
    w.txtDisplay3->setText("Third. Choice");
    QCOMPARE(w.DropDownChoices(), generator::DropDownChoices(w.txtChoiceWording->text(),
                                                             {"", "", "Third. Choice", "", ""}));
    // For the drop-down only the text up to and including the first period is kept.
    QCOMPARE(w.FormatDropDownText("A. B"), QStringLiteral("A."));
    QCOMPARE(w.FormatRadioText("A. B"), QStringLiteral("<b>A.</b><br>B"));
    const QString file = m_fixture->path("w.txt");
    // A character that Latin-1 lacks is written as a hexadecimal character reference, while é
    // stays one Latin-1 byte.
    w.WriteText(file, "caf\u00E9 \u2605");
    QCOMPARE(readBytes(file), QByteArray("caf\xe9 &#x2605;"));
    // LoadText gives the reference back as it was written; it does not turn it into the character.
    QCOMPARE(w.LoadText(file), QStringLiteral("caf\u00E9 &#x2605;"));
    // Copies the file into the folder under its own name.
    w.CopyFileorFolder(file, m_out);
    QVERIFY(QFileInfo(m_out + "/w.txt").isFile());
    // Empties the folder of the files copied into it.
    w.DeleteFilesFromFolder(m_out);
    QCOMPARE(treeOf(m_out), QStringList());
}

void TestGenerate::browseCompletedThenCancelled()
{
    start();
    wndMain& w = window();
    // A file name with several periods, to check that the label shows the whole name.
    const QString picked = m_fixture->newFolder("mine") + "/my.own.page.html";
    writeBytes(picked, "<html><head></head><body><taHEADLINE>|<taOPTIN FORM></body></html>");
    m_desktop->answerOpenFile(picked);
    // Choosing row 2, "Browse...", opens the file dialog at once with the answer queued above.
    w.popTemplate->setCurrentIndex(2);
    const ScriptedDesktop::Shown dialog = m_desktop->shown.last();
    QCOMPARE(dialog.kind, ScriptedDesktop::Kind::OpenFile);
    // The dialog offers a single filter, for .htm, .html and .php files.
    QCOMPARE(dialog.request.filters.size(), 1);
    QCOMPARE(dialog.request.filters.constFirst().name, QStringLiteral("Web/HTML Files"));
    QCOMPARE(dialog.request.filters.constFirst().extensions,
             (QStringList{".htm", ".html", ".php"}));
    QCOMPARE(w.popTemplate->itemData(2).toString(), picked + kPickedTag);
    QCOMPARE(w.lblUserTemplate->text(), QStringLiteral("Template: my.own.page.html"));
    // The chosen template is part of the project, so choosing one marks it as changed.
    QVERIFY(m_started->app.isDirty);

    // The picked page is the one generated from, its head given the page's own tags.
    generate();
    const QByteArray page = readBytes(m_out + "/index.html");
    // Rebuilds the expected start of the page: the picked file's opening with the trimmed headline
    // in place of its tag, then the page's head tags added as generation does.
    QString start = "<html><head></head><body>" + w.txtHeadline->toPlainText().trimmed() + "|";
    generator::addHeadTags(start, w.pageValues(), QString());
    QVERIFY(start.contains("<meta name=\"description\" "));
    // The opt-in tag is replaced by the form, which closes just before the picked file's own
    // ending.
    QVERIFY2(page.startsWith(start.toLatin1() + "<form "), page.constData());
    QVERIFY(page.endsWith("</form></body></html>"));

    // Selecting a catalogue row leaves the label; browsing again and cancelling clears it but
    // keeps the earlier file.
    w.popTemplate->setCurrentIndex(0);
    QCOMPARE(w.lblUserTemplate->text(), QStringLiteral("Template: my.own.page.html"));
    // An empty answer cancels this second browse.
    m_desktop->answerOpenFile(QString());
    w.popTemplate->setCurrentIndex(2);
    // After the cancel the label is empty, but the row keeps the earlier file's data and stays
    // selected.
    QVERIFY(w.lblUserTemplate->text().isEmpty());
    QCOMPARE(w.popTemplate->itemData(2).toString(), picked + kPickedTag);
    QCOMPARE(w.popTemplate->currentIndex(), 2);
}

void TestGenerate::catalogueEntryNamedBrowse()
{
    // A catalogue entry whose name reads "Browse..." in mixed case, listed ahead of a normal entry
    // with the same id.
    writeBytes(
        m_fixture->resources() + "/templates.xml",
        "<list><t name=\"bRoWsE...\" id=\"fixture\"/><t name=\"Fixture\" id=\"fixture\"/></list>");
    // Start-up selects the first row, which behaves as the browse row: the dialog opens.
    m_desktop->answerOpenFile(QString());
    // The cancel for the dialog that start-up opens has to be queued before the window is built.
    start();
    QCOMPARE(rowTexts(window().popTemplate), (QStringList{"bRoWsE...", "Fixture", "Browse..."}));
    QCOMPARE(m_desktop->shown.size(), 1);
    // The catalogue row holds its id followed by separators, unlike the picked-file data that
    // kPickedTag ends.
    QCOMPARE(window().popTemplate->itemData(0).toString(), QStringLiteral("fixture|||"));
    // The dialog shown during start-up does not mark the project as changed.
    QVERIFY(!m_started->app.isDirty);
}

void TestGenerate::catalogueMissing()
{
    // With no catalogue file, the menu has a single placeholder row, and that row is selected.
    QVERIFY(QFile::remove(m_fixture->resources() + "/templates.xml"));
    start();
    QCOMPARE(rowTexts(window().popTemplate), QStringList{"No HTML templates found."});
    QCOMPARE(window().popTemplate->currentIndex(), 0);
    // Generating with it says that there is no catalogue, and writes nothing.
    generate();
    // The one message names the catalogue's full path.
    QCOMPARE(m_desktop->messages().size(), 1);
    QVERIFY2(m_desktop->messages().constFirst().contains(
                 "the template catalogue \"" + m_fixture->resources() + "/templates.xml\""),
             qPrintable(m_desktop->messages().constFirst()));
    // Nothing at all is written into the output folder.
    QCOMPARE(treeOf(m_out), QStringList());
}

void TestGenerate::catalogueNotXml()
{
    // A catalogue that breaks off mid-tag and cannot be read as XML.
    writeBytes(m_fixture->resources() + "/templates.xml", "<templates><template name=");
    start();
    QCOMPARE(rowTexts(window().popTemplate), QStringList{"No HTML templates found."});
    // Unlike a missing catalogue, no row is selected here, so no browse dialog opens during
    // start-up.
    QCOMPARE(window().popTemplate->currentIndex(), -1);
    QCOMPARE(m_desktop->shown.size(), 0);
}

void TestGenerate::catalogueWithoutEntries()
{
    // A well-formed catalogue that holds only a comment.
    writeBytes(m_fixture->resources() + "/templates.xml",
               "<templates>\n  <!-- none yet -->\n</templates>");
    m_desktop->answerOpenFile(QString());
    start();
    // With no entries, "Browse..." is the only row; start-up selects it and so asks for a file.
    QCOMPARE(rowTexts(window().popTemplate), QStringList{"Browse..."});
    QCOMPARE(m_desktop->shown.size(), 1); // the open-file dialog during start-up
    // The start-up dialog was cancelled, so no template label is shown.
    QVERIFY(window().lblUserTemplate->text().isEmpty());
}

TANDEO_TEST_MAIN(TestGenerate)
#include "tst_generate.moc"
