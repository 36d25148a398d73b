/*
 * Adds to a generated page's head what search engines and link previews read, and an icon.
 * plainText strips the owner's wording of tags, decodeReferences turns its character references
 * into characters, and shortened cuts the result to the description length at a word. addHeadTags
 * reads the head once, before "</head", and tests it with the patterns from metaPattern and
 * linkPattern, so it adds only the tags the template lacks, each value escaped by attribute. The
 * share image and the icon are the first matching files in the image folder, else the icon is an
 * inline SVG.
 */
#include "generator/pagehead.h"

#include "generator/generation.h"

#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>
#include <QUrl>

namespace generator {

namespace {

// Counts the ellipsis: at most 159 characters are kept and the ellipsis is added, so a description
// never exceeds 160.
constexpr qsizetype kDescriptionLength = 160;

// Character references as the owner may have typed them in their wording.
QString decodeReferences(const QString& text)
{
    // Only decimal references of up to 7 digits, hex of up to 6 and these six names are decoded;
    // any other, such as "&copy;", stays as typed.
    static const QRegularExpression reference(
        QStringLiteral("&(#[0-9]{1,7}|#[xX][0-9a-fA-F]{1,6}|amp|lt|gt|quot|apos|nbsp);"));
    QString out;
    qsizetype at = 0;
    for (auto it = reference.globalMatch(text); it.hasNext();) {
        const QRegularExpressionMatch m = it.next();
        // Copies the text between the previous reference and this one unchanged.
        out += QStringView(text).mid(at, m.capturedStart() - at);
        const QString name = m.captured(1);
        char32_t code = 0;
        // The capture keeps the "#", so "&#x41;" gives "#x41", mid(2) gives "41" and the code is
        // 0x41.
        if (name.startsWith(QLatin1String("#x"), Qt::CaseInsensitive))
            code = name.mid(2).toUInt(nullptr, 16);
        else if (name.startsWith(QLatin1Char('#')))
            code = name.mid(1).toUInt();
        else
            code = name == u"amp"    ? U'&'
                   : name == u"lt"   ? U'<'
                   : name == u"gt"   ? U'>'
                   : name == u"quot" ? U'"'
                   : name == u"apos" ? U'\''
                                     : U' ';
        // Zero (also what toUInt gives on overflow), values past Unicode and surrogate values make
        // no character, so such a reference, like "&#9999999;", is kept as typed.
        if (code == 0 || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF))
            out += m.captured(0);
        else
            out += QString::fromUcs4(&code, 1);
        at = m.capturedEnd();
    }
    out += QStringView(text).mid(at);
    return out;
}

// The owner's wording (which may hold markup) as one line of plain text.
QString plainText(const QString& wording)
{
    // Inline tags go without a trace so "<b>Jo</b>hn" stays "John"; they are removed before
    // anyTag, which would otherwise split the word with a space.
    static const QRegularExpression inlineTag(
        QStringLiteral("</?(b|i|em|strong|span|a|u|font|small|big|sup|sub|mark|q|s)\\b[^>]*>"),
        QRegularExpression::CaseInsensitiveOption);
    // Any other tag or comment becomes a space so words on either side stay apart; comments end at
    // the first "-->" and may span lines.
    static const QRegularExpression anyTag(QStringLiteral("<[!/?]?[A-Za-z][^>]*>|<!--.*?-->"),
                                           QRegularExpression::DotMatchesEverythingOption);
    QString text = wording;
    text.remove(inlineTag);
    text.replace(anyTag, QStringLiteral(" "));
    // Decoding comes after tag removal, so "&lt;b&gt;" survives as the text "<b>"; simplified
    // folds the spaces, including decoded nbsp, into single ones.
    return decodeReferences(text).simplified();
}

// The text cut to the length at the last space before it, with an ellipsis.
QString shortened(const QString& text)
{
    // For a 200-character text: the first 159 are kept, one less when the last is a high
    // surrogate.
    if (text.size() <= kDescriptionLength)
        return text;
    QString cut = text.left(kDescriptionLength - 1);
    // Never half a surrogate pair.
    if (cut.back().isHighSurrogate())
        cut.chop(1);
    const qsizetype space = cut.lastIndexOf(QLatin1Char(' '));
    // A space is cut at only past position 80, so a long word near the start is cut mid-word
    // rather than losing more than half the text.
    if (space > kDescriptionLength / 2)
        cut.truncate(space);
    // Drops trailing punctuation and spaces so "word, more" cut after the comma ends "word…".
    while (!cut.isEmpty() && (cut.back().isSpace() || cut.back().isPunct()))
        cut.chop(1);
    return cut + QChar(0x2026);
}

// A small envelope, for a page whose template brings no icon: without any, browsers ask the
// server for /favicon.ico, which is not there.
const char kOwnIcon[] =
    "<svg xmlns='http://www.w3.org/2000/svg' viewBox='0 0 32 32'>"
    "<rect width='32' height='32' rx='7' fill='#1565c0'/>"
    "<path d='M7 10h18v13H7z' fill='#fff'/>"
    "<path d='M7 10l9 7 9-7' fill='none' stroke='#1565c0' stroke-width='2'/></svg>";

QString attribute(const QString& value)
{
    // toHtmlEscaped leaves the single quote alone; escaping it too lets the value sit in either
    // kind of quotes.
    return value.toHtmlEscaped().replace(QLatin1Char('\''), QLatin1StringView("&#39;"));
}

// The first of the names that the folder holds, as the site has it under "img/".
QString imageIn(const QString& folder, std::initializer_list<const char*> names)
{
    if (folder.isEmpty())
        return QString();
    for (const char* name : names)
        if (QFileInfo(QDir(folder).filePath(QLatin1StringView(name))).isFile())
            return QStringLiteral("img/") + QLatin1StringView(name);
    return QString();
}

// Whether the head already has a tag that matches.
bool headHas(QStringView head, const QString& pattern)
{
    const QRegularExpression tag(pattern, QRegularExpression::CaseInsensitiveOption);
    return tag.match(head).hasMatch();
}

QString metaPattern(const char* attributeName, const char* value)
{
    // The value is escaped and must end at a quote, space, slash or ">", so "description" does not
    // match a meta named "description2"; either quotes or none are accepted.
    return QStringLiteral(R"(<meta\s[^>]*%1\s*=\s*["']?%2["'\s/>])")
        .arg(QLatin1StringView(attributeName), QRegularExpression::escape(QLatin1StringView(value)));
}

