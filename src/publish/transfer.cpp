#include "publish/transfer.h"

#include "publish/record.h"
#include "publish/sftpside.h"
#include "publish/trust.h"

#include <QBuffer>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QHostAddress>
#include <QRegularExpression>
#include <QSet>

#include <curl/curl.h>
#include <openssl/ssl.h>
#include <openssl/x509.h>
#include <openssl/x509_vfy.h>
#include <openssl/x509v3.h>

#include <mutex>
#include <optional>

namespace publish {

namespace {

// The suffix a file travels under until it is complete; the leading dot keeps it out of
// directory listings.
const QString kPartSuffix = QStringLiteral(".tandeo-part");
const QString kOldSuffix = QStringLiteral(".tandeo-old");

// Files up to this size go over SFTP with their requests in flight together.
constexpr qint64 kSmallFile = 256 * 1024;

// The notes stay at home: they say themselves that they need not be uploaded.
const QString kNotesFileName = QStringLiteral("READ-ME-NOW.txt");
const QString kServerRulesFileName = QStringLiteral(".htaccess");

// The greeting audio's script, which the page names when it plays, and its player.
const QByteArray kAudioScript = QByteArrayLiteral("tdoaudio.js");
const QStringList kAudioFileNames = {QStringLiteral("tdoaudio.js"),
                                     QStringLiteral("tdo_greeting.swf")};

// The files a generated site may have beside its img folder.
const QStringList kSiteFileNames = {
    QStringLiteral("index.html"),       QStringLiteral("tandeo.js"),
    QStringLiteral("tandeolg.js"),      QStringLiteral("lgsignup.php"),
    QStringLiteral("tdostore.php"),     QStringLiteral("tdoaudio.js"),
    QStringLiteral("tdo_greeting.swf"),
};

void initialiseCurl()
{
    static std::once_flag once;
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

// A name of ours beside a file's own: a dot in front, so that listings hide it, and the file's
// extension kept last, so that a web server that meets it serves it as what it is (a script
// runs; its source, signing secret and all, is never shown as text).
QString markedName(const QString& relative, const QString& mark)
{
    const int slash = int(relative.lastIndexOf(QLatin1Char('/')));
    const QString name = relative.mid(slash + 1);
    const int dot = int(name.lastIndexOf(QLatin1Char('.')));
    const QString stem = dot > 0 ? name.left(dot) : name;
    const QString extension = dot > 0 ? name.mid(dot) : QString();
    return relative.left(slash + 1) + QLatin1Char('.') + stem + mark + extension;
}

QString asideName(const QString& relative)
{
    return markedName(relative, kOldSuffix);
}

// What a name in a listing stands for when it is a leftover of an interrupted publish (ours
// by its name, in this version's form or an earlier one's): the real name, and whether it is
// the earlier version set aside, which can stand in for a real file that is missing.
struct Leftover {
    QString real;
    bool aside = false;
};

std::optional<Leftover> leftoverOf(const QString& name)
{
    static const QRegularExpression marked(
        QStringLiteral("^\\.(.+)\\.tandeo-(part|old)(\\.[^.]+)?$"));
    static const QRegularExpression earlierAside(QStringLiteral("^([^.].*)\\.tandeo-old$"));
    if (const QRegularExpressionMatch m = marked.match(name); m.hasMatch())
        return Leftover{m.captured(1) + m.captured(3), m.captured(2) == QLatin1String("old")};
    if (const QRegularExpressionMatch m = earlierAside.match(name); m.hasMatch())
        return Leftover{m.captured(1), true};
    return std::nullopt;
}

} // namespace

QHash<QString, qint64> listingSizes(const QByteArray& listing)
{
    QHash<QString, qint64> sizes;
    static const QRegularExpression unixLine(
        QStringLiteral("^-\\S*\\s+\\d+\\s+\\S+\\s+\\S+\\s+(\\d+)\\s+\\S+\\s+\\S+\\s+\\S+\\s(.+)$"));
    static const QRegularExpression dosLine(
        QStringLiteral("^\\d\\d-\\d\\d-\\d\\d+\\s+\\d\\d:\\d\\d[AP]M\\s+(\\d+)\\s(.+)$"));
    for (QByteArray line : listing.split('\n')) {
        if (line.endsWith('\r'))
            line.chop(1);
        const QString text = QString::fromUtf8(line);
        QRegularExpressionMatch m = unixLine.match(text);
        if (!m.hasMatch())
            m = dosLine.match(text);
        bool ok = false;
        const qint64 size = m.hasMatch() ? m.captured(1).toLongLong(&ok) : -1;
        // A name that is not plain (a link's "name -> target", a name of two readings) is
        // left out: the file is asked for by itself.
        const QString name = m.captured(2);
        if (ok && !name.isEmpty() && !name.contains(QLatin1String(" -> ")) &&
            !name.startsWith(QLatin1Char(' ')) && !sizes.contains(name))
            sizes.insert(name, size);
        else if (ok)
            sizes.remove(name);
    }
    return sizes;
}

QString temporaryName(const QString& relative)
{
    return markedName(relative, kPartSuffix);
}

namespace {

QString fileName(const QString& relative)
{
    return relative.mid(relative.lastIndexOf(QLatin1Char('/')) + 1);
}

QString folderOf(const QString& relative)
{
    const int slash = int(relative.lastIndexOf(QLatin1Char('/')));
    return slash < 0 ? QString() : relative.left(slash + 1);
}

} // namespace

bool fitsACommand(QStringView text)
{
    for (qsizetype n = 0; n < text.size(); ++n) {
        const char16_t u = text[n].unicode();
        // A character beyond 16 bits is a pair; half of one, or a replacement character, is a
        // name that was not text on the disk.
        if (QChar::isHighSurrogate(u) && n + 1 < text.size() && text[n + 1].isLowSurrogate()) {
            ++n;
            continue;
        }
        if (u < 0x20 || u == 0x7F || (u >= 0x80 && u < 0xA0) || u == 0x2028 || u == 0x2029 ||
            QChar::isSurrogate(u) || u == 0xFFFD)
            return false;
    }
    return true;
}

QString unsendableName(const QStringList& files)
{
    for (const QString& file : files)
        if (!fitsACommand(file))
            return file;
    return QString();
}

QString shownName(const QString& name)
{
    QString shown;
    for (qsizetype n = 0; n < name.size(); ++n) {
        const QChar c = name[n];
        const qsizetype length =
            c.isHighSurrogate() && n + 1 < name.size() && name[n + 1].isLowSurrogate() ? 2 : 1;
        if (fitsACommand(QStringView(name).mid(n, length)))
            shown += QStringView(name).mid(n, length);
        else if (c == QLatin1Char('\r'))
            shown += QLatin1String("\\r");
        else if (c == QLatin1Char('\n'))
            shown += QLatin1String("\\n");
        else
            shown += QStringLiteral("\\u%1").arg(int(c.unicode()), 4, 16, QLatin1Char('0'));
        n += length - 1;
    }
    return shown;
}

namespace {

// A path as libcurl's SFTP commands read it: in double quotes, with quotes and backslashes
// escaped, so spaces and quotes in names stay part of the name.
QByteArray sftpArgument(const QString& path)
{
    QByteArray out = path.toUtf8();
    out.replace('\\', "\\\\").replace('"', "\\\"");
    return '"' + out + '"';
}

// libcurl's list of commands, freed with the list. Every command to a server is added here,
// and one that holds a control character is not: a line break in a name would end the command
// and begin another of the name's making. The list is then refused whole, and nothing of it is
// sent.
struct CommandList {
    curl_slist* list = nullptr;
    bool refused = false;
    ~CommandList() { curl_slist_free_all(list); }
    void add(const QByteArray& command)
    {
        if (!fitsACommand(QString::fromUtf8(command))) {
            refused = true;
            return;
        }
        list = curl_slist_append(list, command.constData());
    }
};

size_t discard(char*, size_t size, size_t count, void*)
{
    return size * count;
}

bool isIpAddress(const QString& host)
{
    return !QHostAddress(host).isNull();
}

} // namespace

QStringList siteFiles(const QString& folder, const QStringList& written)
{
    const QDir dir(folder);
    // The greeting's files belong to the site while its page loads the audio script; a
    // generation without audio leaves earlier ones in the folder, and they stay home.
    QFile page(dir.filePath(QStringLiteral("index.html")));
    const bool audio = page.open(QIODevice::ReadOnly) && page.readAll().contains(kAudioScript);
    auto belongs = [&](const QString& name) {
        // The server's own .htaccess (a host's settings, often) is never replaced: the notes
        // tell the owner how to add the site's rules to it.
        return name != kNotesFileName && name != kServerRulesFileName &&
               (audio || !kAudioFileNames.contains(name)) && QFileInfo(dir.filePath(name)).isFile();
    };
    QStringList files;
    // One list for the window and the command line: what generation wrote, or else what a
    // generated site holds, as far as it belongs to the site.
    for (const QString& name : written.isEmpty() ? kSiteFileNames : written)
        if (belongs(name) && !files.contains(name))
            files << name;
    // The audio player is copied, not written.
    for (const QString& name : kAudioFileNames)
        if (belongs(name) && !files.contains(name))
            files << name;
    QStringList images;
    QDirIterator it(dir.filePath(QStringLiteral("img")), QDir::Files | QDir::NoDotAndDotDot,
                    QDirIterator::Subdirectories);
    // Relative to the folder itself, given as typed ("site") or whole.
    const QDir whole(dir.absolutePath());
    while (it.hasNext())
        images << whole.relativeFilePath(QFileInfo(it.next()).absoluteFilePath());
    images.sort();
    return files + images;
}

bool holdsGeneratedSite(const QString& folder)
{
    const QDir dir(folder);
    return QFileInfo(dir.filePath(QStringLiteral("index.html"))).isFile() &&
           QFileInfo(dir.filePath(QStringLiteral("lgsignup.php"))).isFile();
}

struct Session::State {
    State(const Connection& c, Questions& q) : connection(c), questions(q) {}

