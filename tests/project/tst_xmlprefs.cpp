// The settings store: the bytes of its files, capturing controls, the reading rules and the
// files it refuses.

#include "apptest.h"
#include "scripteddesktop.h"

#include "project/xmlprefs.h"

#include <QComboBox>
#include <QDir>
#include <QDomDocument>
#include <QElapsedTimer>
#include <QFile>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QRadioButton>
#include <QTemporaryDir>
#include <QTextStream>

#include <limits>

#include "resourcefixture.h"

namespace {

// A store file around the given item lines.
QByteArray storeFile(const QList<QByteArray>& items)
{
    // Each item goes on its own line after the header and the opening tag, and lines are separated
    // by a carriage return alone. The closing tag has no break after it. For example, one item X
    // gives the header, CR, <prefs>, CR, X, CR, </prefs>. With no items the result is exactly the
    // bytes emptyStoreFile expects.
    QByteArray bytes = "<?xml version='1.0' encoding='UTF-8' standalone='yes'?>\r<prefs>\r";
    for (const QByteArray& item : items)
        bytes += item + '\r';
    return bytes + "</prefs>";
}

// Sets the object name and returns the same pointer, so a radio button can be created, parented
// and named in one expression; the parent widget owns and deletes it.
template <class W> W* named(W* widget, const char* name)
{
    widget->setObjectName(QLatin1StringView(name));
    return widget;
}

} // namespace

// Each private slot is one Qt test, and each _data slot supplies the rows of the test with the
// same name. All tests share one temporary folder, so a test that reuses a file name such as
// large.tdo writes that file itself before reading it.
class TestXmlPrefs : public QObject {
    Q_OBJECT

private slots:
    // Runs before every test; without a valid temporary folder every path() would point nowhere
    // and each test would fail later with a misleading reason.
    void init() { QVERIFY(m_dir.isValid()); }

    void savedFileHasTheExactBytes();
    void emptyStoreFile();
    void capturingTwiceKeepsTheLaterState();
    void readingRules_data();
    void readingRules();
    void duplicateAndCaseVariantNames();
    void radioButtonItems();
    void textSurvivesSavingAndLoading_data();
    void textSurvivesSavingAndLoading();
    void charactersXmlCannotHoldAreDroppedOnReading_data();
    void charactersXmlCannotHoldAreDroppedOnReading();
    void badFilesAreRefusedWhole_data();
    void badFilesAreRefusedWhole();
    void sizeLimit_data();
    void sizeLimit();
    void missingFileBeeps();
    void savedStoreReadsBackUnchanged_data();
    void savedStoreReadsBackUnchanged();
    void unwritableFileThrowsAndKeepsTheOldOne();
    void itemTextsAreWhatTheDomWrites_data();
    void itemTextsAreWhatTheDomWrites();
    void storeTooLargeToOpenIsNotSaved_data();
    void storeTooLargeToOpenIsNotSaved();

private:
    // Joins a file name onto the shared temporary folder, which QTemporaryDir removes by default
    // when the test object is destroyed.
    QString path(const QString& name) const { return m_dir.filePath(name); }
    QTemporaryDir m_dir;
};

void TestXmlPrefs::savedFileHasTheExactBytes()
{
    QLineEdit product;
    product.setObjectName(QStringLiteral("txtProductName"));
    product.setText(QStringLiteral("New Blue Widgets"));
    QLineEdit salutation; // saved empty
    salutation.setObjectName(QStringLiteral("txtSalutation"));
    QPlainTextEdit headline;
    headline.setObjectName(QStringLiteral("txtHeadline"));
    headline.setPlainText(QStringLiteral("Big news\n<today> for Zo\u00EB"));
    QComboBox audio;
    audio.setObjectName(QStringLiteral("popAudio"));
    audio.addItems({QStringLiteral("No audio"), QStringLiteral("Manual"), QStringLiteral("Auto")});
    audio.setCurrentIndex(1);
    QListWidget bullets;
    bullets.setObjectName(QStringLiteral("lstBullets"));
    bullets.addItems({QStringLiteral("Fast & free"), QStringLiteral("No spam")});
    // Both buttons share one parent, so Qt's auto-exclusivity keeps at most one of them checked;
    // checking one leaves two unchecked.
    QWidget group;
    auto* one = named(new QRadioButton(&group), "RadioButton1");
    auto* two = named(new QRadioButton(&group), "RadioButton2");
    one->setChecked(true);

    XMLPrefs prefs;
    // Captured in another order than the file shows them: the file is sorted by name.
    prefs.addItem(&product);
    prefs.addItem(one);
    prefs.addItem(two);
    prefs.addItem(&salutation);
    prefs.addItem(&headline);
    prefs.addItem(&audio);
    prefs.addItem(&bullets);
    prefs.savePrefs(path(QStringLiteral("store.tdo")));

    // The golden file lives in the test data folder; the non-empty check makes sure there is a
    // golden to compare against before any line is compared.
    const QByteArray golden = readBytes(QStringLiteral(TANDEO_TEST_DATA_DIR "/project/store.tdo"));
    QVERIFY(!golden.isEmpty());
    const QByteArray saved = readBytes(path(QStringLiteral("store.tdo")));
    // Line by line first, for a readable failure; then the whole, which also covers the end.
    const QList<QByteArray> savedLines = saved.split('\r');
    const QList<QByteArray> goldenLines = golden.split('\r');
    // qMin keeps at() inside both lists; extra or missing lines at the end are caught by the whole
    // comparison after the loop.
    for (qsizetype i = 0; i < qMin(savedLines.size(), goldenLines.size()); ++i)
        QCOMPARE(savedLines.at(i), goldenLines.at(i));
    QCOMPARE(saved, golden);
}

