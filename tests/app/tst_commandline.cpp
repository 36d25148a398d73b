// The command line: reading the arguments, a project file opened in the window, and
// `generate`, which writes the same site as the window's Generate Code without a window.

#include "app/commandline.h"
#include "apptest.h"
#include "resourcefixture.h"
#include "scripteddesktop.h"
#include "signingsecret.h"
#include "smallfilesystem.h"
#include "testapp.h"

#include "platform/paths.h"

#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QProcess>
#include <QRegularExpression>
#include <QRadioButton>
#include <QTemporaryDir>

namespace {

QString fixture(const QString& name)
{
    // Fixtures live under the test data folder given at build time; an empty name gives that
    // folder itself, as fileArgumentOpensTheProject uses.
    return QStringLiteral(TANDEO_TEST_DATA_DIR "/commandline/") + name;
}

QString program()
{
    // The built program, started as a separate process by runProgram and namesThatAreNotText.
    return QStringLiteral(TANDEO_BUILD_DIR "/tandeo");
}

// Every file under a folder with its bytes, to compare two sites.
QMap<QString, QByteArray> siteOf(const QString& folder)
{
    // Keys are the paths as treeOf lists them; folders in the tree are skipped, so two sites
    // compare by their files only.
    QMap<QString, QByteArray> site;
    for (const QString& file : treeOf(folder))
        if (QFileInfo(QDir(folder).filePath(file)).isFile())
            site.insert(file, readBytes(QDir(folder).filePath(file)));
    return site;
}

// The files that two sites hold with different bytes, or that only one holds.
// The files that differ between two sites, the signing secret aside.
QStringList differences(const QMap<QString, QByteArray>& a, const QMap<QString, QByteArray>& b)
{
    QStringList files;
    // A key missing from b reads as empty bytes through value(), which could equal an empty file,
    // so the contains check is what lists it. withoutSecret is applied to both sides so that only
    // the signing secret may differ.
    for (auto it = a.cbegin(); it != a.cend(); ++it)
        if (withoutSecret(b.value(it.key())) != withoutSecret(it.value()) || !b.contains(it.key()))
            files << it.key();
    // Files that only b holds are added in a second pass; a file held by both and differing is
    // listed once.
    for (auto it = b.cbegin(); it != b.cend(); ++it)
        if (!a.contains(it.key()))
            files << it.key();
    return files;
}

// Runs the built program as a script would: no display, no platform plugin chosen.
struct Run {
    // -1 stays when the process timed out or did not exit normally.
    int status = -1;
    QString out;
    QString err;
};

Run runProgram(const QStringList& arguments)
{
    QProcess process;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    // Without these variables the program has no display and no forced platform, as under a script
    // or over SSH.
    for (const char* name : {"QT_QPA_PLATFORM", "DISPLAY", "WAYLAND_DISPLAY"})
        environment.remove(QString::fromLatin1(name));
    process.setProcessEnvironment(environment);
    process.start(program(), arguments);
    Run run;
    // Two minutes at most. A process that hangs or crashes is killed and its output dropped,
    // leaving status -1 and empty text.
    if (!process.waitForFinished(120000) || process.exitStatus() != QProcess::NormalExit) {
        process.kill();
        process.waitForFinished();
        return run;
    }
    run.status = process.exitCode();
    run.out = QString::fromLocal8Bit(process.readAllStandardOutput());
    run.err = QString::fromLocal8Bit(process.readAllStandardError());
    return run;
}

} // namespace

class TestCommandLine : public QObject {
    Q_OBJECT

private slots:
    // Each test gets a fresh scripted desktop. Cleanup shuts down any window the test started and
    // clears the resource folder it set.
    void init() { m_desktop = std::make_unique<ScriptedDesktop>(); }
    void cleanup()
    {
        if (App::instance()->mainWindow())
            App::instance()->shutDownForTest();
        platform::setResourceFolder(QString());
        m_desktop.reset();
    }

    void parse_data();
    void parse();
    void windowMenusMatchTheCommandLine();
    void fileArgumentOpensTheProject();
    void badFileArgumentKeepsTheNewProject_data();
    void badFileArgumentKeepsTheNewProject();
    void generateWritesTheWindowsSite_data();
    void generateWritesTheWindowsSite();
    void generateReadsTheDescription_data();
    void generateReadsTheDescription();
    void programGeneratesWithoutDisplay();
    void namesThatAreNotText_data();
    void namesThatAreNotText();
    void wrongUsageExitsTwo_data();
    void wrongUsageExitsTwo();
    void helpAndVersion_data();
    void helpAndVersion();
    void unknownCommandIsNamed_data();
    void unknownCommandIsNamed();
    void windowWithoutDisplayExitsOne_data();
    void windowWithoutDisplayExitsOne();
    void everyCommandIsDocumented();
    void fullDiskLeavesNoFolder();
    void earlierSiteNeedsOverwrite();
    void generateRefuses_data();
    void generateRefuses();
    void generateRefusesBadAddress_data();
    void generateRefusesBadAddress();

private:
    // Generates with the window as a user would: File > Open, then Generate Code.
    void generateInWindow(const QString& project, const QString& templateFile,
                          const QString& folder);

