#pragma once

#include <QByteArray>
#include <QDomDocument>
#include <QList>
#include <QString>

namespace platform {

// How deep elements may nest in a document from outside. Real project files, catalogues and
// feeds need fewer than ten levels; a DOM parse grows with the square of the depth, and writing
// a deep tree back out recurses once a level.
inline constexpr int kXmlDepthLimit = 256;
// How many attributes one element may carry. Qt's XML reader compares each attribute with all
// those before it in the same element: one element with a few hundred thousand attributes
// keeps it busy for hours.
inline constexpr int kXmlAttributeLimit = 256;
// How many nodes (elements, attributes, texts, comments, processing instructions) a document
// may hold. Real project files, catalogues and feeds hold a few thousand; a DOM node costs
// microseconds and hundreds of bytes, so a few megabytes of tiny elements would otherwise
// take seconds and gigabytes.
inline constexpr int kXmlNodeLimit = 100000;

// What reading an XML document from outside came to: the document, or why there is none.
struct XmlReading {
    QDomDocument document;
    // Why the document was refused, in words that fit after "Reason: "; empty when it was not.
    QString refusal;
    // Where and why the document is not well-formed, in the XML reader's words; empty when
    // it is.
    QString error;
    qint64 errorLine = 0;
    qint64 errorColumn = 0;
    // The line on which each element directly inside the root starts, in document order.
    QList<qint64> itemLines;

    bool ok() const { return refusal.isEmpty() && error.isEmpty(); }
};

// Reads a document from outside (a project file, the template catalogue, a feed) into a DOM,
// checking the limits below while it reads: one pass of one reader, which stops at the first
// refusal. The DOM is the one QDomDocument::setContent builds without namespace processing:
// names as written, text that is only white space dropped. Whichever comes first decides: a
// limit broken before the document breaks is a refusal, a break before any limit an error.
XmlReading readXml(const QByteArray& bytes);
XmlReading readXml(const QString& text);

// The refusal readXml gives, without building the DOM. It refuses what would make the DOM take
// unbounded time or memory: elements nested deeper than kXmlDepthLimit, an element with more than
// kXmlAttributeLimit attributes, more than kXmlNodeLimit nodes, and a document type
// declaration that declares entities or attribute defaults (their references can expand a
// small file to gigabytes; a declaration counts, a comment that mentions one does not). The answer
// is empty when the document may be parsed, otherwise the reason in words that fit after "Reason:
// ". A document that is not well-formed passes, so that the parser that follows reports where it
// breaks; the check reads no further than the break. Linear in the size of the document.
QString xmlRefusal(const QByteArray& bytes);
QString xmlRefusal(const QString& text);

} // namespace platform
