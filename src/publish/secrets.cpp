/*
 * Keeps connection passwords in the desktop keychain through QtKeychain, and each read, write or
 * removal blocks on a local event loop until its job finishes. secretStore hands out a replacement
 * installed by setSecretStore when there is one, else a single static KeychainStore. secretKey
 * builds the lookup key from the protocol, user, host and effective port.
 */
#include "publish/secrets.h"

#include <QEventLoop>

#include <qt6keychain/keychain.h>

namespace publish {

namespace {

const QString kService = QStringLiteral("Tandeo");
SecretStore* g_replacement = nullptr;

// Runs a keychain job to its end; true when it succeeded.
bool run(QKeychain::Job& job, QString* error)
{
    // The job lives on the caller's stack, so it must not delete itself when it finishes.
    job.setAutoDelete(false);
    job.setInsecureFallback(false);
    QEventLoop loop;
    QObject::connect(&job, &QKeychain::Job::finished, &loop, &QEventLoop::quit);
    job.start();
    loop.exec();
    if (job.error() == QKeychain::NoError)
        return true;
    if (error)
        *error = job.errorString();
    return false;
}

} // namespace

SecretStore& secretStore()
{
    static KeychainStore desktopStore;
    return g_replacement ? *g_replacement : desktopStore;
}

void setSecretStore(SecretStore* replacement)
{
    g_replacement = replacement;
}

QString secretKey(const Connection& connection)
{
    return QStringLiteral("%1://%2@%3:%4")
        .arg(protocolName(connection.protocol), connection.user, connection.host)
        .arg(connection.effectivePort());
}

std::optional<QString> KeychainStore::read(const QString& key, QString* error)
{
    QKeychain::ReadPasswordJob job(kService);
    job.setKey(key);
    // A missing entry is no error, so only other failures fill in the error text.
    if (run(job, nullptr))
        return job.textData();
    if (job.error() != QKeychain::EntryNotFound && error)
        *error = job.errorString();
    return std::nullopt;
}

bool KeychainStore::write(const QString& key, const QString& secret, QString* error)
{
    QKeychain::WritePasswordJob job(kService);
    job.setKey(key);
    job.setTextData(secret);
    return run(job, error);
}

bool KeychainStore::remove(const QString& key, QString* error)
{
    QKeychain::DeletePasswordJob job(kService);
    job.setKey(key);
    QString why;
    // A key that was never stored counts as removed.
    if (run(job, &why) || job.error() == QKeychain::EntryNotFound)
        return true;
    if (error)
        *error = why;
    return false;
}

} // namespace publish
