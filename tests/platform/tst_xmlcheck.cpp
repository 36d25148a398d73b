// The check every XML document from outside passes before a DOM parses it.

#include "apptest.h"

#include "platform/xmlcheck.h"

#include <QDomDocument>
#include <QElapsedTimer>
#include <QTextStream>

// The test functions whose names begin with reading or hostileDocumentsAreRefusedWhile reuse the
// same data slots as the check's tests, so readXml and xmlRefusal are judged on identical
// documents.
class TestXmlCheck : public QObject {
    Q_OBJECT

private slots:
    void verdicts_data();
    void verdicts();
    void hostileDocumentsAreRefusedQuickly_data();
    void hostileDocumentsAreRefusedQuickly();
    void readingRefusesAsTheCheck_data() { verdicts_data(); }
    void readingRefusesAsTheCheck();
    void hostileDocumentsAreRefusedWhileRead_data() { hostileDocumentsAreRefusedQuickly_data(); }
    void hostileDocumentsAreRefusedWhileRead();
    void readingBuildsTheDomsTree_data();
    void readingBuildsTheDomsTree();
    void brokenDocumentsAreReportedAsByTheDom_data();
    void brokenDocumentsAreReportedAsByTheDom();
};

namespace {

// Wraps inner in depth pairs of <a> tags. For example, nested(2) gives "<a><a>x</a></a>".
QByteArray nested(int depth, const QByteArray& inner = "x")
{
    return QByteArray("<a>").repeated(depth) + inner + QByteArray("</a>").repeated(depth);
}

// An element with this many attributes.
QByteArray crowded(int attributes)
{
    // For example, crowded(2) gives <i a0="v" a1="v"/>, with every name distinct.
    QByteArray element = "<i";
    for (int i = 0; i < attributes; ++i)
        element += " a" + QByteArray::number(i) + "=\"v\"";
    return element + "/>";
}

// A node written out as the program writes items: no indentation, no line breaks added.
QString written(const QDomNode& node)
{
    QString text;
    QTextStream stream(&text);
    // An indent of -1 adds no white space. Two trees therefore compare as text without formatting
    // differences.
    node.save(stream, -1);
    return text;
}

} // namespace

