#include "publish/sftpside.h"

#include "publish/trust.h"

#include <QFile>
#include <QUrl>

#include <libssh/libssh.h>

#include <algorithm>
#include <optional>
#include <utility>

namespace publish {

namespace {

// The few SFTP packets spoken here (version 3, as OpenSSH speaks it).
constexpr char kInit = 1;
constexpr char kVersion = 2;
constexpr char kOpen = 3;
constexpr char kClose = 4;
constexpr char kWrite = 6;
constexpr char kMakeFolder = 14;
constexpr char kStat = 17;
constexpr char kHandle = 102;
constexpr quint32 kNoSuchFile = 2;
// Opened to write, created when missing, emptied when there.
constexpr quint32 kWriteCreateTruncate = 0x02 | 0x08 | 0x10;
constexpr quint32 kHasPermissions = 4;
// A new file as the transfer library makes one: readable by all, written by its owner.
constexpr quint32 kFilePermissions = 0644;
// The bytes of one write request.
constexpr qint64 kChunk = 32 * 1024;
constexpr char kStatus = 101;
constexpr char kAttributes = 105;
constexpr quint32 kHasSize = 1;
// Requests sent before their answers are read: few enough that the answers never fill the
// connection's window while requests are still being written.
constexpr int kInFlight = 64;
constexpr char kExtended = static_cast<char>(200);
constexpr quint32 kOk = 0;
constexpr const char* kPosixRename = "posix-rename@openssh.com";
// No answer of the server's to these requests is nearly this long.
constexpr quint32 kLargestPacket = 256 * 1024;
constexpr int kTimeoutMs = 30000;

void putNumber(QByteArray& out, quint32 value)
{
    const char bytes[4] = {char(value >> 24), char(value >> 16), char(value >> 8), char(value)};
    out.append(bytes, 4);
}

void putString(QByteArray& out, const QByteArray& value)
{
    putNumber(out, quint32(value.size()));
    out += value;
}

// Reads packets' fields in turn; a read past the end marks the packet broken.
struct Reader {
    const QByteArray& bytes;
    qsizetype at = 0;
    bool broken = false;

    quint32 number()
    {
        if (at + 4 > bytes.size()) {
            broken = true;
            return 0;
        }
        const auto* b = reinterpret_cast<const unsigned char*>(bytes.constData() + at);
        at += 4;
        return quint32(b[0]) << 24 | quint32(b[1]) << 16 | quint32(b[2]) << 8 | quint32(b[3]);
    }
    QByteArray string()
    {
        const quint32 size = number();
        if (broken || size > quint32(bytes.size() - at)) {
            broken = true;
            return {};
        }
        const QByteArray value = bytes.mid(at, size);
        at += size;
        return value;
    }
    bool atEnd() const { return at >= bytes.size(); }
};

} // namespace

struct SftpSideChannel::State {
    Connection connection;
    ssh_session session = nullptr;
    ssh_channel channel = nullptr;
    std::optional<bool> usable; // decided on the first call
    bool oneStep = false;       // the server renames over a file
    quint32 nextId = 1;

    ~State()
    {
        if (channel) {
            ssh_channel_close(channel);
            ssh_channel_free(channel);
        }
        if (session) {
            ssh_disconnect(session);
            ssh_free(session);
        }
    }

    bool send(char type, const QByteArray& body)
    {
        QByteArray packet;
        putNumber(packet, quint32(body.size() + 1));
        packet += type;
        packet += body;
        return ssh_channel_write(channel, packet.constData(), uint32_t(packet.size())) ==
               int(packet.size());
    }

    bool readExactly(char* into, quint32 size)
    {
        for (quint32 done = 0; done < size;) {
            const int got =
                ssh_channel_read_timeout(channel, into + done, size - done, 0, kTimeoutMs);
            if (got <= 0)
                return false; // an error, the end of the channel, or no answer in time
            done += quint32(got);
        }
        return true;
    }

