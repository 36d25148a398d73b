#include "apptest.h"
#include "hostilefeeds.h"
#include "httpfixture.h"
#include "scripteddesktop.h"

#include "news/kivrss.h"

#include <QElapsedTimer>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <memory>
#include <stdexcept>

namespace {

const QByteArray kFeed = "<?xml version=\"1.0\"?><rss version=\"2.0\"><channel><title>Deals</title>"
                         "<item><title>One</title><link>http://a.test/1</link></item>"
                         "<item><title>Two</title><link>http://a.test/2</link></item>"
                         "</channel></rss>";
const QByteArray kHtmlPage =
    "<!DOCTYPE HTML PUBLIC \"-//W3C//DTD HTML 4.01//EN\">\n<html><body>Moved</body></html>";
const QByteArray kNotFoundXml = "<?xml version=\"1.0\"?><rss><channel><title>Missing</title>"
                                "<item><title>Try later</title></item></channel></rss>";
const QByteArray kNotXml = "Internal error, please try again";
const QByteArray kBadRequestXml = "<?xml version=\"1.0\"?><rss><channel><title>Refused</title>"
                                  "<item><title>Ask again</title></item></channel></rss>";

// The most the reader promises to take: 4 MiB, written out so that a changed limit shows.
constexpr qsizetype kPromisedBytes = 4 * 1024 * 1024;

// A body larger than the reader accepts, as a feed that never ends would be.
QByteArray oversized()
{
    QByteArray body = "<rss><channel>";
    const QByteArray item = "<item><title>Filler</title></item>";
    while (body.size() <= kPromisedBytes + 1024)
        body += item;
    return body + "</channel></rss>";
}

// A feed of one entry padded with white space to exactly this many bytes.
QByteArray feedOfSize(qsizetype bytes)
{
    const QByteArray head = "<rss><channel><item><title>Edge</title></item></channel>";
    const QByteArray tail = "</rss>";
    return head + QByteArray(bytes - head.size() - tail.size(), ' ') + tail;
}

} // namespace

class TestFeedHttp : public QObject {
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void download_data();
    void download();
    void handlerFailureReachesTheApplication();
    void everyReceiverGetsThePage_data();
    void everyReceiverGetsThePage();
    void onlyWebAddressesAreFetched_data();
    void onlyWebAddressesAreFetched();
    void hostileFeeds_data();
    void hostileFeeds();
    void silentServerTimesOut();
    void tricklingServerEndsAtTheDeadline();
    void destroyedWhileWaiting();

private:
    std::unique_ptr<HttpFixture> m_server;
    std::unique_ptr<KivRSSSocket> m_reader;
    QStringList m_events;
    QList<KivRSSFeed> m_feeds;
};

void TestFeedHttp::init()
{
    m_server = std::make_unique<HttpFixture>();
    QVERIFY(m_server->start());
    m_server->serve(QStringLiteral("/feed.xml"), 200, kFeed);
    m_server->serve(QStringLiteral("/page.html"), 200, kHtmlPage, "text/html");
    m_server->serve(QStringLiteral("/gone.xml"), 404, kNotFoundXml);
    m_server->serve(QStringLiteral("/broken"), 500, kNotXml, "text/plain");
    m_server->serve(QStringLiteral("/huge.xml"), 200, oversized());
    m_server->serve(QStringLiteral("/at-the-limit.xml"), 200, feedOfSize(kPromisedBytes));
    m_server->serve(QStringLiteral("/over-the-limit.xml"), 200, feedOfSize(kPromisedBytes + 1));
    m_server->serveUnsized(QStringLiteral("/endless.xml"), oversized());
    m_server->serveUnsized(QStringLiteral("/unsized.xml"), kFeed);
    m_server->serveSilence(QStringLiteral("/silent.xml"));
    for (const int status : {400, 407, 418})
        m_server->serve(QStringLiteral("/%1.xml").arg(status), status, kBadRequestXml);
    const QByteArrayList gzip{"Content-Encoding: gzip"};
    m_server->serve(QStringLiteral("/gzip.xml"), 200, HttpFixture::gzip(kFeed), "application/xml",
                    gzip);
    // 64 MB of blanks in 64 KB, made once.
    static const QByteArray bomb = HttpFixture::gzip(QByteArray(64 * 1024 * 1024, ' '));
    m_server->serve(QStringLiteral("/bomb.xml"), 200, bomb, "application/xml", gzip);
    m_server->serve(QStringLiteral("/bomb-404.xml"), 404, bomb, "application/xml", gzip);
    QByteArray corrupt = HttpFixture::gzip(kFeed);
    corrupt.replace(12, 8, "\xff\xff\xff\xff\xff\xff\xff\xff");
    m_server->serve(QStringLiteral("/corrupt.xml"), 200, corrupt, "application/xml", gzip);
    m_server->serve(QStringLiteral("/to-file.xml"), 302, {}, "text/plain",
                    {"Location: file:///etc/hostname"});

    m_reader = std::make_unique<KivRSSSocket>();
    m_events.clear();
    m_feeds.clear();
    connect(m_reader.get(), &KivRSSSocket::RSSFeedReceived, this, [this](const KivRSSFeed& feed) {
        m_events << QStringLiteral("feed");
        m_feeds << feed;
    });
    connect(m_reader.get(), &KivRSSSocket::ErrorInRSSFeed, this,
            [this](const QString&) { m_events << QStringLiteral("error"); });
    connect(m_reader.get(), &KivRSSSocket::ReceivedNonXMLPage, this,
            [this](const QString&) { m_events << QStringLiteral("nonxml"); });
}

