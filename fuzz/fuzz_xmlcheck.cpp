// The check every XML document from outside passes on arbitrary bytes: whatever it lets
// through, the DOM parses in bounded time and holds no deeper nesting than the limit and no
// entity that a reference could expand; the same text reads the same way from bytes and from
// the decoded string when it is UTF-8; and the one-pass reading refuses what the check refuses,
// reports a broken document as the DOM does (message, line, column) and builds the DOM's own
// tree from the rest.

#include "fuzzinput.h"
#include "platform/xmlcheck.h"

#include <QDomDocument>
#include <QTextStream>

using fuzzing::check;

namespace {

int depthOf(const QDomNode& root)
{
    // Iterative walk: the point of the check is that a recursive one would be safe here too.
    int deepest = 0;
    int depth = 0;
    QDomNode node = root.firstChild();
    while (!node.isNull()) {
        if (node.isElement())
            deepest = std::max(deepest, depth + 1);
        if (node.hasChildNodes()) {
            node = node.firstChild();
            ++depth;
            continue;
        }
        while (!node.isNull() && node.nextSibling().isNull()) {
            node = node.parentNode();
            --depth;
            if (node == root)
                return deepest;
        }
        if (!node.isNull())
            node = node.nextSibling();
    }
    return deepest;
}

// A node written out as the program writes items: no indentation, no line breaks added.
QString written(const QDomNode& node)
{
    QString text;
    QTextStream stream(&text);
    node.save(stream, -1);
    return text;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QByteArray input = fuzzing::bytes(data, size);
    const QString refusal = platform::xmlRefusal(input);
    const platform::XmlReading reading = platform::readXml(input);
    check(reading.refusal == refusal, "the reading refuses what the check refuses");
    if (!refusal.isEmpty())
        return 0;
    QDomDocument document;
    QString message;
    int line = 0;
    int column = 0;
    if (!document.setContent(input, &message, &line, &column)) {
        check(reading.error == message && reading.errorLine == line &&
                  reading.errorColumn == column,
              "a broken document is reported as the DOM reports it");
        return 0;
    }
    check(reading.ok(), "a document the DOM reads is read");
    check(written(reading.document.documentElement()) == written(document.documentElement()),
          "the reading builds the DOM's tree");
    check(depthOf(document) <= platform::kXmlDepthLimit, "accepted documents nest within the limit");
    check(document.doctype().entities().isEmpty(), "accepted documents declare no entities");
    const QString text = QString::fromUtf8(input);
    if (text.toUtf8() == input && !input.startsWith("<?xml") && !input.contains('\r'))
        check(platform::xmlRefusal(text).isEmpty(), "bytes and text agree");
    return 0;
}
