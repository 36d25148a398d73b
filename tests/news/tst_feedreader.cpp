/*
 * Feeds document text straight to the reader's LoadXML, with no network, and checks which signals
 * it raises, in what order, and what feed it builds. Each table row gives a document, the one
 * expected event and the expected feed flattened by describe(), which leaves out empty fields so a
 * row names only what the parser filled. Recorder logs every event before running an optional
 * callback; handlerFailures uses that callback to make a chosen handler throw and to see whether
 * the exception reaches the LoadXML caller. The last two cases call the reader's static helpers
 * for address rewriting and byte decoding, with no reader object.
 */
#include "apptest.h"

#include "news/kivrss.h"

#include <QElapsedTimer>
#include <QTest>

#include <functional>
#include <stdexcept>

namespace {

// The fields of a feed that are not empty, in a form a table row can spell out.
QString describe(const KivRSSFeed& feed)
{
    // The type always comes first, even when every other field is empty, so a feed with nothing
    // read describes as "type=0", as the comment and processing-instruction rows expect.
    QStringList parts{QStringLiteral("type=%1").arg(feed.FeedType)};
    // Takes the target list as a parameter, so one helper fills both the channel's parts and each
    // entry's fields; an empty value adds nothing.
    auto add = [](QStringList& list, const char* name, const QString& value) {
        if (!value.isEmpty())
            list << QStringLiteral("%1=%2").arg(QLatin1StringView(name), value);
    };
    add(parts, "title", feed.Title);
    add(parts, "link", feed.Link);
    add(parts, "description", feed.Description);
    add(parts, "pubdate", feed.PubDate);
    add(parts, "generator", feed.Generator);
    add(parts, "language", feed.Language);
    // Fields appear in this fixed order, not in document order: an item written with dc:creator
    // before pubDate still gives "pubdate=Tue,creator=Ann". An entry with no fields gives
    // "entry{}".
    for (const KivRSSEntry& e : feed.Entry) {
        QStringList fields;
        add(fields, "title", e.Title);
        add(fields, "link", e.Link);
        add(fields, "comments", e.Comments);
        add(fields, "pubdate", e.PubDate);
        add(fields, "creator", e.Creator);
        add(fields, "category", e.Category);
        add(fields, "guid", e.GUID);
        add(fields, "description", e.Description);
        add(fields, "content", e.ContentEncoded);
        parts << QStringLiteral("entry{%1}").arg(fields.join(QLatin1Char(',')));
    }
    // Values may hold spaces or newlines (" Deals ", "\n  One\n"), so expected strings are
    // compared whole and never split.
    return parts.join(QLatin1Char(' '));
}

// What one reader raised, in order: "feed", "error", "nonxml".
struct Recorder {
    // The connections have no context object, so they stay until the reader is destroyed; each
    // test declares its Recorder right after its reader, in the same scope.
    explicit Recorder(KivRSSSocket& reader)
    {
        // The event and the feed are stored before onFeed runs, so when the callback throws, the
        // event is already in the list that handlerFailures compares.
        QObject::connect(&reader, &KivRSSSocket::RSSFeedReceived, [this](const KivRSSFeed& feed) {
            events << QStringLiteral("feed");
            feeds << feed;
            if (onFeed)
                onFeed();
        });
        // Error and non-XML texts share one list, so texts.first() is the text of whichever event
        // came first.
        QObject::connect(&reader, &KivRSSSocket::ErrorInRSSFeed, [this](const QString& text) {
            events << QStringLiteral("error");
            texts << text;
            if (onError)
                onError();
        });
        QObject::connect(&reader, &KivRSSSocket::ReceivedNonXMLPage, [this](const QString& text) {
            events << QStringLiteral("nonxml");
            texts << text;
            if (onNonXml)
                onNonXml();
        });
    }
    QStringList events;
    QList<KivRSSFeed> feeds;
    QStringList texts;
    // Empty unless a test sets them; the checks above skip an empty callback.
    std::function<void()> onFeed, onError, onNonXml;
};

// Document text from the table (a function, not a macro, so multi-line raw strings are fine).
QString text(const char* utf8)
{
    // Decodes as UTF-8, so the row with a non-ASCII entity name keeps its two-byte character as
    // one character.
    return QString::fromUtf8(utf8);
}

// The rows insert this with arg(); the row with the differently capitalised namespace spells its
// own, different address and still expects type=1.
const QString kAtomNs = QStringLiteral("http://www.w3.org/2005/Atom");

// Entities nested ten deep, ten references each: a billion characters once expanded.
QString billionLaughs()
{
    // lol0 is three characters; lol1 is ten references to lol0, 30 characters once expanded, and
    // each level multiplies by ten up to lol9.
    QString doc =
        QStringLiteral("<?xml version=\"1.0\"?>\n<!DOCTYPE rss [\n<!ENTITY lol0 \"lol\">\n");
    // Nine declarations follow lol0, each made of ten references to the level below.
    for (int i = 1; i <= 9; ++i)
        doc += QStringLiteral("<!ENTITY lol%1 \"%2\">\n")
                   .arg(i)
                   .arg(QStringLiteral("&lol%1;").arg(i - 1).repeated(10));
    // The title references only lol9, so the whole expansion rests on one reference.
    return doc + QStringLiteral("]>\n<rss><channel><title>&lol9;</title></channel></rss>");
}

// One entity just under the parser's own limit, referenced often: gigabytes from 3 MB.
QString quadraticBlowup()
{
    // The 4000-character entity is referenced 1,000,000 times; each "&a;" is three characters, so
    // about 3 MB of text would expand to 4,000 × 1,000,000 = 4 billion characters.
    return QStringLiteral("<!DOCTYPE rss [<!ENTITY a \"%1\">]><rss><channel><title>")
               .arg(QString(4000, QLatin1Char('x'))) +
           QStringLiteral("&a;").repeated(1000000) + QStringLiteral("</title></channel></rss>");
}

} // namespace

