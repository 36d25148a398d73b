// Reading and writing whole text files in their encoding.

#include "apptest.h"
#include "resourcefixture.h"
#include "smallfilesystem.h"

#include "platform/textfile.h"

#include <QDir>
#include <QFileInfo>
#include <QStringDecoder>
#include <QTemporaryDir>

#include <sys/stat.h>
#include <unistd.h>

using platform::TextEncoding;
using platform::TextFileError;
using platform::Unrepresentable;

// Qt Test runs each private slot as a test function, and a slot named with a _data suffix fills
// the rows that its namesake then runs once per row through QFETCH.
class TestTextFile : public QObject {
    Q_OBJECT

private slots:
    void textEndsInTheInitialState_data();
    void textEndsInTheInitialState();
    void reading_data();
    void reading();
    void readingMissingFile();
    void readingFolder();
    void writing_data();
    void writing();
    void writingKeepsByteOrderMark_data();
    void writingKeepsByteOrderMark();
    void writingUnpairedSurrogates_data();
    void writingUnpairedSurrogates();
    void writingReplacesWholeFile();
    void writingIntoMissingFolder();
    void fullDiskKeepsTheOldFile_data();
    void fullDiskKeepsTheOldFile();
    void fullFileSystem();
    void folderThatRefusesTheTemporaryFile();
    void readingWhatIsNotARegularFile();
    void labels_data();
    void labels();

private:
    // Scratch folder shared by most tests in this class. Tests that reuse a file name overwrite
    // it, so each one writes its input before reading it.
    QTemporaryDir m_folder;
};

// Each row gives the bytes on disk and what readTextFile must report for them: the text, the
// encoding name and whether a byte order mark was found. Rows with no mark are reported as UTF-8
// when the bytes are valid UTF-8, and as windows-1252 otherwise.
void TestTextFile::reading_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QByteArray>("encoding");
    QTest::addColumn<bool>("byteOrderMark");
    // An empty file has nothing to detect and is reported as UTF-8 with no mark.
    QTest::newRow("empty") << QByteArray() << QString() << QByteArray("UTF-8") << false;
    // Mixed line endings come back exactly as stored. Reading does not normalize \r\n, \r or \n.
    QTest::newRow("ASCII") << QByteArray("a\r\nb\rc\n") << "a\r\nb\rc\n"
                           << QByteArray("UTF-8") << false;
    QTest::newRow("UTF-8") << QByteArray("caf\xc3\xa9 \xe2\x98\x85") << "caf\u00E9 \u2605"
                           << QByteArray("UTF-8") << false;
    QTest::newRow("UTF-8 with BOM")
        << QByteArray("\xef\xbb\xbf\xc3\xa9") << "\u00E9" << QByteArray("UTF-8") << true;
    // The length is given because the bytes contain zero bytes, which would end a plain C string
    // early.
    QTest::newRow("UTF-16LE with BOM")
        << QByteArray("\xff\xfe\x41\x00\x05\x26", 6) << "A\u2605" << QByteArray("UTF-16LE") << true;
    QTest::newRow("Windows-1252") << QByteArray("caf\xe9 \x80 \x93q\x94")
                                  << "caf\u00E9 \u20AC \u201Cq\u201D" << QByteArray("windows-1252")
                                  << false;
    // The last byte begins a UTF-8 sequence that never finishes. That makes the whole file invalid
    // UTF-8, so it falls back to windows-1252, where the byte is one character of its own.
    QTest::newRow("truncated UTF-8 is Windows-1252")
        << QByteArray("ab\xc3") << "ab\u00C3" << QByteArray("windows-1252") << false;
}

// Each row checks both directions. The read must match the expected text and encoding, and writing
// the text back in the encoding that was read must rebuild the original bytes, including any mark
// and the empty file.
void TestTextFile::reading()
{
    QFETCH(QByteArray, bytes);
    QFETCH(QString, text);
    QFETCH(QByteArray, encoding);
    QFETCH(bool, byteOrderMark);
    const QString path = m_folder.filePath("read.txt");
    writeBytes(path, bytes);
    const platform::TextFile file = platform::readTextFile(path);
    QCOMPARE(file.text, text);
    QCOMPARE(file.encoding.name, encoding);
    QCOMPARE(file.encoding.byteOrderMark, byteOrderMark);
    // Written back in the encoding it was read in, the file is the same byte for byte.
    platform::writeTextFile(path, file.text, file.encoding);
    QCOMPARE(readBytes(path), bytes);
}

