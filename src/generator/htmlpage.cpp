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

QString failureMessage(const platform::TextFileError& error)
{
    const QString what = error.operation == platform::TextFileError::Operation::Read
                             ? QStringLiteral("The file \"%1\" could not be read: %2.")
                             : QStringLiteral("The file \"%1\" could not be written: %2.");
    return what.arg(error.path, error.reason);
}

} // namespace generator
