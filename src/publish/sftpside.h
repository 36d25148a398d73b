#pragma once

#include "publish/connection.h"

#include <QIODevice>
#include <QList>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <optional>

namespace publish {

// A second SSH connection to the server the transfer already reached, for what the transfer
// library's SFTP cannot ask, or asks one request at a time: putting a new file in place in one
// step, as OpenSSH's servers rename over an existing file ("posix-rename@openssh.com"), so
// that the site never lacks a file under its real name; and the sizes of many files in one
// exchange.
//
// The connection trusts the server by the same known_hosts the transfer checked and logs in
// the same way; when any of that fails it is simply not there, and the transfer does as plain
// SFTP allows.
class SftpSideChannel {
public:
    explicit SftpSideChannel(const Connection& connection);
    ~SftpSideChannel();
    SftpSideChannel(const SftpSideChannel&) = delete;
    SftpSideChannel& operator=(const SftpSideChannel&) = delete;

    // Connects on the first call; whether the connection is there.
    bool connected();
    // Whether the server renames over a file in one step.
    bool renamesInOneStep();

    enum class Outcome { Renamed, Refused, ConnectionLost };
    // Renames `from` over `to` (paths as the server reads them) in one step. After Refused,
    // why() gives the server's reason; the connection still answers.
    Outcome replace(const QString& from, const QString& to);
    QString why() const { return m_why; }

    // Writes the bytes of `source` as the file `path` (created or emptied first, the folders
    // it needs made), several requests in flight at a time: for small files, where waiting for
    // each answer in turn costs more than the bytes. `progress` hears the bytes sent so far;
    // false cancels.
    struct Written {
        enum class Outcome { Done, Refused, ConnectionLost, Cancelled, ReadFailed };
        Outcome outcome = Outcome::ConnectionLost;
        qint64 bytes = 0; // taken by the server
        QString why;      // the server's words, after Refused
    };
    Written write(const QString& path, QIODevice& source,
                  const std::function<bool(qint64)>& progress);

    // The sizes of the files (paths as the server reads them), -1 for one that is not there
    // or has no size to tell; nothing when the connection failed.
    std::optional<QList<qint64>> sizes(const QStringList& paths);

private:
    struct State;
    std::unique_ptr<State> d;
    QString m_why;
};

} // namespace publish