void TestXmlPrefs::emptyStoreFile()
{
    // A new store holds no items, yet saving it still writes the header and both prefs tags; the
    // result equals storeFile with no items.
    XMLPrefs prefs;
    QVERIFY(prefs.repository.empty());
    prefs.savePrefs(path(QStringLiteral("empty.tdo")));
    QCOMPARE(
        readBytes(path(QStringLiteral("empty.tdo"))),
        QByteArray("<?xml version='1.0' encoding='UTF-8' standalone='yes'?>\r<prefs>\r</prefs>"));
}

void TestXmlPrefs::capturingTwiceKeepsTheLaterState()
{
    QLineEdit field;
    field.setObjectName(QStringLiteral("txtBody"));
    XMLPrefs prefs;
    field.setText(QStringLiteral("first"));
    // Capturing the same control a second time replaces its item by name instead of adding one, so
    // the saved file holds a single editfield with the later text.
    prefs.addItem(&field);
    field.setText(QStringLiteral("second"));
    prefs.addItem(&field);
    prefs.savePrefs(path(QStringLiteral("twice.tdo")));

    QCOMPARE(readBytes(path(QStringLiteral("twice.tdo"))),
             storeFile({"<editfield><name>txtBody</name><value>second</value></editfield>"}));
}

void TestXmlPrefs::readingRules_data()
{
    // The file's items, and what the four controls show after applying them. Before, the
    // field shows "before", the popup row 0 of 3, the list one row "old".
    QTest::addColumn<QByteArray>("items");
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("index");
    QTest::addColumn<QStringList>("rows");
    QTest::addColumn<int>("selectedRow");

    const QStringList oldRows{QStringLiteral("old")};
    // An empty row still becomes one empty line inside prefs; the controls keep their earlier
    // state and the list keeps its one row.
    QTest::newRow("no items: nothing changes") << QByteArray() << "before" << 0 << oldRows << -1;
    // The element names of an item and of its name child are not checked. Here an editfield item
    // reaches the combo box, where 2 selects row c. In the list item, -1 selects nothing and the
    // single listitem replaces the old row.
    QTest::newRow("other element names, items in another order")
        << QByteArray("<thing><id>list</id><value>-1</value><listitem>a</listitem></thing>"
                      "<editfield><name>popup</name><value>2</value></editfield>"
                      "<x><y>field</y><value>from file</value></x>")
        << "from file" << 2 << QStringList{QStringLiteral("a")} << -1;
    // VALUE, Value and ListItem are matched like their lower-case forms.
    QTest::newRow("element names in any letter case")
        << QByteArray("<editfield><name>field</name><VALUE>upper</VALUE></editfield>"
                      "<listbox><name>list</name><Value>0</Value><ListItem>x</ListItem></listbox>")
        << "upper" << 0 << QStringList{QStringLiteral("x")} << -1;
    // <value/> and <value></value> both count as empty and are skipped. The empty listitems are
    // dropped, so only "kept" replaces the old row.
    QTest::newRow("empty values are skipped, both spellings")
        << QByteArray("<editfield><name>field</name><value/></editfield>"
                      "<popupmenu><name>popup</name><value></value></popupmenu>"
                      "<listbox><name>list</name><value/><listitem/><listitem>kept</listitem>"
                      "<listitem></listitem></listbox>")
        << "before" << 0 << QStringList{QStringLiteral("kept")} << -1;
    // Every value is applied in file order, so the popup's 2 is overridden by 1 and the field ends
    // on "two".
    QTest::newRow("several values: the last decides")
        << QByteArray(
               "<editfield><name>field</name><value>one</value><value>two</value></editfield>"
               "<popupmenu><name>popup</name><value>2</value><value>1</value></popupmenu>")
        << "two" << 1 << oldRows << -1;
    // The selection follows the rows in the file, yet it still selects row 1, "b", after both rows
    // are in place.
    QTest::newRow("a selection after the rows selects")
        << QByteArray("<listbox><name>list</name><listitem>a</listitem><listitem>b</listitem>"
                      "<value>1</value></listbox>")
        << "before" << 0 << QStringList{QStringLiteral("a"), QStringLiteral("b")} << 1;
    // The text " 2.9 rows" reads as 2: the leading space is skipped, and the fraction and the
    // trailing words are ignored.
    QTest::newRow("popup index read as a leading number")
        << QByteArray("<popupmenu><name>popup</name><value> 2.9 rows</value></popupmenu>")
        << "before" << 2 << oldRows << -1;
    // Row 7 does not exist in a three-row popup, so the popup stays on row 0 instead of clearing.
    QTest::newRow("popup row that does not exist leaves the popup")
        << QByteArray("<popupmenu><name>popup</name><value>7</value></popupmenu>") << "before" << 0
        << oldRows << -1;
    // Unlike an out-of-range row, -1 is applied and leaves the popup with no current row.
    QTest::newRow("popup with nothing selected")
        << QByteArray("<popupmenu><name>popup</name><value>-1</value></popupmenu>") << "before"
        << -1 << oldRows << -1;
    // Here the name sits in a key element. The entities are decoded, and &#233; becomes é.
    QTest::newRow("name element under another name, text with entities")
        << QByteArray(
               "<editfield><key>field</key><value>a &lt;b&gt; &amp; &#233;</value></editfield>")
        << QString::fromUtf8("a <b> & \u00E9") << 0 << oldRows << -1;
    // Comments and white-space text between items and between an item's children are ignored,
    // while the value's own text is kept as written.
    QTest::newRow("comments and white space between items")
        << QByteArray("<!-- written by hand -->\n  <editfield>\n  <name>field</name>\n"
                      "  <value>spaced</value>\n</editfield>\n")
        << "spaced" << 0 << oldRows << -1;
    // Comments and processing instructions inside text are skipped and the text around them is
    // joined. The empty <b/> adds nothing, so "7" and "a" join to "7a".
    QTest::newRow("comments and processing instructions inside an item")
        << QByteArray("<editfield><name><!-- n -->field</name><value><?pi x?>typed</value></editfield>"
                      "<listbox><name>list</name><value>-1</value>"
                      "<listitem><?xmb v=\"0\"?>7<b/>a</listitem></listbox>")
        << "typed" << 0 << QStringList{QStringLiteral("7a")} << -1;
}