// Each _data slot builds the table its same-named case runs once per row.
class TestFeedReader : public QObject {
    Q_OBJECT

private slots:
    void reading_data();
    void reading();
    void loadXmlTwice();
    void handlerFailures_data();
    void handlerFailures();
    void urlRewrite_data();
    void urlRewrite();
    void bodyDecoding_data();
    void bodyDecoding();
};

// The feed column matters only when the event is "feed"; the other rows leave it empty.
void TestFeedReader::reading_data()
{
    QTest::addColumn<QString>("xml");
    QTest::addColumn<QString>("event"); // "feed", "error", "nonxml" or "" for none
    QTest::addColumn<QString>("feed");  // describe() of the feed when one is raised

    // Covers every RSS field: "&amp;" arrives as "&", the CDATA content is kept as "<p>Body</p>",
    // and the dc and content prefixes map to creator and content.
    QTest::newRow("RSS 2.0, three items")
        << text("<?xml version='1.0'?>\n"
                "<rss version='2.0' xmlns:dc='http://purl.org/dc/elements/1.1/'\n"
                "xmlns:content='http://purl.org/rss/1.0/modules/content/'>\n"
                "<channel>\n"
                "<title>Deals</title><link>http://a.test/</link><description>3000|Weekly "
                "deals</description>\n"
                "<pubDate>Mon, 06 Sep 2010 16:45:00 +0000</pubDate><generator>Gen 1</generator>\n"
                "<language>en-us</language>\n"
                "<item><title>One</title><link>http://a.test/1</link><comments>http://a.test/c</"
                "comments>\n"
                "<dc:creator>Ann</dc:creator><category>Tools</category><guid>g1</guid>\n"
                "<description>First &amp; best</description><pubDate>Tue</pubDate>\n"
                "<content:encoded><![CDATA[<p>Body</p>]]></content:encoded></item>\n"
                "<item><title>Two</title><link>http://a.test/2</link></item>\n"
                "<item><title>Three</title><link>http://a.test/3</link></item>\n"
                "</channel>\n"
                "</rss>")
        << "feed"
        << "type=0 title=Deals link=http://a.test/ description=3000|Weekly deals "
           "pubdate=Mon, 06 Sep 2010 16:45:00 +0000 generator=Gen 1 language=en-us "
           "entry{title=One,link=http://a.test/1,comments=http://a.test/c,pubdate=Tue,creator=Ann,"
           "category=Tools,guid=g1,description=First & best,content=<p>Body</p>} "
           "entry{title=Two,link=http://a.test/2} entry{title=Three,link=http://a.test/3}";

    // A prefixed Atom element does not make the document Atom: type stays 0 and atom:link is not
    // taken as the channel's link.
    QTest::newRow("prefixed Atom namespace is still RSS")
        << text("<rss version='2.0' xmlns:atom='http://www.w3.org/2005/Atom'><channel>\n"
                "<atom:link href='http://a.test/self' rel='self'/><title>T</title>\n"
                "<item><title>A</title></item></channel></rss>")
        << "feed"
        << "type=0 title=T entry{title=A}";

    // Atom entries get their title from the link's title attribute, not from a title element.
    QTest::newRow("Atom namespace in other capitals")
        << text("<feed xmlns='http://purl.org/AtOm/ns#'><title>F</title>\n"
                "<entry><link href='http://a.test/1' title='Deal 1'/></entry></feed>")
        << "feed"
        << "type=1 title=F entry{title=Deal 1,link=http://a.test/1}";

    // A later element overwrites an earlier one: "Old" then "New" gives title=New, and "a" then
    // "b" gives category=b.
    QTest::newRow("last of a repeated element wins")
        << text("<rss><channel><title>Old</title><title>New</title>\n"
                "<item><category>a</category><category>b</category></item></channel></rss>")
        << "feed"
        << "type=0 title=New entry{category=b}";

    // An empty element overwrites nothing: "<title/>" after "Kept" leaves title=Kept.
    QTest::newRow("empty elements are skipped")
        << text("<rss><channel><title>Kept</title><title/><link></link>\n"
                "<item><title>Item</title><title></title><link/></item></channel></rss>")
        << "feed"
        << "type=0 title=Kept entry{title=Item}";

    // Names are matched ignoring case (TITLE, PubDate, GUID), and the prefix by its written text:
    // DC:Creator counts as creator, while x:creator, though also named creator, does not.
    QTest::newRow("names in other capitals, prefixes as written")
        << text("<rss xmlns:DC='urn:dc' xmlns:x='urn:x'><channel><pubdate>Chan</pubdate>\n"
                "<TITLE>Caps</TITLE>\n"
                "<item><PubDate>P1</PubDate><DC:Creator>Bob</DC:Creator><x:creator>No</x:creator></"
                "item>\n"
                "<item><pubDate>P2</pubDate><GUID>g</GUID></item></channel></rss>")
        << "feed"
        << "type=0 title=Caps pubdate=Chan entry{pubdate=P1,creator=Bob} entry{pubdate=P2,guid=g}";

    // A self-closing item and an empty item each still add one entry with no fields.
    QTest::newRow("empty item adds an empty entry")
        << QStringLiteral("<rss><channel><title>T</title><item/><item></item></channel></rss>")
        << "feed"
        << "type=0 title=T entry{} entry{}";

    // Items outside the channel are not read, so no entry appears although one is written.
    QTest::newRow("RSS 1.0: items beside the channel")
        << text("<rdf:RDF xmlns:rdf='http://www.w3.org/1999/02/22-rdf-syntax-ns#'\n"
                "xmlns='http://purl.org/rss/1.0/'><channel><title>Old style</title>\n"
                "<link>http://a.test/</link></channel>\n"
                "<item><title>Not read</title></item></rdf:RDF>")
        << "feed"
        << "type=0 title=Old style link=http://a.test/";

    // A comment before the channel stops the channel from being read, yet a feed event is still
    // raised, carrying only the type.
    QTest::newRow("comment before the channel")
        << QStringLiteral("<rss><!-- deals --><channel><title>T</title><item><title>A</title>"
                          "</item></channel></rss>")
        << "feed"
        << "type=0";

    // Same outcome for a processing instruction: the channel's item is not counted.
    QTest::newRow("processing instruction before the channel")
        << QStringLiteral("<rss><?render fast?><channel><item/></channel></rss>") << "feed"
        << "type=0";

    // A root with no children raises no event at all, which the empty event column encodes.
    QTest::newRow("root without children") << QStringLiteral("<rss version=\"2.0\"/>") << ""
                                           << "";

    // Atom mapping as expected here: modified and created become pubdate, id becomes guid, summary
    // becomes description, author becomes creator; the entry's title element is ignored.
    QTest::newRow("Atom feed and entries")
        << text("<feed xmlns='%1'><title>Atom deals</title><link href='http://a.test/'/>\n"
                "<modified>2024-01-02</modified><generator>G</generator><language>de</language>\n"
                "<description>D</description>\n"
                "<entry><title>Ignored title</title><link href='http://a.test/1' title='Linked'/>\n"
                "<id>urn:1</id><summary>S</summary><content>C</content><created>2024</created>\n"
                "<category>K</category><author>Writer</author></entry>\n"
                "<entry><link href='http://a.test/2' title='Second'/></entry></feed>")
               .arg(kAtomNs)
        << "feed"
        << "type=1 title=Atom deals link=http://a.test/ description=D pubdate=2024-01-02 "
           "generator=G language=de entry{title=Linked,link=http://a.test/1,pubdate=2024,"
           "creator=Writer,category=K,guid=urn:1,description=S,content=C} "
           "entry{title=Second,link=http://a.test/2}";

    // An author holding a child element gives an empty creator, which describe() leaves out.
    QTest::newRow("Atom author with a name element takes the element's empty value")
        << text("<feed xmlns='%1'><entry><author><name>N</name></author>\n"
                "<link href='h' title='t'/></entry></feed>")
               .arg(kAtomNs)
        << "feed"
        << "type=1 entry{title=t,link=h}";

    // The last href wins, whatever its rel.
    QTest::newRow("Atom several links: the last href")
        << text("<feed xmlns='%1'><link href='http://a.test/one'/>\n"
                "<link rel='alternate' href='http://a.test/two'/></feed>")
               .arg(kAtomNs)
        << "feed"
        << "type=1 link=http://a.test/two";

    // Every repeated channel-level child keeps its last value, as in RSS.
    QTest::newRow("Atom feed: the last of repeated children")
        << text("<feed xmlns='%1'><title>T1</title><title>T2</title>\n"
                "<description>D1</description><description>D2</description>\n"
                "<modified>M1</modified><modified>M2</modified>\n"
                "<generator>G1</generator><generator>G2</generator>\n"
                "<language>L1</language><language>L2</language></feed>")
               .arg(kAtomNs)
        << "feed"
        << "type=1 title=T2 description=D2 pubdate=M2 generator=G2 language=L2";

    // The same holds inside an entry: the second link supplies both title and link.
    QTest::newRow("Atom entry: the last of repeated children")
        << text("<feed xmlns='%1'><entry>\n"
                "<link href='http://a.test/old' title='Old'/><link href='http://a.test/new' "
                "title='New'/>\n"
                "<id>I1</id><id>I2</id><summary>S1</summary><summary>S2</summary>\n"
                "<content>C1</content><content>C2</content><created>P1</created>"
                "<created>P2</created>\n"
                "<category>K1</category><category>K2</category><author>A1</author>"
                "<author>A2</author>\n"
                "</entry></feed>")
               .arg(kAtomNs)
        << "feed"
        << "type=1 entry{title=New,link=http://a.test/new,pubdate=P2,creator=A2,category=K2,"
           "guid=I2,description=S2,content=C2}";

    // Unlike RSS, where an empty element is skipped, a missing Atom attribute ends the read with
    // an error and no partial feed.
    QTest::newRow("Atom entry link without a title")
        << text("<feed xmlns='%1'><entry><link href='http://a.test/1'/></entry></feed>")
               .arg(kAtomNs)
        << "error"
        << "";

    QTest::newRow("Atom feed link without href")
        << text("<feed xmlns='%1'><link rel='self'/></feed>").arg(kAtomNs) << "error"
        << "";

    // An empty generator is an error in Atom, whereas an empty RSS element is passed over.
    QTest::newRow("Atom empty generator")
        << text("<feed xmlns='%1'><title>T</title><generator/></feed>").arg(kAtomNs) << "error"
        << "";

    // An HTML doctype quoted inside a well-formed feed still makes the whole text a non-XML page.
    QTest::newRow("HTML doctype inside a feed's description")
        << QStringLiteral("<rss><channel><description><![CDATA[<!DOCTYPE HTML PUBLIC \"-//W3C\">]]>"
                          "</description><item/></channel></rss>")
        << "nonxml"
        << "";

    // A lowercase doctype with a W3C public identifier is still a page, not an error.
    QTest::newRow("HTML page, doctype in small letters")
        << QStringLiteral("<!doctype html public \"-//W3C//DTD HTML 4.01//EN\">\n<html><body>Hi"
                          "</body></html>")
        << "nonxml"
        << "";

    // A doctype without a public identifier is not taken as a page, so this gives an error
    // instead.
    QTest::newRow("HTML5 page") << QStringLiteral("<!DOCTYPE html><html><body><br></body></html>")
                                << "error"
                                << "";
    QTest::newRow("text that is not XML")
        << QStringLiteral("Service temporarily unavailable") << "error"
        << "";
    // Empty input gives an error, not silence.
    QTest::newRow("empty text") << QString() << "error"
                                << "";
    QTest::newRow("billion laughs") << billionLaughs() << "error"
                                    << "";
    QTest::newRow("one entity referenced a million times") << quadraticBlowup() << "error"
                                                           << "";

    // Any entity or attribute-default declaration is refused, however modest.
    QTest::newRow("entities declared")
        << text("<!DOCTYPE rss [<!ENTITY shop 'Tandeo Shop'>]>\n"
                "<rss><channel><title>&shop; "
                "deals</title><item><title>&shop;</title></item></channel></rss>")
        << "error"
        << "";
    QTest::newRow("entity references in an attribute default")
        << text("<!DOCTYPE rss [<!ENTITY a 'xxxx'><!ATTLIST item x CDATA '&a;&a;&a;'>]>\n"
                "<rss><channel><item/><item/></channel></rss>")
        << "error"
        << "";
    QTest::newRow("entity named outside ASCII")
        << text("<!DOCTYPE rss [<!ENTITY \xc3\xa4 'xxxx'>]>\n"
                "<rss><channel><title>&\xc3\xa4;&\xc3\xa4;</title></channel></rss>")
        << "error"
        << "";
    // 100,000 nested elements give an error rather than a feed.
    QTest::newRow("nested too deep")
        << QStringLiteral("<rss>") + QStringLiteral("<a>").repeated(100000) +
               QStringLiteral("</a>").repeated(100000) + QStringLiteral("</rss>")
        << "error"
        << "";

    // Only declarations count: a comment or a processing instruction in the document type
    // that mentions one declares nothing.
    QTest::newRow("doctype whose comment mentions an entity")
        << text("<!DOCTYPE rss [<!-- no <!ENTITY here, nor <!ATTLIST -->]>\n"
                "<rss><channel><title>Deals</title><item><title>One</title></item></channel></rss>")
        << "feed"
        << "type=0 title=Deals entry{title=One}";
    QTest::newRow("doctype whose instruction mentions an entity")
        << text("<!DOCTYPE rss SYSTEM 'rss.dtd' [<?note <!ENTITY?>]>\n"
                "<rss><channel><title>Deals</title></channel></rss>")
        << "feed"
        << "type=0 title=Deals";
    // The contrast with the two rows above: a real declaration after a comment is still found and
    // refused.
    QTest::newRow("entity declared after a comment")
        << text("<!DOCTYPE rss [<!-- deals --><!ENTITY shop 'Tandeo Shop'>]>\n"
                "<rss><channel><title>&shop;</title></channel></rss>")
        << "error"
        << "";

    // Pretty-printed and hand-written feeds put white space around their links; links are
    // trimmed, every other value is kept as written.
    QTest::newRow("RSS links with white space around them")
        << text("<rss><channel><title> Deals </title><link>\n  http://a.test/\n</link>\n"
                "<item><title>\n  One\n</title><link>\n  http://a.test/1\n</link></item>\n"
                "<item><link>\thttps://a.test/2 </link></item></channel></rss>")
        << "feed"
        << "type=0 title= Deals  link=http://a.test/ entry{title=\n  One\n,link=http://a.test/1} "
           "entry{link=https://a.test/2}";
    // The href is trimmed, but the title attribute " One " keeps its spaces.
    QTest::newRow("Atom links with white space around them")
        << text("<feed xmlns='http://www.w3.org/2005/Atom'><link href=' http://a.test/ '/>\n"
                "<entry><link href='  http://a.test/1  ' title=' One '/></entry></feed>")
        << "feed"
        << "type=1 link=http://a.test/ entry{title= One ,link=http://a.test/1}";
}