// The error names the operation and the exact path. Its reason carries the system's text, checked
// here only for the part that names the cause.
void TestTextFile::readingMissingFile()
{
    const QString path = m_folder.filePath("missing.txt");
    try {
        platform::readTextFile(path);
        // This line is reached only if the read did not throw.
        QFAIL("no error");
    } catch (const TextFileError& error) {
        QCOMPARE(error.operation, TextFileError::Operation::Read);
        QCOMPARE(error.path, path);
        QVERIFY2(error.reason.contains("No such file"), qPrintable(error.reason));
    }
}

// Reading a folder path also throws TextFileError.
void TestTextFile::readingFolder()
{
    QVERIFY_THROWS_EXCEPTION(TextFileError, platform::readTextFile(m_folder.path()));
}

void TestTextFile::writing_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("fallback");
    QTest::addColumn<QByteArray>("bytes");
    const int reference = int(Unrepresentable::CharacterReference);
    const int script = int(Unrepresentable::JavaScriptEscape);
    // Characters that windows-1252 has are written as their single bytes, with no fallback used.
    QTest::newRow("held") << "caf\u00E9 \u20AC\r\n" << reference << QByteArray("caf\xe9 \x80\r\n");
    QTest::newRow("star as reference") << "a\u2605b" << reference << QByteArray("a&#x2605;b");
    QTest::newRow("beyond 16 bits as reference")
        << "\U0001F600" << reference << QByteArray("&#x1F600;");
    QTest::newRow("star as script escape") << "a\u2605b" << script << QByteArray("a\\u2605b");
    QTest::newRow("beyond 16 bits as script escapes")
        << "\U0001F600" << script << QByteArray("\\uD83D\\uDE00");
    QTest::newRow("Greek") << "\u03B1\u03B2" << reference << QByteArray("&#x3B1;&#x3B2;");
    // All 128 codes from 0 to 0x7F, control characters included, pass unchanged, so their Latin-1
    // bytes are the expected file.
    QString ascii;
    for (char16_t c = 0; c < 0x80; ++c)
        ascii += QChar(c);
    QTest::newRow("every ASCII character") << ascii << reference << ascii.toLatin1();
    // Five thousand plain characters put the one character needing work far from the start of the
    // text.
    const QString plain(5000, QLatin1Char('a'));
    QTest::newRow("long ASCII, then a held character")
        << plain + QChar(0x20AC) << reference << plain.toLatin1() + "\x80";
    QTest::newRow("long ASCII, then one to replace")
        << plain + QChar(0x2605) << script << plain.toLatin1() + "\\u2605";
}

void TestTextFile::writing()
{
    QFETCH(QString, text);
    QFETCH(int, fallback);
    QFETCH(QByteArray, bytes);
    const QString path = m_folder.filePath("written.txt");
    const QString written =
        platform::writeTextFile(path, text, TextEncoding::windows1252(), Unrepresentable(fallback));
    QCOMPARE(readBytes(path), bytes);
    QCOMPARE(written, platform::readTextFile(path).text);
}

// Every row is written with the mark requested. The expected bytes begin with the mark even when
// the text is empty.
void TestTextFile::writingKeepsByteOrderMark_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QByteArray>("encoding");
    QTest::addColumn<QByteArray>("bytes");
    QTest::newRow("UTF-8") << "\u2605" << QByteArray("UTF-8")
                           << QByteArray("\xef\xbb\xbf\xe2\x98\x85");
    QTest::newRow("empty UTF-8") << "" << QByteArray("UTF-8") << QByteArray("\xef\xbb\xbf");
    QTest::newRow("empty UTF-16LE") << "" << QByteArray("UTF-16LE") << QByteArray("\xff\xfe");
    // The length is given because the UTF-16BE form of "A" starts with a zero byte.
    QTest::newRow("UTF-16BE") << "A" << QByteArray("UTF-16BE")
                              << QByteArray("\xfe\xff\x00"
                                            "A",
                                            4);
    // A text that itself begins with U+FEFF is written with the mark and then that character
    // again, so the text's first character is not mistaken for the mark.
    QTest::newRow("text starting with U+FEFF") << QStringLiteral("\uFEFFx") << QByteArray("UTF-8")
                                               << QByteArray("\xef\xbb\xbf\xef\xbb\xbfx");
}

