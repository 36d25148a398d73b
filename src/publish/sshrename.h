#pragma once

#include "publish/connection.h"

#include <QString>

#include <memory>

namespace publish {

// A second SSH connection to the server the transfer already reached, used only to put a new
// file in place: OpenSSH's servers rename over an existing file in one step
// ("posix-rename@openssh.com"), which the transfer library's SFTP cannot ask for. With it the
// site never lacks a file under its real name, not even for the moment of a replace.
//
// The connection trusts the server by the same known_hosts the transfer checked and logs in
// the same way; when any of that fails, or the server does not rename in one step, it is
// simply not available and the transfer replaces files as plain SFTP allows.
class SftpRenamer {
public:
    explicit SftpRenamer(const Connection& connection);
    ~SftpRenamer();
    SftpRenamer(const SftpRenamer&) = delete;
    SftpRenamer& operator=(const SftpRenamer&) = delete;

    // Connects on the first call; whether the server renames over a file in one step.
    bool available();

    enum class Outcome { Renamed, Refused, ConnectionLost };
    // Renames `from` over `to` (paths as the server reads them) in one step. After Refused,
    // why() gives the server's reason; the connection still answers.
    Outcome replace(const QString& from, const QString& to);
    QString why() const { return m_why; }

private:
    struct State;
    std::unique_ptr<State> d;
    QString m_why;
};

} // namespace publish
