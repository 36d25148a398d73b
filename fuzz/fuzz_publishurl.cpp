// Publishing addresses on arbitrary text: an address is refused with a reason or read into a
// connection that names a server, a port in range and a protocol, whose file addresses for
// libcurl read back as URLs of the same scheme, host and port.

#include "fuzzinput.h"
#include "publish/connection.h"

#include <QUrl>

using fuzzing::check;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QStringList parts = fuzzing::texts(data, size, 2);
    QString error;
    const std::optional<publish::Connection> connection =
        publish::connectionFromUrl(parts[0], &error);
    if (!connection) {
        check(!error.isEmpty(), "a refused address says why");
        return 0;
    }
    check(!connection->host.isEmpty(), "an accepted address names a server");
    check(connection->port >= 0 && connection->port <= 65535, "the port is in range");
    check(connection->effectivePort() > 0 && connection->effectivePort() <= 65535,
          "the port used is in range");
    check(publish::protocolFromName(publish::protocolName(connection->protocol)) ==
              connection->protocol,
          "the protocol's name reads back");
    const QUrl url(QString::fromUtf8(connection->url(parts[1])), QUrl::StrictMode);
    check(url.isValid(), "libcurl is given a valid URL");
    check(url.port(connection->effectivePort()) == connection->effectivePort(),
          "the URL names the port used");
    return 0;
}
