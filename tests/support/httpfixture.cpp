/*
 * Serves canned HTTP answers on a loopback port. accept parents each new socket to the fixture,
 * readRequest collects its bytes until the header block ends and records the path, and answer
 * looks that path up in m_answers, which serve, serveUnsized, serveSilence and serveTrickle fill.
 * State for each connection lives in socket properties: the request read so far, whether it was
 * already handled, and whether the answer went out in full, which the disconnect handler checks to
 * count abandoned connections. start has to succeed before url gives a usable port. gzip rewraps
 * qCompress output and appends a CRC and length trailer computed here.
 */
#include "httpfixture.h"

#include <QHostAddress>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>

#include <array>
#include <memory>

namespace {

// Any status not listed still gets a well-formed status line, with "Status" as its reason phrase.
QByteArray reason(int status)
{
    switch (status) {
    case 200:
        return "OK";
    case 302:
        return "Found";
    case 400:
        return "Bad Request";
    case 404:
        return "Not Found";
    case 407:
        return "Proxy Authentication Required";
    case 418:
        return "I'm a teapot";
    case 500:
        return "Internal Server Error";
    default:
        return "Status";
    }
}

quint32 crc32(const QByteArray& data)
{
    // Built once, on the first call, and shared by every later call. Each entry is the byte value
    // shifted right eight times, folding in the constant whenever a 1 bit drops off the low end.
    static const std::array<quint32, 256> table = [] {
        std::array<quint32, 256> t{};
        for (quint32 n = 0; n < 256; ++n) {
            quint32 c = n;
            for (int k = 0; k < 8; ++k)
                c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
            t[n] = c;
        }
        return t;
    }();
    // The register starts at all ones and is inverted at the end, as the checksum in a gzip
    // trailer expects.
    quint32 crc = 0xFFFFFFFFu;
    for (const char byte : data)
        crc = table[(crc ^ quint8(byte)) & 0xFF] ^ (crc >> 8);
    return crc ^ 0xFFFFFFFFu;
}

void appendLittleEndian(QByteArray& out, quint32 value)
{
    // The lowest byte goes first, so 0x01020304 is appended as 04 03 02 01.
    for (int i = 0; i < 4; ++i)
        out += char((value >> (8 * i)) & 0xFF);
}

} // namespace

// The server is a child of the fixture, so it closes and is destroyed along with it.
HttpFixture::HttpFixture(QObject* parent) : QObject(parent), m_server(new QTcpServer(this))
{
    connect(m_server, &QTcpServer::newConnection, this, &HttpFixture::accept);
}

HttpFixture::~HttpFixture() = default;

bool HttpFixture::start()
{
    // Port 0 lets the system pick a free port, which url then reads back through serverPort.
    return m_server->listen(QHostAddress::LocalHost, 0);
}

QStringList HttpFixture::pathsRequested() const
{
    QStringList paths = requests;
    // removeDuplicates keeps the first occurrence of each path, so the first-asked order survives.
    paths.removeDuplicates();
    return paths;
}

QString HttpFixture::url(const QString& path) const
{
    return QStringLiteral("http://127.0.0.1:%1%2").arg(m_server->serverPort()).arg(path);
}

void HttpFixture::serve(const QString& path, int status, const QByteArray& body,
                        const QByteArray& contentType, const QByteArrayList& headers)
{
    m_answers.insert(path, {Answer::Kind::Page, status, body, contentType, headers, 0});
}

void HttpFixture::serveUnsized(const QString& path, const QByteArray& body,
                               const QByteArray& contentType)
{
    m_answers.insert(path, {Answer::Kind::Unsized, 200, body, contentType, {}, 0});
}

void HttpFixture::serveSilence(const QString& path)
{
    m_answers.insert(path, {Answer::Kind::Silence, 0, {}, {}, {}, 0});
}

void HttpFixture::serveTrickle(const QString& path, const QByteArray& body, int interval)
{
    m_answers.insert(path, {Answer::Kind::Trickle, 200, body, "application/xml", {}, interval});
}

QByteArray HttpFixture::gzip(const QByteArray& body)
{
    // qCompress gives a 4-byte length, then a zlib stream: a 2-byte header, the deflate data
    // and a 4-byte checksum. gzip wraps the same deflate data differently.
    const QByteArray zlib = qCompress(body, 9);
    QByteArray out("\x1f\x8b\x08\x00\x00\x00\x00\x00\x02\xff", 10);
    // Skipping 6 bytes drops qCompress's length and the zlib header, and taking size - 10 also
    // leaves off the trailing 4-byte checksum. A zlib result of 50 bytes therefore gives 40 bytes
    // of deflate data.
    out += zlib.mid(6, zlib.size() - 10);
    appendLittleEndian(out, crc32(body));
    // The size is stored modulo 2^32, as a quint32.
    appendLittleEndian(out, quint32(body.size()));
    return out;
}