// Each row gets a fresh reader, so no earlier text or feed carries over.
void TestFeedReader::reading()
{
    QFETCH(QString, xml);
    QFETCH(QString, event);
    QFETCH(QString, feed);

    KivRSSSocket reader;
    Recorder seen(reader);
    QElapsedTimer clock;
    clock.start();
    reader.LoadXML(xml);
    // Hostile documents are refused quickly rather than expanded: expanding takes minutes or
    // all memory, refusing well under a second, a few under a sanitizer on a busy machine.
    QVERIFY2(clock.elapsed() < 30000, qPrintable(QString::number(clock.elapsed())));

    QCOMPARE(seen.events, event.isEmpty() ? QStringList() : QStringList{event});
    // Both the accessor and the public field hold the input exactly, even after an error or when
    // no event is raised.
    QCOMPARE(reader.GetLastFeedXML(), xml);
    QCOMPARE(reader.lastXML, xml);
    if (event == QLatin1String("feed")) {
        const KivRSSFeed& got = seen.feeds.first();
        // The count field has to agree with the entries actually stored.
        QCOMPARE(got.EntryCount, got.Entry.size());
        QCOMPARE(describe(got), feed);
    } else if (!event.isEmpty()) {
        // The whole text, not a message.
        QCOMPARE(seen.texts.first(), xml);
    }
}

