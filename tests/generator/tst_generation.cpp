// "Generate Code" without a window: the engine on a small resource folder whose files hold
// every token, answering its dialogs from a script.

#include "apptest.h"
#include "resourcefixture.h"
#include "scripteddesktop.h"
#include "signingsecret.h"
#include "smallfilesystem.h"

#include "generator/choices.h"
#include "generator/generation.h"
#include "platform/paths.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMap>
#include <QProcess>
#include <QScopeGuard>
#include <QStringEncoder>

#include <sys/stat.h>

#include "platform/textfile.h"
#include <QRegularExpression>

using generator::GenerationResult;
using generator::PageValues;
using Outcome = GenerationResult::Outcome;

namespace {

// The fixture's form, filled in as for sampleValues().
// A sales-letter page offers no choices: the form's place for them is taken out.
const QByteArray kForm = "<form method=\"post\" action=\"http://example.com/lgsignup.php\"><table>"
                         "<tr><td><input type=\"submit\" value=\"Go\"></td></tr></table></form>";

// What the sample's page gets in its head for search engines, link previews and browsers: the
// fixture template has no image folder with a preview image or icon.
const QByteArray kOwnIcon =
    "data:image/svg+xml,%3Csvg%20xmlns=%27http://www.w3.org/2000/svg%27%20viewBox=%270%200%2032"
    "%2032%27%3E%3Crect%20width=%2732%27%20height=%2732%27%20rx=%277%27%20fill=%27%231565c0%27/"
    "%3E%3Cpath%20d=%27M7%2010h18v13H7z%27%20fill=%27%23fff%27/%3E%3Cpath%20d=%27M7%2010l9%207%"
    "209-7%27%20fill=%27none%27%20stroke=%27%231565c0%27%20stroke-width=%272%27/%3E%3C/svg%3E";
const QByteArray kSampleHeadTags = "<meta name=\"description\" content=\"Body text\">\n"
                                   "<link rel=\"canonical\" href=\"https://example.com/\">\n"
                                   "<meta property=\"og:type\" content=\"website\">\n"
                                   "<meta property=\"og:title\" content=\"Big Headline\">\n"
                                   "<meta property=\"og:description\" content=\"Body text\">\n"
                                   "<meta property=\"og:url\" content=\"https://example.com/\">\n"
                                   "<meta name=\"twitter:card\" content=\"summary\">\n"
                                   "<link rel=\"icon\" href=\"" +
                                   kOwnIcon + "\">\n";

// The page without the head's tags for search engines, link previews and the icon, for the
// tests about the rest of it.
QByteArray withoutHeadTags(QByteArray page)
{
    static const QRegularExpression tags(
        QStringLiteral("<(meta (name=\"(description|twitter:card)\"|property=\"og:[a-z]+\")|link "
                       "rel=\"(canonical|icon)\")"
                       " [^>]*>\\n"));
    return QString::fromLatin1(page).remove(tags).toLatin1();
}

const QString kFixtureTag = QStringLiteral("fixture|Every page token|ffffff|Tests");

PageValues sampleValues()
{
    PageValues v;
    v.productName = QStringLiteral("  Blue Widgets  ");
    v.salutation = QStringLiteral(" Valued Friend ");
    v.domain = QStringLiteral(" example.com ");
    v.arAddress = QStringLiteral(" list@example.com ");
    v.salesLetterURL = QStringLiteral(" http://example.com/sales.html ");
    v.thanksURL = QStringLiteral(" http://example.com/thanks.html ");
    v.choiceWording = QStringLiteral("Pick one:");
    v.display = {QStringLiteral("Dogs. All about dogs"), QStringLiteral("Cats"), QString(),
                 QStringLiteral("Birds"), QStringLiteral("Fish")};
    v.choiceURL = {QStringLiteral("http://c1"), QStringLiteral(" http://c2 "),
                   QStringLiteral("http://c3"), QStringLiteral("http://c4"),
                   QStringLiteral("http://c5")};
    v.choiceAR = {QStringLiteral("a1@x.example"), QStringLiteral("a2@x.example"),
                  QStringLiteral("a3@x.example"), QStringLiteral("a4@x.example"),
                  QStringLiteral("a5@x.example")};
    v.headline = QStringLiteral(" Big Headline ");
    v.body = QStringLiteral("Body <i>text</i>");
    v.optin = QStringLiteral("Sign up now");
    v.submit = QStringLiteral("Go");
    v.testimonial = QStringLiteral("Great stuff");
    v.copyTo = QStringLiteral(" owner@example.com ");
    v.templateRowText = QStringLiteral("Fixture");
    v.templateRowTag = kFixtureTag;
    return v;
}

QString text(const QString& path)
{
    return QString::fromLatin1(readBytes(path));
}

// The settings of a written sign-up script, decoded from their lines after __halt_compiler.
QMap<QString, QString> signupSettings(const QString& path)
{
    const QByteArray bytes = readBytes(path);
    QMap<QString, QString> settings;
    const qsizetype end = bytes.indexOf("__halt_compiler();");
    for (const QByteArray& line : bytes.mid(end).split('\n').mid(1)) {
        if (line.isEmpty())
            continue;
        const QList<QByteArray> parts = line.split('|');
        if (parts.size() != 2)
            return {{QStringLiteral("damaged line"), QString::fromLatin1(line)}};
        settings.insert(QString::fromLatin1(parts[0]),
                        QString::fromUtf8(QByteArray::fromBase64(parts[1])));
    }
    return settings;
}

// The page's substitutions in the order they are made.
const QStringList kPageOrder = {
    QStringLiteral("<taOPTIN FORM>"),    QStringLiteral("[JAVASCRIPT]"),
    QStringLiteral("<taJAVASCRIPT>"),    QStringLiteral("<taAUDIO>"),
    QStringLiteral("<taPRODUCT NAME>"),  QStringLiteral("<taSALES LETTER URL>"),
    QStringLiteral("[DOMAIN]"),          QStringLiteral("<taHEADLINE>"),
    QStringLiteral("<taOPTIN WORDING>"), QStringLiteral("<taBODY>"),
    QStringLiteral("<taBULLETS>"),       QStringLiteral("<taSUBMIT BUTTON>"),
    QStringLiteral("<taTESTIMONIAL>"),   QStringLiteral("<taPRIVACY CONSENT>"),
    QStringLiteral("<taCHOICES>")};

// The privacy policy address of the order's rows: its consent line is the value of
// "<taPRIVACY CONSENT>".
const QString kPrivacyURL = QStringLiteral("https://example.com/privacy");

// What a generation into the folder may have left beside it or inside it while it wrote the
// new site: nothing, once it has ended.
QStringList stagingLeftOver(const QString& folder)
{
    const QDir::Filters hidden = QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot;
    return QDir(QFileInfo(folder).absolutePath())
               .entryList({QStringLiteral("*.tandeo-*")}, hidden) +
           QDir(folder).entryList({QStringLiteral(".tandeo-*")}, hidden);
}

} // namespace

class TestGeneration : public QObject {
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void everyTokenInEveryFile();
    void thanksURL_data();
    void thanksURL();
    void choicesMode_data();
    void choicesMode();
    void audio_data();
    void audio();
    void bullets_data();
    void bullets();
    void valueHoldingALaterToken();
    void pageSubstitutionOrder_data();
    void pageSubstitutionOrder();
    void outsideWindows1252();
    void templateDeclaringUtf8();
    void overwriteAnsweredNo();
    void overwriteQuestionForEachFile_data();
    void overwriteQuestionForEachFile();
    void overwriteAnsweredYes();
    void ownersImagesKeptByATemplateWithout_data();
    void aProgramWorkingInTheFolderKeepsIt();
    void ownersImagesKeptByATemplateWithout();
    void addressesNeverBecomeMarkup_data();
    void addressesNeverBecomeMarkup();
    void replacedFilesKeepTheirPermissions_data();
    void replacedFilesKeepTheirPermissions();
    void onlyIndexPresentAsksNothing();
    void resourceFolderRefused();
    void resourceFolderRefusedThroughLink();
    void folderInsideResourceFolderAllowed();
    void cancelledFolderDialog();
    void folderDialogStart_data();
    void folderDialogStart();
    void missingResourceFolder();
    void missingPickedTemplate_data();
    void missingPickedTemplate();
    void pickedTemplate();
    void imageFolderKeptWhenImgExists();
    void missingSupportFile();
    void unwritableOutput();
    void templateInDeclaredCharset_data();
    void templateInDeclaredCharset();
    void settingsHoldAnyCharacter();
    void domainInsideScriptValues();
    void noUsableTemplate_data();
    void noUsableTemplate();
    void fullDiskOverEarlierSite();
    void fullFileSystem();
    void fullDiskLeavesTheFolderAsItWas_data();
    void fullDiskLeavesTheFolderAsItWas();
    void doubtfulAddresses_data();
    void doubtfulAddresses();
    void doubtfulAddressCancelled();
    void privacyConsent_data();
    void privacyConsent();
    void headlineSplitTest_data();
    void headlineSplitTest();
    void serverRules_data();
    void serverRules();
    void serverRulesTooLarge();
    void everyServedFileIsAscii();
    void badAddressRefused_data();
    void badAddressRefused();
    void unusualAddressesAccepted();
    void signingSecretKeptInTheFolder();

private:
    GenerationResult generate(const PageValues& values);

    std::unique_ptr<ResourceFixture> m_fixture;
    std::unique_ptr<ScriptedDesktop> m_desktop;
    QString m_out;
};

void TestGeneration::init()
{
    m_fixture = std::make_unique<ResourceFixture>();
    m_desktop = std::make_unique<ScriptedDesktop>();
    m_out = m_fixture->newFolder(QStringLiteral("out"));
}

void TestGeneration::cleanup()
{
    const bool allAnswersUsed = !m_desktop || m_desktop->allAnswersUsed();
    m_desktop.reset();
    m_fixture.reset();
    QVERIFY2(allAnswersUsed, "a scripted answer was not asked for");
}

GenerationResult TestGeneration::generate(const PageValues& values)
{
    m_desktop->answerFolder(m_out);
    return generator::generateSite(values, m_fixture->resources(), QStringLiteral("/app"),
                                   *m_desktop);
}

