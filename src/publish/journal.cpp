#include "publish/journal.h"

#include "platform/textfile.h"
#include "publish/transfer.h"

#include <QBuffer>
#include <QFile>
#include <QHash>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonValue>
#include <QSet>
#include <QTemporaryDir>

#include <algorithm>
#include <vector>

namespace publish {

namespace {

// Whether a cell is text a visitor typed freely, which a spreadsheet must not run as a formula.
enum class Cell { Exact, Guarded };

// A value as one CSV cell. An exact cell keeps the value byte for byte (an address that begins
// with "-" or "=" is still that address when imported elsewhere); a guarded one starts with an
// apostrophe when a spreadsheet would take it for a formula.
QString cell(const QString& value, Cell kind = Cell::Exact)
{
    QString text = value;
    for (QChar& c : text) {
        const char16_t u = c.unicode();
        if ((u < 0x20 && u != u'\t' && u != u'\n' && u != u'\r') || (u >= 0x7F && u <= 0x9F))
            c = QChar::ReplacementCharacter;
    }
    static const QString formulaStarts = QStringLiteral("=+-@\t\r");
    if (kind == Cell::Guarded && !text.isEmpty() && formulaStarts.contains(text.front()))
        text.prepend(QLatin1Char('\''));
    const bool quote = text.contains(QLatin1Char(',')) || text.contains(QLatin1Char('"')) ||
                       text.contains(QLatin1Char('\n')) || text.contains(QLatin1Char('\r')) ||
                       text.contains(QLatin1Char(';'));
    if (!quote)
        return text;
    text.replace(QLatin1Char('"'), QStringLiteral("\"\""));
    return QLatin1Char('"') + text + QLatin1Char('"');
}

// A text member, or the number as text (a choice may come as one).
QString member(const QJsonObject& object, const char* key)
{
    const QJsonValue value = object.value(QLatin1StringView(key));
    if (value.isDouble())
        return QString::number(value.toDouble(), 'g', 15);
    return value.toString();
}

} // namespace

namespace {

// The longest line a journal entry can take; the script writes a few hundred bytes.
constexpr qint64 kLongestLine = 64 * 1024;

// A journal's lines read a piece at a time from its device, however large the file: a line
// longer than any entry is passed over without being held, and reported as too long.
class LineReader {
public:
    explicit LineReader(QIODevice& device) : m_device(device) {}

