#pragma once

// Feeds that a hostile or careless server could send, each within the reader's download
// limit: documents that once made the DOM take minutes or gigabytes, and the largest
// documents the reader still reads. Shared by the tests and the feed benchmark.

#include <QByteArray>
#include <QList>
#include <QString>

namespace hostile {

struct Feed {
    QString name;
    QByteArray body;
    bool readable = false; // read as a feed; otherwise refused as not well-formed
};

// Bodies stay below this, the reader's default download limit.
inline constexpr qsizetype kBodyLimit = 4 * 1024 * 1024;

// `head`, then as many copies of `unit` as fit below the limit, then `tail`.
inline QByteArray filled(const QByteArray& head, const QByteArray& unit, const QByteArray& tail,
                         qsizetype size = kBodyLimit - 64)
{
    QByteArray body = head;
    const qsizetype copies = (size - head.size() - tail.size()) / unit.size();
    body.reserve(head.size() + copies * unit.size() + tail.size());
    for (qsizetype i = 0; i < copies; ++i)
        body += unit;
    return body + tail;
}

inline QList<Feed> feeds()
{
    QList<Feed> list;

    // A default attribute value full of entity references is copied into every element that
    // lacks the attribute: 11 KB and a thousand items once came to gigabytes.
    list.append({QStringLiteral("entity references in an attribute default"),
                 "<!DOCTYPE rss [<!ENTITY a \"" + QByteArray(4000, 'x') +
                     "\"><!ATTLIST item x CDATA \"" + QByteArray("&a;").repeated(200) +
                     "\">]><rss><channel>" + QByteArray("<item/>").repeated(1000) +
                     "</channel></rss>"});

    // Entity names outside ASCII, referenced as often as fits.
    const QByteArray name = "\xc3\xa4\xc3\xb6"; // two letters outside ASCII, in UTF-8
    list.append({QStringLiteral("entity names outside ASCII"),
                 filled("<?xml version=\"1.0\" encoding=\"UTF-8\"?><!DOCTYPE rss [<!ENTITY " +
                            name + " \"" + QByteArray(1000, 'x') + "\">]><rss><channel><title>",
                        "&" + name + ";", "</title></channel></rss>")});

    list.append({QStringLiteral("100,000 levels deep"),
                 "<rss>" + QByteArray("<a>").repeated(100000) + "x" +
                     QByteArray("</a>").repeated(100000) + "</rss>"});
    list.append(
        {QStringLiteral("nesting as deep as the body allows"), filled("<rss>", "<a>", "</rss>")});

    list.append({QStringLiteral("one element with every attribute that fits"), [] {
                     QByteArray body = "<rss><channel><item";
                     for (int i = 0; body.size() < kBodyLimit - 64; ++i)
                         body += " a" + QByteArray::number(i) + "=\"\"";
                     return body + "/></channel></rss>";
                 }()});

    list.append({QStringLiteral("a million empty elements"),
                 filled("<rss><channel>", "<a/>", "</channel></rss>")});
    list.append({QStringLiteral("elements with as many attributes as allowed"), [] {
                     QByteArray element = "<a";
                     for (int i = 0; i < 256; ++i)
                         element += " b" + QByteArray::number(i) + "=''";
                     return filled("<rss><channel>", element + "/>", "</channel></rss>");
                 }()});

    // Namespace declarations in every level of a deep document, then names with the prefix
    // declared first, which a reader resolving prefixes looks up through all of them.
    list.append({QStringLiteral("namespace declarations at every level"), [] {
                     QByteArray open;
                     for (int level = 0; level < 250; ++level) {
                         open += "<a";
                         for (int i = 0; i < 250; ++i)
                             open += " xmlns:p" + QByteArray::number(level * 250 + i) + "='u'";
                         open += '>';
                     }
                     return filled("<rss>" + open, "<p0:b/>",
                                   QByteArray("</a>").repeated(250) + "</rss>");
                 }()});

    // Large, but within every limit: read as feeds.
    list.append({QStringLiteral("4 MB of character references in one title"),
                 filled("<rss><channel><title>", "&#x4E2D;",
                        "</title><item><title>Deal</title></item></channel></rss>"),
                 true});
    list.append({QStringLiteral("items up to the node limit"),
                 [] {
                     // Five nodes an item (item, title, its text, link, its text).
                     const int items = 100000 / 5 - 2;
                     const QByteArray padding(kBodyLimit / items - 80, 'x');
                     QByteArray body = "<rss><channel>";
                     body.reserve(kBodyLimit);
                     for (int i = 0; i < items; ++i)
                         body += "<item><title>" + padding + "</title><link>http://a.test/" +
                                 QByteArray::number(i) + "</link></item>";
                     return body + "</channel></rss>";
                 }(),
                 true});
    return list;
}

} // namespace hostile