void TestFeedHttp::cleanup()
{
    m_reader.reset();
    m_server.reset();
}

void TestFeedHttp::download_data()
{
    QTest::addColumn<QString>("path"); // on the fixture; empty for a refused connection
    QTest::addColumn<QString>("event");
    QTest::addColumn<int>("entries");
    QTest::addColumn<QByteArray>("lastXML"); // what the reader keeps

    QTest::newRow("feed") << "/feed.xml"
                          << "feed" << 2 << kFeed;
    QTest::newRow("feed without a length") << "/unsized.xml"
                                           << "feed" << 2 << kFeed;
    QTest::newRow("HTML page") << "/page.html"
                               << "nonxml" << 0 << kHtmlPage;
    QTest::newRow("404 page that is well-formed XML") << "/gone.xml"
                                                      << "feed" << 1 << kNotFoundXml;
    QTest::newRow("page that is not XML") << "/broken"
                                          << "error" << 0 << kNotXml;
    QTest::newRow("refused connection") << ""
                                        << "" << 0 << QByteArray();
    QTest::newRow("feed of exactly 4 MiB") << "/at-the-limit.xml"
                                           << "feed" << 1 << feedOfSize(kPromisedBytes);
    QTest::newRow("feed of 4 MiB and one byte") << "/over-the-limit.xml"
                                                << "" << 0 << QByteArray();
    QTest::newRow("oversized body with its length") << "/huge.xml"
                                                    << "" << 0 << QByteArray();
    QTest::newRow("oversized body without a length") << "/endless.xml"
                                                     << "" << 0 << QByteArray();
    // Every response that arrives whole is a page, whatever its status.
    QTest::newRow("400 page") << "/400.xml"
                              << "feed" << 1 << kBadRequestXml;
    QTest::newRow("407 page") << "/407.xml"
                              << "feed" << 1 << kBadRequestXml;
    QTest::newRow("418 page") << "/418.xml"
                              << "feed" << 1 << kBadRequestXml;
    // What fails to decode is a failed download, as one that fails in transfer.
    QTest::newRow("gzip-compressed feed") << "/gzip.xml"
                                          << "feed" << 2 << kFeed;
    QTest::newRow("gzip bomb") << "/bomb.xml"
                               << "" << 0 << QByteArray();
    QTest::newRow("gzip bomb with a 404") << "/bomb-404.xml"
                                          << "" << 0 << QByteArray();
    QTest::newRow("corrupt gzip") << "/corrupt.xml"
                                  << "" << 0 << QByteArray();
    QTest::newRow("redirect to a local file") << "/to-file.xml"
                                              << "" << 0 << QByteArray();
}

void TestFeedHttp::download()
{
    QFETCH(QString, path);
    QFETCH(QString, event);
    QFETCH(int, entries);
    QFETCH(QByteArray, lastXML);

    QSignalSpy ended(m_reader.get(), &KivRSSSocket::downloadEnded);
    m_reader->GetRSSFeed(path.isEmpty() ? HttpFixture::refusedUrl() : m_server->url(path));
    // The request only starts here; the page arrives later as an event.
    QVERIFY(m_events.isEmpty());
    QVERIFY(ended.wait(15000));

    QCOMPARE(m_events, event.isEmpty() ? QStringList() : QStringList{event});
    if (event == QLatin1String("feed"))
        QCOMPARE(m_feeds.first().EntryCount, entries);
    QCOMPARE(m_reader->GetLastFeedXML(), QString::fromUtf8(lastXML));
    QCOMPARE(m_reader->downloadsInFlight(), 0);
    if (!path.isEmpty())
        QCOMPARE(m_server->pathsRequested(), QStringList{path});
}