// The columns are a document and a part of the expected refusal message. Each limit is tried at
// its value and one past it, and declarations are refused whether or not they are used.
void TestXmlCheck::verdicts_data()
{
    QTest::addColumn<QByteArray>("document");
    QTest::addColumn<QString>("reasonPart"); // empty: accepted

    QTest::newRow("plain") << QByteArray("<?xml version=\"1.0\"?><prefs><i n=\"1\">t</i></prefs>")
                           << QString();
    QTest::newRow("predefined entities and character references")
        << QByteArray("<a>&amp;&lt;&#x4E2D;</a>") << QString();
    QTest::newRow("doctype without declarations")
        << QByteArray("<!DOCTYPE rss><rss/>") << QString();
    QTest::newRow("doctype declaring elements only")
        << QByteArray("<!DOCTYPE a [<!ELEMENT a (#PCDATA)>]><a/>") << QString();
    QTest::newRow("depth at the limit") << nested(platform::kXmlDepthLimit) << QString();
    QTest::newRow("one level too deep") << nested(platform::kXmlDepthLimit + 1) << "nested";
    // The root r adds one level. The inner chain therefore ends at the limit plus one, even though
    // the first child is shallow.
    QTest::newRow("deep after a shallow sibling")
        << "<r><b/>" + nested(platform::kXmlDepthLimit) + "</r>" << "nested";
    QTest::newRow("internal entity")
        << QByteArray("<!DOCTYPE a [<!ENTITY e \"x\">]><a>&e;</a>") << "entities";
    // A declared entity is refused even when nothing refers to it.
    QTest::newRow("entity declared, never referenced")
        << QByteArray("<!DOCTYPE a [<!ENTITY e \"x\">]><a/>") << "entities";
    QTest::newRow("parameter entity")
        << QByteArray("<!DOCTYPE a [<!ENTITY % p \"x\">]><a/>") << "entities";
    QTest::newRow("entity name outside ASCII")
        << QByteArray("<!DOCTYPE a [<!ENTITY \xc3\xa9t\xc3\xa9 \"xxxx\">]><a>&\xc3\xa9t\xc3\xa9;</a>")
        << "entities";
    QTest::newRow("attribute default")
        << QByteArray("<!DOCTYPE a [<!ATTLIST i x CDATA \"v\">]><a><i/></a>") << "attribute";
    QTest::newRow("external entity")
        << QByteArray("<!DOCTYPE a [<!ENTITY e SYSTEM \"file:///etc/passwd\">]><a>&e;</a>")
        << "entities";
    QTest::newRow("attributes at the limit")
        << "<r>" + crowded(platform::kXmlAttributeLimit) + "</r>" << QString();
    QTest::newRow("one attribute too many")
        << "<r>" + crowded(platform::kXmlAttributeLimit + 1) + "</r>" << "attributes";
    // Only attributes of start tags count, not '=' in text, values, comments or declarations.
    QTest::newRow("equals signs elsewhere")
        << "<?xml version=\"1.0\"?><!DOCTYPE r SYSTEM \"a=b\"><r t='" + QByteArray(300, '=') +
               "'>" + QByteArray(300, '=') + "<!--" + QByteArray(300, '=') + "--><![CDATA[" +
               QByteArray(300, '=') + "]]><?pi " + QByteArray(300, '=') + "?></r>"
        << QString();
    // The root, elements with a text each, and one more element.
    const QByteArray pairs = QByteArray("<b>t</b>").repeated((platform::kXmlNodeLimit - 2) / 2);
    QTest::newRow("nodes at the limit") << "<r>" + pairs + "<c/></r>" << QString();
    QTest::newRow("one node too many")
        << "<r>" + pairs + "<c/><d/></r>" << "elements, attributes and texts";
    // Limit - 1 empty elements plus the root make exactly the limit. The spaces between them must
    // not count as text nodes.
    QTest::newRow("white space is no node")
        << "<r>" + QByteArray("<b/> ").repeated(platform::kXmlNodeLimit - 1) + "</r>" << QString();
    // Not well-formed: left to the parser, which says where it breaks.
    // The limits as numbers, as they are stated to users.
    QTest::newRow("256 levels") << nested(256) << QString();
    QTest::newRow("257 levels") << nested(257) << "nested more than 256 levels deep";
    QTest::newRow("256 attributes") << "<r>" + crowded(256) + "</r>" << QString();
    QTest::newRow("257 attributes") << "<r>" + crowded(257) + "</r>"
                                    << "more than 256 attributes";
    const QByteArray pairsOf100000 = "<r>" + QByteArray("<b>t</b>").repeated(49999) + "<c/>";
    QTest::newRow("100,000 nodes") << pairsOf100000 + "</r>" << QString();
    QTest::newRow("100,001 nodes") << pairsOf100000 + "<c/></r>"
                                   << "more than 100000 elements, attributes and texts";
    // Only declarations count, not words in comments or instructions.
    QTest::newRow("comment in the doctype mentions declarations")
        << QByteArray("<!DOCTYPE rss [<!-- no <!ENTITY e 'x'> nor <!ATTLIST i x CDATA 'v'> "
                      "-->]><rss/>")
        << QString();
    QTest::newRow("instruction in the doctype mentions an entity")
        << QByteArray("<!DOCTYPE a [<?pi <!ENTITY ?>]><a/>") << QString();
    QTest::newRow("entity after a comment")
        << QByteArray("<!DOCTYPE a [<!-- x --><!ENTITY e \"x\">]><a/>") << "entities";
    QTest::newRow("attribute default after a comment")
        << QByteArray("<!DOCTYPE a [<!-- x --><!ATTLIST i x CDATA \"v\">]><a/>") << "attribute";
    // A document that is not well-formed, and an empty one, pass the check. Finding the break is
    // left to the parser.
    QTest::newRow("broken") << QByteArray("<a><b></a>") << QString();
    QTest::newRow("empty") << QByteArray() << QString();
}

// Both overloads, one for bytes and one for text, are tried. Accepted documents give empty results
// from both, and a refusal must have the same words from either.
void TestXmlCheck::verdicts()
{
    QFETCH(QByteArray, document);
    QFETCH(QString, reasonPart);
    const QString fromBytes = platform::xmlRefusal(document);
    const QString fromText = platform::xmlRefusal(QString::fromUtf8(document));
    if (reasonPart.isEmpty()) {
        QVERIFY2(fromBytes.isEmpty(), qPrintable(fromBytes));
        QVERIFY2(fromText.isEmpty(), qPrintable(fromText));
    } else {
        QVERIFY2(fromBytes.contains(reasonPart), qPrintable(fromBytes));
        QCOMPARE(fromText, fromBytes);
    }
}