void TestXmlPrefs::readingRules()
{
    QFETCH(QByteArray, items);
    QFETCH(QString, text);
    QFETCH(int, index);
    QFETCH(QStringList, rows);
    QFETCH(int, selectedRow);

    QLineEdit field;
    field.setObjectName(QStringLiteral("field"));
    field.setText(QStringLiteral("before"));
    QComboBox popup;
    popup.setObjectName(QStringLiteral("popup"));
    popup.addItems({QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("c")});
    QListWidget list;
    list.setObjectName(QStringLiteral("list"));
    list.addItem(QStringLiteral("old"));

    const QString file = path(QStringLiteral("rules.tdo"));
    // storeFile receives the whole row as one item line, so a row holding several items still sits
    // on one line.
    QVERIFY(writeBytes(file, storeFile({items})));
    XMLPrefs prefs;
    prefs.getPrefs(file);
    // getPrefs only loads items into the store; each setItem then applies the item whose name
    // matches the control's object name.
    prefs.setItem(&field);
    prefs.setItem(&popup);
    prefs.setItem(&list);

    QCOMPARE(field.text(), text);
    QCOMPARE(popup.currentIndex(), index);
    QStringList shown;
    for (int row = 0; row < list.count(); ++row)
        shown << list.item(row)->text();
    QCOMPARE(shown, rows);
    // A row of -1 stands for an empty selection, matching the data column.
    const QList<QListWidgetItem*> selected = list.selectedItems();
    QCOMPARE(selected.isEmpty() ? -1 : list.row(selected.constFirst()), selectedRow);

    // What was read saves and reads back the same.
    const XMLPrefs::Items read = XMLPrefs::readPrefsData(storeFile({items}), file);
    QCOMPARE(XMLPrefs::readPrefsData(XMLPrefs::fileBytes(read), file), read);
}

void TestXmlPrefs::duplicateAndCaseVariantNames()
{
    // The later item of a name wins, in a file and across files, whatever the name's case.
    const QString first = path(QStringLiteral("first.tdo"));
    QVERIFY(writeBytes(
        first,
        storeFile({
            "<editfield><name>txtBody</name><value>early</value></editfield>",
            "<editfield><name>txtBody</name><value>late</value></editfield>",
            "<editfield><name>txtOptin</name><value>only in the first file</value></editfield>",
        })));
    const QString second = path(QStringLiteral("second.tdo"));
    QVERIFY(writeBytes(
        second,
        storeFile({
            "<editfield><name>TXTBODY</name><value>from the second file</value></editfield>",
        })));

    XMLPrefs prefs;
    prefs.getPrefs(first);
    // Three items are in the file but only two remain: the second txtBody replaced the first.
    QCOMPARE(prefs.repository.size(), std::size_t(2));
    QLineEdit body;
    body.setObjectName(QStringLiteral("txtBody"));
    prefs.setItem(&body);
    QCOMPARE(body.text(), QStringLiteral("late"));

    // Loading merges: the item the second file lacks stays in the store.
    prefs.getPrefs(second);
    // The count stays at 2, so TXTBODY replaced the txtBody item instead of adding a third.
    QCOMPARE(prefs.repository.size(), std::size_t(2));
    prefs.setItem(&body);
    QCOMPARE(body.text(), QStringLiteral("from the second file"));
    QLineEdit optin;
    optin.setObjectName(QStringLiteral("txtOptin"));
    prefs.setItem(&optin);
    QCOMPARE(optin.text(), QStringLiteral("only in the first file"));
}