QString HttpFixture::refusedUrl(const QString& path)
{
    // A port that was free a moment ago and is closed again.
    QTcpServer probe;
    if (!probe.listen(QHostAddress::LocalHost, 0))
        return QStringLiteral("http://127.0.0.1:9%1").arg(path);
    const quint16 port = probe.serverPort();
    probe.close();
    return QStringLiteral("http://127.0.0.1:%1%2").arg(port).arg(path);
}

void HttpFixture::accept()
{
    while (QTcpSocket* socket = m_server->nextPendingConnection()) {
        // Parenting the socket to the fixture ensures it is deleted at the latest when the fixture
        // goes, even if it never disconnects.
        socket->setParent(this);
        connect(socket, &QTcpSocket::readyRead, this, [this, socket] { readRequest(socket); });
        connect(socket, &QTcpSocket::disconnected, this, [this, socket] {
            // Silent paths, trickles cut short, and requests whose headers never finish all close
            // without "answered" set, so each counts once here.
            if (!socket->property("answered").toBool())
                ++abandoned;
            socket->deleteLater();
        });
    }
}

void HttpFixture::readRequest(QTcpSocket* socket)
{
    // Data can arrive in several reads, so the bytes gathered so far are kept on the socket
    // itself.
    QByteArray request = socket->property("request").toByteArray() + socket->readAll();
    socket->setProperty("request", request);
    // Nothing is answered until the blank line that ends the headers has arrived, and "seen"
    // ensures a connection is answered only once even if more bytes follow.
    if (!request.contains("\r\n\r\n") || socket->property("seen").toBool())
        return;
    socket->setProperty("seen", true);
    // "GET /path HTTP/1.1"
    const QList<QByteArray> words = request.left(request.indexOf("\r\n")).split(' ');
    // A request line with fewer than two words yields an empty path, which gets the 404 unless an
    // answer was registered for it.
    const QString path = words.size() >= 2 ? QString::fromLatin1(words.at(1)) : QString();
    requests << path;
    emit requestReceived(path);
    answer(socket, path);
}

void HttpFixture::answer(QTcpSocket* socket, const QString& path)
{
    // Unregistered paths get a plain-text 404 that is sent in full and then closed, just like a
    // served page.
    Answer a = m_answers.value(path, {Answer::Kind::Page, 404, "not found", "text/plain", {}, 0});
    if (a.kind == Answer::Kind::Silence)
        return;
    QByteArray head = "HTTP/1.1 " + QByteArray::number(a.status) + ' ' + reason(a.status) + "\r\n";
    head += "Content-Type: " + a.contentType + "\r\n";
    // Without a Content-Length, the client can only find the end of the body when the connection
    // closes.
    if (a.kind != Answer::Kind::Unsized)
        head += "Content-Length: " + QByteArray::number(a.body.size()) + "\r\n";
    for (const QByteArray& header : a.headers)
        head += header + "\r\n";
    head += "Connection: close\r\n\r\n";
    socket->write(head);
    if (a.kind == Answer::Kind::Trickle) {
        // The headers, including the full Content-Length, are already written, so the client
        // expects the whole body while only single bytes arrive.
        trickle(socket, a.body, a.interval);
        return;
    }
    socket->setProperty("answered", true);
    socket->write(a.body);
    socket->disconnectFromHost();
}

void HttpFixture::trickle(QTcpSocket* socket, const QByteArray& body, int interval)
{
    // The timer is a child of the socket and the lambda uses the socket as its context, so both
    // end when the socket is deleted.
    auto* timer = new QTimer(socket);
    // The count is shared through a pointer because each call of the copied lambda must advance
    // the same position.
    auto sent = std::make_shared<qsizetype>(0);
    connect(timer, &QTimer::timeout, socket, [socket, timer, body, sent] {
        // One extra tick follows the last byte, so a 3-byte body at 50 ms sends its bytes at 50,
        // 100 and 150 ms and closes at 200 ms.
        if (*sent >= body.size()) {
            timer->stop();
            socket->setProperty("answered", true);
            socket->disconnectFromHost();
            return;
        }
        socket->write(body.mid((*sent)++, 1));
    });
    timer->start(interval);
}
