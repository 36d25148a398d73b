#include "news/kivrss.h"

#include "platform/xmlcheck.h"

#include <QDomDocument>
#include <QDomElement>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QRegularExpression>
#include <QStringDecoder>
#include <QTimer>
#include <QUrl>

#include <exception>
#include <stdexcept>

const QString KivRSSSocket::kPhotoFeedPrefix = QStringLiteral("http://photo.example.net");
const QString KivRSSSocket::kWebPagePrefix = QStringLiteral("http://example.net");

namespace {

// The text is not well-formed XML.
struct XmlParseError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

// An Atom element lacks the child or attribute its field is read from.
struct FeedShapeError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

// A failure that escaped the owner's ErrorInRSSFeed handler. It travels past every guard of
// the reader and is handed back, unwrapped, to whoever called the reader.
struct PassedOn {
    std::exception_ptr original;
};

// Redirects followed by one download before it counts as failed.
constexpr int kMaxRedirects = 10;

bool sameName(const QDomNode& node, QLatin1StringView name)
{
    return node.nodeName().compare(name, Qt::CaseInsensitive) == 0;
}

// Whether a node name, taken once, is this name in any letter case: names of another length
// are passed over without a comparison.
bool isName(const QString& nodeName, QLatin1StringView name)
{
    return nodeName.size() == name.size() && nodeName.compare(name, Qt::CaseInsensitive) == 0;
}

// Parses with whitespace-only text nodes dropped and namespaces left unprocessed, so that
// names keep their prefixes as written ("dc:creator") and "xmlns" is an ordinary attribute.
// A document the shared reading refuses (entity or attribute-default declarations, nesting or
// size that would make the DOM take unbounded time or memory) counts as not well-formed.
QDomDocument parse(const QString& xml)
{
    platform::XmlReading reading = platform::readXml(xml);
    if (!reading.refusal.isEmpty())
        throw XmlParseError(reading.refusal.toStdString());
    if (!reading.error.isEmpty())
        throw XmlParseError(reading.error.toStdString());
    return std::move(reading.document);
}

// The value of the node's first child, which must exist.
QString firstChildValue(const QDomNode& node)
{
    const QDomNode child = node.firstChild();
    if (child.isNull())
        throw FeedShapeError("element without content");
    return child.nodeValue();
}

// The value of an attribute, which must exist.
QString requiredAttribute(const QDomNode& node, const QString& name)
{
    const QDomElement element = node.toElement();
    if (element.isNull() || !element.hasAttribute(name))
        throw FeedShapeError("missing attribute");
    return element.attribute(name);
}

// The RSS item children and the entry field each fills, in the order they are looked up.
struct ItemField {
    QLatin1StringView name;
    QString KivRSSEntry::*field;
};
const ItemField kItemFields[] = {
    {QLatin1StringView("title"), &KivRSSEntry::Title},
    {QLatin1StringView("link"), &KivRSSEntry::Link},
    {QLatin1StringView("comments"), &KivRSSEntry::Comments},
    {QLatin1StringView("dc:creator"), &KivRSSEntry::Creator},
    {QLatin1StringView("category"), &KivRSSEntry::Category},
    {QLatin1StringView("guid"), &KivRSSEntry::GUID},
    {QLatin1StringView("description"), &KivRSSEntry::Description},
    {QLatin1StringView("pubdate"), &KivRSSEntry::PubDate},
    {QLatin1StringView("content:encoded"), &KivRSSEntry::ContentEncoded},
};

// The RSS channel children and the feed field each fills.
struct ChannelField {
    QLatin1StringView name;
    QString KivRSSFeed::*field;
};
const ChannelField kChannelFields[] = {
    {QLatin1StringView("title"), &KivRSSFeed::Title},
    {QLatin1StringView("link"), &KivRSSFeed::Link},
    {QLatin1StringView("description"), &KivRSSFeed::Description},
    {QLatin1StringView("pubDate"), &KivRSSFeed::PubDate},
    {QLatin1StringView("generator"), &KivRSSFeed::Generator},
    {QLatin1StringView("language"), &KivRSSFeed::Language},
};

KivRSSEntry readRSSItem(const QDomNode& item)
{
    KivRSSEntry entry;
    for (QDomNode k = item.firstChild(); !k.isNull(); k = k.nextSibling()) {
        const QDomNode value = k.firstChild();
        if (value.isNull())
            continue;
        const QString name = k.nodeName();
        for (const ItemField& f : kItemFields)
            if (isName(name, f.name)) {
                entry.*f.field = value.nodeValue();
                break;
            }
    }
    entry.Link = entry.Link.trimmed();
    return entry;
}

KivRSSFeed readRSSChannel(const QDomNode& channel)
{
    KivRSSFeed feed;
    feed.FeedType = KivRSSFeed::kRSS;
    for (QDomNode c = channel.firstChild(); !c.isNull(); c = c.nextSibling()) {
        const QDomNode value = c.firstChild();
        const QString name = c.nodeName();
        if (!value.isNull())
            for (const ChannelField& f : kChannelFields)
                if (isName(name, f.name))
                    feed.*f.field = value.nodeValue();
        if (isName(name, QLatin1StringView("item"))) {
            feed.Entry.append(readRSSItem(c));
            ++feed.EntryCount;
        }
    }
    feed.Link = feed.Link.trimmed();
    return feed;
}

KivRSSEntry readAtomEntry(const QDomNode& node)
{
    KivRSSEntry entry;
    for (QDomNode k = node.firstChild(); !k.isNull(); k = k.nextSibling()) {
        if (sameName(k, QLatin1StringView("author"))) {
            entry.Creator = firstChildValue(k);
        } else if (sameName(k, QLatin1StringView("link"))) {
            entry.Link = requiredAttribute(k, QStringLiteral("href")).trimmed();
            entry.Title = requiredAttribute(k, QStringLiteral("title"));
        } else if (sameName(k, QLatin1StringView("created"))) {
            entry.PubDate = firstChildValue(k);
        } else if (sameName(k, QLatin1StringView("id"))) {
            entry.GUID = firstChildValue(k);
        } else if (sameName(k, QLatin1StringView("content"))) {
            entry.ContentEncoded = firstChildValue(k);
        } else if (sameName(k, QLatin1StringView("summary"))) {
            entry.Description = firstChildValue(k);
        } else if (sameName(k, QLatin1StringView("category"))) {
            entry.Category = firstChildValue(k);
        }
    }
    return entry;
}

KivRSSFeed readAtomFeed(const QDomElement& root)
{
    KivRSSFeed feed;
    feed.FeedType = KivRSSFeed::kAtom;
    for (QDomNode c = root.firstChild(); !c.isNull(); c = c.nextSibling()) {
        if (sameName(c, QLatin1StringView("title")))
            feed.Title = firstChildValue(c);
        if (sameName(c, QLatin1StringView("link")))
            feed.Link = requiredAttribute(c, QStringLiteral("href")).trimmed();
        if (sameName(c, QLatin1StringView("description")))
            feed.Description = firstChildValue(c);
        if (sameName(c, QLatin1StringView("modified")))
            feed.PubDate = firstChildValue(c);
        if (sameName(c, QLatin1StringView("generator")))
            feed.Generator = firstChildValue(c);
        if (sameName(c, QLatin1StringView("language")))
            feed.Language = firstChildValue(c);
        if (sameName(c, QLatin1StringView("entry"))) {
            feed.Entry.append(readAtomEntry(c));
            ++feed.EntryCount;
        }
    }
    return feed;
}

// The error Qt gives a response that arrived whole with this HTTP error status.
QNetworkReply::NetworkError errorOfStatus(int status)
{
    switch (status) {
    case 400:
    case 418:
        return QNetworkReply::ProtocolInvalidOperationError;
    case 401:
        return QNetworkReply::AuthenticationRequiredError;
    case 403:
        return QNetworkReply::ContentAccessDenied;
    case 404:
        return QNetworkReply::ContentNotFoundError;
    case 405:
        return QNetworkReply::ContentOperationNotPermittedError;
    case 407:
        return QNetworkReply::ProxyAuthenticationRequiredError;
    case 409:
        return QNetworkReply::ContentConflictError;
    case 410:
        return QNetworkReply::ContentGoneError;
    case 500:
        return QNetworkReply::InternalServerError;
    case 501:
        return QNetworkReply::OperationNotImplementedError;
    case 503:
        return QNetworkReply::ServiceUnavailableError;
    default:
        return status > 500 ? QNetworkReply::UnknownServerError
                            : QNetworkReply::UnknownContentError;
    }
}

// A response that arrived whole is a page, whatever its status: an error page is read like
// any other. A download that failed on the way (no connection, closed or timed out in
// transfer, a body that could not be decompressed, one the reader gave up on) has none. Qt
// reports both kinds as errors; those of the first kind are exactly the status's own.
bool carriesPage(const QNetworkReply& reply)
{
    const QVariant status = reply.attribute(QNetworkRequest::HttpStatusCodeAttribute);
    if (!status.isValid() || reply.property("abandoned").toBool())
        return false;
    if (reply.error() == QNetworkReply::NoError)
        return true;
    return status.toInt() >= 400 && reply.error() == errorOfStatus(status.toInt());
}

// Only web pages are fetched: a feed address from elsewhere must not make the reader open
// a local file or another program's address.
bool isWebAddress(const QUrl& url)
{
    const QString scheme = url.scheme(); // QUrl keeps schemes in lower case
    return url.isValid() && (scheme == QLatin1String("http") || scheme == QLatin1String("https")) &&
           !url.host().isEmpty();
}

int g_downloadsWithoutPage = 0;

} // namespace

