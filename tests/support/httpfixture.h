#pragma once

#include <QByteArray>
#include <QByteArrayList>
#include <QHash>
#include <QObject>
#include <QString>
#include <QStringList>

class QTcpServer;
class QTcpSocket;

// A small HTTP/1.1 server on 127.0.0.1 for tests: each path answers with a fixed page, or
// not at all. Unknown paths get a plain-text 404. Every connection is closed after one answer.
class HttpFixture : public QObject {
    Q_OBJECT

public:
    explicit HttpFixture(QObject* parent = nullptr);
    ~HttpFixture() override;

    // Listens on a free loopback port; false when that is impossible.
    bool start();
    // The full address of a path on this server, such as "/specialdeals.xml".
    QString url(const QString& path) const;

    // Answers GET path with this status and body, and any further header lines
    // ("Content-Encoding: gzip", "Location: ...").
    void serve(const QString& path, int status, const QByteArray& body,
               const QByteArray& contentType = "application/xml",
               const QByteArrayList& headers = {});
    // As serve, but without a Content-Length: the body ends when the connection closes.
    void serveUnsized(const QString& path, const QByteArray& body,
                      const QByteArray& contentType = "application/xml");
    // Reads the request and never answers.
    void serveSilence(const QString& path);
    // Answers with status 200 and the body's length, then sends the body one byte every
    // interval milliseconds, so the client never waits long for data and never gets it all.
    void serveTrickle(const QString& path, const QByteArray& body, int interval);

    // The body gzip-compressed, for a "Content-Encoding: gzip" answer.
    static QByteArray gzip(const QByteArray& body);

    // Paths requested so far, in order.
    QStringList requests;
    // The paths requested, each once, in the order they were first asked for. Qt's network
    // code sends a request again by itself when the connection closes before it has taken in
    // the answer; a busy machine brings that about here, where the close follows each answer
    // at once. What the client asked for is this; how often is the transport's business.
    QStringList pathsRequested() const;
    // Connections the client closed before they were answered, or before the whole answer
    // was sent.
    int abandoned = 0;

    // A loopback address on which nothing listens, so a connection is refused.
    static QString refusedUrl(const QString& path = QStringLiteral("/specialdeals.xml"));

signals:
    void requestReceived(const QString& path);

private:
    struct Answer {
        enum class Kind { Page, Unsized, Silence, Trickle } kind = Kind::Page;
        int status = 200;
        QByteArray body;
        QByteArray contentType;
        QByteArrayList headers;
        int interval = 0;
    };
    void accept();
    void readRequest(QTcpSocket* socket);
    void answer(QTcpSocket* socket, const QString& path);
    void trickle(QTcpSocket* socket, const QByteArray& body, int interval);

    QTcpServer* m_server = nullptr;
    QHash<QString, Answer> m_answers;
};