// Documents that made the DOM run for minutes or take gigabytes: the check alone answers in
// well under a second each.
void TestXmlCheck::hostileDocumentsAreRefusedQuickly_data()
{
    QTest::addColumn<QByteArray>("document");

    // This builds ten entities, each referring to the one before it ten times. l9 therefore stands
    // for 10^9 copies of "lol".
    QByteArray laughs = "<!DOCTYPE a [<!ENTITY l0 \"lol\">";
    for (int i = 1; i < 10; ++i)
        laughs += QByteArray("<!ENTITY l%1 \"").replace("%1", QByteArray::number(i))
                  + QByteArray("&l").append(QByteArray::number(i - 1)).append(';').repeated(10)
                  + "\">";
    laughs += "]><a>&l9;</a>";
    QTest::newRow("billion laughs") << laughs;

    const QByteArray big(4000, 'x');
    // A 4000-byte entity is referred to 200 times in one attribute default, and the default
    // applies to 1000 elements: 4000 × 200 × 1000 bytes, about 800 million.
    QByteArray attlist = "<!DOCTYPE a [<!ENTITY e \"" + big + "\"><!ATTLIST i x CDATA \""
                         + QByteArray("&e;").repeated(200) + "\">]><a>"
                         + QByteArray("<i/>").repeated(1000) + "</a>";
    QTest::newRow("entity in an attribute default") << attlist;
    QTest::newRow("100,000 levels") << nested(100000);
    // Each level is 7 bytes, so 1,500,000 levels come to about 10.5 MB.
    QTest::newRow("10 MB of depth") << nested(1500000);
    QByteArray attributes = "<r><i";
    // Attributes are added until the text reaches 4,000,000 bytes. At roughly ten bytes each, that
    // is about 400,000 attributes.
    for (int i = 0; attributes.size() < 4000000; ++i)
        attributes += " a" + QByteArray::number(i) + "=\"\"";
    QTest::newRow("one element with 400,000 attributes") << attributes + "/></r>";
    // This is a million elements, far past the node limit.
    QTest::newRow("a million empty elements") << "<r>" + QByteArray("<i/>").repeated(1000000) + "</r>";
}

void TestXmlCheck::hostileDocumentsAreRefusedQuickly()
{
    QFETCH(QByteArray, document);
    QElapsedTimer timer;
    timer.start();
    QVERIFY(!platform::xmlRefusal(document).isEmpty());
    // Well under a second here, a few under a sanitizer on a busy machine; what the check
    // prevents takes minutes or all memory.
    QVERIFY2(timer.elapsed() < 30000, qPrintable(QString::number(timer.elapsed())));
}

// The one-pass reading refuses what the check refuses, in the same words, and builds nothing
// then.
void TestXmlCheck::readingRefusesAsTheCheck()
{
    QFETCH(QByteArray, document);
    // readXml both refuses and parses. Its refusal must equal xmlRefusal's for the same input, and
    // a refused document has no root element.
    const platform::XmlReading fromBytes = platform::readXml(document);
    const platform::XmlReading fromText = platform::readXml(QString::fromUtf8(document));
    QCOMPARE(fromBytes.refusal, platform::xmlRefusal(document));
    QCOMPARE(fromText.refusal, platform::xmlRefusal(QString::fromUtf8(document)));
    if (!fromBytes.refusal.isEmpty())
        QVERIFY(fromBytes.document.documentElement().isNull());
}

void TestXmlCheck::hostileDocumentsAreRefusedWhileRead()
{
    QFETCH(QByteArray, document);
    QElapsedTimer timer;
    timer.start();
    const platform::XmlReading reading = platform::readXml(document);
    QVERIFY(!reading.refusal.isEmpty());
    // ok() is false whenever there is a refusal.
    QVERIFY(!reading.ok());
    QVERIFY2(timer.elapsed() < 30000, qPrintable(QString::number(timer.elapsed())));
}