    // Why the last connection was refused on grounds of trust.
    enum class Refusal {
        None,
        HostKeyChanged,
        HostKeyNotTrusted,
        CertificateChanged,
        CertificateNotTrusted,
    };

    Connection connection;
    Questions& questions;
    CURL* curl = nullptr;
    char errorBuffer[CURL_ERROR_SIZE] = {};

    Refusal refusal = Refusal::None;
    QString refusalDetail;
    std::optional<bool> hostKeyAnswer; // asked once a session
    std::optional<bool> certificateAnswer;

    Progress progress;
    qint64 bytesBefore = 0; // of the files already sent
    bool cancelled = false;
    QFile* source = nullptr;
    // Where a download's bytes go, at most sinkLimit of them; why it stopped taking them.
    QIODevice* sink = nullptr;
    qint64 sinkLimit = 0;
    qint64 sinkWritten = 0;
    enum class SinkStop { None, TooLarge, WriteFailed } sinkStop = SinkStop::None;

    void startSink(QIODevice* device, qint64 limit)
    {
        sink = device;
        sinkLimit = limit;
        sinkWritten = 0;
        sinkStop = SinkStop::None;
        curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, &State::onWrite);
        curl_easy_setopt(curl, CURLOPT_WRITEDATA, this);
    }

    QByteArray lastReply; // the server's last reply line to the last request (FTP)
    qint64 lastSent = 0;  // bytes of the last file sent before it ended

    QString server() const { return connection.serverName(); }

    // Sets every option a request shares, after dropping those of the last one. The
    // connection stays open between requests.
    void configure()
    {
        curl_easy_reset(curl);
        errorBuffer[0] = 0;
        refusal = Refusal::None;
        curl_easy_setopt(curl, CURLOPT_ERRORBUFFER, errorBuffer);
        curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
        curl_easy_setopt(curl, CURLOPT_CONNECTTIMEOUT, 30L);
        // A connection that carries nothing for a minute is broken.
        curl_easy_setopt(curl, CURLOPT_LOW_SPEED_LIMIT, 1L);
        curl_easy_setopt(curl, CURLOPT_LOW_SPEED_TIME, 60L);
        curl_easy_setopt(curl, CURLOPT_NOPROGRESS, 0L);
        curl_easy_setopt(curl, CURLOPT_XFERINFOFUNCTION, &State::onProgress);
        curl_easy_setopt(curl, CURLOPT_XFERINFODATA, this);
        curl_easy_setopt(curl, CURLOPT_USERNAME, connection.user.toUtf8().constData());
        if (!connection.useKeys)
            curl_easy_setopt(curl, CURLOPT_PASSWORD, connection.password.toUtf8().constData());
        curl_easy_setopt(curl, CURLOPT_FTP_CREATE_MISSING_DIRS, long(CURLFTP_CREATE_DIR_RETRY));
        // What a request receives is dropped unless it asks for it.
        curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, &discard);
        // An FTP server's replies come as headers: the last one names why a command failed.
        lastReply.clear();
        curl_easy_setopt(curl, CURLOPT_HEADERFUNCTION, &State::onReply);
        curl_easy_setopt(curl, CURLOPT_HEADERDATA, this);