void TestGeneration::everyTokenInEveryFile()
{
    const GenerationResult result = generate(sampleValues());
    QCOMPARE(result.outcome, Outcome::Completed);
    QCOMPARE(result.dest, m_out);
    QCOMPARE(m_desktop->messages(), QStringList());
    QCOMPARE(m_desktop->questions(), QStringList());

    // The folder dialog as the user sees it.
    const ScriptedDesktop::Shown& dialog = m_desktop->shown.constFirst();
    QCOMPARE(dialog.kind, ScriptedDesktop::Kind::Folder);
    QCOMPARE(dialog.request.title, QStringLiteral("Save Opt-In Page"));
    QCOMPARE(dialog.request.prompt, QStringLiteral("Choose a folder to hold the generated code."));
    QCOMPARE(dialog.request.actionCaption, QStringLiteral("Select"));
    QCOMPARE(dialog.request.initialFolder, QStringLiteral("/app"));

    const QDir out(m_out);
    const QByteArray tandeo =
        "<script type=\"text/javascript\">\nvar fname = \"Valued Friend\";\n</script>\n";
    const QByteArray tandeolg =
        "<script type=\"text/javascript\">\nvar salesLetter = "
        "'http://example.com/sales.html';\nvar greeting = 'Valued Friend';\n"
        "</script>\n";
    QCOMPARE(readBytes(out.filePath("tandeo.js")), tandeo);
    QCOMPARE(readBytes(out.filePath("tandeolg.js")), tandeolg);
    const QMap<QString, QString> settings{{"CHOICE1", "http://c1"},
                                          {"CHOICE2", "http://c2"},
                                          {"CHOICE3", "http://c3"},
                                          {"CHOICE4", "http://c4"},
                                          {"CHOICE5", "http://c5"},
                                          {"AR1", "a1@x.example"},
                                          {"AR2", "a2@x.example"},
                                          {"AR3", "a3@x.example"},
                                          {"AR4", "a4@x.example"},
                                          {"AR5", "a5@x.example"},
                                          {"AR", "list@example.com"},
                                          {"THANKS", "http://example.com/sales.html"},
                                          {"DOMAIN", "example.com"},
                                          {"COPYTO", "owner@example.com"},
                                          {"CHOICES", ""},
                                          {"SPLIT", ""}};
    QMap<QString, QString> written = signupSettings(out.filePath("lgsignup.php"));
    // A new folder gets a new signing secret: 32 random bytes.
    const QString secret = written.take("SECRET");
    QVERIFY2(QRegularExpression(QStringLiteral("^[0-9a-f]{64}$")).match(secret).hasMatch(),
             qPrintable(secret));
    QCOMPARE(written, settings);
    // Each setting is written in Base64 on its line.
    QVERIFY(readBytes(out.filePath("lgsignup.php")).contains("\nDOMAIN|ZXhhbXBsZS5jb20=\n"));
    QCOMPARE(readBytes(out.filePath("index.html")),
             "<html><head><title>Blue Widgets</title>" + tandeo + tandeolg + kSampleHeadTags +
                 "</head><body>\n" + tandeo + tandeolg +
                 "|http://c2|example.com|Big Headline|Big Headline|Sign up now|Body "
                 "<i>text</i>|<ul></ul>|" +
                 kForm + "|Great stuff\n</body></html>\n");
    const QByteArray notes =
        "Upload to example.com.\r\nThanks page: http://example.com/sales.html\r\n"
        "Audio files: \r\n";
    QCOMPARE(readBytes(out.filePath("READ-ME-NOW.txt")), notes);
    QCOMPARE(result.notes, QString::fromLatin1(notes));

    // No token is left in any file, not even the choices' on a sales-letter page.
    for (const char* name :
         {"tandeo.js", "tandeolg.js", "lgsignup.php", "READ-ME-NOW.txt", "index.html"})
        QCOMPARE(leftTokens(text(out.filePath(QLatin1StringView(name)))), QStringList());

    QCOMPARE(result.written,
             (QStringList{"tandeo.js", "tandeolg.js", "lgsignup.php", "tdostore.php", "index.html",
                          ".htaccess", "READ-ME-NOW.txt"}));
    QCOMPARE(readBytes(out.filePath("tdostore.php")),
             readBytes(m_fixture->resources() + "/tdostore.php"));
    // The template's images, renamed; no audio.
    QCOMPARE(treeOf(m_out),
             (QStringList{".htaccess", "READ-ME-NOW.txt", "img", "img/icons", "img/icons/dot.png",
                          "img/logo.gif", "index.html", "lgsignup.php", "tandeo.js", "tandeolg.js",
                          "tdostore.php"}));
    QCOMPARE(readBytes(out.filePath("img/logo.gif")),
             readBytes(m_fixture->resources() + "/templates/fixture-img/logo.gif"));
}

void TestGeneration::thanksURL_data()
{
    QTest::addColumn<bool>("checked");
    QTest::addColumn<QString>("expected");
    QTest::newRow("not ticked: the sales letter") << false << "http://example.com/sales.html";
    QTest::newRow("ticked: the thanks page") << true << "http://example.com/thanks.html";
}

void TestGeneration::thanksURL()
{
    QFETCH(bool, checked);
    QFETCH(QString, expected);
    PageValues values = sampleValues();
    values.thanksChecked = checked;
    values.choicesMode = true; // the mode does not matter
    QCOMPARE(generate(values).outcome, Outcome::Completed);
    QCOMPARE(signupSettings(m_out + "/lgsignup.php").value("THANKS"), expected);
    QVERIFY(text(m_out + "/READ-ME-NOW.txt").contains("Thanks page: " + expected + "\r\n"));
    // "[SALES LETTER URL]" is the sales letter whatever the box says.
    QVERIFY(text(m_out + "/tandeolg.js").contains("'http://example.com/sales.html'"));
}

void TestGeneration::choicesMode_data()
{
    QTest::addColumn<bool>("choicesMode");
    QTest::addColumn<int>("format");
    QTest::addColumn<QString>("choices");
    const PageValues v = sampleValues();
    QTest::newRow("sales letter") << false << 0 << QString();
    // The list, then its copy for browsers without scripts.
    QTest::newRow("drop-down") << true << 0
                               << generator::withoutUnfilledChoices(
                                      generator::DropDownChoices(v.choiceWording, v.display)) +
                                      generator::ChoicesWithoutScripts(false, v.choiceWording,
                                                                       v.display);
    QTest::newRow("radio buttons")
        << true << 1
        << generator::withoutUnfilledChoices(
               generator::RadioButtonChoices(v.choiceWording, v.display)) +
               generator::ChoicesWithoutScripts(true, v.choiceWording, v.display);
}

void TestGeneration::choicesMode()
{
    QFETCH(bool, choicesMode);
    QFETCH(int, format);
    QFETCH(QString, choices);
    PageValues values = sampleValues();
    values.choicesMode = choicesMode;
    values.choiceFormat = format;
    QCOMPARE(generate(values).outcome, Outcome::Completed);
    const QString page = text(m_out + "/index.html");
    QVERIFY2(page.contains("<table>" + choices + "<tr><td><input"), qPrintable(page));
    // No placeholder reaches the page: the third choice, whose display text is empty, leaves
    // no token, and a sales-letter page none of the choice list's.
    QVERIFY2(!page.contains("<taCHOICE", Qt::CaseInsensitive), qPrintable(page));
    // The sign-up script gets the choices in both modes, and whether the page offers them.
    const QMap<QString, QString> settings = signupSettings(m_out + "/lgsignup.php");
    QCOMPARE(settings.value("CHOICE2"), "http://c2");
    QCOMPARE(settings.value("CHOICES"), choicesMode ? "1" : "");
}

void TestGeneration::audio_data()
{
    QTest::addColumn<int>("audio");
    QTest::addColumn<QByteArray>("script"); // tdoaudio.js, empty for none
    QTest::newRow("no audio") << 0 << QByteArray();
    QTest::newRow("manual start") << 1 << QByteArray("var tdoAutoplay = 0;\n");
    QTest::newRow("autostart") << 2 << QByteArray("var tdoAutoplay = 1;\n");
}

void TestGeneration::audio()
{
    QFETCH(int, audio);
    QFETCH(QByteArray, script);
    PageValues values = sampleValues();
    values.audio = audio;
    const GenerationResult result = generate(values);
    QCOMPARE(result.outcome, Outcome::Completed);
    const QString tag = QStringLiteral("<script src=\"tdoaudio.js\"></script>");
    const QString page = QString::fromLatin1(withoutHeadTags(readBytes(m_out + "/index.html")));
    QCOMPARE(QFileInfo::exists(m_out + "/tdoaudio.js"), !script.isEmpty());
    QCOMPARE(QFileInfo::exists(m_out + "/tdo_greeting.swf"), !script.isEmpty());
    if (script.isEmpty()) {
        QVERIFY(page.contains("</script>\n</head>"));
        QVERIFY(!page.contains(tag));
        QVERIFY(result.notes.endsWith("Audio files: \r\n"));
    } else {
        QCOMPARE(readBytes(m_out + "/tdoaudio.js"), script);
        QCOMPARE(readBytes(m_out + "/tdo_greeting.swf"),
                 readBytes(m_fixture->resources() + "/tdo_greeting.swf"));
        QVERIFY(page.contains("</script>\n" + tag + "</head>"));
        // One name a line, in the notes' own line-ending style.
        QVERIFY(result.notes.endsWith("Audio files: tdo_greeting.swf\r\ngreeting.mp3 (you have to "
                                      "supply this yourself)\r\n"));
    }
}

void TestGeneration::bullets_data()
{
    QTest::addColumn<QStringList>("rows");
    QTest::addColumn<QString>("markup");
    QTest::newRow("none") << QStringList() << "<ul></ul>";
    QTest::newRow("two") << QStringList{"Fast", "Cheap"}
                         << "<ul><li>Fast</li>\r<li>Cheap</li>\r</ul>";
    QTest::newRow("space-only rows skipped")
        << QStringList{"   ", "", "One", " \t "} << "<ul><li>One</li>\r</ul>";
    QTest::newRow("leading spaces kept")
        << QStringList{"  Indented "} << "<ul><li>  Indented </li>\r</ul>";
    QTest::newRow("markup kept") << QStringList{"<b>Bold</b>"} << "<ul><li><b>Bold</b></li>\r</ul>";
}

void TestGeneration::bullets()
{
    QFETCH(QStringList, rows);
    QFETCH(QString, markup);
    PageValues values = sampleValues();
    values.bullets = rows;
    QCOMPARE(generate(values).outcome, Outcome::Completed);
    QVERIFY(text(m_out + "/index.html").contains("|" + markup + "|"));
}

void TestGeneration::valueHoldingALaterToken()
{
    PageValues values = sampleValues();
    values.body = QStringLiteral("Read <taSUBMIT BUTTON> on [domain]"); // a later token: filled in
    values.testimonial = QStringLiteral("<taBODY>");                    // an earlier one: stays
    QCOMPARE(generate(values).outcome, Outcome::Completed);
    const QString page = text(m_out + "/index.html");
    QVERIFY(page.contains("|Read Go on [domain]|")); // "[DOMAIN]" came before the body
    QVERIFY(page.contains("|<taBODY>\n</body>"));
}

