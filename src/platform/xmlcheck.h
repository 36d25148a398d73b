#pragma once

#include <QByteArray>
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

// Every XML document that comes from outside (project files, the template catalogue, feeds)
// passes this check before a DOM sees it. It refuses what would make the DOM take unbounded
// time or memory: elements nested deeper than kXmlDepthLimit, an element with more than
// kXmlAttributeLimit attributes, more than kXmlNodeLimit nodes, and a document type
// declaration that declares entities or attribute defaults (their references can expand a
// small file to gigabytes). The answer is empty when the document may be parsed, otherwise
// the reason in words that fit after "Reason: ". A document that is not well-formed passes,
// so that the parser that follows reports where it breaks; the check reads no further than
// the break. Linear in the size of the document.
QString xmlRefusal(const QByteArray& bytes);
QString xmlRefusal(const QString& text);

} // namespace platform