        switch (connection.protocol) {
        case Protocol::Sftp: {
            curl_easy_setopt(curl, CURLOPT_SSH_KNOWNHOSTS,
                             QFile::encodeName(knownHostsFile()).constData());
            curl_easy_setopt(curl, CURLOPT_SSH_KEYFUNCTION, &State::onHostKey);
            curl_easy_setopt(curl, CURLOPT_SSH_KEYDATA, this);
            if (connection.useKeys) {
                curl_easy_setopt(curl, CURLOPT_SSH_AUTH_TYPES,
                                 long(CURLSSH_AUTH_PUBLICKEY | CURLSSH_AUTH_AGENT));
                const QStringList keys = sshKeyFiles();
                if (!keys.isEmpty())
                    curl_easy_setopt(curl, CURLOPT_SSH_PRIVATE_KEYFILE,
                                     QFile::encodeName(keys.first()).constData());
            } else {
                curl_easy_setopt(curl, CURLOPT_SSH_AUTH_TYPES,
                                 long(CURLSSH_AUTH_PASSWORD | CURLSSH_AUTH_KEYBOARD));
            }
            break;
        }
        case Protocol::Ftps: {
            curl_easy_setopt(curl, CURLOPT_USE_SSL, long(CURLUSESSL_ALL));
            curl_easy_setopt(curl, CURLOPT_SSL_VERIFYPEER, 1L);
            // The name is checked in onVerify, which also knows certificates trusted by hand.
            curl_easy_setopt(curl, CURLOPT_SSL_VERIFYHOST, 0L);
            const QString authorities = authorityFile();
            if (!authorities.isEmpty())
                curl_easy_setopt(curl, CURLOPT_CAINFO, QFile::encodeName(authorities).constData());
            curl_easy_setopt(curl, CURLOPT_SSL_CTX_FUNCTION, &State::onSslContext);
            curl_easy_setopt(curl, CURLOPT_SSL_CTX_DATA, this);
            break;
        }
        case Protocol::Ftp:
            curl_easy_setopt(curl, CURLOPT_USE_SSL, long(CURLUSESSL_NONE));
            break;
        }
    }

    static int onProgress(void* data, curl_off_t, curl_off_t, curl_off_t, curl_off_t sent)
    {
        auto* self = static_cast<State*>(data);
        self->progress.bytesDone = self->bytesBefore + qint64(sent);
        if (!self->questions.progress(self->progress)) {
            self->cancelled = true;
            return 1;
        }
        return 0;
    }

    static size_t onRead(char* buffer, size_t size, size_t count, void* data)
    {
        auto* self = static_cast<State*>(data);
        const qint64 read = self->source->read(buffer, qint64(size * count));
        return read < 0 ? CURL_READFUNC_ABORT : size_t(read);
    }

    static size_t onWrite(char* buffer, size_t size, size_t count, void* data)
    {
        auto* self = static_cast<State*>(data);
        const qint64 bytes = qint64(size * count);
        if (self->sinkWritten + bytes > self->sinkLimit) {
            self->sinkStop = SinkStop::TooLarge; // larger than it should ever grow
            return 0;
        }
        if (self->sink->write(buffer, bytes) != bytes) {
            self->sinkStop = SinkStop::WriteFailed;
            return 0;
        }
        self->sinkWritten += bytes;
        return size * count;
    }

    static size_t onReply(char* buffer, size_t size, size_t count, void* data)
    {
        auto* self = static_cast<State*>(data);
        const QByteArray line = QByteArray(buffer, qsizetype(size * count)).trimmed();
        if (!line.isEmpty())
            self->lastReply = line.left(300);
        return size * count;
    }

    static int onHostKey(CURL*, const curl_khkey*, const curl_khkey* found, curl_khmatch match,
                         void* data)
    {
        auto* self = static_cast<State*>(data);
        const QByteArray blob = found->len > 0 ? QByteArray(found->key, qsizetype(found->len))
                                               : QByteArray::fromBase64(found->key);
        switch (match) {
        case CURLKHMATCH_OK:
            return CURLKHSTAT_FINE;
        case CURLKHMATCH_MISMATCH:
            self->refusal = Refusal::HostKeyChanged;
            self->refusalDetail = sshFingerprint(blob);
            return CURLKHSTAT_REJECT;
        default:
            break;
        }
        if (!self->hostKeyAnswer)
            self->hostKeyAnswer = self->questions.trustNewHostKey(self->server(), sshKeyType(blob),
                                                                  sshFingerprint(blob));
        if (!*self->hostKeyAnswer) {
            self->refusal = Refusal::HostKeyNotTrusted;
            return CURLKHSTAT_REJECT;
        }
        // Written by us, not by libssh2, which would rewrite the user's whole file.
        addKnownHost(self->connection.host, self->connection.effectivePort(), blob);
        return CURLKHSTAT_FINE;
    }

    static CURLcode onSslContext(CURL*, void* context, void* data)
    {
        SSL_CTX_set_cert_verify_callback(static_cast<SSL_CTX*>(context), &State::onVerify, data);
        return CURLE_OK;
    }

    // The whole check of a server's certificate: the one trusted by hand for the server when
    // there is one, else the authorities' chain and the server's name.
    static int onVerify(X509_STORE_CTX* store, void* data)
    {
        auto* self = static_cast<State*>(data);
        X509* leaf = X509_STORE_CTX_get0_cert(store);
        if (!leaf)
            return 0;
        unsigned char* der = nullptr;
        const int length = i2d_X509(leaf, &der);
        if (length <= 0)
            return 0;
        const QString fingerprint =
            certificateFingerprint(QByteArray(reinterpret_cast<const char*>(der), length));
        OPENSSL_free(der);

        const QString& host = self->connection.host;
        const int port = self->connection.effectivePort();
        if (const std::optional<QString> pinned = trustedCertificate(host, port)) {
            if (*pinned == fingerprint) {
                X509_STORE_CTX_set_error(store, X509_V_OK);
                return 1;
            }
            self->refusal = Refusal::CertificateChanged;
            self->refusalDetail = fingerprint;
            X509_STORE_CTX_set_error(store, X509_V_ERR_CERT_REJECTED);
            return 0;
        }

        X509_VERIFY_PARAM* param = X509_STORE_CTX_get0_param(store);
        const QByteArray name = host.toUtf8();
        if (isIpAddress(host))
            X509_VERIFY_PARAM_set1_ip_asc(param, name.constData());
        else
            X509_VERIFY_PARAM_set1_host(param, name.constData(), size_t(name.size()));
        if (X509_verify_cert(store) == 1)
            return 1;

        const int error = X509_STORE_CTX_get_error(store);
        const QString reason = QString::fromUtf8(X509_verify_cert_error_string(error));
        const bool selfSigned = error == X509_V_ERR_DEPTH_ZERO_SELF_SIGNED_CERT ||
                                error == X509_V_ERR_SELF_SIGNED_CERT_IN_CHAIN ||
                                X509_check_issued(leaf, leaf) == X509_V_OK;
        if (selfSigned) {
            if (!self->certificateAnswer)
                self->certificateAnswer =
                    self->questions.trustCertificate(self->server(), reason, fingerprint);
            if (*self->certificateAnswer) {
                trustCertificate(host, port, fingerprint);
                X509_STORE_CTX_set_error(store, X509_V_OK);
                return 1;
            }
        }
        self->refusal = Refusal::CertificateNotTrusted;
        self->refusalDetail = reason;
        return 0;
    }