// What escapes the owner's error handler during a download goes to the application's
// handler, like any failure of an event, and the program runs on.
void TestFeedHttp::handlerFailureReachesTheApplication()
{
    ScriptedDesktop desktop;
    connect(m_reader.get(), &KivRSSSocket::ErrorInRSSFeed, this,
            [](const QString&) { throw std::out_of_range("owner failed"); });
    QSignalSpy ended(m_reader.get(), &KivRSSSocket::downloadEnded);
    m_reader->GetRSSFeed(m_server->url(QStringLiteral("/broken")));
    QVERIFY(ended.wait(15000));
    QCOMPARE(m_events, QStringList{"error"});
    QTRY_COMPARE(desktop.messages(), QStringList{App::kOutOfBoundsMessage});

    // The reader still works afterwards.
    m_reader->GetRSSFeed(m_server->url(QStringLiteral("/feed.xml")));
    QVERIFY(ended.wait(15000));
    QCOMPARE(m_events, QStringList({"error", "feed"}));
}

// The window's own handler reads the local deals file through LoadXML, which replaces the
// reader's last text; a receiver connected after it still gets the downloaded page.
void TestFeedHttp::everyReceiverGetsThePage_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<QByteArray>("page");

    QTest::newRow("not XML") << "/broken" << kNotXml;
    QTest::newRow("HTML page") << "/page.html" << kHtmlPage;
}

void TestFeedHttp::everyReceiverGetsThePage()
{
    QFETCH(QString, path);
    QFETCH(QByteArray, page);

    const QString local = QString::fromUtf8(kFeed);
    auto readLocal = [this, local](const QString&) { m_reader->LoadXML(local); };
    connect(m_reader.get(), &KivRSSSocket::ErrorInRSSFeed, this, readLocal);
    connect(m_reader.get(), &KivRSSSocket::ReceivedNonXMLPage, this, readLocal);
    QStringList later;
    connect(m_reader.get(), &KivRSSSocket::ErrorInRSSFeed, this,
            [&later](const QString& text) { later << text; });
    connect(m_reader.get(), &KivRSSSocket::ReceivedNonXMLPage, this,
            [&later](const QString& text) { later << text; });

    QSignalSpy ended(m_reader.get(), &KivRSSSocket::downloadEnded);
    m_reader->GetRSSFeed(m_server->url(path));
    QVERIFY(ended.wait(15000));
    // The page's event, then the local file read in its handler.
    QCOMPARE(m_events.size(), 2);
    QCOMPARE(m_events.last(), QStringLiteral("feed"));
    QCOMPARE(later, QStringList{QString::fromUtf8(page)});
    QCOMPARE(m_reader->GetLastFeedXML(), local);
}

// Only web pages are fetched: an address of another kind ends as a failed download does,
// without a request and without an event.
void TestFeedHttp::onlyWebAddressesAreFetched_data()
{
    QTest::addColumn<QString>("url"); // "FILE" stands for a feed file on disk

    QTest::newRow("file") << "FILE";
    QTest::newRow("data") << QStringLiteral("data:application/xml,") +
                                 QString::fromUtf8(
                                     QUrl::toPercentEncoding(QString::fromUtf8(kFeed)));
    QTest::newRow("ftp") << "ftp://127.0.0.1/specialdeals.xml";
    QTest::newRow("no host") << "http:///specialdeals.xml";
}

void TestFeedHttp::onlyWebAddressesAreFetched()
{
    QFETCH(QString, url);
    QTemporaryDir folder;
    QVERIFY(folder.isValid());
    if (url == QLatin1String("FILE")) {
        QFile file(folder.filePath(QStringLiteral("specialdeals.xml")));
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(kFeed);
        file.close();
        url = QUrl::fromLocalFile(file.fileName()).toString();
    }

    QSignalSpy ended(m_reader.get(), &KivRSSSocket::downloadEnded);
    m_reader->GetRSSFeed(url);
    QVERIFY(ended.isEmpty()); // ends later, as a download does
    QVERIFY(ended.wait(5000));
    QVERIFY(m_events.isEmpty());
    QVERIFY(m_reader->GetLastFeedXML().isEmpty());
    QCOMPARE(m_reader->downloadsInFlight(), 0);

    // The same reader still fetches a web page.
    m_reader->GetRSSFeed(m_server->url(QStringLiteral("/feed.xml")));
    QVERIFY(ended.wait(15000));
    QCOMPARE(m_events, QStringList{"feed"});
}

