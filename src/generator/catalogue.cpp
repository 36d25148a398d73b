/*
 * Reads the XML template catalogue into rows of a name and a "|"-joined tag of id, description,
 * background colour and author; templateIdentifier takes the id back out of such a tag. A file
 * that does not exist gives the catalogue as constructed, with no rows. Once the file exists, any
 * failure to open, parse or find a root element returns it marked Unusable with no rows. Ok is set
 * only after every child element has been read.
 */
#include "generator/catalogue.h"

#include "platform/xmlcheck.h"

#include <QDomDocument>
#include <QFile>
#include <QFileInfo>

namespace generator {

Catalogue readCatalogue(const QString& path)
{
    Catalogue catalogue;
    QFile file(path);
    if (!file.exists())
        return catalogue;
    catalogue.status = Catalogue::Status::Unusable;
    // Only a regular file: a pipe would block start-up.
    if (!QFileInfo(path).isFile() || !file.open(QIODevice::ReadOnly))
        return catalogue;
    const QByteArray bytes = file.readAll();
    const platform::XmlReading reading = platform::readXml(bytes);
    if (!reading.ok())
        return catalogue;
    const QDomElement root = reading.document.documentElement();
    if (root.isNull())
        return catalogue;

    // Each element child becomes one row, whatever its tag name. A missing attribute gives an
    // empty field, so an entry with none gives the tag "|||".
    for (QDomNode node = root.firstChild(); !node.isNull(); node = node.nextSibling()) {
        // A comment or processing instruction among the entries is no template.
        if (!node.isElement())
            continue;
        const QDomElement entry = node.toElement();
        const QStringList fields{entry.attribute(QStringLiteral("id")),
                                 entry.attribute(QStringLiteral("desc")),
                                 entry.attribute(QStringLiteral("bgcolor")),
                                 entry.attribute(QStringLiteral("author"))};
        catalogue.rows.append({entry.attribute(QStringLiteral("name")), fields.join(QLatin1Char('|'))});
    }
    catalogue.status = Catalogue::Status::Ok;
    return catalogue;
}

QString templateIdentifier(const QString& tag)
{
    // A tag of "blue|Blue page|#fff|Ann" gives "blue". A tag with an empty id gives an empty
    // identifier.
    return tag.section(QLatin1Char('|'), 0, 0).trimmed();
}

} // namespace generator