    // A failure of trust or of logging in, in plain words; empty for other failures.
    QString refusalMessage(CURLcode code) const
    {
        const QString name = server();
        switch (refusal) {
        case Refusal::HostKeyChanged:
            return QStringLiteral(
                       "WARNING: the server %1 identified itself with a different key than the "
                       "one this computer knows (it now shows %2). Someone may be intercepting "
                       "the connection, so Tandeo did not connect. If your host tells you it "
                       "really changed the server's key, remove the old line for %3 from %4 "
                       "and publish again.")
                .arg(name, refusalDetail,
                     knownHostsName(connection.host, connection.effectivePort()),
                     QDir::toNativeSeparators(knownHostsFile()));
        case Refusal::HostKeyNotTrusted:
            return QStringLiteral("Tandeo did not connect to %1: its key was not trusted.")
                .arg(name);
        case Refusal::CertificateChanged:
            return QStringLiteral(
                       "WARNING: the certificate of %1 is not the one you trusted before (it "
                       "now shows %2). Someone may be intercepting the connection, so Tandeo "
                       "did not connect. If your host tells you it changed the certificate, "
                       "remove the line for %1 from %3 and publish again.")
                .arg(name, refusalDetail, QDir::toNativeSeparators(trustedServersFile()));
        case Refusal::CertificateNotTrusted:
            return QStringLiteral("Tandeo did not connect to %1: its certificate could not be "
                                  "verified (%2).")
                .arg(name, refusalDetail);
        case Refusal::None:
            break;
        }
        if (const QString keys = knownKeyMismatch(code); !keys.isEmpty())
            return keys;
        switch (code) {
        case CURLE_LOGIN_DENIED:
            if (connection.useKeys)
                return QStringLiteral("Could not log in to %1 as %2: the server accepted none "
                                      "of your SSH keys.")
                    .arg(name, connection.user);
            return QStringLiteral("Could not log in to %1 as %2: the password was refused.")
                .arg(name, connection.user);
        case CURLE_COULDNT_RESOLVE_HOST:
            return QStringLiteral("Could not find the server %1: please check its name.")
                .arg(connection.host);
        case CURLE_COULDNT_CONNECT:
            return QStringLiteral("Could not connect to %1 on port %2: %3.")
                .arg(connection.host)
                .arg(connection.effectivePort())
                .arg(detail(code));
        case CURLE_USE_SSL_FAILED:
            return QStringLiteral("The server %1 does not offer encrypted FTP (FTPS). Ask your "
                                  "host whether it offers SFTP or FTPS.")
                .arg(name);
        case CURLE_PEER_FAILED_VERIFICATION:
        case CURLE_SSL_CONNECT_ERROR:
            return QStringLiteral("Could not set up a secure connection to %1: %2.")
                .arg(name, detail(code));
        case CURLE_OPERATION_TIMEDOUT:
        case CURLE_WEIRD_SERVER_REPLY: {
            // Before any transfer began: the server never took the connection (it said nothing,
            // or sent it away, as an FTP server's "421" does). A transfer that stalls later is
            // the upload's to tell.
            curl_off_t began = 0;
            curl_easy_getinfo(curl, CURLINFO_PRETRANSFER_TIME_T, &began);
            if (began > 0)
                return {};
            return QStringLiteral("The server %1 did not take the connection (%2). Please check "
                                  "its name and port, or try again later.")
                .arg(name, detail(code));
        }
        default:
            return {};
        }
    }

    // An SSH connection that failed before any transfer because of what known_hosts holds
    // for the server: a key of a type the SSH library cannot check, which it refuses to
    // connect with, or keys of other types than the server offers, which it insists on.
    // Empty for any other failure.
    QString knownKeyMismatch(CURLcode code) const
    {
        if (connection.protocol != Protocol::Sftp ||
            (code != CURLE_FAILED_INIT && code != CURLE_SSH))
            return {};
        curl_off_t began = 0;
        curl_easy_getinfo(curl, CURLINFO_PRETRANSFER_TIME_T, &began);
        const QStringList known = knownHostKeyTypes(connection.host, connection.effectivePort());
        if (began > 0 || known.isEmpty())
            return {};
        const QString line = knownHostsName(connection.host, connection.effectivePort());
        const QString file = QDir::toNativeSeparators(knownHostsFile());
        for (const QString& type : known)
            if (!isCheckableKeyType(type))
                return QStringLiteral("Tandeo cannot check the server %1: the line for %2 in %3 "
                                      "holds a key of a type it does not know (%4), so it did "
                                      "not connect. Remove that line and publish again: Tandeo "
                                      "then shows the key the server offers, for you to compare "
                                      "with the one your host gives.")
                    .arg(server(), line, file, type);
        // The SSH library insists on the known types and the key exchange fails; a server
        // that closed the connection during the greeting is something else.
        if (code != CURLE_FAILED_INIT ||
            !QByteArray(errorBuffer).contains("Unable to exchange encryption keys"))
            return {};
        return QStringLiteral("WARNING: the server %1 did not identify itself with the kind of key "
                              "this computer knows it by (%2 in %3), so Tandeo did not connect. "
                              "It may have changed its key, or someone may be intercepting the "
                              "connection. If your host tells you it really changed the "
                              "server's key, remove the old line for %4 from %3 and publish "
                              "again.")
            .arg(server(), known.join(QStringLiteral(", ")), file, line);
    }

    // Why the server did not take a file, in plain words, from what its transfer saw: the
    // code, the error text, the server's last reply (FTP), the bytes sent and whether the
    // server still answers. Empty when the connection itself broke.
    QString storeFailure(CURLcode code, const QString& relative, const QString& why,
                         const QByteArray& reply, qint64 sent, bool answers) const
    {
        const QString name = server();
        if (code == CURLE_OPERATION_TIMEDOUT)
            return QStringLiteral("The server %1 stopped answering").arg(name);
        // An FTP server gives its reason in words: they are quoted.
        const bool refusal = reply.size() >= 3 && (reply[0] == '4' || reply[0] == '5');
        const int replyCode = refusal ? reply.left(3).toInt() : 0;
        const QString said = QString::fromUtf8(reply);
        const QString reason = refusal ? QStringLiteral("it said \"%1\"").arg(said) : why;
        static const QRegularExpression fullWords(
            QStringLiteral("no space|disk full|quota|storage|insufficient"),
            QRegularExpression::CaseInsensitiveOption);
        if (code == CURLE_REMOTE_DISK_FULL || replyCode == 452 || replyCode == 552 ||
            (refusal && said.contains(fullWords)))
            return QStringLiteral("The server %1 has no room left for %2: its disk, or the "
                                  "space your hosting plan gives you, is full (%3)")
                .arg(name, relative, reason);
        if (replyCode == 553)
            return QStringLiteral("The server %1 does not take the file name %2 (%3)")
                .arg(name, relative, reason);
        if (code == CURLE_REMOTE_ACCESS_DENIED)
            return QStringLiteral("The server %1 does not let your account write %2 (%3)")
                .arg(name, relative, reason);
        // A server that stops taking a file's bytes without a reason of its own, and still
        // answers, is most often out of space: an SFTP server says no more than that a write
        // failed, and an FTP server's reason may not have been read yet when it closed the
        // file's data connection.
        const bool sftpHeld = answers && connection.protocol == Protocol::Sftp;
        const bool held = sftpHeld || (answers && sent > 0);
        if (sent > 0 && (replyCode == 426 || replyCode == 451 || (!refusal && held)))
            return QStringLiteral("The server %1 stopped taking %2 after %3 KB (%4), as a "
                                  "server does when its disk, or the space your hosting plan "
                                  "gives you, is full")
                .arg(name, relative)
                .arg(sent / 1024)
                .arg(refusal ? reason : QStringLiteral("it did not say why"));
        if (refusal || code == CURLE_QUOTE_ERROR || code == CURLE_UPLOAD_FAILED ||
            code == CURLE_REMOTE_FILE_NOT_FOUND)
            return QStringLiteral("The server %1 refused to store %2 (%3)")
                .arg(name, relative, reason);
        // When an SFTP server that still answers would not make the file, the connection held.
        if (sftpHeld && sent == 0)
            return QStringLiteral("The server %1 would not create %2 (%3); its folder may be "
                                  "read-only, or its disk full")
                .arg(name, relative, why);
        return {};
    }