    std::unique_ptr<ScriptedDesktop> m_desktop;
};

void TestCommandLine::parse_data()
{
    using Kind = commandline::Request::Kind;
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<Kind>("kind");
    QTest::addColumn<QString>("value"); // the file, or the subcommand's arguments joined by |

    QTest::newRow("nothing") << QStringList{} << Kind::Window << QString();
    QTest::newRow("a project") << QStringList{"my.tdo"} << Kind::Window << "my.tdo";
    // "--" ends the options, so a name starting with '-' is taken as the file.
    QTest::newRow("a project named like an option")
        << QStringList{"--", "-odd.tdo"} << Kind::Window << "-odd.tdo";
    QTest::newRow("two projects") << QStringList{"a.tdo", "b.tdo"} << Kind::Usage << QString();
    QTest::newRow("--help") << QStringList{"--help"} << Kind::Help << QString();
    QTest::newRow("-h") << QStringList{"-h"} << Kind::Help << QString();
    QTest::newRow("--version") << QStringList{"--version"} << Kind::Version << QString();
    QTest::newRow("-v") << QStringList{"-v"} << Kind::Version << QString();
    QTest::newRow("unknown option") << QStringList{"--bogus"} << Kind::Usage << QString();
    QTest::newRow("generate") << QStringList{"generate", "p.tdo", "out", "--overwrite"}
                              << Kind::Subcommand << "p.tdo|out|--overwrite";
    QTest::newRow("generate takes its own --help")
        << QStringList{"generate", "--help"} << Kind::Subcommand << "--help";
    // Only the first argument can name a command: a file and then a word make two files, which is
    // wrong usage.
    QTest::newRow("a command after a file is a file")
        << QStringList{"p.tdo", "generate"} << Kind::Usage << QString();
    QTest::newRow("a mistyped command")
        << QStringList{"generat", "p.tdo", "out"} << Kind::Usage << QString();
    // After "--", even a mistyped command word is a file name for the window.
    QTest::newRow("after -- a word is a file")
        << QStringList{"--", "generat"} << Kind::Window << "generat";
    // Qt's own options and their values (-style fusion, -reverse, --platform=offscreen) are passed
    // over, leaving the project file.
    QTest::newRow("Qt's options are the window's")
        << QStringList{"-style", "fusion", "my.tdo", "-reverse"} << Kind::Window << "my.tdo";
    QTest::newRow("Qt's option with its value after =")
        << QStringList{"--platform=offscreen", "my.tdo"} << Kind::Window << "my.tdo";
}

void TestCommandLine::parse()
{
    using Kind = commandline::Request::Kind;
    QFETCH(QStringList, arguments);
    QFETCH(Kind, kind);
    QFETCH(QString, value);

    // parse takes the whole list with the program name first, as main receives it.
    const commandline::Request request =
        commandline::parse(QStringList{QStringLiteral("tandeo")} + arguments);
    QCOMPARE(request.kind, kind);
    switch (kind) {
    case Kind::Window:
        QCOMPARE(request.file, value);
        break;
    case Kind::Subcommand:
        QCOMPARE(request.subcommand, QStringLiteral("generate"));
        QCOMPARE(request.arguments.join(QLatin1Char('|')), value);
        break;
    case Kind::Usage:
        // Wrong usage carries the usage text, naming both the window form and generate.
        QVERIFY2(request.text.contains(QStringLiteral("Usage: tandeo [FILE.tdo]")),
                 qPrintable(request.text));
        QVERIFY(request.text.contains(QStringLiteral("tandeo generate PROJECT.tdo OUTPUT-FOLDER")));
        break;
    case Kind::Help:
        QVERIFY(request.text.contains(QStringLiteral("generate")));
        break;
    case Kind::Version:
        QCOMPARE(request.text,
                 QStringLiteral("tandeo %1\n").arg(QCoreApplication::applicationVersion()));
        break;
    }
}

void TestCommandLine::windowMenusMatchTheCommandLine()
{
    // The command line checks a project's stored rows against these menus.
    StartedApp started;
    QCOMPARE(started.window().popAudio->count(), commandline::kAudioRows);
    QCOMPARE(started.window().popChoiceFormat->count(), commandline::kChoiceFormatRows);
    // The application icon must be set and must offer a 48×48 size.
    QVERIFY(!QApplication::windowIcon().isNull());
    QVERIFY(QApplication::windowIcon().availableSizes().contains(QSize(48, 48)));
}

