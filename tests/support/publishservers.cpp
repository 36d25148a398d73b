#include "publishservers.h"
#include <QFileInfo>
#include <QHostAddress>
#include <QStandardPaths>
#include <QThread>
#include <QUuid>

#include "processtree.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTest>

#include <csignal>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Starts a server in a process group of its own, through a shell that waits for its standard
// input to close (the test ending, however it ends) and then ends the whole group: the server
// and every process it forked with it. killGroup() ends it at once.
void startServer(QProcess& process, const QString& program, const QStringList& arguments)
{
    // setsid() in the child makes the shell a session and group leader, so its pid is also the
    // group id that kill -9 0, killGroup() and pause() signal.
    process.setChildProcessModifier([] { ::setsid(); });
    // With sh -c, the word after the script becomes $0 and the rest become $@, so the program and
    // its arguments reach the shell without being quoted into the script text.
    process.start(
        QStringLiteral("/bin/sh"),
        QStringList{QStringLiteral("-c"),
                    QStringLiteral("\"$0\" \"$@\" </dev/null & cat >/dev/null; kill -9 0"),
                    program} +
            arguments);
}

void killGroup(QProcess& process)
{
    if (process.state() == QProcess::NotRunning)
        return;
    const pid_t root = pid_t(process.processId());
    // Processes in sessions of their own (sshd's sessions) are outside the group, so they are
    // found through /proc first. The negative pid then kills the group, shell included, and the
    // wait reaps the shell.
    killDescendants(root, false);
    ::kill(-root, SIGKILL);
    process.waitForFinished(10000);
}

// False when the file cannot be opened or the write comes up short; any earlier content is
// truncated.
bool writeFile(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate) &&
           file.write(bytes) == bytes.size();
}

QByteArray readFile(const QString& path)
{
    QFile file(path);
    // A missing or unreadable file gives an empty array, the same as an empty file.
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Waits until something accepts connections on the port.
bool waitForListener(int port, const QProcess& process)
{
    QDeadlineTimer deadline(20000);
    // Gives up after 20 seconds or as soon as the server exits; each try waits up to 500 ms for
    // the connection.
    while (!deadline.hasExpired() && process.state() == QProcess::Running) {
        QTcpSocket socket;
        socket.connectToHost(QStringLiteral("127.0.0.1"), quint16(port));
        if (socket.waitForConnected(500))
            return true;
        QTest::qWait(100); // paces the retries while the server starts
    }
    return false;
}

} // namespace

QString runTool(const QString& program, const QStringList& arguments, const QString& folder)
{
    QProcess process;
    if (!folder.isEmpty())
        process.setWorkingDirectory(folder);
    process.start(program, arguments);
    // A 60 second timeout, a crash and a nonzero exit all count as failure; the message joins the
    // command line, the tool's error output and QProcess's error text.
    if (!process.waitForFinished(60000) || process.exitStatus() != QProcess::NormalExit ||
        process.exitCode() != 0)
        return program + QLatin1Char(' ') + arguments.join(QLatin1Char(' ')) +
               QStringLiteral(": ") + QString::fromLocal8Bit(process.readAllStandardError()) +
               process.errorString();
    return {};
}

int freePort()
{
    QTcpServer probe;
    // Port 0 lets the system choose. The probe closes when it leaves scope, so the port is free
    // only at that moment.
    probe.listen(QHostAddress::LocalHost, 0);
    return probe.serverPort();
}

// ---------------------------------------------------------------------------------------------

SshServer::SshServer(const QString& sftpOptions) : m_sftpOptions(sftpOptions)
{
}

SshServer::~SshServer()
{
    killGroup(m_process);
}

QString SshServer::clientFolder() const
{
    return m_dir.filePath(QStringLiteral("client"));
}

QString SshServer::remoteFolder() const
{
    return m_dir.filePath(QStringLiteral("remote"));
}

