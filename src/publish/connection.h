#pragma once

#include <QString>
#include <QStringList>

#include <optional>

namespace publish {

// How the files travel to the user's host.
enum class Protocol {
    Sftp, // SSH file transfer
    Ftps, // FTP with explicit TLS (AUTH TLS on the FTP port)
    Ftp,  // plain FTP: only after the user accepted an unencrypted password for the host
};

// The short name a project file and a command line use: "sftp", "ftps", "ftp".
QString protocolName(Protocol protocol);
std::optional<Protocol> protocolFromName(const QString& name);
// The port the protocol uses when none is given.
int defaultPort(Protocol protocol);

// Where and how to connect, as the Publish dialog or a command line gives it.
struct Connection {
    Protocol protocol = Protocol::Sftp;
    QString host;
    int port = 0; // 0 for the protocol's default
    QString user;
    QString password;     // empty with useKeys
    bool useKeys = false; // SFTP: the user's SSH keys and agent instead of a password
    // The folder on the server: absolute ("/var/www/html") or under the login folder
    // ("public_html"); empty for the login folder itself.
    QString folder;

    int effectivePort() const { return port > 0 ? port : defaultPort(protocol); }
    // "host" or "host:port" when the port is not the default, as messages name the server.
    QString serverName() const;
    // The path of a file or folder under the remote folder, relative path given with "/".
    QString remotePath(const QString& relative) const;
    // The URL libcurl is given for that path.
    QByteArray url(const QString& relative) const;
};

// The publish settings a project keeps, as they were typed. The main window keeps them with the
// project and hands them to each dialog that connects to the host, which hands back what the
// owner chose there.
struct ConnectionSettings {
    QString protocol; // "sftp", "ftps" or "ftp"
    QString host;
    QString port;
    QString user;
    QString folder;
    QString page; // the live page's path on the site
    bool operator==(const ConnectionSettings&) const = default;
};

// Reads "sftp://user@host:port/folder" or "ftps://..." (and "ftp://..."), with the paths as
// SFTP and FTP addresses usually mean them: an sftp path is absolute unless it starts with
// "/~/", an ftp path lies under the login folder unless it starts with "//" or "/%2F". Empty
// and an error text when the URL cannot be used.
std::optional<Connection> connectionFromUrl(const QString& url, QString* error);

} // namespace publish