QString linkPattern(const char* rel)
{
    // The optional group lets rel list several words, so "shortcut icon" counts as icon, while
    // "apple-touch-icon" does not.
    return QStringLiteral(R"(<link\s[^>]*rel\s*=\s*["']?([^"'>]*\s)?%1["'\s/>])")
        .arg(QLatin1StringView(rel));
}

} // namespace

QString descriptionFromWording(const PageValues& values)
{
    // The first field with text after stripping wins; empty when none has any.
    for (const QString* wording : {&values.body, &values.optin, &values.headline,
                                   &values.productName}) {
        const QString text = plainText(*wording);
        if (!text.isEmpty())
            return shortened(text);
    }
    return QString();
}

QString pageDescription(const PageValues& values)
{
    // The owner's own description is only folded in its spaces, neither stripped of markup nor
    // shortened.
    const QString own = values.description.simplified();
    return own.isEmpty() ? descriptionFromWording(values) : own;
}

QString siteAddress(const QString& domain)
{
    static const QRegularExpression site(
        QStringLiteral(R"(^(?:(https?)://)?([A-Za-z0-9](?:[A-Za-z0-9.-]*[A-Za-z0-9])?(?::[0-9]{1,5})?)(/[A-Za-z0-9._~!$&()*+,;=:@%/-]*)?$)"),
        QRegularExpression::CaseInsensitiveOption);
    const QRegularExpressionMatch m = site.match(domain.trimmed());
    // A host with no dot, such as "localhost:8080", names no site and gives an empty address.
    if (!m.hasMatch() || !m.captured(2).contains(QLatin1Char('.')))
        return QString();
    const QString scheme = m.captured(1).isEmpty() ? QStringLiteral("https") : m.captured(1).toLower();
    QString path = m.captured(3);
    while (path.endsWith(QLatin1Char('/')))
        path.chop(1);
    return scheme + QStringLiteral("://") + m.captured(2).toLower() + path + QLatin1Char('/');
}