void TestCommandLine::fileArgumentOpensTheProject()
{
    platform::setResourceFolder(shippedResourceFolder());
    App& app = *App::instance();
    // As `tandeo garden.tdo` from the fixture's folder: a relative name.
    const QString previous = QDir::currentPath();
    // The current folder is changed so the relative name resolves against the fixture folder, and
    // restored at once so later tests are unaffected.
    QDir::setCurrent(fixture(QString()));
    commandline::startWindow(app, commandline::parse({"tandeo", "garden.tdo"}).file);
    QDir::setCurrent(previous);

    wndMain& window = *app.mainWindow();
    QTRY_COMPARE(window.windowTitle(), QStringLiteral("Tandeo - garden.tdo"));
    // SavedConfig holds the absolute path, not the name as given.
    QCOMPARE(app.SavedConfig, QFileInfo(fixture("garden.tdo")).absoluteFilePath());
    QVERIFY(!app.isDirty);
    // The spaces around the product name are kept as the file holds them.
    QCOMPARE(window.txtProductName->text(), QStringLiteral("  Garden Insider  "));
    QCOMPARE(window.txtSalutation->text(), QStringLiteral("Fellow Entrepreneur"));
    QCOMPARE(window.txtDomain->text(), QStringLiteral("garden.example.org"));
    QVERIFY(window.RadioButton2->isChecked());
    QCOMPARE(window.popTemplate->currentIndex(), 1);
    QCOMPARE(window.popAudio->currentIndex(), 2);
    QCOMPARE(window.popChoiceFormat->currentIndex(), 1);
    // The empty row and the row of spaces are not kept: the reader drops white-space text.
    QCOMPARE(window.lstBullets->count(), 2);
    // Opening a good file shows no message at all.
    QVERIFY(m_desktop->shown.isEmpty());
}

void TestCommandLine::badFileArgumentKeepsTheNewProject_data()
{
    QTest::addColumn<QString>("file");
    QTest::addColumn<QString>("reason");
    QTest::newRow("missing") << fixture("no-such-project.tdo") << "the file does not exist";
    QTest::newRow("not XML") << fixture("not-xml.tdo") << "it is not well-formed XML";
    QTest::newRow("radio button without value")
        << fixture("radio-without-value.tdo") << "the setting \"RadioButton2\" has no value";
}

void TestCommandLine::badFileArgumentKeepsTheNewProject()
{
    QFETCH(QString, file);
    QFETCH(QString, reason);
    platform::setResourceFolder(shippedResourceFolder());
    App& app = *App::instance();
    commandline::startWindow(app, file);

    // QTRY_COMPARE runs the event loop until the single message appears.
    QTRY_COMPARE(m_desktop->messages().size(), 1);
    const QString message = m_desktop->messages().constFirst();
    // The message names the file with native separators, then gives the reason from the data row,
    // and is shown with the stop icon.
    QVERIFY2(message.startsWith(QStringLiteral("Could not open the project file \"%1\".")
                                    .arg(QDir::toNativeSeparators(file))),
             qPrintable(message));
    QVERIFY2(message.contains(reason), qPrintable(message));
    QCOMPARE(m_desktop->shown.constFirst().icon, platform::Icon::Stop);
    wndMain& window = *app.mainWindow();
    // The window stays a new, unsaved, clean project.
    QCOMPARE(window.windowTitle(), QStringLiteral("Tandeo"));
    QVERIFY(app.SavedConfig.isEmpty());
    QVERIFY(!app.isDirty);
    // A file that could not be read leaves the pages unbuilt: they are built as a user goes on.
    window.buildPages();
    // Building the pages fills in the defaults without marking the project changed.
    QVERIFY(!app.isDirty);
    QCOMPARE(window.txtProductName->text(), QStringLiteral("New Blue Widgets"));
    QVERIFY(window.RadioButton1->isChecked());
}

void TestCommandLine::generateInWindow(const QString& project, const QString& templateFile,
                                       const QString& folder)
{
    // Queues the project and, when given, the template file for the open dialogs that OpenConfig
    // shows, then the output folder for Generate Code. Each answer must be taken and no message
    // shown.
    StartedApp started;
    m_desktop->answerOpenFile(project);
    if (!templateFile.isEmpty())
        m_desktop->answerOpenFile(templateFile);
    started.app.OpenConfig();
    m_desktop->answerFolder(folder);
    started.window().PushButton2_Action();
    QVERIFY(m_desktop->allAnswersUsed());
    QVERIFY2(m_desktop->messages().isEmpty(), qPrintable(m_desktop->messages().join('\n')));
    // A successful generation shows where it saved in lblPath.
    QVERIFY(started.window().lblPath->text().startsWith(QStringLiteral("Saved at: ")));
}

void TestCommandLine::generateWritesTheWindowsSite_data()
{
    QTest::addColumn<QString>("project");
    QTest::addColumn<QString>("templateFile");
    QTest::addColumn<QString>("expectedFile"); // one file the site must hold
    QTest::addColumn<QByteArray>("pageHolds"); // a text index.html must hold

    QTest::newRow("choices, audio, a template with images, odd text")
        << fixture("garden.tdo") << QString() << "img/wave.svg" << QByteArray();
    QTest::newRow("only a product name: every other default")
        << fixture("product-only.tdo") << QString() << "index.html" << QByteArray();
    QTest::newRow("a template of the project's own")
        << fixture("own-template.tdo") << fixture("own-template.html") << "index.html"
        << QByteArray();
    // Only this row names a text for index.html to hold; the empty pageHolds of the other rows is
    // found in any page.
    QTest::newRow("a second headline")
        << fixture("split-test.tdo") << QString() << "index.html"
        << QByteArray("<span class=\"tdo-headline-b\" style=\"grid-area:1/1;visibility:hidden\">"
                      "A New Knife & a Story</span>");
}