    // The next line without its end, or false at the end of the file.
    bool next(QByteArray& line, bool& tooLong)
    {
        bool skipping = false;
        for (;;) {
            const qsizetype end = m_buffer.indexOf('\n', m_start);
            if (end >= 0 || m_atEnd) {
                const qsizetype stop = end >= 0 ? end : m_buffer.size();
                if (end < 0 && stop == m_start && !skipping)
                    return false;
                tooLong = skipping || stop - m_start > kLongestLine;
                line = tooLong ? QByteArray() : m_buffer.mid(m_start, stop - m_start);
                m_start = end >= 0 ? end + 1 : stop;
                return true;
            }
            if (m_buffer.size() - m_start > kLongestLine) {
                skipping = true;
                m_start = m_buffer.size();
            }
            m_buffer.remove(0, m_start);
            m_start = 0;
            const qsizetype kept = m_buffer.size();
            m_buffer.resize(kept + kPiece);
            const qint64 read = m_device.read(m_buffer.data() + kept, kPiece);
            m_buffer.resize(kept + std::max<qint64>(read, 0));
            m_atEnd = read <= 0;
        }
    }

private:
    static constexpr qint64 kPiece = 256 * 1024;
    QIODevice& m_device;
    QByteArray m_buffer;
    qsizetype m_start = 0; // of the next line in the buffer
    bool m_atEnd = false;
};

// The entry a line holds; false for a line that is no sign-up's JSON object.
bool readEntry(const QByteArray& line, Signup& s)
{
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(line, &error);
    const QJsonObject object = document.object();
    if (error.error != QJsonParseError::NoError || !document.isObject() ||
        !object.value(QLatin1StringView("time")).isString() ||
        !object.value(QLatin1StringView("email")).isString())
        return false;
    s.time = member(object, "time");
    s.fname = member(object, "fname");
    s.email = member(object, "email");
    s.choice = member(object, "choice");
    s.page = member(object, "page");
    s.mailed = object.value(QLatin1StringView("mailed")).toBool();
    s.id = member(object, "id");
    s.attempt = std::max(1, object.value(QLatin1StringView("attempt")).toInt(1));
    return true;
}

// The first line of every data file of the sign-up script, which prints nothing when asked for.
const QByteArray kGuardLine = QByteArrayLiteral("<?php exit; ?>");

// Every entry of one journal file in order to `entry`, and the number of every damaged line
// to `damaged`. Blank lines and the guard line (line 1, and again wherever a journal that was
// emptied began anew) are neither.
template <typename Entry, typename Damaged>
void eachEntry(QIODevice& journal, Entry entry, Damaged damaged)
{
    LineReader reader(journal);
    QByteArray line;
    bool tooLong = false;
    Signup s;
    for (qsizetype number = 1; reader.next(line, tooLong); ++number) {
        if (tooLong) {
            damaged(number);
            continue;
        }
        line = line.trimmed();
        if (line.isEmpty() || line == kGuardLine || (number == 1 && line.startsWith("<?php")))
            continue;
        if (readEntry(line, s))
            entry(s);
        else
            damaged(number);
    }
}

// The row of one sign-up in the CSV, with its line end.
QString csvRow(const Signup& s)
{
    return QStringList{cell(s.time),  cell(s.fname, Cell::Guarded),
                       cell(s.email), cell(s.choice, Cell::Guarded),
                       cell(s.page),  s.mailed ? QStringLiteral("yes") : QStringLiteral("no")}
               .join(QLatin1Char(',')) +
           QStringLiteral("\r\n");
}

const QString kCsvHeader = QStringLiteral("Time (UTC),First name,E-mail,Choice,Page,Mailed\r\n");

// Folds each later attempt to deliver a sign-up into the sign-up's row, over readings of the
// same entries in the same order, holding only the sign-ups that were tried again: the
// first reading notes them, a second which attempts follow which sign-up and whether one
// delivered it, and each later reading gives the rows. An attempt folds into the latest
// sign-up of its id before it; one with no such sign-up keeps a row of its own.
class Folding {
public:
    void noteAttempt(const Signup& e)
    {
        if (e.attempt > 1 && !e.id.isEmpty())
            m_retried.insert(e.id);
    }
    bool anyRetried() const { return !m_retried.isEmpty(); }

    void noteOrder(const Signup& e)
    {
        if (e.id.isEmpty() || !m_retried.contains(e.id))
            return;
        if (e.attempt == 1) {
            m_latest.insert(e.id, m_delivered.size());
            m_delivered.push_back(e.mailed);
        } else if (const auto row = m_latest.constFind(e.id); row != m_latest.cend()) {
            m_delivered[*row] = m_delivered[*row] || e.mailed;
        }
    }

