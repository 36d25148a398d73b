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

// Whether a document type declaration, as the reader gives its text, declares `keyword`
// ("<!ENTITY", "<!ATTLIST"): comments, processing instructions and quoted literals in it are
// passed over, since the words in them declare nothing.
bool declares(QStringView dtd, QStringView keyword)
{
    const qsizetype size = dtd.size();
    const char16_t* p = dtd.utf16();
    for (qsizetype i = 0; i < size;) {
        const char16_t c = p[i];
        if (c == u'"' || c == u'\'') {
            const qsizetype close = dtd.indexOf(QChar(c), i + 1);
            i = close < 0 ? size : close + 1;
        } else if (c != u'<') {
            ++i;
        } else if (startsAt(p, size, i, "<!--")) {
            i = skipPast(p, size, i + 4, "-->");
        } else if (startsAt(p, size, i, "<?")) {
            i = skipPast(p, size, i + 2, "?>");
        } else if (dtd.sliced(i).startsWith(keyword)) {
            return true;
        } else {
            ++i;
        }
    }
    return false;
}

// The limits, applied to each token as the reader gives it.
class Limits {
public:
    // The refusal the token just read calls for, or empty.
    QString refusal(const QXmlStreamReader& reader)
    {
        switch (reader.tokenType()) {
        case QXmlStreamReader::DTD: {
            // Entities (general or parameter) and attribute-list declarations are refused
            // whatever they hold: a default value is copied into every element that lacks
            // the attribute, and an entity can be referenced any number of times.
            const QStringView dtd = reader.text();
            if (!reader.entityDeclarations().isEmpty() || declares(dtd, u"<!ENTITY"))
                return QStringLiteral("it declares entities, which this program does not read");
            if (declares(dtd, u"<!ATTLIST"))
                return QStringLiteral(
                    "it declares attribute defaults, which this program does not read");
            break;
        }
        case QXmlStreamReader::StartElement:
            if (++m_depth > kXmlDepthLimit)
                return QStringLiteral("its elements are nested more than %1 levels deep")
                    .arg(kXmlDepthLimit);
            m_nodes += 1 + reader.attributes().size();
            break;
        case QXmlStreamReader::EndElement:
            --m_depth;
            break;
        case QXmlStreamReader::Characters:
            // The DOM drops text that is only white space.
            if (!reader.isWhitespace())
                ++m_nodes;
            break;
        case QXmlStreamReader::Comment:
        case QXmlStreamReader::ProcessingInstruction:
            ++m_nodes;
            break;
        default:
            break;
        }
        if (m_nodes > kXmlNodeLimit)
            return QStringLiteral("it holds more than %1 elements, attributes and texts")
                .arg(kXmlNodeLimit);
        return {};
    }

    int depth() const { return m_depth; }

private:
    int m_depth = 0;
    qint64 m_nodes = 0;
};

// Names are taken as written, as the DOM parses them: resolving prefixes would only add work
// (a lookup through every declaration in scope for each name) and failures the DOM does not
// have.
template <typename Input> QString refusalOf(const Input& input)
{
    QXmlStreamReader reader(input);
    reader.setNamespaceProcessing(false);
    Limits limits;
    while (!reader.atEnd()) {
        reader.readNext();
        if (QString refused = limits.refusal(reader); !refused.isEmpty())
            return refused;
    }
    return {};
}

// Builds the DOM from the reader's tokens, node for node as QDomDocument::setContent does.
class DomBuilder {
public:
    // A document with no type yet (a default-constructed one is null and takes no nodes).
    explicit DomBuilder(XmlReading& reading) : m_reading(reading)
    {
        m_reading.document = QDomDocument(QString());
        m_node = m_reading.document;
    }