void TestCommandLine::generateWritesTheWindowsSite()
{
    QFETCH(QString, project);
    QFETCH(QString, templateFile);
    QFETCH(QString, expectedFile);
    QFETCH(QByteArray, pageHolds);
    QTemporaryDir root;
    const QString byWindow = root.filePath(QStringLiteral("window"));
    // This folder is several levels deep and does not exist yet, so generate must create it,
    // whereas the window is given a folder that exists.
    const QString byCommand = root.filePath(QStringLiteral("command/not/made/yet"));
    QVERIFY(QDir().mkpath(byWindow));

    generateInWindow(project, templateFile, byWindow);
    // A failed check inside the helper returns only from the helper, so the test has to stop here
    // itself.
    if (QTest::currentTestFailed())
        return;

    // The command reads its resources from the shipped folder set here.
    platform::setResourceFolder(shippedResourceFolder());
    QStringList arguments{project, byCommand};
    if (!templateFile.isEmpty())
        arguments << QStringLiteral("--template") << templateFile;
    // The template file goes to the command as --template after the project and the folder.
    QCOMPARE(commandline::generateCommand(arguments), commandline::kSuccess);

    const QMap<QString, QByteArray> expected = siteOf(byWindow);
    QVERIFY(expected.contains(expectedFile));
    QVERIFY2(expected.value(QStringLiteral("index.html")).contains(pageHolds),
             pageHolds.constData());
    // Both sites must hold the same files with the same bytes, the signing secret aside.
    QCOMPARE(differences(siteOf(byCommand), expected), QStringList{});
}

void TestCommandLine::generateReadsTheDescription_data()
{
    // A null value leaves the txtDescription item out of the file, while an empty one writes it
    // with no text.
    QTest::addColumn<QByteArray>("value"); // as the project file holds it; null: no item at all
    QTest::addColumn<QString>("description");
    QTest::newRow("a file from before the description") << QByteArray() << QString();
    QTest::newRow("empty") << QByteArray("") << QString();
    QTest::newRow("accents and markup")
        << QByteArray("Caf\xC3\xA9 &amp; &lt;b>knives&lt;/b> \xE2\x80\x93 \"sharp\" 'edges'")
        << QStringLiteral("Café & <b>knives</b> – \"sharp\" 'edges'");
    // Line breaks are kept as they stand, blank lines and leading spaces included.
    QTest::newRow("line breaks") << QByteArray("First line\nsecond line\n\n  indented")
                                 << QStringLiteral("First line\nsecond line\n\n  indented");
    // As the window's multi-line field keeps them.
    QTest::newRow("a carriage return and a no-break space")
        << QByteArray("One&#13;two&#xA0;three") << QStringLiteral("One\ntwo three");
}

// `tandeo generate` hands generation the description the window holds for the same file.
void TestCommandLine::generateReadsTheDescription()
{
    QFETCH(QByteArray, value);
    QFETCH(QString, description);
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("described.tdo"));
    // A minimal project with carriage returns between items: the product name, and the description
    // when the row has one.
    QByteArray bytes = "<?xml version='1.0' encoding='UTF-8' standalone='yes'?>\r<prefs>\r"
                       "<editfield><name>txtProductName</name><value>Described Widgets</value>"
                       "</editfield>\r";
    if (!value.isNull())
        bytes += "<editfield><name>txtDescription</name><value>" + value + "</value></editfield>\r";
    bytes += "</prefs>";
    QVERIFY(writeBytes(file, bytes));

    // The command line's reading must give the same description the window's pageValues gives
    // after File > Open.
    const generator::PageValues byCommand = commandline::openedPageValues(
        project::readProjectFile(file), shippedResourceFolder(), QString());
    QCOMPARE(byCommand.productName, QStringLiteral("Described Widgets"));
    QCOMPARE(byCommand.description, description);

    StartedApp started;
    m_desktop->answerOpenFile(file);
    started.app.OpenConfig();
    QCOMPARE(m_desktop->messages(), QStringList());
    QCOMPARE(started.window().txtProductName->text(), QStringLiteral("Described Widgets"));
    QCOMPARE(started.window().pageValues().description, description);
}

void TestCommandLine::programGeneratesWithoutDisplay()
{
    QTemporaryDir root;
    const QString byWindow = root.filePath(QStringLiteral("window"));
    QVERIFY(QDir().mkpath(byWindow));
    generateInWindow(fixture("garden.tdo"), QString(), byWindow);
    if (QTest::currentTestFailed())
        return;

    const QString byProgram = root.filePath(QStringLiteral("program"));
    // The real program, run with no display, must write the same site the window did.
    const Run run = runProgram({QStringLiteral("generate"), fixture("garden.tdo"), byProgram});
    QVERIFY2(run.status == commandline::kSuccess, qPrintable(run.err));
    // It reports the saved folder on standard error and leaves standard output empty.
    QVERIFY2(run.err.contains(QStringLiteral("Saved at: ") + QDir::toNativeSeparators(byProgram)),
             qPrintable(run.err));
    QVERIFY(run.out.isEmpty());
    QCOMPARE(differences(siteOf(byProgram), siteOf(byWindow)), QStringList{});
}

