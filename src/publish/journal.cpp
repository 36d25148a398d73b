#include "publish/journal.h"

#include "platform/textfile.h"
#include "publish/transfer.h"

#include <QHash>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonValue>

#include <algorithm>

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

QList<Signup> readJournal(const QByteArray& journal, QList<qsizetype>* damaged)
{
    QList<Signup> signups;
    const QList<QByteArray> lines = journal.split('\n');
    for (qsizetype n = 1; n < lines.size(); ++n) {
        const QByteArray line = lines[n].trimmed();
        if (line.isEmpty())
            continue;
        QJsonParseError error;
        const QJsonDocument document = QJsonDocument::fromJson(line, &error);
        const QJsonObject object = document.object();
        if (error.error != QJsonParseError::NoError || !document.isObject() ||
            !object.value(QLatin1StringView("time")).isString() ||
            !object.value(QLatin1StringView("email")).isString()) {
            if (damaged)
                damaged->append(n + 1);
            continue;
        }
        Signup s;
        s.time = member(object, "time");
        s.fname = member(object, "fname");
        s.email = member(object, "email");
        s.choice = member(object, "choice");
        s.page = member(object, "page");
        s.mailed = object.value(QLatin1StringView("mailed")).toBool();
        s.id = member(object, "id");
        s.attempt = std::max(1, object.value(QLatin1StringView("attempt")).toInt(1));
        signups << s;
    }
    return signups;
}

QList<Signup> withAttemptsFolded(const QList<Signup>& entries)
{
    QList<Signup> signups;
    QHash<QString, qsizetype> first; // a sign-up's id -> its row
    for (const Signup& entry : entries) {
        const auto row = first.constFind(entry.id);
        if (entry.attempt > 1 && !entry.id.isEmpty() && row != first.cend()) {
            signups[*row].mailed = signups[*row].mailed || entry.mailed;
            continue;
        }
        if (!entry.id.isEmpty() && entry.attempt == 1)
            first.insert(entry.id, signups.size());
        signups << entry;
    }
    return signups;
}

QString signupsCsv(const QList<Signup>& signups)
{
    const QString comma = QStringLiteral(",");
    QString out = QStringLiteral("Time (UTC),First name,E-mail,Choice,Page,Mailed\r\n");
    for (const Signup& s : signups)
        out += QStringList{cell(s.time),  cell(s.fname, Cell::Guarded),
                           cell(s.email), cell(s.choice, Cell::Guarded),
                           cell(s.page),  s.mailed ? QStringLiteral("yes") : QStringLiteral("no")}
                   .join(comma) +
               QStringLiteral("\r\n");
    return out;
}

void writeSignupsCsv(const QString& path, const QList<Signup>& signups)
{
    platform::writeTextFile(path, signupsCsv(signups), {QByteArrayLiteral("UTF-8"), true});
}

QString signupsSavedMessage(const QList<Signup>& signups, const QString& path,
                            const QStringList& damaged)
{
    const qsizetype count = signups.size();
    QString text = count == 1 ? QStringLiteral("1 sign-up saved in %1").arg(path)
                              : QStringLiteral("%1 sign-ups saved in %2").arg(count).arg(path);
    if (count == 0) {
        text += QLatin1Char('.');
    } else {
        text += QStringLiteral(", from %1 on.").arg(signups.constFirst().time.left(10));
        const qsizetype undelivered = std::count_if(signups.cbegin(), signups.cend(),
                                                    [](const Signup& s) { return !s.mailed; });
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
    if (damaged.isEmpty())
        return text;
    // Named one by one, up to a handful: the owner can look them up in the journal.
    constexpr qsizetype shown = 10;
    QString lines = damaged.mid(0, shown).join(QStringLiteral(", "));
    if (damaged.size() > shown)
        lines += QStringLiteral(" and %1 more").arg(damaged.size() - shown);
    return text +
           (damaged.size() == 1
                ? QStringLiteral(" 1 line of the journal could not be read, so it is not in the "
                                 "CSV: %1.")
                      .arg(lines)
                : QStringLiteral(" %1 lines of the journal could not be read, so they are not "
                                 "in the CSV: %2.")
                      .arg(damaged.size())
                      .arg(lines)) +
           QStringLiteral(" The journal on the server still has them as they are.");
}

namespace {

// A journal's sign-ups, its damaged lines noted by file name ("signups.php line 7").
QList<Signup> readJournalNoting(const QByteArray& journal, const QString& path,
                                QStringList& damaged)
{
    QList<qsizetype> lines;
    const QList<Signup> signups = readJournal(journal, &lines);
    const QString name = path.mid(path.lastIndexOf(QLatin1Char('/')) + 1);
    for (const qsizetype line : lines)
        damaged << QStringLiteral("%1 line %2").arg(name).arg(line);
    return signups;
}

} // namespace

SignupsResult fetchSignups(Session& session)
{
    SignupsResult result;
    // The journals set aside, oldest first, up to the first number not in use; then the one
    // the script writes to now. Each entry stands in exactly one of them.
    for (int n = 1;; ++n) {
        const QString name = QStringLiteral("tandeo-data/signups-%1.php").arg(n);
        const DownloadResult file = session.download(name);
        if (file.outcome == DownloadResult::Outcome::Missing)
            break;
        if (file.outcome != DownloadResult::Outcome::Fetched) {
            result.outcome = file.outcome == DownloadResult::Outcome::Cancelled
                                 ? SignupsResult::Outcome::Cancelled
                                 : SignupsResult::Outcome::Failed;
            result.message = file.message;
            return result;
        }
        ++result.files;
        result.signups += readJournalNoting(file.data, name, result.damaged);
    }
    {
        const DownloadResult file = session.download(QStringLiteral("tandeo-data/signups.php"));
        switch (file.outcome) {
        case DownloadResult::Outcome::Fetched:
            ++result.files;
            result.signups += readJournalNoting(
                file.data, QStringLiteral("tandeo-data/signups.php"), result.damaged);
            break;
        case DownloadResult::Outcome::Missing:
            break;
        case DownloadResult::Outcome::Cancelled:
            result.outcome = SignupsResult::Outcome::Cancelled;
            result.message = file.message;
            return result;
        case DownloadResult::Outcome::Failed:
            result.message = file.message;
            return result;
        }
    }
    if (result.files == 0) {
        result.message = QStringLiteral(
            "There is no sign-up journal on the server yet. The sign-up script starts it with "
            "the first sign-up, in the folder tandeo-data beside lgsignup.php. If people have "
            "signed up already, the script cannot keep data there: publish the site again, and "
            "Tandeo asks it what to change.");
        return result;
    }
    result.signups = withAttemptsFolded(result.signups);
    result.outcome = SignupsResult::Outcome::Fetched;
    return result;
}

} // namespace publish
