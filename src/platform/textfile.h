#pragma once

#include <QByteArray>
#include <QString>

#include <memory>
#include <stdexcept>

class QSaveFile;

namespace platform {

// A text encoding by the name Qt's converters know ("windows-1252", "UTF-8", "Shift_JIS"...),
// and whether the file starts with a byte order mark.
struct TextEncoding {
    QByteArray name;
    bool byteOrderMark = false;

    static TextEncoding windows1252() { return {QByteArrayLiteral("windows-1252"), false}; }
    static TextEncoding utf8() { return {QByteArrayLiteral("UTF-8"), false}; }

    // True for UTF-8, UTF-16 and UTF-32, which hold every character.
    bool isUnicode() const;
    friend bool operator==(const TextEncoding&, const TextEncoding&) = default;
};

// True when every character of the text is ASCII.
bool isAscii(QStringView text);
// True when every byte is below 0x80.
bool isAscii(QByteArrayView bytes);

// The encoding an HTML page's <meta charset> or http-equiv Content-Type names, as a browser
// reads it (ISO-8859-1 and US-ASCII are read as Windows-1252, a UTF-16 label as UTF-8).
// An empty name for a label that no converter knows.
TextEncoding encodingForLabel(QByteArrayView label);

// What a character that the encoding cannot hold becomes.
enum class Unrepresentable {
    CharacterReference, // &#x2605; for HTML, PHP and text files
    JavaScriptEscape,   // \u2605 for script files
};

// What one character becomes where it cannot stand as it is: "&#x2605;", or "\\u2605" (two
// escapes for a character beyond 16 bits).
QString fallbackFor(char32_t character, Unrepresentable fallback);

// A file that could not be read or written; reason is the system's explanation.
class TextFileError : public std::runtime_error {
public:
    enum class Operation { Read, Write };
    TextFileError(Operation operation, const QString& path, const QString& reason);

    Operation operation;
    QString path;
    QString reason;
};

struct TextFile {
    QString text;
    TextEncoding encoding;
};

// Reads a whole regular file's bytes. Throws TextFileError.
QByteArray readFileBytes(const QString& path);

// Reads a whole file as text: by its byte order mark, else as UTF-8 when it is valid UTF-8,
// else as Windows-1252. Line endings stay as they are. Throws TextFileError.
TextFile readTextFile(const QString& path);
// The same reading rules on bytes already in memory.
TextFile decodeText(const QByteArray& data);

// The text with every character the encoding cannot hold replaced as the fallback says (half
// a surrogate pair, which no encoding holds, becomes U+FFFD in UTF-8, -16 and -32): the text
// exactly as it will stand in the file.
QString representable(const QString& text, const TextEncoding& encoding,
                      Unrepresentable fallback = Unrepresentable::CharacterReference);

// The bytes writeTextFile puts in a file for the text; the encoding must be one a converter
// knows. written, when given, receives the text as it stands in those bytes.
QByteArray encodeText(const QString& text, const TextEncoding& encoding,
                      Unrepresentable fallback = Unrepresentable::CharacterReference,
                      QString* written = nullptr);

// The one path by which the program writes a file: project files, every file of a site, copies
// and the pages Insert Code rewrites. The content goes into a temporary file beside the file,
// unbuffered, each write checked; only when every byte is written is the temporary file put
// in place of the file. On any failure the old file stays as it was, and the error names the
// file and the operating system's reason.
class WholeFileWriter {
public:
    // Throws TextFileError when the temporary file cannot be made.
    explicit WholeFileWriter(const QString& path);
    ~WholeFileWriter();
    WholeFileWriter(const WholeFileWriter&) = delete;
    WholeFileWriter& operator=(const WholeFileWriter&) = delete;

    // Writes all the bytes or throws TextFileError (and the file stays as it was).
    void write(const char* data, qint64 size);
    void write(const QByteArray& bytes) { write(bytes.constData(), bytes.size()); }
    // Puts the written content in place of the file; throws TextFileError when it cannot.
    void commit();

private:
    [[noreturn]] void fail(const QString& reason);

    QString m_path;
    std::unique_ptr<QSaveFile> m_file;
};

// The reason for a file that could not be written because its folder takes no change: names
// the folder, with the system's reason.
QString folderDeniedReason(const QString& folder, const QString& reason);

// Writes the bytes whole through WholeFileWriter. Throws TextFileError.
void writeFileWhole(const QString& path, const QByteArray& bytes);

// The system's words for an error number ("No space left on device").
QString systemReason(int errorNumber);

namespace testing {
// Makes the write path behave as on a file system with this many bytes free: once they are
// used, every write fails with "No space left on device". A negative number ends it.
void simulateFreeSpace(qint64 bytes);
} // namespace testing

// Writes the text whole (or leaves the file as it was) in the encoding, with characters it
// cannot hold replaced as the fallback says, and returns the text as it now stands in the file.
// Throws TextFileError.
QString writeTextFile(const QString& path, const QString& text, const TextEncoding& encoding,
                      Unrepresentable fallback = Unrepresentable::CharacterReference);

} // namespace platform
