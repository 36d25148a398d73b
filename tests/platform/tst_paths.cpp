// Where the resource folder is looked for, and that generation refuses every one of those
// places, not only the one in use.

#include "apptest.h"
#include "generator/generation.h"
#include "platform/paths.h"
#include "resourcefixture.h"
#include "scripteddesktop.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

class TestPaths : public QObject {
    Q_OBJECT

private slots:
    void init()
    {
        QVERIFY(m_root.isValid());
        qputenv("XDG_DATA_HOME", m_root.filePath(QStringLiteral("home")).toLocal8Bit());
        qputenv("XDG_DATA_DIRS", (m_root.filePath(QStringLiteral("first")) + QLatin1Char(':') +
                                  m_root.filePath(QStringLiteral("second")))
                                     .toLocal8Bit());
    }
    void cleanup()
    {
        platform::setResourceFolder(QString());
        QDir(m_root.path()).removeRecursively();
        QDir().mkpath(m_root.path());
    }

    void placesInOrder();
    void firstPlaceThatExistsIsUsed();
    void everyPlaceIsAResourceFolder();
    void generationRefusesAPlaceNotInUse();

private:
    QString dataPlace(const QString& data) const
    {
        return m_root.filePath(data + QStringLiteral("/tandeo/tautils"));
    }

    QTemporaryDir m_root;
};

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

    QVERIFY(QDir().mkpath(dataPlace(QStringLiteral("second"))));
    QCOMPARE(platform::resourceFolder(), dataPlace(QStringLiteral("second")));
    QVERIFY(QDir().mkpath(dataPlace(QStringLiteral("first"))));
    QCOMPARE(platform::resourceFolder(), dataPlace(QStringLiteral("first")));
    QVERIFY(QDir().mkpath(dataPlace(QStringLiteral("home"))));
    QCOMPARE(platform::resourceFolder(), dataPlace(QStringLiteral("home")));

    // A file of that name is no resource folder.
    QVERIFY(QDir(dataPlace(QStringLiteral("home"))).removeRecursively());
    QVERIFY(writeBytes(dataPlace(QStringLiteral("home")), "not a folder"));
    QCOMPARE(platform::resourceFolder(), dataPlace(QStringLiteral("first")));

    // A test's folder comes before all of them.
    platform::setResourceFolder(m_root.filePath(QStringLiteral("mine")));
    QCOMPARE(platform::resourceFolder(), m_root.filePath(QStringLiteral("mine")));
}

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
    QVERIFY(platform::isResourceFolder(second + QStringLiteral("/../tautils/")));
    QVERIFY(QFile::link(second, m_root.filePath(QStringLiteral("link"))));
    QVERIFY(platform::isResourceFolder(m_root.filePath(QStringLiteral("link"))));
    // Folders inside it and beside it are the user's to choose.
    QVERIFY(!platform::isResourceFolder(second + QStringLiteral("/templates")));
    QVERIFY(!platform::isResourceFolder(m_root.filePath(QStringLiteral("second/tandeo"))));
    QVERIFY(!platform::isResourceFolder(dataPlace(QStringLiteral("first"))));
}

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

TANDEO_TEST_MAIN(TestPaths)
#include "tst_paths.moc"