    // Starts a reading of the rows.
    void restart()
    {
        m_next = 0;
        m_seen.clear();
    }
    // False for an attempt that folds into its sign-up's row; a sign-up's row is marked
    // delivered when any of its attempts was.
    bool row(Signup& e)
    {
        if (e.id.isEmpty() || !m_retried.contains(e.id))
            return true;
        if (e.attempt == 1) {
            e.mailed = m_delivered[m_next++];
            m_seen.insert(e.id);
            return true;
        }
        return !m_seen.contains(e.id);
    }

private:
    QSet<QString> m_retried;
    QHash<QString, qsizetype> m_latest; // a retried sign-up's id -> its latest row so far
    std::vector<bool> m_delivered;      // of each retried sign-up's row, in order
    qsizetype m_next = 0;
    QSet<QString> m_seen;
};

} // namespace

QList<Signup> readJournal(const QByteArray& journal, QList<qsizetype>* damaged)
{
    QList<Signup> signups;
    QByteArray bytes = journal;
    QBuffer device(&bytes);
    device.open(QIODevice::ReadOnly);
    eachEntry(
        device, [&](const Signup& s) { signups << s; },
        [&](qsizetype number) {
            if (damaged)
                damaged->append(number);
        });
    return signups;
}

QString signupsCsv(const QList<Signup>& signups)
{
    QString out = kCsvHeader;
    for (const Signup& s : signups)
        out += csvRow(s);
    return out;
}

QString signupsSavedMessage(const SignupsSummary& summary, const QString& path)
{
    const qsizetype count = summary.count;
    QString text = count == 1 ? QStringLiteral("1 sign-up saved in %1").arg(path)
                              : QStringLiteral("%1 sign-ups saved in %2").arg(count).arg(path);
    if (count == 0) {
        text += QLatin1Char('.');
    } else {
        text += QStringLiteral(", from %1 on.").arg(summary.since);
        const qsizetype undelivered = summary.undelivered;
        if (undelivered == 0)
            text += QStringLiteral(" All were delivered to the autoresponder.");
        else
            text += (undelivered == 1 ? QStringLiteral(" 1 was not delivered to the autoresponder")
                                      : QStringLiteral(" %1 were not delivered to the "
                                                       "autoresponder")
                                            .arg(undelivered)) +
                    QStringLiteral(": the CSV marks them \"no\" in the column Mailed; add them "
                                   "there by hand.");
    }
    const qsizetype damaged = summary.damagedCount;
    if (damaged == 0)
        return text;
    // Named one by one, up to a handful: the owner can look them up in the journal.
    constexpr qsizetype shown = 10;
    QString lines = summary.damaged.mid(0, shown).join(QStringLiteral(", "));
    if (damaged > shown)
        lines += QStringLiteral(" and %1 more").arg(damaged - shown);
    return text +
           (damaged == 1 ? QStringLiteral(" 1 line of the journal could not be read, so it is "
                                          "not in the CSV: %1.")
                               .arg(lines)
                         : QStringLiteral(" %1 lines of the journal could not be read, so they "
                                          "are not in the CSV: %2.")
                               .arg(damaged)
                               .arg(lines)) +
           QStringLiteral(" The journal on the server still has them as they are.");
}

QString signupsSavedMessage(const QList<Signup>& signups, const QString& path,
                            const QStringList& damaged)
{
    SignupsSummary summary;
    summary.count = signups.size();
    summary.undelivered =
        std::count_if(signups.cbegin(), signups.cend(), [](const Signup& s) { return !s.mailed; });
    if (!signups.isEmpty())
        summary.since = signups.constFirst().time.left(10);
    summary.damaged = damaged;
    summary.damagedCount = damaged.size();
    return signupsSavedMessage(summary, path);
}

// The journals as fetched, in order, in a temporary folder of their own that goes with the
// last result holding them; and what the readings so far learnt about later attempts.
struct JournalCopies {
    QTemporaryDir folder;
    QList<std::pair<QString, QString>> files; // its name in the site's data folder, its copy
    Folding folding;

    // Every entry of the journals in order; damaged lines, named by file, when asked for.
    template <typename Entry> bool eachEntry(Entry entry, SignupsSummary* damaged = nullptr) const
    {
        for (const auto& file : files) {
            // Named, not bound in pieces: a lambda may capture only a variable.
            const QString& name = file.first;
            QFile journal(file.second);
            if (!journal.open(QIODevice::ReadOnly))
                return false;
            publish::eachEntry(journal, entry, [&](qsizetype line) {
                if (!damaged)
                    return;
                // Only the first few are named; the rest are counted.
                if (damaged->damaged.size() < 10)
                    damaged->damaged << QStringLiteral("%1 line %2").arg(name).arg(line);
                ++damaged->damagedCount;
            });
        }
        return true;
    }