void TestTextFile::writingKeepsByteOrderMark()
{
    QFETCH(QString, text);
    QFETCH(QByteArray, encoding);
    QFETCH(QByteArray, bytes);
    const QString path = m_folder.filePath("bom.txt");
    // The braces build a TextEncoding from a name and the mark flag.
    platform::writeTextFile(path, text, {encoding, true});
    QCOMPARE(readBytes(path), bytes);
    // Read back in the same encoding, even when there is no text to tell it by.
    const platform::TextFile read = platform::readTextFile(path);
    QCOMPARE(read.text, text);
    // The whole TextEncoding is compared, name and mark together. An empty UTF-16LE file holds
    // only its mark, and the mark alone must identify the encoding.
    QCOMPARE(read.encoding, (TextEncoding{encoding, true}));
}

void TestTextFile::writingUnpairedSurrogates_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("written");
    QTest::addColumn<bool>("byteOrderMark");
    // These are the two halves of one surrogate pair, used here as lone QChars.
    const QChar high(0xD83D);
    const QChar low(0xDE00);
    // Each half without its partner becomes U+FFFD.
    QTest::newRow("high alone") << QStringLiteral("a") + high + u'b' << "a\uFFFDb" << false;
    QTest::newRow("low alone, marked") << QStringLiteral("a") + low << "a\uFFFD" << true;
    // A full pair followed by a lone high half keeps the pair and replaces only the last half.
    QTest::newRow("high at the end")
        << QStringLiteral("\U0001F600") + high << "\U0001F600\uFFFD" << false;
    // A low half before a high half is not a pair, so each half is replaced on its own.
    QTest::newRow("reversed pair") << QString(low) + high << "\uFFFD\uFFFD" << false;
}

// The same expectation holds in UTF-8 and UTF-16LE, in both the returned text and the text read
// back.
void TestTextFile::writingUnpairedSurrogates()
{
    QFETCH(QString, text);
    QFETCH(QString, written);
    QFETCH(bool, byteOrderMark);
    // Half a pair cannot be written in any Unicode encoding; the text reported as written is
    // the one the file holds.
    for (const QByteArray& encoding : {QByteArray("UTF-8"), QByteArray("UTF-16LE")}) {
        // UTF-16LE is tried only for rows that ask for a mark. In these tests a file with no mark
        // is read back as UTF-8 or windows-1252, never as UTF-16.
        if (encoding != "UTF-8" && !byteOrderMark)
            continue;
        // Each pass overwrites the same file.
        const QString path = m_folder.filePath("surrogates.txt");
        QCOMPARE(platform::writeTextFile(path, text, {encoding, byteOrderMark}), written);
        QCOMPARE(platform::readTextFile(path).text, written);
    }
}

// A 1000-byte file replaced by five bytes must keep no tail of its old content.
void TestTextFile::writingReplacesWholeFile()
{
    const QString path = m_folder.filePath("long.txt");
    writeBytes(path, QByteArray(1000, 'x'));
    platform::writeTextFile(path, "short", TextEncoding::windows1252());
    QCOMPARE(readBytes(path), QByteArray("short"));
}

// Folders along the path are not created. The write fails with a Write error, and nothing is left
// at the target.
void TestTextFile::writingIntoMissingFolder()
{
    const QString path = m_folder.filePath("no/such/folder/file.txt");
    try {
        platform::writeTextFile(path, "x", TextEncoding::windows1252());
        QFAIL("no error");
    } catch (const TextFileError& error) {
        QCOMPARE(error.operation, TextFileError::Operation::Write);
        QCOMPARE(error.path, path);
        QVERIFY(!error.reason.isEmpty());
    }
    QVERIFY(!QFileInfo::exists(path));
}

