#pragma once

#include "publish/connection.h"

#include <QString>

#include <optional>

namespace publish {

// The desktop's secret store, where a remembered password lives (never in a file of ours).
// Every call blocks until the store answered; call it from the GUI thread.
class SecretStore {
public:
    virtual ~SecretStore() = default;
    // The secret, nothing when none is stored, or nothing and an error text.
    virtual std::optional<QString> read(const QString& key, QString* error) = 0;
    // True when stored; else false and an error text.
    virtual bool write(const QString& key, const QString& secret, QString* error) = 0;
    // True when gone (or never there).
    virtual bool remove(const QString& key, QString* error) = 0;
};

// The store in use: the desktop's (through QtKeychain) unless a test installed another.
SecretStore& secretStore();
// Installs a replacement (not owned); nullptr goes back to the desktop's.
void setSecretStore(SecretStore* replacement);

// The key a connection's password is kept under: "sftp://anna@example.com:22".
QString secretKey(const Connection& connection);

// The desktop's store through QtKeychain, with no fallback to a plain file.
class KeychainStore final : public SecretStore {
public:
    std::optional<QString> read(const QString& key, QString* error) override;
    bool write(const QString& key, const QString& secret, QString* error) override;
    bool remove(const QString& key, QString* error) override;
};

} // namespace publish