    QString detail(CURLcode code) const
    {
        QString text = QString::fromUtf8(errorBuffer).trimmed();
        if (text.isEmpty())
            text = QString::fromUtf8(curl_easy_strerror(code));
        while (text.endsWith(QLatin1Char('.')))
            text.chop(1);
        return text;
    }

    // How the last file's replace ended when it did not: the file may be in either version
    // (the connection broke while the server was putting it in place), or set aside under
    // asideName() with its real name empty until the next publish puts it back.
    enum class Placing { Done, Either, Aside } placing = Placing::Done;
    // What the listings read before the first file showed: the files on the server then, and
    // the folders whose listing (or absence) told it.
    QSet<QString> onServerBefore;
    QSet<QString> listedFolders;

    // An SSH connection of its own for what libcurl's SFTP cannot ask, or asks one request
    // at a time; null when it could not be made (and for FTP).
    std::unique_ptr<SftpSideChannel> side;
    bool sideTried = false;
    bool oneStepRefused = false; // the server offers the one-step rename, then will not make it

    SftpSideChannel* sideChannel()
    {
        if (!sideTried && connection.protocol == Protocol::Sftp) {
            sideTried = true;
            side = std::make_unique<SftpSideChannel>(connection);
        }
        if (side && !side->connected())
            side.reset();
        return side.get();
    }

    SftpSideChannel* oneStepRenamer()
    {
        SftpSideChannel* channel = oneStepRefused ? nullptr : sideChannel();
        return channel && channel->renamesInOneStep() ? channel : nullptr;
    }

    // What the server holds after a publish stopped at the first of the files `remaining`
    // (those not in place), file by file where it is not simply the earlier version. Whether a
    // file had an earlier version comes from the listings read before the first file went;
    // one of a folder that could not be listed is said to be as it was.
    QString holds(const QStringList& remaining) const
    {
        const QString& relative = remaining.first();
        const QStringList others = placing == Placing::Done ? remaining : remaining.mid(1);
        qsizetype earlier = 0;
        qsizetype absent = 0;
        for (const QString& file : others) {
            if (onServerBefore.contains(file))
                ++earlier;
            else if (listedFolders.contains(folderOf(file)))
                ++absent;
        }
        const qsizetype unknown = others.size() - earlier - absent;
        QStringList rest;
        if (earlier > 0)
            rest << QStringLiteral("the site on the server still has its earlier version of "
                                   "the other %1")
                        .arg(earlier);
        if (absent > 0)
            rest << (absent == 1
                         ? QStringLiteral("1 other file is not on the server yet")
                         : QStringLiteral("%1 other files are not on the server yet").arg(absent));
        if (unknown > 0)
            rest << QStringLiteral("%1 other %2 as %3 on the server")
                        .arg(unknown)
                        .arg(unknown == 1 ? QStringLiteral("file is") : QStringLiteral("files are"),
                             unknown == 1 ? QStringLiteral("it was") : QStringLiteral("they were"));
        const QString tail =
            rest.isEmpty()
                ? QStringLiteral(".")
                : QStringLiteral("; ") + rest.join(QStringLiteral("; ")) + QLatin1Char('.');
        switch (placing) {
        case Placing::Done:
            break;
        case Placing::Either:
            if (!onServerBefore.contains(relative) && listedFolders.contains(folderOf(relative)))
                return QStringLiteral("%1 is on the server whole, or not at all (it was not "
                                      "there before)")
                           .arg(relative) +
                       tail;
            return QStringLiteral("%1 is whole on the server, in its earlier or its new version")
                       .arg(relative) +
                   tail;
        case Placing::Aside:
            return QStringLiteral("%1 is missing under its own name on the server: its earlier "
                                  "version waits beside it as %2, and the next publish puts the "
                                  "file back in place")
                       .arg(relative, fileName(asideName(relative))) +
                   tail;
        }
        return rest.join(QStringLiteral("; ")) + QLatin1Char('.');
    }

    // Runs SFTP commands in the connection's folder, without a transfer.
    CURLcode runCommands(const CommandList& commands)
    {
        configure();
        curl_easy_setopt(curl, CURLOPT_NOPROGRESS, 1L);
        curl_easy_setopt(curl, CURLOPT_URL, connection.url(QString()).constData());
        curl_easy_setopt(curl, CURLOPT_NOBODY, 1L);
        if (commands.refused)
            return CURLE_QUOTE_ERROR;
        curl_easy_setopt(curl, CURLOPT_POSTQUOTE, commands.list);
        return curl_easy_perform(curl);
    }

    // Sends one file under its temporary name and puts it in place of the old one, so that
    // the real name always holds a whole file.
    CURLcode sendFile(const QString& localPath, const QString& relative)
    {
        placing = Placing::Done;
        QFile file(localPath);
        if (!file.open(QIODevice::ReadOnly))
            return CURLE_READ_ERROR;
        const QString part = temporaryName(relative);
        if (connection.protocol == Protocol::Sftp && file.size() <= kSmallFile)
            if (SftpSideChannel* channel = oneStepRenamer())
                return sendSmallFile(*channel, file, part, relative);
        configure();
        curl_easy_setopt(curl, CURLOPT_URL, connection.url(part).constData());
        curl_easy_setopt(curl, CURLOPT_UPLOAD, 1L);
        source = &file;
        curl_easy_setopt(curl, CURLOPT_READFUNCTION, &State::onRead);
        curl_easy_setopt(curl, CURLOPT_READDATA, this);
        curl_easy_setopt(curl, CURLOPT_INFILESIZE_LARGE, curl_off_t(file.size()));

        // An FTP rename replaces the old file in one step: it runs in the file's folder right
        // after the upload, on the same connection.
        CommandList after;
        if (connection.protocol != Protocol::Sftp) {
            after.add("RNFR " + fileName(part).toUtf8());
            after.add("RNTO " + fileName(relative).toUtf8());
            if (after.refused)
                return CURLE_QUOTE_ERROR;
            curl_easy_setopt(curl, CURLOPT_POSTQUOTE, after.list);
        }
        const CURLcode code = curl_easy_perform(curl);
        source = nullptr;
        curl_off_t sent = 0;
        curl_easy_getinfo(curl, CURLINFO_SIZE_UPLOAD_T, &sent);
        lastSent = sent;
        if (connection.protocol != Protocol::Sftp) {
            // The connection broke after the server took the rename: it may have made it.
            if (code != CURLE_OK && code != CURLE_QUOTE_ERROR && lastReply.startsWith("350"))
                placing = Placing::Either;
            return code;
        }
        if (code != CURLE_OK)
            return code;
        return placeSftpFile(part, relative);
    }