void TestCommandLine::namesThatAreNotText_data()
{
    QTest::addColumn<QByteArray>("arguments"); // for the shell, each name in printf's escapes
    QTest::addColumn<QString>("shown");         // the name as the message shows it; empty: taken
    QTest::addColumn<QString>("folder");        // the folder the site lands in, when taken
    // printf in the shell expands each escape, so the program receives the raw bytes; the shown
    // column writes each byte that is not text in hex.
    QTest::newRow("a folder with a Latin-1 byte")
        << QByteArray(R"x("$(printf 'out\376')")x") << "out\\xFE" << QString();
    QTest::newRow("a project with a lone UTF-8 lead byte")
        << QByteArray(R"x("$(printf 'bad\377\303.tdo')" out)x") << "bad\\xFF\\xC3.tdo" << QString();
    QTest::newRow("a project for the window") << QByteArray(R"x("$(printf 'bad\377.tdo')")x")
                                              << "bad\\xFF.tdo" << QString();
    QTest::newRow("an accented name is text")
        << QByteArray(R"x("$(printf 'caf\303\251')")x") << QString() << QStringLiteral("caf\u00e9");
}

// A name that is not UTF-8 text is refused in plain words, never read as another name: no
// folder is made under a name the user did not give, and no project is said not to exist.
void TestCommandLine::namesThatAreNotText()
{
    QFETCH(QByteArray, arguments);
    QFETCH(QString, shown);
    QFETCH(QString, folder);
    QTemporaryDir root;
    QVERIFY(QFile::copy(fixture("garden.tdo"), root.filePath("garden.tdo")));
    // The window row passes the name as the project to open with no command; the other rows follow
    // "generate garden.tdo" with their arguments.
    const bool window = QTest::currentDataTag() == QByteArrayLiteral("a project for the window");
    // The command is built as bytes so the escapes reach the shell unchanged; cd makes garden.tdo
    // and the output names relative to the temporary folder.
    const QByteArray command = "cd '" + QFile::encodeName(root.path()) + "' && exec '" +
                               QFile::encodeName(program()) + "' " +
                               (window ? QByteArray() : "generate garden.tdo ") + arguments;
    QProcess process;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    // No display: a window that opened after all would end at once, saying so.
    for (const char* name : {"QT_QPA_PLATFORM", "DISPLAY", "WAYLAND_DISPLAY"})
        environment.remove(QString::fromLatin1(name));
    process.setProcessEnvironment(environment);
    // The shell runs printf, so the program gets the escaped bytes as its arguments.
    process.start(QStringLiteral("/bin/sh"), {QStringLiteral("-c"), QString::fromUtf8(command)});
    QVERIFY(process.waitForFinished(60000));
    const QString err = QString::fromUtf8(process.readAllStandardError());
    // An empty shown column means the name is valid text: generation succeeds into that folder.
    if (shown.isEmpty()) {
        QVERIFY2(process.exitCode() == commandline::kSuccess, qPrintable(err));
        QVERIFY(QFileInfo::exists(root.filePath(folder) + "/index.html"));
        return;
    }
    // A refused name exits with the usage status and a single line that names it.
    QCOMPARE(process.exitCode(), commandline::kUsage);
    QCOMPARE(err.trimmed(),
             "tandeo: \"" + shown +
                 "\" cannot be used: its name holds characters that are not UTF-8 text, which "
                 "Tandeo cannot use as they stand; please rename it (or the folder it is in) and "
                 "try again.");
    // Nothing was made, under any name.
    QCOMPARE(QDir(root.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot),
             QStringList{"garden.tdo"});
}

void TestCommandLine::wrongUsageExitsTwo_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::newRow("generate alone") << QStringList{"generate"};
    QTest::newRow("no folder") << QStringList{"generate", fixture("garden.tdo")};
    QTest::newRow("one too many") << QStringList{"generate", "a.tdo", "out", "more"};
    QTest::newRow("unknown option") << QStringList{"generate", "--bogus", "a.tdo", "out"};
    QTest::newRow("--template without a file")
        << QStringList{"generate", "a.tdo", "out", "--template"};
    QTest::newRow("two projects for the window") << QStringList{"a.tdo", "b.tdo"};
    QTest::newRow("unknown option for the window") << QStringList{"--bogus"};
    // Qt's own options go to the window's application object; what is left is still checked.
    QTest::newRow("unknown option beside Qt's") << QStringList{"-platform", "offscreen", "--bogus"};
    // Read before any window or display is needed.
    QTest::newRow("-x") << QStringList{"-x"};
    QTest::newRow("--version -x") << QStringList{"--version", "-x"};
    QTest::newRow("-x with a project") << QStringList{"-x", fixture("garden.tdo")};
    // publish with no arguments, and download-signups with a third argument, are wrong usage just
    // as generate's cases are.
    QTest::newRow("publish alone") << QStringList{"publish"};
    QTest::newRow("download-signups with one too many")
        << QStringList{"download-signups", "sftp://a@h/x", "a.csv", "more"};
}