// The files of a folder other than the one expected: what a write that failed left behind.
QStringList strayFiles(const QString& folder, const QStringList& expected)
{
    // Hidden is included so that dot-named files count too. removeAll drops every entry matching
    // each expected name, and whatever remains is reported.
    QStringList stray = QDir(folder).entryList(QDir::Files | QDir::Hidden);
    for (const QString& name : expected)
        stray.removeAll(name);
    return stray;
}

// free is the simulated room in bytes, and size is the text length. In windows-1252 each 'n' is
// one byte, so size is also the file size. The rows cover no room at all, a write cut off after
// 8192 of 20000 bytes, and room short by exactly one byte for 100.
void TestTextFile::fullDiskKeepsTheOldFile_data()
{
    QTest::addColumn<qint64>("free");
    QTest::addColumn<int>("size");
    QTest::newRow("no room at all") << qint64(0) << 100;
    QTest::newRow("cut after 8 KiB") << qint64(8192) << 20000;
    QTest::newRow("one byte short") << qint64(99) << 100;
}

void TestTextFile::fullDiskKeepsTheOldFile()
{
    QFETCH(qint64, free);
    QFETCH(int, size);
    // The seam under the write path: every file the program writes goes through it.
    const QTemporaryDir folder;
    const QString path = folder.filePath("page.html");
    writeBytes(path, "the old page");
    // The limit is lifted with -1 in both branches, and before any check. QFAIL and a failed
    // QCOMPARE leave the function, and the limit would otherwise stay in force for later tests.
    platform::testing::simulateFreeSpace(free);
    try {
        platform::writeTextFile(path, QString(size, QLatin1Char('n')), TextEncoding::windows1252());
        platform::testing::simulateFreeSpace(-1);
        QFAIL("a short write was reported as done");
    } catch (const TextFileError& error) {
        platform::testing::simulateFreeSpace(-1);
        QCOMPARE(error.operation, TextFileError::Operation::Write);
        QCOMPARE(error.path, path);
        // The reason is the system's text for a full device.
        QCOMPARE(error.reason, QStringLiteral("No space left on device"));
    }
    // After the failure, the target still holds its old bytes, and no partial or temporary file is
    // left in the folder.
    QCOMPARE(readBytes(path), QByteArray("the old page"));
    QCOMPARE(strayFiles(folder.path(), {"page.html"}), QStringList());
    // With room again, the same write goes through whole.
    platform::writeTextFile(path, QString(size, QLatin1Char('n')), TextEncoding::windows1252());
    QCOMPARE(readBytes(path), QByteArray(size, 'n'));
}

void TestTextFile::fullFileSystem()
{
    // The real thing: a file system of 64 KiB, with an old file on it.
    SmallFileSystem disk(64 * 1024);
    // The test is skipped when the small file system cannot be mounted, and the reason is
    // reported.
    if (!disk.isMounted())
        QSKIP(qPrintable(disk.whyNot()));
    const QString path = disk.path() + "/lgsignup.php";
    writeBytes(path, QByteArray(4096, 'o'));
    // Both sizes, 200 KiB and 70 KiB, exceed the whole 64 KiB file system. After each failure, the
    // old 4096 bytes and the folder listing must be unchanged.
    for (const int size : {200 * 1024, 70 * 1024}) {
        try {
            platform::writeTextFile(path, QString(size, QLatin1Char('n')),
                                    TextEncoding::windows1252());
            QFAIL("a short write was reported as done");
        } catch (const TextFileError& error) {
            QCOMPARE(error.path, path);
            QCOMPARE(error.reason, QStringLiteral("No space left on device"));
        }
        QCOMPARE(readBytes(path), QByteArray(4096, 'o'));
        QCOMPARE(strayFiles(disk.path(), {"lgsignup.php"}), QStringList());
    }
    // A file that fits replaces the old one.
    platform::writeTextFile(path, QString(20000, QLatin1Char('n')), TextEncoding::windows1252());
    QCOMPARE(readBytes(path), QByteArray(20000, 'n'));
}

