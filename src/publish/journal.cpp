#include "publish/journal.h"

#include "platform/textfile.h"
#include "publish/transfer.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonValue>

namespace publish {

namespace {

QString cell(const QString& value)
{
    QString text = value;
    static const QString formulaStarts = QStringLiteral("=+-@\t\r");
    if (!text.isEmpty() && formulaStarts.contains(text.front()))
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

QList<Signup> readJournal(const QByteArray& journal)
{
    QList<Signup> signups;
    const QList<QByteArray> lines = journal.split('\n');
    for (qsizetype n = 1; n < lines.size(); ++n) {
        const QByteArray line = lines[n].trimmed();
        if (line.isEmpty())
            continue;
        QJsonParseError error;
        const QJsonDocument document = QJsonDocument::fromJson(line, &error);
        if (error.error != QJsonParseError::NoError || !document.isObject())
            continue;
        const QJsonObject object = document.object();
        if (!object.value(QLatin1StringView("time")).isString() ||
            !object.value(QLatin1StringView("email")).isString())
            continue;
        Signup s;
        s.time = member(object, "time");
        s.fname = member(object, "fname");
        s.email = member(object, "email");
        s.choice = member(object, "choice");
        s.page = member(object, "page");
        s.mailed = object.value(QLatin1StringView("mailed")).toBool();
        signups << s;
    }
    return signups;
}

QString signupsCsv(const QList<Signup>& signups)
{
    const QString comma = QStringLiteral(",");
    QString out = QStringLiteral("Time (UTC),First name,E-mail,Choice,Page,Mailed\r\n");
    for (const Signup& s : signups)
        out += QStringList{cell(s.time),  cell(s.fname),
                           cell(s.email), cell(s.choice),
                           cell(s.page),  s.mailed ? QStringLiteral("yes") : QStringLiteral("no")}
                   .join(comma) +
               QStringLiteral("\r\n");
    return out;
}

void writeSignupsCsv(const QString& path, const QList<Signup>& signups)
{
    platform::writeTextFile(path, signupsCsv(signups), {QByteArrayLiteral("UTF-8"), true});
}

QString signupsSavedMessage(qsizetype count, const QString& path)
{
    if (count == 1)
        return QStringLiteral("1 sign-up saved in %1.").arg(path);
    return QStringLiteral("%1 sign-ups saved in %2.").arg(count).arg(path);
}

SignupsResult fetchSignups(Session& session)
{
    SignupsResult result;
    for (const QString& name : Session::kJournalFiles) {
        const DownloadResult file = session.download(name);
        switch (file.outcome) {
        case DownloadResult::Outcome::Fetched:
            ++result.files;
            result.signups += readJournal(file.data);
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
            "the first sign-up, in the folder tandeo-data beside lgsignup.php.");
        return result;
    }
    result.outcome = SignupsResult::Outcome::Fetched;
    return result;
}

} // namespace publish
