// Where the resource folder is looked for, and that generation refuses every one of those
// places, not only the one in use.

#include "apptest.h"
#include "generator/generation.h"
#include "generator/sitestaging.h"
#include "platform/paths.h"
#include "project/xmlprefs.h"
#include "resourcefixture.h"
#include "scripteddesktop.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <cstdio>
#include <sys/stat.h>

// Each test runs with the XDG data variables pointing into a temporary root, so every place looked
// in is under the test's control.
class TestPaths : public QObject {
    Q_OBJECT

private slots:
    void init()
    {
        QVERIFY(m_root.isValid());
        // The home place is set apart from the colon-separated list, whose order (first, then
        // second) fixes the order the places are searched.
        qputenv("XDG_DATA_HOME", m_root.filePath(QStringLiteral("home")).toLocal8Bit());
        qputenv("XDG_DATA_DIRS", (m_root.filePath(QStringLiteral("first")) + QLatin1Char(':') +
                                  m_root.filePath(QStringLiteral("second")))
                                     .toLocal8Bit());
    }
    void cleanup()
    {
        // Clears any folder a test set with setResourceFolder, so it does not mask the searched
        // places in the next test.
        platform::setResourceFolder(QString());
        // removeRecursively deletes the root itself, so it is made again; the next test then
        // starts with no place existing.
        QDir(m_root.path()).removeRecursively();
        QDir().mkpath(m_root.path());
    }

    void placesInOrder();
    void firstPlaceThatExistsIsUsed();
    void everyPlaceIsAResourceFolder();
    void generationRefusesAPlaceNotInUse();
    void namesShownByteForByte_data();
    void namesShownByteForByte();
    void generationRefusesAFolderWhoseNameWasLost();
    void aProjectWhoseNameWasLostIsNotSaidToBeMissing();

private:
    QString dataPlace(const QString& data) const
    {
        // For example, "home" gives the root's home folder followed by the program's fixed subpath
        // ending in tautils.
        return m_root.filePath(data + QStringLiteral("/tandeo/tautils"));
    }

    QTemporaryDir m_root;
};

// Beside the program first, then the share folder one level above the program's folder, cleaned so
// no ".." remains, then the XDG home, then each XDG_DATA_DIRS entry in order.
void TestPaths::placesInOrder()
{
    const QString program = QCoreApplication::applicationDirPath();
    const QStringList expected{
        program + QStringLiteral("/tautils"),
        QDir::cleanPath(program + QStringLiteral("/../share/tandeo/tautils")),
        dataPlace(QStringLiteral("home")),
        dataPlace(QStringLiteral("first")),
        dataPlace(QStringLiteral("second")),
    };
    QCOMPARE(platform::resourceFolderPlaces(), expected);
}

void TestPaths::firstPlaceThatExistsIsUsed()
{
    // Nothing exists: the place beside the program, so that generation can say it is missing.
    QCOMPARE(platform::resourceFolder(), platform::resourceFolderPlaces().constFirst());

    // Places are created from last to first, so each new one, being earlier in the order, takes
    // over.
    QVERIFY(QDir().mkpath(dataPlace(QStringLiteral("second"))));
    QCOMPARE(platform::resourceFolder(), dataPlace(QStringLiteral("second")));
    QVERIFY(QDir().mkpath(dataPlace(QStringLiteral("first"))));
    QCOMPARE(platform::resourceFolder(), dataPlace(QStringLiteral("first")));
    QVERIFY(QDir().mkpath(dataPlace(QStringLiteral("home"))));
    QCOMPARE(platform::resourceFolder(), dataPlace(QStringLiteral("home")));

    // A file of that name is no resource folder.
    QVERIFY(QDir(dataPlace(QStringLiteral("home"))).removeRecursively());
    QVERIFY(writeBytes(dataPlace(QStringLiteral("home")), "not a folder"));
    // With home now a plain file, the next place that is a folder, first, is used.
    QCOMPARE(platform::resourceFolder(), dataPlace(QStringLiteral("first")));

    // A test's folder comes before all of them.
    platform::setResourceFolder(m_root.filePath(QStringLiteral("mine")));
    QCOMPARE(platform::resourceFolder(), m_root.filePath(QStringLiteral("mine")));
}

