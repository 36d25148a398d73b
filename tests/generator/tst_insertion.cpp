// "Insert Code...": the script put into the user's page, the name tokens replaced, the page
// kept in its encoding; and the preview address.

#include "apptest.h"
#include "resourcefixture.h"
#include "scripteddesktop.h"
#include "smallfilesystem.h"

#include "generator/insertion.h"
#include "platform/textfile.h"

#include <QDir>
#include <QStringEncoder>
#include <QTemporaryDir>

namespace {

// Message shown when insertCode finds no </head>; in insertCode_data it always comes before the
// token-count message.
const QString kNoHead = QStringLiteral(
    "The </head> tag wasn't found. Please paste in the tandeo.js code manually. See the "
    "instructions for more details.");
// Written to out/tandeo.js by init with CRLF line ends; kScriptInserted shows that the page gets
// it with a newline before and after, and each CRLF turned into LF.
const QByteArray kScript = "<script>\r\nvar fname = \"Friend\";\r\n</script>";
const QByteArray kScriptInserted = "\n<script>\nvar fname = \"Friend\";\n</script>\n";
// What each [fname] token becomes, whatever the letter case of the token.
const QByteArray kName =
    "<span class=\"tdo-fname\"><script>document.write(fname);</script></span>";

} // namespace

// Each test function, and each data row, runs against a fresh temporary folder and a fresh
// scripted desktop. insertScript is checked on its own as a pure text function, and insertCode end
// to end: dialog answer, file read, file write, messages.
class TestInsertion : public QObject {
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void insertScript_data();
    void insertScript();
    void insertCode_data();
    void insertCode();
    void utf8PageKeptByteForByte();
    void windows1252PageStaysWindows1252();
    void utf7LabelIgnored();
    void cancelledDialog();
    void noOutputFolder();
    void missingScript();
    void unreadablePage();
    void previewUrl();
    void pageInDeclaredCharset_data();
    void pageInDeclaredCharset();
    void fullDiskKeepsThePage();
    void fullFileSystemKeepsThePage();

private:
    // Owns the temporary folder; resetting it in cleanup deletes the folder with the page and
    // output folder.
    std::unique_ptr<QTemporaryDir> m_root;
    // Gives insertCode its scripted dialog answers and records the dialogs and messages it shows.
    std::unique_ptr<ScriptedDesktop> m_desktop;
    // Output folder holding tandeo.js, where insertCode reads the script from.
    QString m_out;
    // The name has a space in it; the file is created only by the tests that write it, so
    // unreadablePage finds nothing there.
    QString m_page;
};

void TestInsertion::init()
{
    m_root = std::make_unique<QTemporaryDir>();
    m_desktop = std::make_unique<ScriptedDesktop>();
    m_out = m_root->filePath("out");
    QDir().mkpath(m_out);
    writeBytes(m_out + "/tandeo.js", kScript);
    m_page = m_root->filePath("my page.html");
}

void TestInsertion::cleanup()
{
    // Read before the desktop is destroyed; the null check covers an init that failed before
    // making it.
    const bool allAnswersUsed = !m_desktop || m_desktop->allAnswersUsed();
    m_desktop.reset();
    m_root.reset();
    // Checked after both resets, so a failing check still frees the temporary folder.
    QVERIFY2(allAnswersUsed, "a scripted answer was not asked for");
}

// Rows give the page as text, the expected text, the number of tokens replaced and whether a
// </head> was found.
void TestInsertion::insertScript_data()
{
    QTest::addColumn<QString>("page");
    QTest::addColumn<QString>("result");
    QTest::addColumn<int>("tokens");
    QTest::addColumn<bool>("headFound");
    const QString s = QString::fromLatin1(kScriptInserted);
    const QString n = QString::fromLatin1(kName);
    // Nothing found: no script, no tokens, page unchanged.
    QTest::newRow("empty page") << ""
                                << "" << 0 << false;
    QTest::newRow("head, no token") << "<head></head>"
                                    << "<head>" + s + "</head>" << 0 << true;
    // The closing tag is found in any letter case and keeps its own casing; text after it is
    // untouched.
    QTest::newRow("capital head tag") << "<HEAD></HEAD>x"
                                      << "<HEAD>" + s + "</HEAD>x" << 0 << true;
    // Only the first </head> gets the script; the token between the two is still replaced, so the
    // count is 1.
    QTest::newRow("two head tags: the first only")
        << "</head>[fname]</head>" << s + "</head>" + n + "</head>" << 1 << true;
    // All three spellings count; with no head the tokens are still replaced while headFound is
    // false.
    QTest::newRow("three tokens, capitals") << "<p>[fname] [FNAME] [Fname]</p>"
                                            << "<p>" + n + " " + n + " " + n + "</p>" << 3 << false;
}