void TestCommandLine::wrongUsageExitsTwo()
{
    QFETCH(QStringList, arguments);
    // Wrong usage exits with kUsage and prints the usage on standard error, with nothing on
    // standard output.
    const Run run = runProgram(arguments);
    QCOMPARE(run.status, commandline::kUsage);
    QVERIFY2(run.err.contains(QStringLiteral("Usage: tandeo")), qPrintable(run.err));
    QVERIFY(run.out.isEmpty());
}

void TestCommandLine::helpAndVersion_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QString>("expected");
    // Help and version go to standard output with the success status; each row checks one part of
    // the text.
    QTest::newRow("--help") << QStringList{"--help"} << "Usage: tandeo [FILE.tdo]\n";
    QTest::newRow("-h") << QStringList{"-h"} << "Exit status: 0 success, 1 failure, 2 wrong usage.";
    QTest::newRow("generate --help")
        << QStringList{"generate", "--help"}
        << "Usage: tandeo generate PROJECT.tdo OUTPUT-FOLDER [--overwrite] [--template FILE]\n";
    QTest::newRow("-v")
        << QStringList{"-v"}
        << QStringLiteral("tandeo %1\n").arg(QCoreApplication::applicationVersion());
}

void TestCommandLine::helpAndVersion()
{
    QFETCH(QStringList, arguments);
    QFETCH(QString, expected);
    const Run run = runProgram(arguments);
    QCOMPARE(run.status, commandline::kSuccess);
    QVERIFY2(run.out.contains(expected), qPrintable(run.out));
    QVERIFY(run.err.isEmpty());
}

void TestCommandLine::unknownCommandIsNamed_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QString>("word");
    QTest::newRow("generat") << QStringList{"generat", fixture("garden.tdo"), "out"} << "generat";
    // "download" is only the start of "download-signups" and is still unknown, so commands match
    // whole words only.
    QTest::newRow("a word alone") << QStringList{"publsh"} << "publsh";
    QTest::newRow("download") << QStringList{"download", "sftp://a@h/x", "a.csv"} << "download";
}

void TestCommandLine::unknownCommandIsNamed()
{
    QFETCH(QStringList, arguments);
    QFETCH(QString, word);
    const Run run = runProgram(arguments);
    // The unknown word is named first, with the list of commands, and the usage follows.
    QCOMPARE(run.status, commandline::kUsage);
    QVERIFY2(run.err.startsWith(QStringLiteral("tandeo: unknown command \"%1\"; the commands are "
                                               "generate, publish, download-signups and stats\n")
                                    .arg(word)),
             qPrintable(run.err));
    QVERIFY(run.err.contains(QStringLiteral("Usage: tandeo")));
    QVERIFY(run.out.isEmpty());
}

void TestCommandLine::windowWithoutDisplayExitsOne_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::newRow("the window alone") << QStringList{};
    QTest::newRow("a project") << QStringList{fixture("garden.tdo")};
    QTest::newRow("a project after --") << QStringList{"--", fixture("garden.tdo")};
    // Qt's own options still ask for the window, so they fail the same way.
    QTest::newRow("Qt's own option") << QStringList{"-style", "fusion"};
}

// A window asked for over SSH: one plain sentence and status 1, never the toolkit's abort.
void TestCommandLine::windowWithoutDisplayExitsOne()
{
    QFETCH(QStringList, arguments);
    const Run run = runProgram(arguments);
    // The status is kFailure, not kUsage, and the message is exactly one line.
    QCOMPARE(run.status, commandline::kFailure);
    QCOMPARE(run.err, QStringLiteral("tandeo: the window needs a display and none was found "
                                     "(DISPLAY is not set); the commands generate, publish, "
                                     "download-signups and stats run without one.\n"));
    QVERIFY(run.out.isEmpty());
}

// Each command has its help, is listed by "tandeo --help" and has its section in the manual
// page; the password variable is documented wherever it is read.
void TestCommandLine::everyCommandIsDocumented()
{
    const Run help = runProgram({QStringLiteral("--help")});
    QCOMPARE(help.status, commandline::kSuccess);
    QFile manual(QStringLiteral(TANDEO_SOURCE_DIR "/data/tandeo.1.in"));
    QVERIFY(manual.open(QIODevice::ReadOnly));
    const QString man = QString::fromUtf8(manual.readAll());
    // The commands section runs from its heading to the OPTIONS heading; each command must be
    // introduced there by ".B name" and an italic argument.
    const qsizetype commands = man.indexOf(QStringLiteral("\n.SH COMMANDS\n"));
    const qsizetype options = man.indexOf(QStringLiteral("\n.SH OPTIONS\n"));
    QVERIFY(commands > 0 && options > commands);
    const QString commandSection = man.mid(commands, options - commands);

    const QStringList names = commandline::commandNames();
    // The list of commands is fixed in order; a new one needs its own help, its place in --help,
    // and both manual entries checked below.
    QCOMPARE(names, (QStringList{"generate", "publish", "download-signups", "stats"}));
    for (const QString& name : names) {
        const Run run = runProgram({name, QStringLiteral("--help")});
        QCOMPARE(run.status, commandline::kSuccess);
        QVERIFY2(run.out.startsWith(QStringLiteral("Usage: tandeo ") + name + QLatin1Char(' ')),
                 qPrintable(run.out));
        QVERIFY2(run.out.contains(QStringLiteral("Exit status: 0 ")), qPrintable(name));
        QVERIFY(run.err.isEmpty());
        // --help must show each command twice: as an entry indented by two spaces and as a usage
        // line.
        QVERIFY2(help.out.contains(QStringLiteral("\n  ") + name + QLatin1Char(' ')),
                 qPrintable(name));
        QVERIFY2(help.out.contains(QStringLiteral("       tandeo ") + name + QLatin1Char(' ')),
                 qPrintable(name));
        QVERIFY2(commandSection.contains(QStringLiteral("\n.B ") + name + QStringLiteral(" \\fI")),
                 qPrintable(name));
        QVERIFY2(man.contains(QStringLiteral("\n.B tandeo ") + name + QLatin1Char('\n')),
                 qPrintable(name));
        // Each command other than generate names TANDEO_PASSWORD in its own help.
        if (name != QLatin1String("generate"))
            QVERIFY2(run.out.contains(QStringLiteral("TANDEO_PASSWORD")), qPrintable(name));
    }
    QVERIFY(help.out.contains(QStringLiteral("TANDEO_PASSWORD")));
    QVERIFY(man.contains(QStringLiteral("\n.SH ENVIRONMENT\n.TP\n.B TANDEO_PASSWORD\n")));
}