    // The next packet: its type, then its body; nothing when the connection failed.
    std::optional<std::pair<char, QByteArray>> receive()
    {
        char head[5];
        if (!readExactly(head, 5))
            return std::nullopt;
        const auto* b = reinterpret_cast<const unsigned char*>(head);
        const quint32 size =
            quint32(b[0]) << 24 | quint32(b[1]) << 16 | quint32(b[2]) << 8 | quint32(b[3]);
        if (size < 1 || size > kLargestPacket)
            return std::nullopt;
        QByteArray body(qsizetype(size - 1), Qt::Uninitialized);
        if (!readExactly(body.data(), size - 1))
            return std::nullopt;
        return std::make_pair(head[4], body);
    }

    bool logIn()
    {
        if (connection.useKeys) {
            for (const QString& file : sshKeyFiles()) {
                ssh_key key = nullptr;
                if (ssh_pki_import_privkey_file(QFile::encodeName(file).constData(), nullptr,
                                                nullptr, nullptr, &key) != SSH_OK)
                    continue;
                const int answer = ssh_userauth_publickey(session, nullptr, key);
                ssh_key_free(key);
                if (answer == SSH_AUTH_SUCCESS)
                    return true;
                if (answer == SSH_AUTH_ERROR)
                    return false;
            }
            return ssh_userauth_agent(session, nullptr) == SSH_AUTH_SUCCESS;
        }
        const QByteArray password = connection.password.toUtf8();
        if (ssh_userauth_password(session, nullptr, password.constData()) == SSH_AUTH_SUCCESS)
            return true;
        // A server that asks for the password as a question of its own.
        int answer = ssh_userauth_kbdint(session, nullptr, nullptr);
        for (int round = 0; answer == SSH_AUTH_INFO && round < 4; ++round) {
            const int prompts = ssh_userauth_kbdint_getnprompts(session);
            for (int n = 0; n < prompts; ++n)
                ssh_userauth_kbdint_setanswer(session, unsigned(n), password.constData());
            answer = ssh_userauth_kbdint(session, nullptr, nullptr);
        }
        return answer == SSH_AUTH_SUCCESS;
    }

