#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <optional>

namespace publish {

// The folder holding the user's SSH files: known_hosts, the keys, and Tandeo's own list of
// trusted certificates and plain-FTP hosts beside them. ~/.ssh unless a test pointed it
// elsewhere.
QString trustFolder();
// Points the trust folder elsewhere (tests); an empty path goes back to ~/.ssh.
void setTrustFolder(const QString& path);

// The OpenSSH known_hosts file SFTP host keys are checked against.
QString knownHostsFile();
// Tandeo's own file of certificates trusted by hand and hosts allowed plain FTP.
QString trustedServersFile();

// The certificate authorities FTPS servers are verified against: the system's, unless a test
// gave a file of its own.
QString authorityFile();
void setAuthorityFile(const QString& path);

// The private key files tried for "use my SSH keys", those that exist, in the order tried.
QStringList sshKeyFiles();

// The name a known_hosts line gives a server: "host", or "[host]:port" off port 22.
QString knownHostsName(const QString& host, int port);
// The key type named inside an SSH public key blob ("ssh-ed25519"), empty if unreadable.
QString sshKeyType(const QByteArray& blob);
// "SHA256:..." as OpenSSH shows a key's fingerprint.
QString sshFingerprint(const QByteArray& blob);
// The key types known_hosts holds for the server ("ssh-ed25519"), by its name as written or
// hashed; markers (@cert-authority, @revoked) and wildcard patterns are not followed.
QStringList knownHostKeyTypes(const QString& host, int port);
// Whether the SSH library checks keys of this type.
bool isCheckableKeyType(const QString& type);
// Adds a line for the server's key to known_hosts (creating the file and folder as needed).
// Returns an error text, empty on success.
QString addKnownHost(const QString& host, int port, const QByteArray& blob);

// "AB:CD:..." SHA-256 of a certificate's DER bytes, as browsers show it.
QString certificateFingerprint(const QByteArray& der);
// The fingerprint trusted by hand for the server, if any.
std::optional<QString> trustedCertificate(const QString& host, int port);
QString trustCertificate(const QString& host, int port, const QString& fingerprint);

// Whether the user accepted sending a password unencrypted to this server.
bool plainFtpAllowed(const QString& host, int port);
QString allowPlainFtp(const QString& host, int port);

} // namespace publish