void TestXmlPrefs::radioButtonItems()
{
    QWidget group;
    auto* one = named(new QRadioButton(&group), "one");
    auto* two = named(new QRadioButton(&group), "two");
    one->setChecked(true);

    XMLPrefs prefs;
    // mergeItems adds items keyed by name. The second item is written by hand with an element x
    // and an upper-case TRUE, which still checks the button.
    prefs.mergeItems(
        {{QStringLiteral("one"), XMLPrefs::radioButtonItem(QStringLiteral("one"), false)},
         {QStringLiteral("two"), QStringLiteral("<x><name>two</name><value>TRUE</value></x>")}});
    prefs.setItem(one);
    prefs.setItem(two);
    QVERIFY(!one->isChecked());
    QVERIFY(two->isChecked());

    // An item without a value cannot be applied to a radio button, and says so beforehand.
    const QString empty = QStringLiteral("<radiobutton><name>one</name><value/></radiobutton>");
    QVERIFY(!XMLPrefs::fitsRadioButton(empty));
    QVERIFY(XMLPrefs::fitsRadioButton(XMLPrefs::radioButtonItem(QStringLiteral("one"), false)));
    // The merge replaces the valid item for "one" with the empty one; setItem then throws
    // invalid_argument, and two stays checked, so the failed apply changed neither button.
    prefs.mergeItems({{QStringLiteral("one"), empty}});
    QVERIFY_THROWS_EXCEPTION(std::invalid_argument, prefs.setItem(one));
    QVERIFY(two->isChecked());
}

void TestXmlPrefs::textSurvivesSavingAndLoading_data()
{
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("loaded");

    // Markup, an entity-like text and the sequence ]]> are kept literally, because the writer
    // escapes them.
    QTest::newRow("reserved characters") << QStringLiteral("<a href=\"x\">&amp;'</a> ]]>")
                                         << QStringLiteral("<a href=\"x\">&amp;'</a> ]]>");
    QTest::newRow("line breaks of every kind")
        << QStringLiteral("one\ntwo\r\nthree\rfour") << QStringLiteral("one\ntwo\r\nthree\rfour");
    QTest::newRow("tabs and outer spaces")
        << QStringLiteral("\t indented ") << QStringLiteral("\t indented ");
    QTest::newRow("beyond ASCII") << QString::fromUtf8("Caf\u00E9 \u2014 \u65E5\u672C \U0001F600")
                                  << QString::fromUtf8("Caf\u00E9 \u2014 \u65E5\u672C \U0001F600");
    // The XML 1.0 character range excludes U+0001, U+001F, U+000B, U+000C and NUL, so they are
    // dropped, but it includes U+007F, which is kept. For example "a\1b\x1Fc\x7Fd\x0Be\x0Cf\0g"
    // reads back as "abc\x7Fdefg".
    QTest::newRow("control characters are dropped") << QStringLiteral("a\x01"
                                                                      "b\x1F"
                                                                      "c\x7F"
                                                                      "d\x0B"
                                                                      "e\x0C"
                                                                      "f") +
                                                           QChar(0) + QStringLiteral("g")
                                                    << QStringLiteral("ab"
                                                                      "c\x7F"
                                                                      "defg");
    // U+FFFE and U+FFFF are not XML characters, and neither is a surrogate without its partner, so
    // these four are dropped, leaving "xy". The valid pair in the beyond-ASCII row survives.
    QTest::newRow("non-characters and lone surrogates are dropped")
        << QStringLiteral("x") + QChar(0xFFFE) + QChar(0xFFFF) + QChar(0xD800) +
               QStringLiteral("y") + QChar(0xDC00)
        << QStringLiteral("xy");
}