// insertScript touches no file and no desktop: page and script in, ScriptInsertion out.
void TestInsertion::insertScript()
{
    QFETCH(QString, page);
    QFETCH(QString, result);
    QFETCH(int, tokens);
    QFETCH(bool, headFound);
    const generator::ScriptInsertion insertion =
        generator::insertScript(page, QString::fromLatin1(kScript));
    QCOMPARE(insertion.page, result);
    QCOMPARE(insertion.tokens, tokens);
    QCOMPARE(insertion.headFound, headFound);
}

// Rows give the bytes on disk before and after, and the messages the desktop shows, in order.
void TestInsertion::insertCode_data()
{
    QTest::addColumn<QByteArray>("page");
    QTest::addColumn<QByteArray>("result");
    QTest::addColumn<QStringList>("messages");
    QTest::newRow("no tokens") << QByteArray("<html><head></head></html>")
                               << "<html><head>" + kScriptInserted + "</head></html>"
                               << QStringList{"There were no [fname] tokens to replace."};
    QTest::newRow("one token") << QByteArray("<head></head>Hi [FNAME]!")
                               << "<head>" + kScriptInserted + "</head>Hi " + kName + "!"
                               << QStringList{"One [fname] token was replaced."};
    QTest::newRow("three tokens") << QByteArray("<head></head>[fname][fname][fname]")
                                  << "<head>" + kScriptInserted + "</head>" + kName + kName + kName
                                  << QStringList{"3 [fname] tokens were replaced."};
    // With nothing to do the file keeps its bytes, and both messages are still shown.
    QTest::newRow("no head, no token: two messages")
        << QByteArray("<p>plain</p>") << QByteArray("<p>plain</p>")
        << QStringList{kNoHead, "There were no [fname] tokens to replace."};
    // A missing head does not stop the write: the token alone is replaced in the file.
    QTest::newRow("no head, a token") << QByteArray("[fname]") << kName
                                      << QStringList{kNoHead, "One [fname] token was replaced."};
    // ASCII pages in the charsets that hold ASCII as ASCII are changed in their bytes; others
    // through text: the result is the same.
    const QByteArray meta = "<meta http-equiv=\"Content-Type\" content=\"text/html; charset=";
    // Each of these charsets gives the same bytes, and the meta declaration stays as written; only
    // the first closing tag, </HEAD>, gets the script.
    for (const char* charset : {"windows-1252", "utf-8", "shift_jis", "koi8-r"})
        QTest::newRow(qPrintable(QStringLiteral("declares %1, capital head, tokens in any case")
                                     .arg(QLatin1StringView(charset))))
            << meta + charset + "\"><HEAD></HEAD>[Fname] and [fNAME]</head>"
            << meta + charset + "\"><HEAD>" + kScriptInserted + "</HEAD>" + kName + " and " +
                   kName + "</head>"
            << QStringList{"2 [fname] tokens were replaced."};
    // A bracket left open at the end of the page is not a token and is kept as it is.
    QTest::newRow("a token cut short at the end")
        << QByteArray("<head></head>[fname] [fnam") << "<head>" + kScriptInserted + "</head>" +
                                                         kName + " [fnam"
        << QStringList{"One [fname] token was replaced."};
}

// insertCode asks for the page through the open-file dialog; the scripted desktop answers with
// m_page.
void TestInsertion::insertCode()
{
    QFETCH(QByteArray, page);
    QFETCH(QByteArray, result);
    QFETCH(QStringList, messages);
    writeBytes(m_page, page);
    m_desktop->answerOpenFile(m_page);
    generator::insertCode(m_out, *m_desktop);
    QCOMPARE(readBytes(m_page), result);
    QCOMPARE(m_desktop->messages(), messages);
    // The first dialog shown is the page picker, and it offers one filter with three extensions.
    const platform::FileDialogRequest request = m_desktop->shown.constFirst().request;
    QCOMPARE(request.filters.size(), 1);
    QCOMPARE(request.filters.constFirst().name, QStringLiteral("Text Files"));
    QCOMPARE(request.filters.constFirst().extensions, (QStringList{".htm", ".html", ".php"}));
}