void TestGeneration::pageSubstitutionOrder_data()
{
    QTest::addColumn<QString>("token");
    // The audio tag and the consent line are fixed text (the line's address is escaped, so no
    // token can come through it); their neighbours' rows place them.
    for (const QString& token : kPageOrder)
        if (token != QLatin1String("<taAUDIO>") && token != QLatin1String("<taPRIVACY CONSENT>"))
            QTest::newRow(qPrintable(token)) << token;
}

// Each substitution of the page against its neighbours in the order: its value holds the next
// token, which is filled in, and the previous one, which stays as typed. A swap of any two
// substitutions puts some pair of neighbours the other way round.
void TestGeneration::pageSubstitutionOrder()
{
    QFETCH(QString, token);
    const qsizetype at = kPageOrder.indexOf(token);
    const QString next = kPageOrder.value(at + 1);
    const QString previous = kPageOrder.value(at - 1);
    const QString marker = QStringLiteral("next:%1 previous:%2").arg(next, previous);

    // A page holding only this token, and the value the marker.
    const QString resources = m_fixture->resources();
    // A template needs its form; where the form is not the token looked at, it comes last and
    // adds nothing.
    const bool formRow = token == QLatin1String("<taOPTIN FORM>");
    QVERIFY(writeBytes(resources + "/templates/fixture.html",
                       ("|" + token + "|" + (formRow ? "" : "<taOPTIN FORM>")).toLatin1()));
    if (!formRow)
        QVERIFY(writeBytes(resources + "/optinForm.html", QByteArray()));
    PageValues values = sampleValues();
    values.audio = 1;          // an audio tag that shows where it went
    values.choicesMode = true; // "<taCHOICES>" is filled in
    values.privacyURL = kPrivacyURL;
    if (token == QLatin1String("<taOPTIN FORM>"))
        QVERIFY(writeBytes(resources + "/optinForm.html", marker.toLatin1()));
    else if (token == QLatin1String("[JAVASCRIPT]") || token == QLatin1String("<taJAVASCRIPT>"))
        QVERIFY(writeBytes(resources + "/tandeo.js", marker.toLatin1()));
    else if (token == QLatin1String("<taPRODUCT NAME>"))
        values.productName = marker;
    else if (token == QLatin1String("<taSALES LETTER URL>")) {
        values.choiceURL[1] = marker;
        m_desktop->answerYes(); // go on past the warning about an address that is no page
    } else if (token == QLatin1String("[DOMAIN]"))
        values.domain = marker;
    else if (token == QLatin1String("<taHEADLINE>"))
        values.headline = marker;
    else if (token == QLatin1String("<taOPTIN WORDING>"))
        values.optin = marker;
    else if (token == QLatin1String("<taBODY>"))
        values.body = marker;
    else if (token == QLatin1String("<taBULLETS>"))
        values.bullets = {marker};
    else if (token == QLatin1String("<taSUBMIT BUTTON>"))
        values.submit = marker;
    else if (token == QLatin1String("<taTESTIMONIAL>"))
        values.testimonial = marker;
    else if (token == QLatin1String("<taCHOICES>"))
        values.choiceWording = marker;
    QCOMPARE(generate(values).outcome, Outcome::Completed);

    const QString tandeo = text(m_out + "/tandeo.js");
    const QString tandeolg = text(m_out + "/tandeolg.js");
    // What the page gets for a token whose value is built around this text.
    const auto filled = [&](const QString& which, const QString& held) -> QString {
        if (which == QLatin1String("[JAVASCRIPT]") || which == QLatin1String("<taJAVASCRIPT>"))
            return held + tandeolg;
        if (which == QLatin1String("<taAUDIO>"))
            return QStringLiteral("<script src=\"tdoaudio.js\"></script>");
        if (which == QLatin1String("<taBULLETS>")) // no rows in the sample
            return held.isEmpty() ? QStringLiteral("<ul></ul>")
                                  : "<ul><li>" + held + "</li>\r</ul>";
        if (which == QLatin1String("<taCHOICES>"))
            return generator::withoutUnfilledChoices(
                generator::DropDownChoices(held, values.display));
        if (which == QLatin1String("<taPRIVACY CONSENT>"))
            return "<tr class=\"style4\"><td colspan=\"2\" class=\"tdo-consent\">By signing up "
                   "you accept our <a href=\"" +
                   held + "\">privacy policy</a>.</td></tr>";
        return held;
    };
    // The text the sample builds the next token's value around.
    const PageValues sample = sampleValues();
    const QMap<QString, QString> sampleText = {
        {QStringLiteral("[JAVASCRIPT]"), tandeo},
        {QStringLiteral("<taJAVASCRIPT>"), tandeo},
        {QStringLiteral("<taPRODUCT NAME>"), sample.productName.trimmed()},
        {QStringLiteral("<taSALES LETTER URL>"), sample.choiceURL[1].trimmed()},
        {QStringLiteral("[DOMAIN]"), sample.domain.trimmed()},
        {QStringLiteral("<taHEADLINE>"), sample.headline.trimmed()},
        {QStringLiteral("<taOPTIN WORDING>"), sample.optin.trimmed()},
        {QStringLiteral("<taBODY>"), sample.body.trimmed()},
        {QStringLiteral("<taSUBMIT BUTTON>"), sample.submit.trimmed()},
        {QStringLiteral("<taTESTIMONIAL>"), sample.testimonial.trimmed()},
        {QStringLiteral("<taPRIVACY CONSENT>"), kPrivacyURL},
        {QStringLiteral("<taCHOICES>"), sample.choiceWording}};
    // An address is no markup: a token typed into it stands as text, unless a later
    // substitution fills it in.
    const bool address =
        token == QLatin1String("[DOMAIN]") || token == QLatin1String("<taSALES LETTER URL>");
    QString held = address
                       ? QStringLiteral("next:%1 previous:%2").arg(next, previous.toHtmlEscaped())
                       : marker;
    if (!next.isEmpty())
        held.replace(next, filled(next, sampleText.value(next)));
    QCOMPARE(text(m_out + "/index.html"), "|" + filled(token, held) + "|");
}

void TestGeneration::outsideWindows1252()
{
    PageValues values = sampleValues();
    values.headline = QStringLiteral("Star \u2605 and caf\u00E9 \U0001F600");
    values.salutation = QStringLiteral("Ch\u00E8re \"amie\" </script>\\");
    values.domain = QStringLiteral("ex\u2605.com");
    const GenerationResult result = generate(values);
    QCOMPARE(result.outcome, Outcome::Completed);
    const QByteArray page = readBytes(m_out + "/index.html");
    // Every character outside ASCII is a character reference, which reads the same whatever
    // charset the server names.
    QVERIFY(page.contains("|Star &#x2605; and caf&#xE9; &#x1F600;|"));
    QVERIFY(platform::isAscii(page));
    // In the scripts every non-ASCII character, quote, backslash and angle bracket is escaped.
    const QByteArray salutation = "Ch\\u00E8re \\\"amie\\\" \\u003C/script\\u003E\\\\";
    QCOMPARE(readBytes(m_out + "/tandeo.js"),
             "<script type=\"text/javascript\">\nvar fname = \"" + salutation + "\";\n</script>\n");
    QVERIFY(readBytes(m_out + "/tandeolg.js").contains("var greeting = '" + salutation + "';"));
    QVERIFY(page.contains(salutation));
    QCOMPARE(signupSettings(m_out + "/lgsignup.php").value("DOMAIN"), "ex\u2605.com");
    // Notes that Windows-1252 cannot hold are written in UTF-8 with a byte order mark: the
    // window shows the notes the file holds.
    const QByteArray notes = readBytes(m_out + "/READ-ME-NOW.txt");
    QVERIFY(notes.startsWith("\xef\xbb\xbfUpload to ex\xe2\x98\x85.com."));
    QCOMPARE(result.notes, QString::fromUtf8(notes.mid(3)));
    QVERIFY(result.notes.startsWith(QStringLiteral("Upload to ex\u2605.com.")));
}

void TestGeneration::templateDeclaringUtf8()
{
    PageValues values = sampleValues();
    values.templateRowText = QStringLiteral("Unicode Page");
    values.templateRowTag = QStringLiteral("unicodepage|Declares UTF-8|eeeeee|Tests");
    values.headline = QStringLiteral("Star \u2605");
    QCOMPARE(generate(values).outcome, Outcome::Completed);
    // The template's characters and the owner's alike become character references.
    QCOMPARE(
        withoutHeadTags(readBytes(m_out + "/index.html")),
        QByteArray("<html><head><meta charset=\"utf-8\"><title>Blue Widgets</title></head><body>"
                   "&#xDC;nic&#xF8;de &#x263A; Star &#x2605;" +
                   kForm + "</body></html>\n"));
    // No image folder: no "img".
    QVERIFY(!QFileInfo::exists(m_out + "/img"));
}

void TestGeneration::overwriteAnsweredNo()
{
    writeBytes(m_out + "/lgsignup.php", "old");
    QDir(m_out).mkpath("img/old");
    const QStringList before = treeOf(m_out);
    m_desktop->answerNo();
    const GenerationResult result = generate(sampleValues());
    QCOMPARE(result.outcome, Outcome::Stopped);
    QCOMPARE(result.dest, m_out); // recorded all the same
    QCOMPARE(m_desktop->questions(),
             QStringList{"Do you want to overwrite the existing files in that folder?"});
    const ScriptedDesktop::Shown& question = m_desktop->shown.last();
    QCOMPARE(question.icon, platform::Icon::Question);
    QVERIFY(question.yesIsDefault);
    QCOMPARE(treeOf(m_out), before);
    QCOMPARE(readBytes(m_out + "/lgsignup.php"), QByteArray("old"));
}

void TestGeneration::overwriteQuestionForEachFile_data()
{
    QTest::addColumn<QString>("name");
    for (const char* name : {"tandeo.js", "tandeolg.js", "lgsignup.php", "READ-ME-NOW.txt"})
        QTest::newRow(name) << QString::fromLatin1(name);
}

// Any one of the files an earlier generation writes is enough for the question.
void TestGeneration::overwriteQuestionForEachFile()
{
    QFETCH(QString, name);
    writeBytes(m_out + "/" + name, "old");
    m_desktop->answerNo();
    QCOMPARE(generate(sampleValues()).outcome, Outcome::Stopped);
    QCOMPARE(m_desktop->questions(),
             QStringList{"Do you want to overwrite the existing files in that folder?"});
    QCOMPARE(treeOf(m_out), QStringList{name});
    QCOMPARE(readBytes(m_out + "/" + name), QByteArray("old"));
}