QString SshServer::start()
{
    if (!m_dir.isValid())
        return QStringLiteral("no temporary folder");
    const QDir dir(m_dir.path());
    dir.mkpath(QStringLiteral("client"));
    dir.mkpath(QStringLiteral("remote"));
    // host_key is the key sshd presents, other_host_key only feeds otherKnownHostsLine(), and
    // user_key is the client's login key; each run writes a private file and a .pub beside it.
    for (const char* key : {"host_key", "other_host_key", "user_key"}) {
        // An empty -N argument writes keys without a passphrase, which sshd and the client load
        // without a prompt.
        const QString error = runTool(QStringLiteral("ssh-keygen"),
                                      {QStringLiteral("-q"), QStringLiteral("-t"),
                                       QStringLiteral("ed25519"), QStringLiteral("-N"), QString(),
                                       QStringLiteral("-f"), dir.filePath(QLatin1StringView(key))});
        if (!error.isEmpty())
            return error;
    }
    QFile::copy(dir.filePath(QStringLiteral("user_key")),
                dir.filePath(QStringLiteral("client/id_ed25519")));
    QFile::copy(dir.filePath(QStringLiteral("user_key.pub")),
                dir.filePath(QStringLiteral("client/id_ed25519.pub")));
    // ssh refuses a private key that others can read, so the copy is limited to owner read and
    // write.
    QFile::setPermissions(dir.filePath(QStringLiteral("client/id_ed25519")),
                          QFile::ReadOwner | QFile::WriteOwner);
    // The user key's public half becomes the only entry in authorized_keys.
    writeFile(dir.filePath(QStringLiteral("authorized_keys")),
              readFile(dir.filePath(QStringLiteral("user_key.pub"))));
    // The client starts out knowing no host key; a test writes knownHostsLine() or
    // otherKnownHostsLine() into it.
    writeFile(dir.filePath(QStringLiteral("client/known_hosts")), {});

    // sshd run by root wants its privilege separation folder.
    if (::geteuid() == 0 && !QFileInfo::exists(QStringLiteral("/run/sshd"))) {
        QDir().mkpath(QStringLiteral("/run/sshd"));
        ::chmod("/run/sshd", 0755);
    }

    m_port = freePort();
    // StrictModes no keeps sshd from rejecting the key files over the temporary folder's ownership
    // or modes. PidFile none means no pid file is written. MaxStartups 100 lets many
    // unauthenticated connections wait at once. The SFTP subsystem runs inside sshd, with the
    // fixture's options appended.
    const QString config = QStringLiteral("Port %1\n"
                                          "ListenAddress 127.0.0.1\n"
                                          "HostKey %2\n"
                                          "AuthorizedKeysFile %3\n"
                                          "PidFile none\n"
                                          "UsePAM no\n"
                                          "StrictModes no\n"
                                          "PermitRootLogin yes\n"
                                          "PasswordAuthentication yes\n"
                                          "KbdInteractiveAuthentication no\n"
                                          "MaxStartups 100\n"
                                          "Subsystem sftp internal-sftp %4\n")
                               .arg(m_port)
                               .arg(dir.filePath(QStringLiteral("host_key")),
                                    dir.filePath(QStringLiteral("authorized_keys")), m_sftpOptions);
    writeFile(dir.filePath(QStringLiteral("sshd_config")), config.toUtf8());

    // The shell waits for its standard input to close (the test ending, however it ends) and
    // then ends its whole process group, sshd and its sessions with it.
    m_process.setStandardErrorFile(dir.filePath(QStringLiteral("sshd.log")));
    // -D keeps sshd in the foreground inside the shell's group instead of detaching, and -e sends
    // its log to standard error, which is sshd.log.
    startServer(m_process, QStringLiteral("/usr/sbin/sshd"),
                {QStringLiteral("-D"), QStringLiteral("-e"), QStringLiteral("-f"),
                 dir.filePath(QStringLiteral("sshd_config"))});
    if (!m_process.waitForStarted(10000))
        return QStringLiteral("sshd did not start: ") + m_process.errorString();
    if (!waitForListener(m_port, m_process))
        return QStringLiteral("sshd did not listen: ") +
               QString::fromLocal8Bit(readFile(dir.filePath(QStringLiteral("sshd.log"))));
    return {};
}

void SshServer::kill()
{
    killGroup(m_process);
}

QByteArray SshServer::knownHostsLine() const
{
    // A .pub file reads "ssh-ed25519 <base64> comment"; the first two fields are kept and the
    // comment is dropped.
    const QList<QByteArray> key =
        readFile(m_dir.filePath(QStringLiteral("host_key.pub"))).split(' ');
    return "[127.0.0.1]:" + QByteArray::number(m_port) + ' ' + key.value(0) + ' ' + key.value(1) +
           '\n';
}

