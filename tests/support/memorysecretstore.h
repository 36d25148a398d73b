#pragma once

#include "publish/secrets.h"

#include <QMap>
#include <QString>

#include <optional>

// A secret store in memory, in place of the desktop's, for as long as it lives.
class MemorySecretStore final : public publish::SecretStore {
public:
    MemorySecretStore() { publish::setSecretStore(this); }
    ~MemorySecretStore() override { publish::setSecretStore(nullptr); }
    QMap<QString, QString> secrets;

    std::optional<QString> read(const QString& key, QString*) override
    {
        if (!secrets.contains(key))
            return std::nullopt;
        return secrets.value(key);
    }
    bool write(const QString& key, const QString& secret, QString*) override
    {
        secrets.insert(key, secret);
        return true;
    }
    bool remove(const QString& key, QString*) override
    {
        secrets.remove(key);
        return true;
    }
};
