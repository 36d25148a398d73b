// Reading the template catalogue "templates.xml".

#include "apptest.h"
#include "resourcefixture.h"

#include "generator/catalogue.h"

#include <QTemporaryDir>

#include <sys/stat.h>

using generator::Catalogue;
using Status = Catalogue::Status;

// Each case writes or names a file in a temporary folder and checks what readCatalogue returns for
// it, or checks templateIdentifier on a tag string.
class TestCatalogue : public QObject {
    Q_OBJECT

private slots:
    void reading_data();
    void reading();
    void missingFile();
    void templateIdentifier_data();
    void templateIdentifier();
};

// Each row gives the file's bytes, the expected status as an int, and the expected row texts and
// tags in file order. A tag is id, desc, bgcolor and author joined by '|', with absent attributes
// left empty, so an entry carrying only a name gives "|||".
void TestCatalogue::reading_data()
{
    QTest::addColumn<QByteArray>("xml");
    QTest::addColumn<int>("status");
    QTest::addColumn<QStringList>("texts");
    QTest::addColumn<QStringList>("tags");

    // Element names do not matter: <t> and <x> under <list> both become rows, and the nested
    // <field> adds none. Two entries with the same name both stay.
    QTest::newRow("two entries, a comment and white space")
        << QByteArray(
               "<?xml version=\"1.0\"?>\n<list>\n  <!-- none -->\n"
               "  <t name=\"Plain\" id=\"plain\" desc=\"A page\" bgcolor=\"ffffff\" author=\"Me\">"
               "<field name=\"f\" label=\"l\" type=\"text\" size=\"3\" max=\"9\"/></t>\n"
               "  <x name=\"Plain\" id=\"other\" desc=\"Same name\" bgcolor=\"000000\" "
               "author=\"You\"/>\n"
               "</list>\n")
        << int(Status::Ok) << QStringList{"Plain", "Plain"}
        << QStringList{"plain|A page|ffffff|Me", "other|Same name|000000|You"};
    QTest::newRow("no entries") << QByteArray("<templates/>") << int(Status::Ok) << QStringList()
                                << QStringList();
    QTest::newRow("entry without id or other attributes")
        << QByteArray("<templates><template name=\"No id\"/></templates>") << int(Status::Ok)
        << QStringList{"No id"} << QStringList{"|||"};
    // A name reading Browse... in any capitals is kept as an ordinary row.
    QTest::newRow("entry named Browse... in other capitals")
        << QByteArray("<templates><template name=\"bROWSE...\" id=\"b\"/></templates>")
        << int(Status::Ok) << QStringList{"bROWSE..."} << QStringList{"b|||"};
    // The name's bytes are read as UTF-8, so they come back as the two characters in the expected
    // text.
    QTest::newRow("UTF-8 names") << QByteArray(
                                        "<t><e name=\"Caf\xc3\xa9 \xe2\x98\x85\" id=\"c\"/></t>")
                                 << int(Status::Ok) << QStringList{"Caf\u00E9 \u2605"}
                                 << QStringList{"c|||"};
    // A file that fails to parse as a whole gives Unusable and no rows at all.
    QTest::newRow("not XML") << QByteArray("this is not XML") << int(Status::Unusable)
                             << QStringList() << QStringList();
    // The entry before the unclosed element is not returned either.
    QTest::newRow("not well-formed")
        << QByteArray("<templates><template name=\"A\" id=\"a\"></templates>")
        << int(Status::Unusable) << QStringList() << QStringList();
    QTest::newRow("empty file") << QByteArray() << int(Status::Unusable) << QStringList()
                                << QStringList();
    // 5000 levels of nesting after a valid entry make the whole file Unusable, and that entry is
    // dropped too.
    QTest::newRow("nested too deep")
        << "<templates><template name=\"A\" id=\"a\"/>" + QByteArray("<x>").repeated(5000) +
               QByteArray("</x>").repeated(5000) + "</templates>"
        << int(Status::Unusable) << QStringList() << QStringList();
    // A catalogue that declares an entity is Unusable, not read with its entities expanded into
    // names.
    QTest::newRow("entities")
        << QByteArray("<!DOCTYPE t [<!ENTITY a \"aaaa\">]><templates><template name=\"&a;&a;\" "
                      "id=\"a\"/></templates>")
        << int(Status::Unusable) << QStringList() << QStringList();
}

// The status is compared as an int because the data column stores it that way. Texts and tags are
// gathered into parallel lists, so both row order and row count are checked.
void TestCatalogue::reading()
{
    QFETCH(QByteArray, xml);
    QFETCH(int, status);
    QFETCH(QStringList, texts);
    QFETCH(QStringList, tags);
    QTemporaryDir folder;
    writeBytes(folder.filePath("templates.xml"), xml);
    const Catalogue catalogue = generator::readCatalogue(folder.filePath("templates.xml"));
    QCOMPARE(int(catalogue.status), status);
    QStringList gotTexts, gotTags;
    for (const generator::CatalogueRow& row : catalogue.rows) {
        gotTexts << row.text;
        gotTags << row.tag;
    }
    QCOMPARE(gotTexts, texts);
    QCOMPARE(gotTags, tags);
}

// Missing is only for a path where nothing exists; a folder or a named pipe at the path gives
// Unusable instead.
void TestCatalogue::missingFile()
{
    QTemporaryDir folder;
    const Catalogue catalogue = generator::readCatalogue(folder.filePath("templates.xml"));
    QCOMPARE(catalogue.status, Status::Missing);
    QVERIFY(catalogue.rows.isEmpty());
    // A folder of that name cannot be read.
    QVERIFY(QDir(folder.path()).mkdir("templates.xml"));
    QCOMPARE(generator::readCatalogue(folder.filePath("templates.xml")).status, Status::Unusable);
    // Nor a pipe, which would block start-up.
    QVERIFY(::mkfifo(QFile::encodeName(folder.filePath("pipe.xml")).constData(), 0600) == 0);
    QCOMPARE(generator::readCatalogue(folder.filePath("pipe.xml")).status, Status::Unusable);
}

// The identifier is the field before the first '|', trimmed. A picked file's path sits in that
// field, and the spaces inside it are kept.
void TestCatalogue::templateIdentifier_data()
{
    QTest::addColumn<QString>("tag");
    QTest::addColumn<QString>("identifier");
    QTest::newRow("catalogue row") << "plain|A page|ffffff|Me"
                                   << "plain";
    QTest::newRow("picked file") << "/home/me/my page.html|User-chosen template|ffffff|n/a"
                                 << "/home/me/my page.html";
    QTest::newRow("no id") << "|||"
                           << "";
    QTest::newRow("empty") << ""
                           << "";
    QTest::newRow("trimmed") << " plain |x"
                             << "plain";
}

void TestCatalogue::templateIdentifier()
{
    QFETCH(QString, tag);
    QFETCH(QString, identifier);
    QCOMPARE(generator::templateIdentifier(tag), identifier);
}

TANDEO_TEST_MAIN(TestCatalogue)
#include "tst_catalogue.moc"