// Every byte outside the inserted script and the replaced token stays as it was, including CRLF
// line ends and the non-ASCII bytes around the token.
void TestInsertion::utf8PageKeptByteForByte()
{
    const QByteArray before =
        "<html><head><title>\xd0\x9f\xd1\x80\xd0\xb8\xd0\xb2\xd0\xb5\xd1\x82</title>";
    const QByteArray after =
        "</head>\r\n<body>\xe6\x97\xa5\xe6\x9c\xac [fname] \xe2\x98\x85</body></html>\r\n";
    writeBytes(m_page, before + after);
    m_desktop->answerOpenFile(m_page);
    generator::insertCode(m_out, *m_desktop);
    // The expected tail is derived from the input tail with only the token replaced.
    QByteArray expectedAfter = after;
    expectedAfter.replace("[fname]", kName);
    QCOMPARE(readBytes(m_page), before + kScriptInserted + expectedAfter);
    QCOMPARE(m_desktop->messages(), QStringList{"One [fname] token was replaced."});
}

void TestInsertion::windows1252PageStaysWindows1252()
{
    // The lone byte \xe9 is not valid UTF-8; it comes back as the same single byte.
    writeBytes(m_page, "<head></head>Caf\xe9 [fname]");
    m_desktop->answerOpenFile(m_page);
    generator::insertCode(m_out, *m_desktop);
    QCOMPARE(readBytes(m_page), "<head>" + kScriptInserted + "</head>Caf\xe9 " + kName);
}

void TestInsertion::utf7LabelIgnored()
{
    // Browsers do not read UTF-7, and writing in it would turn the page's "+" into "+-" (and can
    // lose its last characters): the page is written as one that declares nothing.
    const QByteArray head = "<head><meta charset=\"utf-7\">";
    // The "+" after the token is the character the existing comment names; it must come back as
    // one byte.
    writeBytes(m_page, head + "</head>[fname]+!");
    m_desktop->answerOpenFile(m_page);
    generator::insertCode(m_out, *m_desktop);
    QCOMPARE(readBytes(m_page), head + kScriptInserted + "</head>" + kName + "+!");
}

// An empty path is a cancelled dialog: no read, no write, no message.
void TestInsertion::cancelledDialog()
{
    writeBytes(m_page, "<head></head>");
    m_desktop->answerOpenFile(QString());
    generator::insertCode(m_out, *m_desktop);
    QCOMPARE(readBytes(m_page), QByteArray("<head></head>"));
    QCOMPARE(m_desktop->messages(), QStringList());
}

// The scripted answer must be used for cleanup to pass, so the dialog is still shown; the empty
// output folder then ends the run without any message.
void TestInsertion::noOutputFolder()
{
    writeBytes(m_page, "<head></head>");
    m_desktop->answerOpenFile(m_page);
    generator::insertCode(QString(), *m_desktop);
    QCOMPARE(readBytes(m_page), QByteArray("<head></head>"));
    QCOMPARE(m_desktop->messages(), QStringList());
}

// The page stays as it was; the message begins with the script's path and goes on with the
// system's reason, which is not compared.
void TestInsertion::missingScript()
{
    QVERIFY(QFile::remove(m_out + "/tandeo.js"));
    writeBytes(m_page, "<head></head>");
    m_desktop->answerOpenFile(m_page);
    generator::insertCode(m_out, *m_desktop);
    QCOMPARE(readBytes(m_page), QByteArray("<head></head>"));
    QCOMPARE(m_desktop->messages().size(), 1);
    QVERIFY(m_desktop->messages().constFirst().startsWith("The file \"" + m_out +
                                                          "/tandeo.js\" could not be read: "));
}

// The message names the page and says it was not changed, and the failed read must not leave a new
// file behind.
void TestInsertion::unreadablePage()
{
    m_desktop->answerOpenFile(m_page); // does not exist
    generator::insertCode(m_out, *m_desktop);
    QCOMPARE(m_desktop->messages().size(), 1);
    QVERIFY(m_desktop->messages().constFirst().startsWith("The file \"" + m_page +
                                                          "\" could not be read: "));
    QVERIFY(m_desktop->messages().constFirst().endsWith("The page was not changed."));
    QVERIFY(!QFileInfo::exists(m_page));
}