void TestGeneration::overwriteAnsweredYes()
{
    writeBytes(m_out + "/READ-ME-NOW.txt", "old notes");
    writeBytes(m_out + "/tdoaudio.js", "left alone");
    writeBytes(m_out + "/mine.txt", "not looked at");
    // In img: an image of another template's, the owner's own pictures (one where the
    // template has its logo) and a link of theirs.
    QDir(m_fixture->resources()).mkpath("templates/other-img/parts");
    writeBytes(m_fixture->resources() + "/templates/other-img/parts/banner.gif", "banner");
    QDir(m_out).mkpath("img/parts");
    writeBytes(m_out + "/img/parts/banner.gif", "banner");
    QDir(m_out).mkpath("img/deeper");
    writeBytes(m_out + "/img/deeper/photo.jpg", "the owner's photo");
    writeBytes(m_out + "/img/parts/own.gif", "the owner's own");
    writeBytes(m_out + "/img/logo.gif", "the owner's logo");
    QVERIFY(QFile::link("deeper/photo.jpg", m_out + "/img/photo.jpg"));
    m_desktop->answerYes();
    QCOMPARE(generate(sampleValues()).outcome, Outcome::Completed);
    QCOMPARE(m_desktop->questions().size(), 1);
    // The earlier template's image went, the new template's came (its logo over the owner's,
    // which the question covered); the owner's own files and the other items stay.
    QCOMPARE(
        treeOf(m_out),
        (QStringList{".htaccess", "READ-ME-NOW.txt", "img", "img/deeper", "img/deeper/photo.jpg",
                     "img/icons", "img/icons/dot.png", "img/logo.gif", "img/parts",
                     "img/parts/own.gif", "img/photo.jpg", "index.html", "lgsignup.php", "mine.txt",
                     "tandeo.js", "tandeolg.js", "tdoaudio.js", "tdostore.php"}));
    QCOMPARE(readBytes(m_out + "/tdoaudio.js"), QByteArray("left alone"));
    QCOMPARE(readBytes(m_out + "/img/deeper/photo.jpg"), QByteArray("the owner's photo"));
    QCOMPARE(readBytes(m_out + "/img/parts/own.gif"), QByteArray("the owner's own"));
    QCOMPARE(QFileInfo(m_out + "/img/photo.jpg").symLinkTarget(), m_out + "/img/deeper/photo.jpg");
    QCOMPARE(readBytes(m_out + "/img/logo.gif"),
             readBytes(m_fixture->resources() + "/templates/fixture-img/logo.gif"));
    QCOMPARE(stagingLeftOver(m_out), QStringList());
}

// A template without images over an earlier site: the earlier template's images go, the
// owner's stay where they were; with none of the owner's, img goes.
// A program working in the folder (a shell, a server started there) stays in the folder it
// knows and sees the new site there: the site is moved in, the folder not exchanged.
void TestGeneration::aProgramWorkingInTheFolderKeepsIt()
{
    writeBytes(m_out + "/index.html", "old page");
    writeBytes(m_out + "/lgsignup.php", "old script");
    QDir(m_out).mkpath("pages");
    QProcess shell;
    shell.setWorkingDirectory(m_out + "/pages");
    shell.start(QStringLiteral("sleep"), {QStringLiteral("60")});
    QVERIFY(shell.waitForStarted());
    struct stat before {};
    QCOMPARE(::stat(QFile::encodeName(m_out).constData(), &before), 0);
    m_desktop->answerYes();
    QCOMPARE(generate(sampleValues()).outcome, Outcome::Completed);
    struct stat after {};
    QCOMPARE(::stat(QFile::encodeName(m_out).constData(), &after), 0);
    QCOMPARE(after.st_ino, before.st_ino);
    const QString shellFolder =
        QFile::symLinkTarget(QStringLiteral("/proc/%1/cwd").arg(shell.processId()));
    shell.kill();
    shell.waitForFinished();
    QCOMPARE(shellFolder, m_out + "/pages");
    QVERIFY(readBytes(m_out + "/index.html").contains("Big Headline"));
    QCOMPARE(stagingLeftOver(m_out), QStringList());
}

void TestGeneration::ownersImagesKeptByATemplateWithout_data()
{
    QTest::addColumn<bool>("ownersImage");
    QTest::newRow("an image of the owner's") << true;
    QTest::newRow("only the template's") << false;
}

void TestGeneration::ownersImagesKeptByATemplateWithout()
{
    QFETCH(bool, ownersImage);
    QVERIFY(QDir(m_fixture->resources() + "/templates/fixture-img").removeRecursively());
    QDir(m_fixture->resources()).mkpath("templates/other-img");
    writeBytes(m_fixture->resources() + "/templates/other-img/banner.gif", "banner");
    writeBytes(m_out + "/lgsignup.php", "old");
    QDir(m_out).mkpath("img");
    writeBytes(m_out + "/img/banner.gif", "banner");
    if (ownersImage)
        writeBytes(m_out + "/img/mine.gif", "mine");
    m_desktop->answerYes();
    QCOMPARE(generate(sampleValues()).outcome, Outcome::Completed);
    if (ownersImage)
        QCOMPARE(treeOf(m_out + "/img"), QStringList{"mine.gif"});
    else
        QVERIFY(!QFileInfo::exists(m_out + "/img"));
}

// The domain and the sales letter's address are addresses, not markup: wherever the template
// puts them (text, attributes quoted either way, a comment, a script), a value from a project
// file of someone else's cannot start an element, leave its attribute or end its script. The
// owner's wording keeps its markup.
void TestGeneration::addressesNeverBecomeMarkup_data()
{
    QTest::addColumn<QString>("domain");
    QTest::addColumn<QString>("salesLetter");
    QTest::addColumn<QByteArray>("domainAs"); // as the page holds it
    QTest::addColumn<QByteArray>("salesLetterAs");
    QTest::newRow("ordinary addresses")
        << "www.example.com"
        << "http://www.example.com/sales.html?a=1&b=2" << QByteArray("www.example.com")
        << QByteArray("http://www.example.com/sales.html?a=1&amp;b=2");
    QTest::newRow("a script in the domain")
        << "x</script><script>window.pwned=1</script>"
        << "http://x/\"><script>pwned()</script>"
        << QByteArray("x&lt;/script&gt;&lt;script&gt;window.pwned=1&lt;/script&gt;")
        << QByteArray("http://x/&quot;&gt;&lt;script&gt;pwned()&lt;/script&gt;");
    QTest::newRow("quotes and a comment's end")
        << "a' onmouseover='pwned()' -->"
        << "b\" onclick=\"pwned()" << QByteArray("a&#39; onmouseover=&#39;pwned()&#39; --&gt;")
        << QByteArray("b&quot; onclick=&quot;pwned()");
}

void TestGeneration::addressesNeverBecomeMarkup()
{
    QFETCH(QString, domain);
    QFETCH(QString, salesLetter);
    QFETCH(QByteArray, domainAs);
    QFETCH(QByteArray, salesLetterAs);
    const QString picked = m_fixture->newFolder("mine") + "/addresses.html";
    writeBytes(picked, "<html><head><title>[DOMAIN]</title><taJAVASCRIPT></head><body>"
                       "<!-- [DOMAIN] --><a href=\"<taSALES LETTER URL>\" title='[DOMAIN]'>"
                       "<taSALES LETTER URL></a><script>var site = \"[DOMAIN]\";</script>"
                       "<taOPTIN FORM><footer>&copy; [DOMAIN] <taBODY></footer></body></html>");
    PageValues values = sampleValues();
    values.domain = domain;
    values.choiceURL[1] = salesLetter;
    values.body = QStringLiteral("<b>Bold</b> words");
    values.templateRowText = QStringLiteral("Browse...");
    values.templateRowTag = picked + "|User-chosen template|ffffff|n/a";
    QCOMPARE(generate(values).outcome, Outcome::Completed);

    const QByteArray page = readBytes(m_out + "/index.html");
    for (const QByteArray& place :
         {"<title>" + domainAs + "</title>", "<!-- " + domainAs + " -->",
          "title='" + domainAs + "'>", "var site = \"" + domainAs + "\";",
          "&copy; " + domainAs + " <b>Bold</b> words</footer>", "<a href=\"" + salesLetterAs + "\"",
          ">" + salesLetterAs + "</a>"})
        QVERIFY2(page.contains(place), qPrintable(place + "\n\n" + page));
    QVERIFY(!page.contains("pwned=1</script>"));
    QVERIFY(!page.contains("<script>pwned()"));
    // The notes are plain text: the domain stands in them as typed.
    QVERIFY(readBytes(m_out + "/READ-ME-NOW.txt").contains(domain.toLatin1()));
}

// A file of the site that is replaced keeps the rights its owner gave it: a sign-up script
// closed to the host's other users stays closed.
void TestGeneration::replacedFilesKeepTheirPermissions_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<int>("permissions");
    const int owner = int(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    QTest::newRow("lgsignup.php, 640") << "lgsignup.php" << (owner | int(QFileDevice::ReadGroup));
    QTest::newRow("index.html, 600") << "index.html" << owner;
    QTest::newRow("the notes, read-only")
        << "READ-ME-NOW.txt" << int(QFileDevice::ReadOwner | QFileDevice::ReadGroup);
}

void TestGeneration::replacedFilesKeepTheirPermissions()
{
    QFETCH(QString, name);
    QFETCH(int, permissions);
    QCOMPARE(generate(sampleValues()).outcome, Outcome::Completed);
    const QString file = m_out + "/" + name;
    const QByteArray before = readBytes(file);
    // The rights as the file system keeps them, without Qt's copies for the user.
    const auto rights = [](const QString& path) {
        return int(QFileInfo(path).permissions() &
                   ~(QFileDevice::ReadUser | QFileDevice::WriteUser | QFileDevice::ExeUser));
    };
    QVERIFY(QFile::setPermissions(file, QFileDevice::Permissions(permissions)));
    QCOMPARE(rights(file), permissions);
    m_desktop->answerYes();
    PageValues values = sampleValues();
    values.domain = QStringLiteral("another.example.org");
    values.productName = QStringLiteral("Another product");
    QCOMPARE(generate(values).outcome, Outcome::Completed);
    QCOMPARE(rights(file), permissions);
    // It is the new file, not the old one left in place.
    QVERIFY(readBytes(file) != before);
}

void TestGeneration::onlyIndexPresentAsksNothing()
{
    writeBytes(m_out + "/index.html", "old page");
    QCOMPARE(generate(sampleValues()).outcome, Outcome::Completed);
    QCOMPARE(m_desktop->questions(), QStringList());
    QVERIFY(readBytes(m_out + "/index.html").startsWith("<html>"));
}

void TestGeneration::resourceFolderRefused()
{
    const QStringList before = treeOf(m_fixture->resources());
    m_out = m_fixture->resources() + "/templates/..";
    const GenerationResult result = generate(sampleValues());
    QCOMPARE(result.outcome, Outcome::Stopped);
    QCOMPARE(result.dest, m_out);
    QCOMPARE(
        m_desktop->messages(),
        QStringList{"You can NOT save the generated files into that folder. That folder is for "
                    "Tandeo program files only. Please choose another."});
    QCOMPARE(treeOf(m_fixture->resources()), before);
}

