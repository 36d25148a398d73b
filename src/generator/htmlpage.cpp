#include "generator/htmlpage.h"

#include <QRegularExpression>
#include <QStringDecoder>

namespace generator {

platform::TextEncoding declaredEncoding(const QString& page)
{
    // Only the head declares; a charset mentioned in the body's text does not count.
    const qsizetype headEnd = page.indexOf(QLatin1StringView("</head"), 0, Qt::CaseInsensitive);
    const QStringView head = headEnd < 0 ? QStringView(page) : QStringView(page).left(headEnd);
    static const QRegularExpression meta(
        QStringLiteral(R"(<meta\s[^>]*?charset\s*=\s*["']?\s*([A-Za-z0-9._:\-]+))"),
        QRegularExpression::CaseInsensitiveOption);
    const QRegularExpressionMatch match = meta.match(head);
    if (!match.hasMatch())
        return {};
    return platform::encodingForLabel(match.captured(1).toLatin1());
}

platform::TextFile decodeHtml(const QByteArray& bytes)
{
    if (QStringConverter::encodingForData(bytes))
        return platform::decodeText(bytes);
    // The declaration is ASCII in every charset a page can be written in, so it can be looked
    // for before the page is decoded; only the head declares, so only the head is read.
    const QLatin1StringView latin1(bytes);
    const qsizetype headEnd = latin1.indexOf(QLatin1StringView("</head"), 0, Qt::CaseInsensitive);
    const platform::TextEncoding declared =
        declaredEncoding(QString(headEnd < 0 ? latin1 : latin1.first(headEnd)));
    if (declared.name.isEmpty() || declared.isUnicode())
        return platform::decodeText(bytes);
    QStringDecoder decoder(declared.name.constData(), QStringConverter::Flag::Stateless);
    if (!decoder.isValid())
        return platform::decodeText(bytes);
    // Windows-1252 holds ASCII as ASCII: for such a page a copy does what the converter does,
    // many times quicker.
    if (declared == platform::TextEncoding::windows1252() && platform::isAscii(bytes))
        return {QString::fromLatin1(bytes), declared};
    return {decoder.decode(bytes), declared};
}

platform::TextFile readHtmlFile(const QString& path)
{
    return decodeHtml(platform::readFileBytes(path));
}

namespace {

enum class RawText { None, Script, Style };

// Whether a start or end tag of the element begins at the place: its name, then a space, a
// slash or the tag's end.
bool tagAt(QStringView text, qsizetype at, QLatin1StringView opener)
{
    if (text.mid(at, opener.size()).compare(opener, Qt::CaseInsensitive) != 0)
        return false;
    const qsizetype next = at + opener.size();
    if (next >= text.size())
        return false;
    const QChar c = text[next];
    return c == u'>' || c == u'/' || c.isSpace();
}

} // namespace

QString asciiMarkup(const QString& markup)
{
    if (platform::isAscii(markup))
        return markup;
    QString out;
    out.reserve(markup.size() + markup.size() / 8);
    const QStringView text(markup);
    RawText raw = RawText::None;
    // A raw text element begins after its start tag's end (the tag itself, its attribute
    // values, takes references) and ends at its end tag.
    RawText starting = RawText::None;
    qsizetype startTagEnd = -1;
    qsizetype at = 0;
    while (at < text.size()) {
        if (starting != RawText::None && at > startTagEnd) {
            raw = starting;
            starting = RawText::None;
        }
        const QChar c = text[at];
        if (c == u'<') {
            if (raw == RawText::None && starting == RawText::None) {
                const bool script = tagAt(text, at, QLatin1StringView("<script"));
                if (script || tagAt(text, at, QLatin1StringView("<style"))) {
                    startTagEnd = text.indexOf(u'>', at);
                    if (startTagEnd < 0)
                        startTagEnd = text.size();
                    starting = script ? RawText::Script : RawText::Style;
                }
            } else if (raw != RawText::None &&
                       tagAt(text, at,
                             raw == RawText::Script ? QLatin1StringView("</script")
                                                    : QLatin1StringView("</style"))) {
                raw = RawText::None;
            }
        }
        const char16_t unit = c.unicode();
        if (unit < 0x80) {
            out += c;
            ++at;
            continue;
        }
        char32_t code = unit;
        qsizetype units = 1;
        if (c.isHighSurrogate() && at + 1 < text.size() && text[at + 1].isLowSurrogate()) {
            code = QChar::surrogateToUcs4(c, text[at + 1]);
            units = 2;
        } else if (c.isSurrogate()) {
            code = 0xFFFD; // half a pair is no character
        }
        switch (raw) {
        case RawText::Script:
            out += platform::fallbackFor(code, platform::Unrepresentable::JavaScriptEscape);
            break;
        case RawText::Style:
            // Six digits need no space after them to end the escape.
            out += QLatin1Char('\\') +
                   QString::number(uint(code), 16).toUpper().rightJustified(6, QLatin1Char('0'));
            break;
        case RawText::None:
            out += platform::fallbackFor(code, platform::Unrepresentable::CharacterReference);
            break;
        }
        at += units;
    }
    return out;
}

QString asciiScript(const QString& script)
{
    if (platform::isAscii(script))
        return script;
    QString out;
    out.reserve(script.size() + script.size() / 4);
    for (qsizetype at = 0; at < script.size(); ++at) {
        const QChar c = script[at];
        if (c.unicode() < 0x80) {
            out += c;
            continue;
        }
        char32_t code = c.unicode();
        if (c.isHighSurrogate() && at + 1 < script.size() && script[at + 1].isLowSurrogate())
            code = QChar::surrogateToUcs4(c, script[++at]);
        else if (c.isSurrogate())
            code = 0xFFFD; // half a pair is no character
        out += platform::fallbackFor(code, platform::Unrepresentable::JavaScriptEscape);
    }
    return out;
}

QString failureMessage(const platform::TextFileError& error)
{
    const QString what = error.operation == platform::TextFileError::Operation::Read
                             ? QStringLiteral("The file \"%1\" could not be read: %2.")
                             : QStringLiteral("The file \"%1\" could not be written: %2.");
    return what.arg(error.path, error.reason);
}

} // namespace generator