    bool open()
    {
        session = ssh_new();
        if (!session)
            return false;
        QByteArray host = QUrl::toAce(connection.host.trimmed());
        if (host.isEmpty())
            host = connection.host.trimmed().toUtf8();
        const int port = connection.effectivePort();
        const QByteArray user = connection.user.toUtf8();
        const QByteArray knownHosts = QFile::encodeName(knownHostsFile());
        const long timeout = kTimeoutMs / 1000;
        const int no = 0;
        // Only what the transfer itself uses: no configuration files of the user's or the
        // system's (a proxy command or another host name there would lead elsewhere), and the
        // one known_hosts file.
        ssh_options_set(session, SSH_OPTIONS_PROCESS_CONFIG, &no);
        ssh_options_set(session, SSH_OPTIONS_HOST, host.constData());
        ssh_options_set(session, SSH_OPTIONS_PORT, &port);
        ssh_options_set(session, SSH_OPTIONS_USER, user.constData());
        ssh_options_set(session, SSH_OPTIONS_KNOWNHOSTS, knownHosts.constData());
        ssh_options_set(session, SSH_OPTIONS_GLOBAL_KNOWNHOSTS, knownHosts.constData());
        ssh_options_set(session, SSH_OPTIONS_TIMEOUT, &timeout);
        // Small requests go out at once, not held back for the answer to the one before.
        const int yes = 1;
        ssh_options_set(session, SSH_OPTIONS_NODELAY, &yes);
        if (ssh_connect(session) != SSH_OK)
            return false;
        // The transfer has asked about a new key already; this connection takes only a
        // server known_hosts names with the key it shows.
        if (ssh_session_is_known_server(session) != SSH_KNOWN_HOSTS_OK || !logIn())
            return false;
        channel = ssh_channel_new(session);
        if (!channel || ssh_channel_open_session(channel) != SSH_OK ||
            ssh_channel_request_subsystem(channel, "sftp") != SSH_OK)
            return false;
        QByteArray version;
        putNumber(version, 3);
        if (!send(kInit, version))
            return false;
        const auto answer = receive();
        if (!answer || answer->first != kVersion)
            return false;
        // The server's extensions follow its version, as pairs of name and data.
        Reader reader{answer->second};
        reader.number();
        while (!reader.atEnd() && !reader.broken) {
            const QByteArray name = reader.string();
            const QByteArray data = reader.string();
            if (!reader.broken && name == kPosixRename && data == "1")
                oneStep = true;
        }
        return true;
    }
};

SftpSideChannel::SftpSideChannel(const Connection& connection) : d(std::make_unique<State>())
{
    d->connection = connection;
}

SftpSideChannel::~SftpSideChannel() = default;

bool SftpSideChannel::connected()
{
    if (!d->usable)
        d->usable = d->open();
    return *d->usable;
}

bool SftpSideChannel::renamesInOneStep()
{
    return connected() && d->oneStep;
}

SftpSideChannel::Outcome SftpSideChannel::replace(const QString& from, const QString& to)
{
    m_why.clear();
    if (!renamesInOneStep())
        return Outcome::ConnectionLost;
    const quint32 id = d->nextId++;
    QByteArray request;
    putNumber(request, id);
    putString(request, kPosixRename);
    putString(request, from.toUtf8());
    putString(request, to.toUtf8());
    const auto answer = d->send(kExtended, request) ? d->receive() : std::nullopt;
    if (!answer) {
        d->usable = false;
        return Outcome::ConnectionLost;
    }
    Reader reader{answer->second};
    const quint32 answeredId = reader.number();
    const quint32 status = reader.number();
    const QByteArray said = reader.string();
    if (answer->first != kStatus || reader.broken || answeredId != id) {
        // Not an answer to this request: nothing more can be read in step on this channel.
        d->usable = false;
        return Outcome::ConnectionLost;
    }
    if (status == kOk)
        return Outcome::Renamed;
    m_why = QString::fromUtf8(said).trimmed();
    if (m_why.isEmpty())
        m_why = QStringLiteral("SFTP status %1").arg(status);
    return Outcome::Refused;
}

SftpSideChannel::Written SftpSideChannel::write(const QString& path, QIODevice& source,
                                                const std::function<bool(qint64)>& progress)
{
    Written written;
    if (!connected())
        return written;
    auto lost = [&] {
        d->usable = false;
        written.outcome = Written::Outcome::ConnectionLost;
        return written;
    };
    auto refused = [&](const QByteArray& said, quint32 status) {
        written.outcome = Written::Outcome::Refused;
        written.why = QString::fromUtf8(said).trimmed();
        if (written.why.isEmpty())
            written.why = QStringLiteral("SFTP status %1").arg(status);
        return written;
    };
    // The status answering a request: its code and words; nothing when the connection failed.
    struct Status {
        quint32 id = 0;
        quint32 code = 0;
        QByteArray said;
    };
    auto status = [&](const std::pair<char, QByteArray>& answer) -> std::optional<Status> {
        Reader reader{answer.second};
        Status s;
        s.id = reader.number();
        s.code = reader.number();
        s.said = reader.string();
        if (answer.first != kStatus || reader.broken)
            return std::nullopt;
        return s;
    };

    // Opens the file; when its folder is missing, makes the folders down to it and tries again.
    QByteArray handle;
    for (int attempt = 0; attempt < 2 && handle.isEmpty(); ++attempt) {
        QByteArray request;
        const quint32 id = d->nextId++;
        putNumber(request, id);
        putString(request, path.toUtf8());
        putNumber(request, kWriteCreateTruncate);
        putNumber(request, kHasPermissions);
        putNumber(request, kFilePermissions);
        const auto answer = d->send(kOpen, request) ? d->receive() : std::nullopt;
        if (!answer)
            return lost();
        if (answer->first == kHandle) {
            Reader reader{answer->second};
            const quint32 answeredId = reader.number();
            handle = reader.string();
            if (reader.broken || answeredId != id || handle.isEmpty())
                return lost();
            break;
        }
        const std::optional<Status> s = status(*answer);
        if (!s || s->id != id)
            return lost();
        if (s->code != kNoSuchFile || attempt > 0)
            return refused(s->said, s->code);
        // Each folder on the way, answered in turn; those already there refuse, which is fine.
        const QStringList parts = path.split(QLatin1Char('/'));
        for (qsizetype n = 1; n < parts.size(); ++n) {
            const QString folder = parts.mid(0, n).join(QLatin1Char('/'));
            if (folder.isEmpty() || folder == QLatin1String("~"))
                continue;
            QByteArray make;
            putNumber(make, d->nextId++);
            putString(make, folder.toUtf8());
            putNumber(make, 0); // no attributes
            if (!d->send(kMakeFolder, make) || !d->receive())
                return lost();
        }
    }

    // The bytes, with up to kInFlight writes unanswered, then the close.
    const quint32 firstWrite = d->nextId;
    qint64 sent = 0;
    int unanswered = 0;
    std::optional<Status> failure;
    bool cancelled = false;
    bool unreadable = false;
    auto readAnswer = [&]() -> bool {
        const auto answer = d->receive();
        if (!answer)
            return false;
        const std::optional<Status> s = status(*answer);
        if (!s || s->id < firstWrite || s->id >= d->nextId)
            return false;
        --unanswered;
        if (s->code != kOk && !failure)
            failure = s;
        return true;
    };
    QList<qint64> sizes; // of each write, by its place after firstWrite
    for (;;) {
        if (failure)
            break;
        if (!progress(sent)) {
            cancelled = true;
            break;
        }
        const QByteArray chunk = source.read(kChunk);
        if (chunk.isEmpty()) {
            unreadable = !source.atEnd();
            break;
        }
        QByteArray request;
        putNumber(request, d->nextId++);
        putString(request, handle);
        putNumber(request, quint32(quint64(sent) >> 32));
        putNumber(request, quint32(quint64(sent)));
        putString(request, chunk);
        if (!d->send(kWrite, request))
            return lost();
        sizes << chunk.size();
        sent += chunk.size();
        if (++unanswered >= kInFlight && !readAnswer())
            return lost();
    }
    while (unanswered > 0)
        if (!readAnswer())
            return lost();
    QByteArray close;
    const quint32 closeId = d->nextId++;
    putNumber(close, closeId);
    putString(close, handle);
    const auto closed = d->send(kClose, close) ? d->receive() : std::nullopt;
    const std::optional<Status> closeStatus = closed ? status(*closed) : std::nullopt;
    if (!closeStatus || closeStatus->id != closeId)
        return lost();
    // The bytes the server took: those of the writes before the first it refused.
    const qsizetype refusedAt = failure ? qsizetype(failure->id - firstWrite) : sizes.size();
    for (qsizetype n = 0; n < refusedAt && n < sizes.size(); ++n)
        written.bytes += sizes[n];
    if (failure)
        return refused(failure->said, failure->code);
    if (closeStatus->code != kOk)
        return refused(closeStatus->said, closeStatus->code);
    if (cancelled || unreadable) {
        written.outcome = cancelled ? Written::Outcome::Cancelled : Written::Outcome::ReadFailed;
        return written;
    }
    progress(sent);
    written.outcome = Written::Outcome::Done;
    return written;
}

std::optional<QList<qint64>> SftpSideChannel::sizes(const QStringList& paths)
{
    if (!connected())
        return std::nullopt;
    QList<qint64> found(paths.size(), -1);
    for (qsizetype start = 0; start < paths.size(); start += kInFlight) {
        const qsizetype end = std::min(paths.size(), start + kInFlight);
        const quint32 first = d->nextId;
        for (qsizetype n = start; n < end; ++n) {
            QByteArray request;
            putNumber(request, d->nextId++);
            putString(request, paths[n].toUtf8());
            if (!d->send(kStat, request)) {
                d->usable = false;
                return std::nullopt;
            }
        }
        for (qsizetype n = start; n < end; ++n) {
            const auto answer = d->receive();
            if (!answer) {
                d->usable = false;
                return std::nullopt;
            }
            Reader reader{answer->second};
            const quint32 id = reader.number();
            if (reader.broken || id < first || id - first >= quint32(end - start)) {
                d->usable = false;
                return std::nullopt;
            }
            if (answer->first != kAttributes || !(reader.number() & kHasSize))
                continue; // not there, or no size told
            const quint64 high = reader.number();
            const quint64 low = reader.number();
            if (!reader.broken)
                found[start + qsizetype(id - first)] = qint64(high << 32 | low);
        }
    }
    return found;
}

} // namespace publish
