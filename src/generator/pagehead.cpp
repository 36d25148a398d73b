#include "generator/pagehead.h"

#include "generator/generation.h"

#include <QRegularExpression>

namespace generator {

namespace {

constexpr qsizetype kDescriptionLength = 160;

// Character references as the owner may have typed them in their wording.
QString decodeReferences(const QString& text)
{
    static const QRegularExpression reference(
        QStringLiteral("&(#[0-9]{1,7}|#[xX][0-9a-fA-F]{1,6}|amp|lt|gt|quot|apos|nbsp);"));
    QString out;
    qsizetype at = 0;
    for (auto it = reference.globalMatch(text); it.hasNext();) {
        const QRegularExpressionMatch m = it.next();
        out += QStringView(text).mid(at, m.capturedStart() - at);
        const QString name = m.captured(1);
        char32_t code = 0;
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
    static const QRegularExpression inlineTag(
        QStringLiteral("</?(b|i|em|strong|span|a|u|font|small|big|sup|sub|mark|q|s)\\b[^>]*>"),
        QRegularExpression::CaseInsensitiveOption);
    static const QRegularExpression anyTag(QStringLiteral("<[!/?]?[A-Za-z][^>]*>|<!--.*?-->"),
                                           QRegularExpression::DotMatchesEverythingOption);
    QString text = wording;
    text.remove(inlineTag);
    text.replace(anyTag, QStringLiteral(" "));
    return decodeReferences(text).simplified();
}

// The text cut to the length at the last space before it, with an ellipsis.
QString shortened(const QString& text)
{
    if (text.size() <= kDescriptionLength)
        return text;
    QString cut = text.left(kDescriptionLength - 1);
    // Never half a surrogate pair.
    if (cut.back().isHighSurrogate())
        cut.chop(1);
    const qsizetype space = cut.lastIndexOf(QLatin1Char(' '));
    if (space > kDescriptionLength / 2)
        cut.truncate(space);
    while (!cut.isEmpty() && (cut.back().isSpace() || cut.back().isPunct()))
        cut.chop(1);
    return cut + QChar(0x2026);
}

} // namespace

QString descriptionFromWording(const PageValues& values)
{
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
    const QString own = values.description.simplified();
    return own.isEmpty() ? descriptionFromWording(values) : own;
}

} // namespace generator