// A path counts as a resource folder if it is the folder in use or any place that exists, compared
// after resolving "..", trailing slashes and symbolic links.
void TestPaths::everyPlaceIsAResourceFolder()
{
    const QString second = dataPlace(QStringLiteral("second"));
    QVERIFY(!platform::isResourceFolder(second)); // not there yet
    QVERIFY(QDir().mkpath(second + QStringLiteral("/templates")));
    const QString inUse = m_root.filePath(QStringLiteral("in-use"));
    QVERIFY(QDir().mkpath(inUse));
    platform::setResourceFolder(inUse);

    QVERIFY(platform::isResourceFolder(inUse));
    QVERIFY(platform::isResourceFolder(second));
    // Resolves to second itself, since second's last component is tautils.
    QVERIFY(platform::isResourceFolder(second + QStringLiteral("/../tautils/")));
    QVERIFY(QFile::link(second, m_root.filePath(QStringLiteral("link"))));
    QVERIFY(platform::isResourceFolder(m_root.filePath(QStringLiteral("link"))));
    // Folders inside it and beside it are the user's to choose.
    QVERIFY(!platform::isResourceFolder(second + QStringLiteral("/templates")));
    QVERIFY(!platform::isResourceFolder(m_root.filePath(QStringLiteral("second/tandeo"))));
    // First was never created, and a place that does not exist is not counted.
    QVERIFY(!platform::isResourceFolder(dataPlace(QStringLiteral("first"))));
}

// The folder in use is the fixture's, yet choosing the installed place under first must stop
// generation with one message and leave that place's only file and its bytes as they were.
void TestPaths::generationRefusesAPlaceNotInUse()
{
    ResourceFixture fixture;
    platform::setResourceFolder(fixture.resources());
    const QString installed = dataPlace(QStringLiteral("first"));
    QVERIFY(QDir().mkpath(installed));
    QVERIFY(writeBytes(installed + QStringLiteral("/tandeo.js"), "the installed script"));

    ScriptedDesktop desktop;
    desktop.answerFolder(installed);
    generator::PageValues values; // a page that may be generated, but not there
    values.arAddress = QStringLiteral("list@example.com");
    const generator::GenerationResult result =
        generator::generateSite(values, fixture.resources(), QStringLiteral("/app"), desktop);
    QCOMPARE(result.outcome, generator::GenerationResult::Outcome::Stopped);
    QCOMPARE(desktop.messages(),
             QStringList{QStringLiteral("You can NOT save the generated files into that folder. "
                                        "That folder is for Tandeo program files only. Please "
                                        "choose another.")});
    QCOMPARE(treeOf(installed), QStringList{QStringLiteral("tandeo.js")});
    QCOMPARE(readBytes(installed + QStringLiteral("/tandeo.js")),
             QByteArray("the installed script"));
}

void TestPaths::namesShownByteForByte_data()
{
    QTest::addColumn<QByteArray>("name");
    // Valid UTF-8 names give an empty string; otherwise each byte that is not part of valid text
    // is shown as \x and two uppercase hex digits.
    QTest::addColumn<QString>("shown"); // empty: the name is text
    QTest::newRow("plain") << QByteArray("site") << QString();
    QTest::newRow("accented") << QByteArray("caf\xc3\xa9") << QString();
    QTest::newRow("four bytes") << QByteArray("\xf0\x9f\x98\x80.tdo") << QString();
    QTest::newRow("a Latin-1 byte") << QByteArray("out\xfe") << "out\\xFE";
    QTest::newRow("a lead byte at the end") << QByteArray("a\xe2\x82") << "a\\xE2\\x82";
    QTest::newRow("an overlong slash") << QByteArray("\xc0\xaf") << "\\xC0\\xAF";
    QTest::newRow("a surrogate") << QByteArray("\xed\xa0\x80x") << "\\xED\\xA0\\x80x";
    QTest::newRow("beyond U+10FFFF") << QByteArray("\xf4\x90\x80\x80") << "\\xF4\\x90\\x80\\x80";
    // Valid characters on both sides stay characters; only the stray byte is escaped.
    QTest::newRow("text around a stray byte")
        << QByteArray("\xc3\xa9\x80\xc3\xa9") << QString::fromUtf8("\xc3\xa9\\x80\xc3\xa9");
}