QByteArray SshServer::otherKnownHostsLine() const
{
    // The same format with the key sshd never presents, giving a line that does not match the
    // server.
    const QList<QByteArray> key =
        readFile(m_dir.filePath(QStringLiteral("other_host_key.pub"))).split(' ');
    return "[127.0.0.1]:" + QByteArray::number(m_port) + ' ' + key.value(0) + ' ' + key.value(1) +
           '\n';
}

publish::Connection SshServer::connection() const
{
    publish::Connection c;
    c.protocol = publish::Protocol::Sftp;
    c.host = QStringLiteral("127.0.0.1");
    c.port = m_port;
    // sshd runs as the effective user, so the connection logs in as that user; a uid with no
    // passwd entry leaves the user empty.
    const passwd* me = ::getpwuid(::geteuid());
    c.user = me ? QString::fromLocal8Bit(me->pw_name) : QString();
    c.useKeys = true;
    // start() creates remoteFolder() but not the www folder below it.
    c.folder = remoteFolder() + QStringLiteral("/www");
    return c;
}

// ---------------------------------------------------------------------------------------------

FtpServer::FtpServer(Mode mode) : m_mode(mode)
{
}

FtpServer::~FtpServer()
{
    killGroup(m_process);
}

QString FtpServer::rootFolder() const
{
    return m_dir.filePath(QStringLiteral("root"));
}

QString FtpServer::authorityFile() const
{
    return m_dir.filePath(QStringLiteral("ca.crt"));
}

QString FtpServer::makeCertificates()
{
    const QString dir = m_dir.path();
    // Options shared by every key request: a P-256 EC key, left unencrypted by -nodes so the
    // server loads it without a passphrase.
    const QStringList ec = {
        QStringLiteral("-newkey"), QStringLiteral("ec"), QStringLiteral("-pkeyopt"),
        QStringLiteral("ec_paramgen_curve:prime256v1"), QStringLiteral("-nodes")};
    const QString openssl = QStringLiteral("openssl");
    // Self-signed mode needs a single certificate that is its own issuer. Files are named
    // relatively because runTool() runs in the fixture folder.
    if (m_mode == Mode::TlsSelfSigned)
        return runTool(openssl,
                       QStringList{QStringLiteral("req"), QStringLiteral("-x509")} + ec +
                           QStringList{QStringLiteral("-subj"),
                                       QStringLiteral("/CN=ftp.self-signed.test"),
                                       QStringLiteral("-days"), QStringLiteral("2"),
                                       QStringLiteral("-keyout"), QStringLiteral("server.key"),
                                       QStringLiteral("-out"), QStringLiteral("server.crt")},
                       dir);
    // Authority mode first makes a CA certificate with CA:TRUE and keyCertSign, so that a client
    // given authorityFile() accepts the certificates it signs.
    QString error = runTool(
        openssl,
        QStringList{QStringLiteral("req"), QStringLiteral("-x509")} + ec +
            QStringList{
                QStringLiteral("-subj"), QStringLiteral("/CN=Tandeo Test Authority"),
                QStringLiteral("-days"), QStringLiteral("2"), QStringLiteral("-addext"),
                QStringLiteral("basicConstraints=critical,CA:TRUE"), QStringLiteral("-addext"),
                QStringLiteral("keyUsage=critical,keyCertSign,cRLSign"), QStringLiteral("-keyout"),
                QStringLiteral("ca.key"), QStringLiteral("-out"), QStringLiteral("ca.crt")},
        dir);
    // Each step runs only when every step before it succeeded, so the error returned is the first
    // one.
    if (error.isEmpty())
        error = runTool(openssl,
                        QStringList{QStringLiteral("req"), QStringLiteral("-new")} + ec +
                            QStringList{QStringLiteral("-subj"), QStringLiteral("/CN=127.0.0.1"),
                                        QStringLiteral("-keyout"), QStringLiteral("server.key"),
                                        QStringLiteral("-out"), QStringLiteral("server.csr")},
                        dir);
    // Clients match an IP address against subjectAltName IP entries rather than the CN, so the
    // signed certificate carries IP:127.0.0.1.
    writeFile(m_dir.filePath(QStringLiteral("server.ext")), "subjectAltName=IP:127.0.0.1\n");
    if (error.isEmpty())
        error = runTool(
            openssl,
            {QStringLiteral("x509"), QStringLiteral("-req"), QStringLiteral("-in"),
             QStringLiteral("server.csr"), QStringLiteral("-CA"), QStringLiteral("ca.crt"),
             QStringLiteral("-CAkey"), QStringLiteral("ca.key"), QStringLiteral("-CAcreateserial"),
             QStringLiteral("-days"), QStringLiteral("2"), QStringLiteral("-extfile"),
             QStringLiteral("server.ext"), QStringLiteral("-out"), QStringLiteral("server.crt")},
            dir);
    return error;
}

