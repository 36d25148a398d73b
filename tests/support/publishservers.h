#pragma once

#include "publish/connection.h"

#include <QProcess>
#include <QString>
#include <QTemporaryDir>

#include <memory>

// Real servers on 127.0.0.1 for the publishing tests, started by the test on free ports and
// stopped (with every process they started) when the fixture goes.

// Debian's OpenSSH server with a host key, a user key and an authorized_keys of its own, run
// as the current user. The client side's ~/.ssh is a folder of the fixture's own
// (clientFolder()), holding the user key as id_ed25519 and an empty known_hosts.
class SshServer {
public:
    // sftpOptions are given to the server's SFTP side ("-P posix-rename" makes it
    // refuse to rename over a file in one step).
    explicit SshServer(const QString& sftpOptions = {});
    ~SshServer();
    SshServer(const SshServer&) = delete;
    SshServer& operator=(const SshServer&) = delete;

    // Empty when started, else why not (the test fails with it).
    QString start();
    // Kills the server and every session process at once, as a crash would.
    void kill();

    int port() const { return m_port; }
    QString clientFolder() const;
    // A folder on the "server" for uploads.
    QString remoteFolder() const;
    // The host key's line for known_hosts, and one of another key for the same server.
    QByteArray knownHostsLine() const;
    QByteArray otherKnownHostsLine() const;
    // A connection with the user's keys into remoteFolder().
    publish::Connection connection() const;

private:
    QString m_sftpOptions;
    QTemporaryDir m_dir;
    QProcess m_process;
    int m_port = 0;
};

// An FTP server (pyftpdlib) with one user and one folder: explicit TLS with a certificate of
// a throw-away authority (or a self-signed one), or plain.
class FtpServer {
public:
    enum class Mode { TlsAuthority, TlsSelfSigned, Plain };

    explicit FtpServer(Mode mode = Mode::TlsAuthority);
    ~FtpServer();
    FtpServer(const FtpServer&) = delete;
    FtpServer& operator=(const FtpServer&) = delete;

    QString start();
    void kill();
    // Stops the server where it stands (connections are still accepted by the system, but
    // nothing answers them), or lets it go on.
    void pause(bool paused);

    int port() const { return m_port; }
    QString rootFolder() const;
    // The authority's certificate, for publish::setAuthorityFile.
    QString authorityFile() const;
    static QString user() { return QStringLiteral("anna"); }
    static QString password() { return QStringLiteral("s3cret pass"); }
    // A connection as anna with her password, into the folder "site".
    publish::Connection connection() const;

private:
    QString makeCertificates();

    Mode m_mode;
    QTemporaryDir m_dir;
    QProcess m_process;
    int m_port = 0;
};

// Runs a program to its end; empty when it succeeded, else its error output.
QString runTool(const QString& program, const QStringList& arguments, const QString& folder = {});
// A port nothing listens on at the moment.
int freePort();

// PHP's own web server on a site folder, run as another user than the one who uploads (when
// the test runs as root, as "nobody"), the way hosts run PHP. start() lets that user read the
// folder and its parents; with deniesDataFolder it refuses tandeo-data/ to the web, as the
// folder's .htaccess makes Apache do.
class PhpWebServer {
public:
    PhpWebServer() = default;
    ~PhpWebServer();
    PhpWebServer(const PhpWebServer&) = delete;
    PhpWebServer& operator=(const PhpWebServer&) = delete;

    QString start(const QString& root, bool deniesDataFolder);
    int port() const { return m_port; }

private:
    QTemporaryDir m_dir;
    QProcess m_process;
    int m_port = 0;
    QByteArray m_identity; // what it answers at /.tandeo-fixture
};