void TestTextFile::folderThatRefusesTheTemporaryFile()
{
    // The new content goes into a temporary file beside the old one; a folder that allows no
    // new file keeps the old one and is named as the cause.
    SmallFileSystem readOnly(64 * 1024, true);
    if (readOnly.isMounted()) {
        try {
            platform::writeTextFile(readOnly.path() + "/x.txt", "x", TextEncoding::windows1252());
            QFAIL("written on a read-only file system");
        } catch (const TextFileError& error) {
            // The reason names the folder and adds the system's text in parentheses.
            QCOMPARE(error.reason, QStringLiteral("its folder \"%1\" does not allow changes "
                                                  "(Read-only file system)")
                                       .arg(readOnly.path()));
        }
    }

    // A writable file in a locked folder, and a locked file in a writable folder, as a user
    // sees them (when the test runs as root, as the user "nobody").
    const QString folder = m_folder.filePath("locked");
    QVERIFY(QDir().mkdir(folder));
    QVERIFY(writeBytes(folder + "/page.html", "old"));
    const QString open = m_folder.filePath("open");
    QVERIFY(QDir().mkdir(open));
    QVERIFY(writeBytes(open + "/page.html", "old"));
    // Root ignores permission bits. When running as root, the test therefore gives these paths to
    // the user id held in nobody and then acts as that user.
    const bool root = ::geteuid() == 0;
    const uid_t nobody = 65534;
    for (const QString& path :
         {m_folder.path(), folder, folder + "/page.html", open, open + "/page.html"})
        QVERIFY(!root || ::chown(QFile::encodeName(path).constData(), nobody, nobody) == 0);
    // A folder with mode 0555 allows no new entries, while the file already inside it keeps its
    // own write permission.
    QVERIFY(::chmod(QFile::encodeName(folder).constData(), 0555) == 0);
    // Mode 0444 locks this file while its folder stays writable.
    QVERIFY(::chmod(QFile::encodeName(open + "/page.html").constData(), 0444) == 0);
    // The real and effective ids become nobody, but the saved id stays 0. That is what allows the
    // switch back to root afterwards.
    if (root)
        QVERIFY(::setresuid(nobody, nobody, 0) == 0);
    QString lockedFolderReason;
    QString lockedFileReason;
    // An existing file and a new file in the locked folder must both fail with the folder as the
    // cause. Each reason ends with a newline so that both can be compared at once.
    for (const QString& path : {folder + "/page.html", folder + "/new.html"}) {
        try {
            platform::writeTextFile(path, "new", TextEncoding::windows1252());
        } catch (const TextFileError& error) {
            lockedFolderReason += error.reason + QLatin1Char('\n');
        }
    }
    try {
        platform::writeTextFile(open + "/page.html", "new", TextEncoding::windows1252());
    } catch (const TextFileError& error) {
        lockedFileReason = error.reason;
    }
    // Root and the folder's mode are restored before any comparison. A failed QCOMPARE returns
    // early and would otherwise leave the process as nobody and leave a folder that cannot be
    // cleaned up.
    if (root)
        QVERIFY(::setresuid(0, 0, 0) == 0);
    ::chmod(QFile::encodeName(folder).constData(), 0755);
    const QString expected =
        QStringLiteral("its folder \"%1\" does not allow changes (Permission denied)\n")
            .arg(folder);
    QCOMPARE(lockedFolderReason, expected + expected);
    QCOMPARE(readBytes(folder + "/page.html"), QByteArray("old"));
    QVERIFY(!QFileInfo::exists(folder + "/new.html"));
    // The file itself is the cause: its folder is not blamed.
    QVERIFY2(!lockedFileReason.isEmpty() && !lockedFileReason.contains("folder"),
             qPrintable(lockedFileReason));
    QCOMPARE(readBytes(open + "/page.html"), QByteArray("old"));
}

void TestTextFile::readingWhatIsNotARegularFile()
{
    // A pipe would block the read forever and a device could be read without end.
    const QString fifo = m_folder.filePath("pipe");
    // The named pipe has no writer, which is the case the first comment describes.
    QVERIFY(::mkfifo(QFile::encodeName(fifo).constData(), 0600) == 0);
    // A pipe and an endless device must both be refused with the same reason.
    for (const QString& path : {fifo, QStringLiteral("/dev/zero")}) {
        try {
            platform::readTextFile(path);
            QFAIL("read something that is not a file");
        } catch (const TextFileError& error) {
            QCOMPARE(error.reason, QStringLiteral("not a regular file"));
        }
    }
}

