#include "platform/xmlcheck.h"

#include <QXmlStreamReader>

namespace platform {

namespace {

// Whether the ASCII text literal starts at p[at].
template <typename Char>
bool startsAt(const Char* p, qsizetype size, qsizetype at, const char* literal)
{
    for (qsizetype j = 0; literal[j] != '\0'; ++j)
        if (at + j >= size || p[at + j] != Char(literal[j]))
            return false;
    return true;
}

// The position just past the first `end` at or after from, or size.
template <typename Char>
qsizetype skipPast(const Char* p, qsizetype size, qsizetype from, const char* end)
{
    const qsizetype length = qsizetype(qstrlen(end));
    for (qsizetype k = from; k < size; ++k)
        if (p[k] == Char(end[0]) && startsAt(p, size, k, end))
            return k + length;
    return size;
}

// Whether a start tag carries more than kXmlAttributeLimit attributes, found by reading the
// markup without the XML reader (which is what such a tag would hold up): each '=' outside
// quoted values in a tag is one attribute. Comments, character data and processing
// instructions are passed over whole. Works on text and on bytes of any ASCII-based encoding.
template <typename Char> bool hasCrowdedTag(const Char* p, qsizetype size)
{
    qsizetype i = 0;
    while (i < size) {
        if (p[i] != Char('<')) {
            ++i;
        } else if (startsAt(p, size, i, "<!--")) {
            i = skipPast(p, size, i + 4, "-->");
        } else if (startsAt(p, size, i, "<![CDATA[")) {
            i = skipPast(p, size, i + 9, "]]>");
        } else if (startsAt(p, size, i, "<?")) {
            i = skipPast(p, size, i + 2, "?>");
        } else {
            // A start tag, an end tag or a declaration, up to its '>' outside quotes.
            const bool startTag = i + 1 < size && p[i + 1] != Char('/') && p[i + 1] != Char('!');
            int attributes = 0;
            Char quote = 0;
            for (++i; i < size; ++i) {
                const Char c = p[i];
                if (quote != 0) {
                    if (c == quote)
                        quote = 0;
                } else if (c == Char('"') || c == Char('\'')) {
                    quote = c;
                } else if (c == Char('=')) {
                    ++attributes;
                } else if (c == Char('>') || c == Char('<')) {
                    break;
                }
            }
            if (startTag && attributes > kXmlAttributeLimit)
                return true;
            if (i < size && p[i] == Char('>'))
                ++i;
        }
    }
    return false;
}

QString crowdedTagRefusal()
{
    return QStringLiteral("one of its elements carries more than %1 attributes")
        .arg(kXmlAttributeLimit);
}

QString refusal(QXmlStreamReader& reader)
{
    // Names are taken as written, as the DOM parses them: resolving prefixes would only add
    // work (a lookup through every declaration in scope for each name) and failures the DOM
    // does not have.
    reader.setNamespaceProcessing(false);
    int depth = 0;
    qint64 nodes = 0;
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
            nodes += 1 + reader.attributes().size();
            break;
        case QXmlStreamReader::EndElement:
            --depth;
            break;
        case QXmlStreamReader::Characters:
            // The DOM drops text that is only white space.
            if (!reader.isWhitespace())
                ++nodes;
            break;
        case QXmlStreamReader::Comment:
        case QXmlStreamReader::ProcessingInstruction:
            ++nodes;
            break;
        default:
            break;
        }
        if (nodes > kXmlNodeLimit)
            return QStringLiteral("it holds more than %1 elements, attributes and texts")
                .arg(kXmlNodeLimit);
    }
    return {};
}

} // namespace

QString xmlRefusal(const QByteArray& bytes)
{
    if (hasCrowdedTag(bytes.constData(), bytes.size()))
        return crowdedTagRefusal();
    QXmlStreamReader reader(bytes);
    return refusal(reader);
}

QString xmlRefusal(const QString& text)
{
    if (hasCrowdedTag(reinterpret_cast<const char16_t*>(text.utf16()), text.size()))
        return crowdedTagRefusal();
    QXmlStreamReader reader(text);
    return refusal(reader);
}

} // namespace platform
