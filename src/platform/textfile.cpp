#include "platform/textfile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QSaveFile>
#include <QStringDecoder>
#include <QStringEncoder>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <stdexcept>
#include <optional>

namespace platform {

namespace {

std::optional<QStringConverter::Encoding> builtinEncoding(const QByteArray& name)
{
    return QStringConverter::encodingForName(name.constData());
}

} // namespace

QString fallbackFor(char32_t character, Unrepresentable fallback)
{
    if (fallback == Unrepresentable::CharacterReference)
        return QStringLiteral("&#x%1;").arg(QString::number(character, 16).toUpper());
    // A script string holds UTF-16 code units, so a character beyond them takes two escapes.
    QString escaped;
    for (QChar unit : QString::fromUcs4(&character, 1))
        escaped += QStringLiteral("\\u%1").arg(QString::number(unit.unicode(), 16).toUpper(), 4,
                                               QLatin1Char('0'));
    return escaped;
}

namespace {

// True when the text is ASCII and the encoding is Windows-1252, which holds ASCII byte for
// byte: such text needs no converter, which takes many times longer over it than a copy. Most
// of what the program writes is such text.
bool plainAscii(const QString& text, const TextEncoding& encoding)
{
    return !encoding.byteOrderMark &&
           encoding.name.compare("windows-1252", Qt::CaseInsensitive) == 0 && isAscii(text);
}

// A Unicode encoder cannot write half a surrogate pair: it writes U+FFFD or a unit that reads
// back as U+FFFD. The text says so itself.
QString withPairedSurrogates(const QString& text)
{
    QString result = text;
    for (qsizetype i = 0; i < result.size(); ++i) {
        if (result.at(i).isHighSurrogate() && i + 1 < result.size() &&
            result.at(i + 1).isLowSurrogate())
            ++i;
        else if (result.at(i).isSurrogate())
            result[i] = QChar::ReplacementCharacter;
    }
    return result;
}

// Bytes the simulated file system still has free; negative when none is simulated.
qint64 simulatedFreeSpace = -1;
// Writes the simulated file system refused one after another.
int simulatedRefusals = 0;

// The system's write, or the simulated file system's: it takes what fits and refuses the rest
// with ENOSPC, as a full disk does, so that the caller's own check meets the refusal. A caller
// that goes on writing after many refusals would loop for ever on a real full disk; here it
// fails at once.
qint64 writeSome(QFileDevice& file, const char* data, qint64 size)
{
    if (simulatedFreeSpace < 0)
        return file.write(data, size);
    if (simulatedFreeSpace == 0) {
        if (++simulatedRefusals > 100)
            throw std::logic_error("the write loop went on after the disk refused 100 writes");
        errno = ENOSPC;
        return -1;
    }
    simulatedRefusals = 0;
    const qint64 n = file.write(data, std::min(size, simulatedFreeSpace));
    if (n > 0)
        simulatedFreeSpace -= n;
    return n;
}

// The reason Qt gives, unless it has none worth showing: then the system's own words.
QString reasonFor(const QFileDevice& file, int errorNumber)
{
    const QString reason = file.errorString();
    if (errorNumber != 0 && (reason.isEmpty() || reason.compare(QLatin1StringView("Unknown error"),
                                                                Qt::CaseInsensitive) == 0))
        return systemReason(errorNumber);
    return reason.isEmpty() ? QStringLiteral("the system gave no reason") : reason;
}

// Why a file could not be opened for writing. Its new content goes into a file beside it
// first, so a folder that takes no new file stops even a writable file: then the folder is the
// cause, and the reason names it.
QString openFailureReason(const QString& path, const QFileDevice& file, int errorNumber)
{
    const QString reason = reasonFor(file, errorNumber);
    const QFileInfo info(path);
    const QFileInfo folder(info.absolutePath());
    if (folder.isDir() && !folder.isWritable() && (!info.exists() || info.isWritable()))
        return folderDeniedReason(folder.absoluteFilePath(), reason);
    return reason;
}

} // namespace

QString folderDeniedReason(const QString& folder, const QString& reason)
{
    return QStringLiteral("its folder \"%1\" does not allow changes (%2)")
        .arg(QDir::toNativeSeparators(folder), reason);
}

QString systemReason(int errorNumber)
{
    return QString::fromLocal8Bit(std::strerror(errorNumber));
}

void testing::simulateFreeSpace(qint64 bytes)
{
    simulatedFreeSpace = bytes;
    simulatedRefusals = 0;
}

WholeFileWriter::WholeFileWriter(const QString& path)
    : m_path(path), m_file(std::make_unique<QSaveFile>(path))
{
    if (QFileInfo(path).isDir())
        fail(QStringLiteral("it is a folder, not a file"));
    errno = 0;
    // Unbuffered, so that a write that stops short (a full disk) is seen here: a buffered
    // flush can lose it, and the short file would replace the old one.
    if (!m_file->open(QIODevice::WriteOnly | QIODevice::Unbuffered))
        fail(openFailureReason(path, *m_file, errno));
}

// Never committed: the temporary file goes, the old file stays.
WholeFileWriter::~WholeFileWriter() = default;

void WholeFileWriter::fail(const QString& reason)
{
    if (m_file->isOpen())
        m_file->cancelWriting();
    throw TextFileError(TextFileError::Operation::Write, m_path, reason);
}

void WholeFileWriter::write(const char* data, qint64 size)
{
    qint64 written = 0;
    while (written < size) {
        errno = 0;
        const qint64 n = writeSome(*m_file, data + written, size - written);
        if (n <= 0)
            fail(reasonFor(*m_file, errno));
        written += n;
    }
}

void WholeFileWriter::commit()
{
    errno = 0;
    if (!m_file->commit())
        throw TextFileError(TextFileError::Operation::Write, m_path, reasonFor(*m_file, errno));
}

void writeFileWhole(const QString& path, const QByteArray& bytes)
{
    WholeFileWriter file(path);
    file.write(bytes);
    file.commit();
}

bool isAscii(QStringView text)
{
    // Without an early exit, so that the compiler can look at many characters at a time.
    char16_t above = 0;
    for (const QChar c : text)
        above |= c.unicode();
    return above < 0x80;
}

bool isAscii(QByteArrayView bytes)
{
    unsigned char above = 0;
    for (const char c : bytes)
        above |= static_cast<unsigned char>(c);
    return above < 0x80;
}

bool TextEncoding::isUnicode() const
{
    const auto builtin = builtinEncoding(name);
    return builtin && *builtin != QStringConverter::Latin1 && *builtin != QStringConverter::System;
}

TextEncoding encodingForLabel(QByteArrayView label)
{
    const QByteArray name = label.trimmed().toByteArray().toLower();
    if (name.isEmpty())
        return {};
    // Browsers read these labels as Windows-1252, so the page is written in it.
    static const QByteArray windows1252Labels[] = {
        "windows-1252", "cp1252",   "x-cp1252", "iso-8859-1",    "iso8859-1", "iso_8859-1",
        "iso88591",     "latin1",   "l1",       "cp819",         "ibm819",    "iso-ir-100",
        "csisolatin1",  "us-ascii", "ascii",    "ansi_x3.4-1968"};
    for (const QByteArray& known : windows1252Labels)
        if (name == known)
            return TextEncoding::windows1252();
    // An ASCII page cannot really be UTF-16 encoded; browsers read such a label as UTF-8.
    if (name.startsWith("utf-16") || name.startsWith("utf16") || name == "utf-8" ||
        name == "utf8" || name == "unicode-1-1-utf-8")
        return TextEncoding::utf8();
    if (name.startsWith("utf-32") || name.startsWith("utf32"))
        return {};
    const QStringEncoder encoder(name.constData());
    if (!encoder.isValid())
        return {};
    // Browsers do not read UTF-7 (under any of its names), and its encoder here keeps the
    // last characters of a text back: such a page is written as one without a charset.
    if (QByteArrayView(encoder.name()).compare("UTF-7", Qt::CaseInsensitive) == 0)
        return {};
    return {name, false};
}

TextFileError::TextFileError(Operation operation, const QString& path, const QString& reason)
    : std::runtime_error((path + QStringLiteral(": ") + reason).toStdString()),
      operation(operation), path(path), reason(reason)
{
}

QByteArray readFileBytes(const QString& path)
{
    using Op = TextFileError::Operation;
    const QFileInfo info(path);
    if (info.isDir())
        throw TextFileError(Op::Read, path, QStringLiteral("it is a folder, not a file"));
    // A pipe would block the read and a device could be read until memory runs out.
    if (info.exists() && !info.isFile())
        throw TextFileError(Op::Read, path, QStringLiteral("not a regular file"));
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        throw TextFileError(Op::Read, path, file.errorString());
    const QByteArray data = file.readAll();
    if (file.error() != QFileDevice::NoError)
        throw TextFileError(Op::Read, path, file.errorString());
    return data;
}

TextFile readTextFile(const QString& path)
{
    return decodeText(readFileBytes(path));
}

TextFile decodeText(const QByteArray& data)
{
    TextFile result;
    if (const auto marked = QStringConverter::encodingForData(data)) {
        // The decoder drops the byte order mark; writing puts it back.
        QStringDecoder decoder(*marked);
        result.text = decoder.decode(data);
        result.encoding = {QByteArray(QStringConverter::nameForEncoding(*marked)), true};
        return result;
    }
    QStringDecoder utf8(QStringConverter::Utf8, QStringConverter::Flag::Stateless);
    result.text = utf8.decode(data);
    if (!utf8.hasError()) {
        result.encoding = TextEncoding::utf8();
        return result;
    }
    QStringDecoder windows1252("windows-1252", QStringConverter::Flag::Stateless);
    result.text = windows1252.decode(data);
    result.encoding = TextEncoding::windows1252();
    return result;
}

QString representable(const QString& text, const TextEncoding& encoding, Unrepresentable fallback)
{
    if (encoding.isUnicode())
        return withPairedSurrogates(text);
    if (plainAscii(text, encoding))
        return text;
    QStringEncoder encoder(encoding.name.constData(), QStringConverter::Flag::Stateless);
    QStringDecoder decoder(encoding.name.constData(), QStringConverter::Flag::Stateless);
    if (!encoder.isValid() || !decoder.isValid())
        return text;
    const auto roundTrips = [&](QStringView piece) {
        const QByteArray bytes = encoder.encode(piece);
        return QString(decoder.decode(bytes)) == piece;
    };
    if (roundTrips(text))
        return text;

    // Only some characters cannot be held: look at each one, remembering the answers.
    QString result;
    result.reserve(text.size() + 16);
    QHash<char32_t, bool> holds;
    for (qsizetype i = 0; i < text.size();) {
        const qsizetype length =
            text.at(i).isHighSurrogate() && i + 1 < text.size() && text.at(i + 1).isLowSurrogate()
                ? 2
                : 1;
        const QStringView piece = QStringView(text).mid(i, length);
        const char32_t character =
            length == 2 ? QChar::surrogateToUcs4(piece.at(0), piece.at(1)) : piece.at(0).unicode();
        // Printable ASCII and the white space of text hold in every encoding a page may
        // declare; other control characters do not always (ESC, SO and SI are what ISO-2022
        // encodings shift with), so they are asked about like the rest.
        const bool plain = (character >= 0x20 && character < 0x7F) || character == '\t' ||
                           character == '\n' || character == '\r';
        if (plain) {
            result += piece;
        } else {
            auto known = holds.constFind(character);
            if (known == holds.constEnd())
                known = holds.insert(character, roundTrips(piece));
            if (*known)
                result += piece;
            else
                result += fallbackFor(character, fallback);
        }
        i += length;
    }
    return result;
}

QByteArray encodeText(const QString& text, const TextEncoding& encoding, Unrepresentable fallback,
                      QString* written)
{
    if (plainAscii(text, encoding)) {
        if (written)
            *written = text;
        return text.toLatin1();
    }
    QStringEncoder encoder(encoding.name.constData());
    const QString representableText = representable(text, encoding, fallback);
    // The mark is written even before an empty text, so that the file is read back in its
    // encoding (the encoder's own option writes none when there is no text).
    QByteArray bytes =
        encoding.byteOrderMark ? encoder.encode(QChar(QChar::ByteOrderMark)) : QByteArray();
    bytes += encoder.encode(representableText);
    // A stateful encoding (ISO-2022-JP and its kin) must end a text back in its initial state,
    // or whatever a reader puts after it is read in the last character set. The encoder only
    // shifts back when a plain character follows, so it is given a line feed, which is then
    // taken off again.
    QStringEncoder probe(encoding.name.constData());
    const QByteArray lineFeed = probe.encode(u"\n");
    if (lineFeed == "\n" && !representableText.isEmpty() &&
        representableText.back().unicode() >= 0x80) {
        QByteArray shifted = encoder.encode(u"\n");
        if (shifted.endsWith('\n')) {
            shifted.chop(1);
            bytes += shifted;
        }
    }
    if (written)
        *written = representableText;
    return bytes;
}

QString writeTextFile(const QString& path, const QString& text, const TextEncoding& encoding,
                      Unrepresentable fallback)
{
    using Op = TextFileError::Operation;
    if (!QStringEncoder(encoding.name.constData()).isValid())
        throw TextFileError(
            Op::Write, path,
            QStringLiteral("the encoding %1 is not known").arg(QString::fromLatin1(encoding.name)));
    QString written;
    writeFileWhole(path, encodeText(text, encoding, fallback, &written));
    return written;
}

} // namespace platform