void TestXmlCheck::readingBuildsTheDomsTree_data()
{
    QTest::addColumn<QByteArray>("document");
    QTest::addColumn<QList<qint64>>("itemLines");

    QTest::newRow("project file")
        << QByteArray("<?xml version='1.0' encoding='UTF-8' standalone='yes'?>\r<prefs>\r"
                      "<editfield><name>a</name><value>x &amp; y</value></editfield>\r"
                      "<listbox><name>b</name><value>-1</value><listitem/></listbox>\r</prefs>")
        << QList<qint64>{3, 4};
    QTest::newRow("feed with prefixes, CDATA, comments and instructions")
        << QByteArray(
               "<?xml version=\"1.0\"?>\n<!-- feed -->\n<rss xmlns:dc=\"http://d\">\n"
               "<channel><dc:creator a='1' b=\"&lt;\">Me</dc:creator>\n"
               "<description><![CDATA[<b>bold</b>]]> and <?pi data?>text<!--c--></description>"
               "</channel></rss>")
        << QList<qint64>{4};
    QTest::newRow("doctype and white space")
        << QByteArray("<!DOCTYPE r SYSTEM \"r.dtd\">\n<r>\n  <a> </a>\n  <b>\t x \n</b></r>")
        << QList<qint64>{3, 4};
    QTest::newRow("character references")
        << QByteArray("<r><a>&#x4E2D;&#65;&gt;</a></r>") << QList<qint64>{1};
}

// What the reading builds is what the DOM's own parser builds from the same bytes; a broken
// document is reported with the parser's message and place.
void TestXmlCheck::readingBuildsTheDomsTree()
{
    QFETCH(QByteArray, document);
    QFETCH(QList<qint64>, itemLines);

    QDomDocument dom;
    QVERIFY(dom.setContent(document));
    const platform::XmlReading reading = platform::readXml(document);
    QVERIFY2(reading.ok(), qPrintable(reading.refusal + reading.error));
    // The trees are compared as unindented text against what QDomDocument::setContent builds from
    // the same bytes.
    QCOMPARE(reading.document.toString(-1), dom.toString(-1));
    QCOMPARE(reading.itemLines, itemLines);
    const platform::XmlReading fromText = platform::readXml(QString::fromUtf8(document));
    // For the text overload, only the root elements are compared, written the same way.
    QCOMPARE(written(fromText.document.documentElement()), written(dom.documentElement()));

    // Broken at its end: the same message, line and column as the DOM's parser.
    const QByteArray broken = document.chopped(2);
    QString message;
    int line = 0;
    int column = 0;
    QVERIFY(!QDomDocument().setContent(broken, &message, &line, &column));
    const platform::XmlReading failed = platform::readXml(broken);
    QCOMPARE(failed.error, message);
    QCOMPARE(failed.errorLine, qint64(line));
    QCOMPARE(failed.errorColumn, qint64(column));
    // A broken document is reported as an error, not as a refusal.
    QVERIFY(failed.refusal.isEmpty());
}

// Each document is rejected by QDomDocument::setContent. readXml must report the same message,
// line and column.
void TestXmlCheck::brokenDocumentsAreReportedAsByTheDom_data()
{
    QTest::addColumn<QByteArray>("document");

    QTest::newRow("not XML") << QByteArray("Service unavailable");
    QTest::newRow("empty") << QByteArray();
    QTest::newRow("mismatched tags") << QByteArray("<a>\n<b></a>");
    QTest::newRow("undeclared entity") << QByteArray("<a>&nbsp;</a>");
    // The reader lets these through; the DOM's parser stops at them.
    QTest::newRow("document type inside the root") << QByteArray("<r><!DOCTYPE x></r>");
    QTest::newRow("document type after the root") << QByteArray("<r/><!DOCTYPE x>");
    QTest::newRow("two document types") << QByteArray("<!DOCTYPE a><!DOCTYPE b><r/>");
}

void TestXmlCheck::brokenDocumentsAreReportedAsByTheDom()
{
    QFETCH(QByteArray, document);
    QString message;
    int line = 0;
    int column = 0;
    QVERIFY(!QDomDocument().setContent(document, &message, &line, &column));
    // Both overloads are checked against the same message and place.
    for (const platform::XmlReading& reading :
         {platform::readXml(document), platform::readXml(QString::fromUtf8(document))}) {
        QCOMPARE(reading.error, message);
        QCOMPARE(reading.errorLine, qint64(line));
        QCOMPARE(reading.errorColumn, qint64(column));
        QVERIFY(reading.refusal.isEmpty());
        QVERIFY(!reading.ok());
    }
}

TANDEO_TEST_MAIN(TestXmlCheck)
#include "tst_xmlcheck.moc"