    // The CSV's rows in order.
    template <typename Row> bool eachRow(Row row) const
    {
        Folding rows = folding;
        rows.restart();
        return eachEntry([&](const Signup& entry) {
            Signup s = entry;
            if (rows.row(s))
                row(s);
        });
    }
};

SignupsResult fetchSignups(Session& session, qint64 largest)
{
    SignupsResult result;
    auto copies = std::make_shared<JournalCopies>();
    if (!copies->folder.isValid()) {
        result.message = QStringLiteral("Could not fetch the sign-ups: this computer has no room "
                                        "for them in its temporary folder (%1).")
                             .arg(copies->folder.errorString());
        return result;
    }
    // Fetches one journal into its copy; a failure is the result's message.
    using Outcome = DownloadResult::Outcome;
    const auto fetch = [&](const QString& name) {
        const QString fileName = name.mid(name.lastIndexOf(QLatin1Char('/')) + 1);
        QFile copy(copies->folder.filePath(fileName));
        if (!copy.open(QIODevice::WriteOnly)) {
            result.message = QStringLiteral("Could not fetch the sign-ups: this computer could "
                                            "not keep a copy of %1 (%2).")
                                 .arg(name, copy.errorString());
            return Outcome::Failed;
        }
        const DownloadResult file = session.download(name, copy, largest);
        copy.close();
        if (file.outcome == Outcome::Fetched) {
            ++result.files;
            copies->files.append({fileName, copy.fileName()});
        } else {
            copy.remove();
            result.message = file.message;
        }
        return file.outcome;
    };
    // The journals set aside, oldest first, up to the first number not in use; then the one
    // the script writes to now. Each entry stands in exactly one of them.
    Outcome outcome = Outcome::Fetched;
    for (int n = 1; outcome == Outcome::Fetched; ++n)
        outcome = fetch(QStringLiteral("tandeo-data/signups-%1.php").arg(n));
    if (outcome == Outcome::Missing)
        outcome = fetch(QStringLiteral("tandeo-data/signups.php"));
    if (outcome == Outcome::Cancelled) {
        result.outcome = SignupsResult::Outcome::Cancelled;
        return result;
    }
    if (outcome == Outcome::Failed)
        return result;
    if (result.files == 0) {
        result.message = QStringLiteral(
            "There is no sign-up journal on the server yet. The sign-up script starts it with "
            "the first sign-up, in the folder tandeo-data beside lgsignup.php. If people have "
            "signed up already, the script cannot keep data there: publish the site again, and "
            "Tandeo asks it what to change.");
        return result;
    }

    // Which sign-ups were tried again, which attempts are theirs, then the rows as the CSV
    // will hold them, counted.
    SignupsSummary& summary = result.summary;
    bool read =
        copies->eachEntry([&](const Signup& e) { copies->folding.noteAttempt(e); }, &summary);
    if (read && copies->folding.anyRetried())
        read = copies->eachEntry([&](const Signup& e) { copies->folding.noteOrder(e); });
    if (read)
        read = copies->eachRow([&](const Signup& s) {
            if (summary.count++ == 0)
                summary.since = s.time.left(10);
            if (!s.mailed)
                ++summary.undelivered;
        });
    if (!read) {
        result.message = QStringLiteral("Could not read the sign-ups fetched into %1.")
                             .arg(copies->folder.path());
        return result;
    }
    result.journals = std::move(copies);
    result.outcome = SignupsResult::Outcome::Fetched;
    return result;
}

bool writeSignupsCsv(const QString& path, const SignupsResult& fetched,
                     const std::function<bool(qint64 rows)>& carryOn)
{
    platform::WholeFileWriter csv(path);
    const platform::TextEncoding utf8 = platform::TextEncoding::utf8();
    struct Stopped {};
    qint64 rows = 0;
    // Written in pieces of a good size: each write reaches the disk at once.
    QByteArray piece = QByteArrayLiteral("\xEF\xBB\xBF") + platform::encodeText(kCsvHeader, utf8);
    const auto flush = [&] {
        csv.write(piece);
        piece.clear();
        if (carryOn && !carryOn(rows))
            throw Stopped{};
    };
    bool read = true;
    try {
        if (fetched.journals)
            read = fetched.journals->eachRow([&](const Signup& s) {
                piece += platform::encodeText(csvRow(s), utf8);
                ++rows;
                if (piece.size() >= 256 * 1024)
                    flush();
            });
        if (read)
            flush();
    } catch (const Stopped&) {
        return false;
    }
    if (!read)
        throw platform::TextFileError(platform::TextFileError::Operation::Read,
                                      fetched.journals->folder.path(),
                                      QStringLiteral("the sign-ups fetched are no longer there"));
    csv.commit();
    return true;
}

} // namespace publish