void TestFeedReader::loadXmlTwice()
{
    const QString xml =
        QStringLiteral("<rss><channel><item><title>A</title></item></channel></rss>");
    KivRSSSocket reader;
    Recorder seen(reader);
    reader.LoadXML(xml);
    reader.LoadXML(xml);
    QCOMPARE(seen.events, QStringList({"feed", "feed"}));
    // Two records: each read starts from an empty feed, nothing accumulates.
    QCOMPARE(seen.feeds.at(0).EntryCount, 1);
    QCOMPARE(seen.feeds.at(1).EntryCount, 1);
    QCOMPARE(describe(seen.feeds.at(1)), QStringLiteral("type=0 entry{title=A}"));
}

// The owner's handlers run inside the reading; what escapes them ends where the reader says.
void TestFeedReader::handlerFailures_data()
{
    QTest::addColumn<QString>("xml");
    QTest::addColumn<QString>("throwingHandler");
    QTest::addColumn<QStringList>("events");
    QTest::addColumn<bool>("reachesCaller");

    const QString rss = QStringLiteral("<rss><channel><item/></channel></rss>");
    const QString atom = QStringLiteral("<feed xmlns=\"%1\"><entry/></feed>").arg(kAtomNs);
    const QString html = QStringLiteral("<!DOCTYPE HTML PUBLIC \"x\"><html></html>");
    const QString junk = QStringLiteral("not xml");

    // A throw from the RSS feed handler stops there; the same throw from the Atom feed handler
    // becomes an added error event.
    QTest::newRow("RSS feed handler: swallowed") << rss << "feed" << QStringList{"feed"} << false;
    QTest::newRow("Atom feed handler: becomes an error event")
        << atom << "feed" << QStringList{"feed", "error"} << false;
    QTest::newRow("page handler: swallowed") << html << "nonxml" << QStringList{"nonxml"} << false;
    // Only a throw from the error handler reaches the LoadXML caller, for unparsable text and
    // broken Atom alike.
    QTest::newRow("error handler, text not XML: passed on")
        << junk << "error" << QStringList{"error"} << true;
    QTest::newRow("error handler, broken Atom: passed on")
        << QStringLiteral("<feed xmlns=\"%1\"><generator/></feed>").arg(kAtomNs) << "error"
        << QStringList{"error"} << true;
}