// Each row maps a label to the name of the encoding chosen for it. An empty name means the label
// is not accepted. The rows show that surrounding spaces and letter case are ignored, that the
// utf-16 label gives UTF-8, and that the Latin-1 and ASCII labels give windows-1252.
void TestTextFile::labels_data()
{
    QTest::addColumn<QByteArray>("label");
    QTest::addColumn<QByteArray>("name");
    QTest::newRow("utf-8") << QByteArray("utf-8") << QByteArray("UTF-8");
    QTest::newRow("UTF8 spaced") << QByteArray(" UTF8 ") << QByteArray("UTF-8");
    QTest::newRow("utf-16 means UTF-8") << QByteArray("utf-16") << QByteArray("UTF-8");
    QTest::newRow("iso-8859-1 means Windows-1252")
        << QByteArray("ISO-8859-1") << QByteArray("windows-1252");
    QTest::newRow("us-ascii means Windows-1252")
        << QByteArray("us-ascii") << QByteArray("windows-1252");
    QTest::newRow("windows-1252") << QByteArray("Windows-1252") << QByteArray("windows-1252");
    QTest::newRow("shift_jis") << QByteArray("Shift_JIS") << QByteArray("shift_jis");
    QTest::newRow("unknown") << QByteArray("no-such-charset") << QByteArray();
    // Every UTF-7 label is refused, under any of its names.
    QTest::newRow("utf-7 is not read by browsers") << QByteArray("utf-7") << QByteArray();
    QTest::newRow("utf7") << QByteArray("UTF7") << QByteArray();
    QTest::newRow("another name of UTF-7") << QByteArray("unicode-1-1-utf-7") << QByteArray();
    QTest::newRow("empty") << QByteArray() << QByteArray();
}

void TestTextFile::labels()
{
    QFETCH(QByteArray, label);
    QFETCH(QByteArray, name);
    // Only the name is compared. For refused labels it is empty.
    QCOMPARE(platform::encodingForLabel(label).name, name);
}

// A stateful encoding ends a text back in plain ASCII, so that what follows the text (another
// file's text, a line a reader appends) reads as written.
void TestTextFile::textEndsInTheInitialState_data()
{
    QTest::addColumn<QByteArray>("encoding");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QByteArray>("bytes");
    // The text ends in kanji, so the bytes end with the escape back to ASCII.
    QTest::newRow("ISO-2022-JP ending in kanji")
        << QByteArray("iso-2022-jp") << QString::fromUtf8("a\u65E5\u672C")
        << QByteArray("a\x1b$BF|K\\\x1b(B");
    // Here the shift back comes before the final "b", and nothing is appended after it.
    QTest::newRow("ISO-2022-JP ending in ASCII")
        << QByteArray("iso-2022-jp") << QString::fromUtf8("\u65E5b")
        << QByteArray("\x1b$BF|\x1b(Bb");
    // ESC cannot stand for itself where it starts the shifts: it becomes a reference.
    QTest::newRow("ISO-2022-JP with an escape character")
        << QByteArray("iso-2022-jp") << QString::fromUtf8("\x1b\u65E5")
        << QByteArray("&#x1B;\x1b$BF|\x1b(B");
    // KOI8-R uses one byte per character and has no shift state, so nothing is added after its
    // byte.
    QTest::newRow("a stateless encoding gains nothing")
        << QByteArray("koi8-r") << QString::fromUtf8("\u0416") << QByteArray("\xf6");
}

// encodeText fills written with the text as encoded, for example with ESC turned into a reference.
// Bytes decoded after the encoded text must read as plain ASCII. If the text ended still shifted,
// " x" would decode as part of the kanji run.
void TestTextFile::textEndsInTheInitialState()
{
    QFETCH(QByteArray, encoding);
    QFETCH(QString, text);
    QFETCH(QByteArray, bytes);
    QString written;
    const QByteArray encoded = platform::encodeText(text, {encoding, false},
                                                    Unrepresentable::CharacterReference, &written);
    QCOMPARE(encoded, bytes);
    QStringDecoder decoder(encoding.constData());
    QCOMPARE(decoder.decode(encoded + " x"), written + " x");
}

TANDEO_TEST_MAIN(TestTextFile)
#include "tst_textfile.moc"
