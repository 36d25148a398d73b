#include "platform/xmlcheck.h"

#include <QXmlStreamReader>

namespace platform {

namespace {

QString refusal(QXmlStreamReader& reader)
{
    int depth = 0;
    while (!reader.atEnd()) {
        switch (reader.readNext()) {
        case QXmlStreamReader::DTD: {
            // Entities (general or parameter) and attribute-list declarations are refused
            // whatever they hold: a default value is copied into every element that lacks
            // the attribute, and an entity can be referenced any number of times.
            const QStringView dtd = reader.text();
            if (!reader.entityDeclarations().isEmpty() || dtd.contains(u"<!ENTITY"))
                return QStringLiteral("it declares entities, which this program does not read");
            if (dtd.contains(u"<!ATTLIST"))
                return QStringLiteral("it declares attribute defaults, which this program does not read");
            break;
        }
        case QXmlStreamReader::StartElement:
            if (++depth > kXmlDepthLimit)
                return QStringLiteral("its elements are nested more than %1 levels deep")
                    .arg(kXmlDepthLimit);
            break;
        case QXmlStreamReader::EndElement:
            --depth;
            break;
        default:
            break;
        }
    }
    return {};
}

} // namespace

QString xmlRefusal(const QByteArray& bytes)
{
    QXmlStreamReader reader(bytes);
    return refusal(reader);
}

QString xmlRefusal(const QString& text)
{
    QXmlStreamReader reader(text);
    return refusal(reader);
}

} // namespace platform