void TestXmlPrefs::textSurvivesSavingAndLoading()
{
    QFETCH(QString, typed);
    QFETCH(QString, loaded);

    QLineEdit line;
    line.setObjectName(QStringLiteral("line"));
    line.setText(typed);
    QPlainTextEdit text;
    text.setObjectName(QStringLiteral("text"));
    text.setPlainText(typed);
    QListWidget list;
    list.setObjectName(QStringLiteral("list"));
    list.addItem(typed);

    // One store captures all three controls and is saved; a second, fresh store loads the file, so
    // nothing carries over in memory.
    XMLPrefs saving;
    saving.addItem(&line);
    saving.addItem(&text);
    saving.addItem(&list);
    const QString file = path(QStringLiteral("text.tdo"));
    saving.savePrefs(file);

    // Every file the store writes can be read again.
    XMLPrefs loading;
    loading.getPrefs(file);
    // Three items, one per control name: line, text and list.
    QCOMPARE(loading.repository.size(), std::size_t(3));
    // Clearing the two fields makes the checks see loaded text rather than text left from typing.
    // The list is not cleared, and the count of 1 checks that loading replaces its rows instead of
    // appending.
    line.clear();
    text.clear();
    loading.setItem(&line);
    loading.setItem(&text);
    loading.setItem(&list);
    QCOMPARE(line.text(), loaded);
    // The multi-line field shows what it would show had the text been typed without the
    // dropped characters.
    QPlainTextEdit expected;
    // The expected text goes through a second multi-line editor, so both sides get the same
    // line-break handling.
    expected.setPlainText(loaded);
    QCOMPARE(text.toPlainText(), expected.toPlainText());
    QCOMPARE(list.count(), 1);
    QCOMPARE(list.item(0)->text(), loaded);
}

void TestXmlPrefs::charactersXmlCannotHoldAreDroppedOnReading_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("value");
    // "+2AA-" is half a surrogate pair in UTF-7.
    const QByteArray utf7 = "<?xml version='1.0' encoding='UTF-7'?><prefs><editfield><name>";
    // The lone surrogate is removed from the value, so "a" and "b" join.
    QTest::newRow("in a value") << utf7 + "txtA</name><value>a+2AA-b</value></editfield></prefs>"
                                << "txtA"
                                << "ab";
    // The lone surrogate is removed from the name, and the item is stored and found under the
    // cleaned name txtB.
    QTest::newRow("in a name") << utf7 + "txt+2AA-B</name><value>v</value></editfield></prefs>"
                               << "txtB"
                               << "v";
}

void TestXmlPrefs::charactersXmlCannotHoldAreDroppedOnReading()
{
    QFETCH(QByteArray, bytes);
    QFETCH(QString, name);
    QFETCH(QString, value);
    const QString file = path(QStringLiteral("utf7.tdo"));
    QFile out(file);
    QVERIFY(out.open(QIODevice::WriteOnly));
    out.write(bytes);
    out.close();

    XMLPrefs prefs;
    prefs.getPrefs(file);
    // One item is read even though the file declares UTF-7.
    QCOMPARE(prefs.repository.size(), size_t(1));
    QLineEdit field;
    field.setObjectName(name);
    prefs.setItem(&field);
    QCOMPARE(field.text(), value);
    // What was read is saved and read back unchanged.
    prefs.savePrefs(file);
    QCOMPARE(XMLPrefs::readPrefsFile(file), prefs.repository);
}

void TestXmlPrefs::badFilesAreRefusedWhole_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QString>("reason"); // a part of the reason given

    // A good item is placed before the bad part in several rows, to show that a refused file
    // leaves none of its items behind.
    const QByteArray good =
        "<editfield><name>txtBody</name><value>from the bad file</value></editfield>";
    QTest::newRow("not XML") << QByteArray("This is a letter, not a project.\r\n")
                             << QStringLiteral("not well-formed XML");
    QTest::newRow("truncated") << storeFile({good, "<editfield><name>txtOptin</name><val"})
                               << QStringLiteral("not well-formed XML");
    // The last 9 bytes of storeFile are the carriage return and </prefs>, so the file ends inside
    // the open prefs element.
    QTest::newRow("ends before its end tag")
        << storeFile({good}).chopped(9) << QStringLiteral("not well-formed XML");
    QTest::newRow("empty file") << QByteArray() << QStringLiteral("empty");
    QTest::newRow("only white space") << QByteArray(" \r\n\t") << QStringLiteral("empty");
    QTest::newRow("name holding an element, not text")
        << storeFile({good, "<editfield><name><b>x</b></name><value>x</value></editfield>"})
        << QStringLiteral("item 2 (line 4) has no name");
    QTest::newRow("name without text")
        << storeFile({good, "<editfield><name/><value>x</value></editfield>"})
        << QStringLiteral("item 2 (line 4) has no name");
    // This row checks only the words "has no name", not the item and line numbers.
    QTest::newRow("item without children")
        << storeFile({good, "<editfield/>"}) << QStringLiteral("has no name");
}