QString FtpServer::start()
{
    if (!m_dir.isValid())
        return QStringLiteral("no temporary folder");
    QDir(m_dir.path()).mkpath(QStringLiteral("root/site"));
    QStringList arguments = {QStringLiteral(TANDEO_SOURCE_DIR "/tests/publish/ftpserver.py"),
                             QStringLiteral("--root"),
                             rootFolder(),
                             QStringLiteral("--user"),
                             user(),
                             QStringLiteral("--password"),
                             password()};
    // Plain mode skips TLS; the TLS modes pass the server certificate and key that
    // makeCertificates() wrote.
    if (m_mode == Mode::Plain) {
        arguments << QStringLiteral("--plain");
    } else {
        const QString error = makeCertificates();
        if (!error.isEmpty())
            return error;
        arguments << QStringLiteral("--cert") << m_dir.filePath(QStringLiteral("server.crt"))
                  << QStringLiteral("--key") << m_dir.filePath(QStringLiteral("server.key"));
    }
    m_process.setStandardErrorFile(m_dir.filePath(QStringLiteral("server.log")));
    // Debian's own Python, where python3-pyftpdlib is installed.
    startServer(m_process, QStringLiteral("/usr/bin/python3"), arguments);
    // The script announces its port as the first line of its standard output. Reading stops at the
    // first newline, after 30 seconds, or when waitForReadyRead() reports that no more output
    // came.
    QDeadlineTimer deadline(30000);
    QByteArray out;
    while (!out.contains('\n') && !deadline.hasExpired() &&
           m_process.waitForReadyRead(int(deadline.remainingTime())))
        out += m_process.readAllStandardOutput();
    // Anything else, including no output at all, fails with what was read followed by server.log.
    if (!out.startsWith("PORT "))
        return QStringLiteral("the FTP server did not start: ") +
               QString::fromLocal8Bit(out + readFile(m_dir.filePath(QStringLiteral("server.log"))));
    // For example "PORT 40211\n": mid(5) gives "40211\n", which is trimmed and parsed to 40211.
    m_port = out.mid(5).trimmed().toInt();
    return {};
}

void FtpServer::kill()
{
    killGroup(m_process);
}

void FtpServer::pause(bool paused)
{
    // The negative pid signals every process in the group the shell leads; nothing is sent unless
    // the server is running.
    if (m_process.state() == QProcess::Running)
        ::kill(-pid_t(m_process.processId()), paused ? SIGSTOP : SIGCONT);
}

publish::Connection FtpServer::connection() const
{
    publish::Connection c;
    // Plain mode gives FTP and both TLS modes give FTPS. "site" is relative to the FTP root, where
    // start() created root/site.
    c.protocol = m_mode == Mode::Plain ? publish::Protocol::Ftp : publish::Protocol::Ftps;
    c.host = QStringLiteral("127.0.0.1");
    c.port = m_port;
    c.user = user();
    c.password = password();
    c.folder = QStringLiteral("site");
    return c;
}

// ---------------------------------------------------------------------------------------------

PhpWebServer::~PhpWebServer()
{
    killGroup(m_process);
}