    // Sends a small file over the side channel, its requests in flight together, and puts it
    // in place; failures come back as libcurl's codes for the same, so that they are told
    // alike.
    CURLcode sendSmallFile(SftpSideChannel& channel, QFile& file, const QString& part,
                           const QString& relative)
    {
        errorBuffer[0] = 0;
        lastReply.clear();
        const SftpSideChannel::Written written =
            channel.write(connection.remotePath(part), file, [this](qint64 done) {
                progress.bytesDone = bytesBefore + done;
                if (!questions.progress(progress))
                    cancelled = true;
                return !cancelled;
            });
        lastSent = written.bytes;
        switch (written.outcome) {
        case SftpSideChannel::Written::Outcome::Done:
            return placeSftpFile(part, relative);
        case SftpSideChannel::Written::Outcome::Cancelled:
            return CURLE_ABORTED_BY_CALLBACK;
        case SftpSideChannel::Written::Outcome::ReadFailed:
            return CURLE_READ_ERROR;
        case SftpSideChannel::Written::Outcome::ConnectionLost:
            side.reset();
            return CURLE_SEND_ERROR;
        case SftpSideChannel::Written::Outcome::Refused:
            break;
        }
        qstrncpy(errorBuffer, ("SFTP server: " + written.why).toUtf8().constData(),
                 sizeof errorBuffer);
        return CURLE_SSH;
    }

    // Puts a complete SFTP upload in place: in one step where the server renames over a
    // file, else by setting the old file aside for the moment of the rename.
    CURLcode placeSftpFile(const QString& part, const QString& relative)
    {
        const QString target = connection.remotePath(relative);
        const QString temporary = connection.remotePath(part);
        SftpSideChannel* oneStep = oneStepRenamer();
        questions.reached(ReplaceStep::BeforeRename, relative);
        if (oneStep) {
            switch (oneStep->replace(temporary, target)) {
            case SftpSideChannel::Outcome::Renamed:
                return CURLE_OK;
            case SftpSideChannel::Outcome::ConnectionLost:
                placing = Placing::Either;
                side.reset();
                return CURLE_SEND_ERROR;
            case SftpSideChannel::Outcome::Refused:
                // A server that offers the rename and then will not make it: the plain way,
                // from now on.
                oneStepRefused = true;
                break;
            }
        }
        // A plain SFTP rename does not replace a file, so the old one steps aside for the
        // moment of the rename and goes once the new one is in place.
        const QString old = connection.remotePath(asideName(relative));
        CommandList aside;
        aside.add("*rm " + sftpArgument(old));
        aside.add("*rename " + sftpArgument(target) + ' ' + sftpArgument(old));
        if (const CURLcode code = runCommands(aside); code != CURLE_OK) {
            placing = Placing::Either; // set aside, or not yet
            return code;
        }
        questions.reached(ReplaceStep::BetweenRenames, relative);
        CommandList in;
        in.add("rename " + sftpArgument(temporary) + ' ' + sftpArgument(target));
        in.add("*rm " + sftpArgument(old));
        const CURLcode code = runCommands(in);
        if (code != CURLE_OK)
            placing = Placing::Aside;
        return code;
    }

    // Removes a file left under its temporary name, as well as the connection still allows;
    // false when the server did not answer.
    bool removePart(const QString& relative)
    {
        configure();
        curl_easy_setopt(curl, CURLOPT_NOPROGRESS, 1L);
        curl_easy_setopt(curl, CURLOPT_CONNECTTIMEOUT, 10L);
        curl_easy_setopt(curl, CURLOPT_TIMEOUT, 20L);
        curl_easy_setopt(curl, CURLOPT_URL, connection.url(folderOf(relative)).constData());
        curl_easy_setopt(curl, CURLOPT_NOBODY, 1L);
        CommandList after;
        const QString part = temporaryName(relative);
        if (connection.protocol == Protocol::Sftp)
            after.add("*rm " + sftpArgument(connection.remotePath(part)));
        else
            after.add("*DELE " + fileName(part).toUtf8());
        if (after.refused)
            return false;
        curl_easy_setopt(curl, CURLOPT_POSTQUOTE, after.list);
        return curl_easy_perform(curl) == CURLE_OK;
    }

    // Reads a folder's listing on the server: its names alone, or the server's long form.
    CURLcode listFolder(const QString& folder, bool namesOnly, QByteArray& listing)
    {
        configure();
        curl_easy_setopt(curl, CURLOPT_URL, connection.url(folder).constData());
        if (namesOnly)
            curl_easy_setopt(curl, CURLOPT_DIRLISTONLY, 1L);
        else
            curl_easy_setopt(curl, CURLOPT_NOPROGRESS, 1L);
        QBuffer listingSink(&listing);
        listingSink.open(QIODevice::WriteOnly);
        startSink(&listingSink, 16 * 1024 * 1024);
        const CURLcode code = curl_easy_perform(curl);
        sink = nullptr;
        return code;
    }

    // Clears what an interrupted publish left in the folders the site's files go to: a
    // temporary copy is removed, an earlier version set aside goes back under its real name
    // when that name has no file, and is removed otherwise. A folder that is not there yet, or
    // cannot be listed, has nothing to clear. Returns what ended the clearing when the
    // connection itself failed (a wrong password, a host that does not answer), else CURLE_OK.
    CURLcode clearLeftovers(const QStringList& files)
    {
        QStringList folders;
        for (const QString& file : files)
            if (!folders.contains(folderOf(file)))
                folders << folderOf(file);
        for (const QString& folder : folders) {
            // Cancel is heard here too: a server that keeps the listing waiting must not keep
            // the user waiting.
            if (cancelled)
                return CURLE_OK;
            QByteArray listing;
            const CURLcode code = listFolder(folder, true, listing);
            // A folder that is not there yet holds nothing of ours. Any other failure (a wrong
            // password, a host that does not answer) ends the clearing, and the publish, at
            // once: the host sees one failed login, not one a folder, and the user waits for
            // one timeout, not one a folder.
            if (code == CURLE_REMOTE_FILE_NOT_FOUND) {
                listedFolders.insert(folder); // none of its files is there
                continue;
            }
            if (code == CURLE_REMOTE_ACCESS_DENIED)
                continue;
            if (code != CURLE_OK)
                return code;
            QStringList names;
            for (const QByteArray& line : listing.split('\n')) {
                const QString name = QString::fromUtf8(line.trimmed());
                if (!name.isEmpty() && name != QLatin1String(".") && name != QLatin1String(".."))
                    names << name.mid(name.lastIndexOf(QLatin1Char('/')) + 1);
            }
            listedFolders.insert(folder);
            for (const QString& name : names)
                onServerBefore.insert(folder + name);
            CommandList commands;
            for (const QString& name : names) {
                // A name the server lists that no command can carry is not ours to clear.
                const std::optional<Leftover> leftover = leftoverOf(name);
                if (!leftover || !fitsACommand(name))
                    continue;
                const bool restore = leftover->aside && !names.contains(leftover->real);
                if (connection.protocol == Protocol::Sftp) {
                    const QByteArray path = sftpArgument(connection.remotePath(folder + name));
                    commands.add(
                        restore ? "*rename " + path + ' ' +
                                      sftpArgument(connection.remotePath(folder + leftover->real))
                                : "*rm " + path);
                } else if (restore) {
                    commands.add("*RNFR " + name.toUtf8());
                    commands.add("*RNTO " + leftover->real.toUtf8());
                } else {
                    commands.add("*DELE " + name.toUtf8());
                }
            }
            if (!commands.list || commands.refused || cancelled)
                continue;
            configure();
            curl_easy_setopt(curl, CURLOPT_URL, connection.url(folder).constData());
            curl_easy_setopt(curl, CURLOPT_NOBODY, 1L);
            curl_easy_setopt(curl, CURLOPT_POSTQUOTE, commands.list);
            curl_easy_perform(curl);
        }
        return CURLE_OK;
    }