void TestXmlPrefs::badFilesAreRefusedWhole()
{
    QFETCH(QByteArray, bytes);
    QFETCH(QString, reason);

    const QString file = path(QStringLiteral("bad.tdo"));
    QVERIFY(writeBytes(file, bytes));

    XMLPrefs prefs;
    // The store is preloaded with a txtBody item that the bad file would override if any of the
    // file's items were merged.
    const QString before =
        XMLPrefs::editFieldItem(QStringLiteral("txtBody"), QStringLiteral("mine"));
    prefs.mergeItems({{QStringLiteral("txtBody"), before}});
    try {
        prefs.getPrefs(file);
        QFAIL("the bad file was accepted");
    } catch (const PrefsFileError& error) {
        QCOMPARE(error.file, file);
        // The row holds only part of the reason, and the full reason is printed on failure.
        QVERIFY2(error.reason.contains(reason), qPrintable(error.reason));
    }
    // Nothing of the file reached the store, not even its good items.
    QCOMPARE(prefs.repository.size(), std::size_t(1));
    QCOMPARE(prefs.repository.at(QStringLiteral("txtBody")), before);
}

void TestXmlPrefs::sizeLimit_data()
{
    QTest::addColumn<qint64>("size");
    QTest::addColumn<bool>("accepted");

    // 2 MB is 2,097,152 bytes, which is accepted; one byte more is refused.
    QTest::newRow("2 MB") << qint64(2 * 1024 * 1024) << true;
    QTest::newRow("2 MB and a byte") << qint64(2 * 1024 * 1024 + 1) << false;
}

// A project file up to the stated size is read; a larger one is refused before it is read,
// with the size in the reason.
void TestXmlPrefs::sizeLimit()
{
    QFETCH(qint64, size);
    QFETCH(bool, accepted);

    const QByteArray empty =
        storeFile({"<editfield><name>txtBody</name><value></value></editfield>"});
    // valueSize is the requested size minus the bytes of the same file with an empty value.
    // Inserting that many v's before </value> makes the file exactly that size. If the empty file
    // were 100 bytes, the first row would insert 2,097,052 v's.
    const qsizetype valueSize = size - empty.size();
    QByteArray bytes = empty;
    bytes.insert(empty.indexOf("</value>"), QByteArray(valueSize, 'v'));
    QCOMPARE(bytes.size(), size);
    const QString file = path(QStringLiteral("large.tdo"));
    QVERIFY(writeBytes(file, bytes));

    if (accepted) {
        // readPrefsFile returns the items without touching any store; the one item must hold the
        // whole run of v's.
        const XMLPrefs::Items items = XMLPrefs::readPrefsFile(file);
        QCOMPARE(items.size(), std::size_t(1));
        QVERIFY(items.at(QStringLiteral("txtBody")).contains(QString(valueSize, u'v')));
        return;
    }
    // The time bound checks that the refusal of both calls together takes under a second.
    QElapsedTimer timer;
    timer.start();
    // false reads through the file path and true reads bytes already in memory; both must refuse
    // with the same reason.
    for (const bool direct : {false, true}) {
        try {
            if (direct)
                XMLPrefs::readPrefsData(bytes, file);
            else
                XMLPrefs::readPrefsFile(file);
            QFAIL("the large file was read");
        } catch (const PrefsFileError& error) {
            QCOMPARE(error.reason,
                     QStringLiteral("it is larger than 2 MB, more than any project file holds"));
        }
    }
    QVERIFY2(timer.elapsed() < 1000, qPrintable(QString::number(timer.elapsed())));
}

void TestXmlPrefs::missingFileBeeps()
{
    // ScriptedDesktop counts beeps. An empty path and a missing file each beep once from getPrefs
    // instead of throwing, and the store stays empty.
    ScriptedDesktop desktop;
    XMLPrefs prefs;
    prefs.getPrefs(QString());
    prefs.getPrefs(path(QStringLiteral("nowhere.tdo")));
    QCOMPARE(desktop.beeps, 2);
    QVERIFY(prefs.repository.empty());

    // Read directly, a folder or a missing file is refused with its reason.
    QVERIFY_THROWS_EXCEPTION(PrefsFileError, XMLPrefs::readPrefsFile(m_dir.path()));
    QVERIFY_THROWS_EXCEPTION(PrefsFileError,
                             XMLPrefs::readPrefsFile(path(QStringLiteral("nowhere.tdo"))));
}

void TestXmlPrefs::unwritableFileThrowsAndKeepsTheOldOne()
{
    XMLPrefs prefs;
    // The store holds one item, so each save has something to write.
    prefs.mergeItems(
        {{QStringLiteral("a"), XMLPrefs::editFieldItem(QStringLiteral("a"), QStringLiteral("b"))}});

    // A folder where the file should be: it stays a folder.
    const QString folder = path(QStringLiteral("taken.tdo"));
    QVERIFY(QDir().mkdir(folder));
    // The failed save throws PrefsFileError, and the folder standing where the file should be is
    // neither replaced nor removed.
    QVERIFY_THROWS_EXCEPTION(PrefsFileError, prefs.savePrefs(folder));
    QVERIFY(QFileInfo(folder).isDir());

    // A folder that does not exist.
    try {
        prefs.savePrefs(path(QStringLiteral("missing/file.tdo")));
        QFAIL("saved into a missing folder");
    } catch (const PrefsFileError& error) {
        // The error names the path as it was passed in, not the missing folder.
        QCOMPARE(error.file, path(QStringLiteral("missing/file.tdo")));
        QVERIFY(!error.reason.isEmpty());
    }
}