    // Adds the token just read; answers, as the DOM's parser does, a document type that comes
    // twice or after the root has begun, which the reader lets through.
    QString add(const QXmlStreamReader& reader, int depth)
    {
        QDomDocument& document = m_reading.document;
        const QXmlStreamReader::TokenType token = reader.tokenType();
        if (token == QXmlStreamReader::DTD) {
            if (m_inBody)
                return QStringLiteral("Unexpected token");
            if (m_typed)
                return QStringLiteral("Multiple DTD sections are not allowed");
            m_typed = true;
        } else if (token != QXmlStreamReader::StartDocument && token != QXmlStreamReader::Comment &&
                   token != QXmlStreamReader::ProcessingInstruction) {
            m_inBody = true;
        }
        switch (token) {
        case QXmlStreamReader::StartDocument:
            if (!reader.documentVersion().isEmpty())
                m_node.appendChild(document.createProcessingInstruction(QStringLiteral("xml"),
                                                                        declaration(reader)));
            break;
        case QXmlStreamReader::DTD:
            startDocumentType(reader);
            break;
        case QXmlStreamReader::StartElement: {
            QDomElement element = document.createElement(reader.qualifiedName().toString());
            const QXmlStreamAttributes attributes = reader.attributes();
            for (const QXmlStreamAttribute& attribute : attributes)
                element.setAttribute(attribute.qualifiedName().toString(),
                                     attribute.value().toString());
            m_node.appendChild(element);
            m_node = element;
            if (depth == 2)
                m_reading.itemLines.append(reader.lineNumber());
            break;
        }
        case QXmlStreamReader::EndElement:
            m_node = m_node.parentNode();
            break;
        case QXmlStreamReader::Characters:
            if (reader.isCDATA())
                m_node.appendChild(document.createCDATASection(reader.text().toString()));
            else if (!reader.isWhitespace())
                m_node.appendChild(document.createTextNode(reader.text().toString()));
            break;
        case QXmlStreamReader::Comment:
            m_node.appendChild(document.createComment(reader.text().toString()));
            break;
        case QXmlStreamReader::ProcessingInstruction:
            m_node.appendChild(document.createProcessingInstruction(
                reader.processingInstructionTarget().toString(),
                reader.processingInstructionData().toString()));
            break;
        case QXmlStreamReader::EntityReference:
            m_node.appendChild(document.createEntityReference(reader.name().toString()));
            break;
        default:
            break;
        }
        return {};
    }

private:
    static QString declaration(const QXmlStreamReader& reader)
    {
        QString value = QStringLiteral("version='%1'").arg(reader.documentVersion());
        if (!reader.documentEncoding().isEmpty())
            value += QStringLiteral(" encoding='%1'").arg(reader.documentEncoding());
        if (reader.isStandaloneDocument())
            value += QStringLiteral(" standalone='yes'");
        return value;
    }

    // A document carries its type from the start: the nodes read before it (the XML
    // declaration, comments) move into a new document that has it.
    void startDocumentType(const QXmlStreamReader& reader)
    {
        const QDomDocumentType type = QDomImplementation().createDocumentType(
            reader.dtdName().toString(), reader.dtdPublicId().toString(),
            reader.dtdSystemId().toString());
        QDomDocument typed(type);
        const QDomNodeList before = m_reading.document.childNodes();
        for (int i = 0; i < before.size(); ++i)
            typed.appendChild(typed.importNode(before.at(i), true));
        m_reading.document = typed;
        m_node = typed;
    }

    XmlReading& m_reading;
    QDomNode m_node;
    bool m_inBody = false;
    bool m_typed = false;
};

template <typename Input> XmlReading readingOf(const Input& input)
{
    XmlReading reading;
    QXmlStreamReader reader(input);
    reader.setNamespaceProcessing(false);
    Limits limits;
    DomBuilder builder(reading);
    // Where the DOM's parser would have stopped where the reader goes on. The limits still
    // apply to the rest: a refusal comes before any report of a broken document.
    QString domError;
    qint64 domErrorLine = 0;
    qint64 domErrorColumn = 0;
    while (!reader.atEnd()) {
        reader.readNext();
        if (reader.hasError())
            break;
        if (QString refused = limits.refusal(reader); !refused.isEmpty()) {
            reading = XmlReading();
            reading.refusal = std::move(refused);
            return reading;
        }
        if (!domError.isEmpty())
            continue;
        domError = builder.add(reader, limits.depth());
        domErrorLine = reader.lineNumber();
        domErrorColumn = reader.columnNumber();
    }
    if (!domError.isEmpty()) {
        reading = XmlReading();
        reading.error = domError;
        reading.errorLine = domErrorLine;
        reading.errorColumn = domErrorColumn;
    } else if (reader.hasError()) {
        reading = XmlReading();
        reading.error = reader.errorString();
        reading.errorLine = reader.lineNumber();
        reading.errorColumn = reader.columnNumber();
    }
    return reading;
}

} // namespace

QString xmlRefusal(const QByteArray& bytes)
{
    if (hasCrowdedTag(bytes.constData(), bytes.size()))
        return crowdedTagRefusal();
    return refusalOf(bytes);
}

QString xmlRefusal(const QString& text)
{
    if (hasCrowdedTag(reinterpret_cast<const char16_t*>(text.utf16()), text.size()))
        return crowdedTagRefusal();
    return refusalOf(text);
}

XmlReading readXml(const QByteArray& bytes)
{
    if (hasCrowdedTag(bytes.constData(), bytes.size())) {
        XmlReading reading;
        reading.refusal = crowdedTagRefusal();
        return reading;
    }
    return readingOf(bytes);
}

XmlReading readXml(const QString& text)
{
    if (hasCrowdedTag(reinterpret_cast<const char16_t*>(text.utf16()), text.size())) {
        XmlReading reading;
        reading.refusal = crowdedTagRefusal();
        return reading;
    }
    return readingOf(text);
}

} // namespace platform