KivRSSSocket::KivRSSSocket(QObject* parent)
    : QObject(parent)
{
}

KivRSSSocket::~KivRSSSocket()
{
    // A download still running must not hold up the program's end or report to an owner
    // that is going away.
    const QSet<QNetworkReply*> running = std::exchange(m_inFlight, {});
    for (QNetworkReply* reply : running) {
        ++g_downloadsWithoutPage;
        disconnect(reply, nullptr, this, nullptr);
        reply->abort();
        delete reply;
    }
}

int KivRSSSocket::downloadsWithoutPage()
{
    return g_downloadsWithoutPage;
}

QString KivRSSSocket::rewrittenUrl(const QString& url)
{
    if (url.size() >= kPhotoFeedPrefix.size() &&
        QStringView(url)
                .left(kPhotoFeedPrefix.size())
                .compare(kPhotoFeedPrefix, Qt::CaseInsensitive) == 0)
        return kWebPagePrefix + url.mid(kPhotoFeedPrefix.size());
    return url;
}

void KivRSSSocket::GetRSSFeed(const QString& url)
{
    const QUrl address(rewrittenUrl(url));
    if (!isWebAddress(address)) {
        // Nothing is fetched; the request ends as a failed download does, later and silently.
        QMetaObject::invokeMethod(this, &KivRSSSocket::downloadEnded, Qt::QueuedConnection);
        return;
    }
    QNetworkRequest request(address);
    request.setTransferTimeout(m_transferTimeout);
    request.setMaximumRedirectsAllowed(kMaxRedirects);
    // The network's set-up waits for the first download: a window that shows no feed, or
    // shows itself before asking for one, does not pay for it first.
    if (!m_network)
        m_network = new QNetworkAccessManager(this);
    QNetworkReply* reply = m_network->get(request);
    m_inFlight.insert(reply);
    connect(reply, &QNetworkReply::downloadProgress, this,
            [this, reply](qint64 received, qint64 total) { watchSize(reply, received, total); });
    connect(reply, &QNetworkReply::finished, this, [this, reply] { pageReceived(reply); });
    // The no-data timeout does not end a server that sends a byte now and then.
    auto* deadline = new QTimer(reply);
    deadline->setSingleShot(true);
    connect(deadline, &QTimer::timeout, reply, [reply] { giveUp(reply); });
    deadline->start(m_downloadDeadline);
}