void TestGeneration::resourceFolderRefusedThroughLink()
{
    const QStringList before = treeOf(m_fixture->resources());
    m_out = m_fixture->path("link-to-tautils");
    QVERIFY(QFile::link(m_fixture->resources(), m_out));
    QCOMPARE(generate(sampleValues()).outcome, Outcome::Stopped);
    QCOMPARE(m_desktop->messages().size(), 1);
    QVERIFY(m_desktop->messages().constFirst().startsWith("You can NOT save"));
    QCOMPARE(treeOf(m_fixture->resources()), before);
}

void TestGeneration::folderInsideResourceFolderAllowed()
{
    m_out = m_fixture->resources() + "/templates";
    QCOMPARE(generate(sampleValues()).outcome, Outcome::Completed);
    QVERIFY(QFileInfo::exists(m_out + "/index.html"));
    // The template's own image folder is neither moved nor changed.
    QVERIFY(QFileInfo::exists(m_out + "/fixture-img/logo.gif"));
    QVERIFY(!QFileInfo::exists(m_out + "/img"));
}

void TestGeneration::cancelledFolderDialog()
{
    m_out.clear();
    const GenerationResult result = generate(sampleValues());
    QCOMPARE(result.outcome, Outcome::Cancelled);
    QVERIFY(result.dest.isEmpty());
    QCOMPARE(m_desktop->messages(), QStringList());
}

void TestGeneration::folderDialogStart_data()
{
    // Folders by name under the fixture's root ("-" none, "resources" the resource folder,
    // "~" the home folder) or by absolute path.
    QTest::addColumn<QString>("last");
    QTest::addColumn<QString>("program");
    QTest::addColumn<QString>("documents");
    QTest::addColumn<QString>("expected");
    const auto row = [](const char* name, const char* last, const char* program,
                        const char* documents, const char* expected) {
        QTest::newRow(name) << QString::fromLatin1(last) << QString::fromLatin1(program)
                            << QString::fromLatin1(documents) << QString::fromLatin1(expected);
    };
    row("first run", "-", "/usr/bin", "docs", "docs");
    row("after a generation", "site", "/usr/bin", "docs", "site");
    row("the last site's folder is gone", "gone", "/usr/bin", "docs", "docs");
    row("no documents folder", "-", "/usr/bin", "-", "~");
    row("documents folder missing", "-", "/usr/bin", "gone", "~");
    // Installed under /usr, the program's own folder and the resource folder are never
    // offered, whatever named them.
    row("the last folder is the program's", "program", "program", "docs", "docs");
    row("documents are the program's folder", "-", "program", "program", "~");
    row("the last folder is the resource folder", "resources", "/usr/bin", "docs", "docs");
}

void TestGeneration::folderDialogStart()
{
    QFETCH(QString, last);
    QFETCH(QString, program);
    QFETCH(QString, documents);
    QFETCH(QString, expected);
    platform::setResourceFolder(m_fixture->resources());
    const auto guard = qScopeGuard([] { platform::setResourceFolder(QString()); });
    const QDir root(m_fixture->newFolder(QStringLiteral("start")));
    for (const char* name : {"site", "docs", "program"})
        QVERIFY(root.mkpath(QString::fromLatin1(name)));
    const auto place = [&](const QString& name) {
        if (name == QLatin1String("-"))
            return QString();
        if (name == QLatin1String("~"))
            return QDir::homePath();
        if (name == QLatin1String("resources"))
            return m_fixture->resources();
        if (name.startsWith(QLatin1Char('/')))
            return name;
        return root.filePath(name);
    };
    QCOMPARE(generator::outputFolderStart(place(last), place(program), place(documents)),
             place(expected));
}

void TestGeneration::missingResourceFolder()
{
    const GenerationResult result = generator::generateSite(
        sampleValues(), m_fixture->path("nothing-here"), QStringLiteral("/app"), *m_desktop);
    QCOMPARE(result.outcome, Outcome::Stopped);
    QCOMPARE(m_desktop->messages(),
             QStringList{"The folder 'tautils' can not be found. You may need to reinstall the "
                         "application."});
    QVERIFY(result.dest.isEmpty()); // no folder was asked for
}

void TestGeneration::missingPickedTemplate_data()
{
    QTest::addColumn<QString>("rowText");
    QTest::addColumn<QString>("tag");
    QTest::newRow("nothing picked") << "Browse..."
                                    << "";
    QTest::newRow("file gone") << "browse..."
                               << "/no/such/page.html|User-chosen template|ffffff|n/a";
}

void TestGeneration::missingPickedTemplate()
{
    QFETCH(QString, rowText);
    QFETCH(QString, tag);
    PageValues values = sampleValues();
    values.templateRowText = rowText;
    values.templateRowTag = tag;
    QCOMPARE(generate(values).outcome, Outcome::Stopped);
    QCOMPARE(m_desktop->messages(),
             QStringList{"Sorry, the HTML template you chose could not be found. Please make a "
                         "different choice."});
    // Nothing is written without a template.
    QCOMPARE(treeOf(m_out), QStringList());
}

void TestGeneration::pickedTemplate()
{
    // A page of the user's own named with several full stops: its images are looked for in the
    // resource folder's templates under the part before the first one.
    const QString picked = m_fixture->newFolder("mine") + "/my.page.v2.html";
    writeBytes(picked, "<html><head></head><body><taHEADLINE><taOPTIN FORM></body></html>");
    QDir(m_fixture->resources()).mkpath("templates/my-img");
    writeBytes(m_fixture->resources() + "/templates/my-img/pic.gif", "pic");
    PageValues values = sampleValues();
    values.templateRowText = QStringLiteral("Browse...");
    values.templateRowTag = picked + "|User-chosen template|ffffff|n/a";
    QCOMPARE(generate(values).outcome, Outcome::Completed);
    QCOMPARE(readBytes(m_out + "/index.html"), "<html><head>" + kSampleHeadTags +
                                                   "</head><body>Big Headline" + kForm +
                                                   "</body></html>");
    QCOMPARE(readBytes(m_out + "/img/pic.gif"), QByteArray("pic"));
}

void TestGeneration::imageFolderKeptWhenImgExists()
{
    QDir(m_out).mkpath("img");
    writeBytes(m_out + "/img/mine.gif", "mine");
    QCOMPARE(generate(sampleValues()).outcome, Outcome::Completed);
    QCOMPARE(treeOf(m_out + "/img"), QStringList{"mine.gif"});
    QCOMPARE(treeOf(m_out + "/fixture-img"), (QStringList{"icons", "icons/dot.png", "logo.gif"}));
}

void TestGeneration::missingSupportFile()
{
    const QString form = m_fixture->resources() + "/optinForm.html";
    QVERIFY(QFile::remove(form));
    const GenerationResult result = generate(sampleValues());
    QCOMPARE(result.outcome, Outcome::Failed);
    QCOMPARE(m_desktop->messages().size(), 1);
    const QString message = m_desktop->messages().constFirst();
    QVERIFY2(message.startsWith("The file \"" + form + "\" could not be read: "),
             qPrintable(message));
    QVERIFY2(message.contains("No such file"), qPrintable(message));
    QVERIFY2(message.endsWith(" Nothing was written."), qPrintable(message));
    // Every input is read before anything is written.
    QCOMPARE(treeOf(m_out), QStringList());
}

void TestGeneration::unwritableOutput()
{
    // A folder where the page should go: it cannot be replaced, and nothing of the new site is
    // left beside it.
    QDir(m_out).mkpath("index.html");
    const GenerationResult result = generate(sampleValues());
    QCOMPARE(result.outcome, Outcome::Failed);
    const QString message = m_desktop->messages().value(0);
    QVERIFY2(message.startsWith("The file \"" + m_out + "/index.html\" could not be written: "),
             qPrintable(message));
    QVERIFY2(message.endsWith(" Nothing was written."), qPrintable(message));
    QCOMPARE(treeOf(m_out), QStringList{"index.html"});
    QCOMPARE(stagingLeftOver(m_out), QStringList());
}

void TestGeneration::templateInDeclaredCharset_data()
{
    QTest::addColumn<QByteArray>("charset");
    QTest::addColumn<QByteArray>("declaration");
    QTest::addColumn<QString>("own");        // the template's own text
    QTest::addColumn<QString>("headline");   // typed, with a character the charset cannot hold
    QTest::addColumn<QString>("written");    // the headline as the page holds it
    QTest::addColumn<QString>("ownWritten"); // the template's text as the page holds it
    QTest::newRow("KOI8-R, meta charset")
        << QByteArray("KOI8-R") << QByteArray("<meta charset=\"koi8-r\">")
        << QStringLiteral(
               "\u0420\u0443\u0441\u0441\u043A\u0438\u0439 \u0442\u0435\u043A\u0441\u0442")
        << QStringLiteral("\u0416 \u2605") << QStringLiteral("&#x416; &#x2605;")
        << QStringLiteral("&#x420;&#x443;&#x441;&#x441;&#x43A;&#x438;&#x439; "
                          "&#x442;&#x435;&#x43A;&#x441;&#x442;");
    QTest::newRow("Shift_JIS, http-equiv")
        << QByteArray("Shift_JIS")
        << QByteArray("<meta http-equiv=\"Content-Type\" content=\"text/html; charset=Shift_JIS\">")
        << QStringLiteral("\u65E5\u672C\u8A9E\u306E\u30DA\u30FC\u30B8")
        << QStringLiteral("\u6771\u4EAC \u00E9") << QStringLiteral("&#x6771;&#x4EAC; &#xE9;")
        << QStringLiteral("&#x65E5;&#x672C;&#x8A9E;&#x306E;&#x30DA;&#x30FC;&#x30B8;");
    QTest::newRow("ISO-8859-15") << QByteArray("ISO-8859-15")
                                 << QByteArray("<meta charset='iso-8859-15'>")
                                 << QStringLiteral("\u20AC \u0160\u017D\u0152")
                                 << QStringLiteral("\u0153 \u2605")
                                 << QStringLiteral("&#x153; &#x2605;")
                                 << QStringLiteral("&#x20AC; &#x160;&#x17D;&#x152;");
}