// The folder named does not exist and the disk fills up: no folder is left with a part of the
// site, and nothing staged beside it.
void TestCommandLine::fullDiskLeavesNoFolder()
{
    // A small file system of 128 KiB; where it cannot be mounted, the test is skipped with the
    // reason.
    SmallFileSystem disk(128 * 1024);
    if (!disk.isMounted())
        QSKIP(qPrintable(disk.whyNot()));
    const QString out = disk.path() + QStringLiteral("/sites/garden");
    // The disk is filled before generating, so writing the site runs out of space.
    fillUp(disk.path(), 8 * 1024);
    const Run run = runProgram({QStringLiteral("generate"), fixture("garden.tdo"), out});
    QCOMPARE(run.status, commandline::kFailure);
    QVERIFY2(run.err.contains(QStringLiteral("No space left on device. Nothing was written.")),
             qPrintable(run.err));
    QVERIFY(!QFileInfo::exists(out));
    // Only the filler and the sites folder made on the way remain: the target folder and any
    // staging beside it are gone.
    QCOMPARE(treeOf(disk.path()), (QStringList{"filler", "sites"}));
}

void TestCommandLine::earlierSiteNeedsOverwrite()
{
    QTemporaryDir root;
    const QString site = root.filePath(QStringLiteral("site"));
    QCOMPARE(runProgram({QStringLiteral("generate"), fixture("garden.tdo"), site}).status,
             commandline::kSuccess);
    // A hand-made file is added to an earlier site. Without --overwrite the command fails and
    // every file stays as it was, byte for byte.
    const QString notes = QDir(site).filePath(QStringLiteral("READ-ME-NOW.txt"));
    QVERIFY(writeBytes(notes, "edited by hand"));
    const QMap<QString, QByteArray> before = siteOf(site);

    const Run refused = runProgram({QStringLiteral("generate"), fixture("garden.tdo"), site});
    QCOMPARE(refused.status, commandline::kFailure);
    QVERIFY2(refused.err.contains(QStringLiteral("--overwrite")), qPrintable(refused.err));
    QVERIFY(siteOf(site) == before);

    // With --overwrite given before the project, the site is replaced: the file names stay the
    // same and the note no longer holds the hand-written text.
    const Run replaced = runProgram(
        {QStringLiteral("generate"), QStringLiteral("--overwrite"), fixture("garden.tdo"), site});
    QVERIFY2(replaced.status == commandline::kSuccess, qPrintable(replaced.err));
    QVERIFY(readBytes(notes) != "edited by hand");
    QCOMPARE(siteOf(site).keys(), before.keys());
}

void TestCommandLine::generateRefuses_data()
{
    QTest::addColumn<QString>("project");
    QTest::addColumn<QString>("folder"); // "" for a new folder in the temporary one
    QTest::addColumn<QStringList>("options");
    QTest::addColumn<QString>("message");

    const QString refusal =
        QStringLiteral("You can NOT save the generated files into that folder.");
    // A tautils folder beside the shipped resources is refused, even with --overwrite.
    QTest::newRow("the resource folder beside the program")
        << fixture("garden.tdo") << shippedResourceFolder() + QStringLiteral("/../tautils")
        << QStringList{QStringLiteral("--overwrite")} << refusal;
    QTest::newRow("a project that cannot be read")
        << fixture("not-xml.tdo") << QString() << QStringList{}
        << QStringLiteral("Could not open the project file");
    QTest::newRow("a file where the folder should be")
        << fixture("garden.tdo") << fixture("garden.tdo") << QStringList{}
        << QStringLiteral("is not a folder");
    QTest::newRow("own template missing")
        << fixture("own-template.tdo") << QString()
        << QStringList{QStringLiteral("--template"), fixture("no-such-template.html")}
        << QStringLiteral("is not a file");
    // A project that uses its own template needs --template; without it, the message says how to
    // give one.
    QTest::newRow("own template not given")
        << fixture("own-template.tdo") << QString() << QStringList{}
        << QStringLiteral("name it with --template FILE");
}