void TestXmlPrefs::itemTextsAreWhatTheDomWrites_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("text");

    QTest::newRow("plain") << QStringLiteral("txtBody") << QStringLiteral("Hello, world");
    QTest::newRow("empty") << QStringLiteral("txtBody") << QString();
    QTest::newRow("markup") << QStringLiteral("txtBody")
                            << QStringLiteral("<b>a & b</b> \"q\" 'a'");
    QTest::newRow("section ends") << QStringLiteral("txtBody")
                                  << QStringLiteral("]]> a]]>b ]> ]]]> >]]");
    QTest::newRow("line ends and tabs")
        << QStringLiteral("txtBody") << QStringLiteral("a\r\nb\rc\nd\te");
    // The name holds U+0001, and the text holds U+0002, a lone surrogate, U+FFFF and a valid pair.
    // Both sides pass through xmlSafe, so each builder must clean text the same way.
    QTest::newRow("characters XML cannot hold")
        << QStringLiteral("txt\u0001Body")
        << QStringLiteral("a\u0002b") + QChar(0xD800) + u'c' + QChar(0xFFFF) +
               QStringLiteral("\U0001F600");
    // The lambda tests emptiness before cleaning, so this row gives the DOM an empty text node
    // instead of none; the builder must match whatever that writes.
    QTest::newRow("only characters XML cannot hold")
        << QStringLiteral("txtBody") << QString(QChar(0xDC00)) + QChar(0x1B);
    // With an empty name, both sides still write the name element, whose text node holds an empty
    // string.
    QTest::newRow("empty name") << QString() << QStringLiteral("v");
}

// The item texts the store writes are the bytes a DOM writes for the same elements, so that
// files saved before and after read alike.
void TestXmlPrefs::itemTextsAreWhatTheDomWrites()
{
    QFETCH(QString, name);
    QFETCH(QString, text);

    // Builds one item with QDomDocument: a name child, then each tag with its cleaned text, where
    // an empty text gets no text node. An indent of -1 makes QDomNode::save add no white space, so
    // the result is a single line like the builders'.
    const auto written = [&](const char* kind, const QStringList& tags, const QStringList& texts) {
        QDomDocument document;
        QDomElement item = document.createElement(QLatin1StringView(kind));
        document.appendChild(item);
        QDomElement nameElement = document.createElement(QStringLiteral("name"));
        nameElement.appendChild(document.createTextNode(XMLPrefs::xmlSafe(name)));
        item.appendChild(nameElement);
        for (qsizetype n = 0; n < tags.size(); ++n) {
            QDomElement child = document.createElement(tags[n]);
            if (!texts[n].isEmpty())
                child.appendChild(document.createTextNode(XMLPrefs::xmlSafe(texts[n])));
            item.appendChild(child);
        }
        QString out;
        QTextStream stream(&out);
        item.save(stream, -1);
        stream.flush();
        return out;
    };
    const QString value = QStringLiteral("value");
    const QString row = QStringLiteral("listitem");
    QCOMPARE(XMLPrefs::editFieldItem(name, text), written("editfield", {value}, {text}));
    QCOMPARE(
        XMLPrefs::listBoxItem(name, 1, {text, QString(), text}),
        written("listbox", {value, row, row, row}, {QStringLiteral("1"), text, QString(), text}));
    QCOMPARE(XMLPrefs::popupMenuItem(name, -1),
             written("popupmenu", {value}, {QStringLiteral("-1")}));
    // The radio button item writes true in lower case.
    QCOMPARE(XMLPrefs::radioButtonItem(name, true),
             written("radiobutton", {value}, {QStringLiteral("true")}));
}

void TestXmlPrefs::storeTooLargeToOpenIsNotSaved_data()
{
    QTest::addColumn<qint64>("size");
    QTest::addColumn<bool>("saved");

    // The same 2 MB limit as reading: 2,097,152 bytes are saved, and one byte more or 9 MB is
    // refused.
    QTest::newRow("2 MB") << qint64(2 * 1024 * 1024) << true;
    QTest::newRow("2 MB and a byte") << qint64(2 * 1024 * 1024 + 1) << false;
    QTest::newRow("9 MB") << qint64(9 * 1024 * 1024) << false;
}