void TestGeneration::templateInDeclaredCharset()
{
    QFETCH(QByteArray, charset);
    QFETCH(QByteArray, declaration);
    QFETCH(QString, own);
    QFETCH(QString, headline);
    QFETCH(QString, written);
    QFETCH(QString, ownWritten);
    QStringEncoder encoder(charset.constData());
    QVERIFY(encoder.isValid());
    const QString head = "<html><head>" + QString::fromLatin1(declaration) + "</head><body>";
    writeBytes(m_fixture->resources() + "/templates/declared.html",
               encoder.encode(head + own + "|<taHEADLINE>|<taOPTIN FORM></body></html>"));
    PageValues values = sampleValues();
    values.templateRowText = QStringLiteral("Declared");
    values.templateRowTag = QStringLiteral("declared|In its own charset|ffffff|Tests");
    values.headline = headline;
    QCOMPARE(generate(values).outcome, Outcome::Completed);
    // The template's text comes through as the same characters, each a character reference
    // that reads alike in the charset it declares and in any other a server may name.
    const QByteArray expected =
        (head + ownWritten + "|" + written + "|" + QString::fromLatin1(kForm) + "</body></html>")
            .toLatin1();
    QCOMPARE(withoutHeadTags(readBytes(m_out + "/index.html")), expected);
}

void TestGeneration::settingsHoldAnyCharacter()
{
    // Values read from a project file may hold line breaks, quotes and the separator; each
    // setting of the sign-up script still takes exactly its line.
    PageValues values = sampleValues();
    values.choiceURL[0] = QStringLiteral("http://c1\r\n/x|y'\"\\");
    values.choiceURL[2] = QStringLiteral("http://c3\nTHANKS|http://evil.example/");
    values.thanksURL = QStringLiteral("http://[DOMAIN]/thanks \u2605");
    values.thanksChecked = true;
    values.domain = QStringLiteral("ex\u00E9.com");
    QCOMPARE(generate(values).outcome, Outcome::Completed);
    const QMap<QString, QString> settings = signupSettings(m_out + "/lgsignup.php");
    QCOMPARE(settings.size(), 17);
    QCOMPARE(settings.value("CHOICE1"), values.choiceURL[0]);
    QCOMPARE(settings.value("CHOICE3"), values.choiceURL[2]);
    // "[DOMAIN]" comes after "[THANKS URL]", so a thanks URL holding it gets the domain.
    QCOMPARE(settings.value("THANKS"), QStringLiteral("http://ex\u00E9.com/thanks \u2605"));
    QCOMPARE(settings.value("DOMAIN"), values.domain);
}

void TestGeneration::domainInsideScriptValues()
{
    PageValues values = sampleValues();
    values.domain = QStringLiteral(" ex\"am'ple.com ");
    values.salutation = QStringLiteral("Friend of [Domain] [fname]");
    values.salesLetterURL = QStringLiteral("http://[DOMAIN]/s?to=[DEFAULT SALUTATION]");
    QCOMPARE(generate(values).outcome, Outcome::Completed);
    // The domain is filled in before the value is escaped for the script, so a quote in it
    // ends no string, and the script on its own (as Insert Code uses it) is complete. No
    // bracket survives escaping, so no later replacement reaches into a script value.
    const QByteArray salutation = "Friend of ex\\\"am\\'ple.com \\u005Bfname\\u005D";
    QCOMPARE(readBytes(m_out + "/tandeo.js"),
             "<script type=\"text/javascript\">\nvar fname = \"" + salutation + "\";\n</script>\n");
    QVERIFY(
        readBytes(m_out + "/tandeolg.js")
            .contains("var salesLetter = 'http://ex\\\"am\\'ple.com/s?to=" + salutation + "';"));
    for (const char* name : {"tandeo.js", "tandeolg.js", "index.html"}) {
        const QString written = text(m_out + "/" + name);
        QVERIFY2(!written.contains("[domain]", Qt::CaseInsensitive), name);
        QVERIFY2(!written.contains("[fname]", Qt::CaseInsensitive), name);
    }
    QVERIFY(readBytes(m_out + "/index.html").contains(salutation));
}

void TestGeneration::noUsableTemplate_data()
{
    QTest::addColumn<QString>("rowText");
    QTest::addColumn<QString>("tag");
    QTest::addColumn<QByteArray>("templateText"); // written as templates/own.html when not empty
    QTest::addColumn<QString>("message");
    QTest::newRow("no catalogue") << "No HTML templates found."
                                  << "" << QByteArray() << "the template catalogue";
    QTest::newRow("template without a form")
        << "Own"
        << "own|No form|ffffff|Tests"
        << QByteArray("<html><head></head><body><taHEADLINE></body></html>")
        << "has no place for the sign-up form";
    QTest::newRow("catalogue template missing")
        << "Gone"
        << "gone|Missing|ffffff|Tests" << QByteArray() << "/templates/gone.html";
}

void TestGeneration::noUsableTemplate()
{
    QFETCH(QString, rowText);
    QFETCH(QString, tag);
    QFETCH(QByteArray, templateText);
    QFETCH(QString, message);
    if (!templateText.isEmpty())
        writeBytes(m_fixture->resources() + "/templates/own.html", templateText);
    PageValues values = sampleValues();
    values.templateRowText = rowText;
    values.templateRowTag = tag;
    const GenerationResult result = generate(values);
    QCOMPARE(result.outcome, rowText == "Gone" ? Outcome::Failed : Outcome::Stopped);
    QVERIFY(!result.recordsDest);
    QCOMPARE(m_desktop->messages().size(), 1);
    QVERIFY2(m_desktop->messages().constFirst().contains(message),
             qPrintable(m_desktop->messages().constFirst()));
    // The check comes before any file is written.
    QCOMPARE(treeOf(m_out), QStringList());
}

void TestGeneration::fullDiskOverEarlierSite()
{
    // The site as it is written with room enough.
    const QString reference = m_fixture->newFolder("reference");
    m_desktop->answerFolder(reference);
    QCOMPARE(
        generator::generateSite(sampleValues(), m_fixture->resources(), "/app", *m_desktop).outcome,
        Outcome::Completed);
    const QStringList site = treeOf(reference);
    qint64 size = 0;
    for (const QString& name : site)
        size += QFileInfo(reference + "/" + name).isFile()
                    ? QFileInfo(reference + "/" + name).size()
                    : 0;

    // With less and less room over an earlier site: every file is the old one or the whole new
    // one, and the old images stay until the new site is complete.
    const QStringList earlier{"READ-ME-NOW.txt", "img",       "img/old.gif", "index.html",
                              "lgsignup.php",    "tandeo.js", "tandeolg.js"};
    // The earlier image is an earlier template's.
    QDir(m_fixture->resources()).mkpath("templates/earlier-img");
    writeBytes(m_fixture->resources() + "/templates/earlier-img/old.gif", "old img/old.gif");
    for (qint64 free = 0; free <= size + 1000; free += 97) {
        m_desktop->clear();
        const QString out = m_fixture->newFolder(QStringLiteral("earlier-%1").arg(free));
        for (const QString& name : earlier)
            if (name == "img")
                QDir(out).mkpath(name);
            else
                writeBytes(out + "/" + name, "old " + name.toLatin1());
        m_desktop->answerFolder(out);
        m_desktop->answerYes();
        platform::testing::simulateFreeSpace(free);
        const GenerationResult result =
            generator::generateSite(sampleValues(), m_fixture->resources(), "/app", *m_desktop);
        platform::testing::simulateFreeSpace(-1);
        for (const QString& name : treeOf(out)) {
            if (QFileInfo(out + "/" + name).isDir())
                continue;
            const QByteArray bytes = readBytes(out + "/" + name);
            QVERIFY2(bytes == "old " + name.toLatin1() ||
                         withoutSecret(bytes) == withoutSecret(readBytes(reference + "/" + name)),
                     qPrintable(QStringLiteral("%1 with %2 bytes free").arg(name).arg(free)));
        }
        if (result.outcome == Outcome::Completed) {
            QCOMPARE(treeOf(out), site);
            QVERIFY(free >= size);
            QCOMPARE(m_desktop->messages(), QStringList());
            break;
        }
        QCOMPARE(result.outcome, Outcome::Failed);
        QVERIFY(!result.recordsDest);
        QCOMPARE(treeOf(out), earlier);
        const QString message = m_desktop->messages().value(0);
        QVERIFY2(message.startsWith("The file \"" + out + "/") &&
                     message.contains("could not be written: No space left on device."),
                 qPrintable(message));
        QVERIFY(free < size + 1000);
    }
}

void TestGeneration::fullFileSystem()
{
    // The real thing: an earlier site on a file system that is full.
    SmallFileSystem disk(64 * 1024);
    if (!disk.isMounted())
        QSKIP(qPrintable(disk.whyNot()));
    m_out = disk.path();
    writeBytes(m_out + "/lgsignup.php", "old script");
    writeBytes(m_out + "/index.html", "old page");
    fillUp(m_out, 1);
    m_desktop->answerYes();
    const GenerationResult result = generate(sampleValues());
    QCOMPARE(result.outcome, Outcome::Failed);
    QVERIFY2(m_desktop->messages().value(0).contains("No space left on device"),
             qPrintable(m_desktop->messages().value(0)));
    QCOMPARE(readBytes(m_out + "/lgsignup.php"), QByteArray("old script"));
    QCOMPARE(readBytes(m_out + "/index.html"), QByteArray("old page"));
    QCOMPARE(treeOf(m_out), (QStringList{"filler", "index.html", "lgsignup.php"}));
    // With room again, the same generation completes.
    QVERIFY(QFile::remove(m_out + "/filler"));
    m_desktop->answerYes();
    QCOMPARE(generate(sampleValues()).outcome, Outcome::Completed);
    QVERIFY(readBytes(m_out + "/index.html").startsWith("<html>"));
}

void TestGeneration::badAddressRefused_data()
{
    QTest::addColumn<QString>("field"); // "ar", "choice" (the third) or "copy"
    QTest::addColumn<QString>("value");
    QTest::addColumn<QString>("named"); // how the message names the field

    const QList<std::pair<QString, QString>> fields = {
        {QStringLiteral("ar"), QStringLiteral("The AR Email Address")},
        {QStringLiteral("choice"), QStringLiteral("The autoresponder address of choice 3")},
        {QStringLiteral("copy"), QStringLiteral("The \"Copy each sign-up to\" address")}};
    const QList<std::pair<const char*, QString>> kinds = {
        {"mailto", QStringLiteral("mailto:subscribe@example.com")},
        {"two addresses", QStringLiteral("a@x.com, b@y.com")},
        {"two addresses with a semicolon", QStringLiteral("a@x.com;b@y.com")},
        {"line break", QStringLiteral("a@x.com\nBcc: b@y.com")},
        {"name and address", QStringLiteral("Ann <ann@example.com>")},
        {"domain without a dot", QStringLiteral("ann@localhost")},
        {"no at sign", QStringLiteral("ann.example.com")},
        {"text direction override", QStringLiteral("ann@exa\u202Emple.com")},
        {"letters outside ASCII", QStringLiteral("j\u00FCrgen@example.com")},
        {"too long", QString(250, QLatin1Char('a')) + QStringLiteral("@x.com")},
    };
    for (const auto& [field, named] : fields)
        for (const auto& [kind, value] : kinds)
            QTest::addRow("%s: %s", qPrintable(field), kind) << field << value << named;
    QTest::newRow("ar: empty") << "ar"
                               << "  "
                               << "The AR Email Address";
}