void TestCommandLine::generateRefuses()
{
    QFETCH(QString, project);
    QFETCH(QString, folder);
    QFETCH(QStringList, options);
    QFETCH(QString, message);
    QTemporaryDir root;
    const bool newFolder = folder.isEmpty();
    if (newFolder)
        folder = root.filePath(QStringLiteral("site"));
    // The tree of a folder that already exists is kept, to show that a refusal changes nothing in
    // it.
    const QStringList before = QFileInfo(folder).isDir() ? treeOf(folder) : QStringList();
    // The shipped tandeo.js is read before and after, so a refusal must not touch the resources
    // either.
    const QByteArray resources = readBytes(shippedResourceFolder() + QStringLiteral("/tandeo.js"));

    // The options go between generate and the project, as a user may give them.
    const Run run = runProgram(QStringList{QStringLiteral("generate")} + options +
                               QStringList{project, folder});
    QCOMPARE(run.status, commandline::kFailure);
    QVERIFY2(run.err.contains(message), qPrintable(run.err));
    QVERIFY2(run.err.startsWith(QStringLiteral("tandeo: ")), qPrintable(run.err));
    if (QFileInfo(folder).isDir() && !newFolder)
        QCOMPARE(treeOf(folder), before);
    // A new folder that a refusal left behind must not hold index.html.
    if (newFolder && QFileInfo(folder).isDir())
        QCOMPARE(siteOf(folder).keys().contains(QStringLiteral("index.html")), false);
    QCOMPARE(readBytes(shippedResourceFolder() + QStringLiteral("/tandeo.js")), resources);
}

void TestCommandLine::generateRefusesBadAddress_data()
{
    QTest::addColumn<QString>("control");
    QTest::addColumn<QString>("value");
    QTest::addColumn<bool>("existingFolder");
    // Three kinds of bad address, for each of three address fields, each run into a new folder and
    // into one holding an earlier site: 3 × 3 × 2 = 18 rows.
    const QList<std::pair<const char*, QString>> kinds = {
        {"mailto", QStringLiteral("mailto:subscribe@example.com")},
        {"two addresses", QStringLiteral("a@x.com, b@y.com")},
        {"line break", QStringLiteral("a@x.com\nb@y.com")},
    };
    for (const char* control : {"txtARAddress", "txtChoiceAR2", "txtCopyTo"})
        for (const auto& [kind, value] : kinds)
            for (const bool existing : {false, true})
                QTest::addRow("%s, %s, %s", control, kind, existing ? "earlier site" : "new folder")
                    << QString::fromLatin1(control) << value << existing;
}

void TestCommandLine::generateRefusesBadAddress()
{
    QFETCH(QString, control);
    QFETCH(QString, value);
    QFETCH(bool, existingFolder);
    QTemporaryDir root;
    // The garden project with one address replaced, as a project file holds it.
    QString project = QString::fromUtf8(readBytes(fixture("garden.tdo")));
    // The pattern captures the field's name and opening value tag and matches the text up to the
    // next '<', so the replacement keeps the tags and swaps only the value.
    const QRegularExpression field(QStringLiteral("(<name>%1</name><value>)[^<]*").arg(control));
    QVERIFY(project.contains(field));
    // The value is HTML-escaped and its line break written as &#10;, so the file stays XML and
    // still holds the break.
    QString escaped = value.toHtmlEscaped();
    escaped.replace(QLatin1Char('\n'), QLatin1String("&#10;"));
    project.replace(field, QStringLiteral("\\1") + escaped);
    const QString projectFile = root.filePath(QStringLiteral("bad.tdo"));
    QVERIFY(writeBytes(projectFile, project.toUtf8()));

    const QString site = root.filePath(QStringLiteral("site"));
    // The earlier site holds a single file, lgsignup.php; the refusal, even with --overwrite, must
    // leave it and its bytes as they were.
    if (existingFolder)
        QVERIFY(QDir().mkpath(site) && writeBytes(site + QStringLiteral("/lgsignup.php"), "earlier"));
    const Run run = runProgram({QStringLiteral("generate"), QStringLiteral("--overwrite"),
                                projectFile, site});
    QCOMPARE(run.status, commandline::kFailure);
    QVERIFY2(run.err.contains(QStringLiteral("is not an e-mail address the sign-up page can use")),
             qPrintable(run.err));
    QVERIFY2(run.err.contains(value), qPrintable(run.err));
    if (existingFolder) {
        QCOMPARE(treeOf(site), QStringList{QStringLiteral("lgsignup.php")});
        QCOMPARE(readBytes(site + QStringLiteral("/lgsignup.php")), QByteArray("earlier"));
    } else {
        // Without an earlier site, nothing is created at all.
        QVERIFY(!QFileInfo::exists(site));
    }
}

TANDEO_TEST_MAIN(TestCommandLine)
#include "tst_commandline.moc"