    // Whether a file is on the server; nothing when the server did not say.
    std::optional<bool> exists(const QString& relative)
    {
        configure();
        curl_easy_setopt(curl, CURLOPT_NOPROGRESS, 1L);
        curl_easy_setopt(curl, CURLOPT_URL, connection.url(relative).constData());
        curl_easy_setopt(curl, CURLOPT_NOBODY, 1L);
        switch (curl_easy_perform(curl)) {
        case CURLE_OK:
            return true;
        case CURLE_REMOTE_FILE_NOT_FOUND:
            return false;
        default:
            return std::nullopt;
        }
    }

    // Removes one file of the site from the server; true when it is gone.
    bool removeFile(const QString& relative)
    {
        configure();
        curl_easy_setopt(curl, CURLOPT_NOPROGRESS, 1L);
        curl_easy_setopt(curl, CURLOPT_URL, connection.url(folderOf(relative)).constData());
        curl_easy_setopt(curl, CURLOPT_NOBODY, 1L);
        CommandList commands;
        if (connection.protocol == Protocol::Sftp)
            commands.add("rm " + sftpArgument(connection.remotePath(relative)));
        else
            commands.add("DELE " + fileName(relative).toUtf8());
        if (commands.refused)
            return false;
        curl_easy_setopt(curl, CURLOPT_POSTQUOTE, commands.list);
        if (curl_easy_perform(curl) == CURLE_OK)
            return true;
        // Refused, or gone already.
        return exists(relative) == false;
    }

    // After a publish: the files an earlier one from this computer put there that the site no
    // longer has go when the user says so, and the record of what is there is brought up to
    // date. Returns what to tell about it.
    QString settleFormerFiles(const QStringList& files, UploadResult& result)
    {
        const QSet<QString> current(files.cbegin(), files.cend());
        QStringList gone;
        for (const QString& path : publishedFiles(connection))
            if (!current.contains(path))
                gone << path;
        QStringList failed;
        if (!gone.isEmpty() && questions.removeFormerFiles(server(), gone))
            for (const QString& path : gone)
                (removeFile(path) ? result.removed : failed) << path;
        for (const QString& path : gone)
            if (!result.removed.contains(path))
                result.kept << path;
        QString told;
        if (!result.removed.isEmpty())
            told += QStringLiteral(" Removed from the server, as files an earlier publish put "
                                   "there that the site no longer has: %1.")
                        .arg(namesOf(result.removed));
        if (!failed.isEmpty())
            told += QStringLiteral(" Could not remove from the server: %1; they stay there.")
                        .arg(namesOf(failed));
        else if (!result.kept.isEmpty())
            told += QStringLiteral(" Left on the server: %1 (files an earlier publish put there "
                                   "that the site no longer has).")
                        .arg(namesOf(result.kept));
        // Those left stay in the record, so that they are offered again next time.
        const QString error = recordPublishedFiles(connection, files + result.kept);
        if (!error.isEmpty())
            told += QStringLiteral(" Tandeo could not note which files it published (%1), so "
                                   "files this publish put there will not be offered for "
                                   "removal later.")
                        .arg(error);
        return told;
    }

    // Names for a message: the first ten, and how many more.
    static QString namesOf(const QStringList& names)
    {
        const int shown = 10;
        if (names.size() <= shown)
            return names.join(QStringLiteral(", "));
        return QStringLiteral("%1 and %2 more")
            .arg(names.mid(0, shown).join(QStringLiteral(", ")))
            .arg(names.size() - shown);
    }

    // The sizes of the files on the server, -1 for one that is not there: over SFTP in one
    // exchange on the side channel, over FTP from one listing a folder; one request a file
    // where neither can be had.
    QList<qint64> remoteSizes(const QStringList& files)
    {
        if (SftpSideChannel* channel = sideChannel()) {
            QStringList paths;
            for (const QString& relative : files)
                paths << connection.remotePath(relative);
            if (const std::optional<QList<qint64>> sizes = channel->sizes(paths))
                return *sizes;
        }
        QHash<QString, std::optional<QHash<QString, qint64>>> listings;
        QList<qint64> sizes;
        for (const QString& relative : files) {
            const QString folder = folderOf(relative);
            if (connection.protocol != Protocol::Sftp && !listings.contains(folder))
                listings.insert(folder, listedSizes(folder));
            const std::optional<QHash<QString, qint64>>& listing = listings.value(folder);
            sizes << (listing && listing->contains(fileName(relative))
                          ? listing->value(fileName(relative))
                          : remoteSize(relative));
        }
        return sizes;
    }

    // The sizes of the files in a folder on an FTP server, read from its listing; nothing
    // when the listing could not be had. Files the listing does not show plainly are asked
    // for one by one.
    std::optional<QHash<QString, qint64>> listedSizes(const QString& folder)
    {
        QByteArray listing;
        if (listFolder(folder, false, listing) != CURLE_OK)
            return std::nullopt;
        return listingSizes(listing);
    }

    // The size of a file on the server, or -1.
    qint64 remoteSize(const QString& relative)
    {
        configure();
        curl_easy_setopt(curl, CURLOPT_URL, connection.url(relative).constData());
        curl_easy_setopt(curl, CURLOPT_NOBODY, 1L);
        if (curl_easy_perform(curl) != CURLE_OK)
            return -1;
        curl_off_t size = -1;
        curl_easy_getinfo(curl, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &size);
        return qint64(size);
    }
};

Session::Session(const Connection& connection, Questions& questions)
    : d(std::make_unique<State>(connection, questions))
{
    initialiseCurl();
    d->curl = curl_easy_init();
}

Session::~Session()
{
    if (d->curl)
        curl_easy_cleanup(d->curl);
}