void TestGeneration::badAddressRefused()
{
    QFETCH(QString, field);
    QFETCH(QString, value);
    QFETCH(QString, named);
    PageValues values = sampleValues();
    values.choicesMode = true;
    if (field == QLatin1String("ar"))
        values.arAddress = value;
    else if (field == QLatin1String("choice"))
        values.choiceAR[2] = value;
    else
        values.copyTo = value;
    QVERIFY(writeBytes(m_out + "/lgsignup.php", "earlier"));

    // Refused before the folder dialog: nothing is asked, nothing in the folder changes.
    const GenerationResult result =
        generator::generateSite(values, m_fixture->resources(), QStringLiteral("/app"), *m_desktop);
    QCOMPARE(result.outcome, Outcome::Stopped);
    QVERIFY(result.dest.isEmpty());
    QCOMPARE(m_desktop->messages().size(), 1);
    const QString message = m_desktop->messages().constFirst();
    QVERIFY2(message.startsWith(named), qPrintable(message));
    QVERIFY2(message.contains(value.trimmed()), qPrintable(message));
    QCOMPARE(treeOf(m_out), QStringList{"lgsignup.php"});
    QCOMPARE(readBytes(m_out + "/lgsignup.php"), QByteArray("earlier"));
}

void TestGeneration::unusualAddressesAccepted()
{
    // Addresses the sign-up script takes must generate, however odd they look.
    PageValues values = sampleValues();
    values.arAddress = QStringLiteral(" -ulla@example.com ");
    values.choiceAR = {QStringLiteral("+news@lists.example.org"), QStringLiteral("=x@example.com"),
                       QString(), QStringLiteral("o'brien@example.ie"),
                       QStringLiteral("a@[192.0.2.1]")};
    values.copyTo = QStringLiteral("first.last+tag@xn--bcher-kva.example");
    QCOMPARE(generate(values).outcome, Outcome::Completed);
    QCOMPARE(m_desktop->messages(), QStringList());
    const QMap<QString, QString> settings = signupSettings(m_out + "/lgsignup.php");
    QCOMPARE(settings.value("AR"), QStringLiteral("-ulla@example.com"));
    QCOMPARE(settings.value("AR3"), QString());
}

TANDEO_TEST_MAIN(TestGeneration)
#include "tst_generation.moc"

void TestGeneration::fullDiskLeavesTheFolderAsItWas_data()
{
    QTest::addColumn<QString>("folder"); // on the small disk; empty: the disk itself
    QTest::addColumn<bool>("earlierSite");
    QTest::newRow("a new folder") << QStringLiteral("garden") << false;
    QTest::newRow("an earlier site") << QStringLiteral("garden") << true;
    // Its parent is another disk: the new site is staged inside it.
    QTest::newRow("an earlier site on a disk of its own") << QString() << true;
}

// A real small disk with less and less room: the folder holds its earlier site (or stays
// empty), never a part of the new one, and nothing staged is left behind; with room enough it
// holds the whole new site.
void TestGeneration::fullDiskLeavesTheFolderAsItWas()
{
    QFETCH(QString, folder);
    QFETCH(bool, earlierSite);
    const QString reference = m_fixture->newFolder("reference");
    m_desktop->answerFolder(reference);
    QCOMPARE(
        generator::generateSite(sampleValues(), m_fixture->resources(), "/app", *m_desktop).outcome,
        Outcome::Completed);
    const QMap<QString, QByteArray> earlier{{"index.html", "old page"},
                                            {"lgsignup.php", "old script"},
                                            {"tandeo.js", "old personalisation"}};
    // The earlier image is an earlier template's.
    QDir(m_fixture->resources()).mkpath("templates/earlier-img");
    writeBytes(m_fixture->resources() + "/templates/earlier-img/old.gif", "old image");

    bool completed = false;
    int failures = 0;
    for (qint64 left = 0; left <= 256 * 1024 && !completed; left += 8 * 1024) {
        SmallFileSystem disk(256 * 1024);
        if (!disk.isMounted())
            QSKIP(qPrintable(disk.whyNot()));
        const QString out = folder.isEmpty() ? disk.path() : disk.path() + "/" + folder;
        QVERIFY(QDir().mkpath(out));
        if (earlierSite) {
            QVERIFY(QDir(out).mkpath("img"));
            QVERIFY(writeBytes(out + "/img/old.gif", "old image"));
            for (auto it = earlier.cbegin(); it != earlier.cend(); ++it)
                QVERIFY(writeBytes(out + "/" + it.key(), it.value()));
        }
        const QStringList before = treeOf(out);
        fillUp(disk.path(), left);
        m_desktop->clear();
        m_desktop->answerFolder(out);
        if (earlierSite)
            m_desktop->answerYes();
        const GenerationResult result =
            generator::generateSite(sampleValues(), m_fixture->resources(), "/app", *m_desktop);
        QVERIFY(m_desktop->allAnswersUsed());
        QCOMPARE(stagingLeftOver(out), QStringList());
        QFile::remove(disk.path() + "/filler");
        if (result.outcome == Outcome::Completed) {
            completed = true;
            // The earlier images went with the earlier site.
            QCOMPARE(treeOf(out), treeOf(reference));
            continue;
        }
        const QString context = QStringLiteral("%1 bytes left").arg(left);
        QVERIFY2(result.outcome == Outcome::Failed, qPrintable(context));
        ++failures;
        QVERIFY2(treeOf(out) == before, qPrintable(context));
        if (earlierSite) {
            for (auto it = earlier.cbegin(); it != earlier.cend(); ++it)
                QCOMPARE(readBytes(out + "/" + it.key()), it.value());
            QCOMPARE(readBytes(out + "/img/old.gif"), QByteArray("old image"));
        }
        const QString message = m_desktop->messages().value(0);
        QVERIFY2(message.startsWith("The file \"" + out + "/") &&
                     message.endsWith("could not be written: No space left on device. Nothing "
                                      "was written."),
                 qPrintable(context + ": " + message));
    }
    QVERIFY2(completed, "the site was not written on the largest disk");
    QVERIFY2(failures > 1, "the disk never filled up during a generation");
}

void TestGeneration::doubtfulAddresses_data()
{
    QTest::addColumn<QString>("field"); // thanks, choice3 or privacy
    QTest::addColumn<QString>("url");
    QTest::addColumn<bool>("choicesMode");
    QTest::addColumn<QString>("existing");   // a file made in the output folder first
    QTest::addColumn<QString>("suggestion"); // empty: no warning

    QTest::newRow("https address") << "thanks"
                                   << "https://example.com/thanks.html" << false << ""
                                   << "";
    QTest::newRow("site path") << "thanks"
                               << "/thanks.html" << false << ""
                               << "";
    QTest::newRow("domain without scheme") << "thanks"
                                           << "www.example.com/thanks.html" << false << ""
                                           << "https://www.example.com/thanks.html";
    QTest::newRow("file name, not in the folder") << "thanks"
                                                  << "thanks.html" << false << ""
                                                  << "https://example.com/thanks.html";
    QTest::newRow("file name in the folder") << "thanks"
                                             << "thanks.html" << false << "thanks.html"
                                             << "";
    QTest::newRow("relative path with query, in the folder")
        << "thanks"
        << "pages/thanks.html?from=list#top" << false << "pages/thanks.html"
        << "";
    QTest::newRow("another scheme") << "thanks"
                                    << "ftp://example.com/thanks.html" << false << ""
                                    << "https://example.com/thanks.html";
    QTest::newRow("choice page in choices mode") << "choice3"
                                                 << "example.com/c3.html" << true << ""
                                                 << "https://example.com/c3.html";
    QTest::newRow("choice page in sales-letter mode") << "choice3"
                                                      << "example.com/c3.html" << false << ""
                                                      << "";
    QTest::newRow("privacy policy without scheme") << "privacy"
                                                   << "example.com/privacy.html" << false << ""
                                                   << "https://example.com/privacy.html";
}

void TestGeneration::doubtfulAddresses()
{
    QFETCH(QString, field);
    QFETCH(QString, url);
    QFETCH(bool, choicesMode);
    QFETCH(QString, existing);
    QFETCH(QString, suggestion);

    PageValues values = sampleValues();
    values.choicesMode = choicesMode;
    if (field == QLatin1String("thanks")) {
        values.thanksChecked = true;
        values.thanksURL = QLatin1Char(' ') + url + QLatin1Char(' ');
    } else if (field == QLatin1String("choice3")) {
        values.choiceURL[2] = url;
    } else {
        values.privacyURL = url;
    }
    if (!existing.isEmpty()) {
        const QString file = QDir(m_out).filePath(existing);
        QVERIFY(QDir().mkpath(QFileInfo(file).path()));
        QVERIFY(writeBytes(file, "<html></html>"));
    }
    if (!suggestion.isEmpty())
        m_desktop->answerYes(); // Continue

    QCOMPARE(generate(values).outcome, Outcome::Completed);
    const QStringList questions = m_desktop->questions();
    if (suggestion.isEmpty()) {
        QCOMPARE(questions, QStringList());
        return;
    }
    QCOMPARE(questions.size(), 1);
    QVERIFY2(questions[0].contains(url + QStringLiteral("\n    perhaps you meant ") + suggestion),
             qPrintable(questions[0]));
    QCOMPARE(m_desktop->shown.at(1).icon, platform::Icon::Caution);
}

void TestGeneration::doubtfulAddressCancelled()
{
    // Cancel leaves the folder as it was: no overwrite question, nothing deleted or written.
    QVERIFY(writeBytes(m_out + "/tandeo.js", "earlier"));
    PageValues values = sampleValues();
    values.thanksChecked = true;
    values.thanksURL = QStringLiteral("www.example.com/thanks.html");
    values.choicesMode = true;
    values.choiceURL[0] = QStringLiteral("choice1.html");
    m_desktop->answerNo(); // Cancel
    QCOMPARE(generate(values).outcome, Outcome::Stopped);
    // Both addresses are named in the one warning.
    QCOMPARE(m_desktop->questions().size(), 1);
    QVERIFY(m_desktop->questions()[0].contains("Thanks page: www.example.com/thanks.html"));
    QVERIFY(m_desktop->questions()[0].contains("Choice 1 page: choice1.html"));
    QCOMPARE(treeOf(m_out), QStringList{"tandeo.js"});
    QCOMPARE(readBytes(m_out + "/tandeo.js"), QByteArray("earlier"));
}

