#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>

namespace publish {

// One sign-up as the site's sign-up script journals it.
struct Signup {
    QString time; // UTC, "2026-12-12T14:05:09Z"
    QString fname;
    QString email;
    QString choice;      // the choice's number as text, empty on a sales-letter page
    QString page;        // where the visitor was sent
    bool mailed = false; // the web host's mailer accepted the autoresponder's mail
    QString id;          // the same for a sign-up and the script's later attempts to deliver it
    int attempt = 1;     // 2 and on: a later attempt
};

// The sign-ups of a journal file: its first line (the guard that keeps PHP from printing the
// file) is skipped, and so is every line that is not a sign-up's JSON object; the numbers of
// those damaged lines (the guard is line 1) go to `damaged` when it is given.
QList<Signup> readJournal(const QByteArray& journal, QList<qsizetype>* damaged = nullptr);

// The sign-ups as the text of a CSV file: CRLF line ends, one header row. The time, the address
// and the page are kept exactly, for import into the autoresponder; a name or choice that a
// spreadsheet would take for a formula starts with an apostrophe, so it cannot run as one.
// Control characters other than tabs and line breaks (NUL among them), which no sign-up the
// script takes can hold, show as U+FFFD instead of reaching a cell.
QString signupsCsv(const QList<Signup>& signups);

// What the owner is told about the sign-ups a CSV holds.
struct SignupsSummary {
    qsizetype count = 0;
    qsizetype undelivered = 0; // not handed to the autoresponder
    QString since;             // the first one's date, "2026-12-01"
    QStringList damaged;       // the first journal lines that are no sign-up, "signups.php line 7"
    qsizetype damagedCount = 0;
};

// "2 sign-ups saved in PATH, from 2026-12-01 on." and how many of them were not delivered to
// the autoresponder, as the window and the command line report a saved CSV; and the journal
// lines that could not be read ("signups.php line 7"), which the CSV lacks.
QString signupsSavedMessage(const SignupsSummary& summary, const QString& path);
// The same for sign-ups in memory.
QString signupsSavedMessage(const QList<Signup>& signups, const QString& path,
                            const QStringList& damaged = {});

// The journals as fetched, kept on this computer until their CSV is written.
struct JournalCopies;

class Session;

// What fetching the journal found.
struct SignupsResult {
    enum class Outcome { Fetched, Cancelled, Failed };
    Outcome outcome = Outcome::Failed;
    SignupsSummary summary;
    int files = 0;   // journal files found
    QString message; // why it failed
    std::shared_ptr<const JournalCopies> journals;
};

// Fetches every journal from the site's protected data folder over the session's connection:
// those set aside (signups-1.php, signups-2.php, ...) oldest first, then the current one. They
// go to temporary files as they arrive and are read a line at a time, so a journal of any size
// takes little memory; a file larger than `largest` bytes is refused.
SignupsResult fetchSignups(Session& session, qint64 largest = qint64(4) << 30);

// Writes the CSV of the fetched sign-ups, oldest first, with each later attempt to deliver one
// folded into its row (marked delivered when any attempt was), in UTF-8 with a byte order mark
// so that spreadsheet programs read it as UTF-8. The file is written whole or left as it was.
// carryOn, when given, hears how many rows are written every few hundred kilobytes and before
// the file is put in place; when it answers false the file is left as it was and the answer is
// false. Throws platform::TextFileError.
bool writeSignupsCsv(const QString& path, const SignupsResult& fetched,
                     const std::function<bool(qint64 rows)>& carryOn = {});

} // namespace publish