void TestFeedReader::handlerFailures()
{
    QFETCH(QString, xml);
    QFETCH(QString, throwingHandler);
    QFETCH(QStringList, events);
    QFETCH(bool, reachesCaller);

    KivRSSSocket reader;
    Recorder seen(reader);
    // Throws std::out_of_range, so the catch below counts only this failure.
    auto fail = [] { throw std::out_of_range("handler failed"); };
    if (throwingHandler == QLatin1String("feed"))
        seen.onFeed = fail;
    else if (throwingHandler == QLatin1String("error"))
        seen.onError = fail;
    else
        seen.onNonXml = fail;

    bool caught = false;
    try {
        reader.LoadXML(xml);
    } catch (const std::out_of_range&) {
        caught = true; // the owner's own failure, unchanged
    }
    QCOMPARE(caught, reachesCaller);
    QCOMPARE(seen.events, events);
    // The last text is kept even when a handler threw.
    QCOMPARE(reader.GetLastFeedXML(), xml);
}

void TestFeedReader::urlRewrite_data()
{
    QTest::addColumn<QString>("url");
    QTest::addColumn<QString>("fetched");

    // Pins the prefix lengths (24 and 18), so a changed prefix fails before any row is built.
    QCOMPARE(KivRSSSocket::kPhotoFeedPrefix.size(), 24);
    QCOMPARE(KivRSSSocket::kWebPagePrefix.size(), 18);
    const QString photo = KivRSSSocket::kPhotoFeedPrefix;
    const QString page = KivRSSSocket::kWebPagePrefix;

    QTest::newRow("photo feed") << photo + "/shop/rss.xml" << page + "/shop/rss.xml";
    // The prefix is matched ignoring case, while the rest keeps its capitals: "/Shop/RSS.xml"
    // passes through unchanged.
    QTest::newRow("prefix in other capitals")
        << photo.toUpper() + "/Shop/RSS.xml" << page + "/Shop/RSS.xml";
    QTest::newRow("the prefix alone") << photo << page;
    // Twenty-three characters, one short of the prefix, are left as they are.
    QTest::newRow("shorter than the prefix") << photo.left(23) << photo.left(23);
    QTest::newRow("other host") << "http://www.example.com/tandeo/specialdeals.xml"
                                << "http://www.example.com/tandeo/specialdeals.xml";
    // Only an address that starts with the prefix is rewritten.
    QTest::newRow("prefix later in the address")
        << "http://a.test/?u=" + photo << "http://a.test/?u=" + photo;
}

