#include "publish/connection.h"

#include <QUrl>

namespace publish {

QString protocolName(Protocol protocol)
{
    switch (protocol) {
    case Protocol::Sftp:
        return QStringLiteral("sftp");
    case Protocol::Ftps:
        return QStringLiteral("ftps");
    case Protocol::Ftp:
        return QStringLiteral("ftp");
    }
    return {};
}

std::optional<Protocol> protocolFromName(const QString& name)
{
    for (Protocol p : {Protocol::Sftp, Protocol::Ftps, Protocol::Ftp})
        if (name.trimmed().compare(protocolName(p), Qt::CaseInsensitive) == 0)
            return p;
    return std::nullopt;
}

int defaultPort(Protocol protocol)
{
    return protocol == Protocol::Sftp ? 22 : 21;
}

QString Connection::serverName() const
{
    if (port <= 0 || port == defaultPort(protocol))
        return host;
    return QStringLiteral("%1:%2").arg(host).arg(port);
}

QString Connection::remotePath(const QString& relative) const
{
    QString base = folder.trimmed();
    while (base.size() > 1 && base.endsWith(QLatin1Char('/')))
        base.chop(1);
    if (base.isEmpty() || base == QLatin1String("~"))
        return relative;
    if (base.startsWith(QLatin1String("~/")))
        base = base.mid(2);
    if (relative.isEmpty())
        return base;
    return base == QLatin1String("/") ? base + relative : base + QLatin1Char('/') + relative;
}

QByteArray Connection::url(const QString& relative) const
{
    const QString path = remotePath(relative);
    const bool absolute = path.startsWith(QLatin1Char('/'));
    QByteArray out;
    switch (protocol) {
    case Protocol::Sftp:
        out = "sftp://";
        break;
    case Protocol::Ftps:
    case Protocol::Ftp:
        // Explicit TLS is asked for with an option; the address stays an ftp one.
        out = "ftp://";
        break;
    }
    QByteArray name = QUrl::toAce(host.trimmed());
    if (name.isEmpty()) // a name the IDN rules refuse: passed as typed, for libcurl to judge
        name = host.trimmed().toUtf8();
    out += host.contains(QLatin1Char(':')) ? '[' + name + ']' : name;
    out += ':' + QByteArray::number(effectivePort());
    // SFTP paths in a URL are absolute; "/~/" starts at the login folder. FTP paths are under
    // the login folder; "%2F" starts at the root.
    QByteArrayList segments;
    for (const QString& segment : path.split(QLatin1Char('/'), Qt::SkipEmptyParts))
        segments << QUrl::toPercentEncoding(segment);
    const QByteArray joined = segments.join('/');
    if (protocol == Protocol::Sftp)
        out += absolute ? "/" : "/~/";
    else
        out += absolute ? "/%2F" : "/";
    out += joined;
    const bool folder = relative.isEmpty() || relative.endsWith(QLatin1Char('/'));
    if (folder && !joined.isEmpty())
        out += '/';
    return out;
}

std::optional<Connection> connectionFromUrl(const QString& text, QString* error)
{
    // A space or a character beyond ASCII typed as it is stands for itself, as if written
    // %20 or in UTF-8's %XX form: "sftp://anna@example.com/my site" is the folder "my site".
    QString written;
    for (qsizetype n = 0; n < text.size(); ++n) {
        const QChar c = text[n];
        if (c != QLatin1Char(' ') && c.unicode() <= 0x7E) {
            written += c;
            continue;
        }
        const qsizetype length =
            c.isHighSurrogate() && n + 1 < text.size() && text[n + 1].isLowSurrogate() ? 2 : 1;
        written += QString::fromLatin1(text.mid(n, length).toUtf8().toPercentEncoding());
        n += length - 1;
    }
    const QUrl url(written, QUrl::StrictMode);
    auto fail = [&](const QString& why) -> std::optional<Connection> {
        if (error)
            *error = why;
        return std::nullopt;
    };
    if (!url.isValid() || url.host().isEmpty())
        return fail(QStringLiteral("\"%1\" is not a server address such as "
                                   "sftp://anna@example.com/public_html (a folder's name may hold "
                                   "spaces; write a % sign in it as %25).")
                        .arg(text));
    const std::optional<Protocol> protocol = protocolFromName(url.scheme());
    if (!protocol)
        return fail(QStringLiteral("\"%1\" names neither sftp:// nor ftps://.").arg(text));
    Connection c;
    c.protocol = *protocol;
    c.host = url.host();
    c.port = url.port(0);
    c.user = url.userName();
    c.password = url.password();
    const QString path = url.path(QUrl::FullyDecoded);
    if (c.protocol == Protocol::Sftp) {
        if (path == QLatin1String("/~") || path.startsWith(QLatin1String("/~/")))
            c.folder = path.mid(3);
        else
            c.folder = path.isEmpty() ? QString() : path;
    } else {
        // "/public_html" lies under the login folder; "//var/www" (or "/%2Fvar/www") is absolute.
        c.folder = path.mid(1);
    }
    if (c.user.isEmpty())
        return fail(QStringLiteral("\"%1\" names no user: write it as %2://USER@%3/...")
                        .arg(text, url.scheme(), c.host));
    return c;
}

} // namespace publish