// Documents that made the DOM run for minutes or take gigabytes, downloaded whole: each is
// refused as not well-formed, or read, quickly. (The benchmark measures time and memory
// against their bounds.)
void TestFeedHttp::hostileFeeds_data()
{
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<bool>("readable");

    for (const hostile::Feed& feed : hostile::feeds())
        QTest::newRow(qPrintable(feed.name)) << feed.body << feed.readable;
}

void TestFeedHttp::hostileFeeds()
{
    QFETCH(QByteArray, body);
    QFETCH(bool, readable);
    QVERIFY(body.size() < kPromisedBytes);

    QStringList texts;
    connect(m_reader.get(), &KivRSSSocket::ErrorInRSSFeed, this,
            [&texts](const QString& text) { texts << text; });
    m_server->serve(QStringLiteral("/hostile.xml"), 200, body);
    QSignalSpy ended(m_reader.get(), &KivRSSSocket::downloadEnded);
    QElapsedTimer clock;
    m_reader->GetRSSFeed(m_server->url(QStringLiteral("/hostile.xml")));
    QVERIFY(ended.wait(60000));

    if (readable) {
        QCOMPARE(m_events, QStringList{"feed"});
    } else {
        // Refused as a page that is not well-formed: the whole text goes with the event.
        QCOMPARE(m_events, QStringList{"error"});
        QCOMPARE(texts.first().size(), KivRSSSocket::decodeBody(body).size());
    }
    // Reading again, without the network: well within ten times the bound of two seconds.
    m_events.clear();
    clock.start();
    m_reader->LoadXML(KivRSSSocket::decodeBody(body));
    QVERIFY2(clock.elapsed() < 20000, qPrintable(QString::number(clock.elapsed())));
    QCOMPARE(m_events, QStringList{readable ? "feed" : "error"});
}

void TestFeedHttp::silentServerTimesOut()
{
    m_reader->setTransferTimeout(300);
    QSignalSpy ended(m_reader.get(), &KivRSSSocket::downloadEnded);
    QElapsedTimer clock;
    clock.start();
    m_reader->GetRSSFeed(m_server->url(QStringLiteral("/silent.xml")));
    QVERIFY(ended.wait(10000));
    QVERIFY2(clock.elapsed() >= 250, qPrintable(QString::number(clock.elapsed())));
    QVERIFY(m_events.isEmpty());
    QVERIFY(m_reader->GetLastFeedXML().isEmpty());
    QCOMPARE(m_server->requests, QStringList{"/silent.xml"});
    // The reader closed the connection it gave up on.
    QTRY_COMPARE(m_server->abandoned, 1);
}

// A server that sends one byte now and then never lets the no-data timeout fire; the
// deadline ends the download, with no event.
void TestFeedHttp::tricklingServerEndsAtTheDeadline()
{
    m_server->serveTrickle(QStringLiteral("/trickle.xml"), kFeed, 50);
    m_reader->setTransferTimeout(300);
    m_reader->setDownloadDeadline(1500);
    QSignalSpy ended(m_reader.get(), &KivRSSSocket::downloadEnded);
    QElapsedTimer clock;
    clock.start();
    m_reader->GetRSSFeed(m_server->url(QStringLiteral("/trickle.xml")));
    QVERIFY(ended.wait(30000));
    // Data kept coming, so only the deadline could end it.
    QVERIFY2(clock.elapsed() >= 1400, qPrintable(QString::number(clock.elapsed())));
    QVERIFY(m_events.isEmpty());
    QVERIFY(m_reader->GetLastFeedXML().isEmpty());
    QCOMPARE(m_reader->downloadsInFlight(), 0);
    QTRY_COMPARE(m_server->abandoned, 1);
}

void TestFeedHttp::destroyedWhileWaiting()
{
    QSignalSpy asked(m_server.get(), &HttpFixture::requestReceived);
    m_reader->GetRSSFeed(m_server->url(QStringLiteral("/silent.xml")));
    QVERIFY(asked.wait(5000));
    QCOMPARE(m_reader->downloadsInFlight(), 1);

    QElapsedTimer clock;
    clock.start();
    m_reader.reset();
    // Well within the reader's give-up time, which waiting for the server would take; far
    // above what letting go takes on a busy machine.
    QCOMPARE(KivRSSSocket::kDefaultTransferTimeout, 30000);
    QVERIFY2(clock.elapsed() < 10000, qPrintable(QString::number(clock.elapsed())));
    QTRY_COMPARE(m_server->abandoned, 1);
    QVERIFY(m_events.isEmpty());
}

TANDEO_TEST_MAIN(TestFeedHttp)
#include "tst_feedhttp.moc"