void TestFeedReader::urlRewrite()
{
    QFETCH(QString, url);
    QFETCH(QString, fetched);
    QCOMPARE(KivRSSSocket::rewrittenUrl(url), fetched);
}

void TestFeedReader::bodyDecoding_data()
{
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<QString>("text");

    // é and the curly quotes give every encoding row characters outside ASCII.
    const QString cafe = QStringLiteral("<t>caf\u00e9 \u201cdeal\u201d</t>");
    QTest::newRow("UTF-8") << cafe.toUtf8() << cafe;
    QTest::newRow("UTF-8 with byte order mark")
        << QByteArray("\xEF\xBB\xBF") + cafe.toUtf8() << cafe;
    // Built as little-endian UTF-16 after the FF FE mark: é (0x00E9) becomes E9 00 and the opening
    // quote (0x201C) becomes 1C 20.
    QByteArray utf16("\xFF\xFE");
    for (QChar c : cafe)
        utf16 += char(c.unicode() & 0xFF), utf16 += char(c.unicode() >> 8);
    QTest::newRow("UTF-16 with byte order mark") << utf16 << cafe;
    // Undeclared bytes are read as Windows-1252, where 0xE9 is é and 0x93 and 0x94 are the curly
    // quotes.
    QTest::newRow("Windows-1252 without declaration") << QByteArray("<t>caf\xE9 \x93"
                                                                    "deal\x94</t>")
                                                      << cafe;
    // The declared encoding is honoured, and the declaration itself stays in the decoded text.
    QTest::newRow("declared ISO-8859-1")
        << QByteArray("<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?><t>caf\xE9</t>")
        << QStringLiteral("<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?><t>caf\u00e9</t>");
}

void TestFeedReader::bodyDecoding()
{
    QFETCH(QByteArray, body);
    QFETCH(QString, text);
    QCOMPARE(KivRSSSocket::decodeBody(body), text);
}

TANDEO_TEST_MAIN(TestFeedReader)
#include "tst_feedreader.moc"
