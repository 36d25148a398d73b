// The check every XML document from outside passes before a DOM parses it.

#include "apptest.h"

#include "platform/xmlcheck.h"

#include <QDomDocument>
#include <QElapsedTimer>

class TestXmlCheck : public QObject {
    Q_OBJECT

private slots:
    void verdicts_data();
    void verdicts();
    void hostileDocumentsAreRefusedQuickly_data();
    void hostileDocumentsAreRefusedQuickly();
};

namespace {

QByteArray nested(int depth, const QByteArray& inner = "x")
{
    return QByteArray("<a>").repeated(depth) + inner + QByteArray("</a>").repeated(depth);
}

// An element with this many attributes.
QByteArray crowded(int attributes)
{
    QByteArray element = "<i";
    for (int i = 0; i < attributes; ++i)
        element += " a" + QByteArray::number(i) + "=\"v\"";
    return element + "/>";
}

} // namespace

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
    QTest::newRow("deep after a shallow sibling")
        << "<r><b/>" + nested(platform::kXmlDepthLimit) + "</r>" << "nested";
    QTest::newRow("internal entity")
        << QByteArray("<!DOCTYPE a [<!ENTITY e \"x\">]><a>&e;</a>") << "entities";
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
    QTest::newRow("white space is no node")
        << "<r>" + QByteArray("<b/> ").repeated(platform::kXmlNodeLimit - 1) + "</r>" << QString();
    // Not well-formed: left to the parser, which says where it breaks.
    QTest::newRow("broken") << QByteArray("<a><b></a>") << QString();
    QTest::newRow("empty") << QByteArray() << QString();
}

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

    QByteArray laughs = "<!DOCTYPE a [<!ENTITY l0 \"lol\">";
    for (int i = 1; i < 10; ++i)
        laughs += QByteArray("<!ENTITY l%1 \"").replace("%1", QByteArray::number(i))
                  + QByteArray("&l").append(QByteArray::number(i - 1)).append(';').repeated(10)
                  + "\">";
    laughs += "]><a>&l9;</a>";
    QTest::newRow("billion laughs") << laughs;

    const QByteArray big(4000, 'x');
    QByteArray attlist = "<!DOCTYPE a [<!ENTITY e \"" + big + "\"><!ATTLIST i x CDATA \""
                         + QByteArray("&e;").repeated(200) + "\">]><a>"
                         + QByteArray("<i/>").repeated(1000) + "</a>";
    QTest::newRow("entity in an attribute default") << attlist;
    QTest::newRow("100,000 levels") << nested(100000);
    QTest::newRow("10 MB of depth") << nested(1500000);
    QByteArray attributes = "<r><i";
    for (int i = 0; attributes.size() < 4000000; ++i)
        attributes += " a" + QByteArray::number(i) + "=\"\"";
    QTest::newRow("one element with 400,000 attributes") << attributes + "/></r>";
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

TANDEO_TEST_MAIN(TestXmlCheck)
#include "tst_xmlcheck.moc"