// An empty folder gives no address. A space stays as it is, while "#" becomes %23 so it is not
// read as the start of a fragment.
void TestInsertion::previewUrl()
{
    QCOMPARE(generator::previewUrl(QString()), QString());
    QCOMPARE(generator::previewUrl("/tmp/my site"),
             QStringLiteral("file:///tmp/my site/index.html"));
    QCOMPARE(generator::previewUrl("/tmp/a#b"), QStringLiteral("file:///tmp/a%23b/index.html"));
}

// The charset names both the page's meta declaration and the QStringEncoder that makes its body
// bytes.
void TestInsertion::pageInDeclaredCharset_data()
{
    QTest::addColumn<QByteArray>("charset");
    QTest::addColumn<QString>("text");
    QTest::newRow("KOI8-R") << QByteArray("koi8-r")
                            << QStringLiteral("\u0420\u0443\u0441\u0441\u043A\u0438\u0439");
    QTest::newRow("Shift_JIS") << QByteArray("shift_jis") << QStringLiteral("\u65E5\u672C\u8A9E");
}

void TestInsertion::pageInDeclaredCharset()
{
    // The user's page is read in the charset it declares and written back in it: its own text
    // comes through byte for byte.
    QFETCH(QByteArray, charset);
    QFETCH(QString, text);
    QStringEncoder encoder(charset.constData());
    const QByteArray head = "<html><head><meta charset=\"" + charset + "\">";
    // The body bytes must come back unchanged, which proves the page was decoded and encoded in
    // that charset.
    const QByteArray body = encoder.encode(text);
    writeBytes(m_page, head + "</head><body>" + body + " [fname]</body></html>");
    m_desktop->answerOpenFile(m_page);
    generator::insertCode(m_out, *m_desktop);
    QCOMPARE(readBytes(m_page),
             head + kScriptInserted + "</head><body>" + body + " " + kName + "</body></html>");
}

void TestInsertion::fullDiskKeepsThePage()
{
    // A 4.9 KB page with 4 KiB free.
    const QByteArray page = "<html><head></head><body>[fname]" + QByteArray(4900, 'p') + "</body>";
    writeBytes(m_page, page);
    m_desktop->answerOpenFile(m_page);
    // Writes are limited while insertCode runs, then set back with -1 before any check, so a
    // failing compare cannot leave the limit in place.
    platform::testing::simulateFreeSpace(4096);
    generator::insertCode(m_out, *m_desktop);
    platform::testing::simulateFreeSpace(-1);
    QCOMPARE(readBytes(m_page), page);
    QCOMPARE(m_desktop->messages(),
             QStringList{"The file \"" + m_page +
                         "\" could not be written: No space left on device. The page was not "
                         "changed."});
    // Only the page is left in the root, hidden files included: no temporary or backup copy
    // remains. The out folder is not listed because only files are asked for.
    QCOMPARE(QDir(m_root->path()).entryList(QDir::Files | QDir::Hidden),
             QStringList{"my page.html"});
}

void TestInsertion::fullFileSystemKeepsThePage()
{
    // A real small file system; the test is skipped, with its reason, where one cannot be mounted.
    SmallFileSystem disk(16 * 1024);
    if (!disk.isMounted())
        QSKIP(qPrintable(disk.whyNot()));
    m_page = disk.path() + "/page.html";
    const QByteArray page = "<html><head></head><body>[fname]" + QByteArray(4900, 'p') + "</body>";
    writeBytes(m_page, page);
    // The page is written whole before the disk is filled, so only the rewrite can run out of
    // space.
    fillUp(disk.path(), 4097);
    m_desktop->answerOpenFile(m_page);
    generator::insertCode(m_out, *m_desktop);
    QCOMPARE(readBytes(m_page), page);
    QCOMPARE(m_desktop->messages().size(), 1);
    // Only the system's reason is checked; on failure the whole message is printed.
    QVERIFY2(m_desktop->messages().constFirst().contains("No space left on device"),
             qPrintable(m_desktop->messages().constFirst()));
}

TANDEO_TEST_MAIN(TestInsertion)
#include "tst_insertion.moc"