QString PhpWebServer::start(const QString& root, bool deniesDataFolder)
{
    // QUuid::Id128 gives 32 hex digits without braces or dashes; the identity is set before any
    // check can return.
    m_identity = QUuid::createUuid().toByteArray(QUuid::Id128);
    if (!m_dir.isValid())
        return QStringLiteral("no temporary folder");
    const QString php = QStandardPaths::findExecutable(QStringLiteral("php"));
    if (php.isEmpty())
        return QStringLiteral("php is not installed (scripts/setup installs it)");
    // The web server's user reads the site; it writes only where the owner lets it.
    const QString temporary = QDir(QDir::tempPath()).canonicalPath() + QLatin1Char('/');
    // Both the site root and the fixture folder holding router.php must be reachable by the
    // server's user.
    for (const QString& start : {QDir(root).canonicalPath(), QDir(m_dir.path()).canonicalPath()})
        for (QString folder = start; folder.startsWith(temporary);
             folder = QFileInfo(folder).path())
            if (!QFile::setPermissions(folder, QFile::permissions(folder) | QFile::ReadOther |
                                                   QFile::ExeOther))
                return QStringLiteral("%1 cannot be opened to the web server").arg(folder);
    const QString router = m_dir.filePath(QStringLiteral("router.php"));
    QFile file(router);
    // PHP's built-in server runs the router for each request: returning true ends the request with
    // what the router printed, and returning false serves the requested file from the root as
    // usual.
    if (!file.open(QIODevice::WriteOnly) ||
        file.write("<?php\n"
                   // This very server, told apart from any other that took its port.
                   "if ($_SERVER['REQUEST_URI'] === '/.tandeo-fixture') {\n"
                   "    echo '" +
                   m_identity +
                   "';\n"
                   "    return true;\n"
                   "}\n" +
                   QByteArray(deniesDataFolder
                                  ? "if (strpos($_SERVER['REQUEST_URI'], '/tandeo-data') === 0) {\n"
                                    "    http_response_code(403);\n"
                                    "    return true;\n"
                                    "}\n"
                                  : "") +
                   "return false;\n") < 0)
        return QStringLiteral("no router");
    file.close();
    QFile::setPermissions(router, QFile::permissions(router) | QFile::ReadOther);

    // Another server may take the port between the probe and PHP's start: PHP then cannot
    // listen, and the next port is tried.
    for (int attempt = 0; attempt < 3; ++attempt) {
        QTcpServer probe;
        if (!probe.listen(QHostAddress::LocalHost))
            return QStringLiteral("no free port");
        m_port = probe.serverPort();
        probe.close();
        QStringList arguments{QStringLiteral("-d"),
                              QStringLiteral("display_errors=0"),
                              QStringLiteral("-S"),
                              QStringLiteral("127.0.0.1:%1").arg(m_port),
                              QStringLiteral("-t"),
                              root,
                              router};
        // As root, setpriv switches to user and group 65534 and clears the supplementary groups
        // before running php, so the server reads the site only through the rights others have.
        if (::geteuid() == 0) {
            arguments =
                QStringList{QStringLiteral("--reuid=65534"), QStringLiteral("--regid=65534"),
                            QStringLiteral("--clear-groups"), php} +
                arguments;
            startServer(m_process, QStringLiteral("setpriv"), arguments);
        } else {
            startServer(m_process, php, arguments);
        }
        if (!m_process.waitForStarted(5000))
            return m_process.errorString();
        // Up to 100 rounds of a 100 ms connect try and a 50 ms pause, ending early once PHP exits.
        for (int n = 0; n < 100 && m_process.state() != QProcess::NotRunning; ++n) {
            QTcpSocket socket;
            socket.connectToHost(QHostAddress::LocalHost, quint16(m_port));
            if (socket.waitForConnected(100)) {
                // The server on the port must be this one, which answers with its identity.
                socket.write("GET /.tandeo-fixture HTTP/1.0\r\nHost: 127.0.0.1\r\n\r\n");
                QByteArray answer;
                // HTTP/1.0 makes the server close after answering, so reading until it closes, or
                // until two seconds pass with no data, collects the whole reply.
                while (socket.waitForReadyRead(2000))
                    answer += socket.readAll();
                // The body comes last, after the headers, so endsWith checks it without parsing; a
                // different server on the port fails here.
                if (answer.endsWith(m_identity))
                    return QString();
            }
            QThread::msleep(50);
        }
        // This PHP is ended before the next attempt tries a new port.
        killGroup(m_process);
    }
    return QStringLiteral("PHP's server does not listen: %1")
        .arg(QString::fromLocal8Bit(m_process.readAllStandardError()));
}