// What is saved can be opened again: a store up to the size Open takes is written and reads
// back whole; a larger one is not written, the earlier file stays, and the reason says what to
// do.
void TestXmlPrefs::storeTooLargeToOpenIsNotSaved()
{
    QFETCH(qint64, size);
    QFETCH(bool, saved);

    const QString name = QStringLiteral("txtProductName");
    // oneCharacter is the size of the whole file for a one-character value. Each 'v' adds one byte
    // in UTF-8 and needs no escaping, so a value of size - oneCharacter + 1 characters gives a
    // file of exactly size bytes. If oneCharacter were 150, the first row would use 2,097,003 v's.
    const qsizetype oneCharacter =
        XMLPrefs::fileBytes({{name, XMLPrefs::editFieldItem(name, QStringLiteral("v"))}}).size();
    const QString value(size - oneCharacter + 1, u'v');
    XMLPrefs prefs;
    prefs.mergeItems({{name, XMLPrefs::editFieldItem(name, value)}});
    // fileBytes gives the saved bytes without writing a file, which confirms the size before
    // saving.
    QCOMPARE(XMLPrefs::fileBytes(prefs.repository).size(), size);

    const QString file = path(QStringLiteral("large.tdo"));
    // The earlier file is written first, so a refused save can be checked to leave it byte for
    // byte.
    const QByteArray old =
        storeFile({"<editfield><name>txtBody</name><value>old</value></editfield>"});
    QVERIFY(writeBytes(file, old));
    if (saved) {
        prefs.savePrefs(file);
        QLineEdit field;
        field.setObjectName(name);
        // QLineEdit's default maximum length of 32767 would cut the loaded text, so it is raised
        // before the item is applied.
        field.setMaxLength(std::numeric_limits<int>::max());
        XMLPrefs opened;
        opened.getPrefs(file);
        opened.setItem(&field);
        // Comparing sizes first gives a short failure message; the content check uses QVERIFY so
        // that two 2 MB strings are not printed.
        QCOMPARE(field.text().size(), value.size());
        QVERIFY(field.text() == value);
        return;
    }
    try {
        prefs.savePrefs(file);
        QFAIL("a store too large to open was saved");
    } catch (const PrefsFileError& error) {
        QCOMPARE(error.file, file);
        QCOMPARE(error.reason,
                 QStringLiteral("the project would be larger than 2 MB, more than a project file "
                                "may hold. Shorten the longest texts or lists, then save again"));
    }
    // The refused save left the earlier file exactly as written.
    QCOMPARE(readBytes(file), old);
}

void TestXmlPrefs::savedStoreReadsBackUnchanged_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QString>("name"); // the name of the one item read

    // Found by the fuzz target: a name element holding a processing instruction and markup.
    QFile finding(QStringLiteral(TANDEO_SOURCE_DIR "/fuzz/corpus/prefs/store-roundtrip-1.tdo"));
    QVERIFY(finding.open(QIODevice::ReadOnly));
    QTest::newRow("the fuzz finding") << finding.readAll() << "2sBulletsstitem>7";
    // Rows built with this lambda have no XML declaration and no line breaks, and they are still
    // read.
    const auto store = [](const QByteArray& item) { return "<prefs>" + item + "</prefs>"; };
    // The processing instruction is skipped and the name's two texts join to txtBody.
    QTest::newRow("processing instruction between the name's texts")
        << store("<editfield><name>txt<?pi x?>Body</name><value>v</value></editfield>")
        << "txtBody";
    QTest::newRow("comment between the name's texts")
        << store("<editfield><name>txt<!-- c -->Body</name><value>v</value></editfield>")
        << "txtBody";
    QTest::newRow("comment and instruction in a list row")
        << store("<listbox><name>lst</name><value>0</value><listitem>a<!--c--> <?p?>b"
                 "</listitem></listbox>")
        << "lst";
    // CDATA sections and plain text inside the value are read together while the instructions
    // between them are skipped; the row checks only the name and the round trip.
    QTest::newRow("instruction beside character data")
        << store("<editfield><name>n</name><value><![CDATA[a]]><?p?>b<?q?><![CDATA[c]]>d<x>e<?r?>f"
                 "</x></value></editfield>")
        << "n";
    // The unknown child holding text, an instruction and a comment does not stop the item from
    // being read under its name n.
    QTest::newRow("instruction in an unknown child")
        << store("<editfield><name>n</name><other>1<?p?>2<!--c-->3</other><value>v</value>"
                 "</editfield>")
        << "n";
}

void TestXmlPrefs::savedStoreReadsBackUnchanged()
{
    QFETCH(QByteArray, bytes);
    QFETCH(QString, name);
    // Exactly one item must come out, under the expected name.
    const XMLPrefs::Items items = XMLPrefs::readPrefsData(bytes, QStringLiteral("x.tdo"));
    QCOMPARE(items.size(), std::size_t(1));
    QCOMPARE(items.begin()->first, name);
    // Saving what was read and reading it again gives the same items, twice over.
    const XMLPrefs::Items again =
        XMLPrefs::readPrefsData(XMLPrefs::fileBytes(items), QStringLiteral("x.tdo"));
    QCOMPARE(again, items);
    // A second save of the re-read items gives the same bytes as the first, so one write-and-read
    // pass already reaches a fixed form.
    QCOMPARE(XMLPrefs::fileBytes(again), XMLPrefs::fileBytes(items));
}

TANDEO_TEST_MAIN(TestXmlPrefs)
#include "tst_xmlprefs.moc"