void KivRSSSocket::giveUp(QNetworkReply* reply)
{
    reply->setProperty("abandoned", true);
    reply->abort();
}

void KivRSSSocket::watchSize(QNetworkReply* reply, qint64 bytesReceived, qint64 bytesTotal)
{
    if (bytesReceived > m_maxBodyBytes || bytesTotal > m_maxBodyBytes)
        giveUp(reply);
}

void KivRSSSocket::pageReceived(QNetworkReply* reply)
{
    if (!m_inFlight.remove(reply))
        return;
    reply->deleteLater();
    if (!carriesPage(*reply)) {
        // The name lookup of a download that failed may still be running in the network
        // code, whatever ended the download.
        ++g_downloadsWithoutPage;
    } else {
        // The text is this download's own: a handler that reads other text through LoadXML
        // replaces lastXML, not what the other handlers receive.
        const QString page = decodeBody(reply->readAll());
        lastXML = page;
        try {
            CrunchXMLToFeed(page);
        } catch (...) {
            // A failure that escaped the owner's handler goes to the application's handler,
            // from an event of its own rather than through the network code's stack.
            QMetaObject::invokeMethod(
                this, [failure = std::current_exception()] { std::rethrow_exception(failure); },
                Qt::QueuedConnection);
        }
    }
    emit downloadEnded();
}