void TestPaths::namesShownByteForByte()
{
    QFETCH(QByteArray, name);
    QFETCH(QString, shown);
    QCOMPARE(platform::undecodableName(name), shown);
}

// A folder picked in the dialog whose name held bytes that are not text arrives under another
// name: generation says so, and writes nowhere.
void TestPaths::generationRefusesAFolderWhoseNameWasLost()
{
    ResourceFixture fixture;
    const QString parent = fixture.newFolder("parent");
    // Built as bytes so the name's invalid byte reaches mkdir unchanged; decoding it then gives a
    // QString for which nameLostInDecoding reports the name lost, while the plain parent is not.
    const QByteArray real = QFile::encodeName(parent) + "/out\xfe";
    QCOMPARE(::mkdir(real.constData(), 0755), 0);
    const QString lost = QFile::decodeName(real);
    QVERIFY(platform::nameLostInDecoding(lost));
    QVERIFY(!platform::nameLostInDecoding(parent));
    ScriptedDesktop desktop;
    desktop.answerFolder(lost);
    generator::PageValues values;
    values.arAddress = QStringLiteral("list@example.com");
    values.salesLetterURL = QStringLiteral("https://example.com/letter.html");
    const generator::GenerationResult result =
        generator::generateSite(values, fixture.resources(), parent, desktop);
    QCOMPARE(result.outcome, generator::GenerationResult::Outcome::Stopped);
    QCOMPARE(desktop.messages().size(), 1);
    QVERIFY2(desktop.messages().constFirst().startsWith("The folder \"" + lost + "\" cannot be used: "
                                                        "its name holds characters that are not "
                                                        "UTF-8 text"),
             qPrintable(desktop.messages().constFirst()));
    // Not a file anywhere under the parent: the folder made here is still empty.
    QCOMPARE(generator::filesUnder(parent), QList<QByteArray>());
    struct stat folder {};
    // stat returning 0 shows the folder made by the test is still there after generation stopped.
    QCOMPARE(::stat(real.constData(), &folder), 0);
}

// A project picked in the Open dialog whose name held bytes that are not text: the message
// says why it cannot be opened, not that it does not exist.
void TestPaths::aProjectWhoseNameWasLostIsNotSaidToBeMissing()
{
    QTemporaryDir root;
    // A separate temporary root, outside m_root, which cleanup resets.
    const QByteArray real = QFile::encodeName(root.path()) + "/bad\xff.tdo";
    QFile file;
    // Opened through fopen with the byte path so that QFile's own name encoding plays no part;
    // AutoCloseHandle makes close() close the stream, and a null stream fails the open and the
    // check.
    QVERIFY(file.open(::fopen(real.constData(), "w"), QIODevice::WriteOnly, QFileDevice::AutoCloseHandle));
    file.write("<?xml version=\"1.0\"?><prefs></prefs>");
    file.close();
    // Reaching QFAIL means the file was read; the thrown reason must be the undecodable-name one,
    // not a not-found one.
    try {
        XMLPrefs::readPrefsFile(QFile::decodeName(real));
        QFAIL("the project was read");
    } catch (const PrefsFileError& error) {
        QCOMPARE(error.reason, platform::undecodableNameReason());
    }
}

TANDEO_TEST_MAIN(TestPaths)
#include "tst_paths.moc"