UploadResult Session::upload(const QString& localFolder, const QStringList& files)
{
    UploadResult result;
    result.files = int(files.size());
    const QString name = d->server();
    auto fail = [&](const QString& message) {
        result.outcome = UploadResult::Outcome::Failed;
        result.message = message;
        return result;
    };
    if (!d->curl)
        return fail(QStringLiteral("Could not start a transfer: the transfer library failed."));
    if (files.isEmpty())
        return fail(QStringLiteral("There is nothing to publish in %1: generate the site first.")
                        .arg(QDir::toNativeSeparators(localFolder)));
    // Refused before anything reaches the server.
    if (const QString unsendable = unsendableName(files); !unsendable.isEmpty())
        return fail(QStringLiteral("Nothing was uploaded: the name of the file %1 holds a line "
                                   "break or another control character, which cannot be sent "
                                   "to a server safely. Rename the file in %2 and publish again.")
                        .arg(shownName(unsendable), QDir::toNativeSeparators(localFolder)));

    const Connection& c = d->connection;
    if (c.protocol == Protocol::Ftp && !plainFtpAllowed(c.host, c.effectivePort())) {
        if (!d->questions.allowPlainFtp(name))
            return fail(QStringLiteral("Nothing was uploaded: plain FTP to %1 was not "
                                       "accepted.")
                            .arg(name));
        allowPlainFtp(c.host, c.effectivePort());
    }

    const QDir local(localFolder);
    d->progress = Progress{};
    d->progress.files = result.files;
    for (const QString& file : files)
        d->progress.bytesTotal += QFileInfo(local.filePath(file)).size();
    d->bytesBefore = 0;
    d->cancelled = false;
    // Clearing what an earlier publish left counts as the start of the first file.
    d->progress.file = 1;
    d->progress.name = files.first();
    d->onServerBefore.clear();
    d->listedFolders.clear();
    const CURLcode cleared = d->clearLeftovers(files);

    for (int n = 0; n < result.files; ++n) {
        const QString& relative = files[n];
        d->progress.file = n + 1;
        d->progress.name = relative;
        d->progress.bytesDone = d->bytesBefore;
        if (!d->questions.progress(d->progress))
            d->cancelled = true;
        // A connection that failed while clearing fails the first file the same way.
        d->placing = State::Placing::Done;
        const CURLcode code = d->cancelled ? CURLE_ABORTED_BY_CALLBACK
                              : n == 0 && cleared != CURLE_OK
                                  ? cleared
                                  : d->sendFile(local.filePath(relative), relative);
        if (code == CURLE_OK) {
            d->bytesBefore += QFileInfo(local.filePath(relative)).size();
            ++result.filesDone;
            continue;
        }
        const QString unchanged = d->holds(files.mid(n));
        if (code == CURLE_ABORTED_BY_CALLBACK && d->cancelled) {
            d->removePart(relative);
            result.outcome = UploadResult::Outcome::Cancelled;
            result.message = QStringLiteral("Publishing was cancelled after %1 of %2 files; ")
                                 .arg(result.filesDone)
                                 .arg(result.files) +
                             unchanged;
            return result;
        }
        if (code == CURLE_READ_ERROR || code == CURLE_ABORTED_BY_CALLBACK)
            return fail(QStringLiteral("Could not read %1, so publishing stopped after %2 of %3 "
                                       "files; ")
                            .arg(QDir::toNativeSeparators(local.filePath(relative)))
                            .arg(result.filesDone)
                            .arg(result.files) +
                        unchanged);
        const QString refusal = d->refusalMessage(code);
        if (!refusal.isEmpty())
            return fail(result.filesDone == 0
                            ? refusal
                            : refusal + QLatin1Char(' ') +
                                  QStringLiteral("%1 of %2 files were published before; ")
                                      .arg(result.filesDone)
                                      .arg(result.files) +
                                  unchanged);
        // What the server said about the file, taken before clearing away its part resets it;
        // and whether it still answers.
        const QString why = d->detail(code);
        const QByteArray reply = d->lastReply;
        const qint64 sent = d->lastSent;
        const bool sending = n > 0 || cleared == CURLE_OK; // the file's part may be there
        const bool answers = sending && d->removePart(relative);
        const QString cause = d->storeFailure(code, relative, why, reply, sent, answers);
        if (!cause.isEmpty())
            return fail(cause +
                        QStringLiteral(", so publishing stopped after %1 of %2 files; ")
                            .arg(result.filesDone)
                            .arg(result.files) +
                        unchanged);
        return fail(QStringLiteral("The connection broke after %1 of %2 files; ")
                        .arg(result.filesDone)
                        .arg(result.files) +
                    unchanged);
    }

    const QList<qint64> sizes = d->remoteSizes(files);
    QStringList different;
    for (int n = 0; n < result.files; ++n)
        if (sizes[n] != QFileInfo(local.filePath(files[n])).size())
            different << files[n];
    if (!different.isEmpty())
        return fail(QStringLiteral("All %1 files were sent to %2, but on the server these "
                                   "differ in size from yours: %3. Please publish again.")
                        .arg(result.files)
                        .arg(name, different.join(QStringLiteral(", "))));

    result.outcome = UploadResult::Outcome::Published;
    result.message =
        result.files == 1
            ? QStringLiteral("Your site is published: its file is in place on %1.").arg(name)
            : QStringLiteral("Your site is published: %1 files are in place on %2.")
                  .arg(result.files)
                  .arg(name);
    result.message += d->settleFormerFiles(files, result);
    return result;
}

DownloadResult Session::download(const QString& relativePath, QIODevice& into, qint64 limit)
{
    DownloadResult result;
    if (!d->curl) {
        result.message = QStringLiteral("Could not start a transfer: the transfer library failed.");
        return result;
    }
    d->configure();
    d->cancelled = false;
    d->progress = Progress{};
    d->progress.files = 1;
    d->progress.file = 1;
    d->progress.name = relativePath;
    d->bytesBefore = 0;
    curl_easy_setopt(d->curl, CURLOPT_URL, d->connection.url(relativePath).constData());
    d->startSink(&into, limit);
    const CURLcode code = curl_easy_perform(d->curl);
    d->sink = nullptr;
    result.bytes = d->sinkWritten;
    if (code == CURLE_OK) {
        result.outcome = DownloadResult::Outcome::Fetched;
        return result;
    }
    if (code == CURLE_REMOTE_FILE_NOT_FOUND) {
        result.outcome = DownloadResult::Outcome::Missing;
        return result;
    }
    if (code == CURLE_ABORTED_BY_CALLBACK && d->cancelled) {
        result.outcome = DownloadResult::Outcome::Cancelled;
        result.message = QStringLiteral("The download was cancelled.");
        return result;
    }
    result.outcome = DownloadResult::Outcome::Failed;
    if (d->sinkStop == State::SinkStop::TooLarge) {
        result.message = QStringLiteral("%1 on %2 is larger than %3 MB, more than Tandeo takes "
                                        "in one file, so the download stopped. The file on the "
                                        "server is left as it is.")
                             .arg(relativePath, d->server())
                             .arg(limit / (1024 * 1024));
        return result;
    }
    if (d->sinkStop == State::SinkStop::WriteFailed) {
        result.message = QStringLiteral("Could not download %1 from %2: this computer could not "
                                        "keep it (%3).")
                             .arg(relativePath, d->server(), into.errorString());
        return result;
    }
    result.message = d->refusalMessage(code);
    if (result.message.isEmpty())
        result.message = QStringLiteral("Could not download %1 from %2: %3.")
                             .arg(relativePath, d->server(), d->detail(code));
    return result;
}

} // namespace publish