void TestGeneration::privacyConsent_data()
{
    QTest::addColumn<QString>("url");
    QTest::addColumn<QByteArray>("line"); // what stands where the form holds the token
    QTest::newRow("none") << "  " << QByteArray();
    QTest::newRow("an address with markup characters")
        << " https://example.com/privacy?a=1&b=\"x\" "
        << QByteArray(
               "<tr class=\"style4\"><td colspan=\"2\" class=\"tdo-consent\">By signing up "
               "you accept our <a href=\"https://example.com/privacy?a=1&amp;b=&quot;x&quot;\">"
               "privacy policy</a>.</td></tr>");
}

void TestGeneration::privacyConsent()
{
    QFETCH(QString, url);
    QFETCH(QByteArray, line);
    PageValues values = sampleValues();
    values.privacyURL = url;
    QCOMPARE(generate(values).outcome, Outcome::Completed);
    QVERIFY(readBytes(m_out + "/index.html").contains("</td></tr>" + line + "</table></form>"));
}

void TestGeneration::headlineSplitTest_data()
{
    QTest::addColumn<QString>("headlineB");
    QTest::addColumn<QByteArray>("heading"); // the <h1> as written
    QTest::addColumn<QString>("split");      // the sign-up script's setting
    const QByteArray plain = "<h1>Big Headline</h1>";
    QTest::newRow("no second headline") << QString() << plain << QString();
    QTest::newRow("only spaces") << QStringLiteral(" \n ") << plain << QString();
    QTest::newRow("a second headline")
        << QStringLiteral(" Second <em>one</em> ")
        << QByteArray("<h1><span class=\"tdo-headlines\" style=\"display:inline-grid\">"
                      "<span class=\"tdo-headline\" style=\"grid-area:1/1\">Big Headline</span>"
                      "<span class=\"tdo-headline-b\" style=\"grid-area:1/1;visibility:hidden\">"
                      "Second <em>one</em></span></span></h1>")
        // The first 16 hex digits of SHA-256 over both headlines, trimmed, a line apart: a new
        // pair begins a new test on the server.
        << QStringLiteral("e85743c9379d69fa");
}

void TestGeneration::headlineSplitTest()
{
    QFETCH(QString, headlineB);
    QFETCH(QByteArray, heading);
    QFETCH(QString, split);
    // The headline in the page's title, in an attribute, in a script's string and in a comment,
    // where only text can stand, and in the page's body.
    const QString picked = m_fixture->newFolder("mine") + "/split.html";
    writeBytes(picked,
               "<html><head><TITLE lang=\"en\"><taHEADLINE> | Shop</TITLE>"
               "<meta name=\"description\" content=\"<taHEADLINE>\"><taJAVASCRIPT>"
               "</head><body><!-- <taHEADLINE> --><h1><taHEADLINE></h1>"
               "<script>var shown = \"<taHEADLINE>\";</script><taOPTIN FORM></body></html>");
    PageValues values = sampleValues();
    values.headlineB = headlineB;
    values.templateRowText = QStringLiteral("Browse...");
    values.templateRowTag = picked + "|User-chosen template|ffffff|n/a";
    QCOMPARE(generate(values).outcome, Outcome::Completed);

    const QByteArray page = readBytes(m_out + "/index.html");
    QVERIFY2(page.contains("<TITLE lang=\"en\">Big Headline | Shop</TITLE>"), page.constData());
    QVERIFY(page.contains("<meta name=\"description\" content=\"Big Headline\">"));
    QVERIFY(page.contains("<!-- Big Headline -->"));
    QVERIFY(page.contains("<script>var shown = \"Big Headline\";</script>"));
    QVERIFY2(page.contains(heading), page.constData());
    // The split test's script stands before the script whose request names the headline, in
    // the page only.
    const qsizetype script = page.indexOf("/* the headline split test */");
    QCOMPARE(script >= 0, !split.isEmpty());
    if (script >= 0)
        QVERIFY(script < page.indexOf(readBytes(m_fixture->resources() + "/tandeolg.js").left(40)));
    QVERIFY(!QFile::exists(m_out + "/tdoheadline.js"));
    QCOMPARE(signupSettings(m_out + "/lgsignup.php").value(QStringLiteral("SPLIT")), split);
}

void TestGeneration::serverRules_data()
{
    QTest::addColumn<QByteArray>("before"); // the folder's .htaccess, none when null
    QTest::addColumn<QByteArray>("head");   // what comes before the site's rules afterwards
    QTest::addColumn<QByteArray>("tail");   // and after them
    QTest::newRow("none") << QByteArray() << QByteArray() << QByteArray();
    QTest::newRow("the owner's, kept byte for byte")
        << QByteArray("AddHandler application/x-httpd-php81 .php\r\n# caf\xE9\r\n")
        << QByteArray("AddHandler application/x-httpd-php81 .php\r\n# caf\xE9\r\n\n")
        << QByteArray();
    QTest::newRow("without a last line end")
        << QByteArray("Options -Indexes") << QByteArray("Options -Indexes\n\n") << QByteArray();
    QTest::newRow("an earlier block replaced where it stands")
        << QByteArray(
               "Options -Indexes\n# BEGIN Tandeo\nExpiresActive On\n# END Tandeo\nDirectoryIndex "
               "index.html\n")
        << QByteArray("Options -Indexes\n") << QByteArray("DirectoryIndex index.html\n");
}

void TestGeneration::serverRules()
{
    QFETCH(QByteArray, before);
    QFETCH(QByteArray, head);
    QFETCH(QByteArray, tail);
    if (!before.isNull())
        QVERIFY(writeBytes(m_out + "/.htaccess", before));
    QCOMPARE(generate(sampleValues()).outcome, Outcome::Completed);
    const QByteArray rules = readBytes(m_out + "/.htaccess");
    QVERIFY2(rules.startsWith(head + "# BEGIN Tandeo\n"), rules.constData());
    QVERIFY2(rules.endsWith("# END Tandeo\n" + tail), rules.constData());
    // Every directive of the site's rules stands inside an <IfModule> block, so that a server
    // without the module serves the site as before.
    const QByteArray block = rules.mid(head.size(), rules.size() - head.size() - tail.size());
    int depth = 0;
    for (const QByteArray& raw : block.split('\n')) {
        const QByteArray line = raw.trimmed();
        if (line.startsWith("<IfModule "))
            ++depth;
        else if (line == "</IfModule>")
            --depth;
        else if (!line.isEmpty() && !line.startsWith('#'))
            QVERIFY2(depth > 0, line.constData());
    }
    QCOMPARE(depth, 0);
    QVERIFY(block.contains("DEFLATE"));
    QVERIFY(block.contains("Cache-Control"));
    // A second generation finds its own block and writes it anew: still one.
    m_desktop->answerYes();
    QCOMPARE(generate(sampleValues()).outcome, Outcome::Completed);
    QCOMPARE(readBytes(m_out + "/.htaccess"), rules);
}

void TestGeneration::serverRulesTooLarge()
{
    // An .htaccess far beyond any server's rules is not read: the owner is told, and the folder
    // stays as it was.
    QFile rules(m_out + "/.htaccess");
    QVERIFY(rules.open(QIODevice::WriteOnly));
    QVERIFY(rules.resize(2 * 1024 * 1024));
    rules.close();
    QCOMPARE(generate(sampleValues()).outcome, Outcome::Failed);
    QCOMPARE(m_desktop->messages(),
             QStringList{QStringLiteral("The file \"%1/.htaccess\" could not be read: it is larger "
                                        "than 1 MB, more than any web server's rules. Nothing was "
                                        "written.")
                             .arg(m_out)});
    QCOMPARE(treeOf(m_out), QStringList{".htaccess"});
    QCOMPARE(QFileInfo(rules).size(), 2 * 1024 * 1024);
}

void TestGeneration::everyServedFileIsAscii()
{
    // What a server sends of the site reads the same under any charset it names: ASCII
    // throughout, the owner's words as references and escapes.
    PageValues values = sampleValues();
    values.headline = QStringLiteral(
        "Caf\u00E9 owners: se\u00F1or M\u00FCller\u2019s cr\u00E8me br\u00FBl\u00E9e");
    values.salutation = QStringLiteral("Se\u00F1or");
    values.body = QStringLiteral(
        "<style>b::after{content:\"\u2713\"}</style><script>var s='\u00E9';</script>\u00E9");
    values.choicesMode = true;
    values.display[0] = QStringLiteral("Cr\u00E8me. Br\u00FBl\u00E9e");
    values.salesLetterURL = QStringLiteral("http://example.com/caf\u00E9.html");
    values.audio = 1;
    QCOMPARE(generate(values).outcome, Outcome::Completed);
    for (const char* name :
         {"index.html", "tandeo.js", "tandeolg.js", "tdoaudio.js", "lgsignup.php"}) {
        const QByteArray bytes = readBytes(m_out + "/" + name);
        QVERIFY2(platform::isAscii(bytes), name);
    }
    const QByteArray page = readBytes(m_out + "/index.html");
    QVERIFY(page.contains("|Caf&#xE9; owners: se&#xF1;or M&#xFC;ller&#x2019;s cr&#xE8;me "
                          "br&#xFB;l&#xE9;e|"));
    QVERIFY(page.contains("<style>b::after{content:\"\\002713\"}</style><script>var s='\\u00E9';"
                          "</script>&#xE9;"));
    QVERIFY(page.contains("<option value=\"1\">Cr&#xE8;me."));
    QVERIFY(page.contains("<meta property=\"og:title\" content=\"Caf&#xE9; owners"));
}

void TestGeneration::signingSecretKeptInTheFolder()
{
    // Generating again into the same folder keeps the signing secret, so that a form opened
    // before the site is published anew still signs up; another folder gets a new one.
    QCOMPARE(generate(sampleValues()).outcome, Outcome::Completed);
    const QString first = signupSettings(m_out + "/lgsignup.php").value("SECRET");
    m_desktop->answerYes(); // overwrite
    QCOMPARE(generate(sampleValues()).outcome, Outcome::Completed);
    QCOMPARE(signupSettings(m_out + "/lgsignup.php").value("SECRET"), first);

    m_out = m_fixture->newFolder(QStringLiteral("elsewhere"));
    QCOMPARE(generate(sampleValues()).outcome, Outcome::Completed);
    const QString other = signupSettings(m_out + "/lgsignup.php").value("SECRET");
    QCOMPARE(other.size(), 64);
    QVERIFY(other != first);

    // A secret that is not one the program made is not taken over.
    QVERIFY(writeBytes(m_out + "/lgsignup.php", "<?php\n__halt_compiler();\nSECRET|c2hvcnQ=\n"));
    m_desktop->answerYes();
    QCOMPARE(generate(sampleValues()).outcome, Outcome::Completed);
    QCOMPARE(signupSettings(m_out + "/lgsignup.php").value("SECRET").size(), 64);
}
