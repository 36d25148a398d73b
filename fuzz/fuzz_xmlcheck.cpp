// The check every XML document from outside passes on arbitrary bytes: whatever it lets
// through, the DOM parses in bounded time and holds no deeper nesting than the limit and no
// entity that a reference could expand; the same text reads the same way from bytes and from
// the decoded string when it is UTF-8.

#include "fuzzinput.h"
#include "platform/xmlcheck.h"

#include <QDomDocument>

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

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QByteArray input = fuzzing::bytes(data, size);
    const QString refusal = platform::xmlRefusal(input);
    if (!refusal.isEmpty())
        return 0;
    QDomDocument document;
    if (!document.setContent(input))
        return 0;
    check(depthOf(document) <= platform::kXmlDepthLimit, "accepted documents nest within the limit");
    check(document.doctype().entities().isEmpty(), "accepted documents declare no entities");
    const QString text = QString::fromUtf8(input);
    if (text.toUtf8() == input && !input.startsWith("<?xml") && !input.contains('\r'))
        check(platform::xmlRefusal(text).isEmpty(), "bytes and text agree");
    return 0;
}