void addHeadTags(QString& page, const PageValues& values, const QString& imageFolder)
{
    // Matches "</head" without its ">", case-insensitive, so "</HEAD >" is found; only the first
    // one counts.
    const qsizetype headEnd = page.indexOf(QLatin1StringView("</head"), 0, Qt::CaseInsensitive);
    if (headEnd < 0)
        return;
    // The view points into page, which stays unchanged until the single insert at the end.
    const QStringView head = QStringView(page).left(headEnd);
    const QString description = pageDescription(values);
    QString title = plainText(values.headline);
    if (title.isEmpty())
        title = plainText(values.productName);
    const QString address = siteAddress(values.domain);
    const QString image = imageIn(imageFolder, {"share.png", "share.jpg", "share.jpeg"});
    const QString icon = imageIn(imageFolder, {"favicon.svg", "favicon.png", "favicon.ico"});

    QStringList tags;
    const auto meta = [&](const char* kind, const char* name, const QString& content) {
        if (!content.isEmpty() && !headHas(head, metaPattern(kind, name)))
            tags << QStringLiteral("<meta %1=\"%2\" content=\"%3\">")
                        .arg(QLatin1StringView(kind), QLatin1StringView(name), attribute(content));
    };
    meta("name", "description", description);
    if (!address.isEmpty() && !headHas(head, linkPattern("canonical")))
        tags << QStringLiteral("<link rel=\"canonical\" href=\"%1\">").arg(attribute(address));
    meta("property", "og:type", QStringLiteral("website"));
    meta("property", "og:title", title);
    meta("property", "og:description", description);
    meta("property", "og:url", address);
    // og:image must be absolute, so the "img/…" path is joined to the site address and left out
    // when either is missing; the card kind follows.
    const bool withImage = !address.isEmpty() && !image.isEmpty();
    meta("property", "og:image", withImage ? address + image : QString());
    meta("name", "twitter:card",
         withImage ? QStringLiteral("summary_large_image") : QStringLiteral("summary"));
    if (!headHas(head, linkPattern("icon"))) {
        const QString href =
            icon.isEmpty() ? QStringLiteral("data:image/svg+xml,") +
                                 QString::fromLatin1(
                                     QUrl::toPercentEncoding(QString::fromLatin1(kOwnIcon), "/:=,."))
                           : icon;
        tags << QStringLiteral("<link rel=\"icon\" href=\"%1\">").arg(attribute(href));
    }
    // A head that already has every tag leaves the page exactly as it was.
    if (tags.isEmpty())
        return;
    // Each tag on a line of its own, in the line endings of the page.
    const QString lineEnd = page.contains(QLatin1StringView("\r\n")) ? QStringLiteral("\r\n")
                            : page.contains(QLatin1Char('\r')) && !page.contains(QLatin1Char('\n'))
                                ? QStringLiteral("\r")
                                : QStringLiteral("\n");
    qsizetype at = headEnd;
    // After the white space that ends the head's last line, so the tags line up with it.
    while (at > 0 && (page[at - 1] == u'\n' || page[at - 1] == u'\r'))
        --at;
    // With "</title>\n</head>" the scan stops after "</title>", the tags start with a line end and
    // the page's own break ends the last one; with "</title></head>" the tags go straight after
    // and a line end is added so "</head" starts its own line.
    const bool lineStart = at < headEnd;
    page.insert(at, (lineStart ? lineEnd : QString()) + tags.join(lineEnd) +
                        (lineStart ? QString() : lineEnd));
}

} // namespace generator