void KivRSSSocket::LoadXML(const QString& xml)
{
    // A copy: xml may be lastXML itself, which a handler can replace while it is read.
    const QString text = xml;
    lastXML = text;
    CrunchXMLToFeed(text);
}

QString KivRSSSocket::GetLastFeedXML() const
{
    return lastXML;
}

void KivRSSSocket::CrunchXMLToFeed(const QString& xml)
{
    try {
        crunch(QString(xml));
    } catch (const PassedOn& passed) {
        std::rethrow_exception(passed.original);
    }
}

void KivRSSSocket::TryATOMToFeed(const QString& xml)
{
    try {
        tryAtom(QString(xml));
    } catch (const PassedOn& passed) {
        std::rethrow_exception(passed.original);
    }
}

void KivRSSSocket::crunch(const QString& xml)
{
    try {
        if (xml.contains(QLatin1StringView("<!DOCTYPE HTML PUBLIC"), Qt::CaseInsensitive)) {
            emit ReceivedNonXMLPage(xml);
            return;
        }
        const QDomDocument document = parse(xml);
        const QDomElement root = document.documentElement();
        if (root.attribute(QStringLiteral("xmlns"))
                .contains(QLatin1StringView("atom"), Qt::CaseInsensitive)) {
            tryAtom(xml, &document);
            return;
        }
        // The channel is the root's first child, whatever kind of node it is.
        const QDomNode channel = root.firstChild();
        if (channel.isNull())
            return;
        const KivRSSFeed feed = readRSSChannel(channel);
        emit RSSFeedReceived(feed);
    } catch (const PassedOn&) {
        throw;
    } catch (const XmlParseError&) {
        // Not XML at all: the Atom reading fails in its turn and reports the text.
        tryAtom(xml);
    } catch (...) {
        // Any other failure, including one from the owner's handlers, ends the reading.
    }
}

void KivRSSSocket::tryAtom(const QString& xml, const QDomDocument* parsed)
{
    try {
        // A document already parsed from this text is read as it is, not parsed again.
        const QDomDocument document = parsed ? *parsed : parse(xml);
        const KivRSSFeed feed = readAtomFeed(document.documentElement());
        emit RSSFeedReceived(feed);
    } catch (...) {
        try {
            emit ErrorInRSSFeed(xml);
        } catch (...) {
            throw PassedOn{std::current_exception()};
        }
    }
}

QString KivRSSSocket::decodeBody(const QByteArray& body)
{
    // A byte order mark decides, and is dropped.
    if (const auto marked = QStringConverter::encodingForData(body)) {
        QStringDecoder decoder(*marked);
        return decoder.decode(body);
    }
    // The XML declaration, when it names an encoding this platform knows.
    if (body.startsWith("<?xml")) {
        static const QRegularExpression declared(
            QStringLiteral(R"(^<\?xml[^>]*\bencoding\s*=\s*["']([A-Za-z0-9._:-]+)["'])"));
        const QRegularExpressionMatch match = declared.match(QString::fromLatin1(body.left(200)));
        if (match.hasMatch()) {
            const QByteArray name = match.captured(1).toLatin1();
            QStringDecoder decoder(name.constData());
            if (decoder.isValid()) {
                QString text = decoder.decode(body);
                if (!decoder.hasError())
                    return text;
            }
        }
    }
    QStringDecoder utf8(QStringConverter::Utf8);
    QString text = utf8.decode(body);
    if (!utf8.hasError())
        return text;
    QStringDecoder windows1252("windows-1252");
    return windows1252.decode(body);
}
